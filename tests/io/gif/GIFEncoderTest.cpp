/*
 * Checks a GIF encoder by a round trip: pictures computed from a per-pixel function are encoded,
 * and the bytes are read back by a separate reader whose frames, delays, colour tables and indices
 * are compared with the input. Helpers build the pictures, run the encoder through its call order
 * (constructor with the frame count, one addFrame per frame, then finish) and measure colour loss.
 * Pictures with few colours must come back exactly, while colour ramps only have to stay close.
 * The remaining tests drive the encoder directly to see which error it throws when that call
 * order, the frame format or a limit is broken.
 */
#include "io/gif/GIFEncoder.h"

#include "io/GIFReadBack.h"
#include "model/export/ExportError.h"
#include "model/gif/GIFExportError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora;
using velmora::test::readBackGIF;
using velmora::test::ReadBackGIF;

namespace {

// Stores the four channels as given, without multiplying by alpha, so a caller passes colours that
// are already premultiplied: full red at half opacity is qRgba(128, 0, 0, 128).
QImage picture(int width, int height, const std::function<QRgb(int, int)>& color) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb c = color(x, y);
      uchar* p = image.scanLine(y) + 4 * x;
      p[0] = uchar(qRed(c));
      p[1] = uchar(qGreen(c));
      p[2] = uchar(qBlue(c));
      p[3] = uchar(qAlpha(c));
    }
  return image;
}

/// Smooth colour ramps in every direction, far more than 256 colours.
QRgb photoLike(int x, int y) {
  // The divisors fit a 64 × 48 picture: x ends at 63, y at 47 and x + y at 110, so each channel
  // runs from 0 to exactly 255. A larger picture would run past 255.
  return qRgb((x * 255) / 63, (y * 255) / 47, ((x + y) * 255) / 110);
}

// Reads raw bytes, so both images need the same size and four bytes a pixel with colour in the
// first three; alpha is left out of the sum.
double psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(a.constScanLine(y)[4 * x + c]) - b.constScanLine(y)[4 * x + c];
        sum += d * d;
      }
  const double mse = sum / (3.0 * a.width() * a.height());
  // The floor on the error avoids a division by zero for identical images, which score about 138
  // dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// Needs at least one frame, whose size stands for the whole file, and a tick value for each frame.
QByteArray encode(const std::vector<QImage>& frames, const std::vector<int>& ticks,
                  bool loopsForever) {
  GIFEncoder encoder(frames.front().width(), frames.front().height(), int(frames.size()),
                     loopsForever);
  for (std::size_t i = 0; i < frames.size(); ++i)
    encoder.addFrame(frames[i], ticks[i]);
  return encoder.finish();
}

} // namespace

TEST(GIFEncoderTest, WritesFramesDelaysAndTheLoopCount) {
  struct Case {
    const char* name;
    int frameCount;
    bool loopsForever;
    // 0 stands for endless looping; nullopt means the file carries no loop count.
    std::optional<int> loopCount;
  };
  const Case cases[] = {
      {"animation that loops", 12, true, 0},
      {"animation played once", 3, false, std::nullopt},
      {"a still picture never gets a loop count", 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QImage> frames;
    std::vector<int> ticks;
    for (int i = 0; i < c.frameCount; ++i) {
      frames.push_back(picture(5, 3, [i](int x, int y) { return qRgb(20 * i, 10 * x, 50 * y); }));
      // Delays of 2, 9, 16 and so on differ from frame to frame, so a swapped or repeated delay
      // shows up.
      ticks.push_back(2 + 7 * i);
    }
    const ReadBackGIF gif = readBackGIF(encode(frames, ticks, c.loopsForever));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 5);
    EXPECT_EQ(gif.height, 3);
    EXPECT_FALSE(gif.globalColorMap);
    EXPECT_EQ(gif.loopCount, c.loopCount);
    ASSERT_EQ(gif.frames.size(), std::size_t(c.frameCount));
    for (int i = 0; i < c.frameCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(gif.frames[i].delay, ticks[i]);
      EXPECT_TRUE(gif.frames[i].fullScreen);
      EXPECT_EQ(gif.frames[i].transparentIndex, NO_TRANSPARENT_COLOR);
      // Fewer than 256 colours come back exactly.
      EXPECT_EQ(gif.frames[i].image, frames[i].convertedTo(QImage::Format_RGBA8888));
    }
  }
}

TEST(GIFEncoderTest, ChoosesColoursPerFrameWell) {
  const QImage ramps = picture(64, 48, photoLike);
  const QImage inverted = picture(64, 48, [](int x, int y) {
    const QRgb c = photoLike(x, y);
    // Inverts red and mixes up the other channels, so a colour table chosen for the first frame
    // would suit this one badly.
    return qRgb(255 - qRed(c), qBlue(c), 255 - qGreen(c));
  });
  const ReadBackGIF gif = readBackGIF(encode({ramps, inverted}, {10, 10}, true));
  ASSERT_EQ(gif.frames.size(), 2u);
  // 32 dB allows a mean squared error of about 41, or roughly 6 levels of 255 per channel.
  EXPECT_GT(psnr(gif.frames[0].image, ramps), 32);
  EXPECT_GT(psnr(gif.frames[1].image, inverted), 32);
  EXPECT_NE(gif.frames[0].colors.size(), 0u);
}

