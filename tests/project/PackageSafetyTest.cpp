// Saves that meet other processes, links, the user's own files and kills.
#include "project/PackageBusyError.h"
#include "project/PackageFileError.h"
#include "project/PackageLocation.h"
#include "project/PackageLock.h"
#include "project/PackageSiblingName.h"
#include "project/PackageTargetError.h"
#include "project/PackageUnsyncedError.h"
#include "project/ProjectDigest.h"
#include "project/ProjectStore.h"

#include "ProjectStoreFixtures.h"
#include "support/FolderLimits.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;
using Target = PackageTargetError::Case;

// The lock wait for locks these tests take themselves and for saves and reads that are expected to
// run out. Each call that meets a held lock costs the run about this long, so it is kept to a
// fraction of a second.
constexpr std::chrono::milliseconds shortWait{150};

/// Runs of the stress tests: small in CTest, VELMORA_STRESS=1 for the runs
/// by hand (counts printed).
int stressCount(int quick, int full) {
  // Only the first character counts: "1" and "10" both choose the full run, while an unset or
  // empty variable, or "0", chooses the quick one.
  const char* stress = std::getenv("VELMORA_STRESS");
  return stress && *stress == '1' ? full : quick;
}

QStringList entriesOf(const QString& folder) {
  // Hidden is needed because the siblings under test begin with a dot, and System because a link
  // whose target is gone would otherwise not be listed.
  QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // The tests compare whole lists and take front() and back(), so the order must be fixed. It goes
  // by character code: ".velmora-lock…" comes before ".velmora-save…", and both come before
  // "p.tess".
  entries.sort();
  return entries;
}

// The eight-character part is fixed, so the same kind, pid and package give the same name each
// time. A test that needs two leftovers of one kind, pid and package must build the second name
// itself, with another part.
QString siblingName(PackageSiblingName::Kind kind, pid_t pid, const QString& package) {
  return PackageSiblingName{kind, pid, u"Ab12Cd34"_s, PackageSiblingName::keyFor(package)}.text();
}

/// Runs `body` in a child process and gives its wait status.
int inChild(const std::function<void()>& body) {
  // The child is a copy of the whole test process. It has to leave through _exit: returning would
  // run the rest of the test a second time and let the copied QTemporaryDir delete the folder the
  // parent is still looking at.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120); // a stuck child ends, and the test reports it, instead of hanging the run
    // An exception must not travel into the copied test runner, so it becomes exit status 3.
    // Callers assert WIFSIGNALED, so a body that throws and a body that runs to its end without
    // being killed both fail the test.
    try {
      body();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Reads through ProjectStore with default options, so it takes the package's lock and, like any
// read, puts back a package left aside. A test that wants to see the name missing must look before
// calling this. A package without layers gives an empty name.
QString layerName(const QString& path) {
  return ProjectStore::read(path).manifest.layers.value(0).name;
}

/// Memory shared with forked children.
template <typename T> struct Shared {
  // T has to hold all its data in itself: a pointer to memory a child allocates means nothing in
  // the parent. Values that several processes change at once must be atomic.
  T* value;
  Shared() {
    // MAP_SHARED makes a write in one process visible in the others; ordinary memory would be
    // copied at the fork and the child's counts lost. The object must therefore be created before
    // the fork.
    void* memory =
        ::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // The parentheses value-initialise T, so counters and flags start at zero and false.
    value = new (memory) T();
  }
  // Runs in the parent alone, since the children of these tests end by _exit or by a signal and so
  // never unwind their stack.
  ~Shared() {
    value->~T();
    ::munmap(value, sizeof(T));
  }
  T* operator->() { return value; }
};

// One name is made, written as text and parsed again, and each part must survive the round trip.
// Then come near misses, which matter because a name that parses marks something a later save may
// remove.
TEST(PackageSiblingNameTest, NamesParseBackAndNothingElseDoes) {
  const PackageSiblingName made =
      PackageSiblingName::fresh(PackageSiblingName::Kind::aside, u"p.tess"_s);
  const std::optional<PackageSiblingName> parsed = PackageSiblingName::parse(made.text());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, PackageSiblingName::Kind::aside);
  EXPECT_EQ(parsed->pid, ::getpid());
  EXPECT_EQ(parsed->key, u"p.tess"_s);
  // The text begins with the kind's prefix and the pid in decimal, for example
  // ".velmora-old.4711." for process 4711. The sweep of leftovers depends on finding the pid
  // there.
  EXPECT_TRUE(made.text().startsWith(u".velmora-old."_s + QString::number(::getpid()) + u'.'));
  // Each name breaks one rule or more: a user's own suffix after the package name, no package
  // part, an empty or non-numeric pid, seven characters instead of eight, a dash among the eight,
  // "." as the package, the lock file's prefix, and no leading dot.
  for (const char* name :
       {".p.tess.backup", ".p.tess.Xy12Zw", ".p.tess.old-Backup", ".p.tess.drafts",
        ".velmora-save.12.Ab12Cd34", ".velmora-save..Ab12Cd34.p.tess",
        ".velmora-save.x1.Ab12Cd34.p.tess", ".velmora-save.12.Ab12Cd3.p.tess",
        ".velmora-save.12.Ab12-d34.p.tess", ".velmora-save.12.Ab12Cd34..", ".velmora-lock.p.tess",
        "velmora-save.12.Ab12Cd34.p.tess"})
    EXPECT_FALSE(PackageSiblingName::parse(QString::fromUtf8(name))) << name;
  // A name too long to fit beside the prefix is keyed by its digest.
  const QString longName = QString(240, u'n') + u".tess"_s;
  // 240 letters and ".tess" make 245 bytes. Even the shortest prefix, such as
  // ".velmora-save.1.Ab12Cd34.", adds 25 and gives 270, which is over the 255 bytes a file name
  // may take. The "~" tells such a digest key from a plain name.
  const QString key = PackageSiblingName::keyFor(longName);
  EXPECT_TRUE(key.startsWith(u'~'));
  EXPECT_LE(
      QFile::encodeName(PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, key).text())
          .size(),
      255);
}

