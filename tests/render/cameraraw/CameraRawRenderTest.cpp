// The develop render of the Camera Raw Filter: its short-cut, views and
// stages, and its place in the filter job.
#include "render/cameraraw/CameraRawRender.h"

#include "kernels/develop/ColorCubeKernels.h"
#include "render/cameraraw/CameraRawStages.h"

#include "render/filters/FilterJob.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 48 × 32 picture of colour ramps with a transparent corner.
QImage photo() {
  // Red runs from 0 to 47 × 5 = 235, green from 10 to 31 × 7 + 10 = 227 and blue from 20 to 219.
  // No colour byte reaches 255, so a change of brightness has room to show in either direction.
  return eightBitImage(48, 32, [](int x, int y) -> Pixel8 {
    // The corner is zero in all four bytes, because a premultiplied channel cannot be larger than
    // its alpha.
    if (x < 3 && y < 3)
      return {0, 0, 0, 0};
    return {std::uint8_t(x * 5), std::uint8_t(y * 7 + 10), std::uint8_t((x * y) % 200 + 20), 255};
  });
}

// An empty `set` leaves the settings at their defaults. It has to be tested before the call, since
// calling an empty std::function throws. The seed is fixed so that two jobs built here differ only
// in what a test changes.
FilterJob developJob(const std::function<void(CameraRawSettings&)>& set = {}) {
  FilterJob job;
  job.kind = FilterKind::cameraRaw;
  job.image = photo();
  job.seed = 7;
  if (set)
    set(job.settings.cameraRaw);
  return job;
}

// Both sides of a comparison are brought to one 8-bit layout first. The array copies the bytes, so
// it outlives the local image. sizeInBytes counts row padding too, so a picture with padded rows
// would not compare equal to a packed one here; pass the packed picture.
QByteArray bytes(const QImage& image) {
  const QImage eight = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  return QByteArray(reinterpret_cast<const char*>(eight.constBits()), eight.sizeInBytes());
}

} // namespace

TEST(CameraRawRenderTest, NeutralSettingsReturnTheVeryImage) {
  // None of these three has an effect alone: a white balance mode without temperature or tint, a
  // grain size without a grain amount, and a curve split without a region amount. The develop must
  // still count as neutral.
  const FilterJob job = developJob([](auto& s) {
    s.whiteBalance = CameraRawWhiteBalance::automatic;
    s.grainSize = 90;
    s.curve.shadowSplit = 40;
  });
  const QImage out = renderCameraRaw(job);
  // The pointers are compared, not the pixels: the short-cut has to hand back the shared image
  // data without making a copy. The whole filter job below is only held to equal bytes.
  EXPECT_EQ(out.constBits(), job.image.constBits());
  EXPECT_EQ(bytes(renderFilterJob(job)), bytes(job.image));
}

