/*
 * Decodes still pictures and compares their size, depth, orientation and name, or the error case,
 * with what is expected. The CorpusTest cases read corpus files, one of them driven by the rows of
 * expected.tsv, and are skipped without a corpus. The other tests write small files of their own,
 * some of them valid JPEGs whose bytes are then changed to claim more than they hold or to lack
 * some data. Pictures are mostly inspected through decodeImage, while refusals go through
 * decodeOutcome, which hands back the size or the error as values.
 */
#include "io/CorpusFiles.h"
#include "io/DecodeTestFiles.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "support/LyingHeaderFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

// Empty when the decode reports no error, so comparing it with an expected case also fails for a
// file that opens.
std::optional<ImageImportError::Case> decodeError(const QString& path,
                                                  std::int64_t budget = generousBudget) {
  return decodeOutcome(path, budget).error;
}

// The path is relative to the corpus folder, as the table lists it; corpusFile makes it one that
// can be opened.
struct ExpectedRow {
  QString path;
  int width = 0;
  int height = 0;
};

/// The rows of expected.tsv for the still-image formats (SVG and PDF have
/// importers of their own).
std::vector<ExpectedRow> stillImageRows() {
  QFile table(corpusFile("expected.tsv"));
  // A table that does not open gives no rows. The test that uses them asserts a minimum count, so
  // this ends in a failure and not in an empty loop that passes.
  if (!table.open(QIODevice::ReadOnly))
    return {};
  std::vector<ExpectedRow> rows;
  // Drops the first line, which is not taken as a row.
  table.readLine();
  while (!table.atEnd()) {
    const QList<QByteArray> fields = table.readLine().split('\t');
    // The size test comes first because the columns up to fields[3] are read below; a blank or
    // short line is passed over.
    if (fields.size() < 4 || fields[0].startsWith("svg/") || fields[0].startsWith("pdf/"))
      continue;
    rows.push_back({QString::fromUtf8(fields[0]), fields[2].toInt(), fields[3].toInt()});
  }
  return rows;
}

/// Files that must be refused, with the case: PngSuite's corrupt files, a
/// 12-bit JPEG, and a JPEG that ends mid-scan.
std::optional<ImageImportError::Case> expectedRefusal(const QString& path) {
  if (path.startsWith("png/x") || path == "jpeg/monkey12.jpg" || path == "jpeg/truncated_jpeg.jpg")
    return ImageImportError::Case::unreadable;
  return std::nullopt;
}

// A skip in SetUp keeps the test body from running, so the tests on this fixture can open corpus
// files without asking again.
class CorpusTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!corpusAvailable())
      GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  }
};

} // namespace

TEST_F(CorpusTest, EveryStillImageDecodesToItsListedSizeOrIsRefused) {
  const std::vector<ExpectedRow> rows = stillImageRows();
  // Without this a missing or cut-off table would let the loop below pass having checked little or
  // nothing.
  ASSERT_GT(rows.size(), 200u);
  for (const ExpectedRow& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    const QString path = corpusFile(row.path);
    if (const auto refusal = expectedRefusal(row.path)) {
      EXPECT_EQ(decodeError(path), refusal);
      continue;
    }
    if (row.path == "exr/damaged_heap_buffer_overflow.exr") {
      // Damaged: either refused or read, but never a crash.
      (void)decodeError(path);
      continue;
    }
    try {
      const ImageImporter::Still still =
          ImageImporter::shared().decodeImage(path, false, generousBudget);
      // The listed size is that of the frame. The bitmap may be smaller and sit at an offset, but
      // the next check keeps it wholly inside the frame.
      EXPECT_EQ(still.frame, QSize(row.width, row.height));
      EXPECT_TRUE(QRect(QPoint(), still.frame)
                      .contains(QRect(still.offset, still.asset.image.image().size())));
      EXPECT_LE(std::max(still.asset.thumbnail.width(), still.asset.thumbnail.height()), 96);
    } catch (const std::exception& error) {
      // Adds a failure without leaving the loop, so one bad file does not hide the results of
      // those after it.
      ADD_FAILURE() << error.what();
    }
  }
}

