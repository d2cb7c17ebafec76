// ExposureSettings: the parameters of the Exposure adjustment.
#pragma once

namespace velmora {

/// Exposure in stops, an offset added to linear light and a gamma. The
/// defaults change nothing. Equality is exact.
struct ExposureSettings {
  double exposure = 0;
  double offset = 0;
  double gamma = 1;

  friend bool operator==(const ExposureSettings&, const ExposureSettings&) = default;
};

} // namespace velmora
