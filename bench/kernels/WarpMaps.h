// The maps the warp benchmarks share with their OpenCV counterparts, so both
// move the same pixels the same way in the same run.
#pragma once

#include "kernels/resample/Resampler.h"
#include "kernels/warp/WarpSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::bench {

constexpr int warpWidth = 6000;
constexpr int warpHeight = 4000;

/// The inverse of the map taking the unit square onto the trapezoid (0, 0),
/// (6000, 0), (5000, 4000), (1000, 4000), composed with the source's pixel
/// scale: target pixels to source pixels.
inline WarpMap trapezoidMap() {
  // Forward: x = (a u + b v + c) / w, y = (d u + e v + f) / w, w = g u + h v + 1.
  const double x0 = 0, y0 = 0, x1 = 6000, y1 = 0, x2 = 5000, y2 = 4000, x3 = 1000, y3 = 4000;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
  const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  // Inverse of [[a b c] [d e f] [g h 1]] by the adjugate, then scaled to pixels.
  double m[9] = {e - f * h,     c * h - b,     b * f - c * e, f * g - d,    a - c * g,
                 c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
  // The adjugate carries the determinant's sign: points inside need w > 0.
  if (m[6] * 3000 + m[7] * 2000 + m[8] < 0)
    for (double& v : m)
      v = -v;
  return {{m[0] * warpWidth, m[1] * warpWidth, m[2] * warpWidth, m[3] * warpHeight,
           m[4] * warpHeight, m[5] * warpHeight, m[6], m[7], m[8]}};
}

/// A 30° turn about the centre: source = R(−30°) (target − centre) + centre.
inline WarpMap turnMap() {
  const double t = 30 * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
  const double cx = warpWidth / 2.0, cy = warpHeight / 2.0;
  return {{c, s, cx - c * cx - s * cy, -s, c, cy + s * cx - c * cy, 0, 0, 1}};
}

/// Where a warp map sends the centre of target pixel (x, y), in the
/// half-pixel convention of OpenCV's remap (pixel centres at whole numbers).
inline void mapCentre(const WarpMap& map, int x, int y, float& sourceX, float& sourceY) {
  const double px = x + 0.5, py = y + 0.5;
  const double w = map.m[6] * px + map.m[7] * py + map.m[8];
  sourceX = float((map.m[0] * px + map.m[1] * py + map.m[2]) / w - 0.5);
  sourceY = float((map.m[3] * px + map.m[4] * py + map.m[5]) / w - 0.5);
}

/// One liquify dab that covers the whole 6,000 × 4,000 layer: centred, of a
/// radius reaching the corners, pushing 10 pixels right and 5 down.
struct LiquifyDab {
  static constexpr int radius = 3606;
  static constexpr double previousX = 2990, previousY = 1995, x = 3000, y = 2000;
  static constexpr float diameter = 2.0f * radius, hardness = 0.3f, strength = 1.0f;

  /// Where the first such dab on an untouched layer takes pixel (px, py)
  /// from, by the push rule: behind the brush's travel by its weight, held
  /// inside the layer.
  static void source(int px, int py, float& sourceX, float& sourceY) {
    const float moveX = float((x - previousX) * strength);
    const float moveY = float((y - previousY) * strength);
    const float dx = float(px - 3000), dy = float(py - 2000);
    const float w = WarpSurface::weight(std::sqrt(dx * dx + dy * dy) / (diameter / 2.0f), hardness);
    sourceX = std::clamp(float(px) - moveX * w, 0.0f, float(warpWidth - 1));
    sourceY = std::clamp(float(py) - moveY * w, 0.0f, float(warpHeight - 1));
  }
};

} // namespace velmora::bench
