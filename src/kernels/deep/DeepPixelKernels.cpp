#include "kernels/deep/DeepPixelKernels.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/deep/HalfFloatLanes.h"
#include "kernels/deep/TransferCurves.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS) && !defined(VELMORA_AVX2_KERNELS)
#define VELMORA_EXPOSURE_GATHERS 1
#include <immintrin.h>
// GCC 12 takes the "undefined" register its 512-bit intrinsics start from
// for a value that may be used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace velmora {

// Row functions are kept out of line with unaliased pointers, and their
// selects written on whole values, so the compiler vectorises them.

VELMORA_KERNEL_ROW static void mergeSixteenBitRow(std::uint16_t* __restrict out,
                                                  const std::uint8_t* __restrict now,
                                                  const std::uint8_t* __restrict before,
                                                  std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const bool changed = loadPixelWord(now + 4 * x) != loadPixelWord(before + 4 * x);
    const std::uint16_t take = changed ? 0xffff : 0;
    for (std::size_t c = 0; c < 4; ++c)
      out[4 * x + c] = std::uint16_t((now[4 * x + c] * 257 & take) | (out[4 * x + c] & ~take));
  }
}

VELMORA_KERNEL_ROW static void mergeHalfFloatRow(std::uint16_t* __restrict out,
                                                 const std::uint8_t* __restrict now,
                                                 const std::uint8_t* __restrict before,
                                                 std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const bool changed = loadPixelWord(now + 4 * x) != loadPixelWord(before + 4 * x);
    const std::uint16_t take = changed ? 0xffff : 0;
    for (std::size_t c = 0; c < 4; ++c) {
      const std::uint16_t value = floatToHalf(float(now[4 * x + c]) / 255.0f);
      out[4 * x + c] = std::uint16_t((value & take) | (out[4 * x + c] & ~take));
    }
  }
}

void mergeChangedPixelsIntoSixteenBit(std::uint16_t* destination, std::size_t destinationRowBytes,
                                      const std::uint8_t* edited, const std::uint8_t* reference,
                                      std::size_t eightBitRowBytes, int width, int height) {
  assertRowBytes(destinationRowBytes, width, 8);
  assertRowBytes(eightBitRowBytes, width, 4);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    mergeSixteenBitRow(rowAt(destination, destinationRowBytes, y),
                       rowAt(edited, eightBitRowBytes, y), rowAt(reference, eightBitRowBytes, y),
                       w);
  });
}

void mergeChangedPixelsIntoHalfFloat(std::uint16_t* destination, std::size_t destinationRowBytes,
                                     const std::uint8_t* edited, const std::uint8_t* reference,
                                     std::size_t eightBitRowBytes, int width, int height) {
  assertRowBytes(destinationRowBytes, width, 8);
  assertRowBytes(eightBitRowBytes, width, 4);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    mergeHalfFloatRow(rowAt(destination, destinationRowBytes, y),
                      rowAt(edited, eightBitRowBytes, y), rowAt(reference, eightBitRowBytes, y), w);
  });
}

/// Pixels a row kernel takes at a time: their values are spread into one
/// array per channel so every step below is a plain loop over lanes, which
/// the compiler vectorises.
static constexpr std::size_t blockPixels = 64;

/// Vectors of lanes written out where the compiler would not find them on
/// its own; each lane rounds exactly as a lone value does.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef std::uint16_t Half8 __attribute__((vector_size(16)));

/// The split of one pixel, every select written on whole float values.
static void splitGainPixel(const float* source, std::uint16_t* target, float* gain) {
  const float value = source[3];
  const float a = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f; // NaN counts as 0
  const float divisor = a > 0 ? a : 1.0f;
  const bool visible = a > 0;
  const float v0 = source[0] / divisor;
  const float v1 = source[1] / divisor;
  const float v2 = source[2] / divisor;
  // Straight values above 0 are kept (NaN counts as 0); the gain is the
  // brightest finite one, at least 1.
  const float p0 = v0 > 0 ? v0 : 0.0f, p1 = v1 > 0 ? v1 : 0.0f, p2 = v2 > 0 ? v2 : 0.0f;
  const float k0 = visible ? p0 : 0.0f, k1 = visible ? p1 : 0.0f, k2 = visible ? p2 : 0.0f;
  const float f0 = k0 < INFINITY ? k0 : 0.0f, f1 = k1 < INFINITY ? k1 : 0.0f,
              f2 = k2 < INFINITY ? k2 : 0.0f;
  const float brightest = std::max(std::max(f0, f1), f2);
  const float g = brightest > 1 ? brightest : 1.0f;
  *gain = g;
  const float s0 = k0 / g, s1 = k1 / g, s2 = k2 / g;
  target[0] = std::uint16_t(roundHalfAway(a * (s0 < 1 ? s0 : 1.0f) * 65535.0f));
  target[1] = std::uint16_t(roundHalfAway(a * (s1 < 1 ? s1 : 1.0f) * 65535.0f));
  target[2] = std::uint16_t(roundHalfAway(a * (s2 < 1 ? s2 : 1.0f) * 65535.0f));
  target[3] = std::uint16_t(roundHalfAway(a * 1.0f * 65535.0f));
}

