#include "kernels/brush/BrushCoverage.h"

#include "kernels/KernelError.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace velmora {

namespace {

constexpr int largestTileSide = 4096;

/// Nodes and weights of the 8-point Gauss–Legendre rule on [−1, 1], by pairs.
constexpr float legendreNodes[4] = {0.1834346424956498f, 0.5255324099163290f, 0.7966664774136267f,
                                    0.9602898564975363f};
constexpr float legendreWeights[4] = {0.3626837833783620f, 0.3137066458778873f, 0.2223810344533745f,
                                      0.1012285362903763f};

// ---- Vectorisable elementary functions ----
//
// The row loops below run eight pixels an instruction on AVX2 machines; calls
// into the maths library would stop that, so the few functions they need are
// written out as polynomials on bit fields.

/// Natural logarithm of a positive normal float: x = m · 2^e with m in
/// [√½, √2), and ln m = 2 atanh(s), s = (m − 1) / (m + 1), |s| ≤ 0.172, by
/// its series to s⁹ (truncation below 1e-9). Absolute error below 3e-7,
/// relative below 1.8e-7 where |ln x| > 1e-3 (every float in [1e-3, 3]
/// against double).
inline float logOfPositive(float x) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(x);
  const std::int32_t exponent = (bits >> 23) - 127;
  const float mantissa = std::bit_cast<float>((bits & 0x007fffff) | 0x3f800000); // [1, 2)
  const bool high = mantissa > 1.41421356f;
  const float m = high ? 0.5f * mantissa : mantissa;
  const float e = float(exponent + (high ? 1 : 0));
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  float p = 1.0f / 9.0f;
  p = p * s2 + 1.0f / 7.0f;
  p = p * s2 + 1.0f / 5.0f;
  p = p * s2 + 1.0f / 3.0f;
  const float lnM = (s + s) + (s + s) * (s2 * p);
  return (lnM + e * -2.12194440e-4f) + e * 0.693359375f;
}

/// e^(−m) for m in [0, 20]: e^(−m) = 2^n · e^r with |r| ≤ ln 2 / 2 and a
/// degree-5 minimax polynomial for e^r. Relative error below 1e-7 (every
/// float in [0, 20] against double).
inline float expOfNegative(float m) {
  const float x = -m;
  const int n = int(x * 1.44269504088896341f - 0.5f); // rounds x / ln 2 to within ½
  const float fn = float(n);
  const float r = (x - fn * 0.693359375f) - fn * -2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  const float er = (p * (r * r) + r) + 1.0f;
  return er * std::bit_cast<float>((n + 127) << 23);
}

// ---- The soft tip's optical density ----
//
// At its normalised distance t (0 … 1) a soft tip covers
// c = (e^(−2.5 t²) − e^(−2.5)) / (1 − e^(−2.5)), so with X = 2.5 t² and
// K = 1 − e^(−2.5), 1 − c = (1 − e^(−X)) / K and the dab's density is
// −ln(max(1 − c, 0.001)) = ln K − ln(1 − e^(−max(X, Xc))), where
// 1 − e^(−Xc) = 0.001 K (1 − e^(−X) grows with X, so clamping X clamps 1 − c).
// Since 1 − e^(−X) = X · e^(−X/2) · sinh(z) / z with z = X / 2,
// ln(1 − e^(−X)) = ln X − X/2 + ln(sinh z / z), and ln(sinh z / z) is an even
// series in z whose first eight terms stay within 1e-8 of it for X ≤ 2.5.
// So a node costs one logarithm and no exponential; the density is within
// 8e-7 of the exact one (every float X in [0, 2.5] against double).

constexpr float logOfK = -0.08565048374203811f;         // ln(1 − e^(−2.5))
constexpr float densityFloorX = 0.0009183365433305078f; // Xc = −ln(1 − 0.001 K)

/// Coefficients of ln(sinh z / z) in powers of w = z²: 2^2k B_2k / (2k (2k)!).
constexpr float sinhSeries[8] = {1.6666666666666666e-1f, -5.5555555555555556e-3f,
                                 3.5273368606701940e-4f, -2.6455026455026456e-5f,
                                 2.1377799155576935e-6f, -1.8036702340053310e-7f,
                                 1.5661391322766983e-8f, -1.3884130493737299e-9f};

/// Density of one soft dab at X = 2.5 t², t its normalised distance
/// (X ≥ 2.5 is at or past the rim, where the dab deposits nothing).
inline float softDensity(float x) {
  const float clamped = std::max(x, densityFloorX);
  const float w = 0.25f * (clamped * clamped);
  float s = sinhSeries[7];
  for (int k = 6; k >= 0; --k)
    s = s * w + sinhSeries[k];
  const float logCover = (logOfPositive(clamped) - 0.5f * clamped) + s * w; // ln(1 − e^(−X))
  const float density = std::max(logOfK - logCover, 0.0f);
  return x < 2.5f ? density : 0.0f;
}

/// X = 2.5 t² of a soft tip at squared distance `d2` from a centre of radius
/// with inverse `inverseRadius`. A tip without a hard core (hardness 0,
/// `Cored` false) needs no square root.
template <bool Cored>
inline float softX(float d2, float inverseRadius, float hardness, float softScale) {
  if constexpr (Cored) {
    const float t = std::clamp((std::sqrt(d2) * inverseRadius - hardness) * softScale, 0.0f, 1.0f);
    return 2.5f * (t * t);
  } else {
    return std::min(2.5f * (d2 * (inverseRadius * inverseRadius)), 2.5f);
  }
}

