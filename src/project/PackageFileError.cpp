/*
 * Words the failures of opening or saving a package. Each factory fixes or takes the case and the
 * error number, composes a whole sentence around the package's file name and passes them to the
 * private constructor; the public constructor hands FileError no text of its own. Where the
 * sentence has to explain the error number, reasonFor supplies that part.
 */
#include "project/PackageFileError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace velmora {

PackageFileError::PackageFileError(Case c, const QString& path, int errorNumber)
    : FileError(c, path, errorNumber) {}

PackageFileError::PackageFileError(Case c, const QString& packagePath, int errorNumber,
                                   QString message)
    : FileError(c, packagePath, errorNumber, std::move(message)) {}

PackageFileError PackageFileError::inside(const QString& packagePath, int errorNumber) {
  const QString name = QFileInfo(packagePath).fileName();
  // ENOTDIR, a path part that is no folder, reads as a missing file too; other numbers get their
  // reason in the text. Passing name and reason in one arg call keeps a "%2" in the project's name
  // literal, where chained calls would replace it.
  const QString message =
      errorNumber == ENOENT || errorNumber == ENOTDIR
          ? localized("The project “%1” couldn’t be opened because a file inside it is missing.")
                .arg(name)
          : localized("The project “%1” couldn’t be opened because %2.")
                .arg(name, reasonFor(Case::read, errorNumber));
  return PackageFileError(Case::read, packagePath, errorNumber, message);
}

// The caller decides that the package or its tree is gone; the number is fixed here, not read from
// errno.
PackageFileError PackageFileError::vanished(const QString& packagePath) {
  return PackageFileError(
      Case::write, packagePath, ENOENT,
      localized("The file “%1” couldn’t be saved because it was moved or deleted while it was "
                "being saved.")
          .arg(QFileInfo(packagePath).fileName()));
}

PackageFileError PackageFileError::lockBlocked(Case c, const QString& packagePath,
                                               const QString& lockName, unsigned mode) {
  // Only the type bits of mode are tested; sockets, devices and the like fall to the last text.
  const QString item = S_ISDIR(mode)    ? localized("a folder")
                       : S_ISLNK(mode)  ? localized("a symbolic link")
                       : S_ISFIFO(mode) ? localized("a named pipe")
                                        : localized("an item that isn’t a plain file");
  const QString name = QFileInfo(packagePath).fileName();
  const QString text =
      c == Case::read
          ? localized("The file “%1” couldn’t be opened because “%2” beside it is %3, where "
                      "Velmora keeps the project’s lock file. Move that item away and try again.")
          : localized("The file “%1” couldn’t be saved because “%2” beside it is %3, where "
                      "Velmora keeps the project’s lock file. Move that item away and try again.");
  // EEXIST stands for the item in the way; the caller passes no error number.
  return PackageFileError(c, packagePath, EEXIST, text.arg(name, lockName, item));
}

// The text has “%1” twice, and the single arg call fills both places. `standing` must be a phrase
// that reads well after "it is now".
PackageFileError PackageFileError::asideKept(const QString& packagePath, const QString& aside,
                                             const QString& standing) {
  return PackageFileError(
      Case::read, packagePath, EEXIST,
      localized("The file “%1” couldn’t be opened because it is now %2. A save of it was "
                "interrupted, and the project as it was before that save is kept beside it as "
                "“%3”. Move away what now stands at “%1” to get it back.")
          .arg(QFileInfo(packagePath).fileName(), standing, aside));
}

// Here the error number is the caller's, and its reason fills %2, where asideKept puts what stands
// under the name.
PackageFileError PackageFileError::asideUnchecked(const QString& packagePath, const QString& aside,
                                                  int errorNumber) {
  return PackageFileError(
      Case::read, packagePath, errorNumber,
      localized("The file “%1” couldn’t be opened because %2. A save of it was interrupted, and "
                "the project as it was before that save is kept beside it as “%3”.")
          .arg(QFileInfo(packagePath).fileName(), reasonFor(Case::read, errorNumber), aside));
}

// ENOENT refers to the manifest; the folder itself exists.
PackageFileError PackageFileError::notAPackage(const QString& packagePath) {
  return PackageFileError(
      Case::read, packagePath, ENOENT,
      localized("“%1” couldn’t be opened because it is a folder without a project manifest, "
                "not a Velmora project.")
          .arg(QFileInfo(packagePath).fileName()));
}

} // namespace velmora