TEST(GIFEncoderTest, TransparentPixelsTakeOneEntryThatOpaquePixelsNeverUse) {
  // Ramps whose left third and a diagonal band are transparent; the edge
  // pixels are where dithering would spill onto the transparent entry.
  const QImage frame = picture(64, 48, [](int x, int y) {
    if (x < 21 || (x + y) % 17 == 0)
      return qRgba(0, 0, 0, 0);
    return photoLike(x, y);
  });
  const QImage opaque = picture(64, 48, photoLike);
  const ReadBackGIF gif = readBackGIF(encode({frame, opaque}, {4, 4}, true));
  ASSERT_EQ(gif.frames.size(), 2u);
  const auto& written = gif.frames[0];
  ASSERT_NE(written.transparentIndex, NO_TRANSPARENT_COLOR);
  // Transparent GIF pixels let the screen's earlier content show through, so the frame has to be
  // cleared before the next is drawn; the opaque frame below needs no clearing.
  EXPECT_EQ(written.disposal, DISPOSE_BACKGROUND);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // Opaque black still has alpha 255 and so is not 0; only the cleared pixels compare equal.
      const bool clear = frame.pixel(x, y) == 0;
      EXPECT_EQ(written.indices[std::size_t(y * 64 + x)] == written.transparentIndex, clear)
          << x << ", " << y;
    }
  EXPECT_EQ(gif.frames[1].transparentIndex, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(gif.frames[1].disposal, DISPOSE_DO_NOT);
}

TEST(GIFEncoderTest, PartlyTransparentPixelsAreThresholdedAtHalf) {
  const QImage frame = picture(
      2, 1, [](int x, int) { return x == 0 ? qRgba(0, 0, 0, 127) : qRgba(128, 0, 0, 128); });
  const ReadBackGIF gif = readBackGIF(encode({frame}, {10}, false));
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].image.pixel(0, 0), 0u);
  EXPECT_EQ(qAlpha(gif.frames[0].image.pixel(1, 0)), 255);
  // The premultiplied colour 128 at alpha 128 is full red.
  EXPECT_EQ(qRed(gif.frames[0].image.pixel(1, 0)), 255);
}

TEST(GIFEncoderTest, RefusesFramesThatDoNotFit) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const QImage frame = picture(4, 4, photoLike);
  const Case cases[] = {
      {"another size", [&] { GIFEncoder(5, 4, 1, false).addFrame(frame, 10); }},
      {"another format",
       [&] { GIFEncoder(4, 4, 1, false).addFrame(frame.convertedTo(QImage::Format_RGB32), 10); }},
      {"more frames than announced",
       [&] {
         GIFEncoder encoder(4, 4, 1, false);
         encoder.addFrame(frame, 10);
         encoder.addFrame(frame, 10);
       }},
      {"fewer frames than announced",
       [&] {
         GIFEncoder encoder(4, 4, 2, false);
         encoder.addFrame(frame, 10);
         encoder.finish();
       }},
      {"no frames", [&] { GIFEncoder(4, 4, 0, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      // Records a failure without throwing an ExportError, so the handler below is skipped and the
      // remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.errorCase(), ExportError::Case::encode);
    }
  }
  EXPECT_THROW(GIFEncoder(30001, 1, 1, false), ExportError);
}

TEST(GIFEncoderTest, DataPastTheByteLimitIsTooLarge) {
  // Noise does not compress: 20 frames of 64 × 64 take far more than 8 KiB.
  std::uint32_t seed = 1;
  // The seed is captured by reference and carries on between pictures, so the 20 frames differ,
  // yet every run produces the same ones. The unsigned arithmetic wraps by definition.
  auto noise = [&seed](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
  };
  // Declared outside the try block so that the byte count can still be read after the error.
  GIFEncoder encoder(64, 64, 20, true, 8192);
  try {
    for (int i = 0; i < 20; ++i)
      encoder.addFrame(picture(64, 64, noise), 10);
    // The limit may be hit in addFrame or here; the test accepts either.
    encoder.finish();
    ADD_FAILURE() << "no error";
  } catch (const GIFExportError& error) {
    EXPECT_EQ(error.errorCase(), GIFExportError::Case::tooLarge);
  }
  EXPECT_LE(encoder.bytesWritten(), 8192);
}

TEST(GIFEncoderTest, LargeFramesKeepColoursOfSinglePixelLines) {
  // Large frames choose their colours from a sample; lines one pixel wide in
  // any row or column still get their exact colour.
  const int width = 1001, height = 601;
  const QImage frame = picture(width, height, [](int x, int y) {
    // The column wins where the lines cross. It covers 601 of 601,601 pixels, about 0.1 %, and
    // both 333 and 201 are odd, so a sample of even rows and columns alone would miss both lines.
    if (x == 333)
      return qRgb(250, 10, 10);
    if (y == 201)
      return qRgb(10, 250, 10);
    return (x / 100 + y / 100) % 2 ? qRgb(40, 40, 200) : qRgb(200, 200, 40);
  });
  const ReadBackGIF gif = readBackGIF(encode({frame}, {10}, false));
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].image, frame.convertedTo(QImage::Format_RGBA8888));
}
