// Where a save or a read of a package through symbolic links really goes.
#include "project/PackageLocation.h"
#include "project/PackageFileError.h"
#include "project/PackageLock.h"
#include "project/PackageSiblingName.h"
#include "project/ProjectStore.h"

#include "ProjectStoreFixtures.h"
#include "support/CaseFoldingView.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;

/// The kernel's own answer: realpath of `path`, or, when nothing stands
/// there yet, realpath of its folder and its name.
QString kernelPath(const QString& path) {
  char resolved[PATH_MAX];
  if (::realpath(QFile::encodeName(path).constData(), resolved))
    return QFile::decodeName(resolved);
  const qsizetype slash = path.lastIndexOf(u'/');
  if (!::realpath(QFile::encodeName(path.left(slash)).constData(), resolved))
    return {};
  return QFile::decodeName(resolved) + path.mid(slash);
}

TEST(PackageLocationTest, LinksResolveWhereTheKernelLeads) {
  struct LinkCase {
    const char* name;
    std::vector<const char*> folders;
    /// Link → its text; "@" stands for the test folder.
    std::vector<std::pair<const char*, const char*>> links;
    const char* chosen;
    /// Where it leads, under the test folder; none when links loop.
    std::optional<const char*> expected;
  };
  const LinkCase cases[] = {
      {"a relative link with .. inside a linked folder",
       {"data/docs", "data/archive/cur.tess", "home/archive/cur.tess"},
       {{"home/Documents", "../data/docs"}, {"data/docs/cur.tess", "../archive/cur.tess"}},
       "home/Documents/cur.tess",
       "data/archive/cur.tess"},
      {".. in the chosen path after a linked folder",
       {"data/docs", "data/cur.tess", "home/cur.tess"},
       {{"home/Documents", "../data/docs"}},
       "home/Documents/../cur.tess",
       "data/cur.tess"},
      {"a new name in a linked folder",
       {"data/docs", "home"},
       {{"home/Documents", "../data/docs"}},
       "home/Documents/new.tess",
       "data/docs/new.tess"},
      {"a chain of relative links across linked folders",
       {"x/y", "c/r.tess", "y/c/r.tess"},
       {{"a", "x/y"}, {"x/y/p.tess", "../q.tess"}, {"x/q.tess", "../c/r.tess"}},
       "a/p.tess",
       "c/r.tess"},
      {"an absolute link to a relative link",
       {"real/deep", "real/p.tess"},
       {{"p.tess", "@/real/deep/mid.tess"}, {"real/deep/mid.tess", "../p.tess"}},
       "p.tess",
       "real/p.tess"},
      {"a link to a name that does not exist yet",
       {"data/docs"},
       {{"home", "data/docs"}, {"data/docs/p.tess", "../later.tess"}},
       "home/p.tess",
       "data/later.tess"},
      {"a loop at the end",
       {},
       {{"a.tess", "b.tess"}, {"b.tess", "a.tess"}},
       "a.tess",
       std::nullopt},
      {"a loop in a folder", {}, {{"loop", "loop"}}, "loop/p.tess", std::nullopt},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    for (const char* folder : c.folders)
      ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromUtf8(folder))));
    for (const auto& [link, text] : c.links) {
      const QString target = QString::fromUtf8(text).replace(u"@"_s, dir.path());
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(dir.filePath(QString::fromUtf8(link))).constData()),
                0);
    }
    const QString chosen = dir.path() + u'/' + QString::fromUtf8(c.chosen);
    if (!c.expected) {
      try {
        PackageLocation::resolve(chosen, FileError::Case::write);
        FAIL() << "a loop resolved";
      } catch (const PackageFileError& error) {
        EXPECT_EQ(error.errorNumber(), ELOOP);
      }
      continue;
    }
    const PackageLocation location = PackageLocation::resolve(chosen, FileError::Case::write);
    const QFileInfo info(chosen);
    if (!info.isSymLink() || info.exists()) {
      EXPECT_EQ(location.path(), kernelPath(chosen));
    }
    EXPECT_EQ(location.path(), kernelPath(dir.filePath(QString::fromUtf8(*c.expected))));
  }
}