// Two spellings may have different keys, but lockName must bring them to one name. If it did not,
// saves of "p.tess" and "P.TESS" would lock different files and not exclude each other on a volume
// that ignores case.
TEST(PackageSiblingNameTest, EverySpellingOfANameTakesOneLockFileThatFits) {
  // "Ⱥ" takes two bytes and its folded form "ⱥ" three: a name of them fits
  // a short key, but not a lock file's name once folded, while the folded
  // spelling makes a long key. Both take the one lock file named by the
  // digest of the folded name.
  const QString folds = QString(108, QChar(0x023A)) + u".tess"_s;
  // The first name takes 108 × 2 + 5 = 221 bytes and this one 108 × 3 + 5 = 329. With the 14 bytes
  // of ".velmora-lock." in front, the folded form would need 343, so the lock's name has to fall
  // back on the digest.
  const QString folded = QString(108, QChar(0x2C65)) + u".tess"_s;
  // These two assertions check the premise of the last case: one spelling has a plain key and the
  // other a digest key. If the length limit of keys moved, the case would no longer test the
  // crossing between the two.
  ASSERT_FALSE(PackageSiblingName::keyFor(folds).startsWith(u'~'));
  ASSERT_TRUE(PackageSiblingName::keyFor(folded).startsWith(u'~'));
  // Letters beyond the Basic Multilingual Plane take two UTF-16 units each in a QString, so
  // folding one unit at a time would miss their case; that row guards against it.
  const struct {
    const char* name;
    QString spelling;
    QString other;
  } cases[] = {
      {"ASCII letters", u"p.tess"_s, u"P.TESS"_s},
      {"letters beyond ASCII", u"café.tess"_s, u"CAFÉ.tess"_s},
      {"letters beyond the Basic Multilingual Plane", QString::fromUtf8("\xF0\x90\x90\x80.tess"),
       QString::fromUtf8("\xF0\x90\x90\xA8.tess")},
      {"a long name", QString(240, u'n') + u".tess"_s, QString(240, u'N') + u".tess"_s},
      {"a name that folds too long for a lock file's name", folds, folded},
  };
  // Nothing is written to disk here: the names are only computed. That is why a spelling of 329
  // bytes, which no folder could hold, can still be tried as input.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(c.spelling));
    EXPECT_EQ(PackageSiblingName::lockName(PackageSiblingName::keyFor(c.other)), lock);
    EXPECT_LE(QFile::encodeName(lock).size(), 255);
    // The lock file's name gives back the part it was named by.
    EXPECT_EQ(PackageSiblingName::lockPart(*PackageSiblingName::lockKey(lock)),
              *PackageSiblingName::lockKey(lock));
  }
  // The loop alone would also pass if lockName gave one name to all packages, which would make
  // unrelated saves wait for each other. This rules that out.
  EXPECT_NE(PackageSiblingName::lockName(PackageSiblingName::keyFor(u"p.tess"_s)),
            PackageSiblingName::lockName(PackageSiblingName::keyFor(u"q.tess"_s)));
}

TEST(PackageSafetyTest, TheUsersHiddenSiblingsAreUntouchedAfterTenSaves) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  // These resemble leftovers of a save of p.tess closely enough that a sweep going by the
  // ".p.tess." prefix would delete them. Each is a folder with an images folder inside, as a
  // package has, so the contents do not give them away either.
  for (const char* name : {".p.tess.backup", ".p.tess.drafts", ".p.tess.old-Backup",
                           ".p.tess.Xy12Zw", ".p.tess.old-Ab12Cd"}) {
    QDir().mkpath(dir.filePath(QString::fromUtf8(name)) + u"/images"_s);
    writeBytes(dir.filePath(QString::fromUtf8(name)) + u"/notes.txt"_s, name);
  }
  writeBytes(dir.filePath(u".p.tess.bak"_s), "a file");
  // Just the lock prefix, with no package part after it, and contents that are not the marker.
  writeBytes(dir.filePath(u".velmora-lock"_s), "not a lock of ours");
  // The middle part has five characters instead of eight, so the name does not parse as a save's
  // temporary, although its prefix, pid and package fit.
  QDir().mkdir(dir.filePath(u".velmora-save.1.short.p.tess"_s));
  // Taken before the first save, so it holds the user's items alone and can be compared with what
  // is left once the package is filtered out.
  auto before = treeOf(dir.path());
  for (int i = 0; i < 10; ++i) {
    ProjectStore::WriteOptions options;
    // Odd rounds swap by two renames through an aside name, even rounds take the normal way. Each
    // has its own clean-up, and both run five times.
    options.forceMoveAside = i % 2 == 1;
    ProjectStore::write(oneLayerSnapshot(u"Save "_s + QString::number(i), i + 1), path,
                        std::nullopt, options);
    EXPECT_EQ(layerName(path), u"Save "_s + QString::number(i));
  }
  std::map<QString, QByteArray> after = treeOf(dir.path());
  // The user's items all begin with a dot, so dropping what starts with "p.tess" removes the
  // package and its contents and cannot hide a loss among them.
  std::erase_if(after, [](const auto& entry) { return entry.first.startsWith(u"p.tess"_s); });
  EXPECT_EQ(after, before);
}

// One folder holds leftovers of several kinds, and a single save of p.tess sweeps it. What decides
// is the kind, whether the pid still runs, whether the package's lock is free and, for a package
// moved aside, whether its stamp shows that it was replaced.
TEST(PackageSafetyTest, LeftoversOfEndedProcessesGoAndOthersStay) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Before"_s), path);
  const pid_t ended = endedProcess();
  // Makes a leftover tree with a link to /etc inside. Removing the tree must remove the link
  // itself and not follow it; the check of /etc near the end of the test is there for this.
  const auto make = [&](PackageSiblingName::Kind kind, pid_t pid, const QString& package) {
    const QString name = siblingName(kind, pid, package);
    QDir().mkpath(dir.filePath(name) + u"/images"_s);
    QFile::link(u"/etc"_s, dir.filePath(name) + u"/images/link"_s);
    return name;
  };
  using Kind = PackageSiblingName::Kind;
  // The previous version of the package saved over (its save stamped it
  // with the digest of the package it put at the name), and copies that
  // are not: one of the same document without that stamp, one of another
  // document, one that holds no manifest.
  const QString ownAside =
      PackageSiblingName{Kind::aside, ended,
                         PackageSiblingName::stampOf(ProjectDigest::compute(path).value),
                         u"p.tess"_s}
          .text();
  // Its name carries the digest of "Before", which stands at p.tess until the save of "After"
  // below. The stamp must be computed before that save, or it would no longer describe the package
  // that replaced this one.
  ProjectStore::write(oneLayerSnapshot(u"Older"_s), dir.filePath(ownAside));
  const QString unstampedAside =
      PackageSiblingName{Kind::aside, ended, u"Vv33Uu44"_s, u"p.tess"_s}.text();
  // It has the same document and an ended pid, but an eight-character part that is no stamp of the
  // package at the name. Nothing proves that it was replaced, so it must stay.
  ProjectStore::write(oneLayerSnapshot(u"Older"_s), dir.filePath(unstampedAside));
  ProjectSnapshot stranger = oneLayerSnapshot(u"Stranger"_s);
  // Another document's id: this copy belongs to a different project that once had the name, and
  // removing it would lose that project.
  stranger.manifest.documentID = projectID(98);
  const QString strangerAside =
      PackageSiblingName{Kind::aside, ended, u"Zz98Yy76"_s, u"p.tess"_s}.text();
  ProjectStore::write(stranger, dir.filePath(strangerAside));
  const QString bareAside =
      PackageSiblingName{Kind::aside, ended, u"Xx11Ww22"_s, u"p.tess"_s}.text();
  // Just an images folder, so there is no manifest to tell whose package it was. When in doubt,
  // the sweep keeps it.
  QDir().mkpath(dir.filePath(bareAside) + u"/images"_s);
  const QString ownTemporary = make(Kind::temporary, ended, u"p.tess"_s);
  // q.tess is not the package being saved, yet its abandoned temporary goes too: the sweep covers
  // the whole folder, not one name.
  const QString otherTemporary = make(Kind::temporary, ended, u"q.tess"_s);
  // A moved-aside package whose name is empty is the only copy: it stays.
  const QString otherAside = make(Kind::aside, ended, u"q.tess"_s);
  // A process that is still running.
  const pid_t running = ::fork();
  // The child has to stay alive until the save below is over, because the sweep decides by whether
  // the pid in the name still runs. It is killed only after that.
  if (running == 0) {
    ::alarm(120); // ends even when the test fails before it kills it
    ::pause();
    ::_exit(0);
  }
  const QString runningTemporary = make(Kind::temporary, running, u"p.tess"_s);
  // A package another process holds the lock of.
  const QString lockedTemporary = make(Kind::temporary, ended, u"r.tess"_s);
  const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
  {
    const PackageLock held(folder, u"r.tess"_s, PackageLock::Mode::exclusive, shortWait, path);
    // The save that does the sweeping. It runs while r.tess is locked, so r.tess's temporary stays
    // although the process in its name has ended: a held lock outweighs a dead pid.
    ProjectStore::write(oneLayerSnapshot(u"After"_s), path);
  }
  ::close(folder);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  // The lock file of r.tess is not expected here, because `held` has gone out of scope by now and
  // took its file with it.
  QStringList expected{u"p.tess"_s,    otherAside,    runningTemporary, lockedTemporary,
                       unstampedAside, strangerAside, bareAside};
  expected.sort();
  EXPECT_EQ(entriesOf(dir.path()), expected);
  EXPECT_TRUE(QFileInfo::exists(u"/etc/hostname"_s) || QFileInfo::exists(u"/etc/passwd"_s));
  EXPECT_EQ(layerName(path), u"After"_s);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(ownTemporary)));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(ownAside)));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(otherTemporary)));
}

