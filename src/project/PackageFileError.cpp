#include "project/PackageFileError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <cerrno>

namespace velmora {

PackageFileError::PackageFileError(Case c, const QString& path, int errorNumber)
    : FileError(c, path, errorNumber) {}

PackageFileError::PackageFileError(Case c, const QString& packagePath, int errorNumber,
                                   QString message)
    : FileError(c, packagePath, errorNumber, std::move(message)) {}

PackageFileError PackageFileError::inside(const QString& packagePath, int errorNumber) {
  const QString name = QFileInfo(packagePath).fileName();
  const QString message =
      errorNumber == ENOENT || errorNumber == ENOTDIR
          ? localized("The project “%1” couldn’t be opened because a file inside it is missing.")
                .arg(name)
          : localized("The project “%1” couldn’t be opened because %2.")
                .arg(name, reasonFor(Case::read, errorNumber));
  return PackageFileError(Case::read, packagePath, errorNumber, message);
}

PackageFileError PackageFileError::vanished(const QString& packagePath) {
  return PackageFileError(
      Case::write, packagePath, ENOENT,
      localized("The file “%1” couldn’t be saved because it was moved or deleted while it was "
                "being saved.")
          .arg(QFileInfo(packagePath).fileName()));
}

PackageFileError PackageFileError::notAPackage(const QString& packagePath) {
  return PackageFileError(
      Case::read, packagePath, ENOENT,
      localized("“%1” couldn’t be opened because it is a folder without a project manifest, "
                "not a Velmora project.")
          .arg(QFileInfo(packagePath).fileName()));
}

} // namespace velmora