TEST(CameraRawRenderTest, EveryStageChangesThePictureAndKeepsItsSize) {
  struct Case {
    const char* name;
    std::function<void(CameraRawSettings&)> set;
  };
  // Apart from the few cases that need a pair, each entry moves one adjustment, and by a large
  // amount, so that rounding to 8 bits cannot swallow the change.
  const Case cases[] = {
      {"exposure", [](auto& s) { s.exposure = 1; }},
      {"white balance", [](auto& s) { s.temperature = 60; }},
      {"contrast", [](auto& s) { s.contrast = 80; }},
      {"highlights", [](auto& s) { s.highlights = -80; }},
      {"shadows", [](auto& s) { s.shadows = 100; }},
      {"whites and blacks", [](auto& s) { s.whites = 50, s.blacks = 50; }},
      {"saturation", [](auto& s) { s.saturation = 60; }},
      {"point curve",
       [](auto& s) {
         // The end points stay where they are and the middle rises from 0.5 to 0.7, so the change
         // comes from the mid-tones.
         s.curve.rgb = {{0, 0}, {0.5, 0.7}, {1, 1}};
       }},
      {"refine saturation",
       [](auto& s) {
         s.curve.rgb = {{0, 0}, {0.5, 0.7}, {1, 1}};
         s.curve.refineSaturation = 50;
       }},
      {"mixer", [](auto& s) { s.mixer.luminance = {80, 80, 80, 80, 80, 80, 80, 80}; }},
      {"point colour",
       [](auto& s) {
         s.mixer.points.push_back({30, 0.8, 0.4, 50, 0, 40, 180, 1, 1, false});
       }},
      {"grading",
       [](auto& s) {
         s.grading.midtones = {200, 80, 20};
       }},
      {"clarity", [](auto& s) { s.clarity = 80; }},
      {"vignette", [](auto& s) { s.vignetteAmount = -80; }},
      {"grain only", [](auto& s) { s.grainAmount = 60; }},
      {"sharpen", [](auto& s) { s.detail.sharpenAmount = 150; }},
      {"optics", [](auto& s) { s.optics.vignetteAmount = -80; }},
      {"calibration", [](auto& s) { s.calibration.shadowTint = 100, s.calibration.redHue = 80; }},
      {"geometry", [](auto& s) { s.geometry.rotate = 10; }},
  };
  // photo() computes the same pixels at each call, so this one array serves as the reference for
  // the jobs built in the loop.
  const QByteArray original = bytes(photo());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = renderFilterJob(developJob(c.set));
    // This holds for the rotation as well: the turned picture is fitted into the old frame instead
    // of growing it.
    EXPECT_EQ(out.size(), QSize(48, 32));
    EXPECT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
    // One differing byte is enough to pass. The check shows that a stage is wired into the job,
    // not that its colours are right.
    EXPECT_NE(bytes(out), original);
  }
}

TEST(CameraRawRenderTest, AClippingViewShowsOnlyClippedChannelsEvenWhenNeutral) {
  for (CameraRawClipping clipping : {CameraRawClipping::highlights, CameraRawClipping::shadows}) {
    // The settings stay at their defaults, where the develop would otherwise return the picture
    // itself. Asking for a clipping view has to switch that short-cut off.
    FilterJob job = developJob();
    job.cameraRawClipping = clipping;
    const QImage out = renderCameraRaw(job);
    // Collects the distinct colour bytes of the whole view. A pixel takes four bytes, and c stops
    // at 2 to leave out the alpha.
    std::set<int> levels;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        for (int c = 0; c < 3; ++c)
          levels.insert(out.constScanLine(y)[4 * x + c]);
    // An ordinary develop of the ramps would give dozens of levels. One level alone is accepted
    // too, because a picture may have nothing to mark: the brightest colour byte of photo() is
    // 235, short of 255.
    EXPECT_LE(levels.size(), 2u);
    EXPECT_TRUE(levels.count(0) || levels.count(255));
  }
}

TEST(CameraRawRenderTest, BrightnessIsReadOnlyByContrastAndHighlights) {
  FilterJob dark = developJob([](auto& s) { s.exposure = 0.5; });
  dark.cameraRawBrightness = CameraRawTables::Brightness{20, 20, 20};
  // Copied before the brightness is replaced, so the two jobs share picture, settings and seed and
  // differ in that one field.
  FilterJob bright = dark;
  bright.cameraRawBrightness = CameraRawTables::Brightness{240, 240, 240};
  EXPECT_EQ(bytes(renderCameraRaw(dark)), bytes(renderCameraRaw(bright)));
  // The contrast tables are chosen by the amount and by a brightness statistic together. With
  // contrast at 0 there was no such stage to choose for; at 60, the values 20 and 240 must lead to
  // different tables.
  dark.settings.cameraRaw.contrast = 60;
  bright.settings.cameraRaw.contrast = 60;
  EXPECT_NE(bytes(renderCameraRaw(dark)), bytes(renderCameraRaw(bright)));
}