// A first save to a new name is killed while it is still writing its temporary tree. The next save
// in the folder has to clean up, whether it goes to the same name or to another one.
TEST(PackageSafetyTest, SaveAsKilledMidWriteLeavesNothingAfterTheNextSave) {
  for (const char* next : {"new1.tess", "other.tess"}) {
    SCOPED_TRACE(next);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new1.tess"_s);
    // Encoding is done before the fork, so the child does nothing but write.
    const std::vector<PackageEntry> entries = ProjectStore::encodePackage(
        everyKindSnapshot(), QByteArray("preview"), ProjectEncoders::standard());
    const int status = inChild([&] {
      int writes = 0;
      PackageWriter([&](PackageWriteStep step) {
        // The hook runs before the step it names, so the kill comes with two files written and the
        // third not begun. The && lets the counter advance on writeFile steps alone.
        if (step == PackageWriteStep::writeFile && ++writes == 3)
          ::raise(SIGKILL);
        // 0 means no fault and lets the step go on; an errno value would make the step fail with
        // it.
        return 0;
      }).write(path, entries);
    });
    // Proves that the child really died in the middle. Had the package held fewer than three
    // files, the save would have finished and the rest of the test would show nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The killed save left its temporary tree and its lock file.
    ASSERT_EQ(entriesOf(dir.path()).size(), 2);
    EXPECT_TRUE(entriesOf(dir.path()).front().startsWith(u".velmora-lock.new1.tess"_s));
    EXPECT_TRUE(entriesOf(dir.path()).back().startsWith(u".velmora-save."_s));
    const QString target = dir.filePath(QString::fromUtf8(next));
    ProjectStore::write(oneLayerSnapshot(u"Saved"_s), target);
    // For "other.tess" this also shows that the lock file and temporary of new1.tess go, even
    // though no package of that name ever came to be.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QString::fromUtf8(next)});
  }
}

TEST(PackageSafetyTest, SaveTargetsMustBeAPackageOrNothing) {
  struct TargetCase {
    const char* name;
    /// Makes what stands at "dir/p.tess" (and elsewhere in dir).
    std::function<void(const QString& dir)> make;
    // Empty when the save must go through, otherwise the case of the PackageTargetError it must
    // throw.
    std::optional<Target> refusal;
  };
  const auto folderWithContents = [](const QString& folder) {
    QDir().mkpath(folder + u"/images"_s);
    writeBytes(folder + u"/thesis.txt"_s, "chapter one");
    writeBytes(folder + u"/images/figure.png"_s, "figure");
  };
  const auto package = [](const QString& folder) {
    ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder);
  };
  const TargetCase cases[] = {
      {"nothing", [](const QString&) {}, std::nullopt},
      {"a package", [&](const QString& d) { package(d + u"/p.tess"_s); }, std::nullopt},
      {"a folder", [&](const QString& d) { folderWithContents(d + u"/p.tess"_s); }, Target::folder},
      {"an empty folder", [](const QString& d) { QDir().mkdir(d + u"/p.tess"_s); }, Target::folder},
      {"a folder with another program's manifest",
       [](const QString& d) {
         QDir().mkpath(d + u"/p.tess/images"_s);
         // A manifest.json alone does not make a package. Its format names another program, so the
         // folder is refused like any other folder.
         writeBytes(d + u"/p.tess/manifest.json"_s, R"({"format":"other","version":1})");
       },
       Target::folder},
      {"a file", [](const QString& d) { writeBytes(d + u"/p.tess"_s, "a file"); }, Target::file},
      {"a link to a folder",
       [&](const QString& d) {
         folderWithContents(d + u"/thesis"_s);
         QFile::link(d + u"/thesis"_s, d + u"/p.tess"_s);
       },
       Target::linkToFolder},
      {"a link to a file",
       [](const QString& d) {
         writeBytes(d + u"/notes.txt"_s, "notes");
         QFile::link(u"notes.txt"_s, d + u"/p.tess"_s);
       },
       Target::linkToFile},
      {"a link to a link to a folder",
       [&](const QString& d) {
         folderWithContents(d + u"/thesis"_s);
         QFile::link(d + u"/thesis"_s, d + u"/middle"_s);
         // Two links in a row: the refusal must speak of what stands at the end of the chain, a
         // folder, and not of the link in the middle.
         QFile::link(d + u"/middle"_s, d + u"/p.tess"_s);
       },
       Target::linkToFolder},
      {"a link to nothing",
       [](const QString& d) { QFile::link(d + u"/gone.tess"_s, d + u"/p.tess"_s); },
       Target::danglingLink},
      {"a link to a package",
       [&](const QString& d) {
         QDir().mkdir(d + u"/elsewhere"_s);
         package(d + u"/elsewhere/real.tess"_s);
         // A relative target counts from the link's own folder. The save must write to
         // elsewhere/real.tess and leave the link a link; swapping the new tree in at the link's
         // place would cut the two apart.
         QFile::link(u"elsewhere/real.tess"_s, d + u"/p.tess"_s);
       },
       std::nullopt},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    c.make(dir.path());
    const QString path = dir.filePath(u"p.tess"_s);
    // Taken after make(), so it holds the user's items as the save finds them, including what the
    // links point to.
    const auto before = treeOf(dir.path());
    const bool wasLink = QFileInfo(path).isSymLink();
    try {
      ProjectStore::write(oneLayerSnapshot(u"After"_s), path);
      EXPECT_FALSE(c.refusal) << "the save went through";
      EXPECT_EQ(layerName(path), u"After"_s);
      EXPECT_EQ(QFileInfo(path).isSymLink(), wasLink);
      // Reading through the link would also succeed if the link had been replaced by a package, so
      // the real package is read by its own path as well.
      if (wasLink) {
        EXPECT_EQ(layerName(dir.filePath(u"elsewhere/real.tess"_s)), u"After"_s);
      }
    } catch (const PackageTargetError& error) {
      // A refusal where none was expected ends the test here, before the empty optional would be
      // dereferenced on the next line.
      ASSERT_TRUE(c.refusal) << error.message().toStdString();
      EXPECT_EQ(error.errorCase(), *c.refusal);
      EXPECT_TRUE(error.message().startsWith(u"“p.tess”"_s)) << error.message().toStdString();
      // Nothing was written, beside or through the target.
      EXPECT_EQ(treeOf(dir.path()), before);
    }
  }
}

