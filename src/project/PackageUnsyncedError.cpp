#include "project/PackageUnsyncedError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <system_error>

namespace velmora {

static QString messageFor(const QString& packagePath, int errorNumber) {
  return QStringLiteral("\u201C") + QFileInfo(packagePath).fileName() + QStringLiteral("\u201D") +
         localized(" was saved, but the system couldn’t confirm that it is safely on the disk (") +
         QString::fromStdString(std::system_category().message(errorNumber)) +
         localized("). Save again before you rely on it.");
}

PackageUnsyncedError::PackageUnsyncedError(const QString& packagePath, int errorNumber)
    : UserError(messageFor(packagePath, errorNumber)), errorNumber_(errorNumber) {}

} // namespace velmora
