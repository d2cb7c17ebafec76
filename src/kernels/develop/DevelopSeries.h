// DevelopSeries: log2 and 2^x by short series, for vectorised loops that
// cannot call the C library; their error bounds let callers tell which
// results could round otherwise and redo those by the library.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora::develop {

/// log2 of a positive normal x: the exponent taken out, the mantissa moved
/// into [√½, √2), log of it from the series of atanh((m − 1) / (m + 1)).
/// There |s| ≤ 0.1716, so the terms left out after s^13 / 13 add less than
/// 2 log2(e) |s|^15 / 15 / (1 − s²) < 7e-13 to the logarithm.
inline double fastLog2(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  double e = double(std::int32_t(bits >> 52) - 1023);
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  const bool high = m > 1.4142135623730951;
  m = high ? m * 0.5 : m;
  e = high ? e + 1 : e;
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double p = 1.0 / 13;
  p = p * s2 + 1.0 / 11;
  p = p * s2 + 1.0 / 9;
  p = p * s2 + 1.0 / 7;
  p = p * s2 + 1.0 / 5;
  p = p * s2 + 1.0 / 3;
  p = p * s2 + 1.0;
  return e + 2 * s * p * 1.4426950408889634;
}

/// 2^y for y in [−1000, 0]: 2^round(y) from the exponent bits times 2^f,
/// f in [−½, ½], by the Taylor series of e^(f ln 2) to the 10th power:
/// with |f ln 2| ≤ 0.3466 the rest is below 1.1 × 0.3466^11 / 11! < 3e-13
/// of the value.
inline double fastExp2(double y) {
  const double n = std::nearbyint(y);
  const double f = (y - n) * 0.6931471805599453;
  double p = 1.0 / 3628800.0; // 1/10!
  p = p * f + 1.0 / 362880.0;
  p = p * f + 1.0 / 40320.0;
  p = p * f + 1.0 / 5040.0;
  p = p * f + 1.0 / 720.0;
  p = p * f + 1.0 / 120.0;
  p = p * f + 1.0 / 24.0;
  p = p * f + 1.0 / 6.0;
  p = p * f + 0.5;
  p = p * f + 1.0;
  p = p * f + 1.0;
  const auto scale = std::bit_cast<double>(std::uint64_t(std::int32_t(n) + 1023) << 52);
  return p * scale;
}

} // namespace velmora::develop
