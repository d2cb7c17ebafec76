/*
 * Assembles the machine's default profile folders and loads the fallback profile's bytes. Building
 * the locations only joins paths and does not check that the folders exist. The generic entry and
 * the cached bytes share one path function, so both refer to the same file.
 */
#include "io/cmyk/CMYKProfileLocations.h"

#include "io/cmyk/CMYKColorSpace.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace velmora {

QString CMYKProfileLocations::standardUserFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty())
    base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("CMYK Profiles"));
}

CMYKProfileLocations CMYKProfileLocations::standard() {
  CMYKProfileLocations locations;
  // Order matters: a later folder's profile replaces an earlier one of the same name, so home
  // folders override this one.
  locations.installedFolders.push_back({QStringLiteral("/usr/share/color/icc"), true});
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!dataHome.isEmpty())
    locations.installedFolders.push_back({QDir(dataHome).filePath(QStringLiteral("icc")), false});
  locations.installedFolders.push_back(
      {QDir::home().filePath(QStringLiteral(".color/icc")), false});
  locations.userFolder = standardUserFolder();
  locations.genericProfileFile = defaultCMYKProfilePath();
  return locations;
}

QString defaultCMYKProfilePath() {
  return QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
}

const QByteArray& defaultCMYKProfile() {
  // Initialized once even when threads race; an empty result from a failed open is kept too, until
  // the process ends.
  static const QByteArray bytes = [] {
    QFile file(defaultCMYKProfilePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > CMYKColorSpace::maxICCBytes)
      return QByteArray();
    return file.readAll();
  }();
  return bytes;
}

} // namespace velmora