TEST(PackageSafetyTest, ALockHeldElsewhereMakesSavesAndReadsWaitThenSaySo) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Before"_s), path);
  const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
  ProjectStore::WriteOptions writeOptions;
  writeOptions.lockWait = shortWait;
  ProjectStore::ReadOptions readOptions;
  readOptions.lockWait = shortWait;
  // Turns a PackageBusyError into its case and gives nullopt when the call goes through. Other
  // exceptions pass on and fail the test, so a different failure cannot be taken for a busy
  // package.
  const auto busyCase =
      [&](const std::function<void()>& call) -> std::optional<PackageBusyError::Case> {
    try {
      call();
      return std::nullopt;
    } catch (const PackageBusyError& error) {
      EXPECT_TRUE(error.message().contains(u"“p.tess”"_s)) << error.message().toStdString();
      return error.errorCase();
    }
  };
  const auto save = [&] {
    ProjectStore::write(oneLayerSnapshot(u"After"_s), path, std::nullopt, writeOptions);
  };
  const auto read = [&] { ProjectStore::read(path, readOptions); };
  {
    // Held by this same process through its own opening of the lock file. The save and the read
    // below open it again and are shut out as another process would be.
    const PackageLock saving(folder, u"p.tess"_s, PackageLock::Mode::exclusive, shortWait, path);
    EXPECT_EQ(busyCase(save), PackageBusyError::Case::saving);
    EXPECT_EQ(busyCase(read), PackageBusyError::Case::saving);
  }
  {
    // A shared lock keeps saves out but lets further reads in. The message changes with it: the
    // waiter learns that the package is being opened, not saved.
    const PackageLock reading(folder, u"p.tess"_s, PackageLock::Mode::shared, shortWait, path);
    EXPECT_EQ(busyCase(save), PackageBusyError::Case::opening);
    EXPECT_EQ(busyCase(read), std::nullopt);
  }
  // Two saves ran out of time so far. Both must have given up before touching the package.
  EXPECT_EQ(layerName(path), u"Before"_s);
  EXPECT_EQ(busyCase(save), std::nullopt);
  EXPECT_EQ(layerName(path), u"After"_s);
  // The last holder removed the lock file.
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  ::close(folder);
}

/// Where a kill at `step` leaves a save of "New" over "Old".
struct KillCase {
  // The prefix "exchange" or "fallback" tells which way of swapping the case takes, and agrees
  // with moveAside.
  const char* name;
  bool moveAside;
  // The step before which the child kills itself, so this step and the ones after it never happen.
  PackageWriteStep step;
  // The layer name the next read must find, "Old" or "New".
  const char* expected;
  // Whether that read has to put the old package back first. It also means that nothing stands at
  // the package's name after the kill.
  bool restored;
};

