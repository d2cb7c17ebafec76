// TIFF pictures of every integer depth widen to 8 or 16 bits; planes that
// cannot be read make the file unreadable.
#include "io/decoders/TIFFDecoder.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"

#include "io/DecodeTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <functional>
#include <vector>

using namespace velmora;

namespace {

/// What a test TIFF holds: one strip per `rowsPerStrip` rows, samples of
/// `bits` bits packed most significant bit first, contiguous or one plane
/// per sample.
struct TIFFSpec {
  // At four samples a row, 9-bit grey takes 36 bits, so rows at some depths end inside a byte and
  // their padding is tested too.
  uint32_t width = 4;
  uint32_t height = 3;
  uint16_t bits = 12;
  // Samples per pixel, with the extra one counted: RGB with alpha is 4.
  uint16_t samples = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  /// The kind of the last sample when it is an extra one (alpha).
  std::optional<uint16_t> extra;
  // With the default height of 3 this makes one full strip and a last one of a single row.
  uint32_t rowsPerStrip = 2;
};

/// The value of sample `s` at (x, y), within `bits` bits.
using SampleValue = std::function<uint32_t(uint32_t x, uint32_t y, int s)>;

/// Packs the samples of rows `top` … `top + rows − 1` of one plane (or all
/// samples when `plane` is −1) into bytes, each row starting on a byte:
/// 16-bit samples as this machine's shorts, as libtiff takes them, other
/// depths as a bit stream, most significant bit first.
QByteArray packRows(const TIFFSpec& spec, const SampleValue& value, uint32_t top, uint32_t rows,
                    int plane) {
  QByteArray bytes;
  for (uint32_t y = top; y < top + rows; ++y) {
    // Starts afresh for each row, which is what makes a row begin on a byte of its own.
    uint64_t pending = 0;
    int pendingBits = 0;
    for (uint32_t x = 0; x < spec.width; ++x) {
      for (int s = 0; s < spec.samples; ++s) {
        // A plane's strip holds one sample per pixel; with `plane` at -1 no sample is passed over
        // and they lie side by side.
        if (plane >= 0 && s != plane)
          continue;
        if (spec.bits == 16) {
          const uint16_t sample = uint16_t(value(x, y, s));
          bytes.append(reinterpret_cast<const char*>(&sample), 2);
          continue;
        }
        // The mask cuts a value down to its low `bits` bits, so a test value that is too large
        // wraps and cannot spill into the sample before it.
        pending = (pending << spec.bits) | (value(x, y, s) & ((1u << spec.bits) - 1));
        pendingBits += spec.bits;
        // Writes whole bytes from the top. For the 12-bit samples ABC and DEF the first gives AB
        // and leaves 4 bits, the second then completes CD and EF. Fewer than 8 bits stay behind,
        // so the 64-bit store cannot lose any that are still needed.
        while (pendingBits >= 8) {
          pendingBits -= 8;
          bytes.append(char((pending >> pendingBits) & 0xFF));
        }
      }
    }
    // The bits left at the end of a row move to the top of a last byte, with zeros below. Four
    // 9-bit samples leave 4 bits, shifted up by 4.
    if (pendingBits > 0)
      bytes.append(char((pending << (8 - pendingBits)) & 0xFF));
  }
  return bytes;
}

/// Writes the TIFF with libtiff and gives its bytes.
QByteArray writeTIFF(const TIFFSpec& spec, const SampleValue& value) {
  // The folder and its file go when this function returns, so the bytes are read into memory
  // before that.
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("test.tiff").toLocal8Bit();
  TIFF* tiff = TIFFOpen(path.constData(), "w");
  EXPECT_TRUE(tiff);
  // EXPECT_TRUE only records the failure and goes on, so the null handle needs its own way out;
  // the caller then gets empty bytes.
  if (!tiff)
    return {};
  // The layout has to be set before the first strip is written, since libtiff works out strip
  // sizes and the codec from these fields.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, spec.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
  if (spec.extra) {
    const uint16_t kinds[] = {*spec.extra};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
  }
  // Contiguous data is one run of strips; separate planes give one run per sample.
  const int planes = spec.planar == PLANARCONFIG_CONTIG ? 1 : spec.samples;
  // Not reset between planes, because libtiff numbers the strips plane after plane. With two
  // strips in each of four planes, alpha as the last sample gets strips 6 and 7.
  uint32_t strip = 0;
  for (int plane = 0; plane < planes; ++plane) {
    for (uint32_t top = 0; top < spec.height; top += spec.rowsPerStrip, ++strip) {
      // The last strip holds only the rows that are left: 3 rows in strips of 2 give 2, then 1.
      const uint32_t rows = std::min(spec.rowsPerStrip, spec.height - top);
      QByteArray bytes =
          packRows(spec, value, top, rows, spec.planar == PLANARCONFIG_CONTIG ? -1 : plane);
      EXPECT_GE(TIFFWriteEncodedStrip(tiff, strip, bytes.data(), bytes.size()), 0);
    }
  }
  // Closing writes the directory that describes the strips, so the file is complete only after
  // this and must not be read back earlier.
  TIFFClose(tiff);
  QFile file(QString::fromLocal8Bit(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

/// The offsets and sizes of the strips of `bytes`.
std::vector<std::pair<uint64_t, uint64_t>> stripsOf(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("read.tiff");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Closed before libtiff opens the path, so that no bytes are still waiting in the buffer of
  // QFile.
  file.close();
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
  std::vector<std::pair<uint64_t, uint64_t>> strips;
  if (!tiff)
    return strips;
  // libtiff lends these arrays and frees them with the handle, so their values are copied out
  // before TIFFClose.
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
  // An array that was not filled in ends the loop at once and gives an empty list, which the
  // caller's check of the count catches.
  for (uint32_t i = 0; offsets && counts && i < TIFFNumberOfStrips(tiff); ++i)
    strips.emplace_back(offsets[i], counts[i]);
  TIFFClose(tiff);
  return strips;
}

/// The straight RGBA of pixel (x, y) of a decoded picture, 16 bits a channel.
QRgba64 pixelAt(const QImage& image, int x, int y) {
  // RGBA64 is not premultiplied, so colours stored multiplied by alpha are divided back here and
  // may be off by a rounding step unless the pixel is opaque.
  return image.convertToFormat(QImage::Format_RGBA64).pixelColor(x, y).rgba64();
}

// Scales the full range of `bits` onto that of `to`; adding half the divisor rounds to the
// nearest. For 5 in 3 bits to 8 bits: (5 × 255 + 3) / 7 = 182. The largest value always maps to
// the largest, and equal depths leave a value unchanged.
uint16_t widen(uint32_t value, int bits, int to) {
  const uint32_t largest = (1u << bits) - 1;
  return uint16_t((uint64_t(value) * ((1u << to) - 1) + largest / 2) / largest);
}

} // namespace

TEST(TIFFSampleDepthTest, GreyOfNineToSixteenBitsIsReadAtSixteenBits) {
  for (const uint16_t bits : {9, 10, 12, 14, 15, 16}) {
    SCOPED_TRACE(bits);
    TIFFSpec spec;
    spec.bits = bits;
    const uint32_t largest = (1u << bits) - 1;
    // The formula reaches 3 × 977 + 2 × 131 + 5 = 3198, so it wraps at 9 and 10 bits and is used
    // as it stands from 12 bits up.
    const SampleValue value = [&](uint32_t x, uint32_t y, int) {
      return (x * 977 + y * 131 + 5) % (largest + 1);
    };
    const QImage image = TIFFDecoder(writeTIFF(spec, value)).decode(0);
    ASSERT_EQ(image.size(), QSize(4, 3));
    // Four channels of 16 bits. Cutting the samples to 8 bits would give a depth of 32.
    EXPECT_EQ(image.depth(), 64) << "kept on the 16-bit road";
    for (uint32_t y = 0; y < spec.height; ++y)
      for (uint32_t x = 0; x < spec.width; ++x) {
        const QRgba64 pixel = pixelAt(image, int(x), int(y));
        // Compared exactly: the pixels are opaque, so premultiplied storage costs no rounding.
        EXPECT_EQ(pixel.red(), widen(value(x, y, 0), bits, 16)) << x << "," << y;
        EXPECT_EQ(pixel.green(), pixel.red());
        EXPECT_EQ(pixel.alpha(), 65535);
      }
  }
}

TEST(TIFFSampleDepthTest, AHundredSquareTwelveBitGreyImportsAsADeepPicture) {
  TIFFSpec spec;
  // All 100 rows lie in a single strip. The largest sample, 99 × 40 + 99 = 4059, still fits in 12
  // bits.
  spec.width = spec.height = spec.rowsPerStrip = 100;
  spec.compression = COMPRESSION_LZW;
  TestFileFolder folder;
  const QString path = folder.write(
      "grey12.tif", writeTIFF(spec, [](uint32_t x, uint32_t y, int) { return x * 40 + y; }));
  const ImportedImage asset =
      ImageImporter::shared().decodeImage(path, false, generousBudget).asset;
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(asset.deep->image().size(), QSize(100, 100));
  // The sample at (99, 0) is 3960, which widens to 63375.
  EXPECT_EQ(pixelAt(asset.deep->image(), 99, 0).red(), widen(99 * 40, 12, 16));
}

TEST(TIFFSampleDepthTest, EveryIntegerLayoutWidensItsSamples) {
  struct Case {
    const char* name;
    TIFFSpec spec;
    // Depths up to 8 bits are expected to come out at 8, deeper ones at 16.
    int outputDepth; // bits per channel of the decoded picture
  };
  // Sets only what the cases vary; size, strip height and compression keep the defaults of
  // TIFFSpec.
  const auto spec = [](uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t planar,
                       std::optional<uint16_t> extra) {
    TIFFSpec s;
    s.bits = bits;
    s.samples = samples;
    s.photometric = photometric;
    s.planar = planar;
    s.extra = extra;
    return s;
  };
  const Case cases[] = {
      {"grey 3 bits", spec(3, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, {}), 8},
      {"grey 5 bits", spec(5, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, {}), 8},
      {"grey 7 bits", spec(7, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, {}), 8},
      {"RGB 6 bits", spec(6, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, {}), 8},
      {"RGB 10 bits", spec(10, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, {}), 16},
      {"RGBA 12 bits", spec(12, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA),
       16},
      {"RGBA 12 bits in planes",
       spec(12, 4, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA), 16},
      {"grey and alpha 5 bits in planes",
       spec(5, 2, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t largest = (1u << c.spec.bits) - 1;
    // Every sample differs; alpha is never 0, so the colour survives.
    const SampleValue value = [&](uint32_t x, uint32_t y, int s) {
      const bool alpha = c.spec.extra && s == c.spec.samples - 1;
      return alpha ? largest - (x + y) % 3 : (x * 7 + y * 3 + uint32_t(s) * 11) % (largest + 1);
    };
    const QImage image = TIFFDecoder(writeTIFF(c.spec, value)).decode(0);
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.depth(), c.outputDepth * 4);
    const QImage straight =
        image.convertToFormat(c.outputDepth == 8 ? QImage::Format_RGBA8888 : QImage::Format_RGBA64);
    for (uint32_t y = 0; y < c.spec.height; ++y)
      for (uint32_t x = 0; x < c.spec.width; ++x) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const QRgba64 pixel = straight.pixelColor(int(x), int(y)).rgba64();
        // A grey file has one colour sample, which is expected in red, green and blue alike.
        const int colours = c.spec.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        const auto expected = [&](int s) {
          // Compared at 8 bits for 8-bit output: QRgba64 repeats the byte.
          const uint16_t wide = widen(value(x, y, s), c.spec.bits, c.outputDepth);
          return c.outputDepth == 8 ? uint16_t(wide * 257) : wide;
        };
        const uint16_t alpha = c.spec.extra ? expected(c.spec.samples - 1) : 65535;
        // Straight colour comes back from premultiplied storage to within a
        // rounding step.
        const int tolerance = alpha == 65535 ? 0 : (c.outputDepth == 8 ? 257 : 2);
        EXPECT_EQ(pixel.alpha(), alpha);
        EXPECT_NEAR(pixel.red(), expected(0), tolerance);
        EXPECT_NEAR(pixel.green(), expected(colours == 3 ? 1 : 0), tolerance);
        EXPECT_NEAR(pixel.blue(), expected(colours == 3 ? 2 : 0), tolerance);
      }
  }
}

TEST(TIFFSampleDepthTest, MinIsWhiteTurnsOver) {
  for (const uint16_t bits : {12, 16}) {
    SCOPED_TRACE(bits);
    TIFFSpec spec;
    spec.bits = bits;
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    const QImage image =
        TIFFDecoder(writeTIFF(spec, [](uint32_t x, uint32_t, int) { return x * 1000; })).decode(0);
    ASSERT_EQ(image.depth(), 64);
    EXPECT_EQ(pixelAt(image, 0, 0).red(), 65535) << "0 is white";
    // At 12 bits 3000 widens to 48011, so the inverted value is 17524; at 16 bits it is 65535 -
    // 3000 = 62535.
    EXPECT_EQ(pixelAt(image, 3, 0).red(), 65535 - widen(3000, bits, 16));
  }
}

TEST(TIFFSampleDepthTest, APlanarPictureWhoseAlphaPlaneCannotBeReadIsUnreadable) {
  for (const uint16_t bits : {8, 12, 16}) {
    SCOPED_TRACE(bits);
    TIFFSpec spec;
    spec.width = spec.height = 16;
    spec.rowsPerStrip = 8;
    spec.bits = bits;
    spec.samples = 4;
    spec.photometric = PHOTOMETRIC_RGB;
    spec.planar = PLANARCONFIG_SEPARATE;
    // Compression is what makes the damage noticeable: uncompressed samples may hold any bytes, so
    // overwritten ones would simply read as other values.
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    spec.extra = EXTRASAMPLE_UNASSALPHA;
    // The values reach 15 × 16 + 15 + 3 = 258; at 8 bits packRows masks those above 255, so they
    // wrap.
    const QByteArray good =
        writeTIFF(spec, [](uint32_t x, uint32_t y, int s) { return x * 16 + y + uint32_t(s); });
    // Shows that the intact file decodes, so the refusal below can only come from the damaged
    // strip.
    ASSERT_NO_THROW(TIFFDecoder(good).decode(0));
    const auto strips = stripsOf(good);
    ASSERT_EQ(strips.size(), 8u); // two strips in each of four planes
    // The alpha plane's last strip becomes bytes no inflater takes.
    QByteArray damaged = good;
    // Alpha is the last of the four planes, so the last strip in the list is the lower half of
    // alpha.
    const auto [offset, count] = strips.back();
    // Replaces the strip with as many bytes as it had, so the offsets and sizes stored in the file
    // still hold and only the compressed data is bad.
    damaged.replace(qsizetype(offset), qsizetype(count), QByteArray(qsizetype(count), '\xFF'));
    try {
      const QImage image = TIFFDecoder(damaged).decode(0);
      // Reached only if the damage went unnoticed; pixel (15, 15) lies in the rows of the damaged
      // strip, so its alpha shows what was put there.
      ADD_FAILURE() << "decoded; alpha at the bottom right " << qAlpha(image.pixel(15, 15));
    } catch (const ImageImportError& error) {
      EXPECT_EQ(error.errorCase(), ImageImportError::Case::unreadable);
    }
  }
}