// ---- One segment, prepared once per call ----

struct Tip {
  float hardness;
  float softScale; ///< 1 / (1 − hardness), soft tips only
  float antialias;
  float spacing;
  bool hard;
};

struct Segment {
  float sx, sy, vx, vy; ///< start; end − start
  float vv;             ///< |v|², at least 1e−12
  float length;
  float dx, dy; ///< unit direction (0 for a dab)
  float radius0, radius1, strength0, strength1;
  float widest2;       ///< the larger end radius, squared
  float inverseRadius; ///< 1 / radius0, for segments of one radius
  bool dab;            ///< shorter than 1e−6: one tip at the start
  bool varying;        ///< the radius changes along the segment
  bool empty;          ///< a soft segment that deposits nothing (radius ≤ 0 throughout)
  double reach;        ///< no pixel farther than this from the segment is changed by it
};

Segment prepared(const BrushSegment& b, const Tip& tip) {
  Segment g{};
  g.sx = b.line[0];
  g.sy = b.line[1];
  g.vx = b.line[2] - b.line[0];
  g.vy = b.line[3] - b.line[1];
  g.vv = std::max(g.vx * g.vx + g.vy * g.vy, 1e-12f);
  g.length = std::sqrt(g.vx * g.vx + g.vy * g.vy);
  g.dab = g.length < 1e-6f;
  if (!g.dab) {
    g.dx = g.vx / g.length;
    g.dy = g.vy / g.length;
  }
  g.radius0 = b.dynamics[0];
  g.radius1 = b.dynamics[1];
  g.strength0 = b.dynamics[2];
  g.strength1 = b.dynamics[3];
  const float widest = std::max(g.radius0, g.radius1);
  g.widest2 = widest * widest;
  g.varying = g.radius0 != g.radius1;
  g.inverseRadius = g.radius0 > 0 ? 1.0f / g.radius0 : 0.0f;
  g.empty = g.dab ? g.radius0 <= 0 : widest <= 0;
  // Soft densities vanish beyond the radius, hard discs half an antialias
  // width beyond it, strengths beyond |radius|; the slack covers the
  // rounding of the pixels' positions.
  const double radius = std::max(std::abs(double(g.radius0)), std::abs(double(g.radius1))) +
                        (tip.hard ? double(tip.antialias) : 0.0);
  const double extent = std::abs(double(b.line[0])) + std::abs(double(b.line[1])) +
                        std::abs(double(b.line[2])) + std::abs(double(b.line[3]));
  g.reach = radius + 1e-3 + 1e-5 * (extent + radius);
  return g;
}

inline float mixed(float from, float to, float t) {
  return from + (to - from) * t;
}

/// A row of a tile: pixel x lies at (x0 + x·a + fy·c … ) in document units.
struct Row {
  float originX, originY; ///< document position of the tile's pixel origin
  float a, b, c, d;
  float fy; ///< the row's pixel centre
  float canvasWidth, canvasHeight;
};

/// The pixels [first, end) of `row` (`width` pixels) that may lie within the
/// segment's reach, with a pixel to spare on each side. The set of points of
/// a line within a distance of a segment is an interval: the union of the
/// line's passages through the two end discs and the band between them.
std::pair<int, int> rowSpan(const Row& row, const Segment& g, int width) {
  const double ox = double(row.originX) + 0.5 * double(row.a) + double(row.fy) * double(row.c);
  const double oy = double(row.originY) + 0.5 * double(row.b) + double(row.fy) * double(row.d);
  const double stepX = row.a, stepY = row.b;
  const double r = g.reach;
  constexpr double infinite = std::numeric_limits<double>::infinity();
  double lo = infinite, hi = -infinite;
  const double step2 = stepX * stepX + stepY * stepY;
  const auto disc = [&](double cx, double cy) {
    const double ex = ox - cx, ey = oy - cy;
    const double c = ex * ex + ey * ey - r * r;
    if (step2 <= 0) {
      if (c < 0)
        lo = -infinite, hi = infinite;
      return;
    }
    const double b = stepX * ex + stepY * ey;
    const double discriminant = b * b - step2 * c;
    if (discriminant < 0)
      return;
    const double root = std::sqrt(discriminant);
    lo = std::min(lo, (-b - root) / step2);
    hi = std::max(hi, (-b + root) / step2);
  };
  const double sx = g.sx, sy = g.sy, ex = double(g.sx) + g.vx, ey = double(g.sy) + g.vy;
  disc(sx, sy);
  disc(ex, ey);
  const double length = std::hypot(ex - sx, ey - sy);
  if (length > 0) {
    const double ux = (ex - sx) / length, uy = (ey - sy) / length;
    double bandLo = -infinite, bandHi = infinite;
    // f0 + x·f1 within [low, high]
    const auto limit = [&](double f0, double f1, double low, double high) {
      if (f1 == 0) {
        if (f0 < low || f0 > high)
          bandLo = infinite, bandHi = -infinite;
        return;
      }
      const double x0 = (low - f0) / f1, x1 = (high - f0) / f1;
      bandLo = std::max(bandLo, std::min(x0, x1));
      bandHi = std::min(bandHi, std::max(x0, x1));
    };
    limit((ox - sx) * ux + (oy - sy) * uy, stepX * ux + stepY * uy, 0, length);
    limit((oy - sy) * ux - (ox - sx) * uy, stepY * ux - stepX * uy, -r, r);
    if (bandLo <= bandHi) {
      lo = std::min(lo, bandLo);
      hi = std::max(hi, bandHi);
    }
  }
  if (!(lo <= hi))
    return {0, 0};
  const double first = std::max(std::floor(lo) - 1, 0.0);
  const double end = std::min(std::ceil(hi) + 2, double(width));
  if (!(first < end))
    return {0, 0};
  return {int(first), int(end)};
}