TEST_F(CorpusTest, DepthFollowsTheContent) {
  struct Case {
    const char* path;
    // The format of the deep picture, or nothing when the file should give only the 8-bit one. The
    // 8-bit picture is expected in both cases.
    std::optional<QImage::Format> deep;
  } cases[] = {
      {"jpeg/testorig.jpg", std::nullopt},
      {"png/basn6a08.png", std::nullopt},
      {"png/basn6a16.png", QImage::Format_RGBA64_Premultiplied},
      {"icc/monkey16.png", QImage::Format_RGBA64_Premultiplied},
      {"tiff/rgb-3c-16b.tiff", QImage::Format_RGBA64_Premultiplied},
      {"tiff/tiff_16bit_RGBa.tiff", QImage::Format_RGBA64_Premultiplied},
      // Colours within 1.001 keep 16 bits; brighter ones stay half-float.
      {"exr/stripes.exr", QImage::Format_RGBA64_Premultiplied},
      {"exr/32bit_float_exr_sample.exr", QImage::Format_RGBA16FPx4_Premultiplied},
      {"hdr/image1.hdr", QImage::Format_RGBA16FPx4_Premultiplied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ImportedImage asset =
        ImageImporter::shared().decodeImage(corpusFile(c.path), false, generousBudget).asset;
    EXPECT_EQ(asset.image.format(), QImage::Format_RGBA8888_Premultiplied);
    // Has to stop the test on a mismatch: the deep picture is dereferenced below whenever one is
    // expected.
    ASSERT_EQ(asset.deep.has_value(), c.deep.has_value());
    if (c.deep)
      EXPECT_EQ(asset.deep->format(), *c.deep);
  }
}

TEST_F(CorpusTest, OrientationTurnsThePictureUpright) {
  // Each file of the set shows the same upright picture once its EXIF
  // orientation is applied: compare every one with orientation 1.
  const ImportedImage reference =
      ImageImporter::shared()
          .decodeImage(corpusFile("jpeg/orientation/Landscape_1.jpg"), false, generousBudget)
          .asset;
  const QImage upright = reference.image.image();
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const ImportedImage asset =
        ImageImporter::shared()
            .decodeImage(corpusFile(QString("jpeg/orientation/Landscape_%1.jpg").arg(orientation)),
                         false, generousBudget)
            .asset;
    // Orientations 5 to 8 swap the sides, so a turn left out already shows here. Equal sizes also
    // keep the sample points below inside both pictures.
    ASSERT_EQ(asset.image.image().size(), upright.size());
    // Sample a grid of points away from edges; JPEG noise stays small.
    double difference = 0;
    int samples = 0;
    for (int y = 100; y < upright.height() - 100; y += 150)
      for (int x = 100; x < upright.width() - 100; x += 150) {
        const QColor a = upright.pixelColor(x, y);
        const QColor b = asset.image.image().pixelColor(x, y);
        // Adds up three channel differences for each point, so the limit of 12 below is a mean of
        // 4 levels out of 255 per channel. If no point were sampled, 0.0 / 0 would be NaN, which
        // fails the comparison too.
        difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                      std::abs(a.blue() - b.blue());
        ++samples;
      }
    EXPECT_LT(difference / samples, 12.0);
  }
}

TEST_F(CorpusTest, ContentDecidesTheTypeAndTheNameDropsOneExtension) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // PNG content under a JPEG extension: going by the extension would pick the wrong format. The
  // second dot shows that only the last suffix is cut from the name.
  const QString disguised = folder.filePath("holiday.photo.jpg");
  ASSERT_TRUE(QFile::copy(corpusFile("png/basn2c08.png"), disguised));
  const ImportedImage asset =
      ImageImporter::shared().decodeImage(disguised, false, generousBudget).asset;
  EXPECT_EQ(asset.name, "holiday.photo");
  EXPECT_EQ(asset.image.width(), 32);
}

TEST(StillImageDecodingTest, FilesThatAreNoAcceptedPictureAreRefused) {
  TestFileFolder folder;
  const auto write = [&](const char* name, const QByteArray& bytes) {
    return folder.write(QString::fromLatin1(name), bytes);
  };
  struct Case {
    const char* name;
    QString path;
    // The rows that expect `unsupported` start with the signature of a known format, followed by
    // little but filler. Missing, empty and plain text files carry no such signature and are
    // `unreadable`.
    ImageImportError::Case error;
  } cases[] = {
      {"missing", folder.filePath("absent.png"), ImageImportError::Case::unreadable},
      {"empty", write("empty.png", {}), ImageImportError::Case::unreadable},
      {"text", write("notes.png", "just some words\n"), ImageImportError::Case::unreadable},
      {"pdf", write("doc.pdf", "%PDF-1.4\n%...\n"), ImageImportError::Case::unsupported},
      {"photoshop", write("art.psd", QByteArray("8BPS\0\1", 6) + QByteArray(40, '\0')),
       ImageImportError::Case::unsupported},
      {"bmp", write("old.bmp", QByteArray("BM") + QByteArray(60, '\0')),
       ImageImportError::Case::unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeError(c.path), c.error);
  }
}

