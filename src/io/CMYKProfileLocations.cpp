/*
 * Builds the paths where CMYK profiles are found and kept, without checking that they exist or
 * creating them.
 */
#include "io/CMYKProfileLocations.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

QString CMYKProfileLocations::standardUserFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Qt returns an empty string when it can determine no location; the temporary folder then stands
  // in.
  if (base.isEmpty())
    base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("CMYK Profiles"));
}

CMYKProfileLocations CMYKProfileLocations::standard() {
  CMYKProfileLocations locations;
  locations.installedFolders.push_back({QStringLiteral("/usr/share/color/icc"), true});
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // An empty base would give the relative path "icc", which depends on the working directory.
  if (!dataHome.isEmpty())
    locations.installedFolders.push_back({QDir(dataHome).filePath(QStringLiteral("icc")), false});
  locations.installedFolders.push_back(
      {QDir::home().filePath(QStringLiteral(".color/icc")), false});
  locations.userFolder = standardUserFolder();
  locations.genericProfileFile =
      QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  return locations;
}

} // namespace velmora