// In the fallback the old package is renamed aside and the new one renamed in. Only a kill between
// the two leaves the name empty; then "Old" waits under its aside name and the read renames it
// back. At all other steps a whole package stands at the name, the old one before the swap and the
// new one after it.
TEST(PackageSafetyTest, ASwapKilledAtEveryStepRecoversOnTheNextRead) {
  const KillCase cases[] = {
      {"exchange: before the swap", false, PackageWriteStep::swap, "Old", false},
      {"exchange: before the parent's sync", false, PackageWriteStep::syncParent, "New", false},
      {"exchange: before the old tree's removal", false, PackageWriteStep::removeOld, "New", false},
      {"fallback: before the swap", true, PackageWriteStep::swap, "Old", false},
      {"fallback: before moving the old package aside", true, PackageWriteStep::moveAside, "Old",
       false},
      {"fallback: between the two renames", true, PackageWriteStep::moveIn, "Old", true},
      {"fallback: before retiring the old package", true, PackageWriteStep::retireOld, "New",
       false},
      {"fallback: before the parent's sync", true, PackageWriteStep::syncParent, "New", false},
      {"fallback: before the old tree's removal", true, PackageWriteStep::removeOld, "New", false},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    const ProjectSnapshot old = oneLayerSnapshot(u"Old"_s, 1);
    // Only the old package has a preview and the new one is encoded without. The file Preview.jpg
    // thus shows further down whether parts of the two trees were mixed.
    ProjectStore::write(old, path, QByteArray("old preview"));
    const std::vector<PackageEntry> entries = ProjectStore::encodePackage(
        oneLayerSnapshot(u"New"_s, 2), std::nullopt, ProjectEncoders::standard());
    const int status = inChild([&] {
      PackageWriter writer([&](PackageWriteStep step) {
        if (step == c.step)
          ::raise(SIGKILL);
        return 0;
      });
      writer.forceMoveAside = c.moveAside;
      writer.write(path, entries);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(QFileInfo::exists(path), !c.restored);
    // Must be asked before the read, because the read puts the package back and ends the
    // interrupted state.
    EXPECT_EQ(ProjectStore::hasInterruptedSave(path), c.restored);
    bool restored = false;
    const ProjectSnapshot read = ProjectStore::read(path, {}, &restored);
    EXPECT_EQ(restored, c.restored);
    const ProjectSnapshot expected =
        QString::fromUtf8(c.expected) == u"Old"_s ? old : oneLayerSnapshot(u"New"_s, 2);
    EXPECT_EQ(read.manifest, expected.manifest);
    EXPECT_EQ(read.images[projectID(1)].image.image(), expected.images[projectID(1)].image.image());
    EXPECT_EQ(QFileInfo::exists(path + u"/QuickLook/Preview.jpg"_s), read.manifest == old.manifest);
    // The read leaves the killed save's other remains where they are tolerable; this next save
    // must clear them away, whichever step the kill hit.
    ProjectStore::write(oneLayerSnapshot(u"Next"_s, 3), path);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  }
}

// Here no read comes between the kill and the next save, so the save itself has to find the
// package aside and put it back.
TEST(PackageSafetyTest, AMissingPackageIsPutBackByTheNextSaveToo) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  const int status = inChild([&] {
    ProjectStore::WriteOptions options;
    options.forceMoveAside = true;
    options.faults = [](PackageWriteStep step) {
      // Before the second rename: "Old" has been moved aside and "New" is not in yet, so the name
      // is empty, as the assertion below confirms.
      if (step == PackageWriteStep::moveIn)
        ::raise(SIGKILL);
      return 0;
    };
    ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(QFileInfo::exists(path));
  // The save meets the package put back and replaces it as usual.
  ProjectStore::write(oneLayerSnapshot(u"Third"_s, 3), path);
  EXPECT_EQ(layerName(path), u"Third"_s);
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
}

// A name can look free while its package waits aside. A save that may not replace must restore
// first and check afterwards; in the other order it would take the name and the user's package
// would be lost without a question.
TEST(PackageSafetyTest, ASaveToAFreeNameMeetingAPackageLeftAsideRestoresItAndRefuses) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  // Killed without exchange between its two renames: the name looks free.
  const int status = inChild([&] {
    ProjectStore::WriteOptions options;
    options.forceMoveAside = true;
    options.faults = [](PackageWriteStep step) {
      if (step == PackageWriteStep::moveIn)
        ::raise(SIGKILL);
      return 0;
    };
    ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(QFileInfo::exists(path));
  // Save As chose the free-looking name: the package comes back and stays.
  ProjectStore::WriteOptions saveAs;
  // Tells the save that nobody agreed to replace anything. The default lets it replace, as the
  // later save without these options shows.
  saveAs.mayReplace = false;
  try {
    ProjectStore::write(oneLayerSnapshot(u"Other"_s, 3), path, std::nullopt, saveAs);
    FAIL() << "the package put back was replaced unasked";
  } catch (const PackageTargetError& error) {
    // The case is `exists`, the answer for a package that stood there all along: the user sees an
    // ordinary name clash, not an account of the recovery.
    EXPECT_EQ(error.errorCase(), Target::exists);
    EXPECT_EQ(error.message(), u"“p.tess” already exists, so the project wasn’t saved over it."_s);
  }
  EXPECT_EQ(layerName(path), u"Old"_s);
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  // Once the user agreed, it is replaced like any package.
  ProjectStore::write(oneLayerSnapshot(u"Other"_s, 3), path);
  EXPECT_EQ(layerName(path), u"Other"_s);
  // A free name stays free to a save that may not replace.
  const QString fresh = dir.filePath(u"fresh.tess"_s);
  // Restoring and checking must not turn into a refusal where nothing was left aside.
  ProjectStore::write(oneLayerSnapshot(u"Fresh"_s, 4), fresh, std::nullopt, saveAs);
  EXPECT_EQ(layerName(fresh), u"Fresh"_s);
}

// The parent folder is synced after the swap. When that fails, the new package is already at the
// name, so the save can be called neither failed nor confirmed, and the old tree must be kept in
// case the swap does not reach the disk.
TEST(PackageSafetyTest, AFailedSyncAfterTheSwapSaysSavedButUnconfirmedAndKeepsTheOldTree) {
  for (const bool moveAside : {false, true}) {
    SCOPED_TRACE(moveAside ? "fallback" : "exchange");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    ProjectStore::WriteOptions options;
    options.forceMoveAside = moveAside;
    options.faults = [](PackageWriteStep step) {
      // EIO at the parent's sync alone; each other step gets 0 and runs normally.
      return step == PackageWriteStep::syncParent ? EIO : 0;
    };
    std::optional<PackageUnsyncedError> unsynced;
    // With a place given for the news, write returns the digest as usual and fills `unsynced`
    // instead of throwing.
    const ProjectDigest digest =
        ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options, &unsynced);
    ASSERT_TRUE(unsynced);
    EXPECT_EQ(unsynced->errorNumber(), EIO);
    EXPECT_TRUE(unsynced->message().startsWith(
        u"“p.tess” was saved, but the system couldn’t confirm that it is safely on the disk"_s))
        << unsynced->message().toStdString();
    EXPECT_EQ(layerName(path), u"New"_s);
    EXPECT_EQ(digest, ProjectDigest::compute(path));
    // The old tree waits beside it, whole, until a save confirms its own.
    const QStringList entries = entriesOf(dir.path());
    ASSERT_EQ(entries.size(), 2) << entries.join(u", "_s).toStdString();
    // The old tree ends under a ".velmora-save." name in both ways of swapping. "." sorts before
    // "p", so it is entries[0] and the package entries[1].
    EXPECT_TRUE(entries[0].startsWith(u".velmora-save."_s + QString::number(::getpid())));
    EXPECT_EQ(layerName(dir.filePath(entries[0])), u"Old"_s);
    // Without a place for the news, it is thrown, but the package is new.
    try {
      ProjectStore::write(oneLayerSnapshot(u"Newer"_s, 3), path, std::nullopt, options);
      FAIL() << "an unconfirmed save passed silently";
    } catch (const PackageUnsyncedError& error) {
      EXPECT_EQ(error.errorNumber(), EIO);
    }
    EXPECT_EQ(layerName(path), u"Newer"_s);
    // Two unconfirmed saves came before this one, and what they kept carries the pid of this still
    // running process. A confirmed save must remove its own process's old trees all the same, or
    // they would pile up until the program ends.
    ProjectStore::write(oneLayerSnapshot(u"Last"_s, 4), path);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  }
}

// A fault is injected at one step, and the message must give that errno's reason. A read can do
// without a lock file where it may not or cannot create one, while a save that gets no lock file
// must stop.
TEST(PackageSafetyTest, FaultsAtTheLockFileAndTheManifestGiveTheRealReason) {
  struct FaultCase {
    const char* name;
    bool save;
    PackageWriteStep step;
    // The errno the hook reports for the step, as though the system call had failed with it.
    int error;
    /// Empty: the call goes through.
    const char* message;
  };
  const FaultCase cases[] = {
      {"read, lock file, no inode left", false, PackageWriteStep::lockFile, ENOSPC, ""},
      {"read, lock file, no quota left", false, PackageWriteStep::lockFile, EDQUOT, ""},
      {"read, lock file, permission", false, PackageWriteStep::lockFile, EACCES, ""},
      {"read, lock file, too many files", false, PackageWriteStep::lockFile, EMFILE,
       "The file “p.tess” couldn’t be opened because too many files are open."},
      {"save, lock file, no inode left", true, PackageWriteStep::lockFile, ENOSPC,
       "The file “p.tess” couldn’t be saved because the disk is full."},
      {"save, manifest, too many files", true, PackageWriteStep::openManifest, EMFILE,
       "The file “p.tess” couldn’t be saved because too many files are open."},
      {"save, manifest, too many in the system", true, PackageWriteStep::openManifest, ENFILE,
       "The file “p.tess” couldn’t be saved because too many files are open."},
      {"save, manifest, no room", true, PackageWriteStep::openManifest, ENOSPC,
       "The file “p.tess” couldn’t be saved because the disk is full."},
      {"save, manifest, no quota", true, PackageWriteStep::openManifest, EDQUOT,
       "The file “p.tess” couldn’t be saved because the disk quota is used up."},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    // Captures the case by reference, which holds because the hook is used only within this round
    // of the loop.
    const PackageFaultHook faults = [&](PackageWriteStep step) {
      return step == c.step ? c.error : 0;
    };
    QString message;
    try {
      if (c.save) {
        ProjectStore::WriteOptions options;
        options.faults = faults;
        ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options);
      } else {
        ProjectStore::ReadOptions options;
        options.faults = faults;
        // A read that goes on without its lock file must still give the package's contents, not
        // merely avoid throwing.
        EXPECT_EQ(ProjectStore::read(path, options).manifest.layers.value(0).name, u"Old"_s);
      }
    } catch (const UserError& error) {
      // Stays empty when the call goes through, which is how the table marks those cases.
      message = error.message();
    }
    EXPECT_EQ(message, QString::fromUtf8(c.message));
    EXPECT_EQ(layerName(path), u"Old"_s);
    // A failed attempt must take its temporary tree and its lock file with it.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  }
}

// The lock prefix alone does not make a file ours. A sweep may remove it when it holds the marker;
// the user's files with other contents, and empty ones that belong to no package, have to stay.
TEST(PackageSafetyTest, FilesNamedLikeLockFilesAreOursOnlyForAPackage) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  ProjectStore::write(oneLayerSnapshot(u"Q"_s, 1), dir.filePath(u"q.tess"_s));
  // An item named "notes" does exist, so the file .velmora-lock.notes cannot be told from ours by
  // a missing partner. It is no package, and the file's contents are not the marker.
  QDir().mkdir(dir.filePath(u"notes"_s));
  // The user's: a file with contents, and empty ones of no package.
  writeBytes(dir.filePath(u".velmora-lock.notes"_s), "call the printer");
  writeBytes(dir.filePath(u".velmora-lock.todo"_s), "");
  // Looks like a lock file named by a digest, because of the "~", but is empty and far too short
  // to be one.
  writeBytes(dir.filePath(u".velmora-lock.~abc"_s), "");
  // Ours: the lock file another package's ended holder left.
  writeBytes(dir.filePath(u".velmora-lock.q.tess"_s), PackageLock::marker);
  // Saving p.tess sweeps the lock file left for q.tess too, since that one holds the marker and
  // nobody holds its lock.
  ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path);
  EXPECT_EQ(entriesOf(dir.path()),
            (QStringList{u".velmora-lock.notes"_s, u".velmora-lock.todo"_s, u".velmora-lock.~abc"_s,
                         u"notes"_s, u"p.tess"_s, u"q.tess"_s}));
  EXPECT_EQ(fileBytes(dir.filePath(u".velmora-lock.notes"_s)), "call the printer");
}

// A save builds a fresh tree and swaps it in, so modes and foreign items survive only if they are
// carried over on purpose. The second half covers the place where that is refused.
TEST(PackageSafetyTest, ASaveKeepsTheModesAndWhatOthersPutIntoThePackage) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path, QByteArray("preview"));
  const QString image = path + u"/images/"_s + uuidText(projectID(1)) + u".png"_s;
  const auto setMode = [](const QString& file, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
  };
  // lstat looks at the item itself, not at a link's target. The mask keeps the permission, setuid,
  // setgid and sticky bits and drops the file type, so the result compares with a plain octal
  // mode.
  const auto modeOf = [](const QString& file) {
    struct stat status {};
    ::lstat(QFile::encodeName(file).constData(), &status);
    return status.st_mode & 07777;
  };
  writeBytes(path + u"/notes.txt"_s, "my notes");
  QDir().mkpath(path + u"/drafts/old"_s);
  writeBytes(path + u"/drafts/old/a.txt"_s, "draft");
  // The link is relative, so in the new tree it must point to the copy of notes.txt there and not
  // back into the old tree.
  QFile::link(u"notes.txt"_s, path + u"/readme"_s);
  writeBytes(path + u"/QuickLook/Thumbnail.png"_s, "mine");
  // None of these modes is what the common umask 022 would give new items, 0755 for folders and
  // 0644 for files. A save that merely created them afresh would show.
  setMode(path + u"/drafts"_s, 0750);
  setMode(image, 0600);
  setMode(path + u"/manifest.json"_s, 0640);
  setMode(path + u"/images"_s, 0710);
  setMode(path, 0750);
  // "New" comes without a preview. The old Preview.jpg is the program's own and must go with it,
  // while the foreign Thumbnail.png in the same folder stays.
  ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path);
  EXPECT_EQ(layerName(path), u"New"_s);
  EXPECT_EQ(modeOf(path), 0750u);
  EXPECT_EQ(modeOf(path + u"/images"_s), 0710u);
  EXPECT_EQ(modeOf(path + u"/manifest.json"_s), 0640u);
  EXPECT_EQ(modeOf(image), 0600u);
  EXPECT_EQ(fileBytes(path + u"/notes.txt"_s), "my notes");
  EXPECT_EQ(fileBytes(path + u"/drafts/old/a.txt"_s), "draft");
  EXPECT_EQ(modeOf(path + u"/drafts"_s), 0750u);
  EXPECT_EQ(QFileInfo(path + u"/readme"_s).symLinkTarget(), path + u"/notes.txt"_s);
  EXPECT_EQ(fileBytes(path + u"/QuickLook/Thumbnail.png"_s), "mine");
  EXPECT_FALSE(QFileInfo::exists(path + u"/QuickLook/Preview.jpg"_s));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});

  // A stray item among the images cannot be kept apart from them: the save
  // is refused and nothing changes.
  writeBytes(path + u"/images/figure.png"_s, "a figure");
  const auto before = treeOf(dir.path());
  try {
    ProjectStore::write(oneLayerSnapshot(u"Newer"_s, 3), path);
    FAIL() << "a stray image was dropped";
  } catch (const PackageTargetError& error) {
    EXPECT_EQ(error.errorCase(), Target::foreignItem);
    EXPECT_EQ(error.message(),
              u"“p.tess” holds “images/figure.png”, which Velmora didn’t put there and can’t "
              "keep, so the project wasn’t saved over it. Move it out of the project and save "
              "again."_s);
  }
  // The refusal has to come before the swap: neither the package nor the stray file may differ,
  // and nothing may be left beside them.
  EXPECT_EQ(treeOf(dir.path()), before);
}

