// GIFExportError: the failures particular to writing an animated GIF.
#pragma once

#include "platform/UserError.h"

#include <cstdint>

namespace velmora {

/// Output frames an animation export writes at most.
inline constexpr int gifExportMaximumFrames = 4096;
/// Pixels over all exported frames together (width × height × frames).
inline constexpr std::int64_t gifExportMaximumPixels = 200'000'000;
/// Encoded GIF data an export produces at most: 512 MiB.
inline constexpr std::int64_t gifExportMaximumBytes = std::int64_t(1) << 29;

/// The canvas and output-size checks and encoder failures of the export use
/// ExportError; these cases are the animation's own limits and timelines.
class GIFExportError : public UserError {
public:
  enum class Case { tooLarge, invalidTimeline };

  explicit GIFExportError(Case c);
  Case errorCase() const { return case_; }

  static GIFExportError tooLarge() { return GIFExportError(Case::tooLarge); }
  static GIFExportError invalidTimeline() { return GIFExportError(Case::invalidTimeline); }

  /// The localized message of a case, in the current locale.
  static QString messageFor(Case c);

  friend bool operator==(const GIFExportError& a, const GIFExportError& b) {
    return a.case_ == b.case_;
  }

private:
  Case case_;
};

} // namespace velmora
