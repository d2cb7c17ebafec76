// PSDError: the failures of reading a Photoshop document.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// Why a Photoshop file could not be read. Each case carries its localized
/// message; the colour-mode and depth cases share one.
class PSDError : public UserError {
public:
  enum class Case {
    truncated,
    unsupportedVersion,
    unsupportedColorMode,
    unsupportedDepth,
    unsupportedCompression
  };

  explicit PSDError(Case c);
  Case errorCase() const { return case_; }

  static PSDError truncated() { return PSDError(Case::truncated); }
  static PSDError unsupportedVersion() { return PSDError(Case::unsupportedVersion); }
  static PSDError unsupportedColorMode() { return PSDError(Case::unsupportedColorMode); }
  static PSDError unsupportedDepth() { return PSDError(Case::unsupportedDepth); }
  static PSDError unsupportedCompression() { return PSDError(Case::unsupportedCompression); }

  /// The localized message of a case, in the current locale.
  static QString messageFor(Case c);

  friend bool operator==(const PSDError& a, const PSDError& b) { return a.case_ == b.case_; }

private:
  Case case_;
};

} // namespace velmora