// ---- Row kernels ----
//
// Each walks pixels [x0, x0 + count) of a row for one segment, with the
// kernel's arithmetic per pixel; `density`, `coverage` and `cap` point at the
// span's first pixel. A pixel off the canvas keeps its values.

struct Span {
  Row row;
  Segment segment;
  Tip tip;
  int x0;
  int count;
};

inline float strengthAt(float wx, float wy, const Segment& g) {
  const float t = std::clamp((wx * g.vx + wy * g.vy) / g.vv, 0.0f, 1.0f);
  const float radius = mixed(g.radius0, g.radius1, t);
  const float ex = wx - t * g.vx;
  const float ey = wy - t * g.vy;
  return ex * ex + ey * ey < radius * radius ? mixed(g.strength0, g.strength1, t) : 0.0f;
}

// The row kernels take a pixel's document position and its canvas test as
// plain values: a struct holding the test as a bool stays in memory inside
// the loop and stops it from vectorising.

/// The document position of the centre of pixel `x` of `row`.
[[gnu::always_inline]] inline float documentX(const Row& row, int x) {
  return row.originX + (float(x) + 0.5f) * row.a + row.fy * row.c;
}
[[gnu::always_inline]] inline float documentY(const Row& row, int x) {
  return row.originY + (float(x) + 0.5f) * row.b + row.fy * row.d;
}

/// Whether the document point (qx, qy) lies on the canvas.
[[gnu::always_inline]] inline bool onCanvas(const Row& row, float qx, float qy) {
  return qx >= 0.0f && qy >= 0.0f && qx < row.canvasWidth && qy < row.canvasHeight;
}

/// Raises a pixel's cap to the segment's strength there; a pixel off the
/// canvas keeps its cap.
[[gnu::always_inline]] inline void raiseCap(float& cap, bool on, float wx, float wy,
                                            const Segment& g) {
  const float strength = strengthAt(wx, wy, g);
  cap = on ? std::max(cap, strength) : cap;
}

/// Soft tips: adds the segment's density (the tip's density integrated
/// along the part of the segment within reach, by the 8-point Gauss–Legendre
/// rule, per spacing) and, when `Capped`, raises the cap to its strength.
template <bool Cored, bool Varying, bool Capped>
VELMORA_WIDE_KERNEL_ROW void softSegmentRow(float* __restrict density, float* __restrict cap,
                                            const Span& span) {
  const Row row = span.row;
  const Segment g = span.segment;
  const float hardness = span.tip.hardness;
  const float softScale = span.tip.softScale;
  const float spacing = span.tip.spacing;
  const bool live = g.radius0 > 0.0f;
  for (int k = 0; k < span.count; ++k) {
    const float qx = documentX(row, span.x0 + k);
    const float qy = documentY(row, span.x0 + k);
    const bool on = onCanvas(row, qx, qy);
    const float wx = qx - g.sx; // relative to the segment's start
    const float wy = qy - g.sy;
    const float proj = wx * g.dx + wy * g.dy;
    const float px = wx - proj * g.dx;
    const float py = wy - proj * g.dy;
    const float perp2 = px * px + py * py;
    const float reach = std::sqrt(std::max(g.widest2 - perp2, 0.0f));
    const float lo = std::max(0.0f, proj - reach);
    const float hi = std::min(g.length, proj + reach);
    const float middle = (lo + hi) / 2.0f;
    const float half = (hi - lo) / 2.0f;
    float sum = 0.0f;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      float pair = 0.0f;
#pragma GCC unroll 2
      for (int side = 0; side < 2; ++side) {
        const float offset = half * legendreNodes[i];
        const float along = side == 0 ? middle - offset : middle + offset;
        const float a = along - proj;
        if constexpr (Varying) {
          const float radius =
              mixed(g.radius0, g.radius1, std::clamp(along / g.length, 0.0f, 1.0f));
          const bool reaches = radius > 0.0f;
          const float x =
              softX<Cored>(perp2 + a * a, 1.0f / (reaches ? radius : 1.0f), hardness, softScale);
          pair += reaches ? softDensity(x) : 0.0f;
        } else {
          pair += softDensity(softX<Cored>(perp2 + a * a, g.inverseRadius, hardness, softScale));
        }
      }
      sum += legendreWeights[i] * pair;
    }
    // A segment of one radius deposits nothing when that radius is not positive.
    const bool counts = on && (Varying || live) && perp2 < g.widest2 && hi > lo;
    density[k] += counts ? sum * half / spacing : 0.0f;
    if constexpr (Capped)
      raiseCap(cap[k], on, wx, wy, g);
  }
}

/// Soft tips: a segment shorter than 1e−6 adds one dab's density at its start.
template <bool Cored, bool Capped>
VELMORA_KERNEL_ROW void softDabRow(float* __restrict density, float* __restrict cap,
                                   const Span& span) {
  const Row row = span.row;
  const Segment g = span.segment;
  const float hardness = span.tip.hardness;
  const float softScale = span.tip.softScale;
  const bool live = g.radius0 > 0.0f;
  for (int k = 0; k < span.count; ++k) {
    const float qx = documentX(row, span.x0 + k);
    const float qy = documentY(row, span.x0 + k);
    const bool on = onCanvas(row, qx, qy);
    const float wx = qx - g.sx; // relative to the segment's start
    const float wy = qy - g.sy;
    const float x = softX<Cored>(wx * wx + wy * wy, g.inverseRadius, hardness, softScale);
    density[k] += on && live ? softDensity(x) : 0.0f;
    if constexpr (Capped)
      raiseCap(cap[k], on, wx, wy, g);
  }
}