/// A snapshot of one layer of `side` × `side` pixels of noise, which no
/// encoder can shrink.
ProjectSnapshot noiseSnapshot(int side) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.width = side;
  s.manifest.height = side;
  s.manifest.layers.append(pixelRecord(projectID(1), u"Noise"_s, side, side));
  // A fixed seed gives the same picture in each run. With a side of 300 there are 90,000 pixels of
  // three random bytes, about 270,000 bytes that lossless compression cannot reduce.
  std::mt19937 random(7);
  const QImage image = eightBitImage(side, side, [&](int, int) {
    return Pixel8{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()), 255};
  });
  s.images.insert(projectID(1),
                  {PixelImage(image), PixelImage(image), u"Noise"_s, nullptr, std::nullopt});
  return s;
}

// Each limit strikes the save at a different point, but the outcome must be the same: a message
// with the package's name and the reason, the old package readable, and nothing beside it.
TEST(PackageSafetyTest, AFullDiskAReadOnlyVolumeAndARefusedFolderNameThePackageAndTheReason) {
  using testing::FolderLimit;
  struct LimitCase {
    const char* name;
    FolderLimit limit;
    const char* message;
  };
  const LimitCase cases[] = {
      {"full disk", FolderLimit::full,
       "The file “Cat.tess” couldn’t be saved because the disk is full."},
      {"read-only volume", FolderLimit::readOnly,
       "The file “Cat.tess” couldn’t be saved because the volume is read-only."},
      {"no permission", FolderLimit::unwritable,
       "The file “Cat.tess” couldn’t be saved because you don’t have permission."},
  };
  std::size_t skipped = 0;
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first callback prepares the folder while it can still be written, the second runs under
    // the limit and returns what it saw as text. No value means that this system could not set up
    // the limit.
    const std::optional<QString> outcome = testing::underFolderLimit(
        c.limit,
        [](const QString& folder) {
          ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder + u"/Cat.tess"_s);
        },
        [](const QString& folder) {
          const QString path = folder + u"/Cat.tess"_s;
          // Remains if the save wrongly goes through, so the comparison below fails and shows what
          // happened.
          QString message = u"saved"_s;
          try {
            // The noise makes the new package large; a small snapshot might still fit on the
            // volume that is meant to be full.
            ProjectStore::write(noiseSnapshot(300), path);
          } catch (const PackageFileError& error) {
            message = error.message();
          }
          // The package is as it was, and nothing is left beside it.
          return message + u" | "_s + layerName(path) + u" | "_s + entriesOf(folder).join(u", "_s);
        });
    if (!outcome) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(*outcome, QString::fromUtf8(c.message) + u" | Before | Cat.tess"_s);
  }
  // Skipped only when none of the cases could be set up. If even one ran, the test counts with
  // what it checked.
  if (skipped == std::size(cases))
    GTEST_SKIP() << "this system cannot mount file systems or change users";
}

