/*
 * Checks the noise, motion blur, progressive blur and grain stages against numbers worked out by
 * hand and against a direct kernel call. Parameter functions get a LayerAdjustment from
 * stageOfKind() with a few fields set, and their records, sigmas and layouts are compared with the
 * expected values. The pixel stages write in place into small buffers, so each pixel test keeps a
 * copy of its input or builds its expectation before it calls the stage. The noise test compares a
 * whole picture with a part of it, and the grain test compares the stage with NoiseKernel in both
 * pixel formats.
 */
#include "render/filters/NoiseAndBlurStages.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/noise/NoiseKernel.h"
#include "model/adjustments/LayerAdjustment.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

using namespace velmora;

namespace {

// Leaves every field but the kind at its default, so a test that sets nothing more sees how absent
// values are handled.
LayerAdjustment stageOfKind(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  return adjustment;
}

/// A w × h rgba8 picture of opaque colours with a transparent corner.
std::vector<std::uint8_t> picture(int w, int h) {
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = pixels.data() + std::size_t((y * w + x) * 4);
      // The clear corner covers nine pixels, with colour zero as well as alpha, so the buffer is
      // also valid as premultiplied data.
      const bool clear = x < 3 && y < 3;
      // The ramps must stay within a byte for the sizes used here: at w = 23 red ends at 30 + 7 *
      // 22 = 184, and at h = 17 green ends at 200 - 5 * 16 = 120. From x = 33 on, red would wrap.
      p[0] = clear ? 0 : std::uint8_t(30 + 7 * x);
      p[1] = clear ? 0 : std::uint8_t(200 - 5 * y);
      p[2] = clear ? 0 : 120;
      p[3] = clear ? 0 : 255;
    }
  return pixels;
}

} // namespace

TEST(NoiseAndBlurStagesTest, NoiseAmountDefaultsAndLimits) {
  struct Case {
    const char* name;
    std::optional<double> amount;
    float expected;
  };
  // Amounts are held between 0.1 and 400. NaN gives the same 10 as an absent amount, not one of
  // the limits.
  const Case cases[] = {
      {"absent", std::nullopt, 10},
      {"above the limit", 1000, 400},
      {"below the limit", 0.01, 0.1f},
      {"within", 55, 55},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerAdjustment noise = stageOfKind(AdjustmentKind::addNoise);
    noise.noiseAmount = c.amount;
    EXPECT_FLOAT_EQ(addNoiseParameters(noise).amount, c.expected);
  }
  // A fresh adjustment shows the default distribution first, then that the three other settings
  // reach the record unchanged.
  LayerAdjustment flags = stageOfKind(AdjustmentKind::addNoise);
  EXPECT_FALSE(addNoiseParameters(flags).gaussian);
  flags.noiseGaussian = true;
  flags.noiseMonochromatic = false;
  flags.noiseSeed = 991;
  const AddNoiseSettings record = addNoiseParameters(flags);
  EXPECT_TRUE(record.gaussian);
  EXPECT_FALSE(record.monochromatic);
  EXPECT_EQ(record.seed, 991u);
}

TEST(NoiseAndBlurStagesTest, NoiseIsKeyedToTheDocumentAndSparesTransparentPixels) {
  constexpr int w = 20, h = 14;
  LayerAdjustment noise = stageOfKind(AdjustmentKind::addNoise);
  noise.noiseAmount = 60;
  std::vector<std::uint8_t> whole = picture(w, h);
  const std::vector<std::uint8_t> original = whole;
  // With the origin at zero and a scale of 1, buffer pixels and document points coincide; this run
  // is the reference for the part below.
  applyAddNoiseStage(noise, {QPointF(0, 0), 1, QSizeF(w, h)}, ResampleLayout::rgba8, whole.data(),
                     w * 4, w, h);
  EXPECT_NE(whole, original);
  // Only the first pixel is checked here, which lies in the clear corner of picture().
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(whole[std::size_t(k)], 0) << "transparent pixels keep their value";
  // The part from (5, 4) at half scale lies at document (10, 8): device pixel (5, 4).
  constexpr int pw = 9, ph = 6;
  // The part is cut from the untouched original, not from the noisy result, so that noise is added
  // to it just once. It spans device columns 5 to 13 and rows 4 to 9, inside the 20 × 14 whole.
  std::vector<std::uint8_t> part(pw * ph * 4);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
      for (int k = 0; k < 4; ++k)
        part[std::size_t((y * pw + x) * 4 + k)] =
            original[std::size_t(((y + 4) * w + x + 5) * 4 + k)];
  // At scale 0.5 the document must be 40 × 28 to cover the same 20 × 14 device pixels. The noise
  // has to follow the device position in the document, not the index in the buffer, or the two
  // results would differ.
  applyAddNoiseStage(noise, {QPointF(10, 8), 0.5, QSizeF(2 * w, 2 * h)}, ResampleLayout::rgba8,
                     part.data(), pw * 4, pw, ph);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(part[std::size_t((y * pw + x) * 4 + k)],
                  whole[std::size_t(((y + 4) * w + x + 5) * 4 + k)]);
}

