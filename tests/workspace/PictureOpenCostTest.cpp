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
#include "support/PeakHeapGrowth.h"
#include "workspace/ProjectTab.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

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

QByteArray corpusBytes(const QString& relative) {
  QFile file(corpusFile(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The bytes of an RGBA bitmap of `size`.
std::int64_t bitmapBytes(QSize size) {
  return std::int64_t(size.width()) * size.height() * 4;
}

} // namespace

TEST(PictureOpenCostTest, HeadersThatDeclareMoreThanTheFileHoldsCostWhatTheFileHolds) {
  const QByteArray heif = corpusBytes(QStringLiteral("heic/with-alpha-512x512.heic"));
  const QString unreadable = ImageImportError::messageFor(ImageImportError::Case::unreadable);
  struct Case {
    const char* name;
    QByteArray bytes;
    /// The picture's true size, or none when the reader refuses the file.
    std::optional<QSize> size;
  } cases[] = {
      // The size box says 12,000²; the coded picture is 512².
      {"lying.heic", heif.isEmpty() ? QByteArray() : heifDeclaring(heif, {12000, 12000}),
       QSize(512, 512)},
      // A canvas is made once, whatever its frames cover: the one 1 × 1
      // frame is drawn into it.
      {"one-pixel-frame.webp", animatedWebPWithOnePixel({4000, 3000}), QSize(4000, 3000)},
      // A few dozen bytes of lossless data cannot stand for 16,384².
      {"huge-lossless.webp", uniformLosslessWebP({16384, 16384}), std::nullopt},
      {"lying-progressive.jpg", progressiveJPEG({64, 48}, QSize(30000, 26666)), std::nullopt},
      // The screen is the canvas: one layer of its size, drawn once.
      {"empty-screen.gif", gifScreenWithOnePixel({4000, 3000}), QSize(4000, 3000)},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The HEIF row rewrites a real file of the shared corpus.
    if (c.bytes.isEmpty())
      continue;
    EXPECT_LT(c.bytes.size(), 9000) << "a small file";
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
      EXPECT_TRUE(opened.error.contains(unreadable)) << opened.error.toStdString();
    // The true picture's one bitmap and a little more (its thumbnail, the
    // session's records); never a bitmap of the declared size.
    const std::int64_t allowed =
        bitmapBytes(c.size.value_or(QSize())) * 3 / 2 + (std::int64_t(16) << 20);
    EXPECT_LT(opened.peakGrowth, allowed) << "peak growth " << (opened.peakGrowth >> 20) << " MB";
  }
  if (heif.isEmpty())
    GTEST_SKIP() << "no corpus at " << corpusDir().toStdString() << ": the HEIF row did not run";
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
  std::vector<Case> cases = {
      {written("progressive.jpg", progressiveJPEG({2400, 1600})), QSize(2400, 1600)},
      // Within the allowance, lossless data of no bits a pixel opens.
      {written("uniform.webp", uniformLosslessWebP({2048, 2048})), QSize(2048, 2048)},
      {written("screen.gif", gifScreenWithOnePixel({1, 1})), QSize(1, 1)},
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
