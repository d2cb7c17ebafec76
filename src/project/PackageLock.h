// PackageLock: the advisory lock that keeps processes from saving or reading one package at once.
#pragma once

#include "platform/FileError.h"
#include "project/PackageFault.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

/// An flock on the package's lock file (PackageSiblingName::lockName) in the
/// package's folder, one file for every spelling of its name, so that it is
/// taken before the folder is known to fold case and every process spells
/// it alike (names that differ only in case share it even where the folder
/// keeps them apart): a save holds it exclusively from its first look at the
/// package to the removal of the old tree, a read holds it shared, so two
/// processes never interleave a save and a read never meets a half-swapped
/// tree. The file is made on demand, holding `marker`, and removed by the
/// last holder only while it holds that marker: a file of that name someone
/// else made is used as it is and left in place. Where
/// the file system has no such locks, or a reader cannot make the file (a
/// folder it may not write, a read-only volume, no inode or quota left), the
/// package is used without one. Each object is
/// one open file description, so two objects conflict even in one process.
class PackageLock {
public:
  enum class Mode { shared, exclusive };

  /// How long a save or a read waits for another process by default.
  static constexpr std::chrono::milliseconds standardWait{20000};
  /// What a lock file this program made holds.
  static constexpr char marker[] = "Velmora package lock\n";

  /// Whether the lock file of the package keyed `key` in the folder open as
  /// `folder` is a regular file holding exactly `marker`.
  static bool isMarked(int folder, const QString& key);

  /// Takes the lock of the package keyed `key` in the folder open as
  /// `folder`, waiting at most `wait`. `packagePath` is the package as the
  /// user chose it, for messages. Throws PackageBusyError when the wait runs
  /// out, PackageFileError (about `packagePath`, of `errorCase`: by default
  /// read for a shared lock and write for an exclusive one) when the lock
  /// file cannot be made or opened. `faults` may fail the lock file's
  /// opening (PackageWriteStep::lockFile).
  PackageLock(int folder, const QString& key, Mode mode, std::chrono::milliseconds wait,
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

private:
  PackageLock(int folder, const QString& key, Mode mode);
  /// One attempt loop; false when the wait ran out.
  bool acquire(std::chrono::milliseconds wait, bool& othersOnlyRead, const QString& packagePath,
               FileError::Case errorCase, const PackageFaultHook& faults);

  int folder_;
  QString name_;
  Mode mode_;
  int fd_ = -1;
};

} // namespace velmora
