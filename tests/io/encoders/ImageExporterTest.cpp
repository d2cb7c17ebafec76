/*
 * Checks the parts of ImageExporter that the formats share: flattening over a colour, Quick Look
 * previews, writing to disk, size refusals and the background queue. The writing tests use real
 * temporary folders, links, killed child processes and restricted file systems, then look at what
 * is left in the folder. A failed write must report the path the user chose and leave the old file
 * as it was. Temporary files are named after the writing process, which lets a later export tell
 * abandoned ones from those in use.
 */
#include "io/encoders/ImageExporter.h"

#include "io/EncodedFiles.h"
#include "model/export/ExportError.h"
#include "platform/FileError.h"
#include "support/FolderLimits.h"
#include "support/PixelTestImages.h"
#include "support/SerialServiceChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

TEST(ImageExporterTest, FlattenedLaysThePictureOverTheColour) {
  // Pixels are premultiplied, so the result is pixel + colour × (255 - alpha) / 255. For alpha 128
  // over white each channel gains 127: 100, 0, 50 become 227, 127, 177.
  struct Case {
    const char* name;
    Pixel8 pixel;
    QColor colour;
    Pixel8 expected;
  } cases[] = {
      {"transparent shows the colour", {0, 0, 0, 0}, QColor(10, 20, 30), {10, 20, 30, 255}},
      {"opaque stays", {1, 2, 3, 255}, QColor(10, 20, 30), {1, 2, 3, 255}},
      {"half over white", {100, 0, 50, 128}, QColor(Qt::white), {227, 127, 177, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage flat =
        ImageExporter::flattened(eightBitImage(1, 1, [&](int, int) { return c.pixel; }), c.colour);
    EXPECT_EQ(flat.format(), QImage::Format_RGBX8888);
    EXPECT_EQ(pixel8(flat, 0, 0), c.expected);
  }
}

TEST(ImageExporterTest, QuickLookSizes) {
  // The scale is maxSide over the longer side, at most 1. For 4000 × 3000 it is 0.256, giving 1024
  // × 768; for 4096 × 6 it is 0.25, and 1.5 rounds to 2. A maxSide that is not a number gives 1 ×
  // 1.
  struct Case {
    const char* name;
    int width;
    int height;
    double maxSide;
    QSize size;
  } cases[] = {
      {"landscape", 4000, 3000, 1024, {1024, 768}},
      {"never enlarged", 500, 300, 1024, {500, 300}},
      {"a side never drops below 1", 1, 5000, 1024, {1, 1024}},
      {"halves round away from zero", 4096, 6, 1024, {1024, 2}},
      {"not a number", 10, 10, NAN, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageExporter::quickLookSize(c.width, c.height, c.maxSide), c.size);
  }
}

TEST(ImageExporterTest, QuickLookJPEGIsAReducedPictureOverWhite) {
  // The left half is transparent and must turn white; the right half is opaque blue.
  const QImage image = eightBitImage(2000, 1500, [](int x, int) {
    return x < 1000 ? Pixel8{0, 0, 0, 0} : Pixel8{0, 0, 200, 255};
  });
  const auto jpeg = readJPEGWithLibjpeg(ImageExporter::quickLookJPEG(image, 1024));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 1024);
  EXPECT_EQ(jpeg->height, 768);
  // Unit 0 in a JFIF header means that no physical resolution is stated.
  EXPECT_EQ(jpeg->densityUnit, 0);
  // A JPEG does not record its quality number, so the quantisation table stands as evidence of
  // quality 80.
  EXPECT_EQ(jpeg->luminanceTable, libjpegLuminanceTable(80));
  const auto at = [&](int x, int y, int c) {
    return int(jpeg->pixels[std::size_t((y * 1024 + x) * 3 + c)]);
  };
  // The colour edge lands at x = 512 in the reduced picture. The samples at 100 and 900 stay clear
  // of it, where scaling and compression blend the halves.
  EXPECT_NEAR(at(100, 300, 0), 255, 4);
  EXPECT_NEAR(at(900, 300, 2), 200, 6);
  EXPECT_NEAR(at(900, 300, 0), 0, 6);
}

TEST(ImageExporterTest, WriteReplacesTheFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("picture.png");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Longer than the new content, so overwriting in place without truncating would leave a visible
  // tail.
  old.write("an older and longer content");
  old.close();
  ImageExporter::write("new", path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "new");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"picture.png"});
}

