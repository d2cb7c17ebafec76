/*
 * Builds a row's lookup path; a row without a title yields its menu's path alone.
 */
#include "ui/menus/MenuCommand.h"

namespace velmora {

QString MenuCommand::path() const {
  return title ? menu + QLatin1Char('/') + QString::fromUtf8(title) : menu;
}

} // namespace velmora
