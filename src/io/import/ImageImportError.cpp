/*
 * Builds the failures that end a picture import, each one a case joined to a finished, localized
 * sentence. The plain cases take their sentence from a switch over the case. The limit factories
 * write their own sentence, pass it through the private constructor and share the case tooLarge,
 * so code that branches on the case treats them alike and the difference shows in the message.
 * Limits and locale are read while the sentence is built.
 */
#include "io/import/ImageImportError.h"

#include "model/gif/GIFSource.h"
#include "model/layers/LayerStackEdits.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImagePixelLimit.h"
#include "platform/Localization.h"

#include <QLocale>

namespace velmora {

ImageImportError::ImageImportError(Case c) : UserError(messageFor(c)), case_(c) {}

// The given message replaces the one from messageFor. Comparison looks at the case alone, so the
// results of layerLimit() and pixelBudget() compare equal although their texts differ.
ImageImportError::ImageImportError(Case c, QString message)
    : UserError(std::move(message)), case_(c) {}

ImageImportError ImageImportError::layerLimit() {
  return {Case::tooLarge,
          localized("This import would pass the project’s layer limit: a project holds at most ") +
              QLocale().toString(maximumLayerCount) +
              localized(" layers, and fewer when their names are long.")};
}

ImageImportError ImageImportError::sideLimit(std::int64_t width, std::int64_t height) {
  // One arg call fills all three places in a single pass, so the text put in for one marker is
  // never searched for the next.
  return {Case::tooLarge,
          localized("This import is %1 × %2 pixels; each side must be 1 to %3 pixels.")
              .arg(QLocale().toString(qlonglong(width)), QLocale().toString(qlonglong(height)),
                   QLocale().toString(documentSideLimit))};
}

ImageImportError ImageImportError::imagePixelLimit(std::int64_t width, std::int64_t height) {
  // The integer division drops any remainder: a limit of 200,000,000 pixels is quoted as 200, and
  // one that is no whole number of megapixels would be quoted rounded down.
  return {Case::tooLarge,
          localized("This import is %1 × %2 pixels, more than the %3-megapixel limit of one "
                    "image.")
              .arg(QLocale().toString(qlonglong(width)), QLocale().toString(qlonglong(height)),
                   QString::number(maxImagePixels / 1'000'000))};
}

ImageImportError ImageImportError::pixelBudget() {
  return {Case::tooLarge, localized("This import exceeds the current ") +
                              QString::number(documentPixelBudgetMegapixels()) +
                              localized("-megapixel document budget.")};
}

ImageImportError ImageImportError::channelLimit(int channels) {
  return {Case::tooLarge, localized("A layer of this Photoshop file has %1 channels; a layer "
                                    "can have at most 56.")
                              .arg(QLocale().toString(channels))};
}

ImageImportError ImageImportError::lengthLimit() {
  return {Case::tooLarge, localized("This Photoshop file gives a length beyond the largest a file "
                                    "can hold. It may be damaged.")};
}

QString ImageImportError::messageFor(Case c) {
  switch (c) {
  case Case::unreadable:
    return localized("The image could not be read. It may be damaged or unavailable.");
  case Case::unsupported:
    return localized(
        "Choose a JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, PDF, or Photoshop (PSD) file.");
  // Names both the budget and the side limit, because the bare case does not tell which of them
  // was passed.
  case Case::tooLarge:
    return localized("This import exceeds the current ") +
           QString::number(documentPixelBudgetMegapixels()) +
           localized("-megapixel document budget or ") + QLocale().toString(documentSideLimit) +
           localized("-pixel side limit.");
  case Case::tooManyFrames:
    return localized("This animation has more than ") + QLocale().toString(gifMaximumFileFrames) +
           localized(" frames, which exceeds the current timeline limit.");
  case Case::locked:
    return localized("This PDF is password-protected. Save an unlocked copy, then import that.");
  case Case::declaresMoreThanHeld:
    return localized("The image declares a larger picture than its file holds.");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point to a newly added case.
  return {};
}

} // namespace velmora