TEST(NoiseAndBlurStagesTest, MotionBlurRadiusFollowsDistanceAndScale) {
  LayerAdjustment motion = stageOfKind(AdjustmentKind::motionBlur);
  // The sigma is that of an even spread over the distance, distance * scale / sqrt(12): 10 /
  // 3.4641 = 2.887, and twice that at scale 2.
  EXPECT_NEAR(*motionBlurSigma(motion, 1), 2.887, 1e-3) << "distance 10 when absent";
  motion.motionDistance = 10;
  EXPECT_NEAR(*motionBlurSigma(motion, 2), 5.7735, 1e-4);
  motion.motionDistance = 5000;
  // The distance is capped at 2000 before the division, so 5000 gives about 577.35.
  EXPECT_NEAR(*motionBlurSigma(motion, 1), 2000 / std::sqrt(12.0), 1e-9);
  // A scale of zero gives no sigma at all rather than a sigma of zero.
  EXPECT_FALSE(motionBlurSigma(motion, 0));
  motion.motionDistance = 10;
  EXPECT_GT(motionBlurMargin(motion, 2), motionBlurMargin(motion, 1));
}

TEST(NoiseAndBlurStagesTest, ProgressiveBlurLaysItsGradientInDevicePixels) {
  // At scale 2 the 100 × 60 document covers 200 × 120 device pixels, which puts its top centre at
  // (100, 0) and its bottom at y = 120.
  const AdjustmentFrame frame{QPointF(0, 0), 2, QSizeF(100, 60)};
  LayerAdjustment blur = stageOfKind(AdjustmentKind::progressiveBlur);
  // Defaults: 0 at the top centre of the document, 20 at its bottom centre.
  std::optional<ProgressiveBlurLayout> layout = progressiveBlurLayout(blur, frame, 10, 10);
  ASSERT_TRUE(layout);
  // The largest sigma is the larger amount in device pixels, 20 * 2 = 40, and the gradient levels
  // are fractions of it, here 0 / 20 and 20 / 20.
  EXPECT_DOUBLE_EQ(layout->largestSigma, 40);
  EXPECT_DOUBLE_EQ(layout->gradient.startX, 100);
  EXPECT_DOUBLE_EQ(layout->gradient.startY, 0);
  EXPECT_DOUBLE_EQ(layout->gradient.endY, 120);
  EXPECT_DOUBLE_EQ(layout->gradient.startLevel, 0);
  EXPECT_DOUBLE_EQ(layout->gradient.endLevel, 1);

  // Start and end at one point: a one-pixel gradient below it.
  blur.filterLayerSettings = FilterLayerSettings{};
  blur.filterLayerSettings->progressiveFrom = 8;
  blur.filterLayerSettings->progressiveTo = 2;
  blur.filterLayerSettings->progressiveStart = QPointF(30, 20);
  blur.filterLayerSettings->progressiveEnd = QPointF(30, 20);
  // Inverting swaps the amounts but not the points: the start now has 2 and the end 8, so the
  // levels are 2 / 8 = 0.25 and 1, and the largest sigma is 8 * 2 = 16.
  blur.filterLayerSettings->progressiveInverted = true;
  layout = progressiveBlurLayout(blur, frame, 10, 10);
  ASSERT_TRUE(layout);
  EXPECT_DOUBLE_EQ(layout->gradient.startX, 60);
  EXPECT_DOUBLE_EQ(layout->gradient.startY, 40);
  EXPECT_DOUBLE_EQ(layout->gradient.endX, 60);
  // Both points map to (60, 40); moving the end down by one device pixel keeps the gradient from
  // having no length.
  EXPECT_DOUBLE_EQ(layout->gradient.endY, 41);
  EXPECT_DOUBLE_EQ(layout->gradient.startLevel, 0.25) << "inverted: 2 at the start";
  EXPECT_DOUBLE_EQ(layout->gradient.endLevel, 1);
  EXPECT_DOUBLE_EQ(layout->largestSigma, 16);

  // Fresh settings drop the points and the inversion of the case above. A zero amount still yields
  // a layout, unlike an unusable point, which yields none.
  blur.filterLayerSettings = FilterLayerSettings{};
  blur.filterLayerSettings->progressiveTo = 0;
  layout = progressiveBlurLayout(blur, frame, 10, 10);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->largestSigma, 0) << "no amount: nothing to blur";
  EXPECT_EQ(progressiveBlurMargin(blur, 2), 0);

  blur.filterLayerSettings->progressiveEnd = QPointF(std::nan(""), 20);
  EXPECT_FALSE(progressiveBlurLayout(blur, frame, 10, 10)) << "a point that is no number";
}

