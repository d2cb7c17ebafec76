/*
 * Exercises pictures deeper than 8 bits per channel: drawing them into 16-bit and half-float
 * bitmaps, building an ImportedImage from them, and running operations on them. An asset holds the
 * deep picture beside an 8-bit copy and a thumbnail. Operations either replay an 8-bit callback
 * several times and combine what it returns, or work on the deep pixels through a colour cube or
 * exposure settings. Pixel values are premultiplied throughout, and where dither or rounding may
 * show, the checks allow a small difference.
 */
#include "model/pixels/DeepImage.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepOperations.h"
#include "model/pixels/ImportedImage.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace velmora;
using namespace velmora::test;

// True only for an ExportError of the render case. Another ExportError case or no exception gives
// false, while an exception of a different type passes through and fails the calling test.
static bool throwsRender(const std::function<void()>& call) {
  try {
    call();
  } catch (const ExportError& error) {
    return error.errorCase() == ExportError::Case::render;
  }
  return false;
}

/// A stand-in for the Levels adjustment: one 256-entry table applied to the
/// straight colour of each 8-bit pixel.
static QImage applyLevels(const QImage& image, const std::function<int(int)>& curve) {
  // When the input already has this format, the copy shares its pixels until scanLine detaches it,
  // so the caller's image is never altered.
  QImage out = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      std::uint8_t* p = out.scanLine(y) + 4 * x;
      const int a = p[3];
      // A transparent pixel has no straight colour to recover, and dividing by its alpha would be
      // a division by zero.
      if (a == 0)
        continue;
      for (int c = 0; c < 3; ++c) {
        // Undoes the premultiplication with rounding: 50 at alpha 100 gives (12750 + 50) / 100 =
        // 128. The cap keeps a colour above its alpha inside the curve's 0 … 255 range.
        const int straight = std::min((p[c] * 255 + a / 2) / a, 255);
        p[c] = std::uint8_t((curve(straight) * a + 127) / 255);
      }
    }
  }
  return out;
}

// A square-root curve that keeps 0 and 255 in place and lifts what lies between: 64 becomes 128.
static int gammaCurve(int v) {
  return int(std::lround(255 * std::sqrt(v / 255.0)));
}

TEST(DeepImageTest, RendersIntoDeepBitmaps) {
  // Colours reach at most 90, below the alpha of 200, so these are valid premultiplied pixels and
  // clamping plays no part in the widening checked below.
  const QImage eight = eightBitImage(3, 2, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 40), std::uint8_t(y * 90), 7, 200};
  });
  const QImage sixteen = renderToSixteenBitContext(eight);
  EXPECT_EQ(sixteen.format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_FALSE(isFloatingPointImage(sixteen));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(pixel16(sixteen, x, y)[std::size_t(c)],
                  pixel8(eight, x, y)[std::size_t(c)] * 257);

  // Colour outside 0 … 1 (and above alpha) is clamped in a 16-bit bitmap.
  const QImage bright = halfFloatImage(1, 1, [](int, int) {
    return PixelF{0.8f, -0.2f, 0.25f, 0.5f};
  });
  EXPECT_TRUE(isFloatingPointImage(bright));
  // Red 0.8 is cut to the alpha of 0.5, which is 32767.5 and rounds to 32768; the negative green
  // becomes 0, and 0.25 becomes 16383.75, rounded to 16384.
  EXPECT_EQ(pixel16(renderToSixteenBitContext(bright), 0, 0), (Pixel16{32768, 0, 16384, 32768}));
  // Half float has room for the same out-of-range colours, so they must come through exactly, even
  // the negative one.
  EXPECT_EQ(pixelF(renderToHalfFloatContext(bright), 0, 0), pixelF(bright, 0, 0));

  // The last argument selects half float over 16-bit integers. The new bitmap must start out fully
  // transparent.
  const QImage empty = makeDeepBitmapContext(2, 3, true);
  EXPECT_EQ(empty.format(), QImage::Format_RGBA16FPx4_Premultiplied);
  EXPECT_EQ(pixelF(empty, 1, 2), (PixelF{0, 0, 0, 0}));
  EXPECT_TRUE(throwsRender([] { makeDeepBitmapContext(0, 3, false); }));
  EXPECT_TRUE(throwsRender([] { renderToSixteenBitContext(QImage()); }));
}

