/*
 * Builds small TIFF files with libtiff, decodes them through ImageSource and compares the picture
 * with the samples that went in. One helper writes RGB pixels to a temporary file a row at a time
 * and hands back the file's bytes, so a test can decode them as they are or overwrite part of them
 * first. The cases vary compression, predictor and strip height, since these decide where a
 * strip's rows begin and how many the last strip holds. A separate test writes chroma-subsampled
 * strip data by hand, because there a pixel takes fewer bytes than its three samples suggest.
 */
#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace velmora;

namespace {

/// An 8-bit RGB TIFF of `pixels` in strips of `rowsPerStrip` rows.
QByteArray rgbTIFF(int width, int height, const std::vector<unsigned char>& pixels,
                   uint16_t compression, uint16_t predictor, uint32_t rowsPerStrip) {
  // The folder and the file in it are deleted when this goes out of scope, so the bytes are read
  // into memory before returning.
  QTemporaryDir folder;
  const QString path = folder.filePath("strips.tiff");
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Must precede the predictor: libtiff knows that tag only once a codec that uses it, such as LZW
  // or deflate, has been chosen.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  if (predictor != 1)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
  // A value above the height gives a single strip: 1000 rows a strip for a 257-row picture.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  // The predictor works on the row it is given: hand it a copy.
  std::vector<unsigned char> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.begin() + std::ptrdiff_t(y) * width * 3, row.size(), row.begin());
    TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
  }
  // Closing flushes the last strip and writes the directory, so the file is not complete until
  // here.
  TIFFClose(tiff);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

} // namespace

// With 257 rows the strip heights leave different remainders: 7 gives 36 full strips and one of 5
// rows, 64 gives four full strips and one of a single row, 13 leaves 10 rows.
TEST(TIFFStripDecodingTest, EveryStripLandsOnItsRowsOpaque) {
  struct Case {
    const char* name;
    uint16_t compression;
    uint16_t predictor;
    uint32_t rowsPerStrip;
  } cases[] = {
      {"LZW with the horizontal predictor, short strips", COMPRESSION_LZW, 2, 7},
      {"LZW, one row a strip", COMPRESSION_LZW, 1, 1},
      {"deflate, a last strip that is not full", COMPRESSION_ADOBE_DEFLATE, 2, 64},
      {"packbits, one strip", COMPRESSION_PACKBITS, 1, 1000},
      {"uncompressed", COMPRESSION_NONE, 1, 13},
  };
  const int width = 301;
  const int height = 257;
  // A fixed seed gives the same pixels on every run.
  std::mt19937 random(11);
  std::vector<unsigned char> pixels(size_t(width) * height * 3);
  // Every seventh byte is noise and the rest climb by one each 900 bytes, close to the 903 bytes
  // of a row. Byte 9031, in row 10, holds 10, while the byte below it holds 11, so a strip placed
  // a row off does not match.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>(i % 7 == 0 ? random() : i / 900);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file =
        rgbTIFF(width, height, pixels, c.compression, c.predictor, c.rowsPerStrip);
    const QImage image = ImageSource::fromData(file)->createImage(0);
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        const unsigned char* expected = &pixels[(size_t(y) * width + size_t(x)) * 3];
        const unsigned char got[4] = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
        // At alpha 255 premultiplied colour equals plain colour, so the samples compare directly.
        // The assertion ends the test at the first wrong pixel instead of reporting thousands.
        ASSERT_TRUE(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2] &&
                    got[3] == 255)
            << x << "," << y;
      }
    }
  }
}

TEST(TIFFStripDecodingTest, AStripCutShortMakesTheFileUnreadable) {
  const int width = 200;
  const int height = 120;
  // Noise does not compress, so the strips stay far larger than the damaged stretch and the
  // directory at the end of the file is left intact.
  std::vector<unsigned char> pixels(size_t(width) * height * 3);
  std::mt19937 random(3);
  for (auto& value : pixels)
    value = static_cast<unsigned char>(random());
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_NONE}) {
    SCOPED_TRACE(compression);
    const QByteArray file = rgbTIFF(width, height, pixels, compression, 1, 16);
    // libtiff writes the strips first and the directory after them: zero a
    // stretch in the middle of the strips.
    QByteArray damaged = file;
    const qsizetype middle = damaged.size() / 2;
    for (qsizetype i = middle; i < middle + 4000 && i < damaged.size(); ++i)
      damaged[i] = char(0xFF);
    // Opening stays outside the throw checks: it has to succeed for both compressions, and the
    // damage shows up when the picture is decoded.
    const std::unique_ptr<ImageSource> source = ImageSource::fromData(damaged);
    if (compression == COMPRESSION_NONE) {
      // Uncompressed strips hold whatever bytes they hold.
      EXPECT_NO_THROW(source->createImage(0));
    } else {
      EXPECT_THROW(source->createImage(0), ImageImportError);
    }
  }
}

// The 512 × 384 picture stores 256 × 192 units of 6 bytes, 294,912 in all, where three full
// samples a pixel would need 589,824. A size check that assumed the latter would refuse a complete
// file.
TEST(TIFFStripDecodingTest, SubsampledChromaIsChargedTheBytesItStores) {
  // Uncompressed YCbCr whose chroma is halved both ways stores a byte and a
  // half a pixel: units of four luma samples, then one Cb and one Cr.
  const int width = 512;
  const int height = 384;
  QTemporaryDir folder;
  const QString path = folder.filePath("ycbcr.tiff");
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
  // Mid grey.
  std::vector<unsigned char> units(size_t(width / 2) * size_t(height / 2) * 6, 128);
  // The buffer is already laid out in subsampled units, so it goes in as one whole strip rather
  // than by scanlines.
  ASSERT_EQ(TIFFWriteEncodedStrip(tiff, 0, units.data(), tmsize_t(units.size())),
            tmsize_t(units.size()));
  TIFFClose(tiff);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));

  const QImage image = ImageSource::fromData(file.readAll())->createImage(0);
  ASSERT_EQ(image.size(), QSize(width, height));
  // The last pixel comes from the strip's final unit, so it also shows that the data was read to
  // its end. Chroma of 128 is neutral, which leaves luma 128 as grey; the tolerance of 2 allows
  // for rounding in the colour conversion.
  const QColor corner = image.pixelColor(width - 1, height - 1);
  EXPECT_NEAR(corner.red(), 128, 2);
  EXPECT_NEAR(corner.green(), 128, 2);
  EXPECT_NEAR(corner.blue(), 128, 2);
}
