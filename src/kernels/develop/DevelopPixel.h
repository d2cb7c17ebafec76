// DevelopPixel: the per-pixel arithmetic the camera-raw develop stages share
// (unpremultiplying, storing, luma, HSL, the sRGB transfer and lattice
// samples), all in double precision.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::develop {

/// Stores a piece of straight colours (three rows `prefetchPiece` apart, as
/// the stages load them) premultiplied with premultipliedByte's rounding
/// into `count` RGBA8 pixels; pixels of alpha 0 are left as they are.
void storeStraightPiece(std::uint8_t* pixels, std::size_t count, const double* colours);

/// A channel byte of a pixel with alpha `alpha` (> 0) as a straight value:
/// min(byte / alpha, 1).
inline double unpremultiplied(std::uint8_t byte, double alpha) {
  return std::min(double(byte) / alpha, 1.0);
}

/// unpremultiplied(byte, alpha) at [alpha × 256 + byte] for every alpha 1 …
/// 255 and byte (0 for alpha 0): the same values as the division, looked
/// up. Made once per process.
inline const double* unpremultipliedTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(256 * 256, 0.0);
    for (int alpha = 1; alpha < 256; ++alpha)
      for (int byte = 0; byte < 256; ++byte)
        t[std::size_t(alpha * 256 + byte)] = unpremultiplied(std::uint8_t(byte), double(alpha));
    return t;
  }();
  return table.data();
}

/// a / b without a division, the same bits as a / b, given `reciprocal` =
/// 1 / b (rounded to nearest) and no underflow: the product with the
/// reciprocal, then two corrections by the remainder. The first makes the
/// quotient faithful (one of the two doubles around a / b), so the second's
/// remainder is exact and it gives the quotient rounded to nearest
/// (Markstein's theorem).
inline double quotientOf(double a, double b, double reciprocal) {
  const double q = a * reciprocal;
  const double faithful = std::fma(std::fma(-q, b, a), reciprocal, q);
  return std::fma(std::fma(-faithful, b, a), reciprocal, faithful);
}

/// byte / 255 for every byte (alpha as a fraction), looked up.
inline const double* fractionOfByte() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = double(i) / 255;
    return t;
  }();
  return table.data();
}

/// The byte stored for straight value `c` under alpha `alpha`: c × alpha
/// rounded half away from zero, within 0 … alpha (NaN stores 0).
inline std::uint8_t premultipliedByte(double c, double alpha) {
  const double v = c * alpha;
  if (!(v > 0))
    return 0;
  return std::uint8_t(std::min(std::floor(v + 0.5), alpha));
}

inline double clamp01(double v) {
  return v > 0 ? std::min(v, 1.0) : 0.0;
}

/// Rec. 709 luma of gamma-encoded channels.
inline double luma709(double r, double g, double b) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/// Moves a colour to luma `target` by scaling its channels, as the ratio
/// recolouring of the tone and contrast steps does: nothing when the two
/// differ by less than 1e-8; a colour of luma below 1e-8 becomes grey
/// `target` when that is brighter; otherwise each channel × target / luma,
/// clamped to 0 … 1.
inline void recolourToLuma(double* c, double luma, double target) {
  if (std::fabs(target - luma) < 1e-8)
    return;
  if (luma < 1e-8) {
    if (target > luma)
      c[0] = c[1] = c[2] = target;
    return;
  }
  const double ratio = target / luma;
  for (int k = 0; k < 3; ++k)
    c[k] = clamp01(c[k] * ratio);
}

/// The six-sector hue of a colour in turns, 0 … 1, given its largest and
/// smallest channel (which differ by `d` > 0).
inline double hueTurns(const double* c, double max, double d) {
  double h;
  if (max == c[0])
    h = (c[1] - c[2]) / d; // within −1 … 1, so already its own value mod 6
  else if (max == c[1])
    h = (c[2] - c[0]) / d + 2;
  else
    h = (c[0] - c[1]) / d + 4;
  h /= 6;
  return h < 0 ? h + 1 : h;
}