TEST(CameraRawRenderTest, TheToneAndColourStagesFollowTheCubeRule) {
  // Settings whose stages all fold into the colour grid: one pass over the
  // picture, each pixel the cube rule's bytes for the grid of those stages.
  const struct {
    const char* name;
    std::function<void(CameraRawSettings&)> set;
  } cases[] = {
      {"exposure and temperature",
       [](CameraRawSettings& s) {
         s.exposure = 0.7;
         s.temperature = -30;
       }},
      {"tint and saturation",
       [](CameraRawSettings& s) {
         s.tint = 25;
         s.saturation = -40;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterJob job = developJob(c.set);
    // The expected grid is baked from the sanitized settings, so that values brought into range
    // count the same on both sides.
    const CameraRawSettings s = job.settings.cameraRaw.sanitized();
    // The nullopt asks for the stages on both sides of the shadows step at once. The brightness
    // can stay at its default because neither case sets contrast or highlights.
    const std::optional<CameraRawTables::ColorGrid> grid = CameraRawTables::bakeGrid(
        CameraRawTables::stages(CameraRawTables::developStagePairs(s, std::nullopt, {})));
    ASSERT_TRUE(grid);
    const QImage source = job.image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage developed =
        renderCameraRaw(job).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(developed.size(), source.size());
    int differing = 0;
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        const std::uint8_t* in = source.constScanLine(y) + 4 * x;
        const std::uint8_t* out = developed.constScanLine(y) + 4 * x;
        // Starts as a copy of the input, so a fully transparent pixel is expected to come through
        // unchanged: the cube rule is applied only where alpha is not 0.
        std::uint8_t expected[4] = {in[0], in[1], in[2], in[3]};
        if (in[3] != 0)
          colorCubePixel(in, grid->data(), CameraRawTables::gridSize, expected);
        // Counts pixels instead of checking each one, so a broken rule gives one failure with a
        // number, not up to 48 × 32 = 1536 of them.
        differing += !std::equal(expected, expected + 4, out);
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST(CameraRawRenderTest, APointViewSkipsGeometryAndAMaskViewSkipsTheColour) {
  FilterJob pointed = developJob([](auto& s) {
    s.mixer.points.push_back({30, 0.8, 0.4, 0, 0, 0, 30, 0.4, 0.4, true});
    s.geometry.rotate = 20;
  });
  // The 0 is the index of the single point pushed above.
  pointed.visualizesPointColor = 0;
  const QImage shown = renderCameraRaw(pointed);
  // A rotation would have made the picture's corners transparent.
  EXPECT_EQ(shown.pixelColor(47, 31).alpha(), 255);

  FilterJob masked = developJob([](auto& s) {
    s.exposure = 2;
    s.detail.sharpenMasking = 0;
  });
  masked.showsSharpenMask = true;
  const QImage mask = renderCameraRaw(masked);
  // Masking 0: the mask is full wherever the picture is.
  EXPECT_EQ(mask.pixelColor(20, 20), QColor(255, 255, 255));
}

TEST(CameraRawRenderTest, AScaleNotAboveZeroCountsAsOne) {
  // Grain can be compared byte for byte only because the copies below keep the same seed. The
  // scale of this first job is left at its default, which stands for 1.
  FilterJob one = developJob([](auto& s) {
    s.grainAmount = 50;
    s.clarity = 40;
  });
  FilterJob zero = one;
  zero.scale = 0;
  FilterJob negative = one;
  negative.scale = -3;
  EXPECT_EQ(bytes(renderCameraRaw(zero)), bytes(renderCameraRaw(one)));
  EXPECT_EQ(bytes(renderCameraRaw(negative)), bytes(renderCameraRaw(one)));
}

TEST(CameraRawRenderTest, DeepPicturesDevelopAtSixteenBits) {
  FilterJob job = developJob([](auto& s) { s.exposure = 1; });
  // Alpha is full, so the premultiplied values are the plain ones. Red at (5, 5) is 5 × 1000 + 7 =
  // 5007 of 65535, which leaves the exposure plenty of room to raise it.
  job.image = sixteenBitImage(24, 16, [](int x, int y) -> Pixel16 {
    return {std::uint16_t(x * 1000 + 7), std::uint16_t(y * 2000 + 3), 30000, 65535};
  });
  const QImage out = renderFilterJob(job);
  EXPECT_EQ(out.format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_GT(pixel16(out, 5, 5)[0], pixel16(job.image, 5, 5)[0]);
}

// The working copy is made by the first pass that reads the picture (the
// shadow tint, a grid), in row bands before a pass that works in place, or
// not at all when the geometry's own output is developed: whichever comes
// first, the picture is never written, and a picture whose rows are padded
// develops to the bytes of the same picture with packed rows.
TEST(CameraRawRenderTest, ThePictureIsReadNotWrittenWhicheverPassCopiesIt) {
  struct Case {
    const char* name;
    std::function<void(CameraRawSettings&)> set;
    std::optional<CameraRawClipping> clipping;
  };
  // The names say which pass comes first, since that pass decides how the working copy is made.
  // The clipping case has no settings function and relies on developJob accepting an empty one.
  const Case cases[] = {
      {"shadow tint first", [](auto& s) { s.calibration.shadowTint = 60, s.exposure = 0.3; }, {}},
      {"grid before the shadows model", [](auto& s) { s.shadows = 60, s.exposure = 0.3; }, {}},
      {"shadows model alone", [](auto& s) { s.shadows = 60; }, {}},
      {"one grid", [](auto& s) { s.exposure = 0.6, s.contrast = 30; }, {}},
      {"clipping view", {}, CameraRawClipping::highlights},
      {"no grid, effects only", [](auto& s) { s.clarity = 50; }, {}},
      {"geometry", [](auto& s) { s.geometry.rotate = 8, s.exposure = 0.4; }, {}},
  };
  const QImage packed = photo();
  QImage padded(packed.width(), packed.height(), QImage::Format_RGBA8888_Premultiplied);
  // A row takes 48 × 4 + 12 = 204 bytes, still a multiple of four as QImage expects of its rows.
  // The padding is filled with 0x5A so that code which takes the rows for packed reads wrong
  // pixels and fails the comparison.
  std::vector<uchar> paddedBytes(
      std::size_t(packed.width() * 4 + 12) * std::size_t(packed.height()), 0x5A);
  for (int y = 0; y < packed.height(); ++y)
    std::memcpy(paddedBytes.data() + std::size_t(y) * std::size_t(packed.width() * 4 + 12),
                packed.constScanLine(y), std::size_t(packed.width()) * 4);
  // This image only refers to paddedBytes and does not own it. The vector must therefore outlive
  // the image and must not be resized while it is in use.
  padded = QImage(paddedBytes.data(), packed.width(), packed.height(), packed.width() * 4 + 12,
                  QImage::Format_RGBA8888_Premultiplied);
  const QByteArray original = bytes(packed);
  // A full copy with the padding included, so a write past the end of a row's pixels is noticed as
  // well.
  const std::vector<uchar> paddedOriginal = paddedBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterJob job = developJob(c.set);
    job.cameraRawClipping = c.clipping;
    const QByteArray developed = bytes(renderCameraRaw(job));
    // Without this, a develop that did nothing would pass the checks that follow.
    EXPECT_NE(developed, original);
    EXPECT_EQ(bytes(job.image), original);
    // Only the picture is swapped; settings, view and seed stay, so a difference can come only
    // from the row stride.
    job.image = padded;
    EXPECT_EQ(bytes(renderCameraRaw(job)), developed);
    EXPECT_EQ(paddedBytes, paddedOriginal);
  }
}
