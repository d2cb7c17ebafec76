// The package lock: which file it locks, when its file goes, and what a wait that runs out says.
#include "project/PackageLock.h"

#include "project/PackageBusyError.h"
#include "project/PackageSiblingName.h"

#include "ProjectStoreFixtures.h"
#include "platform/FileDescriptor.h"
#include "support/NodePerNameVolume.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;
using Mode = PackageLock::Mode;

constexpr std::chrono::milliseconds lockFileWait{50};

QStringList namesIn(const QString& folder) {
  QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  entries.sort();
  return entries;
}

/// The inode number of the file at `path`; 0 when there is none.
ino_t inodeAt(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

/// The message of the PackageBusyError that taking the lock of `package`
/// throws; empty when the lock is taken.
QString busyMessage(int folder, const QString& package, Mode mode, const QString& path) {
  try {
    const PackageLock lock(folder, package, mode, lockFileWait, path);
  } catch (const PackageBusyError& error) {
    return error.message();
  }
  return {};
}

TEST(PackageLockTest, ALockFileMadeThroughAHardLinkExcludesASecondOpenerOfItsName) {
  // A new lock file is written under a temporary name and linked to its
  // own. On a passthrough FUSE volume (bindfs) the linked name opens a node
  // of its own, which is the one every other process opens and locks.
  for (const bool nodePerName : {false, true}) {
    SCOPED_TRACE(nodePerName ? "a node for each name" : "one node for both names");
    QTemporaryDir dir;
    std::optional<testing::NodePerNameVolume> volume;
    if (nodePerName)
      volume.emplace();
    const QString path = dir.filePath(u"p.tess"_s);
    const QString lockFile = dir.filePath(u".velmora-lock.p.tess"_s);
    const FileDescriptor folder(
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    {
      const PackageLock first(folder.get(), u"p.tess"_s, Mode::exclusive, lockFileWait, path);
      ASSERT_TRUE(first.held());
      if (volume) {
        ASSERT_EQ(volume->links(), 1);
      }
      const ino_t held = inodeAt(lockFile);
      ASSERT_NE(held, ino_t(0));
      for (const Mode mode : {Mode::exclusive, Mode::shared}) {
        SCOPED_TRACE(mode == Mode::exclusive ? "a save" : "a read");
        EXPECT_EQ(busyMessage(folder.get(), u"p.tess"_s, mode, path),
                  PackageBusyError(PackageBusyError::Case::saving, path).message());
        // The attempt left the lock file the first holds at its name.
        EXPECT_EQ(inodeAt(lockFile), held);
      }
      // A sweep of leftovers takes it neither.
      EXPECT_EQ(PackageLock::tryExclusive(folder.get(), u"p.tess"_s), nullptr);
      EXPECT_EQ(inodeAt(lockFile), held);
      EXPECT_EQ(namesIn(dir.path()), QStringList{u".velmora-lock.p.tess"_s});
    }
    // Let go, the lock file went with its holder and the lock is free.
    EXPECT_EQ(namesIn(dir.path()), QStringList());
    EXPECT_EQ(busyMessage(folder.get(), u"p.tess"_s, Mode::exclusive, path), QString());
  }
}

TEST(PackageLockTest, ALockFileLeftBehindIsTakenAndRemovedOnlyWhenThisProgramMadeIt) {
  // The lock file of a holder that was killed: the next holder uses it and
  // removes it when it holds the marker, with or without a package's name
  // after it; any other file of that name is the user's and stays as it is.
  const struct {
    const char* name;
    QByteArray bytes;
    bool removed;
  } cases[] = {
      {"the marker", PackageLock::marker, true},
      {"the marker and a spelling of the name", PackageLock::marker + QByteArray("P.TESS"), true},
      {"the marker and a path", PackageLock::marker + QByteArray("a/P.TESS"), false},
      {"the marker and more than a name", PackageLock::marker + QByteArray(300, 'p'), false},
      {"the user's notes", "call the printer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(u".velmora-lock.p.tess"_s);
    writeBytes(lockFile, c.bytes);
    const FileDescriptor folder(
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(PackageLock::isMarked(folder.get(), u"p.tess"_s), c.removed);
    {
      const PackageLock lock(folder.get(), u"p.tess"_s, Mode::exclusive, lockFileWait,
                             dir.filePath(u"p.tess"_s));
      EXPECT_TRUE(lock.held());
    }
    EXPECT_EQ(QFileInfo::exists(lockFile), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(fileBytes(lockFile), c.bytes);
    }
  }
}

TEST(PackageLockTest, AWaitThatRunsOutNamesTheSpellingBeingSaved) {
  // Every spelling of a name takes one lock file: a save or read kept
  // waiting by a save of another spelling names that one. The lock file
  // records a spelling other than its own name's, which most names are not.
  const struct {
    const char* name;
    QString holder;
    Mode holding;
    QString waiter;
    /// What the lock file holds after the marker while the holder holds it.
    QByteArray record;
    /// Empty: the message of a plain busy package.
    QString named;
  } cases[] = {
      {"a capital waits for a small letter", u"a.tess"_s, Mode::exclusive, u"A.tess"_s, "",
       u"a.tess"_s},
      {"a small letter waits for a capital", u"A.tess"_s, Mode::exclusive, u"a.tess"_s, "A.tess",
       u"A.tess"_s},
      {"two capitalised spellings", u"A.TESS"_s, Mode::exclusive, u"A.tess"_s, "A.TESS",
       u"A.TESS"_s},
      {"the same spelling", u"A.tess"_s, Mode::exclusive, u"A.tess"_s, "A.tess", QString()},
      {"a letter beyond ASCII", u"CAFÉ.tess"_s, Mode::exclusive, u"café.tess"_s,
       QFile::encodeName(u"CAFÉ.tess"_s), u"CAFÉ.tess"_s},
      {"a long name", QString(230, u'N') + u".tess"_s, Mode::exclusive,
       QString(230, u'n') + u".tess"_s, QFile::encodeName(QString(230, u'N') + u".tess"_s),
       QString(230, u'N') + u".tess"_s},
      {"a read holds it", u"A.tess"_s, Mode::shared, u"a.tess"_s, "A.tess", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString waiterPath = dir.filePath(c.waiter);
    const FileDescriptor folder(
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A lock file a killed save of yet another spelling left, recording it.
    const QString lockFile =
        dir.filePath(PackageSiblingName::lockName(PackageSiblingName::keyFor(c.holder)));
    writeBytes(lockFile, PackageLock::marker + QByteArray("a.TESS"));
    const PackageLock held(folder.get(), c.holder, c.holding, lockFileWait, dir.filePath(c.holder));
    if (c.holding == Mode::exclusive) {
      EXPECT_EQ(fileBytes(lockFile), PackageLock::marker + c.record);
    }
    const PackageBusyError::Case busy = c.holding == Mode::exclusive
                                            ? PackageBusyError::Case::saving
                                            : PackageBusyError::Case::opening;
    const QString expected = c.named.isEmpty()
                                 ? PackageBusyError(busy, waiterPath).message()
                                 : PackageBusyError::otherSpelling(c.waiter, c.named).message();
    EXPECT_EQ(busyMessage(folder.get(), c.waiter, Mode::exclusive, waiterPath), expected);
    if (c.holding == Mode::exclusive) {
      EXPECT_EQ(busyMessage(folder.get(), c.waiter, Mode::shared, waiterPath), expected);
    }
  }
}

} // namespace
} // namespace velmora
