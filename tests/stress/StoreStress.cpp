// Not a test: saves killed at random moments, in the fallback swap, and two
// writers with a reader, and saves meeting injected faults, counted
// (scripts/store-stress.sh runs it).
//
//     velmora_store_stress [kills] [swap-kills] [saves-per-writer] [seed]
//
// Every kill is followed by a read that must find the old or the new
// project whole; the counts go to standard output and the exit status is 1
// when any read found anything else.
#include "project/PackageBusyError.h"
#include "project/PackageTargetError.h"
#include "project/PackageUnsyncedError.h"
#include "project/PackageWriter.h"
#include "project/ProjectStore.h"

// The fixtures use gtest's assertions.
#include <gtest/gtest.h>

#include "project/ProjectStoreFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

/// Two saves that follow each other: "Old" with a preview, "New" without.
struct Pair {
  ProjectSnapshot old = oneLayerSnapshot(u"Old"_s, 1);
  ProjectSnapshot fresh = oneLayerSnapshot(u"New"_s, 2);
  std::vector<PackageEntry> oldEntries =
      ProjectStore::encodePackage(old, QByteArray(20000, 'a'), ProjectEncoders::standard());
  std::vector<PackageEntry> newEntries =
      ProjectStore::encodePackage(fresh, std::nullopt, ProjectEncoders::standard());
};

/// What a read after a kill found.
enum class Found { old, fresh, broken };

Found readBack(const Pair& pair, const QString& path, bool& restored) {
  try {
    const ProjectSnapshot read = ProjectStore::read(path, {}, &restored);
    const QString name = read.manifest.layers.value(0).name;
    const ProjectSnapshot* expected = name == u"Old"_s   ? &pair.old
                                      : name == u"New"_s ? &pair.fresh
                                                         : nullptr;
    if (!expected || read.manifest != expected->manifest ||
        read.images.value(projectID(1)).image.image() !=
            expected->images.value(projectID(1)).image.image() ||
        QFileInfo::exists(path + u"/QuickLook/Preview.jpg"_s) != (expected == &pair.old)) {
      std::fprintf(stderr, "a read found %s, not whole\n", qPrintable(name));
      return Found::broken;
    }
    return expected == &pair.old ? Found::old : Found::fresh;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "a read failed: %s\n", error.what());
    return Found::broken;
  }
}

QStringList entriesOf(const QString& folder) {
  QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  entries.sort();
  return entries;
}

/// Counts of one run of kills.
struct KillTally {
  int old = 0;
  int fresh = 0;
  int broken = 0;
  int restored = 0;
  int refusedSaveAs = 0;
  int savedAs = 0;
};

/// Kills a child that saves `pair` back and forth, `kills` times, each at a
/// random moment up to three saves long; half without exchange.
KillTally killDuringSaves(const Pair& pair, const QString& path, int kills, std::mt19937& random) {
  PackageWriter().write(path, pair.oldEntries);
  QElapsedTimer timer;
  timer.start();
  PackageWriter().write(path, pair.oldEntries);
  const unsigned oneSave = unsigned(std::max<qint64>(timer.nsecsElapsed() / 1000, 1000));
  KillTally tally;
  for (int round = 0; round < kills; ++round) {
    bool restored = false;
    const bool holdsOld = readBack(pair, path, restored) == Found::old;
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(120);
      PackageWriter writer;
      writer.forceMoveAside = round % 2 == 1;
      for (int i = 0;; ++i) {
        try {
          writer.write(path, (i % 2 == 0) == holdsOld ? pair.newEntries : pair.oldEntries);
        } catch (...) {
          ::_exit(2);
        }
      }
    }
    ::usleep(std::uniform_int_distribution<unsigned>(100, 3 * oneSave)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    restored = false;
    const Found found = readBack(pair, path, restored);
    tally.restored += restored;
    (found == Found::old ? tally.old : found == Found::fresh ? tally.fresh : tally.broken)++;
  }
  return tally;
}

