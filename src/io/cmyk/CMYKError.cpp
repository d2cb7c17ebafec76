/*
 * Picks the localized message for a case through a static function, so it is ready before the base
 * is built.
 */
#include "io/cmyk/CMYKError.h"

#include "platform/Localization.h"

namespace velmora {

CMYKError::CMYKError(Case c) : UserError(messageFor(c)), case_(c) {}

QString CMYKError::messageFor(Case c) {
  switch (c) {
  case Case::notCMYK:
    return localized("That profile isn\u2019t a CMYK output profile.");
  }
  return {};
}

} // namespace velmora
