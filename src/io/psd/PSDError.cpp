/*
 * Turns a failure case into its localized message once, at construction, and keeps the case beside
 * it so that handlers can tell failures apart even where two share a text.
 */
#include "io/psd/PSDError.h"

#include "platform/Localization.h"

namespace velmora {

PSDError::PSDError(Case c) : UserError(messageFor(c)), case_(c) {}

QString PSDError::messageFor(Case c) {
  switch (c) {
  case Case::truncated:
    return localized("The Photoshop file could not be read. It may be damaged or incomplete.");
  case Case::unsupportedVersion:
    return localized("This Photoshop file uses a format version Velmora can’t read.");
  case Case::unsupportedColorMode:
  case Case::unsupportedDepth:
    return localized("Only 8-bit RGB and CMYK Photoshop files can be imported.");
  case Case::unsupportedCompression:
    return localized("This Photoshop file uses a layer compression method that isn’t supported.");
  }
  // Reached only by a value that matches no enumerator.
  return {};
}

} // namespace velmora
