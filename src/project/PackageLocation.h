// PackageLocation: where the package a user named really lives, and what stands there.
#pragma once

#include "platform/FileError.h"

#include <QString>

namespace velmora {

/// The package path the user chose, resolved: a chain of symbolic links at
/// its end is followed to the place it leads, and the folder holding that
/// place has its links resolved too. Saves and reads lock and swap there;
/// messages name the path the user chose.
struct PackageLocation {
  /// What stands under the resolved name.
  enum class Target { nothing, package, folder, file };

  /// The absolute path the user chose.
  QString chosenPath;
  /// The real folder and the real name in it.
  QString folderPath;
  QString name;
  /// The key of the names of the package's siblings (PackageSiblingName).
  QString key;
  /// The chosen path is a symbolic link.
  bool throughLink = false;

  /// Throws PackageFileError of `errorCase` about `chosenPath` when the
  /// folder does not exist or links loop.
  static PackageLocation resolve(const QString& chosenPath, FileError::Case errorCase);

  QString path() const { return folderPath + QLatin1Char('/') + name; }

  /// What stands under `name` in `folder`, the real folder opened. A folder
  /// is a package when it holds a regular "manifest.json" of at most 4 MiB
  /// whose header names this program's format. Throws PackageFileError
  /// (write, about `chosenPath`) when that cannot be found out, for instance
  /// for want of permission.
  Target targetIn(int folder) const;

  /// Throws PackageTargetError unless a save may write there: a package, or
  /// nothing at a name that is not a link.
  void checkSaveTarget(Target target) const;
};

} // namespace velmora