TEST(DeepImageTest, RedrawPlacesWithoutInterpolation) {
  const QImage source = sixteenBitImage(2, 1, [](int x, int) {
    return x == 0 ? Pixel16{100, 200, 300, 65535} : Pixel16{7, 8, 9, 65535};
  });
  // The two source pixels are stretched over a 4 × 1 rectangle at (1, 1), with y counted
  // downwards. Columns 1 and 2 therefore repeat the first pixel, columns 3 and 4 the second, and
  // the rest stays clear. Any blending would show as a value found in neither pixel.
  const QImage redrawn = redrawDeepImage(source, 6, 2, QRectF(1, 1, 4, 1));
  EXPECT_EQ(redrawn.size(), QSize(6, 2));
  EXPECT_EQ(redrawn.format(), QImage::Format_RGBA64_Premultiplied);
  const Pixel16 none{0, 0, 0, 0};
  const Pixel16 expected[6] = {none,
                               source.isNull() ? none : pixel16(source, 0, 0),
                               pixel16(source, 0, 0),
                               pixel16(source, 1, 0),
                               pixel16(source, 1, 0),
                               none};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(pixel16(redrawn, x, 0), none) << x;
    EXPECT_EQ(pixel16(redrawn, x, 1), expected[x]) << x;
  }
  const double inf = std::numeric_limits<double>::infinity();
  // Sizes arrive as floating-point numbers, so infinity and NaN have to be refused before they can
  // become pixel counts.
  EXPECT_TRUE(throwsRender([&] { redrawDeepImage(source, inf, 2, QRectF(0, 0, 1, 1)); }));
  EXPECT_TRUE(throwsRender([&] { redrawDeepImage(source, 2, std::nan(""), QRectF(0, 0, 1, 1)); }));
}

TEST(DeepImageTest, AssetFromSixteenBitPicture) {
  const QImage picture = sixteenBitImage(120, 60, noisyPixel16);
  const ImportedImage asset = ImportedImage::fromDeepImage(picture, "Photo");
  EXPECT_EQ(asset.name, "Photo");
  EXPECT_FALSE(asset.raster);
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(asset.deep->image(), picture);
  // Exact equality with a second, separate conversion requires the dither to be repeatable, not
  // random from run to run.
  EXPECT_EQ(asset.image.image(), makeEightBitCopy(picture));
  EXPECT_EQ(asset.image.format(), QImage::Format_RGBA8888_Premultiplied);
  // The longer side is brought down to 96 and the shape is kept: 120 × 60 scaled by 0.8 is 96 ×
  // 48.
  EXPECT_EQ(asset.thumbnail.image().size(), QSize(96, 48));
  // Building it twice gives identical 8-bit pixels (but new image objects).
  const ImportedImage again = ImportedImage::fromDeepImage(picture, "Photo");
  EXPECT_EQ(again.image.image(), asset.image.image());
  // Comparing the wrappers tells the two builds apart although their pixels match, so equality
  // here is not a comparison of pixels.
  EXPECT_FALSE(again.image == asset.image);
}

TEST(DeepImageTest, EightBitPictureGainsSixteenBitDeepImage) {
  const QImage picture = eightBitImage(8, 8, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 30), std::uint8_t(y * 30), 128, 255};
  });
  const ImportedImage asset = ImportedImage::fromDeepImage(picture, "Flat");
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(asset.deep->format(), QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(pixel8(asset.image.image(), x, y)[std::size_t(c)] -
                           pixel8(picture, x, y)[std::size_t(c)]),
                  1);
}