TEST(PackageLocationTest, ASaveThroughALinkedFolderReplacesThePackageItOpened) {
  QTemporaryDir dir;
  for (const char* folder : {"data/docs", "data/archive", "home/archive"})
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromUtf8(folder))));
  ProjectStore::write(oneLayerSnapshot(u"Mine"_s, 1), dir.filePath(u"data/archive/cur.tess"_s));
  ProjectStore::write(oneLayerSnapshot(u"Unrelated"_s, 2),
                      dir.filePath(u"home/archive/cur.tess"_s));
  QFile::link(u"../data/docs"_s, dir.filePath(u"home/Documents"_s));
  QFile::link(u"../archive/cur.tess"_s, dir.filePath(u"data/docs/cur.tess"_s));
  const QString chosen = dir.filePath(u"home/Documents/cur.tess"_s);
  EXPECT_EQ(ProjectStore::read(chosen).manifest.layers.value(0).name, u"Mine"_s);
  ProjectStore::write(oneLayerSnapshot(u"Edited"_s, 3), chosen);
  EXPECT_EQ(ProjectStore::read(dir.filePath(u"data/archive/cur.tess"_s)).manifest.layers[0].name,
            u"Edited"_s);
  EXPECT_EQ(ProjectStore::read(dir.filePath(u"home/archive/cur.tess"_s)).manifest.layers[0].name,
            u"Unrelated"_s);
  EXPECT_TRUE(QFileInfo(dir.filePath(u"data/docs/cur.tess"_s)).isSymLink());
  EXPECT_EQ(QDir(dir.filePath(u"home/archive"_s))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"cur.tess"_s});
}

TEST(PackageLocationTest, FoldingIsToldWithASCIILettersAndNamesCompareAsTheFolderDoes) {
  // Hard links stand in for a volume's folding: a name found again under
  // another spelling is one entry for the probe, as on FAT, exFAT or SMB.
  using Folding = PackageLocation::Folding;
  const struct {
    const char* name;
    /// Plain files, then names linked to the first of them.
    QStringList files;
    QStringList links;
    Folding folding;
    /// Whether "café.tess" is one entry with "CAFé.tess", and with "CAFÉ.tess".
    bool asciiVariant;
    bool otherVariant;
  } cases[] = {
      {"a folder that compares names exactly",
       {u".velmora-lock.café.tess"_s},
       {},
       Folding::none,
       false,
       false},
      {"a folder folding ASCII letters only",
       {u".velmora-lock.café.tess"_s},
       {u".VELMORA-LOCK.CAFé.TESS"_s},
       Folding::ascii,
       true,
       false},
      {"a folder folding every letter",
       {u".velmora-lock.café.tess"_s},
       {u".VELMORA-LOCK.CAFé.TESS"_s, u".velmora-lock.cafÉ.tess"_s},
       Folding::all,
       true,
       true},
      {"a folder folding ASCII letters, told without a lock file",
       {u"Notes.txt"_s},
       {u"nOTES.TXT"_s},
       Folding::ascii,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    for (const QString& file : c.files)
      writeBytes(dir.filePath(file), "");
    for (const QString& link : c.links)
      ASSERT_EQ(::link(QFile::encodeName(dir.filePath(c.files[0])).constData(),
                       QFile::encodeName(dir.filePath(link)).constData()),
                0);
    PackageLocation location =
        PackageLocation::resolve(dir.filePath(u"café.tess"_s), FileError::Case::read);
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    location.learnFolding(folder);
    ::close(folder);
    EXPECT_EQ(location.folding, c.folding);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before)
        << "nothing is left of the probe";
    EXPECT_EQ(location.sameName(u"café.tess"_s, u"CAFé.tess"_s), c.asciiVariant);
    EXPECT_EQ(location.sameName(u"café.tess"_s, u"CAFÉ.tess"_s), c.otherVariant);
    // Names too long to fit beside this program's prefixes compare by their
    // keys the same way.
    const QString tail = QString(229, u'n');
    const auto keyOf = [&](const QString& start) {
      return PackageSiblingName::keyFor(start + tail + u".tess"_s);
    };
    EXPECT_EQ(location.sameKey(keyOf(u"café"_s), keyOf(u"CAFé"_s)), c.asciiVariant);
    EXPECT_EQ(location.sameKey(keyOf(u"café"_s), keyOf(u"CAFÉ"_s)), c.otherVariant);
    EXPECT_FALSE(location.sameKey(keyOf(u"café"_s), keyOf(u"tea"_s)));
    // Every spelling of a long name takes one lock file.
    EXPECT_EQ(PackageSiblingName::lockName(keyOf(u"café"_s)),
              PackageSiblingName::lockName(keyOf(u"CAFÉ"_s)));
  }
}

