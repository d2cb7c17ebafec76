/*
 * Checks the PNG encoder against independent readers: libpng decodes the files, helpers inflate
 * the raw rows or list the chunks, and pngcheck judges whole files where it is installed. Pictures
 * are premultiplied or half float on the way in and are expected back as straight 8-bit or 16-bit
 * RGBA. The filtered rows of a single band are first matched to libpng's, and the parallel test
 * then takes single-band output as its own reference. Limits and cancellation are covered last.
 */
#include "io/encoders/PNGEncoder.h"

#include "io/EncodedFiles.h"
#include "kernels/rows/RowBandPool.h"
#include "model/export/ExportError.h"
#include "platform/CancellationError.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A photo-like 8-bit picture whose bands of rows suit different filters:
/// horizontal ramps, repeated rows, diagonal ramps and noise, with soft alpha.
QImage texturedImage(int width, int height) {
  // The pattern changes every eight rows through y / 8 % 4. Every 50th column is fully
  // transparent, and elsewhere alpha falls from 255 to 135 over seven rows, so even the pattern
  // that ignores y varies a little once alpha is applied.
  return eightBitImage(width, height, [](int x, int y) {
    const std::uint32_t noise = (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 24;
    const auto a = std::uint8_t(x % 50 == 0 ? 0 : 255 - (y % 7) * 20);
    const auto channel = [&](int base) {
      int v = 0;
      switch (y / 8 % 4) {
      case 0:
        v = base + x * 3;
        break;
      case 1:
        v = base + int((std::uint32_t(x) * 2654435761u) >> 26);
        break;
      case 2:
        v = base + x * 2 + y * 5;
        break;
      default:
        v = base + int(noise);
        break;
      }
      // Scaling by alpha keeps each channel at or below it, as premultiplied pixels require. With
      // base 40, x = 10 and y = 3, v is 70 and alpha 195, which gives 70 × 195 / 255 = 53.
      return std::uint8_t(v % 256 * a / 255);
    };
    return Pixel8{channel(40), channel(90), channel(200), a};
  });
}

PNGEncoder::Options bands(int count, RowBandPool* pool = nullptr) {
  PNGEncoder::Options options;
  options.bandCount = count;
  options.pool = pool;
  return options;
}

// PNG stores 16-bit samples with the high byte first, and index counts samples, not bytes.
std::uint16_t sample16(const RawPNG& png, std::size_t index) {
  return std::uint16_t(png.pixels[2 * index] << 8 | png.pixels[2 * index + 1]);
}

} // namespace

TEST(PNGEncoderTest, EightBitPixelsComeBackStraight) {
  const QImage image = eightBitImage(3, 1, [](int x, int) {
    const Pixel8 pixels[] = {{100, 50, 0, 200}, {0, 0, 0, 0}, {10, 20, 30, 255}};
    return pixels[x];
  });
  const auto png = readPNGWithLibpng(PNGEncoder::encode(image, 72));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->bitDepth, 8);
  EXPECT_EQ(png->colorType, 6);
  // Alpha is divided out with rounding: 100 × 255 / 200 = 127.5 becomes 128, and 50 × 255 / 200 =
  // 63.75 becomes 64.
  const std::vector<std::uint8_t> expected = {128, 64, 0, 200, 0, 0, 0, 0, 10, 20, 30, 255};
  EXPECT_EQ(png->pixels, expected);
}

TEST(PNGEncoderTest, SixteenBitRoundTripIsExact) {
  const QImage image = sixteenBitImage(61, 37, [](int x, int y) {
    Pixel16 p = noisyPixel16(x, y);
    // Full alpha makes the premultiplied and straight values equal, so no rounding can blur the
    // exact comparison.
    p[3] = 65535;
    return p;
  });
  const auto png = readPNGWithLibpng(PNGEncoder::encode(image, 72));
  ASSERT_TRUE(png);
  ASSERT_EQ(png->bitDepth, 16);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(sample16(*png, std::size_t((y * 61 + x) * 4 + c)),
                  pixel16(image, x, y)[std::size_t(c)]);
}

TEST(PNGEncoderTest, HalfFloatPixelsAreWrittenAsSixteenBitWithinRange) {
  const QImage image = halfFloatImage(2, 1, [](int x, int) {
    return x == 0 ? PixelF{2.5f, -0.5f, 0.25f, 1.0f} : PixelF{0.25f, 0.125f, 0.5f, 0.5f};
  });
  const auto png = readPNGWithLibpng(PNGEncoder::encode(image, 72));
  ASSERT_TRUE(png);
  ASSERT_EQ(png->bitDepth, 16);
  // The opaque pixel is clamped, 2.5 to 65535 and -0.5 to 0, and 0.25 × 65535 rounds to 16384. The
  // second pixel is first divided by its alpha of 0.5, so 0.25, 0.125 and 0.5 become 0.5, 0.25 and
  // 1.
  const std::uint16_t expected[] = {65535, 0, 16384, 65535, 32768, 16384, 65535, 32768};
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(sample16(*png, i), expected[i]) << i;
}

