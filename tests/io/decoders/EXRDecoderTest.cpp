/*
 * Checks that an OpenEXR file costs memory for the pixels it holds rather than the windows it
 * declares, and that its pixels come out the same either way. Files and bare headers built in
 * memory go through the whole import, and the damaged ones also straight to the header checks, so
 * a refusal is shown to come from the check and to reach the importer's caller unchanged. Peak
 * memory is measured around the import, since a right answer reached after a huge allocation would
 * still be a failure. Corpus files are compared with a second decode made here by the library
 * itself.
 */
#include "io/CorpusFiles.h"
#include "io/DecodeTestFiles.h"

#include "io/decoders/DecodedPixels.h"
#include "io/decoders/EXRDecoder.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "kernels/deep/TransferCurves.h"
#include "support/EXRTestFile.h"
#include "support/PeakResidentGrowth.h"

#include <ImfRgbaFile.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace velmora;
using namespace velmora::testing;

namespace {

ImageImporter::Still importEXR(const QByteArray& bytes) {
  return ImageImporter::decodeImageData(bytes, QStringLiteral("Picture"), generousBudget);
}

/// The bytes of row `y` of `image`, `width` pixels from `x`.
QByteArray rowBytes(const QImage& image, int x, int y, int width) {
  // Taken from the image's depth, so one helper serves 8-bit, 16-bit and float pixels (4, 8 and 16
  // bytes for RGBA). Copying only the pixels asked for keeps the padding at the end of a scan line
  // out of comparisons.
  const int pixel = image.depth() / 8;
  return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)) + x * pixel,
                    width * pixel);
}

/// What the reader made of an OpenEXR file when it decoded its whole display
/// window at once into 32-bit floats: the library's RGBA over the display
/// window, transparent outside the data window, encoded as extended sRGB,
/// premultiplied, then made an asset.
ImportedImage wholeDisplayWindowAsset(const QString& path) {
  Imf::RgbaInputFile file(path.toLocal8Bit().constData(), 1);
  const Imath::Box2i display = file.displayWindow();
  const Imath::Box2i data = file.dataWindow();
  // OpenEXR windows include their max corner, hence the 1 added to each extent: 0 to 63 is 64
  // pixels.
  const int width = display.max.x - display.min.x + 1;
  const int height = display.max.y - display.min.y + 1;
  const int dataWidth = data.max.x - data.min.x + 1;
  std::vector<Imf::Rgba> rows(std::size_t(dataWidth) * std::size_t(data.max.y - data.min.y + 1));
  // The library finds pixel (x, y) at base + x + y · dataWidth, strides counted in pixels, so the
  // base is moved back until the data window's first pixel falls on rows[0]. For a window 20 wide
  // from (-90, 60) the base is rows + 90 - 1200, and that pixel adds -90 + 1200, which cancels.
  file.setFrameBuffer(rows.data() - data.min.x - std::ptrdiff_t(data.min.y) * dataWidth, 1,
                      std::size_t(dataWidth));
  file.readPixels(data.min.y, data.max.y);
  QImage image(width, height, QImage::Format_RGBA32FPx4);
  // A new QImage's memory is uninitialised, and the loop below writes only where the two windows
  // meet, so the rest must be cleared first.
  image.fill(Qt::transparent);
  // Walks the intersection in the file's own coordinates. With a display window of 64 × 48 from
  // the origin and data of 40 × 20 from (40, -8), x runs from 40 to 63 and y from 0 to 11.
  for (int y = std::max(data.min.y, display.min.y); y <= std::min(data.max.y, display.max.y); ++y)
    for (int x = std::max(data.min.x, display.min.x); x <= std::min(data.max.x, display.max.x);
         ++x) {
      // The same (x, y) is taken from the data window's corner to read and from the display
      // window's corner to write; mixing the two would shift the picture.
      const Imf::Rgba& in = rows[std::size_t(y - data.min.y) * dataWidth + (x - data.min.x)];
      auto* out =
          reinterpret_cast<float*>(image.scanLine(y - display.min.y)) + 4 * (x - display.min.x);
      out[0] = in.r;
      out[1] = in.g;
      out[2] = in.b;
      out[3] = in.a;
    }
  encodeLinearRGBAFloat(reinterpret_cast<float*>(image.bits()), std::size_t(image.bytesPerLine()),
                        width, height, true);
  return ImportedImage::fromDeepImage(finishDecodedPixels(image, QByteArray(), true),
                                      QStringLiteral("Picture"));
}

/// The failure `read` ends in; none when it succeeds.
template <typename Read> std::optional<ImageImportError::Case> refusalOf(Read read) {
  // Only import errors are turned into a value; another exception leaves the helper and fails the
  // test. A read that succeeds gives nullopt, which equals no case, so an expected refusal that
  // never comes fails too.
  try {
    read();
    return std::nullopt;
  } catch (const ImageImportError& error) {
    return error.errorCase();
  }
}

