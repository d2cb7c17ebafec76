/*
 * Words the warning for a package that was saved but not confirmed on disk, and keeps the errno
 * value beside it.
 */
#include "project/PackageUnsyncedError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <system_error>

namespace velmora {

static QString messageFor(const QString& packagePath, int errorNumber) {
  // One arg call fills both, so a “%2” in the file name stays literal.
  return localized("“%1” was saved, but the system couldn’t confirm that it is safely on the disk "
                   "(%2). Save again before you rely on it.")
      .arg(QFileInfo(packagePath).fileName(),
           QString::fromStdString(std::system_category().message(errorNumber)));
}

PackageUnsyncedError::PackageUnsyncedError(const QString& packagePath, int errorNumber)
    : UserError(messageFor(packagePath, errorNumber)), errorNumber_(errorNumber) {}

} // namespace velmora