/// Kills a child in the fallback swap, in turn: a random 0…300 µs after it
/// starts moving the old package aside (before, between or after the swap's
/// renames, as the timing falls), and right before the new tree takes the
/// name, before the old one is renamed for removal, before the folder is
/// synced and before the old tree is removed. Every other round then saves
/// as to the same name, which may not replace a package.
KillTally killDuringTheFallbackSwap(const Pair& pair, const QString& path, int kills,
                                    std::mt19937& random) {
  KillTally tally;
  const ProjectSnapshot other = oneLayerSnapshot(u"Other"_s, 3);
  constexpr PackageWriteStep killedBefore[] = {
      PackageWriteStep::moveIn, PackageWriteStep::retireOld, PackageWriteStep::syncParent,
      PackageWriteStep::removeOld};
  for (int round = 0; round < kills; ++round) {
    const int point = round % int(std::size(killedBefore) + 1);
    PackageWriter().write(path, pair.oldEntries);
    int channel[2];
    if (::pipe(channel) != 0)
      return tally;
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(120);
      ::close(channel[0]);
      PackageWriter writer([&](PackageWriteStep step) {
        if (step == PackageWriteStep::moveAside)
          (void)!::write(channel[1], "s", 1);
        if (point > 0 && step == killedBefore[point - 1])
          ::raise(SIGKILL);
        return 0;
      });
      writer.forceMoveAside = true;
      try {
        writer.write(path, pair.newEntries);
      } catch (...) {
        ::_exit(2);
      }
      if (point == 0)
        ::pause();
      ::_exit(0);
    }
    ::close(channel[1]);
    char signal = 0;
    (void)!::read(channel[0], &signal, 1);
    ::close(channel[0]);
    if (point == 0) {
      ::usleep(std::uniform_int_distribution<unsigned>(0, 300)(random));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "a save in the fallback swap ended by itself (%d)\n", status);
      ++tally.broken;
    }
    if (round % 2 == 1) {
      // A name left empty between the swap's renames: the save as puts the
      // package back before it refuses.
      const bool nameEmpty = !QFileInfo::exists(path);
      ProjectStore::WriteOptions saveAs;
      saveAs.mayReplace = false;
      try {
        ProjectStore::write(other, path, std::nullopt, saveAs);
        // Only a free name may be taken; one of the two packages never is.
        ++tally.savedAs;
        std::fprintf(stderr, "a save as took the name of a killed save's package\n");
        ++tally.broken;
        continue;
      } catch (const PackageTargetError& error) {
        if (error.errorCase() == PackageTargetError::Case::exists) {
          ++tally.refusedSaveAs;
          tally.restored += nameEmpty && QFileInfo::exists(path);
        } else {
          std::fprintf(stderr, "a save as was refused for another reason: %s\n", error.what());
          ++tally.broken;
        }
      } catch (const std::exception& error) {
        std::fprintf(stderr, "a save as failed: %s\n", error.what());
        ++tally.broken;
      }
    }
    bool restored = false;
    const Found found = readBack(pair, path, restored);
    tally.restored += restored;
    (found == Found::old ? tally.old : found == Found::fresh ? tally.fresh : tally.broken)++;
  }
  return tally;
}

/// Counts of the injected faults.
struct FaultTally {
  int injected = 0;
  int failedKeptOld = 0;
  int savedNew = 0;
  int unconfirmedNew = 0;
  int restored = 0;
  int broken = 0;
  int unclean = 0;
};