/// Hard tips: raises `coverage` to the segment's strength × antialiased disc
/// at the nearest point.
VELMORA_KERNEL_ROW void hardSegmentRow(float* __restrict coverage, const Span& span) {
  const Row row = span.row;
  const Segment g = span.segment;
  const float antialias = span.tip.antialias;
  for (int k = 0; k < span.count; ++k) {
    const float qx = documentX(row, span.x0 + k);
    const float qy = documentY(row, span.x0 + k);
    const bool on = onCanvas(row, qx, qy);
    const float wx = qx - g.sx; // relative to the segment's start
    const float wy = qy - g.sy;
    const float t = std::clamp((wx * g.vx + wy * g.vy) / g.vv, 0.0f, 1.0f);
    const float ex = wx - t * g.vx;
    const float ey = wy - t * g.vy;
    const float distance = std::sqrt(ex * ex + ey * ey);
    const float radius = mixed(g.radius0, g.radius1, t);
    const float disc = std::clamp((radius - distance) / antialias + 0.5f, 0.0f, 1.0f);
    const float value = mixed(g.strength0, g.strength1, t) * disc;
    coverage[k] = on ? std::max(coverage[k], value) : coverage[k];
  }
}

/// The 8-bit level of 0 … 255, rounded half away from zero.
inline int level(float v) {
  return roundHalfAway(std::min(std::max(v, 0.0f), 255.0f));
}

/// The density from which an uncapped soft pixel shows full coverage,
/// whatever is laid over it: 255 × (1 − e^(−d)) rounds to 255 for every float
/// d from 6.5 to 20 (the smallest is 254.62; e^(−6.234) is where the rounding
/// turns). The tail only adds density, so a pixel whose permanent paint has
/// reached it shows 255 with any tail.
constexpr float fullPreviewDensity = 6.5f;

/// Pixels a row's saturated stretches are found in: the blocks where every
/// pixel has reached a density skip the work that cannot change them.
constexpr int saturationBlock = 16;

/// Whether every one of the `count` densities has reached `density`.
inline bool allReached(const float* values, int count, float density) {
  int below = 0;
  for (int k = 0; k < count; ++k)
    below += values[k] < density ? 1 : 0;
  return below == 0;
}

/// Soft tips: caps the permanent density at 20 and writes the preview
/// 255 × strength × (1 − e^(−density)) of the permanent paint and the tail.
template <bool Capped>
VELMORA_WIDE_KERNEL_ROW void
finishSoftRow(float* __restrict permanent, const float* __restrict tail,
              const float* __restrict cap, const float* __restrict tailCap,
              std::uint8_t* __restrict preview, const Row& rowRef, int x0, int count) {
  const Row row = rowRef;
  for (int k = 0; k < count; ++k) {
    const bool on = onCanvas(row, documentX(row, x0 + k), documentY(row, x0 + k));
    const float value = permanent[k];
    permanent[k] = on ? std::min(value, 20.0f) : value;
    float strength = 1.0f;
    if constexpr (Capped)
      strength = std::max(cap[k], tailCap[k]);
    const float shown =
        255.0f * strength * (1.0f - expOfNegative(std::clamp(value + tail[k], 0.0f, 20.0f)));
    preview[k] = std::uint8_t(level(shown) & -int(on)); // 0 off the canvas
  }
}

/// Soft tips without a cap, over pixels whose permanent density has reached
/// `fullPreviewDensity`: what `finishSoftRow<false>` writes there, without
/// the exponential.
VELMORA_WIDE_KERNEL_ROW void finishFullSoftRow(float* __restrict permanent,
                                               std::uint8_t* __restrict preview, const Row& rowRef,
                                               int x0, int count) {
  const Row row = rowRef;
  for (int k = 0; k < count; ++k) {
    const bool on = onCanvas(row, documentX(row, x0 + k), documentY(row, x0 + k));
    const float value = permanent[k];
    permanent[k] = on ? std::min(value, 20.0f) : value;
    preview[k] = std::uint8_t(255 & -int(on));
  }
}

/// Soft tips without a cap: `finishSoftRow<false>` over [x0, x0 + count),
/// the blocks whose permanent paint shows full coverage whatever the tail
/// adds written without the exponential.
void finishUncappedSoftRow(float* permanent, const float* tail, std::uint8_t* preview,
                           const Row& row, int x0, int count) {
  int k = 0;
  while (k < count) {
    const int runStart = k;
    bool full = false;
    // The blocks of one kind that follow, as one run.
    while (k < count) {
      const int n = std::min(saturationBlock, count - k);
      const bool blockFull = allReached(permanent + k, n, fullPreviewDensity);
      if (k == runStart)
        full = blockFull;
      else if (blockFull != full)
        break;
      k += n;
    }
    const int n = k - runStart;
    if (full)
      finishFullSoftRow(permanent + runStart, preview + runStart, row, x0 + runStart, n);
    else
      finishSoftRow<false>(permanent + runStart, tail + runStart, nullptr, nullptr,
                           preview + runStart, row, x0 + runStart, n);
  }
}

