/*
 * Turns each export failure case into localized text for the user; the constructor passes that
 * text to UserError and keeps the case, which alone decides equality.
 */
#include "model/export/ExportError.h"

#include "model/pixels/DocumentPixelBudget.h"

#include "platform/Localization.h"

#include <QLocale>

namespace velmora {

ExportError::ExportError(Case c) : UserError(messageFor(c)), case_(c) {}

QString ExportError::messageFor(Case c) {
  switch (c) {
  case Case::tooLarge:
    return localized("Image export supports canvases up to ") + QString::number(200) +
           localized(" megapixels and ") + QLocale().toString(documentSideLimit) +
           localized(" pixels per side.");
  case Case::render:
    return localized("The canvas could not be rendered. Try a smaller canvas.");
  case Case::encode:
    return localized("The image could not be encoded.");
  }
  // Reached only by a value outside the enumeration, which gets a null string.
  return {};
}

} // namespace velmora