/// Fails each step of a save over `pair.old` with each of a few errnos, at
/// the step's first to fourth occurrence, with and without exchange. A save
/// that says it failed must leave the old project, one that says it saved
/// (confirmed or not) the new one, and the next save must leave nothing but
/// the package in the folder.
FaultTally injectFaults(const Pair& pair, const QString& folder) {
  const QString path = folder + u"/p.tess"_s;
  FaultTally tally;
  constexpr PackageWriteStep steps[] = {
      PackageWriteStep::lockFile,   PackageWriteStep::openManifest, PackageWriteStep::createFolder,
      PackageWriteStep::createFile, PackageWriteStep::writeFile,    PackageWriteStep::syncFile,
      PackageWriteStep::syncFolder, PackageWriteStep::swap,         PackageWriteStep::moveAside,
      PackageWriteStep::moveIn,     PackageWriteStep::retireOld,    PackageWriteStep::syncParent,
      PackageWriteStep::removeOld,
  };
  constexpr int errors[] = {EIO, ENOSPC, EDQUOT, EMFILE, EACCES};
  for (const bool moveAside : {false, true}) {
    for (const PackageWriteStep step : steps) {
      for (const int error : errors) {
        for (int occurrence = 1; occurrence <= 4; ++occurrence) {
          PackageWriter().write(path, pair.oldEntries);
          int seen = 0;
          bool hit = false;
          PackageWriter writer([&](PackageWriteStep at) {
            if (at != step || ++seen != occurrence)
              return 0;
            hit = true;
            return error;
          });
          writer.forceMoveAside = moveAside;
          bool saidSaved = false;
          std::optional<PackageUnsyncedError> unsynced;
          try {
            writer.write(path, pair.newEntries, &unsynced);
            saidSaved = true;
          } catch (const std::exception&) {
          }
          if (!hit)
            continue;
          ++tally.injected;
          bool restored = false;
          const Found found = readBack(pair, path, restored);
          tally.restored += restored;
          if (found != (saidSaved ? Found::fresh : Found::old)) {
            std::fprintf(stderr, "fault %d at step %d (occurrence %d, %s): the save said %s\n",
                         error, int(step), occurrence, moveAside ? "fallback" : "exchange",
                         saidSaved ? "saved" : "failed");
            ++tally.broken;
          } else if (!saidSaved) {
            ++tally.failedKeptOld;
          } else {
            (unsynced ? tally.unconfirmedNew : tally.savedNew)++;
          }
          PackageWriter().write(path, pair.oldEntries);
          if (entriesOf(folder) != QStringList{u"p.tess"_s}) {
            std::fprintf(stderr, "fault %d at step %d (occurrence %d, %s) left %s\n", error,
                         int(step), occurrence, moveAside ? "fallback" : "exchange",
                         qPrintable(entriesOf(folder).join(u", "_s)));
            ++tally.unclean;
          }
        }
      }
    }
  }
  return tally;
}

/// Memory shared with forked children.
template <typename T> T* sharedValue() {
  void* memory =
      ::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return new (memory) T();
}

struct WriterTally {
  std::atomic<int> saved[2];
  std::atomic<int> reads;
  std::atomic<int> readsOfA;
  std::atomic<int> readsOfB;
  std::atomic<int> failures;
  std::atomic<int> busy;
  std::atomic<bool> writing[2];
};

