// Picture files opened as File ▸ Open opens them: a header that declares more
// than the file holds makes neither a document of the declared size nor a
// bill of memory for it; the file opens at its picture's true size or is
// refused with its reader's message. Valid large files of each format open.
#include "workspace/ProjectWorkspace.h"

#include "io/CorpusFiles.h"
#include "io/import/ImageImportError.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "support/LyingHeaderFiles.h"
#include "support/PDFTestFile.h"
#include "support/PeakHeapGrowth.h"
#include "workspace/ProjectTab.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <optional>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

struct Opened {
  /// The canvas the open made, or none.
  std::optional<QSize> size;
  /// The message the open left.
  QString error;
  /// How far the process's heap rose during the open, at its highest.
  std::int64_t peakGrowth = 0;
};

/// Opens `path` into a fresh workspace, as the Open… item of the File menu
/// does.
Opened openAsFileOpenDoes(const QString& path) {
  ProjectWorkspace workspace;
  const PeakHeapGrowth growth;
  bool done = false;
  workspace.open({QUrl::fromLocalFile(path)}, std::nullopt, std::nullopt, [&] { done = true; });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  Opened opened;
  opened.peakGrowth = growth.bytes();
  const EditorSession& session = workspace.selectedTab().session();
  if (session.document())
    opened.size = QSize(session.document()->width, session.document()->height);
  opened.error = session.imports().importError().value_or(QString());
  return opened;
}

/// The bytes of an RGBA bitmap of `size`.
std::int64_t bitmapBytes(QSize size) {
  return std::int64_t(size.width()) * size.height() * 4;
}

} // namespace