// Opening normally needs no write, but putting back a package left aside is a rename in the
// folder. When that is refused, the message must speak of opening, which is what the user asked
// for, and not of saving.
TEST(PackageSafetyTest, AnOpenThatMustRestoreWhereItCannotWriteSaysItCouldNotBeOpened) {
  using testing::FolderLimit;
  struct LimitCase {
    const char* name;
    FolderLimit limit;
    const char* message;
  };
  const LimitCase cases[] = {
      {"read-only volume", FolderLimit::readOnly,
       "The file “Cat.tess” couldn’t be opened because the volume is read-only."},
      {"no permission", FolderLimit::unwritable,
       "The file “Cat.tess” couldn’t be opened because you don’t have permission."},
  };
  const pid_t ended = endedProcess();
  std::size_t skipped = 0;
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> outcome = testing::underFolderLimit(
        c.limit,
        [&](const QString& folder) {
          // A save without exchange, killed between its two renames.
          ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder + u"/Cat.tess"_s);
          // Stands in for the killed save: the package sits under an aside name with the pid of an
          // ended process, and its own name is empty.
          QDir().rename(folder + u"/Cat.tess"_s,
                        folder + u'/' +
                            siblingName(PackageSiblingName::Kind::aside, ended, u"Cat.tess"_s));
        },
        [](const QString& folder) {
          try {
            ProjectStore::read(folder + u"/Cat.tess"_s);
            // Returned only if the read succeeds, which matches neither expected message.
            return u"opened"_s;
          } catch (const UserError& error) {
            return error.message();
          }
        });
    if (!outcome) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(*outcome, QString::fromUtf8(c.message));
  }
  if (skipped == std::size(cases))
    GTEST_SKIP() << "this system cannot mount file systems or change users";
}

/// One save of the two-process run: a layer named "<writer>-<n>" whose
/// pixels follow from the name, so a read shows which save it holds and
/// whether it holds all of that save.
struct RunSave {
  QString name;
  // What a read must give back in full when it finds this save's layer name.
  ProjectSnapshot snapshot;
  // Encoded before the fork, so the writers spend their time writing and meet each other more
  // often.
  std::vector<PackageEntry> entries;
};

/// What a child saw, in memory shared with the parent.
struct RunTally {
  // Atomic because the two writers and the reader count at the same time. Index 0 is writer A and
  // 1 is writer B, here and in the other pairs.
  std::atomic<int> saved[2];
  // Counts the reads after a save that found that very save. It is reported but not checked,
  // because the other writer may save in between.
  std::atomic<int> readOwnBack[2];
  std::atomic<int> reads;
  std::atomic<int> readsOfA;
  std::atomic<int> readsOfB;
  std::atomic<int> failures;
  std::atomic<int> busy;
  // Cleared by each writer at its end; the reader goes on as long as one of the two is set.
  std::atomic<bool> writing[2];
};