TEST(NoiseAndBlurStagesTest, GrainRecordFollowsTheSettings) {
  struct Case {
    const char* name;
    GrainSettings settings;
    double scale;
    float strength, roughness, size, detailSize, unitsPerPixel;
  };
  // Strength is the amount, capped at 100, as a fraction times 0.35 * 255, so 250 gives 89.25.
  // Roughness is a fraction capped at 1. The size has a floor of 0.01, and the detail size is 0.35
  // of it with a floor of 0.5: 4 gives 1.4, while 0 gives 0.5. Units per pixel is one over the
  // scale.
  const Case cases[] = {
      {"defaults", {}, 1, 0.25f * 0.35f * 255, 0.5f, 1.5f, 0.525f, 1},
      {"amount capped", {250, 4, 20, 3}, 2, 89.25f, 0.2f, 4, 1.4f, 0.5f},
      {"tiny cells", {50, 0, 150, 0}, 0.5, 0.5f * 0.35f * 255, 1, 0.01f, 0.5f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GrainParameters> record = grainParameters(c.settings, c.scale);
    ASSERT_TRUE(record);
    EXPECT_FLOAT_EQ(record->strength, c.strength);
    EXPECT_FLOAT_EQ(record->roughness, c.roughness);
    EXPECT_FLOAT_EQ(record->size, c.size);
    EXPECT_FLOAT_EQ(record->detailSize, c.detailSize);
    EXPECT_FLOAT_EQ(record->unitsPerPixel, c.unitsPerPixel);
    EXPECT_EQ(record->seed, c.settings.seed);
    // The record's origin stays at zero; the position of the pixels is passed to the kernel
    // through its region instead.
    EXPECT_EQ(record->origin[0], 0);
    EXPECT_EQ(record->origin[1], 0);
  }
  EXPECT_FALSE(grainParameters({0, 2, 50, 1}, 1)) << "no amount, no grain";
  EXPECT_FALSE(grainParameters({50, 2, 50, 1}, 0));
}

TEST(NoiseAndBlurStagesTest, GrainLayersAreTheGrainKernelBitForBit) {
  constexpr int w = 23, h = 17;
  LayerAdjustment grain = stageOfKind(AdjustmentKind::grain);
  grain.grainSettings = GrainSettings{60, 2.5, 40, 1234};
  AdjustmentFrame frame;
  frame.origin = QPointF(7, 3);
  frame.scale = 2;
  const GrainParameters record = *grainParameters(*grain.grainSettings, frame.scale);
  // The kernel over the same pixels, as floats, in the working space where
  // device row Y (from the document's top) is row −Y − 1.
  const auto throughKernel = [&](std::vector<float> plane) {
    // The frame's origin (7, 3) at scale 2 is device pixel (14, 6). Device rows 6 to 22 become
    // working rows -7 to -23, so the region starts at its lowest row, -6 - 17 = -23.
    const KernelRegion region{14, -6 - h, w, h};
    NoiseKernel::processRegion("add_grain", std::as_bytes(std::span(&record, 1)),
                               RegionPlane<const float>{plane.data(), std::size_t(w) * 16, region},
                               RegionPlane<float>{plane.data(), std::size_t(w) * 16, region});
    return plane;
  };
  {
    SCOPED_TRACE("8-bit");
    std::vector<std::uint8_t> pixels = picture(w, h);
    std::vector<float> plane(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      plane[i] = float(pixels[i]) / 255.0f;
    const std::vector<float> expected = throughKernel(plane);
    applyGrainStage(grain, frame, ResampleLayout::rgba8, pixels.data(), std::size_t(w) * 4, w, h);
    // The expectation is clamped before the cast because grain can push a value outside the byte
    // range, and it is rounded to the nearest level rather than cut off.
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(pixels[i],
                std::uint8_t(std::nearbyint(std::clamp(expected[i] * 255, 0.0f, 255.0f))))
          << i;
  }
  {
    SCOPED_TRACE("half float");
    std::vector<std::uint16_t> pixels(std::size_t(w) * h * 4);
    std::vector<float> plane(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // One pixel in five is half transparent, and colours are multiplied by alpha to stay
      // premultiplied. For i = 20, pixel 5 has alpha 0.5 and red 0.4 * 0.5 = 0.2.
      const float alpha = (i / 4) % 5 == 0 ? 0.5f : 1.0f;
      const float value = i % 4 == 3 ? alpha : float((i * 37) % 100) / 100.0f * alpha;
      pixels[i] = floatToHalf(value);
      // Reading the value back from its half gives the kernel the same rounded input as the stage;
      // the unrounded float could differ in the last bits.
      plane[i] = halfToFloat(pixels[i]);
    }
    const std::vector<float> expected = throughKernel(plane);
    applyGrainStage(grain, frame, ResampleLayout::rgbaHalf, pixels.data(), std::size_t(w) * 8, w,
                    h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(pixels[i], floatToHalf(expected[i])) << i;
  }
}
