// Damaged and hostile picture files of every still format: each ends quickly
// with the import error or with the pixels that arrived, never a crash or an
// allocation the file's own bytes cannot justify.
#include "io/CorpusFiles.h"
#include "io/DecodeTestFiles.h"
#include "io/PNGTestFile.h"
#include "io/TIFFTestFile.h"

#include "io/import/ImageImportError.h"
#include "support/EXRTestFile.h"
#include "support/LyingHeaderFiles.h"
#include "support/PeakHeapGrowth.h"
#include "support/PeakResidentGrowth.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

class HostileFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!corpusAvailable())
      GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  }

  static QByteArray read(const QString& relative) {
    QFile file(corpusFile(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
  }

  DecodeOutcome decode(const QString& name, const QByteArray& bytes) {
    return decodeOutcome(folder_.write(name, bytes));
  }

  TestFileFolder folder_;
};

/// One real file of each still format the importer reads.
const char* const samples[] = {
    "jpeg/testorig.jpg", "jpeg/progressive_cat.jpg", "png/basn2c08.png",
    "png/basi6a16.png",  "tiff/rgb-3c-8b.tiff",      "tiff/quad-lzw-compat.tiff",
    "webp/test.webp",    "webp/lossless1.webp",      "heic/with-alpha-512x512.heic",
    "exr/stripes.exr",   "hdr/image1.hdr",
};

/// Writes `value` big-endian (or little-endian) at `offset`.
void put16(QByteArray& bytes, qsizetype offset, quint16 value, bool bigEndian = true) {
  uchar* at = reinterpret_cast<uchar*>(bytes.data()) + offset;
  bigEndian ? qToBigEndian(value, at) : qToLittleEndian(value, at);
}

void put32LE(QByteArray& bytes, qsizetype offset, qint32 value) {
  qToLittleEndian(value, reinterpret_cast<uchar*>(bytes.data()) + offset);
}

} // namespace

TEST_F(HostileFilesTest, AFileCutOffHalfWayEndsWithAnErrorOrThePixelsThatArrived) {
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    const QByteArray whole = read(QString::fromLatin1(sample));
    const DecodeOutcome full = decode("whole", whole);
    ASSERT_TRUE(full.size);
    for (const qsizetype cut : {whole.size() / 2, qsizetype(64), qsizetype(8)}) {
      SCOPED_TRACE(cut);
      const DecodeOutcome outcome = decode("cut", whole.left(cut));
      if (outcome.error)
        EXPECT_EQ(*outcome.error, ImageImportError::Case::unreadable);
      else
        EXPECT_EQ(outcome.size, full.size) << "what arrived keeps the picture's size";
    }
  }
}

TEST_F(HostileFilesTest, JunkAfterTheEndIsIgnored) {
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    const QByteArray whole = read(QString::fromLatin1(sample));
    const DecodeOutcome full = decode("whole", whole);
    const DecodeOutcome padded = decode("padded", whole + QByteArray(4096, '\xAB'));
    EXPECT_EQ(padded.size, full.size);
    EXPECT_EQ(padded.error, full.error);
  }
}

// Each file is a few hundred bytes at most but declares a picture of hundreds
// of megapixels, within the side limit and the budget: the decoder must find
// out from the bytes that are there, not allocate what the header says.
TEST_F(HostileFilesTest, TinyFilesDeclaringHugePicturesAreRefused) {
  QByteArray jpeg = read("jpeg/testorig.jpg");
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  put16(jpeg, sof + 5, 20000); // height
  put16(jpeg, sof + 7, 20000); // width
  jpeg.truncate(sof + 400);

  QByteArray png = read("png/basn2c08.png");
  qToBigEndian(quint32(20000), reinterpret_cast<uchar*>(png.data()) + 16);
  qToBigEndian(quint32(20000), reinterpret_cast<uchar*>(png.data()) + 20);

  QByteArray webp = read("webp/lossless1.webp");
  // A VP8L header: 14-bit width − 1 and height − 1 after the signature byte.
  const qsizetype vp8l = webp.indexOf("VP8L");
  ASSERT_GT(vp8l, 0);
  const quint32 sides =
      quint32(16383) | (quint32(16383) << 14) | (quint32(uchar(webp[vp8l + 12])) & 0xF0u) << 24;
  qToLittleEndian(sides, reinterpret_cast<uchar*>(webp.data()) + vp8l + 9);

  QByteArray exr = read("exr/stripes.exr");
  const qsizetype window = exr.indexOf("dataWindow");
  ASSERT_GT(window, 0);
  // name, "box2i", a 4-byte size, then xMin, yMin, xMax, yMax.
  const qsizetype box = window + qsizetype(sizeof("dataWindow") + sizeof("box2i")) + 4;
  put32LE(exr, box + 8, 19999);
  put32LE(exr, box + 12, 19999);
  QByteArray displayExr = exr;
  const qsizetype display = displayExr.indexOf("displayWindow");
  ASSERT_GT(display, 0);
  const qsizetype displayBox = display + qsizetype(sizeof("displayWindow") + sizeof("box2i")) + 4;
  put32LE(displayExr, displayBox + 8, 19999);
  put32LE(displayExr, displayBox + 12, 19999);

  const QByteArray hdr = QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n") +
                         QByteArray(64, '\x02');

  QByteArray gif("GIF89a", 6);
  gif += QByteArray("\x20\x4E\x20\x4E\x00\x00\x00", 7); // 20000 × 20000 screen
  gif += QByteArray("\x2C\0\0\0\0\x20\x4E\x20\x4E\x00\x02\x02\x4C\x01\x00\x3B", 16);

  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"jpeg", jpeg},
      {"progressive jpeg", velmora::testing::progressiveJPEG({64, 48}, QSize(20000, 20000))},
      {"png", png},
      {"tiff 8-bit", tiffFile(20000, 20000, 8, 64)},
      {"tiff 16-bit", tiffFile(20000, 20000, 16, 64)},
      {"tiff 12-bit", tiffFile(20000, 20000, 12, 64)},
      {"tiff 5-bit", tiffFile(20000, 20000, 5, 64)},
      {"webp", webp},
      {"webp of no bits a pixel", velmora::testing::uniformLosslessWebP({16384, 16384})},
      {"exr data window", exr},
      {"exr display window", displayExr},
      {"hdr", hdr},
      {"gif", gif},
  };
  const velmora::testing::PeakResidentGrowth growth;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeOutcome outcome = decode(QString::fromLatin1(c.name), c.bytes);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(*outcome.error == ImageImportError::Case::unreadable ||
                *outcome.error == ImageImportError::Case::tooLarge ||
                *outcome.error == ImageImportError::Case::declaresMoreThanHeld);
  }
  // Each picture would take 1.6 GB or more: memory follows the bytes that
  // are there (a format whose coding has no expansion bound may reserve the
  // bitmap, but never writes what was not decoded).
  EXPECT_LT(growth.bytes(), std::int64_t(256) << 20);
}