/// `in` holds the pixels' values as floats. Two pixels to a vector of eight
/// lanes, each lane taking the steps of splitGainPixel; the colour lanes of a
/// pixel are all at least +0 and never NaN when their largest is taken, so the
/// order of comparing them does not matter.
VELMORA_KERNEL_ROW static void splitGainRow(const float* __restrict in,
                                            std::uint16_t* __restrict out, float* __restrict gains,
                                            std::size_t w) {
  const Int8 alphaLanes = {0, 0, 0, -1, 0, 0, 0, -1};
  const Float8 zero{};
  const Float8 one = zero + 1.0f;
  std::size_t x = 0;
  for (; x + 2 <= w; x += 2) {
    Float8 v;
    std::memcpy(&v, in + 4 * x, sizeof v);
    const Float8 value = __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
    const Float8 below = value < 1.0f ? value : one;
    const Float8 a = value > 0.0f ? below : zero; // NaN counts as 0
    const Int8 visible = a > 0.0f;
    const Float8 divisor = visible ? a : one;
    const Float8 straight = v / divisor;
    const Float8 positive = straight > 0.0f ? straight : zero;
    const Float8 kept = visible ? positive : zero;
    const Float8 finite = kept < INFINITY ? kept : zero;
    const Float8 colour = alphaLanes ? zero : finite;
    const Float8 swapped = __builtin_shufflevector(colour, colour, 1, 0, 3, 2, 5, 4, 7, 6);
    const Float8 pairs = colour < swapped ? swapped : colour;
    const Float8 turned = __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5);
    const Float8 brightest = pairs < turned ? turned : pairs;
    const Float8 g = brightest > 1.0f ? brightest : one;
    gains[x] = g[0];
    gains[x + 1] = g[4];
    const Float8 scaled = kept / g;
    const Float8 cap = scaled < 1.0f ? scaled : one;
    const Float8 capped = alphaLanes ? one : cap;
    // Rounded half away from zero as roundHalfAway does.
    const Float8 product = a * capped * 65535.0f;
    const Int8 truncated = __builtin_convertvector(product, Int8);
    const Float8 fraction = product - __builtin_convertvector(truncated, Float8);
    const Int8 rounded = truncated - (fraction >= 0.5f) + (fraction <= -0.5f);
    const Half8 result = __builtin_convertvector(rounded, Half8);
    std::memcpy(out + 4 * x, &result, sizeof result);
  }
  for (; x < w; ++x)
    splitGainPixel(in + 4 * x, out + 4 * x, gains + x);
}

void splitHalfFloatToSixteenBitAndGain(const std::uint16_t* source, std::size_t sourceRowBytes,
                                       std::uint16_t* destination, std::size_t destinationRowBytes,
                                       float* gain, int width, int height) {
  assertRowBytes(sourceRowBytes, width, 8);
  assertRowBytes(destinationRowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    const std::uint16_t* in = rowAt(source, sourceRowBytes, y);
    std::uint16_t* out = rowAt(destination, destinationRowBytes, y);
    float* gains = gain + y * w;
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(in, 4 * first, 4 * count);
      prefetchAhead(out, 4 * first, 4 * count, true);
      prefetchAhead(gains, first, count, true);
      float values[halfLaneRun];
      halvesToFloats(in + 4 * first, values, 4 * count);
      splitGainRow(values, out + 4 * first, gains + first, count);
    });
  });
}

