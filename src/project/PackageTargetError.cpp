/*
 * Turns the reason a save was refused into the sentence the user reads. The constructor has
 * messageFor build the text, hands it to UserError and keeps the case beside it. `item` and
 * `standing` reach the text only in the cases that name them.
 */
#include "project/PackageTargetError.h"

#include "platform/Localization.h"

#include <QFileInfo>

namespace velmora {

static QString messageFor(PackageTargetError::Case c, const QString& chosenPath,
                          const QString& item, const QString& standing) {
  using Case = PackageTargetError::Case;
  // Joined in front of the localized text instead of filling a placeholder, so each such text
  // starts with a space, which a translation must keep. The path /home/a/Plan gives “Plan”.
  const QString name =
      QStringLiteral("\u201C") + QFileInfo(chosenPath).fileName() + QStringLiteral("\u201D");
  switch (c) {
  case Case::folder:
    return name + localized(" is a folder that isn’t a Velmora project, so the project wasn’t "
                            "saved over it. Choose another name.");
  case Case::file:
    return name + localized(" is a file that isn’t a Velmora project, so the project wasn’t "
                            "saved over it. Choose another name.");
  case Case::linkToFolder:
    return name + localized(" is a link to a folder that isn’t a Velmora project, so the "
                            "project wasn’t saved there. Choose another name.");
  case Case::linkToFile:
    return name + localized(" is a link to a file that isn’t a Velmora project, so the project "
                            "wasn’t saved there. Choose another name.");
  case Case::danglingLink:
    return name + localized(" is a link to an item that doesn’t exist, so the project wasn’t "
                            "saved. Choose another name.");
  case Case::exists:
    return localized("“%1” already exists, so the project wasn’t saved over it.")
        .arg(QFileInfo(chosenPath).fileName());
  case Case::oversizedManifest:
    return name + localized(" holds a manifest larger than 4 MiB, which Velmora can’t check, so "
                            "the project wasn’t saved over it. Choose another name.");
  // %2 is `standing` and %3 is `item`, the reverse of the parameter order. `standing` lands
  // mid-sentence, so it must be a phrase such as “a named pipe”. One arg call fills all three, so
  // a “%2” within a file name stays as it is.
  case Case::asideKept:
    return localized("“%1” is now %2, so the project wasn’t saved over it. A save of it was "
                     "interrupted, and the project as it was before that save is kept beside it "
                     "as “%3”. Move away what now stands at “%1” to get it back, or choose "
                     "another name.")
        .arg(QFileInfo(chosenPath).fileName(), standing, item);
  case Case::foreignItem:
    return localized("“%1” holds “%2”, which Velmora didn’t put there and can’t keep, so the "
                     "project wasn’t saved over it. Move it out of the project and save again.")
        .arg(QFileInfo(chosenPath).fileName(), item);
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return {};
}

PackageTargetError::PackageTargetError(Case c, const QString& chosenPath, const QString& item,
                                       const QString& standing)
    : UserError(messageFor(c, chosenPath, item, standing)), case_(c) {}

} // namespace velmora