TEST(DeepImageTest, FloatPicturesStayHalfFloatOnlyWhenBright) {
  struct Case {
    const char* name;
    float brightest;
    bool halfFloat;
  } cases[] = {{"1.0005 becomes 16-bit", 1.0005f, false},
               {"1.002 stays half-float", 1.002f, true},
               {"dark picture", 0.5f, false},
               {"very bright", 40.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage picture = halfFloatImage(2, 1, [&](int x, int) {
      // The first pixel's red is premultiplied by its alpha of 0.5, so its straight value is the
      // case's brightness. With 1.002 only 0.501 is stored, which shows that the choice of format
      // rests on straight colour, not on the stored number.
      return x == 0 ? PixelF{c.brightest * 0.5f, 0.25f, 0, 0.5f} : PixelF{0.1f, 0.2f, 0.3f, 1};
    });
    const ImportedImage asset = normalizeDeepImage(picture, "HDR");
    ASSERT_TRUE(asset.deep);
    EXPECT_EQ(isFloatingPointImage(asset.deep->image()), c.halfFloat);
    EXPECT_EQ(asset.image.width(), 2);
    // The 8-bit image clips bright channels to their maximum, alpha (128),
    // give or take the one step of dither.
    if (c.brightest > 1) {
      EXPECT_GE(pixel8(asset.image.image(), 0, 0)[0], 127);
    }
    EXPECT_EQ(pixel8(asset.image.image(), 0, 0)[3], 128);
    // Building the asset directly must choose the same deep format as normalizing does.
    EXPECT_EQ(ImportedImage::fromDeepImage(picture, "HDR").deep->format(), asset.deep->format());
  }
}

TEST(DeepImageTest, ReplayedIdentityKeepsSixteenBitPixels) {
  // The largest value is 39 * 1601 + 69 * 13 = 63336, so the ramp never wraps around in 16 bits.
  const QImage picture = sixteenBitImage(40, 70, [](int x, int y) {
    const auto v = std::uint16_t(x * 1601 + y * 13);
    return Pixel16{v, std::uint16_t(65535 - v), std::uint16_t(v / 3), 65535};
  });
  for (bool perChannel : {false, true}) {
    SCOPED_TRACE(perChannel);
    int runs = 0;
    const QImage result =
        replayEightBitOperationDeep(picture, perChannel, [&](const QImage& level) {
          ++runs;
          return level;
        });
    // The number of callback runs is part of what is pinned down: an operation is called 4 times
    // in the plain mode and 10 times in the per-channel mode, so its cost multiplies accordingly.
    EXPECT_EQ(runs, perChannel ? 10 : 4);
    EXPECT_EQ(result.format(), QImage::Format_RGBA64_Premultiplied);
    // With a callback that changes nothing, the passes must add up to the original within one
    // 16-bit step, alpha included.
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_LE(std::abs(pixel16(result, x, y)[std::size_t(c)] -
                             pixel16(picture, x, y)[std::size_t(c)]),
                    1)
              << x << "," << y << "," << c;
  }
}

// Levels replayed on a smooth 16-bit ramp: the result follows the true curve
// far more closely than 8-bit steps and keeps many more distinct values.
TEST(DeepImageTest, ReplayedLevelsKeepSixteenBitPrecision) {
  const int width = 256;
  const int height = 16;
  const QImage ramp = sixteenBitImage(width, height, [](int x, int y) {
    // x * 16 + y counts 0 … 4095 without repeats, so the ramp has 4096 different values 16 apart,
    // ending at 65520.
    const auto v = std::uint16_t(std::min(65535, 16 * (x * 16 + y)));
    return Pixel16{v, v, v, 65535};
  });
  const QImage result = replayEightBitOperationDeep(
      ramp, false, [](const QImage& level) { return applyLevels(level, gammaCurve); });
  double error = 0;
  std::set<int> distinct;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = pixel16(ramp, x, y)[0] / 65535.0;
      const int out = pixel16(result, x, y)[0];
      // The reference is the same square-root curve computed without any 8-bit rounding.
      error += std::fabs(out - 65535 * std::sqrt(v));
      distinct.insert(out);
    }
  }
  // One 8-bit step is 257 in 16-bit units, so the mean error must stay below a quarter of a step,
  // about 64.
  EXPECT_LT(error / (width * height), 257 / 4.0);
  // A single 8-bit pass could give no more than 256 different values.
  EXPECT_GT(distinct.size(), 1500u);
}

TEST(DeepImageTest, ReplayKeepsHalfFloatAndBrightValues) {
  // Red lies well above 1, where an 8-bit pass alone would clip it; the replay has to carry the
  // excess through to the result.
  const QImage picture = halfFloatImage(4, 1, [](int x, int) {
    return PixelF{2.5f, 0.5f, 0.125f * float(x), 1};
  });
  const QImage result =
      replayEightBitOperationDeep(picture, false, [](const QImage& level) { return level; });
  EXPECT_TRUE(isFloatingPointImage(result));
  for (int x = 0; x < 4; ++x) {
    const PixelF p = pixelF(result, x, 0);
    EXPECT_NEAR(p[0], 2.5f, 0.01f);
    EXPECT_NEAR(p[1], 0.5f, 0.005f);
    EXPECT_EQ(p[3], 1);
  }
}