// A side over the limit is refused as too large, whatever the format, from
// the header alone: nothing is decoded and the file needs no pixel data.
TEST_F(HostileFilesTest, ASideOverTheLimitIsTooLargeInEveryFormat) {
  constexpr quint16 wide = 40000;

  QByteArray jpeg = read("jpeg/testorig.jpg");
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  put16(jpeg, sof + 7, wide); // width

  const QByteArray oneRow = '\0' + QByteArray(16, '\0');

  QByteArray heic = read("heic/with-alpha-512x512.heic");
  // The image spatial extents: box size, "ispe", version and flags, then the
  // big-endian width and height.
  const qsizetype ispe = heic.indexOf("ispe");
  ASSERT_GT(ispe, 0);
  qToBigEndian(quint32(wide), reinterpret_cast<uchar*>(heic.data()) + ispe + 8);

  QByteArray gif("GIF89a", 6);
  // A 40000 × 10 screen with a palette of two colours, then one pixel.
  gif += QByteArray("\x40\x9C\x0A\x00\x80\x00\x00", 7);
  gif += QByteArray("\0\0\0\xFF\xFF\xFF", 6);
  gif += QByteArray("\x2C\0\0\0\0\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00\x3B", 16);

  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"jpeg", jpeg},
      {"png", pngFile(wide, 10, 8, 6, oneRow)},
      {"tiff", tiffFile(wide, 10, 8, 64)},
      {"heic", heic},
      {"hdr", QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 10 +X 40000\n") +
                  QByteArray(64, '\x02')},
      {"hdr tall", QByteArray("#?RADIANCE\n\n-Y 40000 +X 10\n") + QByteArray(64, '\x02')},
      {"gif", gif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeOutcome outcome = decode(QString::fromLatin1(c.name), c.bytes);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, ImageImportError::Case::tooLarge);
  }
}

// Bytes that hold no pixels stand for none: a reader whose data may expand
// compares its declared picture with its pixel data alone, before the bitmap
// is made.
TEST(HostileFileBytesTest, BytesOutsideThePixelDataStandForNoPixels) {
  const QSize declared(16384, 16384);
  const QByteArray zeros(256 << 10, '\0');
  // A 1-bit picture whose image data holds two of its rows.
  const QByteArray row = '\0' + QByteArray(declared.width() / 8, '\xFF');
  const QByteArray twoRows = zlibStream(row + row);
  const auto png = [&](const QByteArray& extraChunks, const QByteArray& imageData) {
    return pngFile(quint32(declared.width()), quint32(declared.height()), 1, 0, {}, extraChunks)
        .replace(pngChunk("IDAT", zlibStream({})), pngChunk("IDAT", imageData));
  };
  // The table of block offsets of 16,384 rows of ZIP blocks, then zeros.
  const QRect window(QPoint(), declared);
  QByteArray zipTable = velmora::testing::exrHeader(window, window, {.compression = 3});
  zipTable.append(QByteArray(declared.height() / 16 * 8, '\0'));
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"png, zeros after its end", velmora::testing::bilevelPNGOfTwoRows(declared) + zeros},
      {"png, a text chunk before its image data",
       png(pngChunk("tEXt", QByteArray("Comment\0", 8) + zeros), twoRows)},
      {"png, zeros at the end of its image data", png({}, twoRows + zeros)},
      {"exr, the offsets of 256-line blocks and no block",
       velmora::testing::exrOfNoBlocks({30000, 26666}, 9)},
      {"exr, zeros for its ZIP blocks", zipTable + zeros},
  };
  TestFileFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const velmora::testing::PeakHeapGrowth growth;
    const DecodeOutcome outcome = decodeOutcome(folder.write(QStringLiteral("file"), c.bytes));
    EXPECT_EQ(outcome.error, ImageImportError::Case::unreadable);
    EXPECT_LT(growth.bytes(), std::int64_t(64) << 20);
  }

  // The same rows in a picture their data can hold open, zeros after them.
  const QSize small(2048, 2);
  QByteArray rows;
  for (int y = 0; y < small.height(); ++y)
    rows += '\0' + QByteArray(small.width() / 8, '\x55');
  const DecodeOutcome opened = decodeOutcome(
      folder.write(QStringLiteral("small.png"),
                   pngFile(quint32(small.width()), quint32(small.height()), 1, 0, rows) + zeros));
  EXPECT_EQ(opened.size, small);
}