/// Hard tips: writes the preview 255 × the firmer of the permanent coverage
/// and the tail's.
VELMORA_KERNEL_ROW void finishHardRow(const float* __restrict permanent,
                                      const float* __restrict tail,
                                      std::uint8_t* __restrict preview, const Row& rowRef, int x0,
                                      int count) {
  const Row row = rowRef;
  for (int k = 0; k < count; ++k) {
    const bool on = onCanvas(row, documentX(row, x0 + k), documentY(row, x0 + k));
    const float shown = 255.0f * std::max(permanent[k], tail[k]);
    preview[k] = std::uint8_t(level(shown) & -int(on)); // 0 off the canvas
  }
}

/// Pixels a row is worked in at a time; the tail's sums live on the stack.
constexpr int rowPiece = 512;

struct Call {
  const Segment* segments;
  std::uint32_t committed;
  std::uint32_t total;
  Tip tip;
};

template <bool Cored, bool Capped>
void softSegmentOf(float* density, float* cap, const Span& span) {
  const Segment& g = span.segment;
  if (g.dab)
    softDabRow<Cored, Capped>(density, cap, span);
  else if (g.varying)
    softSegmentRow<Cored, true, Capped>(density, cap, span);
  else
    softSegmentRow<Cored, false, Capped>(density, cap, span);
}

void softSegment(float* density, float* cap, const Span& span, bool capped) {
  const bool cored = span.tip.hardness != 0.0f;
  if (cored && capped)
    softSegmentOf<true, true>(density, cap, span);
  else if (cored)
    softSegmentOf<true, false>(density, cap, span);
  else if (capped)
    softSegmentOf<false, true>(density, cap, span);
  else
    softSegmentOf<false, false>(density, cap, span);
}

/// Calls `work(runFrom, runTo)` on runs of the pixels [from, to) that hold
/// every pixel whose density is below 20; `permanent` is the density of pixel
/// `first`. Only blocks of `saturationBlock` pixels all at 20 or more are left
/// out: paint laid on a pixel at 20 or more changes nothing, since the
/// preview and the permanent paint hold it at 20.
template <typename Work>
void forRunsBelowTwenty(const float* permanent, int first, int from, int to, Work work) {
  int x = from;
  while (x < to) {
    const int runFrom = x;
    bool full = false;
    // The blocks of one kind that follow, as one run.
    while (x < to) {
      const int n = std::min(saturationBlock, to - x);
      const bool blockFull = allReached(permanent + (x - first), n, 20.0f);
      if (x == runFrom)
        full = blockFull;
      else if (blockFull != full)
        break;
      x += n;
    }
    if (!full)
      work(runFrom, x);
  }
}

/// What a call does with one job's tile, settled before its rows run.
struct JobPlan {
  /// The pixels [x0, x1) × [y0, y1) the tile's last tail and this call's
  /// tail may reach.
  std::array<int, 4> lastTail;
  std::array<int, 4> tail;
  /// The rows the call visits.
  int rowFirst;
  int rowEnd;
  /// The committed path is the kept tail: its paint is added, not integrated.
  bool folds;
  /// The tail is kept for the next call.
  bool keeps;
};

/// Adds the kept tail's paint over the pixels [from, to) of row `y` that
/// `reach` holds: the density to `permanent` for a soft tip, the firmer
/// coverage for a hard one, and the firmer strength to `cap`. The same bits
/// as integrating the segment again: the kept paint is what the segment laid
/// over zero.
void foldKeptTail(const BrushCoverage::Tile& tile, const std::array<int, 4>& reach, bool hard,
                  float* permanent, float* cap, int first, int from, int to, std::size_t y) {
  if (int(y) < reach[1] || int(y) >= reach[3])
    return;
  const int left = std::max(from, reach[0]);
  const int right = std::min(to, reach[2]);
  if (left >= right)
    return;
  const std::size_t at = y * std::size_t(tile.width) + std::size_t(left);
  const int count = right - left;
  float* __restrict value = permanent + (left - first);
  const float* __restrict paint = tile.kept.paint.data() + at;
  if (hard)
    for (int k = 0; k < count; ++k)
      value[k] = std::max(value[k], paint[k]);
  else
    for (int k = 0; k < count; ++k)
      value[k] += paint[k];
  if (!cap)
    return;
  float* __restrict strength = cap + (left - first);
  const float* __restrict kept = tile.kept.cap.data() + at;
  for (int k = 0; k < count; ++k)
    strength[k] = std::max(strength[k], kept[k]);
}