/// The joined values as floats, into `out`: two pixels to a vector of eight
/// lanes, alpha multiplied by 1, which keeps it exactly.
VELMORA_KERNEL_ROW static void joinGainRow(const std::uint16_t* __restrict in,
                                           const float* __restrict gains, float* __restrict out,
                                           std::size_t w) {
  std::size_t x = 0;
  for (; x + 2 <= w; x += 2) {
    Half8 raw;
    std::memcpy(&raw, in + 4 * x, sizeof raw);
    const Float8 value = __builtin_convertvector(raw, Float8) / 65535.0f;
    const Float4 pair = {gains[x], gains[x + 1], 1.0f, 1.0f};
    const Float8 g = __builtin_shufflevector(pair, pair, 0, 0, 0, 2, 1, 1, 1, 2);
    const Float8 joined = g * value;
    std::memcpy(out + 4 * x, &joined, sizeof joined);
  }
  for (; x < w; ++x) {
    const float g = gains[x];
    for (std::size_t c = 0; c < 4; ++c) {
      const float value = float(in[4 * x + c]) / 65535.0f;
      out[4 * x + c] = c == 3 ? value : g * value;
    }
  }
}

void joinSixteenBitAndGainToHalfFloat(const std::uint16_t* source, std::size_t sourceRowBytes,
                                      const float* gain, std::uint16_t* destination,
                                      std::size_t destinationRowBytes, int width, int height) {
  assertRowBytes(sourceRowBytes, width, 8);
  assertRowBytes(destinationRowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    const std::uint16_t* in = rowAt(source, sourceRowBytes, y);
    const float* gains = gain + y * w;
    std::uint16_t* out = rowAt(destination, destinationRowBytes, y);
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(in, 4 * first, 4 * count);
      prefetchAhead(gains, first, count);
      prefetchAhead(out, 4 * first, 4 * count, true);
      float values[halfLaneRun];
      joinGainRow(in + 4 * first, gains + first, values, count);
      floatsToHalves(values, out + 4 * first, 4 * count);
    });
  });
}

