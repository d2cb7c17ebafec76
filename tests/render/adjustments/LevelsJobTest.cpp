/*
 * Checks the levels job, which adjusts an image by per-channel and master ranges and can count its
 * histogram. Small images with hand-set bytes go through applyLevels or levelsHistogram together
 * with settings, an optional selection clip and a transform that places the image on the canvas.
 * The expected values follow from a few rules: the channel range comes before the master, colour
 * is taken straight from under its alpha, and the pixel format of the source is kept.
 */
#include "render/adjustments/LevelsJob.h"

#include "model/selection/DocumentSelection.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

// The bytes are stored as passed, so with an alpha below 255 the caller has to give colours
// already multiplied by it.
QImage opaque(int width, int height, int r, int g, int b, int a = 255) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* p = image.scanLine(y) + 4 * x;
      p[0] = uchar(r);
      p[1] = uchar(g);
      p[2] = uchar(b);
      p[3] = uchar(a);
    }
  return image;
}

LevelsSettings withRange(LevelsChannel channel, LevelRange range) {
  LevelsSettings settings;
  settings.ranges[std::size_t(channel)] = range;
  return settings;
}

const uchar* at(const QImage& image, int x, int y) {
  return image.constScanLine(y) + 4 * x;
}

SelectionClip clipOf(const QRectF& rect, double width, double height) {
  QPainterPath path;
  path.addRect(rect);
  return DocumentSelection{path, false, 0}.clip(width, height);
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(LevelsJobTest, WorkedValues) {
  struct Case {
    const char* name;
    LevelsSettings settings;
    int in[3];
    int out[3];
  };
  // Fields run black, gamma, white, output black, output white. Master 10…245 takes 128 to 118 /
  // 235 · 255 = 128.04. The clamped case ends up as black 254, white 255 and outputs 0 and 255, so
  // 254 is still black. Non-finite fields leave green as it was.
  const Case cases[] = {
      {"red gamma 2",
       withRange(LevelsChannel::red, {0, 2, 255, 0, 255}),
       {64, 64, 64},
       {128, 64, 64}},
      {"master 10…245",
       withRange(LevelsChannel::rgb, {10, 1, 245, 0, 255}),
       {128, 245, 5},
       {128, 255, 0}},
      {"master inverted",
       withRange(LevelsChannel::rgb, {0, 1, 255, 255, 0}),
       {0, 100, 255},
       {255, 155, 0}},
      {"clamped range",
       withRange(LevelsChannel::rgb, {300, 0, 100, -5, 999}),
       {253, 254, 255},
       {0, 0, 255}},
      {"non-finite fields",
       withRange(LevelsChannel::green, {notANumber, notANumber, inf, notANumber, inf}),
       {10, 70, 200},
       {10, 70, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage result =
        applyLevels({opaque(1, 1, c.in[0], c.in[1], c.in[2]), c.settings, std::nullopt, {}});
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(at(result, 0, 0)[k], c.out[k]) << "channel " << k;
  }
}

TEST(LevelsJobTest, RedRangeThenMaster) {
  LevelsSettings settings = withRange(LevelsChannel::red, {0, 2, 255, 0, 255});
  // Red is 127.75 after its gamma and 127.25 after the inversion, stored as 127. In the reverse
  // order 64 would become 191 and then 221.
  settings.ranges[0] = LevelRange{0, 1, 255, 255, 0};
  const QImage result = applyLevels({opaque(1, 1, 64, 64, 64), settings, std::nullopt, {}});
  EXPECT_EQ(at(result, 0, 0)[0], 127);
  EXPECT_EQ(at(result, 0, 0)[1], 191);
}

TEST(LevelsJobTest, IdentityReturnsTheSameImageWhateverTheChannel) {
  const QImage image = opaque(2, 2, 1, 2, 3);
  LevelsSettings settings;
  settings.channel = LevelsChannel::blue;
  // Equal data pointers mean the pixels are shared and not copied; the chosen channel does not
  // count as an edit.
  EXPECT_EQ(applyLevels({image, settings, std::nullopt, {}}).constBits(), image.constBits());
}

TEST(LevelsJobTest, AlphaIsKeptAndTransparentPixelsUntouched) {
  QImage image = opaque(2, 1, 32, 32, 32, 128);
  uchar* clear = image.scanLine(0) + 4;
  // Inverting these zeros as straight colour would give white under alpha 0, which is not a valid
  // premultiplied pixel.
  clear[0] = clear[1] = clear[2] = clear[3] = 0;
  const QImage result =
      applyLevels({image, withRange(LevelsChannel::rgb, {0, 1, 255, 255, 0}), std::nullopt, {}});
  // Straight 64 inverts to 191, premultiplied by 128/255 again.
  EXPECT_EQ(at(result, 0, 0)[0], 96);
  EXPECT_EQ(at(result, 0, 0)[3], 128);
  EXPECT_EQ(at(result, 1, 0)[0], 0);
  EXPECT_EQ(at(result, 1, 0)[3], 0);
}

TEST(LevelsJobTest, QuarterSelectionChangesOnlyItsQuarter) {
  const QImage image = opaque(8, 8, 0, 0, 0);
  const LevelsSettings invert = withRange(LevelsChannel::rgb, {0, 1, 255, 255, 0});
  // The image covers the canvas from (10, 10); its top-left quarter is selected.
  const QImage result = applyLevels(
      {image, invert, clipOf(QRectF(10, 10, 4, 4), 40, 40), QTransform::fromTranslate(10, 10)});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(at(result, x, y)[0], x < 4 && y < 4 ? 255 : 0) << x << "," << y;
  // An empty clip selects nothing, in contrast to nullopt, which leaves the whole image open to
  // the change.
  const QImage none = applyLevels({image, invert, SelectionClip{}, {}});
  EXPECT_EQ(none, image);
}

TEST(LevelsJobTest, DeepImagesStayDeep) {
  QImage sixteen(2, 2, QImage::Format_RGBA64_Premultiplied);
  sixteen.fill(QColor::fromRgba64(1000, 30000, 65535));
  const LevelsSettings settings = withRange(LevelsChannel::rgb, {0, 1, 255, 255, 0});
  const QImage result = applyLevels({sixteen, settings, std::nullopt, {}});
  ASSERT_EQ(result.format(), QImage::Format_RGBA64_Premultiplied);
  const QRgba64 p = result.pixelColor(0, 0).rgba64();
  // Going through 8 bits would land on multiples of 257, here 64507 in place of 64535, far outside
  // the tolerance of 2.
  EXPECT_NEAR(p.red(), 65535 - 1000, 2);
  EXPECT_NEAR(p.green(), 65535 - 30000, 2);
  EXPECT_EQ(p.blue(), 0);

  QImage half(1, 1, QImage::Format_RGBA16FPx4_Premultiplied);
  half.fill(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(applyLevels({half, settings, std::nullopt, {}}).format(),
            QImage::Format_RGBA16FPx4_Premultiplied);
}

TEST(LevelsJobTest, HistogramWeights) {
  QImage image = opaque(3, 1, 200, 100, 50);
  // Second pixel: straight (200, 100, 50) at alpha 51.
  uchar* half = image.scanLine(0) + 4;
  half[0] = 40;
  half[1] = 20;
  half[2] = 10;
  half[3] = 51;
  uchar* clear = image.scanLine(0) + 8;
  clear[0] = clear[1] = clear[2] = clear[3] = 0;
  const LevelsHistogram h = levelsHistogram({image, {}, std::nullopt, {}});
  ASSERT_EQ(h.size(), 4u);
  // The opaque pixel weighs 1 and the second 51 / 255 = 0.2, its 40 divided back to 200. The
  // master bins take a third of each channel's weight, hence 0.4.
  EXPECT_NEAR(h[1][200], 1.2, 1e-9);
  EXPECT_NEAR(h[2][100], 1.2, 1e-9);
  EXPECT_NEAR(h[3][50], 1.2, 1e-9);
  EXPECT_NEAR(h[0][200], 0.4, 1e-9);
  double total = 0;
  for (const double bin : h[1])
    total += bin;
  EXPECT_NEAR(total, 1.2, 1e-9);

  // Coverage 128 weighs a pixel 128 / 255.
  QImage coverage(1, 1, QImage::Format_Grayscale8);
  coverage.fill(128);
  const LevelsHistogram covered = levelsHistogram(
      {opaque(1, 1, 200, 100, 50), {}, SelectionClip{QRect(0, 0, 1, 1), coverage}, {}});
  EXPECT_NEAR(covered[1][200], 128.0 / 255, 1e-9);
}

TEST(LevelsJobTest, TransparentImageHasEmptyHistogram) {
  const LevelsHistogram h = levelsHistogram({opaque(70, 70, 0, 0, 0, 0), {}, std::nullopt, {}});
  EXPECT_EQ(h, emptyLevelsHistogram());
  // With no weight in the bins the display ceiling is 0, so code that divides by it has to allow
  // for zero.
  EXPECT_EQ(histogramDisplayCeiling(h[0]), 0);
}
