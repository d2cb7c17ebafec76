// PackageLocation: where the package a user named really lives, and what stands there.
#pragma once

#include "platform/FileError.h"
#include "project/PackageFault.h"

#include <QString>

namespace velmora {

/// The package path the user chose, resolved as the kernel resolves it: a
/// chain of symbolic links at its end is followed to the place it leads, each
/// relative link read from the real folder that holds it, and the folder
/// holding that place has its links resolved too (realpath), so a ".." after
/// a linked folder leaves the folder the link leads to. Saves and reads lock,
/// check and swap there; messages name the path the user chose.
struct PackageLocation {
  /// What stands under the resolved name.
  enum class Target { nothing, package, folder, file };

  /// The absolute path the user chose.
  QString chosenPath;
  /// The real folder (no links in it) and the real name in it, which is no
  /// link.
  QString folderPath;
  QString name;
  /// The key of the names of the package's siblings (PackageSiblingName).
  QString key;
  /// The chosen path is a symbolic link.
  bool throughLink = false;

  /// Throws PackageFileError of `errorCase` about `chosenPath` when the
  /// folder does not exist or links loop (more than 40 at the end).
  static PackageLocation resolve(const QString& chosenPath, FileError::Case errorCase);

  QString path() const {
    return (folderPath == QLatin1String("/") ? QString() : folderPath) + QLatin1Char('/') + name;
  }

  /// What stands under `name` in `folder`, the real folder opened. A folder
  /// is a package when it holds a regular "manifest.json" of at most 4 MiB
  /// whose header names this program's format. Throws PackageFileError
  /// (write, about `chosenPath`) when that cannot be found out, for instance
  /// for want of permission or of free descriptors; `faults` may inject one
  /// at PackageWriteStep::openManifest.
  Target targetIn(int folder, const PackageFaultHook& faults = {}) const;

  /// Throws PackageTargetError unless a save may write there: a package, or
  /// nothing at a name that is not a link.
  void checkSaveTarget(Target target) const;
};

} // namespace velmora