/// Row `y` of one job: every segment over the pixels it reaches (the kept
/// tail's paint in place of the committed path it equals), then the preview
/// where it may have changed (everywhere the first time): where the segments
/// reach and where the last tail reached. What was rewritten goes to the
/// bitmap, and a kept tail's paint to the tile.
void coverageRow(const BrushCoverage::Job& job, const Row& row, const Call& call,
                 const JobPlan& plan, std::size_t y) {
  BrushCoverage::Tile& tile = *job.tile;
  const int width = job.width;
  const std::size_t rowStart = y * std::size_t(width);
  const bool capped = !tile.cap.empty() && !call.tip.hard;
  const std::array<int, 4>& lastTail = plan.lastTail;
  int changedFirst = width;
  int changedEnd = 0;
  if (!tile.shown) {
    changedFirst = 0;
    changedEnd = width;
  } else if (int(y) >= lastTail[1] && int(y) < lastTail[3]) {
    changedFirst = lastTail[0];
    changedEnd = lastTail[2];
  }
  const bool keepsRow = plan.keeps && int(y) >= plan.tail[1] && int(y) < plan.tail[3];
  float tail[rowPiece];
  float tailCap[rowPiece];
  for (int first = 0; first < width; first += rowPiece) {
    const int count = std::min(rowPiece, width - first);
    std::fill_n(tail, count, 0.0f);
    if (capped)
      std::fill_n(tailCap, count, 0.0f);
    float* permanent = tile.permanent.data() + rowStart + std::size_t(first);
    float* cap = capped ? tile.cap.data() + rowStart + std::size_t(first) : nullptr;
    for (std::uint32_t i = 0; i < call.total; ++i) {
      const Segment& g = call.segments[i];
      if (!call.tip.hard && g.empty && !capped)
        continue;
      const auto [spanFirst, spanEnd] = rowSpan(row, g, width);
      if (spanFirst >= spanEnd)
        continue;
      changedFirst = std::min(changedFirst, spanFirst);
      changedEnd = std::max(changedEnd, spanEnd);
      const int from = std::max(spanFirst, first);
      const int to = std::min(spanEnd, first + count);
      if (from >= to)
        continue;
      const bool settled = i < call.committed;
      if (settled && plan.folds) {
        foldKeptTail(tile, lastTail, call.tip.hard, permanent, cap, first, from, to, y);
        continue;
      }
      if (call.tip.hard) {
        hardSegmentRow(settled ? permanent + (from - first) : tail + (from - first),
                       Span{row, g, call.tip, from, to - from});
      } else if (capped) {
        const int offset = from - first;
        softSegment(settled ? permanent + offset : tail + offset,
                    settled ? cap + offset : tailCap + offset,
                    Span{row, g, call.tip, from, to - from}, true);
      } else {
        // Where the density has reached 20, the preview shows the full
        // coverage whatever more is laid, and the density is held at 20:
        // only the runs below it are integrated.
        forRunsBelowTwenty(permanent, first, from, to, [&](int runFrom, int runTo) {
          softSegment(settled ? permanent + (runFrom - first) : tail + (runFrom - first), nullptr,
                      Span{row, g, call.tip, runFrom, runTo - runFrom}, false);
        });
      }
    }
    if (keepsRow) {
      const int from = std::max(plan.tail[0], first);
      const int to = std::min(plan.tail[2], first + count);
      if (from < to) {
        std::copy_n(tail + (from - first), to - from,
                    tile.kept.paint.data() + rowStart + std::size_t(from));
        if (capped)
          std::copy_n(tailCap + (from - first), to - from,
                      tile.kept.cap.data() + rowStart + std::size_t(from));
      }
    }
    const int from = std::max(changedFirst, first);
    const int to = std::min(changedEnd, first + count);
    if (from >= to)
      continue;
    const int offset = from - first;
    std::uint8_t* preview = tile.preview.data() + rowStart + std::size_t(from);
    if (call.tip.hard)
      finishHardRow(permanent + offset, tail + offset, preview, row, from, to - from);
    else if (capped)
      finishSoftRow<true>(permanent + offset, tail + offset, cap + offset, tailCap + offset,
                          preview, row, from, to - from);
    else
      finishUncappedSoftRow(permanent + offset, tail + offset, preview, row, from, to - from);
  }
  if (changedFirst < changedEnd)
    std::copy_n(tile.preview.data() + rowStart + std::size_t(changedFirst),
                changedEnd - changedFirst, job.coverage + rowStart + std::size_t(changedFirst));
}

/// The tile pixels of `job` that the segments may reach, grown by two pixels;
/// all zero without segments.
std::array<int, 4> reachOf(std::span<const Segment> segments, const BrushCoverage::Job& job,
                           const BrushPixelTransform& transform) {
  constexpr double infinite = std::numeric_limits<double>::infinity();
  double left = infinite, top = infinite, right = -infinite, bottom = -infinite;
  for (const Segment& g : segments) {
    const double ex = double(g.sx) + g.vx, ey = double(g.sy) + g.vy;
    left = std::min({left, double(g.sx) - g.reach, ex - g.reach});
    right = std::max({right, double(g.sx) + g.reach, ex + g.reach});
    top = std::min({top, double(g.sy) - g.reach, ey - g.reach});
    bottom = std::max({bottom, double(g.sy) + g.reach, ey + g.reach});
  }
  if (!(left <= right))
    return {0, 0, 0, 0};
  const double a = transform.a, b = transform.b, c = transform.c, d = transform.d;
  const double determinant = a * d - b * c;
  if (!(std::abs(determinant) > 1e-12))
    return {0, 0, job.width, job.height};
  double x0 = infinite, y0 = infinite, x1 = -infinite, y1 = -infinite;
  for (const double u : {left, right})
    for (const double v : {top, bottom}) {
      // The pixel whose centre lies at document (u, v), in the tile.
      const double du = u - double(transform.tx), dv = v - double(transform.ty);
      const double px = (d * du - c * dv) / determinant - double(job.x) - 0.5;
      const double py = (a * dv - b * du) / determinant - double(job.y) - 0.5;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
  const auto clamped = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
  return {clamped(std::floor(x0) - 2, job.width), clamped(std::floor(y0) - 2, job.height),
          clamped(std::ceil(x1) + 3, job.width), clamped(std::ceil(y1) + 3, job.height)};
}

bool finiteSegments(std::span<const BrushSegment> segments) {
  for (const BrushSegment& s : segments)
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(s.line[k]) || !std::isfinite(s.dynamics[k]))
        return false;
  return true;
}

