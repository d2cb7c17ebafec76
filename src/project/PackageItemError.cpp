/*
 * Turns a kind of item that may not stand in for a package's file into a user message. The caller
 * picks the case, through caseOf or directly, and the constructor derives the text from it and the
 * package's name.
 */
#include "project/PackageItemError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace velmora {

static QString messageFor(PackageItemError::Case c, const QString& packagePath) {
  using Case = PackageItemError::Case;
  const QString name = QFileInfo(packagePath).fileName();
  switch (c) {
  case Case::link:
    return localized("The project “%1” couldn’t be opened because a file inside it is a symbolic "
                     "link.")
        .arg(name);
  case Case::folder:
    return localized("The project “%1” couldn’t be opened because a file inside it is a folder.")
        .arg(name);
  case Case::other:
    return localized("The project “%1” couldn’t be opened because a file inside it is not a plain "
                     "file.")
        .arg(name);
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  return {};
}

PackageItemError::PackageItemError(Case c, const QString& packagePath)
    : UserError(messageFor(c, packagePath)), case_(c) {}

// Does not test for a regular file, which would come out as `other`; openChecked calls it only
// after ruling that out.
PackageItemError::Case PackageItemError::caseOf(unsigned mode) {
  if (S_ISLNK(mode))
    return Case::link;
  if (S_ISDIR(mode))
    return Case::folder;
  return Case::other;
}

} // namespace velmora