/// `Index` holds a lattice offset: 32 bits for every cube whose 4 × n³
/// values it can count. A lattice entry is four floats, so each corner of a
/// cell is one 16-byte load and the blend runs on all channels of a pixel at
/// once, two pixels to a vector of eight lanes (the unused fourth value is
/// blended too and dropped). Every lane rounds as the scalar rule does.
template <typename Index>
[[gnu::always_inline]] inline void cubePixels(std::uint16_t* __restrict p, std::size_t w,
                                              const float* __restrict cube, int n) {
  const float scale = float(n - 1) / 65535.0f;
  const Index side = n;
  // The eight lattice corners around a cell, as offsets from its first one.
  const Index dr = 4;
  const Index dg = 4 * side;
  const Index db = 4 * side * side;
  const Index offsets[8] = {0, dr, dg, dg + dr, db, db + dr, db + dg, db + dg + dr};
  for (std::size_t x0 = 0; x0 < w; x0 += blockPixels) {
    const std::size_t m = std::min(blockPixels, w - x0);
    std::uint16_t* block = p + 4 * x0;
    // Spare lanes past the last pixel: an odd last pixel is paired with a
    // harmless one, and values are read four at a time.
    float t[3][blockPixels + 4];
    Index corner[blockPixels + 1];
    float alpha[blockPixels + 4];
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint16_t a = block[4 * i + 3];
      // A transparent pixel is computed with divisor 1 and then left as it was.
      const float divisor = a == 0 ? 1.0f : float(a);
      Index index = 0;
      Index stride = 4;
      for (std::size_t c = 0; c < 3; ++c) {
        const float s = scale * std::min(float(block[4 * i + c]) * 65535.0f / divisor, 65535.0f);
        const int cell = std::min(n - 2, int(s));
        t[c][i] = s - float(cell);
        index += Index(cell) * stride;
        stride *= side;
      }
      corner[i] = index;
      alpha[i] = float(a);
    }
    for (std::size_t i = m; i < m + 4; ++i)
      t[0][i] = t[1][i] = t[2][i] = alpha[i] = 0;
    corner[m] = 0;
    for (std::size_t i = 0; i < m; i += 2) {
      const float* one = cube + corner[i];
      const float* two = cube + corner[i + 1];
      Float8 v[8];
      for (std::size_t k = 0; k < 8; ++k) {
        Float4 lo, hi;
        std::memcpy(&lo, one + offsets[k], sizeof lo);
        std::memcpy(&hi, two + offsets[k], sizeof hi);
        v[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
      }
      // Each pixel's weights and alpha spread over its four lanes; every
      // blend is from + (to − from) × f.
      Float4 pairs[4];
      std::memcpy(&pairs[0], t[0] + i, sizeof pairs[0]);
      std::memcpy(&pairs[1], t[1] + i, sizeof pairs[1]);
      std::memcpy(&pairs[2], t[2] + i, sizeof pairs[2]);
      std::memcpy(&pairs[3], alpha + i, sizeof pairs[3]);
      const Float8 tr = __builtin_shufflevector(pairs[0], pairs[0], 0, 0, 0, 0, 1, 1, 1, 1);
      const Float8 tg = __builtin_shufflevector(pairs[1], pairs[1], 0, 0, 0, 0, 1, 1, 1, 1);
      const Float8 tb = __builtin_shufflevector(pairs[2], pairs[2], 0, 0, 0, 0, 1, 1, 1, 1);
      const Float8 a = __builtin_shufflevector(pairs[3], pairs[3], 0, 0, 0, 0, 1, 1, 1, 1);
      const Float8 g0b0 = v[0] + (v[1] - v[0]) * tr;
      const Float8 g1b0 = v[2] + (v[3] - v[2]) * tr;
      const Float8 g0b1 = v[4] + (v[5] - v[4]) * tr;
      const Float8 g1b1 = v[6] + (v[7] - v[6]) * tr;
      const Float8 b0 = g0b0 + (g1b0 - g0b0) * tg;
      const Float8 b1 = g0b1 + (g1b1 - g0b1) * tg;
      const Float8 value = b0 + (b1 - b0) * tb;
      // max(0, ·) first turns a NaN from a damaged cube into 0, then min(·, a).
      const Float8 product = value * a;
      const Float8 positive = Float8{} < product ? product : Float8{};
      const Float8 scaled = a < positive ? a : positive;
      // Round half away from zero as roundHalfAway does.
      const Int8 truncated = __builtin_convertvector(scaled, Int8);
      const Float8 fraction = scaled - __builtin_convertvector(truncated, Float8);
      const Int8 rounded = truncated - (fraction >= 0.5f) + (fraction <= -0.5f);
      const Half8 result = __builtin_convertvector(rounded, Half8);
      // Colour of visible pixels is replaced; alpha and transparent pixels stay.
      const Int8 keep = (a == 0.0f) | Int8{0, 0, 0, -1, 0, 0, 0, -1};
      const Half8 take = ~__builtin_convertvector(keep, Half8);
      std::uint16_t* pixel = block + 4 * i;
      if (i + 1 < m) {
        Half8 old;
        std::memcpy(&old, pixel, sizeof old);
        const Half8 merged = (result & take) | (old & ~take);
        std::memcpy(pixel, &merged, sizeof merged);
        continue;
      }
      for (std::size_t c = 0; c < 4; ++c)
        pixel[c] = std::uint16_t((result[c] & take[c]) | (pixel[c] & ~take[c]));
    }
  }
}

VELMORA_KERNEL_ROW static void cubeRow(std::uint16_t* __restrict p, std::size_t w,
                                       const float* __restrict cube, int n) {
  cubePixels<int>(p, w, cube, n);
}

VELMORA_KERNEL_ROW static void wideCubeRow(std::uint16_t* __restrict p, std::size_t w,
                                           const float* __restrict cube, int n) {
  cubePixels<std::ptrdiff_t>(p, w, cube, n);
}

void applyColorCubeSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                              const float* cube, int n) {
  assert(n >= 2 && "a colour cube has at least two entries a side");
  assertRowBytes(rowBytes, width, 8);
  const bool narrow = n <= 812; // 4 × 812³ < 2³¹
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(pixels, rowBytes, y);
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(row, 4 * first, 4 * count, true);
      if (narrow)
        cubeRow(row + 4 * first, count, cube, n);
      else
        wideCubeRow(row + 4 * first, count, cube, n);
    });
  });
}

static float linearFromSRGB(float encoded) {
  const float l = std::fabs(encoded);
  const float linear = l <= 0.04045f ? l / 12.92f : std::pow((l + 0.055f) / 1.055f, 2.4f);
  return std::copysign(linear, encoded);
}

