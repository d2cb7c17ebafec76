/*
 * Builds the export failure by handing the localized text of its case to UserError and keeping the
 * case itself for comparison.
 */
#include "model/gif/GIFExportError.h"

#include "platform/Localization.h"

#include <QLocale>

namespace velmora {

GIFExportError::GIFExportError(Case c) : UserError(messageFor(c)), case_(c) {}

QString GIFExportError::messageFor(Case c) {
  switch (c) {
  case Case::tooLarge:
    // The frame and megapixel figures follow the constants, but 512 MiB is fixed text and must be
    // changed along with gifExportMaximumBytes.
    return localized("Animation export supports up to ") +
           QLocale().toString(gifExportMaximumFrames) + localized(" frames, ") +
           QString::number(gifExportMaximumPixels / 1'000'000) +
           localized(" megapixels across all exported frames, and 512 MiB of encoded data. "
                     "Reduce the export size or frame count.");
  case Case::invalidTimeline:
    return localized("The selected animation timeline is missing or invalid.");
  }
  return {};
}

} // namespace velmora
