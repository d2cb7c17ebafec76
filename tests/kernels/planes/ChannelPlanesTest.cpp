/*
 * Exercises two row functions: one reduces premultiplied RGBA pixels to a luma byte, the other
 * weaves four separate planes into RGBA. Fixed pixels cover the weights, and all 256 opaque greys
 * cover the rounding.
 */
#include "kernels/planes/ChannelPlanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace velmora;

TEST(ChannelPlanesTest, LumaUsesBT709WeightsRoundedHalfAway) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> pixel;
    std::uint8_t luma;
  };
  const Case cases[] = {
      {"white", {255, 255, 255, 255}, 255},
      {"pure red", {255, 0, 0, 255}, 54},    // 54.213
      {"pure green", {0, 255, 0, 255}, 182}, // 182.376
      {"pure blue", {0, 0, 255, 255}, 18},   // 18.411
      {"transparent counts as black", {0, 0, 0, 0}, 0},
      {"half-transparent white over black", {128, 128, 128, 128}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at 7, which no case expects, exposes a call that writes nothing, also where black
    // gives 0.
    std::uint8_t luma = 7;
    lumaRowOverBlack(c.pixel.data(), &luma, 1);
    EXPECT_EQ(luma, c.luma);
  }
  // Every grey level maps to itself despite the weights summing inexactly.
  for (int v = 0; v < 256; ++v) {
    const std::array<std::uint8_t, 4> grey{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};
    std::uint8_t luma = 0;
    lumaRowOverBlack(grey.data(), &luma, 1);
    EXPECT_EQ(luma, v);
  }
}

TEST(ChannelPlanesTest, InterleavesFourPlanesInChannelOrder) {
  const std::uint8_t red[] = {1, 2}, green[] = {3, 4}, blue[] = {5, 6}, alpha[] = {7, 8};
  std::array<std::uint8_t, 8> rgba{};
  interleavePlanesRow(red, green, blue, alpha, rgba.data(), 2);
  // Each pixel takes one byte from every plane, so the first is 1, 3, 5, 7.
  EXPECT_EQ(rgba, (std::array<std::uint8_t, 8>{1, 3, 5, 7, 2, 4, 6, 8}));
}
