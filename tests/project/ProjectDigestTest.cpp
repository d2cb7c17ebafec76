#include "project/ProjectDigest.h"

#include "platform/FileError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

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
};

} // namespace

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
  const Case cases[] = {
      {"nothing", [](Package&) {}, false},
      {"manifest rewritten", [](Package& p) { writeFile(p.path("manifest.json"), "{}"); }, true},
      {"image renamed",
       [](Package& p) { QFile::rename(p.path("images/a.png"), p.path("images/c.png")); }, true},
      {"image added", [](Package& p) { writeFile(p.path("images/c.png"), "c"); }, true},
      {"image removed", [](Package& p) { QFile::remove(p.path("images/b.png")); }, true},
      {"image grown", [](Package& p) { writeFile(p.path("images/a.png"), "aaaaa"); }, true},
      {"same size and time, other bytes",
       [](Package& p) {
         QFile file(p.path("images/a.png"));
         const QDateTime modified = QFileInfo(file).lastModified();
         writeFile(p.path("images/a.png"), "abcd");
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
       },
       true},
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
  EXPECT_THROW(failing.waitForFinished(), FileError);
}
