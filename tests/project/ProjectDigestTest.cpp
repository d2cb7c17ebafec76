/*
 * Builds small package folders in temporary directories and checks which changes on disk alter a
 * package's digest, and which images are read again when an earlier digest is passed in as known.
 * Package writes the files and takes digests, readsOf runs a check against a known digest and
 * collects the names it reads, and rewriteKeepingTime makes a change that size and modification
 * time do not show. A known digest has to be settled first, because an image whose stamp is not
 * settled is read again even without a change.
 */
#include "project/ProjectDigest.h"

#include "platform/FileError.h"
#include "project/FileStamp.h"
#include "project/ProjectStore.h"

#include "ProjectStoreFixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace velmora;

namespace {

// Truncate empties an existing file but keeps it in place, so a rewrite does not replace the file.
// A failed ASSERT leaves just this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

/// A package with a manifest and two images.
struct Package {
  QTemporaryDir dir;

  Package() {
    QDir(dir.path()).mkdir(QStringLiteral("images"));
    writeFile(path("manifest.json"), "{\"version\":21}");
    writeFile(path("images/a.png"), "aaaa");
    writeFile(path("images/b.png"), "bbbbbb");
  }

  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  ProjectDigest digest() const { return ProjectDigest::compute(dir.path()); }
  /// The digest once every image file's stamp is settled: the file-system
  /// clock has passed the change times of the files just written.
  ProjectDigest settledDigest() const {
    // With 300 pauses of 10 ms the loop waits about 3 seconds, longer than the 2 seconds that a
    // change time in whole seconds needs. After that the unsettled digest is returned, so the test
    // fails on its checks and does not hang.
    for (int attempt = 0;; ++attempt) {
      const ProjectDigest digest = this->digest();
      const bool settled = std::all_of(digest.imageFiles.cbegin(), digest.imageFiles.cend(),
                                       [](const ProjectDigest::ImageFile& f) { return f.settled; });
      if (settled || attempt == 300)
        return digest;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

/// The names of the image files a digest with `known` reads.
QStringList readsOf(const QString& package, const ProjectDigest& known, ProjectDigest* digest) {
  QStringList names;
  *digest = ProjectDigest::compute(package, &known,
                                   [&names](const QString& name) { names.append(name); });
  names.sort();
  return names;
}

/// Rewrites `path` with `bytes` in place and sets its modification time back.
void rewriteKeepingTime(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // The time has to be taken before writeFile moves it on. Setting it back restores the
  // modification time, but the file system still advances the change time, which gives a rewrite
  // of equal size away.
  const QDateTime modified = QFileInfo(file).lastModified();
  writeFile(path, bytes);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// Without an images folder the value is the plain SHA-256 of the manifest's bytes, so a missing
// folder is neither an error nor a part of the value.
TEST(ProjectDigestTest, AManifestAloneDigestsAsItsBytes) {
  Package p;
  QDir(p.path("images")).removeRecursively();
  EXPECT_EQ(p.digest().value,
            QCryptographicHash::hash("{\"version\":21}", QCryptographicHash::Sha256));
  EXPECT_EQ(p.digest().value.size(), 32);
}

TEST(ProjectDigestTest, ChangesThatAreSeenAndChangesThatAreNot) {
  struct Case {
    const char* name;
    std::function<void(Package&)> change;
    bool seen;
  };
  // Names and contents of files in the images folder count, hidden files included, while a
  // subfolder or a symbolic link leaves the value as it was.
  const Case cases[] = {
      {"nothing", [](Package&) {}, false},
      {"manifest rewritten", [](Package& p) { writeFile(p.path("manifest.json"), "{}"); }, true},
      {"image renamed",
       [](Package& p) { QFile::rename(p.path("images/a.png"), p.path("images/c.png")); }, true},
      {"image added", [](Package& p) { writeFile(p.path("images/c.png"), "c"); }, true},
      {"image removed", [](Package& p) { QFile::remove(p.path("images/b.png")); }, true},
      {"image grown", [](Package& p) { writeFile(p.path("images/a.png"), "aaaaa"); }, true},
      {"same size and time, other bytes",
       [](Package& p) { rewriteKeepingTime(p.path("images/a.png"), "abcd"); }, true},
      {"hidden file", [](Package& p) { writeFile(p.path("images/.DS_Store"), "x"); }, true},
      {"subfolder", [](Package& p) { QDir(p.path("images")).mkdir(QStringLiteral("sub")); }, false},
      {"symbolic link",
       [](Package& p) { QFile::link(p.path("images/a.png"), p.path("images/link.png")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p;
    const ProjectDigest before = p.digest();
    c.change(p);
    EXPECT_EQ(p.digest() != before, c.seen);
  }
}

// The two packages lie in different folders and were written at different times, so equal digests
// also show that neither enters the value.
TEST(ProjectDigestTest, TheListingOrderDoesNotMatter) {
  Package first, second;
  // The same files created in the other order.
  QFile::remove(second.path("images/a.png"));
  QFile::remove(second.path("images/b.png"));
  writeFile(second.path("images/b.png"), "bbbbbb");
  writeFile(second.path("images/a.png"), "aaaa");
  EXPECT_EQ(first.digest(), second.digest());
}

TEST(ProjectDigestTest, AnUnreadableManifestFailsAndTheBackgroundRunAgrees) {
  Package p;
  const ProjectDigest digest = p.digest();
  QFuture<ProjectDigest> future = ProjectDigest::computeInBackground(p.dir.path());
  EXPECT_EQ(future.result(), digest);

  QFile::remove(p.path("manifest.json"));
  EXPECT_THROW(p.digest(), FileError);
  QFuture<ProjectDigest> failing = ProjectDigest::computeInBackground(p.dir.path());
  // waitForFinished rethrows what the background run threw, so a caller can catch FileError as it
  // does for a direct compute.
  EXPECT_THROW(failing.waitForFinished(), FileError);
}

TEST(ProjectDigestTest, ACheckReadsOnlyTheFilesWhoseStampsChanged) {
  struct Case {
    const char* name;
    std::function<void(Package&)> change;
    QStringList reads;
    bool seen;
  };
  // Being read and being seen as changed are separate. Equal bytes written again move the stamp,
  // so the file is read but the value stays, while a removed image changes the value with no read
  // at all.
  const Case cases[] = {
      {"nothing", [](Package&) {}, {}, false},
      {"manifest rewritten",
       [](Package& p) { writeFile(p.path("manifest.json"), "{}"); },
       {},
       true},
      {"same size and time, other bytes",
       [](Package& p) { rewriteKeepingTime(p.path("images/a.png"), "abcd"); },
       {"a.png"},
       true},
      {"same bytes written again",
       [](Package& p) { rewriteKeepingTime(p.path("images/b.png"), "bbbbbb"); },
       {"b.png"},
       false},
      {"replaced by a copy of itself",
       [](Package& p) {
         // The copy is made while a.png still exists, so the two are different files on disk.
         // After the rename, name, size and bytes are as before.
         writeFile(p.path("images/copy"), "aaaa");
         ASSERT_TRUE(QFile::remove(p.path("images/a.png")));
         ASSERT_TRUE(QFile::rename(p.path("images/copy"), p.path("images/a.png")));
       },
       {"a.png"},
       false},
      {"image added", [](Package& p) { writeFile(p.path("images/c.png"), "c"); }, {"c.png"}, true},
      {"image removed", [](Package& p) { QFile::remove(p.path("images/b.png")); }, {}, true},
      {"image renamed",
       [](Package& p) { QFile::rename(p.path("images/a.png"), p.path("images/c.png")); },
       {"c.png"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p;
    const ProjectDigest known = p.settledDigest();
    c.change(p);
    ProjectDigest checked;
    EXPECT_EQ(readsOf(p.dir.path(), known, &checked), c.reads);
    EXPECT_EQ(checked != known, c.seen);
    EXPECT_EQ(checked, p.digest()) << "the same value as a digest that reads every file";
  }
}

TEST(ProjectDigestTest, AFileWhoseStampWasNotSettledIsReadAgain) {
  Package p;
  ProjectDigest known = p.settledDigest();
  ASSERT_TRUE(known.imageFiles.value("a.png").settled);
  // Nothing changes on disk, so the cleared flag alone causes the read. The digests still compare
  // equal afterwards, because equality leaves the flag out.
  known.imageFiles["a.png"].settled = false;
  ProjectDigest checked;
  EXPECT_EQ(readsOf(p.dir.path(), known, &checked), QStringList({"a.png"}));
  EXPECT_EQ(checked, known);
  EXPECT_TRUE(checked.imageFiles.value("a.png").settled);
}

TEST(ProjectDigestTest, AChangeTimeIsPastOnlyAWholeStepOfItsGrainLater) {
  struct Case {
    const char* name;
    std::int64_t changedSeconds, changedNanoseconds, nowSeconds, nowNanoseconds;
    bool past;
  };
  // The step follows from the zeros that end the nanoseconds. A change at 123,456,000 ns counts in
  // microseconds, so 123,456,999 is still within the step and 123,457,000 is past it. Zero
  // nanoseconds need a gap of 2 seconds: 11.9 is not past 10, but 12 is.
  const Case cases[] = {
      {"nanoseconds, same instant", 10, 123'456'789, 10, 123'456'789, false},
      {"nanoseconds, one later", 10, 123'456'789, 10, 123'456'790, true},
      {"nanoseconds, across a second", 10, 999'999'999, 11, 0, true},
      {"microseconds, within the step", 10, 123'456'000, 10, 123'456'999, false},
      {"microseconds, a step later", 10, 123'456'000, 10, 123'457'000, true},
      {"whole seconds, 1.9 s later", 10, 0, 11, 900'000'000, false},
      {"whole seconds, 2 s later", 10, 0, 12, 0, true},
      {"clock behind the file", 10, 500, 9, 999'999'999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        FileStamp::isPast(c.changedSeconds, c.changedNanoseconds, c.nowSeconds, c.nowNanoseconds),
        c.past);
  }
}

TEST(ProjectDigestTest, AWriteGivesTheDigestOfWhatItWroteAndTheNextCheckReadsNothing) {
  QTemporaryDir dir;
  const QString package = dir.filePath("Picture.tess");
  const ProjectDigest written =
      ProjectStore::write(test::everyKindSnapshot(), package, QByteArray("jpeg"));
  EXPECT_EQ(written, ProjectDigest::compute(package));
  EXPECT_EQ(written.imageFiles.size(), QDir(package + "/images").entryList(QDir::Files).size());

  ProjectDigest checked;
  // An empty list means that write returned stamps that were already settled, without a wait in
  // this test.
  EXPECT_EQ(readsOf(package, written, &checked), QStringList());
  EXPECT_EQ(checked, written);

  // Another program rewrites one image with other bytes of the same size and
  // sets its time back.
  const QString image = QDir(package + "/images").filePath(written.imageFiles.keys().front());
  QByteArray bytes = test::fileBytes(image);
  // XOR with a value other than zero is sure to change the byte, and the size stays the same.
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x55);
  rewriteKeepingTime(image, bytes);
  EXPECT_EQ(readsOf(package, written, &checked), QStringList({QFileInfo(image).fileName()}));
  EXPECT_NE(checked, written);
}

TEST(ProjectDigestTest, AReadGivesTheDigestOfThePackageAsRead) {
  QTemporaryDir dir;
  const QString package = dir.filePath("Picture.tess");
  ProjectStore::write(test::everyKindSnapshot(), package);
  // Written before the read, so the digest that read hands back has to cover the folder as it
  // stands, not just the images the manifest names.
  writeFile(package + "/images/.stray", "not named by the manifest");
  std::optional<ProjectDigest> read;
  ProjectStore::read(package, {}, nullptr, &read);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ProjectDigest::compute(package)) << "the stray file counts too";

  // What was read stays the known state: a change after the read is seen.
  const QString image = QDir(package + "/images").filePath(read->imageFiles.keys().front());
  QByteArray bytes = test::fileBytes(image);
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x55);
  rewriteKeepingTime(image, bytes);
  EXPECT_NE(ProjectDigest::compute(package, &*read), *read);
}