/// One colour channel of the exposure curve: `c` the premultiplied value,
/// `a` its pixel's alpha (above 0).
static std::uint16_t exposedChannel(float c, float a, float gain, float offset, float power) {
  const float l = linearFromSRGB(c / a);
  // x¹ is x itself, which pow gives too for every number (not for every
  // NaN): the usual power of 1 skips one of the three powers.
  const float base = std::max(l * gain + offset, 0.0f);
  const float curved = power == 1.0f && base == base ? base : std::pow(base, power);
  return floatToHalf(encodeExtendedSRGB(curved) * a);
}

/// Alpha 1 as a half.
static constexpr std::uint16_t opaqueHalf = 0x3c00;

/// The colour of one pixel through the curve, computed; a pixel that is not
/// visible stays as it is.
static void exposePixel(std::uint16_t* p, float gain, float offset, float power) {
  const float a = halfToFloat(p[3]);
  if (!(a > 0))
    return;
  for (std::size_t c = 0; c < 3; ++c)
    p[c] = exposedChannel(halfToFloat(p[c]), a, gain, offset, power);
}

namespace {

// Translucent pixels go through the curve sixteen channels at a time, in
// single precision: u = colour / alpha, the sRGB toe and l × gain + offset
// are the scalar rule's own float operations; the powers are 2^(y·log₂x)
// from short series, and the encoding's power is taken on the exponent
// directly. Every lane carries a bound of how far its result may lie from
// the exact curve of its input, grown step by step from the values it
// meets (in units of 2⁻²⁴ of a value). The scalar rule rounds to float at
// every step and its powers (powf) lie within one unit in the last place;
// while its power lies in (0, 4] and l × gain + offset keeps a quarter of
// l × gain, a bound of its own is grown from the same values (at most 2⁻¹⁸
// of its result). So where this result lies further than both bounds (with
// room to spare) from a point where half-float rounding changes, both round
// to the same half; elsewhere, and wherever a bound does not hold (the
// encoding's toe, non-finite or huge values, results outside the normal
// halves), the channel takes the scalar rule.

/// Channels the curve takes at a time; the batch is padded to a multiple.
constexpr std::size_t laneCount = 16;

// The helpers below are plain float code inside the batch loop, which the
// compiler vectorises in each build (vector-extension code would be split
// into single lanes in the builds for other processors).

/// log₂ of a positive, normal, finite value, within 2⁻²⁴ × (|result| + 1.5).
[[gnu::always_inline]] inline float log2Lane(float x) {
  // x = m · 2^e with m in [√½, √2); ln m = 2 atanh s, s = (m − 1) / (m + 1).
  const std::int32_t bits = std::bit_cast<std::int32_t>(x);
  const std::int32_t exponent = ((bits >> 23) & 0xff) - 127;
  const float unit = std::bit_cast<float>((bits & 0x7fffff) | 0x3f800000);
  const float m = unit > 1.41421356f ? unit * 0.5f : unit;
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  // (2 / ln 2)(s + s³/3 + … + s⁹/9); |s| < 0.172, the rest is below 2⁻²⁹.
  constexpr float c = 2.8853900817779268f;
  const float series = c + s2 * (c / 3 + s2 * (c / 5 + s2 * (c / 7 + s2 * (c / 9))));
  return float(unit > 1.41421356f ? exponent + 1 : exponent) + s * series;
}

/// 2^y for y in [−120, 120], within 4 × 2⁻²⁴ of the result.
[[gnu::always_inline]] inline float exp2Lane(float y) {
  // y = n + f with f in [−½, ½] (exact); 2^f from its series (to f⁷: the
  // rest is below 2⁻²⁷), n into the exponent. Adding 1.5 · 2²³ rounds y to
  // the integer n and leaves n in the low bits.
  constexpr float roundingShift = 0x1.8p23f;
  const float shifted = y + roundingShift;
  const float n = shifted - roundingShift;
  const float f = (y - n) * 0.6931471805599453f;
  const float e =
      1.0f +
      f * (1.0f +
           f * (1.0f / 2 +
                f * (1.0f / 6 +
                     f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720 + f * (1.0f / 5040)))))));
  const std::int32_t whole =
      std::bit_cast<std::int32_t>(shifted) - std::bit_cast<std::int32_t>(roundingShift);
  return std::bit_cast<float>(std::bit_cast<std::int32_t>(e) + whole * (1 << 23));
}

