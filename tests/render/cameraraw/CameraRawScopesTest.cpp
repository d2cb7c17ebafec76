// The develop panel's scopes, clipping overlay, preview and mean colour.
#include "render/cameraraw/CameraRawScopes.h"

#include "render/filters/FilterJob.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace velmora;
using namespace velmora::test;

namespace {

// The four values are premultiplied bytes, so a colour must not exceed its alpha.
QImage filled(int w, int h, Pixel8 p) {
  return eightBitImage(w, h, [p](int, int) { return p; });
}

// The start value has to be 0.0: with a plain 0, std::accumulate would sum in int and cut off the
// fractions.
double total(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

} // namespace

TEST(CameraRawScopesTest, ScopesCountSampledPixelsByTheirAlpha) {
  // A transparent picture still gives a scope, with nothing counted in it, whereas a null image
  // gives no scope at all.
  const auto clear = measureCameraRawScope(filled(8, 8, {0, 0, 0, 0}));
  ASSERT_TRUE(clear);
  EXPECT_EQ(*clear, CameraRawScope{});
  EXPECT_FALSE(measureCameraRawScope(QImage()));

  const auto grey = measureCameraRawScope(filled(8, 8, {128, 128, 128, 255}));
  // Every fourth pixel is sampled in both directions: 8 × 8 gives 2 × 2 = 4 samples, and the 4 × 4
  // picture below gives one. Grey has no hue and adds nothing to the vectorscope.
  EXPECT_DOUBLE_EQ(grey->red[128], 4);
  EXPECT_DOUBLE_EQ(total(grey->vectorscope), 0);

  const auto red = measureCameraRawScope(filled(4, 4, {255, 0, 0, 255}));
  EXPECT_DOUBLE_EQ(red->red[255], 1);
  EXPECT_DOUBLE_EQ(red->green[0], 1);
  // The vectorscope is a grid 64 wide, stored row by row. Pure red lands in row 32, column 62, on
  // the middle row near the right edge.
  EXPECT_DOUBLE_EQ(red->vectorscope[32 * 64 + 62], 1);
}

TEST(CameraRawScopesTest, LargePicturesAreSampledMoreSparsely) {
  // 2000 × 2000 is 4,000,000 pixels and still keeps the step of 4. One more column takes the step
  // to 8, and the partial last step counts: 2001 / 8 rounds up to 251, and 2000 / 8 is 250.
  const auto small = measureCameraRawScope(filled(2000, 2000, {10, 10, 10, 255}));
  EXPECT_DOUBLE_EQ(total(small->red), 500.0 * 500);
  const auto large = measureCameraRawScope(filled(2001, 2000, {10, 10, 10, 255}));
  EXPECT_DOUBLE_EQ(total(large->red), 251.0 * 250);
}

TEST(CameraRawScopesTest, ClippingOverlayTintsShadowsBlueThenHighlightsRed) {
  const QImage image = filled(2, 2, {0, 255, 128, 255});
  // With both marks off the same pixel data comes back, not a copy.
  EXPECT_EQ(markCameraRawClipping(image, false, false).constBits(), image.constBits());
  // A tint keeps 35 % of the colour and adds 65 % of the mark. Here green becomes 255 × 0.35 = 89
  // and blue 128 × 0.35 + 255 × 0.65 = 211.
  const QImage both = markCameraRawClipping(image, true, true);
  // Blue first: (0, 89, 211); then green is no longer clipped and nothing is red.
  EXPECT_EQ(pixel8(both, 0, 0), (Pixel8{0, 89, 211, 255}));
  // Without the blue tint first, green is still 255 and counts as clipped: red becomes 166, green
  // 89 and blue 45.
  const QImage highlights = markCameraRawClipping(image, false, true);
  EXPECT_EQ(pixel8(highlights, 0, 0), (Pixel8{166, 89, 45, 255}));
}

TEST(CameraRawScopesTest, AverageLinearColourIgnoresAlphaWeights) {
  EXPECT_FALSE(averageLinearColor(filled(3, 3, {0, 0, 0, 0})));
  // The second pixel is pure blue at a quarter of the alpha, 64 / 64 = 1 once unpremultiplied.
  // Each pixel counts once, so blue averages (0 + 1) / 2 = 0.5; weighting by alpha would give
  // about 0.2.
  const QImage image = eightBitImage(2, 1, [](int x, int) -> Pixel8 {
    return x == 0 ? Pixel8{255, 0, 0, 255} : Pixel8{0, 0, 64, 64};
  });
  const auto mean = averageLinearColor(image);
  ASSERT_TRUE(mean);
  EXPECT_DOUBLE_EQ((*mean)[0], 0.5);
  EXPECT_DOUBLE_EQ((*mean)[2], 0.5);
}

TEST(CameraRawScopesTest, ThePreviewScopesTheCleanDevelopWhateverViewIsShown) {
  FilterJob job;
  job.kind = FilterKind::cameraRaw;
  job.image = filled(8, 8, {0, 255, 128, 255});
  job.settings.cameraRaw.exposure = -1;
  const CameraRawPreview clean = renderCameraRawPreview(job);
  job.cameraRawClipping = CameraRawClipping::highlights;
  job.showsShadowClipping = true;
  const CameraRawPreview clipped = renderCameraRawPreview(job);
  // The scope has to describe the develop without the view or the overlay, although the image
  // shown differs.
  EXPECT_EQ(clipped.scope, clean.scope);
  EXPECT_NE(pixel8(clipped.image, 0, 0), pixel8(clean.image, 0, 0));
  // The overlays alone paint over the clean develop.
  job.cameraRawClipping.reset();
  const CameraRawPreview overlaid = renderCameraRawPreview(job);
  EXPECT_NE(pixel8(overlaid.image, 0, 0), pixel8(clean.image, 0, 0));
}
