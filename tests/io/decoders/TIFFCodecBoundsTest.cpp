// TIFF data in every compression libtiff reads costs what its bytes hold: a
// file whose data stops short of the picture it declares is refused before a
// bitmap of that picture is made, whether its compression bounds what a byte
// holds or reads on from nothing with a warning; a valid file of each
// compression opens exactly, an ordinary photo's size included.
#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"
#include "support/LyingHeaderFiles.h"
#include "support/PeakHeapGrowth.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// The picture a file decodes to, or the message of its refusal, and how far
/// the heap rose on the way.
struct CodecDecode {
  std::optional<QImage> image;
  QString error;
  std::int64_t peakGrowth = 0;
};

CodecDecode decodeCoded(const QByteArray& bytes) {
  CodecDecode decoded;
  const PeakHeapGrowth growth;
  try {
    decoded.image = ImageSource::fromData(bytes)->createImage(0);
  } catch (const ImageImportError& error) {
    decoded.error = error.message();
  }
  decoded.peakGrowth = growth.bytes();
  return decoded;
}

QImage flatCodedPicture(QSize size, QImage::Format format) {
  QImage picture(size, format);
  if (format == QImage::Format_Mono)
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  picture.fill(0);
  return picture;
}

} // namespace

TEST(TIFFCodecBoundsTest, AValidFileOfEachCompressionOpensExactly) {
  const QSize small(300, 200);
  struct Case {
    const char* name;
    QImage picture;
    int compression;
    int rowsPerStrip = 0;
  } cases[] = {
      {"zstd grey", noisePicture(small, QImage::Format_Grayscale8), COMPRESSION_ZSTD},
      {"zstd rgb in strips", noisePicture(small, QImage::Format_RGB888), COMPRESSION_ZSTD, 16},
      {"lzma grey", noisePicture(small, QImage::Format_Grayscale8), COMPRESSION_LZMA},
      {"fax group 3, 2-D", noisePicture(small, QImage::Format_Mono), COMPRESSION_CCITTFAX3},
      {"fax group 4", noisePicture(small, QImage::Format_Mono), COMPRESSION_CCITTFAX4, 32},
      {"fax run lengths", noisePicture(small, QImage::Format_Mono), COMPRESSION_CCITTRLE},
      {"pixarlog grey", noisePicture(small, QImage::Format_Grayscale8), COMPRESSION_PIXARLOG},
      {"lerc grey", noisePicture(small, QImage::Format_Grayscale8), COMPRESSION_LERC},
      {"lossless webp", noisePicture(small, QImage::Format_RGB888), COMPRESSION_WEBP},
      // Flat pictures whose bitmaps are large enough that their data must be
      // shown to hold them before they are made: one an ordinary photo's
      // size, in one strip read row by row, one larger in strips.
      {"a flat photo-sized zstd grey", flatCodedPicture({8000, 6000}, QImage::Format_Grayscale8),
       COMPRESSION_ZSTD},
      {"a blank 20 MP fax page", flatCodedPicture({5000, 4000}, QImage::Format_Mono),
       COMPRESSION_CCITTFAX4},
      {"a flat 56 MP lzma grey in strips",
       flatCodedPicture({8000, 7000}, QImage::Format_Grayscale8), COMPRESSION_LZMA, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = tiffCodedByLibtiff(c.picture, c.compression, c.rowsPerStrip);
    ASSERT_FALSE(bytes.isEmpty()) << "libtiff writes it";
    const CodecDecode decoded = decodeCoded(bytes);
    ASSERT_TRUE(decoded.image) << decoded.error.toStdString();
    const QImage expected = c.picture.convertToFormat(decoded.image->format());
    EXPECT_EQ(decoded.image->size(), c.picture.size());
    // PixarLog keeps samples as logarithms: 8-bit noise does not come back
    // as it was.
    if (c.compression != COMPRESSION_PIXARLOG)
      EXPECT_TRUE(*decoded.image == expected);
  }
}

TEST(TIFFCodecBoundsTest, DataThatStopsShortOfItsPictureIsRefusedBeforeItsBitmapIsMade) {
  const QString declaresMore = ImageImportError::declaresMoreThanHeld().message();
  const QSize wide(8000, 1);
  const quint32 declaredRows = 8000;
  struct Case {
    const char* name;
    QByteArray bytes;
    /// The bytes of one declared strip, which libtiff's decoders for
    /// WebP and LERC allocate whole before they read it.
    std::int64_t block = 0;
  } cases[] = {
      // Real rows for the top of the picture, in one strip declared to hold
      // them all, or in strips of which those past the data are named
      // nowhere.
      {"zstd", tiffDeclaringRows(tiffCodedByLibtiff(noisePicture(wide, QImage::Format_Grayscale8),
                                                    COMPRESSION_ZSTD),
                                 declaredRows)},
      {"zstd in strips",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({8000, 4}, QImage::Format_Grayscale8),
                                            COMPRESSION_ZSTD, 2),
                         declaredRows)},
      {"lzma",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture({8000, 2}, QImage::Format_Grayscale8), COMPRESSION_LZMA),
           declaredRows)},
      {"pixarlog",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture(wide, QImage::Format_Grayscale8), COMPRESSION_PIXARLOG),
           declaredRows)},
      {"lerc",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture(wide, QImage::Format_Grayscale8), COMPRESSION_LERC),
           declaredRows),
       std::int64_t(8000) * declaredRows},
      {"lossless webp",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture(wide, QImage::Format_RGB888), COMPRESSION_WEBP),
           declaredRows),
       std::int64_t(8000) * 3 * declaredRows},
      // The fax codings read a strip on from nothing, with a warning.
      {"fax group 4",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture({8000, 16}, QImage::Format_Mono), COMPRESSION_CCITTFAX4),
           declaredRows)},
      {"fax group 3, 2-D",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture({8000, 16}, QImage::Format_Mono), COMPRESSION_CCITTFAX3),
           declaredRows)},
      // 86 MB of repeated bytes in a few kilobytes, then a block no decoder
      // reads: the proof stops there.
      {"zstd repeated bytes",
       tiffOfRawStrip({8000, 8000}, COMPRESSION_ZSTD, zstdRepeatedBytes(450, 8000))},
      // The bound alone refuses these: no ZSTD byte stands for more than
      // 32 KiB, no LZMA byte for more than 8 KiB.
      {"huge zstd",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({30000, 1}, QImage::Format_Grayscale8),
                                            COMPRESSION_ZSTD),
                         26666)},
      {"huge lzma",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({30000, 1}, QImage::Format_Grayscale8),
                                            COMPRESSION_LZMA),
                         26666)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty()) << "libtiff writes it";
    const CodecDecode decoded = decodeCoded(c.bytes);
    EXPECT_FALSE(decoded.image);
    EXPECT_EQ(decoded.error, declaresMore);
    // Never the bitmap: a row or a strip of the data, and a decoder's own.
    EXPECT_LT(decoded.peakGrowth, c.block + (std::int64_t(24) << 20))
        << "peak growth " << (decoded.peakGrowth >> 20) << " MB";
  }
}

