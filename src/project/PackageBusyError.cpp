/*
 * Builds the texts for a package whose lock stayed held. The public constructor derives its text
 * from the case and the path's last part, while otherSpelling composes its own and passes it
 * through the private constructor.
 */
#include "project/PackageBusyError.h"

#include "platform/Localization.h"

#include <QFileInfo>

namespace velmora {

static QString quoted(const QString& name) {
  return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

static QString messageFor(PackageBusyError::Case c, const QString& packagePath) {
  // Only the last path component is shown; a path ending in a slash would give an empty name.
  const QString name = quoted(QFileInfo(packagePath).fileName());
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

PackageBusyError::PackageBusyError(QString message, Case c)
    : UserError(std::move(message)), case_(c) {}

PackageBusyError PackageBusyError::otherSpelling(const QString& packageName,
                                                 const QString& savedName) {
  // A savedName of "A.tess" against a packageName of "a.tess" starts: The project “A.tess”, whose
  // name differs from “a.tess” only in case. The spaces around the names belong to the fragments.
  return PackageBusyError(localized("The project ") + quoted(savedName) +
                              localized(", whose name differs from ") + quoted(packageName) +
                              localized(" only in case, is being saved elsewhere, by another "
                                        "window or program. Try again when that save has "
                                        "finished."),
                          Case::saving);
}

} // namespace velmora