/// Runs jobs of distinct tiles: the rows each visits, one job after
/// another, dealt to the bands in turn. The rows a stroke reaches hold nearly
/// all the work and lie together, so dealing rather than cutting blocks gives
/// every band its share.
void runJobs(std::span<const BrushCoverage::Job> jobs, std::span<const JobPlan> plans,
             const Call& call, const BrushPixelTransform& transform, float canvasWidth,
             float canvasHeight) {
  std::vector<std::size_t> firstRows;
  firstRows.reserve(jobs.size() + 1);
  std::size_t rows = 0;
  for (const JobPlan& plan : plans) {
    firstRows.push_back(rows);
    rows += std::size_t(plan.rowEnd - plan.rowFirst);
  }
  firstRows.push_back(rows);
  std::vector<Row> origins;
  origins.reserve(jobs.size());
  for (const BrushCoverage::Job& job : jobs) {
    const float ox = float(job.x);
    const float oy = float(job.y);
    origins.push_back({transform.a * ox + transform.c * oy + transform.tx,
                       transform.b * ox + transform.d * oy + transform.ty, transform.a, transform.b,
                       transform.c, transform.d, 0.0f, canvasWidth, canvasHeight});
  }
  const int bands = rows >= 64 ? 32 : 1;
  forEachBand(std::size_t(bands), bands, [&](int band, std::size_t, std::size_t) {
    std::size_t j = 0;
    for (std::size_t r = std::size_t(band); r < rows; r += std::size_t(bands)) {
      while (firstRows[j + 1] <= r)
        ++j;
      const std::size_t y = r - firstRows[j] + std::size_t(plans[j].rowFirst);
      Row row = origins[j];
      row.fy = float(y) + 0.5f;
      coverageRow(jobs[j], row, call, plans[j], y);
    }
  });
}

/// Kept-tail planes the tail has left, for the tiles it reaches next: a drag
/// carries its tail into new tiles every few samples, and fresh pages cost
/// more than the paint laid on them. At most `spareLimit` are held, per
/// thread (a stroke's tiles belong to its thread).
constexpr std::size_t spareLimit = 16;

std::vector<std::vector<float>>& sparePlanes() {
  static thread_local std::vector<std::vector<float>> spares;
  return spares;
}

/// A plane of `pixels` floats, recycled when one of that size is spare; its
/// values are not set.
void takePlane(std::vector<float>& plane, std::size_t pixels) {
  if (plane.size() == pixels)
    return;
  std::vector<std::vector<float>>& spares = sparePlanes();
  const auto spare = std::find_if(spares.begin(), spares.end(),
                                  [&](const std::vector<float>& p) { return p.size() == pixels; });
  if (spare != spares.end()) {
    plane.swap(*spare);
    spares.erase(spare);
    return;
  }
  plane.resize(pixels);
}

void givePlaneBack(std::vector<float>& plane) noexcept {
  std::vector<std::vector<float>>& spares = sparePlanes();
  if (!plane.empty() && spares.size() < spareLimit) {
    try {
      spares.push_back(std::move(plane));
    } catch (const std::bad_alloc&) {
      // Not held, then: the plane goes back to the system below.
    }
  }
  plane = {};
}

/// Maps the whole pages of the `bytes` bytes at `memory` for writing, in one
/// call, without changing what they hold: a fresh page faulted in by its
/// first write costs more than clearing it, and far more one by one than
/// many in a call. A system without the call leaves them to be faulted in as
/// they are first written.
void mapPages(void* memory, std::size_t bytes) noexcept {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0)
    return;
  const auto page = std::uintptr_t(pageSize);
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t from = (start + page - 1) / page * page;
  const std::uintptr_t to = (start + bytes) / page * page;
  if (from < to)
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

bool sameSegment(const BrushSegment& a, const BrushSegment& b) {
  return std::memcmp(&a, &b, sizeof(BrushSegment)) == 0;
}

} // namespace

const BrushCoverage* BrushCoverage::shared() {
  static auto& slot = *new KernelFamilySlot<BrushCoverage>;
  return slot.get([] { return std::unique_ptr<BrushCoverage>(new BrushCoverage); });
}

