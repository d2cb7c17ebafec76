/*
 * Builds project failures as a message for the user paired with a case that code can test, through
 * named factories that end in the one private constructor.
 */
#include "model/project/ProjectError.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "platform/Localization.h"

namespace velmora {

ProjectError::ProjectError(Case c, QString message, int version)
    : UserError(std::move(message)), case_(c), version_(version) {}

ProjectError ProjectError::version(int found) {
  // The number found is printed in the text and also passed on its own, so code can read it
  // without parsing a localized message.
  return {Case::version,
          localized("This project uses format version ") + QString::number(found) +
              localized(". This app supports versions 1–") + QString::number(21) +
              localized(" and 27."),
          found};
}

ProjectError ProjectError::invalid() {
  return {Case::invalid,
          localized("This is not a valid Velmora project, or its metadata is damaged.")};
}

ProjectError ProjectError::missingImage() {
  return {Case::missingImage,
          localized("An image inside the project is missing or damaged. The current document has "
                    "not been replaced.")};
}

ProjectError ProjectError::tooLarge() {
  return tooLarge(documentPixelBudget());
}

ProjectError ProjectError::tooLarge(std::int64_t pixelLimit) {
  return {Case::tooLarge,
          localized("This project exceeds the supported canvas, layer, file-size, or ") +
              QString::number(pixelLimit / 1'000'000) + localized("-megapixel document limit.")};
}

ProjectError ProjectError::encode() {
  return {Case::encode,
          localized("An image could not be saved. The previous project has not been replaced.")};
}

} // namespace velmora
