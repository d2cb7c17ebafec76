// PackageLock: the advisory lock that keeps processes from saving or reading one package at once.
#pragma once

#include "platform/FileError.h"
#include "project/PackageFault.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct stat;

namespace velmora {

/// An flock on the package's lock file (PackageSiblingName::lockName) in the
/// package's folder, one file for every spelling of its name, so that it is
/// taken before the folder is known to fold case and every process spells
/// it alike (names that differ only in case share it even where the folder
/// keeps them apart): a save holds it exclusively from its first look at the
/// package to the removal of the old tree, a read holds it shared, so two
/// processes never interleave a save and a read never meets a half-swapped
/// tree. The flock is always taken on the file opened by the lock file's
/// name, never on one reached another way: a passthrough FUSE volume
/// (bindfs) gives each name of a hard-linked file a node of its own, and a
/// lock on any other node excludes no one.
///
/// The file is made on demand, holding `marker` and, when the package it
/// is taken for is spelled otherwise than the lock file's name spells it
/// (capitals, a long name), that package's name; a save holding it writes
/// its own there, so a save or read kept waiting can say which spelling is
/// being saved. It is removed by the last holder only while it holds the
/// lock on the file the name leads to and the file still holds the marker:
/// a file of that name someone else made is used as it is and left in
/// place. Where the file system has no such locks, or a reader cannot make
/// the file (a folder it may not write, a read-only volume, no inode or
/// quota left), the package is used without one. Each object is one open
/// file description, so two objects conflict even in one process.
class PackageLock {
public:
  enum class Mode { shared, exclusive };

  /// How long a save or a read waits for another process by default.
  static constexpr std::chrono::milliseconds standardWait{20000};
  /// What a lock file this program made holds.
  static constexpr char marker[] = "Velmora package lock\n";

  /// Whether the lock file of the package keyed `key` in the folder open as
  /// `folder` is a regular file holding `marker` and at most a package's
  /// name after it.
  static bool isMarked(int folder, const QString& key);

  /// Takes the lock of the package named `packageName` in the folder open
  /// as `folder`, waiting at most `wait`. `packagePath` is the package as
  /// the user chose it, for messages. Throws PackageBusyError when the wait
  /// runs out (naming the package being saved when it is another spelling
  /// of the name), PackageFileError (about `packagePath`, of `errorCase`:
  /// by default read for a shared lock and write for an exclusive one) when
  /// the lock file cannot be made or opened. `faults` may fail the lock
  /// file's opening (PackageWriteStep::lockFile).
  PackageLock(int folder, const QString& packageName, Mode mode, std::chrono::milliseconds wait,
              const QString& packagePath, std::optional<FileError::Case> errorCase = std::nullopt,
              const PackageFaultHook& faults = {});
  ~PackageLock();
  PackageLock(const PackageLock&) = delete;
  PackageLock& operator=(const PackageLock&) = delete;

  /// The exclusive lock when no one holds it now, without waiting; null
  /// otherwise (also when the lock file cannot be opened).
  static std::unique_ptr<PackageLock> tryExclusive(int folder, const QString& key);

  /// Whether a lock is held (false where the package is used without one).
  bool held() const { return fd_ >= 0; }

  /// The calls by which a lock file meets its volume: `link` gives a new
  /// lock file its name (linkat, 0 or -1 with errno), `status` and
  /// `statusAt` tell which file a descriptor or a name is (fstat, and
  /// fstatat without following a link). Tests stand in for a passthrough
  /// FUSE volume, whose hard link gives the new name a node of its own
  /// while both names report the one file beneath.
  struct Volume {
    std::function<int(int folder, const char* from, const char* to)> link;
    std::function<int(int fd, struct stat& status)> status;
    std::function<int(int folder, const char* name, struct stat& status)> statusAt;
  };
  /// Makes every lock of this process meet `volume` (tests; null, the
  /// default, for the real calls). Set while no lock is being taken or
  /// let go; not owned.
  static void setVolumeForTesting(const Volume* volume);

private:
  PackageLock(int folder, const QString& key, Mode mode, QString packageName);
  /// One attempt loop; false when the wait ran out. `holder` is then the
  /// name the file records of the package an exclusive holder saves.
  bool acquire(std::chrono::milliseconds wait, bool& othersOnlyRead, QString& holder,
               const QString& packagePath, FileError::Case errorCase,
               const PackageFaultHook& faults);

  int folder_;
  QString name_;
  Mode mode_;
  /// The package the lock is taken for; empty when unknown (tryExclusive).
  QString packageName_;
  int fd_ = -1;
};

} // namespace velmora