// Two writers replace one package over and over while a third process reads it. Each read must
// find one save whole: the layer name looks up the save it claims to be, and the manifest and
// pixels must match that save.
TEST(PackageSafetyTest, TwoProcessesSavingOnePathWhileAThirdReads) {
  const int savesEach = stressCount(15, 100);
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  std::vector<RunSave> saves[2];
  QHash<QString, const RunSave*> byName;
  for (int writer = 0; writer < 2; ++writer) {
    for (int n = 0; n < savesEach; ++n) {
      const QString name = QString(writer == 0 ? u"A"_s : u"B"_s) + u'-' + QString::number(n);
      // The second argument differs for each save: with 100 saves, A uses 1 to 100 and B 101 to
      // 200. More than 100 saves each would make the two ranges overlap.
      ProjectSnapshot snapshot = oneLayerSnapshot(name, writer * 100 + n + 1);
      std::vector<PackageEntry> entries = ProjectStore::encodePackage(
          snapshot, writer == 0 ? std::optional<QByteArray>(QByteArray(30000, 'p')) : std::nullopt,
          ProjectEncoders::standard());
      saves[writer].push_back({name, std::move(snapshot), std::move(entries)});
    }
  }
  // The map keeps pointers into the vectors, so it is filled only when both are complete; a later
  // push_back could move the elements and leave the pointers dangling.
  for (int writer = 0; writer < 2; ++writer)
    for (const RunSave& save : saves[writer])
      byName.insert(save.name, &save);
  // Puts a package at the name before anyone starts, so the reader's first read cannot meet a
  // missing file.
  PackageWriter().write(path, saves[0][0].entries);

  Shared<RunTally> tally;
  // Whether a read holds exactly one save, all of it.
  const auto check = [&](const ProjectSnapshot& read) -> const RunSave* {
    const RunSave* save = byName.value(read.manifest.layers.value(0).name);
    // The name alone is not enough: a manifest of one save with the pixels of another would pass
    // it.
    if (!save || read.manifest != save->snapshot.manifest ||
        read.images.value(projectID(1)).image.image() !=
            save->snapshot.images.value(projectID(1)).image.image())
      return nullptr;
    return save;
  };
  const auto readOnce = [&]() -> const RunSave* {
    try {
      const ProjectSnapshot read = ProjectStore::read(path);
      const RunSave* save = check(read);
      if (!save) {
        std::cerr << "a read held no single save: "
                  << read.manifest.layers.value(0).name.toStdString() << "\n";
        return nullptr;
      }
      return save;
    } catch (const PackageBusyError&) {
      // Counted as busy here, and the nullptr makes the caller count a failure too. The parent
      // expects both to be zero.
      tally->busy++;
      return nullptr;
    } catch (const std::exception& error) {
      std::cerr << "a read failed: " << error.what() << "\n";
      return nullptr;
    }
  };
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    // Set before the fork: if the child did it, the reader could start first, see both flags false
    // and stop without reading.
    tally->writing[writer] = true;
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(300); // a stuck writer ends, and the test reports it
      for (const RunSave& save : saves[writer]) {
        try {
          PackageWriter().write(path, save.entries);
        } catch (const PackageBusyError&) {
          tally->busy++;
          continue;
        } catch (...) {
          tally->failures++;
          continue;
        }
        tally->saved[writer]++;
        const RunSave* read = readOnce();
        // A save by the other writer in between is no failure, since the read then returns that
        // save. Comparing addresses works because `check` returns pointers into `saves`, which the
        // fork copied to the same addresses.
        if (!read)
          tally->failures++;
        else if (read == &save)
          tally->readOwnBack[writer]++;
      }
      tally->writing[writer] = false;
      ::_exit(0);
    }
    children.push_back(child);
  }
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::alarm(300); // a writer that died without saying so ends the reader too
    // Reads without a pause until both writers have finished, so that reads fall at all stages of
    // their saves.
    while (tally->writing[0] || tally->writing[1]) {
      const RunSave* read = readOnce();
      tally->reads++;
      if (!read)
        tally->failures++;
      else
        (read->name.startsWith(u'A') ? tally->readsOfA : tally->readsOfB)++;
    }
    ::_exit(0);
  }
  children.push_back(reader);
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(tally->failures.load(), 0);
  // The saves use the default lock wait. Even with three processes in turn, none may wait so long
  // that it gives up.
  EXPECT_EQ(tally->busy.load(), 0);
  EXPECT_EQ(tally->saved[0].load(), savesEach);
  EXPECT_EQ(tally->saved[1].load(), savesEach);
  EXPECT_TRUE(check(ProjectStore::read(path)));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  std::cout << "two processes saved " << tally->saved[0] << " + " << tally->saved[1]
            << " times (read back their own save " << tally->readOwnBack[0] << " + "
            << tally->readOwnBack[1] << " times, the other's otherwise); the third read "
            << tally->reads << " times: A " << tally->readsOfA << ", B " << tally->readsOfB
            << "; failures " << tally->failures << ", busy " << tally->busy << "\n";
}

// The tests with fixed steps kill at known points; this one kills at arbitrary times, including
// between the steps. Whatever the moment, the next read must give the old or the new package
// whole.
TEST(PackageSafetyTest, SavesKilledAtRandomMomentsLeaveTheOldOrTheNewPackage) {
  const int kills = stressCount(24, 320);
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  const ProjectSnapshot a = oneLayerSnapshot(u"Old"_s, 1);
  const ProjectSnapshot b = oneLayerSnapshot(u"New"_s, 2);
  const auto entriesA =
      ProjectStore::encodePackage(a, QByteArray(20000, 'a'), ProjectEncoders::standard());
  const auto entriesB = ProjectStore::encodePackage(b, std::nullopt, ProjectEncoders::standard());
  PackageWriter().write(path, entriesA);
  QElapsedTimer timer;
  timer.start();
  // The timed save replaces a package, as those in the loop do. The one before it wrote to a free
  // name and would be a poorer measure.
  PackageWriter().write(path, entriesA);
  // In microseconds, at least 1000. A save of 4 ms gives 4000, so the kills below come 100 to
  // 12,000 µs after the fork, within roughly the first three saves. The lower limit keeps that
  // range wide on a fast disk.
  const unsigned oneSave = unsigned(std::max<qint64>(timer.nsecsElapsed() / 1000, 1000));
  std::mt19937 random(34);
  int sawOld = 0;
  int sawNew = 0;
  int restores = 0;
  Shared<std::atomic<int>> finished;
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE(round);
    const bool moveAside = round % 2 == 1;
    // Tells the child what stands at the name, so that its first save is of the other package.
    // Otherwise a kill during it could not show which of the two survived.
    const bool holdsOld = layerName(path) == u"Old"_s;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(120); // ends even when the test fails before it kills it
      PackageWriter writer;
      writer.forceMoveAside = moveAside;
      for (int i = 0;; ++i) {
        try {
          // With "Old" at the name, i = 0 writes entriesB and i = 1 writes entriesA; with "New"
          // there it begins with entriesA. Each save thus replaces a package that differs from it.
          writer.write(path, (i % 2 == 0) == holdsOld ? entriesB : entriesA);
          (*finished.value)++;
        } catch (...) {
          ::_exit(2);
        }
      }
    }
    ::usleep(std::uniform_int_distribution<unsigned>(100, 3 * oneSave)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child saves in an endless loop, so it can end by itself only through an exception, with
    // status 2. That would be a failed save and not a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
    bool restored = false;
    const ProjectSnapshot read = ProjectStore::read(path, {}, &restored);
    restores += restored;
    const QString name = read.manifest.layers.value(0).name;
    // A missing package would already have thrown in the read; this rules out one that reads but
    // is neither of the two.
    ASSERT_TRUE(name == u"Old"_s || name == u"New"_s) << name.toStdString();
    const ProjectSnapshot& expected = name == u"Old"_s ? a : b;
    EXPECT_EQ(read.manifest, expected.manifest);
    EXPECT_EQ(read.images[projectID(1)].image.image(), expected.images[projectID(1)].image.image());
    // Only "Old" was encoded with a preview, so the file must be there exactly when the manifest
    // is the old one. A mismatch would mean a tree mixed from both.
    EXPECT_EQ(QFileInfo::exists(path + u"/QuickLook/Preview.jpg"_s), name == u"Old"_s);
    (name == u"Old"_s ? sawOld : sawNew)++;
  }
  // The killed children may have left temporaries and lock files behind over the rounds; one
  // ordinary save must clear them all.
  ProjectStore::write(a, path);
  EXPECT_EQ(entriesOf(dir.path()), QStringList{u"p.tess"_s});
  std::cout << kills << " saves killed at random moments (half without exchange) left the old "
            << "package " << sawOld << " times, the new " << sawNew << " times, " << restores
            << " of them put back from aside; " << finished.value->load()
            << " saves finished between kills\n";
}

} // namespace
} // namespace velmora