/// Two processes save one path `saves` times each while a third reads it;
/// every read must hold one whole save.
bool twoWritersAndAReader(const QString& path, int saves) {
  std::vector<std::vector<PackageEntry>> entries[2];
  QHash<QString, ProjectSnapshot> byName;
  for (int writer = 0; writer < 2; ++writer) {
    for (int n = 0; n < saves; ++n) {
      const QString name = QString(writer == 0 ? u"A"_s : u"B"_s) + u'-' + QString::number(n);
      const ProjectSnapshot snapshot = oneLayerSnapshot(name, writer * 100 + n % 100 + 1);
      entries[writer].push_back(ProjectStore::encodePackage(
          snapshot, writer == 0 ? std::optional<QByteArray>(QByteArray(30000, 'p')) : std::nullopt,
          ProjectEncoders::standard()));
      byName.insert(name, snapshot);
    }
  }
  PackageWriter().write(path, entries[0][0]);
  WriterTally* tally = sharedValue<WriterTally>();
  const auto readOnce = [&]() -> QString {
    try {
      const ProjectSnapshot read = ProjectStore::read(path);
      const QString name = read.manifest.layers.value(0).name;
      const auto expected = byName.constFind(name);
      if (expected == byName.constEnd() || read.manifest != expected->manifest ||
          read.images.value(projectID(1)).image.image() !=
              expected->images.value(projectID(1)).image.image())
        return {};
      return name;
    } catch (const PackageBusyError&) {
      tally->busy++;
      return {};
    } catch (const std::exception& error) {
      std::fprintf(stderr, "a read failed: %s\n", error.what());
      return {};
    }
  };
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    tally->writing[writer] = true;
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(600);
      for (const std::vector<PackageEntry>& save : entries[writer]) {
        try {
          PackageWriter().write(path, save);
          tally->saved[writer]++;
        } catch (const PackageBusyError&) {
          tally->busy++;
        } catch (...) {
          tally->failures++;
        }
      }
      tally->writing[writer] = false;
      ::_exit(0);
    }
    children.push_back(child);
  }
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::alarm(600);
    while (tally->writing[0] || tally->writing[1]) {
      const QString name = readOnce();
      tally->reads++;
      if (name.isEmpty())
        tally->failures++;
      else
        (name.startsWith(u'A') ? tally->readsOfA : tally->readsOfB)++;
    }
    ::_exit(0);
  }
  children.push_back(reader);
  for (pid_t child : children)
    ::waitpid(child, nullptr, 0);
  const bool whole = !readOnce().isEmpty();
  std::printf("two writers saved %d + %d times while a reader read %d times (A %d, B %d); "
              "failures %d, busy %d; the last read %s\n",
              tally->saved[0].load(), tally->saved[1].load(), tally->reads.load(),
              tally->readsOfA.load(), tally->readsOfB.load(), tally->failures.load(),
              tally->busy.load(), whole ? "whole" : "NOT whole");
  return whole && tally->failures == 0 && tally->busy == 0 && tally->saved[0] == saves &&
         tally->saved[1] == saves;
}

int argument(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::atoi(argv[index]) : fallback;
}

} // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const int kills = argument(argc, argv, 1, 300);
  const int swapKills = argument(argc, argv, 2, 300);
  const int saves = argument(argc, argv, 3, 100);
  std::mt19937 random(unsigned(argument(argc, argv, 4, 34)));
  const Pair pair;
  bool passed = true;
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    const KillTally t = killDuringSaves(pair, path, kills, random);
    ProjectStore::write(pair.old, path);
    const bool clean = entriesOf(dir.path()) == QStringList{u"p.tess"_s};
    std::printf("%d saves killed at random moments (half without exchange): old %d, new %d, "
                "put back from aside %d, broken %d; folder clean after the next save: %s\n",
                kills, t.old, t.fresh, t.restored, t.broken, clean ? "yes" : "NO");
    passed = passed && t.broken == 0 && clean;
  }
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    const KillTally t = killDuringTheFallbackSwap(pair, path, swapKills, random);
    ProjectStore::write(pair.old, path);
    const bool clean = entriesOf(dir.path()) == QStringList{u"p.tess"_s};
    std::printf("%d saves killed in the fallback swap: old %d, new %d, put back from aside %d, "
                "broken %d; save as onto the name refused %d times, took it %d times; folder "
                "clean after the next save: %s\n",
                swapKills, t.old, t.fresh, t.restored, t.broken, t.refusedSaveAs, t.savedAs,
                clean ? "yes" : "NO");
    passed = passed && t.broken == 0 && clean;
  }
  {
    QTemporaryDir dir;
    passed = twoWritersAndAReader(dir.filePath(u"p.tess"_s), saves) && passed;
  }
  {
    QTemporaryDir dir;
    const FaultTally t = injectFaults(pair, dir.path());
    std::printf("%d faults injected into saves: said failed and left the old project %d, said "
                "saved and left the new %d, said saved but unconfirmed and left the new %d, put "
                "back from aside %d, broken %d; folder not clean after the next save %d\n",
                t.injected, t.failedKeptOld, t.savedNew, t.unconfirmedNew, t.restored, t.broken,
                t.unclean);
    passed = passed && t.broken == 0 && t.unclean == 0;
  }
  std::printf("%s\n", passed ? "every read found the old or the new project whole" : "FAILED");
  return passed ? 0 : 1;
}
