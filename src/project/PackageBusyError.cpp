#include "project/PackageBusyError.h"

#include "platform/Localization.h"

#include <QFileInfo>

namespace velmora {

static QString messageFor(PackageBusyError::Case c, const QString& packagePath) {
  const QString name =
      QStringLiteral("\u201C") + QFileInfo(packagePath).fileName() + QStringLiteral("\u201D");
  if (c == PackageBusyError::Case::saving)
    return localized("The project ") + name +
           localized(" is being saved elsewhere, by another window or program. Try again when "
                     "that save has finished.");
  return localized("The project ") + name +
         localized(" is being opened elsewhere, by another window or program. Try again in a "
                   "moment.");
}

PackageBusyError::PackageBusyError(Case c, const QString& packagePath)
    : UserError(messageFor(c, packagePath)), case_(c) {}

} // namespace velmora