TEST(PNGEncoderTest, FiltersAndCompressesRowsAsLibpngDoes) {
  struct Case {
    const char* name;
    QImage image;
  } cases[] = {
      {"8-bit", texturedImage(97, 41)},
      {"16-bit", sixteenBitImage(53, 29,
                                 [](int x, int y) {
                                   if ((x / 8 + y / 8) % 2 == 0)
                                     return Pixel16{1000, 2000, 3000, 65535};
                                   return noisyPixel16(x, y);
                                 })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray ours = PNGEncoder::encode(c.image, 72, bands(1));
    const auto decoded = readPNGWithLibpng(ours);
    ASSERT_TRUE(decoded);
    // libpng encodes the pixels it has just decoded, so both files hold the same picture and any
    // difference in the inflated rows comes from the choice of filter.
    const QByteArray theirs =
        writePNGWithLibpng(decoded->width, decoded->height, decoded->bitDepth, decoded->pixels);
    ASSERT_FALSE(theirs.isEmpty());
    const QByteArray ourRows = inflatedImageData(ours);
    // The inflated rows are compared instead of the files, since two deflate streams may differ
    // and still hold the same bytes.
    ASSERT_EQ(ourRows, inflatedImageData(theirs));
    // The rows should exercise several filters, or the comparison says little.
    std::set<char> filters;
    // Each row is one filter byte followed by its samples. The 8-bit picture, 97 pixels wide, has
    // a stride of 1 + 97 × 4 = 389, and the byte at y * stride names the filter.
    const qsizetype stride = ourRows.size() / decoded->height;
    for (int y = 0; y < decoded->height; ++y)
      filters.insert(ourRows[y * stride]);
    EXPECT_GE(filters.size(), 3u);
  }
}

TEST(PNGEncoderTest, ParallelBandsMakeOneStreamOfTheSameRows) {
  const QImage image = texturedImage(300, 220);
  RowBandPool pool(3);
  const QByteArray serial = PNGEncoder::encode(image, 72, bands(1));
  const QByteArray serialRows = inflatedImageData(serial);
  ASSERT_FALSE(serialRows.isEmpty());
  // 220 bands put a single row in each. The inflated bytes include the filter bytes, so a band's
  // first row must be filtered against the last row of the band above, just as in serial output.
  for (const int count : {2, 7, 220}) {
    SCOPED_TRACE(count);
    const QByteArray parallel = PNGEncoder::encode(image, 72, bands(count, &pool));
    EXPECT_EQ(inflatedImageData(parallel), serialRows);
    const auto decoded = readPNGWithLibpng(parallel);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, readPNGWithLibpng(serial)->pixels);
    // Splitting may change the compressed size by at most 2% with few bands. One-row bands are
    // exempt from that bound.
    if (count < 10) {
      EXPECT_LE(std::abs(parallel.size() - serial.size()), serial.size() / 50);
    }
  }
}

TEST(PNGEncoderTest, ChunksAndResolution) {
  // Pixels per inch become pixels per metre by dividing by 0.0254: 300 gives 11811.02, stored as
  // 11811, and 72 gives 2834.6, stored as 2835. At 0.001 the result rounds to 0, and 1e12 exceeds
  // the 31 bits a PNG integer may use.
  struct Case {
    const char* name;
    double resolution;
    std::optional<std::uint32_t> perMetre;
  } cases[] = {
      {"300 ppi", 300, 11811},
      {"72 ppi", 72, 2835},
      {"0", 0, std::nullopt},
      {"negative", -72, std::nullopt},
      {"infinite", INFINITY, std::nullopt},
      {"not a number", NAN, std::nullopt},
      {"rounds to 0 per metre", 0.001, std::nullopt},
      {"beyond the pHYs range", 1e12, std::nullopt},
  };
  const QImage image = texturedImage(4, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PNGEncoder::pixelsPerMetre(c.resolution), c.perMetre);
    const QList<PNGChunk> chunks = pngChunks(PNGEncoder::encode(image, c.resolution));
    QList<QByteArray> types;
    for (const PNGChunk& chunk : chunks)
      types.append(chunk.type);
    // Without a usable density the pHYs chunk is absent altogether, not written with zeros.
    if (!c.perMetre) {
      EXPECT_EQ(types, (QList<QByteArray>{"IHDR", "sRGB", "IDAT", "IEND"}));
      continue;
    }
    ASSERT_EQ(types, (QList<QByteArray>{"IHDR", "sRGB", "pHYs", "IDAT", "IEND"}));
    const auto v = *c.perMetre;
    // Big-endian, as PNG integers are: 11811 is 0x2E23, so the bytes are 00 00 2E 23. The chunk
    // holds them for x and again for y, then a unit byte of 1 for metres.
    const char pixelsPerMetre[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    const QByteArray expected =
        QByteArray(pixelsPerMetre, 4) + QByteArray(pixelsPerMetre, 4) + QByteArray(1, 1);
    EXPECT_EQ(chunks[2].data, expected);
    EXPECT_EQ(chunks[1].data, QByteArray(1, 0));
  }
}

TEST(PNGEncoderTest, PngcheckAcceptsTheFiles) {
  const QImage images[] = {texturedImage(300, 220), sixteenBitImage(40, 30, noisyPixel16)};
  for (const QImage& image : images) {
    const ToolRun run = runTool("pngcheck", {}, PNGEncoder::encode(image, 300, bands(5)), "png");
    if (!run.found)
      GTEST_SKIP() << "pngcheck is not installed";
    // pngcheck exits with 0 for a sound file, 2 for an error, and says "OK:".
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith("OK:")) << run.output.toStdString();
  }
}

TEST(PNGEncoderTest, RefusesBeforeWriting) {
  EXPECT_THROW(PNGEncoder::encode(QImage(), 72), ExportError);
  try {
    PNGEncoder::encode(QImage(30001, 1, QImage::Format_RGBA8888_Premultiplied), 72);
    // Reached only if encode returns, so a missing exception fails the test too.
    FAIL();
  } catch (const ExportError& e) {
    EXPECT_EQ(e.errorCase(), ExportError::Case::tooLarge);
  }
  std::stop_source stop;
  stop.request_stop();
  PNGEncoder::Options cancelled;
  // The stop is requested before the call, so the outcome does not depend on timing.
  cancelled.stop = stop.get_token();
  EXPECT_THROW(PNGEncoder::encode(texturedImage(10, 10), 72, cancelled), CancellationError);
}