TEST(ImageExporterTest, WriteIntoAMissingFolderFails) {
  QTemporaryDir dir;
  // The folder in between does not exist, and writing must not create it.
  const QString path = dir.filePath("missing/picture.png");
  try {
    ImageExporter::write("bytes", path);
    FAIL() << "the write should fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.errorCase(), FileError::Case::write);
    // The error carries the path that was asked for, not that of a temporary.
    EXPECT_EQ(e.path(), path);
  }
}

TEST(ImageExporterTest, WriteThroughALinkKeepsTheLinkAndThePermissions) {
  QTemporaryDir dir;
  const QString real = dir.filePath("real.png");
  QFile old(real);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // Owner-only access differs from what a newly created file usually gets, so a replacement that
  // ignored the old permissions would show.
  ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
  // The link's target is relative and has to be resolved from the link's folder, not from the
  // working directory.
  ASSERT_TRUE(QFile::link("real.png", dir.filePath("link.png")));
  ImageExporter::write("new", dir.filePath("link.png"));
  EXPECT_TRUE(QFileInfo(dir.filePath("link.png")).isSymLink());
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "new");
  // Owner, group and others (the "user" flags repeat the owner's for its owner).
  EXPECT_EQ(QFile::permissions(real) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(ImageExporterTest, AnExportRemovesTheTemporariesOfKilledExportsOnly) {
  QTemporaryDir dir;
  const auto make = [&](const QByteArray& name) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
  };
  // A child killed while its export was under way leaves its temporary.
  const pid_t killed = ::fork();
  // SIGKILL lets no cleanup run, so the file stays behind. The parent's waitpid then reaps the
  // child; until that, its process id would still exist and its export would seem to be running.
  if (killed == 0) {
    make(ImageExporter::temporaryName(::getpid(), 0x5eed));
    ::raise(SIGKILL);
  }
  ::waitpid(killed, nullptr, 0);
  // The name depends only on the process id and the number, so the parent can rebuild what the
  // child used.
  const QByteArray killedTemporary = ImageExporter::temporaryName(killed, 0x5eed);
  ASSERT_TRUE(QFileInfo::exists(dir.filePath(QString::fromUtf8(killedTemporary))));
  // A running process's, this process's own (another export may be writing
  // it) and the user's files that only look alike stay: names of the shape
  // without the check, or with one that does not fit.
  const pid_t running = ::fork();
  if (running == 0) {
    ::alarm(120); // ends even when the test fails before it kills it
    ::pause();
    ::_exit(0);
  }
  // Changes the last character to one that is certain to differ, so the check no longer fits the
  // rest of the name.
  QByteArray wrongCheck = killedTemporary;
  wrongCheck[wrongCheck.size() - 1] = wrongCheck.back() == '0' ? '1' : '0';
  // The first two names are genuine but belong to living processes. Most of the others carry the
  // dead child's id, so it is their missing or wrong check that has to protect them.
  const QList<QByteArray> staying = {
      ImageExporter::temporaryName(running, 0x5eed),
      ImageExporter::temporaryName(::getpid(), 0x5eed),
      ".velmora-export." + QByteArray::number(killed) + ".k1ll3d",
      ".velmora-export." + QByteArray::number(killed) + ".abcdefghijklm",
      wrongCheck,
      ".velmora-export." + QByteArray::number(killed) + ".NotOurs",
      ".velmora-export.notes",
      ".velmora-export." + QByteArray::number(killed) + ".abc.txt",
  };
  for (const QByteArray& name : staying)
    make(name);
  // A single ordinary write triggers the cleanup in its target folder. The second child must still
  // be alive at this moment, which is why it is killed afterwards.
  ImageExporter::write("picture", dir.filePath("picture.png"));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  QStringList expected{"picture.png"};
  for (const QByteArray& name : staying)
    expected.append(QString::fromUtf8(name));
  expected.sort();
  // The temporaries start with a dot and are listed only with the Hidden flag; without it a
  // deleted or leftover one would go unnoticed.
  QStringList found = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  found.sort();
  EXPECT_EQ(found, expected);
}

