#include "project/PackageItemError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace velmora {

static QString messageFor(PackageItemError::Case c, const QString& packagePath) {
  using Case = PackageItemError::Case;
  const QString name =
      QStringLiteral("\u201C") + QFileInfo(packagePath).fileName() + QStringLiteral("\u201D");
  const QString start =
      localized("The project ") + name + localized(" couldn’t be opened because ");
  switch (c) {
  case Case::link:
    return start + localized("a file inside it is a symbolic link.");
  case Case::folder:
    return start + localized("a file inside it is a folder.");
  case Case::other:
    return start + localized("a file inside it is not a plain file.");
  }
  return {};
}

PackageItemError::PackageItemError(Case c, const QString& packagePath)
    : UserError(messageFor(c, packagePath)), case_(c) {}

PackageItemError::Case PackageItemError::caseOf(unsigned mode) {
  if (S_ISLNK(mode))
    return Case::link;
  if (S_ISDIR(mode))
    return Case::folder;
  return Case::other;
}

} // namespace velmora