/// The folder at `path`, open, closed at the end of the scope.
struct OpenFolder {
  explicit OpenFolder(const QString& path)
      : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() { ::close(fd); }
  int fd;
};

TEST(PackageLocationTest, FoldingIsToldByTheOtherSpellingsLookupNotByInodeNumbers) {
  // A FUSE view of FAT or exFAT finds "Abc.txt" as "ABC.TXT" with an inode
  // number of its own. The lookups are real (a hard link stands in for the
  // folding); only the numbers they report differ by spelling.
  using Folding = PackageLocation::Folding;
  const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(u"p.tess"_s));
  const QString upper = testing::asciiCaseSwapped(lock);
  const struct {
    const char* name;
    /// Whether the other spelling is a hard link of the lock file, or a
    /// file of its own that the lookups report with the lock's size, mode,
    /// link count and times.
    bool linked;
    Folding folding;
  } cases[] = {
      {"one entry under two spellings", true, Folding::ascii},
      {"two files alike but for their inode numbers", false, Folding::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    writeBytes(dir.filePath(lock), "");
    if (c.linked)
      ASSERT_EQ(::link(QFile::encodeName(dir.filePath(lock)).constData(),
                       QFile::encodeName(dir.filePath(upper)).constData()),
                0);
    else
      writeBytes(dir.filePath(upper), "");
    PackageLocation location =
        PackageLocation::resolve(dir.filePath(u"p.tess"_s), FileError::Case::read);
    const QByteArray lockName = QFile::encodeName(lock);
    location.lookUp = [&](int folder, const QByteArray& name, struct stat& status) {
      if (PackageLocation::lookUpEntry(folder, name, status) != 0)
        return -1;
      if (name == lockName)
        return 0;
      // Every other spelling: what the lock file reports, but for the
      // inode number.
      const ino_t own = status.st_ino;
      if (PackageLocation::lookUpEntry(folder, lockName, status) != 0)
        return -1;
      status.st_ino = own == status.st_ino ? own + 1 : own;
      return 0;
    };
    // A folding volume lists its one entry under one spelling.
    location.list = [&](int folder) {
      QStringList entries = PackageLocation::listEntries(folder);
      if (c.linked)
        entries.removeAll(upper);
      return entries;
    };
    const OpenFolder folder(dir.path());
    location.learnFolding(folder.fd);
    EXPECT_EQ(location.folding, c.folding);
    EXPECT_EQ(location.sameName(u"p.tess"_s, u"P.TESS"_s), c.folding != Folding::none);
  }
}