/// A small JPEG whose frame header claims `height` rows: its data and end
/// marker come after the rows of blocks it really holds.
QByteArray jpegClaimingRows(int height, int* blockRows) {
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(qRgb(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 90);
  // Finds the baseline frame header. Counted from its marker, bytes 5 and 6 hold the height, 7 and
  // 8 the width, and 9 the number of components.
  const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
  // The rows of one block row: 8 times the largest vertical sampling factor.
  int largest = 1;
  // Each component takes three bytes from byte 10 on, and the low four bits of the second are its
  // vertical sampling factor. A largest factor of 2 makes a block row 16 pixel rows high.
  for (int c = 0; c < static_cast<unsigned char>(bytes[frame + 9]); ++c)
    largest = std::max(largest, static_cast<unsigned char>(bytes[frame + 11 + 3 * c]) & 15);
  *blockRows = 8 * largest;
  // The height is stored high byte first: 14000 becomes 0x36, 0xB0. Only the claim changes; the
  // scan data stays that of 64 rows.
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 255);
  return bytes;
}

TEST(StillImageDecodingTest, DataEndingRowsBeforeTheClaimedHeightIsRefused) {
  TestFileFolder folder;
  int blockRows = 0;
  // Called only for `blockRows`, which the table below needs before any case is built; the bytes
  // are dropped.
  jpegClaimingRows(64, &blockRows);
  ASSERT_GT(blockRows, 0);
  struct Case {
    const char* name;
    // With 16 rows to a block row the claims are 64, 80, 96 and 14000: 80 lacks one block row and
    // still opens, 96 lacks two and is refused.
    int height;
    /// The refusal, or none when the file opens.
    std::optional<ImageImportError::Case> error;
  } cases[] = {
      {"as written", 64, std::nullopt},
      {"one more row of blocks: only the last is missing", 64 + blockRows, std::nullopt},
      {"two more rows of blocks", 64 + 2 * blockRows, ImageImportError::Case::unreadable},
      // Too few bytes for a bit a block: refused for what the file lacks.
      {"thousands of rows claimed", 14000, ImageImportError::Case::declaresMoreThanHeld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        folder.write(QStringLiteral("claims.jpg"), jpegClaimingRows(c.height, &blockRows));
    const DecodeOutcome outcome = decodeOutcome(path);
    if (!c.error) {
      // A file that opens has the height it claims, even where its data ends one block row
      // earlier.
      EXPECT_EQ(outcome.size, QSize(64, c.height));
    } else {
      EXPECT_EQ(outcome.error, *c.error);
    }
  }
}

TEST(StillImageDecodingTest, RestartIntervalsWithoutTheirDataAreRefused) {
  TestFileFolder folder;
  // 64 × 64 in blocks of 16 × 16 pixels: four intervals of a row of blocks
  // each, a restart marker after each of the first three.
  const QByteArray written =
      velmora::testing::encodedJPEG({64, 64}, velmora::testing::JPEGCoding::baseline, true, 1);
  // Inside a scan a data byte of FF is followed by a stuffed 00, so FF D0, FF D1 and FF D2 there
  // are restart markers, numbered in order.
  const qsizetype first = written.indexOf(QByteArray("\xff\xd0", 2));
  const qsizetype second = written.indexOf(QByteArray("\xff\xd1", 2));
  const qsizetype third = written.indexOf(QByteArray("\xff\xd2", 2));
  // The gaps must be wider than the two marker bytes. Otherwise the second or third interval would
  // hold no data, and cutting it out below would change nothing.
  ASSERT_TRUE(first > 0 && second > first + 2 && third > second + 2);
  struct Case {
    const char* name;
    // The cuts keep every marker and drop only what lies between: one leaves D0 directly before
    // D1, the other D0, D1 and D2 in a row. The decoder therefore meets the markers in their right
    // order but finds intervals without data.
    QByteArray bytes;
    bool opens;
  } cases[] = {
      {"as written", written, true},
      // libjpeg passes bytes that are no marker before one: a photo with
      // such bytes opens.
      {"bytes before a restart marker", written.left(second) + "junk" + written.mid(second), true},
      {"the second interval's data left out", written.left(first + 2) + written.mid(second), false},
      {"the middle intervals' data left out",
       written.left(first + 2) + written.mid(second, 2) + written.mid(third), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.write(QStringLiteral("restarts.jpg"), c.bytes);
    const DecodeOutcome outcome = decodeOutcome(path);
    if (c.opens)
      EXPECT_EQ(outcome.size, QSize(64, 64));
    else
      EXPECT_EQ(outcome.error, ImageImportError::Case::unreadable);
  }
}
