/*
 * Pins down the blend modes' titles, their order and the way each is composited. Titles must
 * survive a round trip through parsing, and modes that the platform mapping reports as normal must
 * be flagged for compositing with a filter instead.
 */
#include "model/layers/LayerBlendMode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;

TEST(LayerBlendModeTest, TitlesInOrder) {
  const char* titles[] = {
      "Normal",     "Darken",     "Multiply",    "Color Burn",         "Linear Burn",
      "Lighten",    "Screen",     "Color Dodge", "Linear Dodge (Add)", "Overlay",
      "Soft Light", "Hard Light", "Vivid Light", "Linear Light",       "Pin Light",
      "Hard Mix",   "Difference", "Exclusion",   "Subtract",           "Divide",
      "Hue",        "Saturation", "Color",       "Luminosity"};
  const auto& all = allLayerBlendModes();
  // Equal counts keep the loop from reading past the titles.
  ASSERT_EQ(std::size(titles), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    // The enumerator's number must equal its place in the list, so a mode inserted in one needs
    // the same place in the other.
    EXPECT_EQ(static_cast<size_t>(all[i]), i);
    EXPECT_EQ(blendModeTitle(all[i]), titles[i]);
    EXPECT_EQ(blendModeFromTitle(titles[i]), all[i]);
  }
}

TEST(LayerBlendModeTest, OnlyExactTitlesParse) {
  for (const char* bad : {"Linear Dodge", "normal", "Normal ", "", "linearDodge"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(blendModeFromTitle(bad), std::nullopt);
  }
}

TEST(LayerBlendModeTest, PlatformAndFilterMapping) {
  using M = LayerBlendMode;
  // These eight fall back to normal in the platform mapping, so only the filter flag tells them
  // apart from a plain layer there.
  for (M mode : {M::linearBurn, M::linearDodge, M::vividLight, M::linearLight, M::pinLight,
                 M::hardMix, M::subtract, M::divide}) {
    SCOPED_TRACE(blendModeTitle(mode).toStdString());
    EXPECT_EQ(cgBlendMode(mode), M::normal);
    EXPECT_TRUE(cpuCompositesWithFilter(mode));
  }
  EXPECT_EQ(cgBlendMode(M::multiply), M::multiply);
  EXPECT_EQ(cgBlendMode(M::luminosity), M::luminosity);
  EXPECT_STREQ(coreImageBlendFilterName(M::vividLight), "CIVividLightBlendMode");
  EXPECT_STREQ(coreImageBlendFilterName(M::normal), "");

  int filtered = 0;
  for (M mode : allLayerBlendModes())
    filtered += cpuCompositesWithFilter(mode);
  // Three modes beyond the eight above use a filter, soft light among them.
  EXPECT_EQ(filtered, 11);
  EXPECT_TRUE(cpuCompositesWithFilter(M::softLight));
  EXPECT_FALSE(cpuCompositesWithFilter(M::overlay));
}
