// ExposureSettings: the parameters of the Exposure adjustment.
#pragma once

namespace velmora {

/// Exposure in stops, an offset added to linear light and a gamma. The
/// defaults change nothing. Equality is exact.
struct ExposureSettings {
  double exposure = 0;
  double offset = 0;
  double gamma = 1;

  /// Exposure clamped to −20 … 20, offset to −0.5 … 0.5, gamma to
  /// 0.01 … 9.99; a value that is not finite becomes 0, 0 and 1.
  static ExposureSettings sanitized(double exposure, double offset, double gamma);

  friend bool operator==(const ExposureSettings&, const ExposureSettings&) = default;
};

} // namespace velmora