TEST(DeepImageTest, ReplayFailsOnWrongSizeAndPassesErrorsOn) {
  const QImage picture = sixteenBitImage(5, 5, noisyPixel16);
  EXPECT_TRUE(throwsRender([&] {
    // The callback returns a picture one column too narrow, 4 × 5 for 5 × 5, which cannot be
    // matched pixel for pixel with the source.
    replayEightBitOperationDeep(picture, false,
                                [](const QImage& level) { return level.copy(0, 0, 4, 5); });
  }));
  EXPECT_THROW(replayEightBitOperationDeep(
                   picture, true, [](const QImage&) -> QImage { throw std::runtime_error("op"); }),
               std::runtime_error);
}

// A cube that maps each colour to itself, as n * n * n entries of four floats, 16 bytes each, with
// red varying fastest and blue slowest. At n = 33 the entry for r = 16 holds 0.5. n must be at
// least 2, since n - 1 is the divisor. The fourth float is left at zero.
static QByteArray identityCubeBytes(int n) {
  QByteArray bytes(16 * n * n * n, 0);
  auto* e = reinterpret_cast<float*>(bytes.data());
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, e += 4) {
        e[0] = float(r) / float(n - 1);
        e[1] = float(g) / float(n - 1);
        e[2] = float(b) / float(n - 1);
      }
  return bytes;
}

TEST(DeepImageTest, ColorCubeChecksItsData) {
  const QByteArray cube = identityCubeBytes(33);
  const QImage picture = sixteenBitImage(9, 9, noisyPixel16);
  // The data must fit the side length: 33 needs 16 * 35937 = 574992 bytes, and one byte less is
  // refused.
  EXPECT_TRUE(throwsRender(
      [&] { applyColorCubeDeep(picture, QByteArrayView(cube).first(cube.size() - 1), 33); }));
  EXPECT_TRUE(throwsRender([&] { applyColorCubeDeep(picture, cube, 1); }));
  // A side of 1 << 30 means 2^90 entries, more than 64-bit arithmetic can count, and must end in
  // an error as well.
  EXPECT_TRUE(throwsRender([&] { applyColorCubeDeep(picture, cube, 1 << 30); }));
  // Alpha is compared too, although the cube's fourth floats are all zero, so the picture's own
  // alpha must be kept.
  const QImage result = applyColorCubeDeep(picture, cube, 33);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(pixel16(result, x, y)[std::size_t(c)] -
                           pixel16(picture, x, y)[std::size_t(c)]),
                  1);

  // Red at 3 lies outside the cube's 0 … 1 range, yet an identity cube must return it as 3 and not
  // clip it to 1.
  const QImage bright = halfFloatImage(1, 1, [](int, int) { return PixelF{3, 1.5f, 0.75f, 1}; });
  const QImage brightResult = applyColorCubeDeep(bright, cube, 33);
  EXPECT_TRUE(isFloatingPointImage(brightResult));
  EXPECT_NEAR(pixelF(brightResult, 0, 0)[0], 3, 0.01);
  EXPECT_NEAR(pixelF(brightResult, 0, 0)[2], 0.75f, 0.01);
}