/// `header` with the width and height of its tiles set to 0.
QByteArray withoutTileSize(QByteArray header) {
  // Skips the type name with its terminator (9 bytes) and the value's 4-byte size, to reach the
  // tile width and height, 4 bytes each. The header must describe tiles: without the attribute
  // indexOf gives -1 and the zeros would land on bytes 12 to 19.
  const qsizetype at = header.indexOf(QByteArray("tiledesc\0", 9)) + 9 + 4;
  return header.replace(at, 8, QByteArray(8, '\0'));
}

} // namespace

TEST(EXRDecoderTest, TheLayerHoldsOnlyThePixelsTheFileHolds) {
  // The layer is the data window cut to the display window, and its offset counts from the display
  // window's corner: data at (-90, 60) in a display from (-100, 50) lies at (10, 10). Windows that
  // do not meet still give a layer of one pixel at (0, 0), as an image cannot be empty.
  struct Case {
    const char* name;
    QRect display;
    QRect data;
    QSize frame;
    QPoint offset;
    QSize held;
  } cases[] = {
      {"one pixel of a 16,000 square", QRect(0, 0, 16000, 16000), QRect(12345, 6789, 1, 1),
       QSize(16000, 16000), QPoint(12345, 6789), QSize(1, 1)},
      {"windows away from the origin", QRect(-100, 50, 400, 300), QRect(-90, 60, 20, 10),
       QSize(400, 300), QPoint(10, 10), QSize(20, 10)},
      {"data past the display window's edge", QRect(0, 0, 64, 48), QRect(40, -8, 40, 20),
       QSize(64, 48), QPoint(40, 0), QSize(24, 12)},
      {"data window equal to the display window", QRect(0, 0, 32, 16), QRect(0, 0, 32, 16),
       QSize(32, 16), QPoint(0, 0), QSize(32, 16)},
      {"windows that do not meet", QRect(0, 0, 64, 48), QRect(100, 100, 4, 4), QSize(64, 48),
       QPoint(0, 0), QSize(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = exrFile(c.display, c.data);
    // Starts once the file's bytes exist, so that building them does not count as a cost of the
    // import.
    const PeakResidentGrowth growth;
    const ImageImporter::Still still = importEXR(file);
    EXPECT_EQ(still.frame, c.frame);
    EXPECT_EQ(still.offset, c.offset);
    EXPECT_EQ(still.asset.image.image().size(), c.held);
    ASSERT_TRUE(still.asset.deep);
    EXPECT_EQ(still.asset.deep->image().size(), c.held);
    EXPECT_EQ(still.asset.deep->image().format(), QImage::Format_RGBA64_Premultiplied);
    // A file of a few hundred bytes costs what it holds, not its display
    // window: 16,000² pixels would take 1 GB at 4 bytes each.
    EXPECT_LT(growth.bytes(), std::int64_t(100) << 20);
  }
  // Shows the memory bound above means something: these few bytes declare 256,000,000 pixels.
  EXPECT_LT(exrFile(QRect(0, 0, 16000, 16000), QRect(12345, 6789, 1, 1)).size(), 400);
}

TEST(EXRDecoderTest, APixelReadsAlikeWhateverTheDisplayWindowAroundIt) {
  // A half has 5 exponent bits biased by 15 and 10 fraction bits: 0x4000 is 2, and 0x3A00 is 1.5 ·
  // 2⁻¹ = 0.75. The two pixels thus take both storage formats through the comparison.
  const EXRHalfPixel bright{0x4000, 0x3800, 0x3400, 0x3C00}; // red 2: kept half-float
  const EXRHalfPixel plain{0x3A00, 0x3800, 0x3400, 0x3800};  // within 1: 16 bits
  for (const EXRHalfPixel& pixel : {bright, plain}) {
    SCOPED_TRACE(pixel.r);
    const ImageImporter::Still alone =
        importEXR(exrFile(QRect(0, 0, 1, 1), QRect(0, 0, 1, 1), pixel));
    // The data lies at (7, 9) in the picture but is read back at (0, 0), because the layer starts
    // at the data window's corner.
    const ImageImporter::Still framed =
        importEXR(exrFile(QRect(0, 0, 16000, 16000), QRect(7, 9, 1, 1), pixel));
    ASSERT_TRUE(alone.asset.deep && framed.asset.deep);
    EXPECT_EQ(framed.asset.deep->image().format(), alone.asset.deep->image().format());
    EXPECT_EQ(rowBytes(framed.asset.deep->image(), 0, 0, 1),
              rowBytes(alone.asset.deep->image(), 0, 0, 1));
    EXPECT_EQ(framed.asset.image.image().pixel(0, 0), alone.asset.image.image().pixel(0, 0));
  }
}

TEST(EXRDecoderTest, AttributeSizesAreCheckedBeforeTheLibraryReadsTheHeader) {
  const QByteArray valid = exrFile(QRect(0, 0, 2, 2), QRect(0, 0, 2, 2));
  // Builds a header that may lie: the size is written as given, whatever the length of the value
  // that follows.
  const auto declaring = [](const char* type, std::int64_t size, const QByteArray& value) {
    QByteArray bytes = exrSignature();
    bytes.append("comments").append('\0').append(type).append('\0');
    appendEXRInt(bytes, size, 4);
    return bytes + value;
  };
  QByteArray multiPart = exrSignature();
  // The version field is little-endian in bytes 4 to 7, so 0x10 in byte 5 is its bit 12.
  multiPart[5] = 0x10; // the multi-part flag: a second header follows the first
  appendEXRAttribute(multiPart, "name", "string", "one");
  // An empty name ends the first header. The next one follows without a signature of its own,
  // hence the 8 bytes dropped below.
  multiPart.append('\0');
  multiPart += declaring("string", 1 << 30, {}).mid(8);
  QByteArray longName = exrSignature();
  longName.append(QByteArray(40, 'n')).append('\0').append("string").append('\0');
  appendEXRInt(longName, 0, 4);
  // Each case breaks one rule. The value over the cap is there in full, so the cap refuses it and
  // not the file's length; the size cut short has 1 of its 4 bytes, after 9 for the name and 7 for
  // the type.
  struct Case {
    const char* name;
    QByteArray bytes;
  } refused[] = {
      {"string of 2 GiB", declaring("string", 0x7FFFFFFF, {})},
      {"string of 1 GiB", declaring("string", 1 << 30, QByteArray(16, 'x'))},
      {"one byte more than the file holds", declaring("string", 5, "four")},
      {"negative size", declaring("string", -1, "four")},
      {"opaque value over the cap",
       declaring("blob", largestEXRAttribute + 1, QByteArray(largestEXRAttribute + 1, '\0'))},
      {"no size after the type", valid.left(8) + QByteArray("channels\0chlist\0\x49", 17)},
      {"unterminated name", exrSignature() + "channels"},
      {"name longer than 31 characters", longName},
      {"second header of a multi-part file", multiPart},
      {"wrong magic number", QByteArray("\x76\x2f\x31\x02", 4) + valid.mid(4)},
  };
  // Without a header that passes, a check that refused everything would satisfy the loop below.
  EXPECT_NO_THROW(checkEXRHeaderSizes(valid));
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusalOf([&] { checkEXRHeaderSizes(c.bytes); }), ImageImportError::Case::unreadable);
  }
  // Through the import: the 28-byte file is refused as unreadable without
  // the library allocating the 2 GiB it declares.
  const QByteArray huge = declaring("string", 0x7FFFFFFF, {});
  // 8 bytes of signature, 9 of name, 7 of type and 4 of size.
  EXPECT_EQ(huge.size(), 28);
  const PeakResidentGrowth growth;
  EXPECT_EQ(refusalOf([&] { importEXR(huge); }), ImageImportError::Case::unreadable);
  EXPECT_LT(growth.bytes(), std::int64_t(50) << 20);
}

