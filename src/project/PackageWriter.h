// PackageWriter: replacing a project package on disk in one atomic step.
#pragma once

#include "platform/FileError.h"
#include "project/FileStamp.h"
#include "project/PackageFault.h"
#include "project/PackageLock.h"
#include "project/PackageUnsyncedError.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

struct PackageLocation;

/// One file of a package: its folder inside the package ("" for the top,
/// "images" or "QuickLook"), its plain name and its bytes.
struct PackageEntry {
  QString folder;
  QString name;
  QByteArray bytes;
};

/// What a write left of one entry: the stamp its file had once its bytes
/// were synced (FileStamp::take).
struct WrittenFile {
  FileStamp stamp;
  bool settled = false;
};

/// Writes a whole package tree into a fresh hidden sibling folder of the
/// real package (PackageSiblingName, on the same file system), syncs every
/// file and folder, then swaps it with the package in one step (renameat2
/// with RENAME_EXCHANGE; a plain rename when there is no package yet), syncs
/// the parent folder and removes the old tree. The package's lock is held
/// exclusively throughout (PackageLock).
///
/// The target must be a package or nothing: a symbolic link is followed to
/// a package, whose link stays; a folder without a project manifest, a file,
/// a link to either or a link to nothing is refused (PackageTargetError)
/// before anything is written.
///
/// Where the file system cannot exchange, the old package first moves to a
/// moved-aside sibling, the new tree takes its name, and the moved-aside one
/// is renamed for removal. A kill between those renames leaves the name
/// empty and the old package whole beside it: the next read or write puts it
/// back (restoreMovedAside). A failure or a kill at any point thus leaves the
/// old or the new package whole under the package's name, or restorable.
///
/// Leftovers of interrupted writes (this program's names only) are removed by
/// the next write in the folder: those of this process and of dead processes
/// whose package's lock no one holds. A moved-aside package goes only once a
/// save has replaced the complete package at its name, and only when it is
/// provably that package's previous version: the save that moved it aside
/// names it with a stamp of the digest (ProjectDigest) of the package it put
/// in its place (`writtenDigest`), and the package replaced has that digest.
/// Any other copy (one of another document, or of the same document put
/// back from a backup) is kept, and the open and the save name it. While
/// anything but a package stands at the name, the copy is kept and the save
/// refused (PackageTargetError::asideKept). A copy moved aside while
/// others wait has a record beside it of the order in which it was moved
/// aside, so the one that stood at the name last is put back first on every
/// volume (exFAT keeps a folder's change time through a rename); a save
/// whose record cannot be written then fails before anything is moved. A
/// long name's spelling, which its key cannot hold, is recorded too, so the
/// package gets it back. Nothing else beside the package is touched. Runs
/// on the caller's thread.
///
/// The new package keeps the modes of the old one's folders and files (a
/// file new to it takes the mode of the old "manifest.json"). Items someone
/// put into the package that this program never writes are kept: those of
/// its top folder and of "QuickLook" are carried into the new tree, files as
/// hard links; a stray item of "images", or one that cannot be carried over,
/// refuses the save (PackageTargetError::foreignItem) before anything
/// changes.
class PackageWriter {
public:
  using FaultHook = PackageFaultHook;

  explicit PackageWriter(FaultHook faults = {}) : faults_(std::move(faults)) {}

  /// Replaces the package at `packagePath` with `entries` (folders "images"
  /// and, when any entry lives there, "QuickLook"). Throws PackageTargetError
  /// for a target that is no package, PackageBusyError when another process
  /// holds the package's lock for the whole `lockWait`, and PackageFileError
  /// naming `packagePath` with the system's errno for a failing call; the
  /// previous package is then unchanged.
  /// Gives what it wrote of each entry, in entry order.
  ///
  /// When the new package has taken the name but the sync of the folder
  /// holding it fails, the write is done but not known to be on the disk:
  /// `unsynced` is set (PackageUnsyncedError) and the old tree is kept beside
  /// it; without `unsynced` that error is thrown. `writtenPath` (when
  /// given) gets the package's real path (PackageLocation::path) once it
  /// is resolved. `keptAsideName` (when given) gets the name of the newest
  /// copy an interrupted save moved aside that still waits beside the new
  /// package, or an empty text.
  std::vector<WrittenFile> write(const QString& packagePath,
                                 const std::vector<PackageEntry>& entries,
                                 std::optional<PackageUnsyncedError>* unsynced = nullptr,
                                 QString* writtenPath = nullptr,
                                 QString* keptAsideName = nullptr) const;

  /// Where the name of the package at `location` is empty while a package
  /// moved aside by an interrupted write waits beside it, moves back the
  /// one that stood at the name last. The caller holds the package's lock exclusively and
  /// passes the real folder open as `folder`. True when one was put back;
  /// when one waits but cannot be moved, `error` (when given) gets the
  /// system's reason.
  static bool restoreMovedAside(int folder, const PackageLocation& location, int* error = nullptr);
  /// Whether `restoreMovedAside` would put a package back. `faults` may
  /// fail the look at the name (PackageWriteStep::lookUpName).
  static bool hasMovedAside(int folder, const PackageLocation& location,
                            const PackageFaultHook& faults = {});
  /// The name of the newest package an interrupted write moved aside from
  /// the package at `location` that is not provably the previous version of
  /// the package standing there (see the class comment); none otherwise.
  /// Reads the standing package's digest when a copy waits.
  static std::optional<QString> keptBeside(int folder, const PackageLocation& location);

  /// A copy an interrupted write moved aside from the name the user chose,
  /// waiting while something else stands at that name.
  struct KeptCopy {
    /// The copy's name.
    QString aside;
    /// What stands at the name, for the user ("a folder that isn’t a
    /// Velmora project", "a link to an item that doesn’t exist", …); empty
    /// when it is a link to a package, which is opened and saved through the
    /// link while the copy is named.
    QString standing;
  };
  /// The newest copy moved aside from the chosen name of `location` (its
  /// own folder and name, before a link there is followed) while something
  /// that is not a package, or a link, stands at that name; none when
  /// nothing or a package stands there, or no copy waits. Throws as
  /// PackageLocation::targetIn does, of `errorCase`; for a read, what
  /// stands at the name that cannot be looked at while a copy waits throws
  /// PackageFileError::asideUnchecked, which names the copy.
  static std::optional<KeptCopy>
  keptAtChosenName(const PackageLocation& location, const PackageFaultHook& faults = {},
                   FileError::Case errorCase = FileError::Case::write);

  /// When the file system lacks RENAME_EXCHANGE (tests force it with this).
  bool forceMoveAside = false;
  /// See the folder as one that compares names without regard to the case
  /// of any letter (PackageLocation::folding); tests set it, a real such
  /// folder is found out anyway.
  bool foldNames = false;
  /// False when the caller found nothing under the name and asked no one
  /// about replacing: a package found there under the lock (one put back
  /// from aside, or one another program made) is then refused with
  /// PackageTargetError::exists, and one put back stays in place.
  bool mayReplace = true;
  /// The ProjectDigest value of the package `write` puts at the name, when
  /// the caller has it; a package it moves aside is stamped with it. Left
  /// empty, the write works it out from the entries when it moves one.
  QByteArray writtenDigest;
  /// How long to wait for another process's lock on the package.
  std::chrono::milliseconds lockWait = PackageLock::standardWait;

private:
  int fault(PackageWriteStep step) const { return injectedFault(faults_, step); }
  FaultHook faults_;
};

} // namespace velmora