TEST(DeepImageTest, ExposureSanitizesItsSettings) {
  const QImage picture = sixteenBitImage(6, 3, noisyPixel16);
  struct Case {
    const char* name;
    double exposure, offset, gamma;
    double sameExposure, sameOffset, sameGamma;
  } cases[] = {
      {"exposure 25 as 20", 25, 0, 1, 20, 0, 1},
      {"gamma 0 as 0.01", 0, 0, 0, 0, 0, 0.01},
      {"offset 1 as 0.5", 0, 1, 1, 0, 0.5, 1},
      {"NaN exposure as 0", std::nan(""), 0, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is half float even though the source is 16-bit, which leaves room for colours
    // pushed above 1.
    const QImage result = applyExposureDeep(picture, c.exposure, c.offset, c.gamma);
    EXPECT_EQ(result.format(), QImage::Format_RGBA16FPx4_Premultiplied);
    // Each out-of-range setting must give exactly the pixels of the value it is replaced by, so
    // exposure 25 is held at 20 and is not an error.
    EXPECT_EQ(result, applyExposureDeep(picture, c.sameExposure, c.sameOffset, c.sameGamma));
  }
}

TEST(DeepImageTest, TransparentStaysTransparent) {
  const QImage clear16 = makeDeepBitmapContext(3, 3, false);
  const QImage clearHalf = makeDeepBitmapContext(3, 3, true);
  const QByteArray cube = identityCubeBytes(2);
  // The deep operations run on clear pictures in both formats. Settings such as an offset of 0.5
  // would put colour into clear pixels if alpha were ignored.
  const std::vector<QImage> results = {
      makeEightBitCopy(clear16).convertToFormat(QImage::Format_RGBA64_Premultiplied),
      replayEightBitOperationDeep(clear16, false,
                                  [](const QImage& l) { return applyLevels(l, gammaCurve); }),
      replayEightBitOperationDeep(clearHalf, true, [](const QImage& l) { return l; }),
      applyColorCubeDeep(clear16, cube, 2),
      applyColorCubeDeep(clearHalf, cube, 2),
      applyExposureDeep(clear16, 3, 0.5, 2),
      ImportedImage::fromDeepImage(clearHalf, "clear").deep->image(),
  };
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    // Bringing the results to one 8-bit format lets a single check serve both 16-bit and
    // half-float outputs.
    const QImage image = results[i].convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(pixel8(image, x, y), (Pixel8{0, 0, 0, 0}));
  }
}

TEST(DeepImageTest, AssetsOwnPackedCopiesOfPicturesOverForeignMemory) {
  // Deep pictures already in a deep format, over the caller's memory with
  // padded rows: the asset must neither share that memory nor misread rows.
  struct Case {
    const char* name;
    QImage::Format format;
    // Raw 16-bit patterns, read as integers or as half floats according to the format.
    std::uint16_t colour; // every colour channel, and alpha opaque
    std::uint16_t alpha;
  } cases[] = {
      {"16-bit", QImage::Format_RGBA64_Premultiplied, 0x8000, 0xffff},
      {"bright half float", QImage::Format_RGBA16FPx4_Premultiplied, 0x4000 /* 2.0 */,
       0x3c00 /* 1.0 */},
  };
  constexpr int width = 5;
  constexpr int height = 3;
  // Each row has 40 bytes of pixels and 24 of padding, 64 in all, or 32 values of 16 bits.
  constexpr qsizetype rowBytes = width * 8 + 24;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler 0x1234 remains only in the padding, so a reader that takes rows as packed picks
    // it up as pixels.
    std::vector<std::uint16_t> memory(std::size_t(rowBytes / 2) * height, 0x1234);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int ch = 0; ch < 4; ++ch)
          memory[std::size_t(y * rowBytes / 2 + x * 4 + ch)] = ch == 3 ? c.alpha : c.colour;
    // The QImage over the caller's memory lives only inside this lambda, so afterwards the asset
    // must stand on pixels of its own.
    const ImportedImage asset = [&] {
      const QImage foreign(reinterpret_cast<uchar*>(memory.data()), width, height, rowBytes,
                           c.format);
      return ImportedImage::fromDeepImage(foreign, "a");
    }();
    std::fill(memory.begin(), memory.end(), 0xdead); // the caller reuses its memory
    ASSERT_TRUE(asset.deep);
    const QImage& deep = asset.deep->image();
    EXPECT_EQ(deep.format(), c.format);
    // The copy drops the padding: 5 pixels of 8 bytes make rows of 40 bytes, not 64.
    EXPECT_EQ(deep.bytesPerLine(), qsizetype(width * 8));
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(y));
      for (int x = 0; x < width; ++x)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(row[x * 4 + ch], ch == 3 ? c.alpha : c.colour) << x << "," << y;
    }
    // The 8-bit image is read from the same rows: every pixel alike.
    const QImage& eight = asset.image.image();
    // Filler read as a pixel would give an alpha far below 255, so this exposes a wrong row stride
    // in the 8-bit conversion.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        EXPECT_EQ(qAlpha(eight.pixel(x, y)), 255);
  }
}
