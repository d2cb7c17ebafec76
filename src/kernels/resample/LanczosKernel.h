// LanczosKernel: the Lanczos-3 filter shared by every resampling and warping kernel.
#pragma once

#include <cmath>
#include <numbers>

namespace velmora {

/// Half-width of the Lanczos-3 filter, in source pixels at unit scale.
inline constexpr double lanczosLobes = 3.0;

/// The Lanczos-3 window: sinc(x) · sinc(x / 3) for |x| < 3, else 0; exactly 1
/// at 0 and 0 at every other integer.
inline double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-12)
    return 1.0;
  if (x >= lanczosLobes)
    return 0.0;
  const double px = std::numbers::pi * x;
  return lanczosLobes * std::sin(px) * std::sin(px / lanczosLobes) / (px * px);
}

} // namespace velmora