/// Not a check: writes the full-size files whose costs the Release open tool
/// measures into the folder VELMORA_WRITE_HOSTILE_DIR names, when it is set.
TEST(TIFFCodecBoundsTest, WritesTheFullSizeFilesWhenAsked) {
  const char* folder = std::getenv("VELMORA_WRITE_HOSTILE_DIR");
  if (!folder || !*folder)
    GTEST_SKIP() << "VELMORA_WRITE_HOSTILE_DIR is not set";
  const QSize huge(30000, 26666);
  // A blank fax page of 24,000 rows at a bit a row, then 10 rows of noise.
  QImage whiteThenNoise = flatCodedPicture({huge.width(), 24010}, QImage::Format_Mono);
  const QImage noiseRows = noisePicture({huge.width(), 10}, QImage::Format_Mono);
  for (int y = 0; y < noiseRows.height(); ++y)
    std::memcpy(whiteThenNoise.scanLine(24000 + y), noiseRows.constScanLine(y),
                std::size_t(noiseRows.bytesPerLine()));
  struct File {
    const char* name;
    QByteArray bytes;
  } files[] = {
      // 30,000 × 26,666 RGB in one ZSTD strip holding one row of noise.
      {"tiff-zstd-short-strip.tif",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({huge.width(), 1}, QImage::Format_RGB888),
                                            COMPRESSION_ZSTD),
                         quint32(huge.height()))},
      // 30,000 × 26,666 grey: 720 MB of repeated bytes in 22 KB, then junk.
      {"tiff-zstd-repeated-bytes.tif",
       tiffOfRawStrip(huge, COMPRESSION_ZSTD, zstdRepeatedBytes(5500, 78000))},
      // 30,000 × 26,666 grey in one LZMA strip holding 3 rows of noise: 90 KB,
      // less than the 98 KB the bound asks.
      {"tiff-lzma-short-strip.tif",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture({huge.width(), 3}, QImage::Format_Grayscale8),
                              COMPRESSION_LZMA),
           quint32(huge.height()))},
      // 30,000 × 26,666 bilevel in one group 4 strip holding 12 rows of noise.
      {"tiff-g4-short-strip.tif",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({huge.width(), 12}, QImage::Format_Mono),
                                            COMPRESSION_CCITTFAX4),
                         quint32(huge.height()))},
      {"tiff-g4-blank-rows-then-short.tif",
       tiffDeclaringRows(tiffCodedByLibtiff(whiteThenNoise, COMPRESSION_CCITTFAX4),
                         quint32(huge.height()))},
  };
  const QDir dir(QString::fromLocal8Bit(folder));
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.bytes.isEmpty());
    QFile file(dir.filePath(QString::fromLatin1(f.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(f.bytes), f.bytes.size());
    std::printf("%s: %lld bytes\n", f.name, static_cast<long long>(f.bytes.size()));
  }
}
