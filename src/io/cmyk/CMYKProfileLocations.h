// CMYKProfileLocations: where CMYK profiles are found and kept, and where the
// profile in use is remembered.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace velmora {

/// The folders that the CMYK profile list is built from, the file listed under
/// the generic name, and the settings that hold the name of the profile in use.
/// `standard()` gives the machine's; tests give temporary ones.
struct CMYKProfileLocations {
  struct Folder {
    QString path;
    /// Whether profiles in sub-folders (at any depth) are listed too.
    bool withSubfolders = false;
  };

  /// Folders of installed profiles, scanned in this order before `userFolder`.
  std::vector<Folder> installedFolders;
  /// The program's own profile folder: scanned last (one level deep), and
  /// where imported and adopted profiles are written.
  QString userFolder;
  /// The profile file listed under `CMYKProfile::genericName` whatever its file
  /// name; empty for none.
  QString genericProfileFile;
  /// The INI file of the settings holding the defaults; empty for the
  /// application's standard settings.
  QString settingsFile;

  /// "/usr/share/color/icc" with its sub-folders, the user's "icc" data folder
  /// and "~/.color/icc", then `standardUserFolder()`; Ghostscript's
  /// default CMYK profile is the generic one.
  static CMYKProfileLocations standard();

  /// The folder "CMYK Profiles" in the application's data folder, or in the
  /// temporary folder when there is no data folder. Not created here.
  static QString standardUserFolder();
};

/// Where the system keeps Ghostscript's default CMYK profile.
QString defaultCMYKProfilePath();

/// The bytes of the profile at `defaultCMYKProfilePath()`, read once for the
/// process (safe from any thread); empty when it is missing or larger than
/// CMYKColorSpace::maxICCBytes.
const QByteArray& defaultCMYKProfile();

} // namespace velmora