TEST(EXRDecoderTest, DataWindowsAreCheckedBeforeTheLibraryOpensTheFile) {
  // Headers whose data window the file cannot hold, each followed by one
  // block offset: the library would size its tables and line buffers from
  // the window when it opens the file.
  const QRect pixel(0, 0, 1, 1);
  // Entries of the block offset table are 64 bits wide.
  const QByteArray offset(8, '\0');
  // A side past the limit is too large, even when every pixel is stored; a window within the limit
  // that needs more offsets than the file has is unreadable. 30,000 rows need 30,000 offsets
  // uncompressed and 118 in blocks of 256, and 1 × 1 tiles need 900 million, whose 7.2 GB no
  // longer fit in 32 bits. The window far from the origin ends at column 4, so its last column
  // alone does not give it away.
  struct Case {
    const char* name;
    QByteArray bytes;
    ImageImportError::Case refusal;
  } cases[] = {
      {"two billion columns", exrHeader(pixel, QRect(0, 0, 2'000'000'000, 1)) + offset,
       ImageImportError::Case::tooLarge},
      {"two billion rows", exrHeader(pixel, QRect(0, 0, 1, 2'000'000'000)) + offset,
       ImageImportError::Case::tooLarge},
      {"far from the origin, wider than the side limit",
       exrHeader(pixel, QRect(-1'000'000'000, 0, 1'000'000'005, 1)) + offset,
       ImageImportError::Case::tooLarge},
      // The library's luminance-chroma reader sizes its row buffers by the
      // data window's width.
      {"luminance and chroma, four million columns",
       exrHeader(pixel, QRect(0, 0, 4'000'000, 2), {.compression = 3, .lumaChroma = true}) + offset,
       ImageImportError::Case::tooLarge},
      {"one column past the side limit, every pixel stored",
       exrFile(pixel, QRect(0, 0, decodeSideLimit + 1, 1)), ImageImportError::Case::tooLarge},
      {"30,000 uncompressed rows, one offset", exrHeader(pixel, QRect(0, 0, 1, 30000)) + offset,
       ImageImportError::Case::unreadable},
      {"30,000 rows in blocks of 256, one offset",
       exrHeader(pixel, QRect(0, 0, 1, 30000), {.compression = 9}) + offset,
       ImageImportError::Case::unreadable},
      {"30,000² in 1 × 1 tiles, one offset",
       exrHeader(pixel, QRect(0, 0, 30000, 30000), {.tileSide = 1}) + offset,
       ImageImportError::Case::unreadable},
      {"tiles of no size", withoutTileSize(exrHeader(pixel, pixel, {.tileSide = 1})) + offset,
       ImageImportError::Case::unreadable},
      {"rows before the first", exrHeader(pixel, QRect(QPoint(0, 5), QPoint(0, 4))) + offset,
       ImageImportError::Case::unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check alone refuses the file, without the library.
    EXPECT_EQ(refusalOf([&] { checkEXRDataWindows(c.bytes); }), c.refusal);
    const PeakResidentGrowth growth;
    EXPECT_EQ(refusalOf([&] { importEXR(c.bytes); }), c.refusal);
    EXPECT_LT(growth.bytes(), std::int64_t(50) << 20);
  }
}

// The counterpart of the refusal one column past the limit: together they pin the boundary to the
// exact value.
TEST(EXRDecoderTest, DataWindowsAtTheLimitsStillOpen) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize held;
  } cases[] = {
      {"a row as wide as the side limit",
       exrFile(QRect(0, 0, decodeSideLimit, 1), QRect(0, 0, decodeSideLimit, 1)),
       QSize(decodeSideLimit, 1)},
      {"a column as tall as the side limit",
       exrFile(QRect(0, 0, 1, decodeSideLimit), QRect(0, 0, 1, decodeSideLimit)),
       QSize(1, decodeSideLimit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageImporter::Still still = importEXR(c.bytes);
    EXPECT_EQ(still.asset.image.image().size(), c.held);
    // The last pixel is the one a decode cut short would miss, and it would then not be opaque.
    EXPECT_EQ(still.asset.image.image().pixelColor(c.held.width() - 1, c.held.height() - 1).alpha(),
              255);
  }
}

TEST(EXRDecoderTest, CorpusFilesReadAsWhenTheWholeDisplayWindowWasDecoded) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  const char* const files[] = {
      "exr/stripes.exr",                // data window = display window, 16-bit
      "exr/ColorCodedLevels.exr",       // tiled
      "exr/32bit_float_exr_sample.exr", // float channels, bright: half-float
      "exr/t08.exr",                    // data window inside the display window
      "exr/multipart.0006.exr",         // data window past the display window
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const QString path = corpusFile(QString::fromLatin1(name));
    const ImageImporter::Still still =
        ImageImporter::shared().decodeImage(path, false, generousBudget);
    const ImportedImage whole = wholeDisplayWindowAsset(path);
    ASSERT_TRUE(still.asset.deep && whole.deep);
    // The reference asset spans the display window, so its size is the frame the import must
    // report, even when the layer is smaller.
    EXPECT_EQ(still.frame, whole.image.image().size());
    const QImage deep = still.asset.deep->image();
    const QImage wholeDeep = whole.deep->image();
    // Rows are compared as raw bytes, which mean the same only in the same format, so a mismatch
    // ends the test here.
    ASSERT_EQ(deep.format(), wholeDeep.format());
    const bool fills = still.frame == deep.size();
    // Row y of the layer is row offset.y + y of the reference, read from column offset.x. Only the
    // layer's own pixels are compared, and the first row that differs ends the test rather than
    // reporting thousands.
    for (int y = 0; y < deep.height(); ++y) {
      ASSERT_EQ(rowBytes(deep, 0, y, deep.width()),
                rowBytes(wholeDeep, still.offset.x(), still.offset.y() + y, deep.width()))
          << "row " << y;
      // The 8-bit picture is dithered by position: the same where the layer
      // fills the picture.
      if (fills)
        ASSERT_EQ(rowBytes(still.asset.image.image(), 0, y, deep.width()),
                  rowBytes(whole.image.image(), 0, y, deep.width()))
            << "row " << y;
    }
  }
}