/// Channels of the translucent pixels of one row piece.
struct ExposureBatch {
  static constexpr std::size_t pixels = prefetchPiece;
  static constexpr std::size_t capacity = 3 * pixels + laneCount;
  std::uint16_t colourBits[capacity]; ///< the channels as halves
  std::uint16_t alphaBits[capacity];  ///< each channel's alpha as a half
  float colour[capacity];             ///< the channels read, set by exposeBatch
  float alpha[capacity];              ///< their alphas read, set by exposeBatch
  std::int32_t half[capacity];        ///< the result's half bits where `exact`
  float exact[capacity];              ///< 1 where `half` is the rule's, 0 where not known
};

/// The curve of `count` channels of the batch (a multiple of the lanes;
/// padding lanes hold harmless values), reading each channel and its alpha
/// from their halves here, where the conversion runs a vector at a time.
VELMORA_WIDE_KERNEL_ROW void exposeBatch(ExposureBatch& batch, std::size_t count, float gain,
                                         float offset, float power) {
  for (std::size_t i = 0; i < count; ++i) {
    const float a = halfToFloat(batch.alphaBits[i]);
    const float colour = halfToFloat(batch.colourBits[i]);
    batch.alpha[i] = a;
    batch.colour[i] = colour;
    const float u = colour / a;
    const float magnitude = u < 0.0f ? -u : u;
    // Finite, and small enough that the powers below stay well inside floats.
    // `fine` is 1 while every test holds (selects on float comparisons, which
    // the compiler vectorises).
    float fine = magnitude < 0x1p30f ? 1.0f : 0.0f;
    // Linearised, as linearFromSRGB (the sign put back below).
    const float toe = magnitude / 12.92f;
    const float t = magnitude < 0x1p30f ? (magnitude + 0.055f) / 1.055f : 1.0f;
    const float logT = log2Lane(t);
    const float curve = exp2Lane(2.4f * logT);
    const bool onToe = magnitude <= 0.04045f;
    const float size = onToe ? toe : curve;
    const float l = u < 0.0f ? -size : size;
    // The bound of l: log₂ t, its product and the power's own (none on the toe).
    const float logTSize = logT < 0.0f ? -logT : logT;
    const float linearError = onToe ? 0.0f : 3.4f * logTSize + 6.5f;
    const float scaled = l * gain;
    const float base = scaled + offset;
    const float scaledSize = scaled < 0.0f ? -scaled : scaled;
    // Normal, and no cancellation that could magnify the scalar rule's
    // roundings in l.
    fine = base >= 0x1p-126f ? fine : 0.0f;
    fine = base < 0x1p100f ? fine : 0.0f;
    fine = scaledSize <= 4.0f * base ? fine : 0.0f;
    const float keptBase = base >= 0x1p-126f && base < 0x1p100f ? base : 1.0f;
    const float ratio = scaledSize / keptBase;
    const float baseError = (linearError + 1.0f) * ratio + 1.0f;
    const float logBase = log2Lane(keptBase);
    const float logBaseSize = logBase < 0.0f ? -logBase : logBase;
    const float exponent = power * logBase;
    // Below the encoding's toe (2^−8.32) the scalar rule is taken.
    fine = exponent > -8.2f ? fine : 0.0f;
    fine = exponent < 200.0f ? fine : 0.0f;
    const float y2 = (exponent > -8.2f && exponent < 200.0f ? exponent : 0.0f) * (1.0f / 2.4f);
    const float y2Size = y2 < 0.0f ? -y2 : y2;
    const float root = exp2Lane(y2);
    const float encoded = 1.055f * root - 0.055f;
    const float out = encoded * a;
    const float logBaseError = baseError * 1.4443f + logBaseSize + 1.5f;
    const float rootError = 0.6932f * (power * (1.0f / 2.4f) * logBaseError + 2.0f * y2Size) + 4.0f;
    const float encodeGain = 1.055f * root / encoded;
    const float ownError = (rootError + 1.0f) * encodeGain + 2.0f;
    // The scalar rule's bound, grown the same way: each of its powers within
    // one unit in the last place of its result (2 units), each float
    // operation within half of one (1 unit); l × gain + offset magnifies l's
    // error by `ratio`, each power its input's by its exponent (power, then
    // 1 / 2.4), 1.055 r − 0.055 by `encodeGain`.
    const float ruleError =
        ((power * (3.0f * ratio + 1.0f) + 2.0f) * (1.0f / 2.4f) + 3.0f) * encodeGain + 2.0f;
    // Twice both bounds, in units of the output's last place.
    const float allowed = 2.0f * (ownError + ruleError) + 8.0f;
    // Where half rounding could go either way, or outside the normal halves.
    const std::int32_t bits = std::bit_cast<std::int32_t>(out);
    const std::int32_t outSize = bits & 0x7fffffff;
    const std::int32_t fromMiddle = (bits & 0x1fff) - 0x1000;
    const std::int32_t distance = fromMiddle < 0 ? -fromMiddle : fromMiddle;
    const float outMagnitude = out < 0.0f ? -out : out;
    fine = outMagnitude >= 0x1p-14f ? fine : 0.0f;
    fine = outMagnitude < 32768.0f ? fine : 0.0f;
    fine = float(distance) > allowed ? fine : 0.0f;
    // The half of a normal value: rebias, round to nearest (never a tie here).
    const std::uint32_t rounded =
        (std::uint32_t(outSize) + 0xc8000fffu + ((std::uint32_t(outSize) >> 13) & 1u)) >> 13;
    batch.half[i] = std::int32_t(rounded & 0x7fffu) | ((bits >> 16) & 0x8000);
    batch.exact[i] = fine;
  }
}

} // namespace