/// HSL of a colour: lightness (max + min) / 2; when max − min < 1e-6
/// saturation and hue are 0; else S = (max − min) / (1 − |2L − 1|) and the
/// six-sector hue in turns.
inline void toHSL(const double* c, double& h, double& s, double& l) {
  const double max = std::max(c[0], std::max(c[1], c[2]));
  const double min = std::min(c[0], std::min(c[1], c[2]));
  const double d = max - min;
  l = (max + min) / 2;
  if (d < 1e-6) {
    h = 0;
    s = 0;
    return;
  }
  s = d / (1 - std::fabs(2 * l - 1));
  h = hueTurns(c, max, d);
}

/// One channel of the HSL return formula, t being wrapped into 0 … 1 first.
inline double hslChannel(double p, double q, double t) {
  if (t < 0)
    t += 1;
  if (t > 1)
    t -= 1;
  if (t < 1.0 / 6)
    return p + (q - p) * 6 * t;
  if (t < 0.5)
    return q;
  if (t < 2.0 / 3)
    return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

/// RGB of (h, s, l): grey l when s ≤ 1e-6, else the usual two-sided formula
/// with red at h + 1/3, green at h and blue at h − 1/3.
inline void fromHSL(double h, double s, double l, double* c) {
  if (s <= 1e-6) {
    c[0] = c[1] = c[2] = l;
    return;
  }
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  c[0] = hslChannel(p, q, h + 1.0 / 3);
  c[1] = hslChannel(p, q, h);
  c[2] = hslChannel(p, q, h - 1.0 / 3);
}

/// Wraps a hue in turns into [0, 1).
inline double wrapTurns(double h) {
  h -= std::floor(h);
  return h >= 1 ? 0.0 : h;
}

/// The sRGB transfer, decoding and encoding (0 at or below 0 and 1 at or
/// above 1 when encoding).
inline double srgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double linearToSrgb(double c) {
  if (c <= 0)
    return 0;
  if (c >= 1)
    return 1;
  if (c <= 0.0031308)
    return 12.92 * c;
  return 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

/// srgbToLinear(byte / 255) for every byte: the linear values of opaque
/// pixels.
inline const double* linearOfByte() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = srgbToLinear(double(i) / 255.0);
    return t;
  }();
  return table.data();
}

/// The linear value of a premultiplied channel (alpha above 0).
inline double linearChannel(std::uint8_t byte, std::uint8_t alpha) {
  return alpha == 255 ? linearOfByte()[byte] : srgbToLinear(unpremultiplied(byte, double(alpha)));
}

/// Samples a lattice of n³ three-value nodes (red slowest, blue fastest) at
/// `colour` trilinearly: each channel clamped to 0 … 1 and scaled by n − 1,
/// the cell n − 2 at the top and the integer part elsewhere; corners of
/// weight exactly 0 are not read; the weighted sum is divided by `unit`
/// (255 for byte tables, 1 for float cubes) and not clamped.
template <typename Value>
inline void sampleLattice(const Value* nodes, int n, const double* colour, double unit,
                          double* out) {
  const double top = n - 1;
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k) {
    const double scaled = clamp01(colour[k]) * top;
    cell[k] = scaled >= top ? n - 2 : int(scaled);
    fraction[k] = scaled - cell[k];
  }
  const std::size_t side = std::size_t(n);
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const int dr = (corner >> 2) & 1, dg = (corner >> 1) & 1, db = corner & 1;
    const double weight = (dr ? fraction[0] : 1 - fraction[0]) *
                          (dg ? fraction[1] : 1 - fraction[1]) *
                          (db ? fraction[2] : 1 - fraction[2]);
    if (weight == 0)
      continue;
    const std::size_t node =
        ((std::size_t(cell[0] + dr) * side + std::size_t(cell[1] + dg)) * side +
         std::size_t(cell[2] + db)) *
        3;
    for (int k = 0; k < 3; ++k)
      sum[k] += weight * double(nodes[node + std::size_t(k)]);
  }
  for (int k = 0; k < 3; ++k)
    out[k] = sum[k] / unit;
}

} // namespace velmora::develop
