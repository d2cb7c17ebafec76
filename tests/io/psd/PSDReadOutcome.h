// PSDReadOutcome: what reading a Photoshop file in a test gave, as a name to compare.
#pragma once

#include "io/cmyk/CMYKProfileLocations.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDError.h"

#include <QTemporaryDir>

#include <string>

namespace velmora::testing {

inline std::string psdErrorName(PSDError::Case c) {
  switch (c) {
  case PSDError::Case::truncated:
    return "truncated";
  case PSDError::Case::unsupportedVersion:
    return "unsupportedVersion";
  case PSDError::Case::unsupportedColorMode:
    return "unsupportedColorMode";
  case PSDError::Case::unsupportedDepth:
    return "unsupportedDepth";
  case PSDError::Case::unsupportedCompression:
    return "unsupportedCompression";
  }
  return "?";
}

inline std::string importErrorName(ImageImportError::Case c) {
  switch (c) {
  case ImageImportError::Case::unreadable:
    return "unreadable";
  case ImageImportError::Case::tooLarge:
    return "tooLarge";
  default:
    return "other import error";
  }
}

/// "ok", or the name of the case `run` threw.
template <typename Run> std::string outcomeOf(Run&& run) {
  try {
    run();
    return "ok";
  } catch (const PSDError& error) {
    return psdErrorName(error.errorCase());
  } catch (const ImageImportError& error) {
    return importErrorName(error.errorCase());
  }
}

/// Profile folders of the test's own, empty until a test writes into them,
/// so that no machine profile takes part.
struct EmptyProfileLocations {
  QTemporaryDir root;
  CMYKProfileLocations at{{{root.filePath("installed"), true}},
                          root.filePath("user"),
                          {},
                          root.filePath("settings.ini")};
};

} // namespace velmora::testing