TEST(PictureOpenCostTest, HeadersThatDeclareMoreThanTheFileHoldsCostWhatTheFileHolds) {
  // A real 512² picture with alpha, whose two coded tiles the HEIF rows reuse.
  const QByteArray heif = encodedHEIFWithAlpha();
  ASSERT_FALSE(heif.isEmpty()) << "libheif has no HEVC encoder";
  const QString unreadable = ImageImportError::messageFor(ImageImportError::Case::unreadable);
  const QString tooLarge = ImageImportError::messageFor(ImageImportError::Case::tooLarge);
  const QString declaresMore =
      ImageImportError::messageFor(ImageImportError::Case::declaresMoreThanHeld);
  const QSize huge(30000, 26666);
  const QByteArray zeros(64 << 10, '\0');
  // A photo's worth of blocks, within what arithmetic data is allowed
  // whatever its bytes: its data, not its size, must show it.
  const QSize photo(4000, 3000);
  const QByteArray arithmetic = encodedJPEG({64, 48}, JPEGCoding::arithmetic, true);
  const QByteArray arithmeticProgressive =
      encodedGreyJPEG({64, 48}, JPEGCoding::arithmeticProgressive);
  // Huffman data that passes for the blocks by its bytes: a real 64 × 48
  // picture whose last scan ends in as many random bytes as 4,000 × 3,000
  // needs, one bit a block.
  const qsizetype progressivePadding = 36 << 10;
  std::vector<WebPTestFrame> scatteredWebPFrames;
  for (int i = 0; i < 200; ++i)
    scatteredWebPFrames.push_back({QRect((i * 398) % 3998, (i * 594) % 2998, 2, 2),
                                   qRgba(i, 255 - i, 40, 200), true, i % 2 == 0});
  struct Case {
    const char* name;
    QByteArray bytes;
    /// The picture's true size, or none when the reader refuses the file.
    std::optional<QSize> size;
    /// The message of a refusal.
    QString error;
    /// The file's size without the zeros that pad it.
    qsizetype padding = 0;
  } cases[] = {
      // The size box says 12,000²; the coded picture is 512².
      {"lying.heic", heifDeclaring(heif, {12000, 12000}), QSize(512, 512), {}},
      // A grid of 30,000² whose 3,481 tiles are all one 512² tile, behind a
      // size box of 16²: a tile is decoded each time it is named, so each
      // must bring its own data.
      {"grid.heic", heifGridOfOneTile(heif, {30000, 30000}, {59, 59}, {16, 16}, false),
       std::nullopt, unreadable},
      // One tile, but a grid of 30,000²: the grid's own size is checked
      // against the limits before anything is decoded.
      {"one-tile-grid.heic", heifGridOfOneTile(heif, {30000, 30000}, {1, 1}, {16, 16}, false),
       std::nullopt, tooLarge},
      // A true 512² picture whose alpha image is such a grid.
      {"alpha-grid.heic", heifGridOfOneTile(heif, {30000, 30000}, {59, 59}, {512, 512}, true),
       std::nullopt, unreadable},
      {"one-tile-alpha-grid.heic",
       heifGridOfOneTile(heif, {30000, 30000}, {1, 1}, {512, 512}, true), std::nullopt, tooLarge},
      // A grid of one tile within the limits: its output is charged to what
      // its tiles cover.
      {"one-tile-grid-within-limits.heic",
       heifGridOfOneTile(heif, {20000, 20000}, {1, 1}, {16, 16}, false), std::nullopt, unreadable},
      // An overlay's canvas is made and filled before its one 512² picture
      // is drawn into it.
      {"overlay.heic", heifOverlayOfCopies(heif, huge, {{0, 0}}, huge), std::nullopt, unreadable},
      // The size box says 512², the sequence parameters 30,000²: the coded
      // size is checked before anything is decoded.
      {"coded-beyond-its-box.heic", heifCodedAs(heif, {30000, 30000}), std::nullopt, tooLarge},
      // A canvas is made once, whatever its frames cover: the one 1 × 1
      // frame is drawn into it.
      {"one-pixel-frame.webp", animatedWebPWithOnePixel({4000, 3000}), QSize(4000, 3000), {}},
      // Such a canvas may be no larger than a GIF screen: 30,000 × 26,666 is
      // refused before it is made.
      {"huge-canvas.webp", animatedWebPWithOnePixel(huge), std::nullopt, tooLarge},
      // Opening shows the first frame: the canvas and that frame, whatever
      // the frames after it cover.
      {"many-small-frames.webp",
       animatedWebP({4000, 3000}, scatteredWebPFrames),
       QSize(4000, 3000),
       {}},
      // A few dozen bytes of lossless data cannot stand for 16,384², nor
      // can the zeros that pad their chunk.
      {"huge-lossless.webp", uniformLosslessWebP({16384, 16384}), std::nullopt, unreadable},
      {"padded-lossless.webp", uniformLosslessWebP({16384, 16384}, zeros.size()), std::nullopt,
       unreadable, zeros.size()},
      {"lying-progressive.jpg", progressiveJPEG({64, 48}, huge), std::nullopt, declaresMore},
      // Zeros after the end marker are no part of any scan.
      {"zeros-after-end.jpg", progressiveJPEG({64, 48}, photo) + zeros, std::nullopt, declaresMore,
       zeros.size()},
      // A baseline scan of restart markers alone: every interval ends before
      // its blocks.
      {"restart-markers-only.jpg", jpegOfRestartMarkers({320, 240}, huge), std::nullopt,
       declaresMore},
      // Arithmetic coding, which libjpeg reads on with zeros where its data
      // ends: one scan, and progressive with zeros after its end marker.
      {"lying-arithmetic.jpg", declaringJPEG(encodedJPEG({64, 48}, JPEGCoding::arithmetic), huge),
       std::nullopt, declaresMore},
      {"padded-arithmetic-progressive.jpg",
       declaringJPEG(encodedJPEG({64, 48}, JPEGCoding::arithmeticProgressive), huge) + zeros,
       std::nullopt, declaresMore, zeros.size()},
      // Random bytes in an arithmetic scan, which libjpeg decodes into
      // values (or, by chance, into a code of no value) and then reads on
      // with zeros: refused before a bitmap, or a progressive picture's
      // coefficients, is made, whichever way the junk falls.
      {"junk-in-arithmetic-scan-1.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmetic, photo), 4000, 1), std::nullopt, unreadable},
      {"junk-in-arithmetic-scan-2.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmetic, photo), 4000, 2), std::nullopt, unreadable},
      {"junk-in-arithmetic-scan-3.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmetic, photo), 4000, 3), std::nullopt, unreadable},
      {"junk-in-arithmetic-progressive-scan-1.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmeticProgressive, photo), 4000, 1), std::nullopt,
       unreadable},
      {"junk-in-arithmetic-progressive-scan-2.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmeticProgressive, photo), 4000, 2), std::nullopt,
       unreadable},
      {"junk-in-arithmetic-progressive-scan-3.jpg",
       withJunkBeforeEnd(declaringJPEG(arithmeticProgressive, photo), 4000, 3), std::nullopt,
       unreadable},
      // Enough bytes for the blocks, but the first scan's data ends with the
      // real picture's: no coefficients are made for the rest.
      {"progressive-data-ending-early.jpg",
       withJunkBeforeEnd(progressiveJPEG({64, 48}, photo), progressivePadding, 1), std::nullopt,
       unreadable, progressivePadding},
      // A real progressive picture and 64 scans of 13 bytes, each passing
      // over all its blocks in one end-of-band run: its bitmap and planes
      // are a small multiple of its bytes, but not its scans' work.
      {"end-of-band-scans.jpg",
       withEndOfBandScans(encodedGreyJPEG({160, 160}, JPEGCoding::progressive), 64), std::nullopt,
       unreadable},
      // 211 bytes that code 8,000 × 6,000 black pixels: what is left of the
      // blocks after the data takes no bits.
      {"flat-arithmetic.jpg",
       flatJPEG({8000, 6000}, JPEGCoding::arithmetic),
       QSize(8000, 6000),
       {}},
      // The screen is the canvas: one layer of its size, drawn once.
      {"empty-screen.gif", gifScreenWithOnePixel({4000, 3000}), QSize(4000, 3000), {}},
      // Zeros after the end chunk hold no rows: a 1-bit 16,384² picture
      // whose image data holds two.
      {"padded-bilevel.png", bilevelPNGOfTwoRows({16384, 16384}) + zeros, std::nullopt, unreadable,
       zeros.size()},
      // An offset table of 256-line blocks, and no block: a kilobyte that
      // declares 30,000 × 26,666 half-float pixels.
      {"blockless.exr", exrOfNoBlocks(huge, 9), std::nullopt, unreadable},
      // 12,000 × 8,000 in strips or tiles that all name one block's data:
      // a byte holds data once, however many blocks decode it.
      {"shared-deflate-strips.tif", tiffOfSharedBlocks({{12000, 8000}, 3, 8, true, {}, 4}),
       std::nullopt, declaresMore},
      {"shared-deflate-tiles.tif", tiffOfSharedBlocks({{12000, 8000}, 3, 8, true, {256, 256}}),
       std::nullopt, declaresMore},
      // Stored bilevel rows: 1,900 strips of four rows named from 8,000
      // bytes stand for 16,000 × 7,600.
      {"shared-uncompressed-strips.tif", tiffOfSharedBlocks({{16000, 7600}, 1, 1, false, {}, 4}),
       std::nullopt, declaresMore},
      // Frames that each declare the whole screen while their data ends after
      // one row cost that row, however they are disposed of: a frame that
      // restores the canvas keeps only the rows it drew, not a second screen.
      {"broken-off-cleared-frames.gif",
       gifOfBrokenOffFrames({4000, 3000}, 60, 2, false),
       QSize(4000, 3000),
       {}},
      {"broken-off-restoring-frames.gif",
       gifOfBrokenOffFrames({4000, 3000}, 60, 3, false),
       QSize(4000, 3000),
       {}},
      {"broken-off-transparent-frames.gif",
       gifOfBrokenOffFrames({4000, 3000}, 60, 1, true),
       QSize(4000, 3000),
       {}},
      // Real rows for the top of the picture in one strip declared to hold
      // them all. No ZSTD byte stands for more than 32 KiB, so 12,000 bytes
      // of noise might hold 12,000 × 8,000 grey: the strip is decoded row by
      // row before a bitmap is made, and ends after the first.
      {"short-zstd-strip.tif",
       tiffDeclaringRows(tiffCodedByLibtiff(noisePicture({12000, 1}, QImage::Format_Grayscale8),
                                            COMPRESSION_ZSTD),
                         8000),
       std::nullopt, declaresMore},
      // 86 MB of repeated bytes in 2 KB, then a block no decoder reads.
      {"zstd-repeated-bytes.tif",
       tiffOfRawStrip({12000, 8000}, COMPRESSION_ZSTD, zstdRepeatedBytes(660, 8000)), std::nullopt,
       declaresMore},
      // A group 4 row may cost one bit, so 30,000 × 26,666 needs only 3.4 KB:
      // a strip that codes one row is read on from nothing, with a warning.
      {"short-fax-g4-strip.tif",
       tiffDeclaringRows(
           tiffCodedByLibtiff(noisePicture({30000, 1}, QImage::Format_Mono), COMPRESSION_CCITTFAX4),
           26666),
       std::nullopt, declaresMore},
      // Eight levels of forms that each draw the one below ten times: 10^8
      // fills from a kilobyte and a half, refused before a page is drawn.
      {"forms-8-levels.pdf", makeNestedFormPDF({8, 10}), std::nullopt, unreadable},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    EXPECT_LT(c.bytes.size() - c.padding, 16000) << "a small file";
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();

    const Opened opened = openAsFileOpenDoes(path);
    EXPECT_EQ(opened.size, c.size);
    if (c.size)
      EXPECT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
    else
      EXPECT_TRUE(opened.error.contains(c.error)) << opened.error.toStdString();
    // The true picture's one bitmap and a little more (its thumbnail, the
    // session's records); never a bitmap of the declared size.
    const std::int64_t allowed =
        bitmapBytes(c.size.value_or(QSize())) * 3 / 2 + (std::int64_t(16) << 20);
    EXPECT_LT(opened.peakGrowth, allowed) << "peak growth " << (opened.peakGrowth >> 20) << " MB";
  }
}

/// A real arithmetic-coded picture's data, tens of kilobytes of it, stands
/// for no more than a few hundred blocks a byte: behind a frame header that
/// declares 30,000 × 26,666 it is refused as declaring more than it holds,
/// not read on as grey.
TEST(PictureOpenCostTest, ArithmeticDataStandsForFewBlocksAByte) {
  const QByteArray real = encodedJPEG({320, 240}, JPEGCoding::arithmetic, true);
  // Between what 512 blocks a byte and 64 blocks a byte would need.
  const std::int64_t blocks = std::int64_t(30000 / 8) * (26672 / 8) * 3 / 2;
  ASSERT_GT(real.size() * 512, blocks);
  ASSERT_LT(real.size() * 64, blocks);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("arithmetic.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(declaringJPEG(real, {30000, 26666}));
  file.close();

  const Opened opened = openAsFileOpenDoes(path);
  EXPECT_EQ(opened.size, std::nullopt);
  EXPECT_TRUE(opened.error.contains(
      ImageImportError::messageFor(ImageImportError::Case::declaresMoreThanHeld)))
      << opened.error.toStdString();
  EXPECT_LT(opened.peakGrowth, std::int64_t(16) << 20);

  // The same data as it was written opens.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(real);
  file.close();
  EXPECT_EQ(openAsFileOpenDoes(path).size, QSize(320, 240));
}

TEST(PictureOpenCostTest, ValidLargeFilesOfEachFormatStillOpen) {
  QTemporaryDir dir;
  const auto written = [&](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return file.fileName();
  };
  struct Case {
    QString path;
    QSize size;
  };
  const QByteArray heif = encodedHEIFWithAlpha();
  ASSERT_FALSE(heif.isEmpty()) << "libheif has no HEVC encoder";
  std::vector<Case> cases = {
      {written("progressive.jpg", progressiveJPEG({2400, 1600})), QSize(2400, 1600)},
      // Within the allowance, lossless data of no bits a pixel opens.
      {written("uniform.webp", uniformLosslessWebP({2048, 2048})), QSize(2048, 2048)},
      {written("screen.gif", gifScreenWithOnePixel({1, 1})), QSize(1, 1)},
      // The picture whose tiles the lying HEIF files reuse, and grids of one
      // of its tiles as big as their size boxes say.
      {written("with-alpha.heic", heif), QSize(512, 512)},
      {written("grid.heic", heifGridOfOneTile(heif, {512, 512}, {1, 1}, {512, 512}, false)),
       QSize(512, 512)},
      {written("alpha-grid.heic", heifGridOfOneTile(heif, {512, 512}, {1, 1}, {512, 512}, true)),
       QSize(512, 512)},
      // An overlay its two pictures cover.
      {written("overlay.heic",
               heifOverlayOfCopies(heif, {1024, 512}, {{0, 0}, {512, 0}}, {1024, 512})),
       QSize(1024, 512)},
  };
  if (corpusAvailable()) {
    QFile expected(corpusFile(QStringLiteral("expected.tsv")));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream lines(&expected);
    for (const char* relative :
         {"heic/IMG_2927.HEIC", "heic/with-alpha-512x512.heic", "webp/anim.webp",
          "webp/lossless1.webp", "webp/lossy_alpha1.webp", "jpeg/progressive_cat.jpg"}) {
      // Columns: path, format, width, height, …
      lines.seek(0);
      while (!lines.atEnd()) {
        const QStringList columns = lines.readLine().split(u'\t');
        if (columns.size() > 3 && columns[0] == QLatin1String(relative))
          cases.push_back({corpusFile(columns[0]), QSize(columns[2].toInt(), columns[3].toInt())});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Opened opened = openAsFileOpenDoes(c.path);
    EXPECT_EQ(opened.size, c.size);
    EXPECT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
  }
}

/// With VELMORA_WRITE_HOSTILE_DIR set, writes the full-size versions of the
/// GIF, WebP and PDF rows above into that folder, for the Release open tool to
/// measure; without it, does nothing.
TEST(PictureOpenCostTest, WritesFullSizeHostileFilesWhenAsked) {
  const QString folder = qEnvironmentVariable("VELMORA_WRITE_HOSTILE_DIR");
  if (folder.isEmpty())
    GTEST_SKIP() << "VELMORA_WRITE_HOSTILE_DIR is not set";
  const QSize screen(20000, 10000);
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"gif-935-broken-off-cleared-frames.gif", gifOfBrokenOffFrames(screen, 935, 2, false)},
      {"gif-100-broken-off-cleared-frames.gif", gifOfBrokenOffFrames(screen, 100, 2, false)},
      {"gif-935-broken-off-kept-frames.gif", gifOfBrokenOffFrames(screen, 935, 1, false)},
      {"gif-935-broken-off-restoring-frames.gif", gifOfBrokenOffFrames(screen, 935, 3, false)},
      {"gif-935-broken-off-transparent-kept-frames.gif",
       gifOfBrokenOffFrames(screen, 935, 1, true)},
      {"webp-animated-canvas-30000x26666.webp", animatedWebPWithOnePixel({30000, 26666})},
      {"pdf-forms-6-levels.pdf", makeNestedFormPDF({6, 10})},
      {"pdf-forms-8-levels.pdf", makeNestedFormPDF({8, 10})},
  };
  for (const auto& each : files) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(each.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(each.bytes), each.bytes.size());
  }
}
