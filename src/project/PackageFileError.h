// PackageFileError: a file-system call on a project package that failed, with its errno.
#pragma once

#include "platform/FileError.h"

namespace velmora {

/// The operating system's own failure (a missing file, a full disk, a
/// refused permission), passed on unchanged: the message names the path and
/// gives the system's reason for `errorNumber`. A write names the package the
/// user chose, never a file inside it or a temporary one.
class PackageFileError : public FileError {
public:
  PackageFileError(Case c, const QString& path, int errorNumber);

  /// A file or folder inside the package at `packagePath` that could not be
  /// opened or read: the message names the package ("The project “a.tess”
  /// couldn’t be opened because a file inside it is missing.").
  static PackageFileError inside(const QString& packagePath, int errorNumber);
  /// A save whose package, or the tree it was writing, was moved or deleted
  /// by someone else while it ran (ENOENT with the folder still there).
  static PackageFileError vanished(const QString& packagePath);
  /// A folder opened as a project that has no manifest.
  static PackageFileError notAPackage(const QString& packagePath);
  /// Something other than a plain file (of the file type `mode`, a stat
  /// st_mode) stands where the package's lock file `lockName` belongs, so
  /// the package could not be opened or saved: the message names that item.
  static PackageFileError lockBlocked(Case c, const QString& packagePath, const QString& lockName,
                                      unsigned mode);
  /// A package opened whose name holds something else (`standing`, as
  /// PackageWriter::KeptCopy describes it) while the project as it was
  /// before an interrupted save waits beside it as `aside`.
  static PackageFileError asideKept(const QString& packagePath, const QString& aside,
                                    const QString& standing);
  /// A package opened whose name cannot be looked at (for `errorNumber`)
  /// while the project as it was before an interrupted save waits beside
  /// it as `aside`.
  static PackageFileError asideUnchecked(const QString& packagePath, const QString& aside,
                                         int errorNumber);

private:
  PackageFileError(Case c, const QString& packagePath, int errorNumber, QString message);
};

} // namespace velmora
