#include "platform/FileError.h"

#include "platform/Localization.h"

#include <QFileInfo>

namespace velmora {

FileError::FileError(Case c, const QString& path)
    : UserError(messageFor(c, path)), case_(c), path_(path) {}

QString FileError::messageFor(Case c, const QString& path) {
  const QString name =
      QStringLiteral("\u201C") + QFileInfo(path).fileName() + QStringLiteral("\u201D");
  switch (c) {
  case Case::read:
    return localized("The file ") + name + localized(" couldn\u2019t be opened.");
  case Case::createFolder:
    return localized("The folder ") + name + localized(" couldn\u2019t be created.");
  case Case::write:
    return localized("The file ") + name + localized(" couldn\u2019t be saved.");
  }
  return {};
}

} // namespace velmora
