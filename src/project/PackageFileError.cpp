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
  const QString reason = errorNumber == ENOENT || errorNumber == ENOTDIR
                             ? localized("a file inside it is missing")
                             : reasonFor(Case::read, errorNumber);
  return PackageFileError(packagePath, errorNumber,
                          localized("The project ") + QStringLiteral("\u201C") +
                              QFileInfo(packagePath).fileName() + QStringLiteral("\u201D") +
                              localized(" couldn’t be opened because ") + reason + u'.');
}

} // namespace velmora