TEST(ImageExporterTest, AnExportToALinkThatLoopsIsRefusedAndTheLinksStay) {
  QTemporaryDir dir;
  // a.png points to b.png and b.png back to a.png, so following them never reaches a file.
  ASSERT_TRUE(QFile::link("b.png", dir.filePath("a.png")));
  ASSERT_TRUE(QFile::link("a.png", dir.filePath("b.png")));
  try {
    ImageExporter::write("picture", dir.filePath("a.png"));
    FAIL() << "the export went through a loop";
  } catch (const FileError& e) {
    EXPECT_EQ(e.errorNumber(), ELOOP);
    EXPECT_EQ(e.path(), dir.filePath("a.png"));
  }
  EXPECT_TRUE(QFileInfo(dir.filePath("a.png")).isSymLink());
  EXPECT_TRUE(QFileInfo(dir.filePath("b.png")).isSymLink());
  // Qt lists links that lead to no file only with the System flag.
  QStringList found = QDir(dir.path()).entryList(QDir::System | QDir::Hidden | QDir::Files);
  found.sort();
  EXPECT_EQ(found, (QStringList{"a.png", "b.png"}));
}

TEST(ImageExporterTest, AFailedWriteNamesTheChosenFileAndTheReason) {
  struct LimitCase {
    const char* name;
    velmora::testing::FolderLimit limit;
    const char* message;
  };
  const LimitCase cases[] = {
      {"full disk", velmora::testing::FolderLimit::full,
       "The file “cat.png” couldn’t be saved because the disk is full."},
      {"read-only volume", velmora::testing::FolderLimit::readOnly,
       "The file “cat.png” couldn’t be saved because the volume is read-only."},
      {"no permission", velmora::testing::FolderLimit::unwritable,
       "The file “cat.png” couldn’t be saved because you don’t have permission."},
  };
  std::size_t skipped = 0;
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first callback saves the old file and the second tries to replace it. No value comes
    // back when the limit cannot be set up on this system.
    const std::optional<QString> outcome = velmora::testing::underFolderLimit(
        c.limit, [](const QString& folder) { ImageExporter::write("old", folder + "/cat.png"); },
        [](const QString& folder) {
          QString message = "saved";
          try {
            // 409,600 bytes, far more than the old content, so that the full-disk case really runs
            // out of room.
            ImageExporter::write(QByteArray(400 * 1024, 'x'), folder + "/cat.png");
          } catch (const FileError& error) {
            message = error.message();
          }
          QFile file(folder + "/cat.png");
          file.open(QIODevice::ReadOnly);
          // Hidden entries are included so that a temporary left by the failed write would show
          // up.
          const QStringList entries =
              QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
          // Message, file content and folder listing are joined into one string, so a single
          // comparison covers all three.
          return message + " | " + QString::fromUtf8(file.readAll()) + " | " + entries.join(", ");
        });
    if (!outcome) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(*outcome, QString::fromUtf8(c.message) + " | old | cat.png");
  }
  // The test counts as skipped only when no case could run; one completed case is enough to report
  // a result.
  if (skipped == std::size(cases))
    GTEST_SKIP() << "this system cannot mount file systems or change users";
}

TEST(ImageExporterTest, EncodersRefuseOversizedPicturesBeforeWorking) {
  // A null picture of a refused size: nothing is read or allocated.
  const QImage tooWide(30001, 1, QImage::Format_RGBA8888_Premultiplied);
  // Returns false when nothing is thrown or the error has another case. An exception of another
  // type escapes and fails the test.
  const auto refusesTooLarge = [](const auto& encode) {
    try {
      encode();
      return false;
    } catch (const ExportError& e) {
      return e.errorCase() == ExportError::Case::tooLarge;
    }
  };
  // Each encoder is called directly, so each has to apply the limit itself and cannot count on a
  // caller having done so.
  EXPECT_TRUE(refusesTooLarge([&] { ImageExporter::encodePNG(tooWide, 72); }));
  EXPECT_TRUE(refusesTooLarge([&] { ImageExporter::encodeJPEG(tooWide, std::nullopt, 72, {}); }));
  EXPECT_TRUE(
      refusesTooLarge([&] { ImageExporter::encodeTIFF(tooWide, std::nullopt, Qt::white, 72); }));
  EXPECT_TRUE(refusesTooLarge([&] { ImageExporter::encodeEXR(tooWide, 72); }));
  EXPECT_TRUE(
      refusesTooLarge([&] { ImageExporter::encodePDF(tooWide, std::nullopt, std::nullopt, 72); }));
}

TEST(ImageExporterTest, RunsWorkInOrderOneAtATimeOffTheCallingThread) {
  ImageExporter exporter;
  test::expectRunsInOrderOneAtATime(exporter);
  // An exception thrown on the worker is kept in the future and thrown again by result(). The null
  // picture makes encodePNG fail there.
  QFuture<QByteArray> failed =
      ImageExporter::shared().run([] { return ImageExporter::encodePNG(QImage(), 72); });
  EXPECT_THROW(failed.result(), ExportError);
}
