/*
 * Picks the localized message for a failure's case; messageFor works from its argument alone
 * because the constructor calls it before case_ is set.
 */
#include "model/selection/MagicWandFailure.h"

#include "platform/Localization.h"

namespace velmora {

MagicWandFailure::MagicWandFailure(Case c) : UserError(messageFor(c)), case_(c) {}

QString MagicWandFailure::messageFor(Case c) {
  switch (c) {
  case Case::tooDetailed:
    return localized("That selection is too detailed to outline. Try a different Tolerance, or "
                     "turn on Contiguous.");
  case Case::memory:
    break;
  }
  return localized("There isn’t enough memory to make that selection.");
}

} // namespace velmora