TEST(PackageLocationTest, NamesDifferingInCaseListedSideBySideAreNoFolding) {
  // A folder that compares names exactly holding "photos" and "PHOTOS"
  // alike but for their inode numbers, as two empty folders made in one
  // tick of the clock are: every folder has two links, files one, and
  // neither makes them one entry while the listing holds both.
  using Folding = PackageLocation::Folding;
  const struct {
    const char* name;
    bool folders;
  } cases[] = {
      {"two empty folders", true},
      {"two empty files", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    for (const QString& name : {u"photos"_s, u"PHOTOS"_s}) {
      if (c.folders)
        ASSERT_TRUE(QDir().mkdir(dir.filePath(name)));
      else
        writeBytes(dir.filePath(name), "");
    }
    PackageLocation location =
        PackageLocation::resolve(dir.filePath(u"p.tess"_s), FileError::Case::write);
    // Each spelling answers what "photos" answers, but for its inode number.
    location.lookUp = [&](int folder, const QByteArray& name, struct stat& status) {
      if (PackageLocation::lookUpEntry(folder, name, status) != 0)
        return -1;
      const ino_t own = status.st_ino;
      if (PackageLocation::lookUpEntry(folder, "photos", status) != 0)
        return -1;
      status.st_ino = own;
      return 0;
    };
    const OpenFolder folder(dir.path());
    location.learnFolding(folder.fd);
    EXPECT_EQ(location.folding, Folding::none);
    EXPECT_FALSE(location.sameName(u"p.tess"_s, u"P.TESS"_s));
  }
}

TEST(PackageLocationTest, ReadsAndSavesGoToTheSpellingTheFolderLists) {
  // A FUSE view of a folding volume that gives each spelling a node of its
  // own finds "p.tess" as "P.TESS" too, as a node that keeps what it showed
  // once and hears of no change: here a stale copy the folder does not
  // list.
  QTemporaryDir dir;
  const QString listed = dir.filePath(u"p.tess"_s);
  const QString typed = dir.filePath(u"P.TESS"_s);
  ProjectStore::write(oneLayerSnapshot(u"Stale"_s, 1), typed);
  ProjectStore::write(oneLayerSnapshot(u"Listed"_s, 2), listed);
  {
    const testing::OneNodePerNameView view({.hidden = {u"P.TESS"_s}});
    EXPECT_EQ(ProjectStore::listedPath(typed), listed);
    EXPECT_EQ(ProjectStore::listedPath(listed), listed);
    QString readPath;
    EXPECT_EQ(ProjectStore::read(typed, {}, nullptr, nullptr, &readPath).manifest.layers[0].name,
              u"Listed"_s);
    EXPECT_EQ(readPath, listed);
    QString writtenPath;
    ProjectStore::write(oneLayerSnapshot(u"Saved"_s, 3), typed, std::nullopt, {}, nullptr,
                        &writtenPath);
    EXPECT_EQ(writtenPath, listed);
  }
  // Seen as the disk holds them: the save went to the listed entry.
  EXPECT_EQ(ProjectStore::read(listed).manifest.layers[0].name, u"Saved"_s);
  EXPECT_EQ(ProjectStore::read(typed).manifest.layers[0].name, u"Stale"_s);
}

TEST(PackageLocationTest, FoldingIsToldByTheListingWhateverTimesTheOtherSpellingShows) {
  // Right after another process took the package's lock, a FUSE view of
  // exFAT shows the lock file's other spelling with the times it kept from
  // before: the listing, which holds one spelling, tells one entry. Two
  // files listed side by side stay two, whatever their times.
  using Folding = PackageLocation::Folding;
  const struct {
    const char* name;
    bool twoFiles;
    Folding folding;
  } cases[] = {
      {"one entry whose other spelling shows older times", false, Folding::ascii},
      {"two files listed side by side", true, Folding::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(u"p.tess"_s));
    if (c.twoFiles)
      writeBytes(dir.filePath(testing::asciiCaseSwapped(lock)), "");
    const testing::OneNodePerNameView view({.staleTimes = true});
    const OpenFolder folder(dir.path());
    const PackageLock other(folder.fd, PackageSiblingName::keyFor(u"p.tess"_s),
                            PackageLock::Mode::exclusive, std::chrono::milliseconds(0), path);
    if (c.twoFiles) {
      // Made a second apart, as the view would show them.
      struct stat status {};
      ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(lock)).constData(), &status), 0);
      const timespec earlier[2] = {{status.st_atim.tv_sec - 1, 0}, {status.st_mtim.tv_sec - 1, 0}};
      ASSERT_EQ(::utimensat(folder.fd,
                            QFile::encodeName(testing::asciiCaseSwapped(lock)).constData(), earlier,
                            0),
                0);
    }
    PackageLocation location = PackageLocation::resolve(path, FileError::Case::read);
    location.learnFolding(folder.fd);
    EXPECT_EQ(location.folding, c.folding);
  }
}

