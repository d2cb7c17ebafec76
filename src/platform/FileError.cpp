/*
 * Turns a failed file or folder step into one localized sentence for the user. The public
 * constructor composes its text through messageFor, while the protected one takes text that is
 * already worded. messageFor prefers the friendly words of becauseOf and falls back to the
 * system's description, and reasonFor makes the same choice for the reason alone.
 */
#include "platform/FileError.h"

#include "platform/Localization.h"

#include <QFileInfo>

#include <cerrno>
#include <system_error>

namespace velmora {

FileError::FileError(Case c, const QString& path, int errorNumber)
    : UserError(messageFor(c, path, errorNumber)), case_(c), path_(path),
      errorNumber_(errorNumber) {}

FileError::FileError(Case c, const QString& path, int errorNumber, QString message)
    : UserError(std::move(message)), case_(c), path_(path), errorNumber_(errorNumber) {}

/// The words after "because" for the reasons a user can act on; empty for
/// the rest, which are given in the system's own words.
static QString becauseOf(FileError::Case c, int errorNumber) {
  switch (errorNumber) {
  case ENOSPC:
    return localized("the disk is full");
  case EDQUOT:
    return localized("the disk quota is used up");
  case EACCES:
  case EPERM:
    return localized("you don’t have permission");
  case EROFS:
    return localized("the volume is read-only");
  case ENOENT:
    // A read misses the file itself. A write or folder creation would have made the last
    // component, so what is missing there is a folder above it.
    return c == FileError::Case::read ? localized("there is no such file")
                                      : localized("its folder doesn’t exist");
  case ENAMETOOLONG:
    return localized("its name is too long");
  case EMFILE:
  case ENFILE:
    return localized("too many files are open");
  case EIO:
    return localized("of an input/output error");
  default:
    // Empty tells both callers to use the system's description instead.
    return {};
  }
}

QString FileError::messageFor(Case c, const QString& path, int errorNumber) {
  // Only the last path component is shown: "/tmp/a.png" appears as “a.png”.
  const QString name =
      QStringLiteral("\u201C") + QFileInfo(path).fileName() + QStringLiteral("\u201D");
  QString message;
  switch (c) {
  case Case::read:
    message = localized("The file ") + name + localized(" couldn\u2019t be opened");
    break;
  case Case::createFolder:
    message = localized("The folder ") + name + localized(" couldn\u2019t be created");
    break;
  case Case::write:
    message = localized("The file ") + name + localized(" couldn\u2019t be saved");
    break;
  }
  // With no reason known the sentence must end here, since the system's text for 0 describes no
  // failure.
  if (errorNumber == 0)
    return message + u'.';
  const QString because = becauseOf(c, errorNumber);
  if (!because.isEmpty())
    return message + localized(" because ") + because + u'.';
  // A colon joins the system's words, which need not read well after "because".
  return message + QStringLiteral(": ") +
         QString::fromStdString(std::system_category().message(errorNumber)) + u'.';
}

} // namespace velmora

namespace velmora {

QString FileError::reasonFor(Case c, int errorNumber) {
  const QString because = becauseOf(c, errorNumber);
  if (!because.isEmpty())
    return because;
  return QString::fromStdString(std::system_category().message(errorNumber));
}

} // namespace velmora
