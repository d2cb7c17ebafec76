#include "project/PackageFileError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <cerrno>

namespace velmora {

PackageFileError::PackageFileError(Case c, const QString& path, int errorNumber)
    : FileError(c, path, errorNumber) {}

PackageFileError::PackageFileError(const QString& packagePath, int errorNumber, QString message)
    : FileError(Case::read, packagePath, errorNumber, std::move(message)) {}

PackageFileError PackageFileError::inside(const QString& packagePath, int errorNumber) {
  const QString name = QFileInfo(packagePath).fileName();
  const QString message =
      errorNumber == ENOENT || errorNumber == ENOTDIR
          ? localized("The project “%1” couldn’t be opened because a file inside it is missing.")
                .arg(name)
          : localized("The project “%1” couldn’t be opened because %2.")
                .arg(name, reasonFor(Case::read, errorNumber));
  return PackageFileError(packagePath, errorNumber, message);
}

} // namespace velmora