TEST(PackageLocationTest, LettersThatFoldToSeveralAreAskedOfTheFolder) {
  // "straße" is "STRASSE" only on a volume that folds by full Unicode case
  // folding. Asked of the package when its name has such letters, else of a
  // probe named with them when the folder holds a name that folds fully to
  // the package's.
  using Folding = PackageLocation::Folding;
  using Folds = testing::OneNodePerNameView::Folds;
  const struct {
    const char* name;
    Folds folds;
    QString standing;
    QString chosen;
    Folding folding;
    /// Whether the chosen name is the standing entry.
    bool oneEntry;
  } cases[] = {
      {"the package itself, fully folding", Folds::full, u"straße.tess"_s, u"straße.tess"_s,
       Folding::full, true},
      {"the package itself, folding ASCII letters", Folds::ascii, u"straße.tess"_s,
       u"straße.tess"_s, Folding::ascii, true},
      {"a probe, fully folding", Folds::full, u"straße.tess"_s, u"STRASSE.tess"_s, Folding::full,
       true},
      {"a probe, folding ASCII letters", Folds::ascii, u"straße.tess"_s, u"STRASSE.tess"_s,
       Folding::ascii, false},
      {"a ligature, fully folding", Folds::full, u"ﬁle.tess"_s, u"FILE.tess"_s, Folding::full,
       true},
      {"nothing to ask", Folds::full, u"plain.tess"_s, u"PLAIN.tess"_s, Folding::ascii, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ProjectStore::write(oneLayerSnapshot(u"Standing"_s, 1), dir.filePath(c.standing));
    const testing::OneNodePerNameView view({.folds = c.folds});
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    PackageLocation location =
        PackageLocation::resolve(dir.filePath(c.chosen), FileError::Case::write);
    const OpenFolder folder(dir.path());
    location.learnFolding(folder.fd);
    EXPECT_EQ(location.folding, c.folding);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before)
        << "nothing is left of the probe";
    EXPECT_EQ(location.entryIn(folder.fd), c.oneEntry ? c.standing : c.chosen);
    EXPECT_EQ(location.sameName(c.standing, c.chosen), c.oneEntry);
  }
}

TEST(PackageLocationTest, NamesEqualUnderFullCaseFoldingShareOneLockFileName) {
  const QString longTail = QString(230, u'n');
  const struct {
    const char* name;
    QString a;
    QString b;
  } shared[] = {
      {"ß and SS", u"straße.tess"_s, u"STRASSE.tess"_s},
      {"capital ẞ and ss", u"STRAẞE.tess"_s, u"strasse.tess"_s},
      {"a ligature", u"ﬁle.tess"_s, u"FILE.tess"_s},
      {"Greek with iota below", u"ᾳ.tess"_s, u"ΑΙ.tess"_s},
      {"long names", longTail + u"ß.tess"_s, longTail + u"SS.tess"_s},
  };
  for (const auto& c : shared) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackageSiblingName::lockName(PackageSiblingName::keyFor(c.a)),
              PackageSiblingName::lockName(PackageSiblingName::keyFor(c.b)));
  }
  // Every other name keeps the lock file name earlier versions of this
  // program take, so that they and this one still exclude each other.
  const QString deseret = QString::fromUtf8("\xF0\x90\x90\x80.tess");
  for (const QString& name : {u"Photo.tess"_s, u"Café.tess"_s, u"ΟΔΌΣ.tess"_s, u"ᏣᎳᎩ.tess"_s,
                              u"ꭰꭱ.tess"_s, u"Ǆ.tess"_s, deseret}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(PackageSiblingName::lockName(PackageSiblingName::keyFor(name)),
              u".velmora-lock."_s + name.toCaseFolded());
  }
}