#ifdef VELMORA_EXPOSURE_GATHERS

/// Whether this processor runs opaqueExposureRun.
static bool exposureGathersRun() {
  static const bool runs = __builtin_cpu_supports("x86-64-v4");
  return runs;
}

/// The first pass of exposureRow over whole runs of eight pixels, sixteen
/// channels a gather: each colour of an opaque pixel is replaced by its
/// entry of `table` (read as 32 bits, so the table has one entry more),
/// every other value kept; the translucent pixels are listed in `waiting`
/// from `pixels` on. Returns the pixels done and the new `pixels`.
[[gnu::target("arch=x86-64-v4"), gnu::noinline]] static std::pair<std::size_t, std::size_t>
opaqueExposureRun(std::uint16_t* __restrict p, std::size_t w, const std::uint16_t* __restrict table,
                  std::uint16_t* waiting, std::size_t pixels) {
  const __m512i opaque = _mm512_set1_epi16(std::int16_t(opaqueHalf));
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i infinity = _mm512_set1_epi16(0x7c00);
  constexpr std::uint32_t alphas = 0x88888888u;
  std::size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    std::uint16_t* block = p + 4 * x;
    const __m512i values = _mm512_loadu_si512(block);
    const std::uint32_t opaqueAlphas = _mm512_cmpeq_epi16_mask(values, opaque) & alphas;
    // Alphas above 0 up to infinity, other than 1.
    std::uint32_t translucent =
        _mm512_cmplt_epu16_mask(_mm512_sub_epi16(values, one), infinity) & alphas & ~opaqueAlphas;
    const std::uint32_t colours = (opaqueAlphas >> 1) | (opaqueAlphas >> 2) | (opaqueAlphas >> 3);
    const __m512i low = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(values));
    const __m512i high = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(values, 1));
    const __m512i lowLooked = _mm512_mask_i32gather_epi32(low, __mmask16(colours), low, table, 2);
    const __m512i highLooked =
        _mm512_mask_i32gather_epi32(high, __mmask16(colours >> 16), high, table, 2);
    const __m512i looked =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(lowLooked)),
                           _mm512_cvtepi32_epi16(highLooked), 1);
    _mm512_storeu_si512(block, looked);
    for (; translucent != 0; translucent &= translucent - 1)
      waiting[pixels++] = std::uint16_t(x + std::size_t(__builtin_ctz(translucent)) / 4);
  }
  return {x, pixels};
}

#endif

