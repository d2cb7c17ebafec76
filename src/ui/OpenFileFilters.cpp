/*
 * Builds the filter strings of the Open dialogs, each a translated name with its patterns in
 * brackets. openFileFilters() decides which groups appear and in what order.
 */
#include "ui/OpenFileFilters.h"

#include "io/import/ImageImporter.h"
#include "platform/Localization.h"
#include "workspace/ProjectController.h"

namespace velmora {

/// "name (*.a *.A *.b *.B …)" for `extensions`.
static QString nameFilterOf(const QString& name, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) {
    patterns.append(QStringLiteral("*.") + extension.toLower());
    // "jpg" yields "*.jpg *.JPG"; an extension without letters has only one spelling.
    if (extension.toUpper() != extension.toLower())
      patterns.append(QStringLiteral("*.") + extension.toUpper());
  }
  // Catches extensions listed twice or in differing case, keeping the first place of each.
  patterns.removeDuplicates();
  return name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QStringList openFileFilters(bool projects) {
  const QStringList pictures = ImageImporter::importableExtensions();
  const QStringList packages{QString::fromLatin1(ProjectController::packageExtension)};
  QStringList filters;
  if (projects)
    filters.append(nameFilterOf(localized("Images and Projects"), pictures + packages));
  // The combined filter has to come before this one, as the first is preselected.
  filters.append(nameFilterOf(localized("Images"), pictures));
  if (projects)
    filters.append(nameFilterOf(localized("Velmora Projects"), packages));
  filters.append(localized("All Files") + QStringLiteral(" (*)"));
  return filters;
}

} // namespace velmora