TEST(PackageLocationTest, ALongNameOfLettersBeyondASCIIIsProbedWithAShortName) {
  // A name of 253 to 255 bytes, all of it Cyrillic or Deseret letters but
  // the extension, on
  // volumes that fold ASCII letters (a hard link of the lock file's other
  // spelling). One that folds every letter (its lookups answer for any case
  // of a name's letters, as SMB does) must find the probe again; one that
  // folds ASCII only must not; one that cannot answer for the probe's
  // other spelling leaves the question open, and a case variant counts as
  // the same name.
  using Folding = PackageLocation::Folding;
  enum class Volume { foldsEveryLetter, foldsAsciiOnly, cannotAnswer };
  const struct {
    const char* name;
    Volume volume;
    Folding folding;
  } cases[] = {
      {"a volume folding every letter", Volume::foldsEveryLetter, Folding::all},
      {"a volume folding ASCII letters only", Volume::foldsAsciiOnly, Folding::ascii},
      {"a volume that cannot answer", Volume::cannotAnswer, Folding::all},
  };
  // Cyrillic letters, and Deseret letters, which lie beyond the Basic
  // Multilingual Plane (two UTF-16 units each).
  const QString deseretSmall = QString::fromUtf8("\xF0\x90\x90\xA8");
  const QString deseretCapital = QString::fromUtf8("\xF0\x90\x90\x80");
  const struct {
    QString name;
    QString variant;
  } names[] = {
      {QString(125, u'я') + u".tess"_s, QString(125, u'Я') + u".tess"_s},
      {deseretSmall.repeated(62) + u".tess"_s, deseretCapital.repeated(62) + u".tess"_s},
  };
  for (const auto& [name, variant] : names)
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(name.left(2).toStdString());
      ASSERT_GE(QFile::encodeName(name).size(), 253);
      const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(name));
      QTemporaryDir dir;
      writeBytes(dir.filePath(lock), "");
      ASSERT_EQ(
          ::link(QFile::encodeName(dir.filePath(lock)).constData(),
                 QFile::encodeName(dir.filePath(testing::asciiCaseSwapped(lock))).constData()),
          0);
      PackageLocation location =
          PackageLocation::resolve(dir.filePath(name), FileError::Case::read);
      QStringList probes;
      location.lookUp = [&](int folder, const QByteArray& spelled, struct stat& status) {
        const QString asked = QFile::decodeName(spelled);
        if (asked.startsWith(u".velmora-save."_s))
          probes << asked;
        if (c.volume == Volume::foldsAsciiOnly)
          return PackageLocation::lookUpEntry(folder, spelled, status);
        for (const QString& entry : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden)) {
          if (entry.toCaseFolded() != asked.toCaseFolded())
            continue;
          if (c.volume == Volume::cannotAnswer && entry != asked && !probes.isEmpty()) {
            errno = EIO;
            return -1;
          }
          return PackageLocation::lookUpEntry(folder, QFile::encodeName(entry), status);
        }
        errno = ENOENT;
        return -1;
      };
      const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
      const OpenFolder folder(dir.path());
      location.learnFolding(folder.fd);
      EXPECT_EQ(location.folding, c.folding);
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before)
          << "nothing is left of the probe";
      EXPECT_EQ(location.sameName(name, variant), c.folding == Folding::all);
      EXPECT_FALSE(probes.isEmpty()) << "the probe was made and asked";
      for (const QString& probe : probes)
        EXPECT_LT(QFile::encodeName(probe).size(), 64) << probe.toStdString();
    }
}

} // namespace
} // namespace velmora