/// Opaque pixels, by far the most common, look their channels up in `table`
/// (the curve of all 65,536 half patterns at alpha 1, so exactly what the
/// arithmetic gives), without a branch; translucent ones are gathered and go
/// through the curve sixteen channels at a time (`exposeBatch`), the few it
/// cannot vouch for by the scalar rule. At most ExposureBatch::pixels pixels.
static void exposureRow(std::uint16_t* __restrict p, std::size_t w,
                        const std::uint16_t* __restrict table, float gain, float offset,
                        float power, bool batched) {
  assert(w <= ExposureBatch::pixels);
  std::uint16_t waiting[ExposureBatch::pixels];
  std::size_t pixels = 0;
  std::size_t x = 0;
#ifdef VELMORA_EXPOSURE_GATHERS
  if (exposureGathersRun())
    std::tie(x, pixels) = opaqueExposureRun(p, w, table, waiting, pixels);
#endif
  for (; x < w; ++x) {
    std::uint16_t* pixel = p + 4 * x;
    const std::uint16_t alphaBits = pixel[3];
    const bool opaque = alphaBits == opaqueHalf;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint16_t value = pixel[c];
      const std::uint16_t looked = table[value];
      pixel[c] = opaque ? looked : value;
    }
    // Alphas above 0 up to infinity, other than 1.
    waiting[pixels] = std::uint16_t(x);
    pixels += unsigned(alphaBits - 1u < 0x7c00u) & unsigned(!opaque);
  }
  if (pixels == 0)
    return;
  if (!batched) {
    for (std::size_t k = 0; k < pixels; ++k)
      exposePixel(p + 4 * waiting[k], gain, offset, power);
    return;
  }
  ExposureBatch batch;
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::uint16_t* pixel = p + 4 * waiting[k];
    for (std::size_t c = 0; c < 3; ++c) {
      batch.colourBits[3 * k + c] = pixel[c];
      batch.alphaBits[3 * k + c] = pixel[3];
    }
  }
  std::size_t count = 3 * pixels;
  for (; count % laneCount != 0; ++count) {
    batch.colourBits[count] = 0x3800; // 0.5
    batch.alphaBits[count] = opaqueHalf;
  }
  exposeBatch(batch, count, gain, offset, power);
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint16_t* pixel = p + 4 * waiting[k];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t i = 3 * k + c;
      pixel[c] = batch.exact[i] != 0
                     ? std::uint16_t(batch.half[i])
                     : exposedChannel(batch.colour[i], batch.alpha[i], gain, offset, power);
    }
  }
}

void applyExposureHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                            float gain, float offset, float power) {
  if (!hasPixels(width, height))
    return;
  assertRowBytes(rowBytes, width, 8);
  // The batches vouch for their results only within these bounds.
  const bool batched =
      power > 0.0f && power <= 4.0f && std::isfinite(gain) && std::isfinite(offset);
  // The table costs as much as about 20,000 translucent pixels: small images
  // compute every pixel instead.
  constexpr std::size_t patterns = 65536;
  const bool tabled = std::size_t(width) * std::size_t(height) >= 4 * patterns;
  // One entry more, read (and not used) by the gathers of the last one.
  std::vector<std::uint16_t> table(tabled ? patterns + 1 : 0);
  if (tabled) {
    std::uint16_t* entries = table.data();
    constexpr std::size_t rowEntries = ExposureBatch::pixels;
    forEachRow(patterns / rowEntries, [=](std::size_t y) {
      const std::size_t first = y * rowEntries;
      if (!batched) {
        for (std::size_t i = first; i < first + rowEntries; ++i)
          entries[i] = exposedChannel(halfToFloat(std::uint16_t(i)), 1.0f, gain, offset, power);
        return;
      }
      // Every pattern at alpha 1 through the batch, as translucent pixels go.
      ExposureBatch batch;
      for (std::size_t i = 0; i < rowEntries; ++i) {
        batch.colourBits[i] = std::uint16_t(first + i);
        batch.alphaBits[i] = opaqueHalf;
      }
      exposeBatch(batch, rowEntries, gain, offset, power);
      for (std::size_t i = 0; i < rowEntries; ++i)
        entries[first + i] = batch.exact[i] != 0
                                 ? std::uint16_t(batch.half[i])
                                 : exposedChannel(batch.colour[i], 1.0f, gain, offset, power);
    });
  }
  const std::uint16_t* lookup = table.data();
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(pixels, rowBytes, y);
    if (lookup) {
      forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
        prefetchAhead(row, 4 * first, 4 * count, true);
        exposureRow(row + 4 * first, count, lookup, gain, offset, power, batched);
      });
      return;
    }
    for (std::size_t x = 0; x < w; ++x)
      exposePixel(row + 4 * x, gain, offset, power);
  });
}

} // namespace velmora