BrushCoverage::Tile BrushCoverage::makeTile(int width, int height, bool wantsCap) {
  if (width < 1 || height < 1 || width > largestTileSide || height > largestTileSide)
    throw KernelError::invalidInput();
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  try {
    Tile tile;
    tile.width = width;
    tile.height = height;
    // Each plane's pages are mapped before it is cleared (see mapPages).
    tile.permanent.reserve(pixels);
    mapPages(tile.permanent.data(), pixels * sizeof(float));
    tile.permanent.assign(pixels, 0.0f);
    tile.preview.reserve(pixels);
    mapPages(tile.preview.data(), pixels);
    tile.preview.resize(pixels);
    if (wantsCap) {
      tile.cap.reserve(pixels);
      mapPages(tile.cap.data(), pixels * sizeof(float));
      tile.cap.assign(pixels, 0.0f);
    }
    return tile;
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

void BrushCoverage::coverage(std::span<const Job> jobs, std::span<const BrushSegment> committed,
                             std::span<const BrushSegment> tail,
                             const BrushPixelTransform& transform, float diameter, float hardness,
                             float canvasWidth, float canvasHeight) {
  requireFamily(shared());
  if (jobs.empty())
    return;
  requireFinite(diameter, hardness, canvasWidth, canvasHeight, transform.a, transform.b,
                transform.c, transform.d, transform.tx, transform.ty);
  if (diameter < 0 || !finiteSegments(committed) || !finiteSegments(tail))
    throw KernelError::invalidInput();
  for (const Job& job : jobs) {
    const Tile* tile = job.tile;
    if (tile == nullptr || job.coverage == nullptr || job.width != tile->width ||
        job.height != tile->height || tile->width < 1 || tile->height < 1)
      throw KernelError::invalidInput();
    const std::size_t pixels = std::size_t(tile->width) * std::size_t(tile->height);
    if (tile->permanent.size() != pixels || tile->preview.size() != pixels ||
        (!tile->cap.empty() && tile->cap.size() != pixels))
      throw KernelError::invalidInput();
  }

  BrushUniforms common;
  common.mapping[0] = transform.a;
  common.mapping[1] = transform.b;
  common.mapping[2] = transform.c;
  common.mapping[3] = transform.d;
  common.geometry[2] = diameter / 2;
  common.geometry[3] = hardness;
  common.canvas[0] = canvasWidth;
  common.canvas[1] = canvasHeight;
  common.canvas[2] = std::max(
      std::min(std::hypot(transform.a, transform.b), std::hypot(transform.c, transform.d)), 0.001f);
  common.canvas[3] =
      hardness >= 1 ? std::max(diameter * 0.015f, 0.25f) : std::max(diameter * 0.025f, 0.25f);
  common.counts[2] = std::uint32_t(committed.size());
  common.counts[3] = std::uint32_t(committed.size() + tail.size());
  const bool hard = hardness >= 1;
  const Tip tip{hardness, hard ? 0.0f : 1.0f / (1.0f - hardness), common.canvas[2],
                common.canvas[3], hard};

  std::vector<Segment> segments;
  segments.reserve(common.counts[3]);
  for (const BrushSegment& s : committed)
    segments.push_back(prepared(s, tip));
  for (const BrushSegment& s : tail)
    segments.push_back(prepared(s, tip));
  const Call call{segments.data(), common.counts[2], common.counts[3], tip};

  const std::span<const Segment> allSegments(segments);
  const std::span<const Segment> tailSegments(segments.data() + committed.size(), tail.size());
  const std::array<float, 10> laidBy{transform.a,  transform.b,  transform.c, transform.d,
                                     transform.tx, transform.ty, diameter,    hardness,
                                     canvasWidth,  canvasHeight};
  const auto emptyBox = [](const std::array<int, 4>& box) {
    return box[0] >= box[2] || box[1] >= box[3];
  };
  // A tail of one segment is kept where it reaches, for the next call to
  // fold in; its planes are taken before any tile is written.
  std::vector<JobPlan> plans(jobs.size());
  try {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      plans[j].tail = reachOf(tailSegments, jobs[j], transform);
      plans[j].keeps = tail.size() == 1 && !emptyBox(plans[j].tail);
      if (!plans[j].keeps)
        continue;
      Tile& tile = *jobs[j].tile;
      const std::size_t pixels = std::size_t(tile.width) * std::size_t(tile.height);
      takePlane(tile.kept.paint, pixels);
      if (tile.cap.empty())
        givePlaneBack(tile.kept.cap);
      else
        takePlane(tile.kept.cap, pixels);
    }
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
  // The rest of a job's plan follows what its tile holds when it runs.
  const auto settle = [&](const Job& job, JobPlan& plan) {
    const Tile& tile = *job.tile;
    plan.lastTail = tile.tailReach;
    plan.folds = tile.kept.valid && committed.size() == 1 &&
                 sameSegment(committed[0], tile.kept.segment) && tile.kept.laidBy == laidBy &&
                 tile.kept.x == job.x && tile.kept.y == job.y;
    if (!tile.shown) {
      plan.rowFirst = 0;
      plan.rowEnd = job.height;
      return;
    }
    const std::array<int, 4> reach = reachOf(allSegments, job, transform);
    plan.rowFirst = std::min(emptyBox(reach) ? job.height : reach[1],
                             emptyBox(plan.lastTail) ? job.height : plan.lastTail[1]);
    plan.rowEnd = std::max({emptyBox(reach) ? 0 : reach[3],
                            emptyBox(plan.lastTail) ? 0 : plan.lastTail[3], plan.rowFirst});
  };

  // Jobs run together as long as no tile comes twice; a tile passed again
  // waits for the jobs before it, as if each job ran alone.
  std::size_t start = 0;
  while (start < jobs.size()) {
    std::size_t end = start + 1;
    while (end < jobs.size() &&
           std::none_of(jobs.begin() + std::ptrdiff_t(start), jobs.begin() + std::ptrdiff_t(end),
                        [&](const Job& job) { return job.tile == jobs[end].tile; }))
      ++end;
    for (std::size_t j = start; j < end; ++j)
      settle(jobs[j], plans[j]);
    runJobs(jobs.subspan(start, end - start),
            std::span<const JobPlan>(plans).subspan(start, end - start), call, transform,
            canvasWidth, canvasHeight);
    for (std::size_t j = start; j < end; ++j) {
      Tile& tile = *jobs[j].tile;
      tile.tailReach = plans[j].tail;
      tile.shown = true;
      tile.kept.valid = plans[j].keeps;
      if (plans[j].keeps) {
        tile.kept.segment = tail[0];
        tile.kept.laidBy = laidBy;
        tile.kept.x = jobs[j].x;
        tile.kept.y = jobs[j].y;
      }
    }
    start = end;
  }
  // A tile the tail has left gives its planes back.
  for (const Job& job : jobs)
    if (!job.tile->kept.valid) {
      givePlaneBack(job.tile->kept.paint);
      givePlaneBack(job.tile->kept.cap);
    }
}

} // namespace velmora
