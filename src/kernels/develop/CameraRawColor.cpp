#include "kernels/develop/CameraRawColor.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopQuotient.h"
#include "kernels/develop/PixelMemo.h"
#include "kernels/rows/RawRows.h"

#include <cassert>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

struct ColorSettings {
  const float* master;
  const float* red;
  const float* green;
  const float* blue;
  double refine;
  const float* points;
  int pointCount;
  const float* visualized; // the visualised point colour, or null
  const float* firstCube;
  const float* secondCube;
  int cubeSize;
  /// For the lanes: each channel's two curves at every byte / 255, three
  /// rows of 256 (null until made).
  const double* byteCurves = nullptr;
};

/// A curve's value at `c` clamped to 0 … 1, linear between entries.
inline double curveAt(const float* curve, double c) {
  const double x = develop::clamp01(c) * 255.0;
  const int i = int(x);
  const int j = std::min(i, 254) + 1;
  return double(curve[i]) + (double(curve[j]) - double(curve[i])) * (x - i);
}

/// Circular distance of two hues in turns.
inline double hueDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 0.5 ? 1 - d : d;
}

/// One closeness of a point colour: 1 − distance / max(range, 0.01), or −1
/// when the distance exceeds the range (the closeness is then at most 0,
/// and a point acts only where all three are above 0).
inline double closeness(double distance, float range) {
  const double limit = std::max(double(range), 0.01);
  if (distance > limit)
    return -1;
  return 1 - distance / limit;
}

/// A point colour's weight at (h, s, l): the product of its hue,
/// saturation and luminance closeness, or −1 when any of them is below 0
/// (the later ones are not worked out then).
inline double pointWeight(const float* point, double h, double s, double l) {
  const double u = closeness(hueDistance(h, point[0]), point[6]);
  if (u < 0)
    return -1;
  const double ws = closeness(std::fabs(s - point[1]), point[7]);
  if (ws < 0)
    return -1;
  const double wl = closeness(std::fabs(l - point[2]), point[8]);
  if (wl < 0)
    return -1;
  return u * ws * wl;
}

inline void sampleCube(const float* cube, int n, double* c) {
  double out[3];
  develop::sampleLattice(cube, n, c, 1.0, out);
  for (int k = 0; k < 3; ++k)
    c[k] = develop::clamp01(out[k]);
}

/// The stage's red, green and blue bytes for one pixel with alpha above 0.
[[gnu::always_inline]] inline void colorPixel(const std::uint8_t* p, const ColorSettings& s,
                                              std::uint8_t* rgb) {
  const double alpha = p[3];
  double in[3], c[3];
  for (int k = 0; k < 3; ++k) {
    in[k] = develop::unpremultiplied(p[k], alpha);
    c[k] = curveAt(s.master, in[k]);
  }
  if (s.refine < 0) {
    const double y = develop::luma709(in[0], in[1], in[2]);
    const double target = develop::clamp01(curveAt(s.master, y));
    double ratio[3] = {in[0], in[1], in[2]};
    develop::recolourToLuma(ratio, y, target);
    for (int k = 0; k < 3; ++k)
      c[k] = c[k] + (-s.refine) * (ratio[k] - c[k]);
  } else if (s.refine > 0) {
    const double e = develop::luma709(c[0], c[1], c[2]);
    for (int k = 0; k < 3; ++k)
      c[k] = develop::clamp01(e + (c[k] - e) * (1 + s.refine));
  }
  c[0] = curveAt(s.red, c[0]);
  c[1] = curveAt(s.green, c[1]);
  c[2] = curveAt(s.blue, c[2]);
  if (s.firstCube)
    sampleCube(s.firstCube, s.cubeSize, c);
  double h0, s0, l0;
  develop::toHSL(c, h0, s0, l0);
  double h = h0, sat = s0, l = l0;
  for (int k = 0; k < s.pointCount; ++k) {
    const float* point = s.points + std::size_t(k) * cameraRawPointFloats;
    const double weight = pointWeight(point, h, sat, l);
    if (weight > 0) {
      sat = develop::clamp01(sat * (1 + double(point[4]) * weight));
      l = develop::clamp01(l + 0.25 * double(point[5]) * weight);
      h = h + double(point[3]) * weight / 12;
    }
    h = develop::wrapTurns(h);
  }
  develop::fromHSL(h, sat, l, c);
  if (s.secondCube)
    sampleCube(s.secondCube, s.cubeSize, c);
  if (s.visualized && pointWeight(s.visualized, h0, s0, l0) <= 0.05)
    for (double& v : c)
      v *= 0.35;
  for (int k = 0; k < 3; ++k)
    rgb[k] = develop::premultipliedByte(c[k], alpha);
}

/// One pixel with alpha above 0 through the memo.
[[gnu::always_inline]] inline void memoPixel(std::uint8_t* p, const ColorSettings& s,
                                             develop::PixelMemo& memo) {
  const std::uint32_t pixel = loadPixelWord(p);
  std::uint32_t result;
  if (!memo.find(pixel, result)) {
    std::uint8_t out[4] = {0, 0, 0, p[3]};
    colorPixel(p, s, out);
    result = loadPixelWord(out);
    memo.remember(pixel, result);
  }
  storePixelWord(p, result);
}

VELMORA_KERNEL_ROW void colorRow(std::uint8_t* row, std::size_t w, const ColorSettings& s,
                                 develop::PixelMemo& memo) {
  for (std::size_t x = 0; x < w; ++x) {
    std::uint8_t* p = row + 4 * x;
    if (p[3] != 0)
      memoPixel(p, s, memo);
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS) && !defined(VELMORA_AVX2_KERNELS)
#define VELMORA_COLOR_LANES 1
#endif

#ifdef VELMORA_COLOR_LANES
[[gnu::target("default")]]
#endif
void colorRowLanes(std::uint8_t* row, std::size_t w, const ColorSettings& s,
                   develop::PixelMemo& memo) {
  colorRow(row, w, s, memo);
}

/// Fills the lanes' byte curves (3 × 256 values); nothing where the rows
/// run without lanes.
#ifdef VELMORA_COLOR_LANES
[[gnu::target("default")]]
#endif
bool makeByteCurves(const ColorSettings&, double*) {
  return false;
}

#ifdef VELMORA_COLOR_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's undefined gather operands
#pragma GCC diagnostic ignored "-Wuninitialized"

/// clamp01 on lanes: v when 0 < v ≤ 1, 1 above, 0 otherwise.
[[gnu::target("arch=x86-64-v4")]] inline __m512d clampLanes(__m512d v) {
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d upper = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(one, v, _CMP_LT_OQ), v, one);
  return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GT_OQ), upper);
}

/// curveAt on lanes.
[[gnu::target("arch=x86-64-v4")]] inline __m512d curveLanes(const float* curve, __m512d c) {
  const __m512d x = _mm512_mul_pd(clampLanes(c), _mm512_set1_pd(255.0));
  const __m256i i = _mm512_cvttpd_epi32(x);
  const __m256i j =
      _mm256_add_epi32(_mm256_min_epi32(i, _mm256_set1_epi32(254)), _mm256_set1_epi32(1));
  const __m512d at = _mm512_cvtps_pd(_mm256_i32gather_ps(curve, i, 4));
  const __m512d next = _mm512_cvtps_pd(_mm256_i32gather_ps(curve, j, 4));
  return _mm512_add_pd(
      at, _mm512_mul_pd(_mm512_sub_pd(next, at), _mm512_sub_pd(x, _mm512_cvtepi32_pd(i))));
}

/// The float at the low (`high` false) or high half of each 64-bit lane,
/// widened to double.
[[gnu::target("arch=x86-64-v4")]] inline __m512d halfLanes(__m512i pairs, bool high) {
  const __m256i words = _mm512_cvtepi64_epi32(high ? _mm512_srli_epi64(pairs, 32) : pairs);
  return _mm512_cvtps_pd(_mm256_castsi256_ps(words));
}

/// sampleCube on lanes (a cube of finite values: corners of weight 0 add
/// 0). The two nodes along blue of a corner pair are six floats in a row,
/// fetched as three 64-bit gathers; the sums run corner by corner, channel
/// by channel, as the rule adds them.
[[gnu::target("arch=x86-64-v4")]] inline void cubeLanes(const float* cube, int n, __m512d* c) {
  const __m512d top = _mm512_set1_pd(double(n - 1));
  const __m512d one = _mm512_set1_pd(1.0);
  __m256i cell[3];
  __m512d fraction[3];
  for (int k = 0; k < 3; ++k) {
    const __m512d scaled = _mm512_mul_pd(clampLanes(c[k]), top);
    cell[k] = _mm256_mask_mov_epi32(_mm512_cvttpd_epi32(scaled),
                                    _mm512_cmp_pd_mask(scaled, top, _CMP_GE_OQ),
                                    _mm256_set1_epi32(n - 2));
    fraction[k] = _mm512_sub_pd(scaled, _mm512_cvtepi32_pd(cell[k]));
  }
  const __m256i side = _mm256_set1_epi32(n);
  const __m256i base = _mm256_mullo_epi32(
      _mm256_add_epi32(
          _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cell[0], side), cell[1]), side),
          cell[2]),
      _mm256_set1_epi32(3));
  const int strideG = 3 * n, strideR = 3 * n * n;
  __m512d sum[3] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd()};
  for (int pair = 0; pair < 4; ++pair) {
    const int dr = (pair >> 1) & 1, dg = pair & 1;
    const __m256i node = _mm256_add_epi32(base, _mm256_set1_epi32(dr * strideR + dg * strideG));
    // r0 g0 | b0 r1 | g1 b1: the nodes at db = 0 and db = 1.
    const __m512i first = _mm512_i32gather_epi64(node, cube, 4);
    const __m512i middle =
        _mm512_i32gather_epi64(_mm256_add_epi32(node, _mm256_set1_epi32(2)), cube, 4);
    const __m512i last =
        _mm512_i32gather_epi64(_mm256_add_epi32(node, _mm256_set1_epi32(4)), cube, 4);
    const __m512d values[2][3] = {
        {halfLanes(first, false), halfLanes(first, true), halfLanes(middle, false)},
        {halfLanes(middle, true), halfLanes(last, false), halfLanes(last, true)}};
    const __m512d across = _mm512_mul_pd(dr ? fraction[0] : _mm512_sub_pd(one, fraction[0]),
                                         dg ? fraction[1] : _mm512_sub_pd(one, fraction[1]));
    for (int db = 0; db < 2; ++db) {
      const __m512d weight =
          _mm512_mul_pd(across, db ? fraction[2] : _mm512_sub_pd(one, fraction[2]));
      for (int k = 0; k < 3; ++k)
        sum[k] = _mm512_add_pd(sum[k], _mm512_mul_pd(weight, values[db][k]));
    }
  }
  for (int k = 0; k < 3; ++k)
    c[k] = clampLanes(sum[k]); // the sum divided by 1
}

/// hslChannel on lanes.
[[gnu::target("arch=x86-64-v4")]] inline __m512d hslChannelLanes(__m512d p, __m512d q, __m512d t) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  t = _mm512_mask_add_pd(t, _mm512_cmp_pd_mask(t, zero, _CMP_LT_OQ), t, one);
  t = _mm512_mask_sub_pd(t, _mm512_cmp_pd_mask(t, one, _CMP_GT_OQ), t, one);
  const __m512d span = _mm512_sub_pd(q, p);
  const __m512d rising =
      _mm512_add_pd(p, _mm512_mul_pd(_mm512_mul_pd(span, _mm512_set1_pd(6.0)), t));
  const __m512d falling =
      _mm512_add_pd(p, _mm512_mul_pd(_mm512_mul_pd(span, _mm512_sub_pd(_mm512_set1_pd(2.0 / 3), t)),
                                     _mm512_set1_pd(6.0)));
  __m512d out =
      _mm512_mask_blend_pd(_mm512_cmp_pd_mask(t, _mm512_set1_pd(2.0 / 3), _CMP_LT_OQ), p, falling);
  out = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(t, _mm512_set1_pd(0.5), _CMP_LT_OQ), out, q);
  return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(t, _mm512_set1_pd(1.0 / 6), _CMP_LT_OQ), out,
                              rising);
}

/// closeness on lanes: −1 beyond the range, else 1 − distance / limit.
[[gnu::target("arch=x86-64-v4")]] inline __m512d closenessLanes(__m512d distance, float range) {
  const double limit = std::max(double(range), 0.01);
  const __m512d limits = _mm512_set1_pd(limit);
  return _mm512_mask_blend_pd(
      _mm512_cmp_pd_mask(distance, limits, _CMP_GT_OQ),
      _mm512_sub_pd(_mm512_set1_pd(1.0), develop::quotientLanes(distance, limit, 1 / limit)),
      _mm512_set1_pd(-1.0));
}

/// The lanes' first steps for every byte: curveLanes of the channel's curve
/// at curveLanes of the master curve at byte / 255, as a pixel's lanes
/// would work them out.
[[gnu::target("arch=x86-64-v4")]] bool makeByteCurves(const ColorSettings& s, double* table) {
  const float* channel[3] = {s.red, s.green, s.blue};
  const __m512d f255 = _mm512_set1_pd(255.0);
  for (int k = 0; k < 3; ++k)
    for (int byte = 0; byte < 256; byte += 8) {
      const __m512d bytes =
          _mm512_add_pd(_mm512_set1_pd(double(byte)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
      // min(byte / 255, 1): never above 1 for a byte.
      _mm512_storeu_pd(table + 256 * k + byte,
                       curveLanes(channel[k], curveLanes(s.master, _mm512_div_pd(bytes, f255))));
    }
  return true;
}

/// Eight opaque pixels at a time on double lanes, every step of colorPixel in
/// its order (so the same bytes), when the refinement is 0 and no point
/// colour is shown; other pixels go through the memo.
[[gnu::target("arch=x86-64-v4")]] void
colorRowLanes(std::uint8_t* row, std::size_t w, const ColorSettings& s, develop::PixelMemo& memo) {
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i opaque = _mm256_set1_epi32(std::int32_t(0xff000000u));
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512d half = _mm512_set1_pd(0.5), tiny = _mm512_set1_pd(1e-6);
  const __m512d f255 = _mm512_set1_pd(255.0);
  const __m512d absMask = _mm512_castsi512_pd(_mm512_set1_epi64(0x7fffffffffffffffLL));
  std::size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    std::uint8_t* p = row + 4 * x;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_cmpeq_epi32_mask(_mm256_and_si256(pixels, opaque), opaque) != 0xff) {
      for (std::size_t i = 0; i < 8; ++i)
        if (p[4 * i + 3] != 0)
          memoPixel(p + 4 * i, s, memo);
      continue;
    }
    // Recurring pixels come from the memo; a step with any new one is worked
    // out whole and remembered.
    std::uint32_t known[8];
    bool allKnown = true;
    for (std::size_t i = 0; i < 8 && allKnown; ++i)
      allKnown = memo.find(loadPixelWord(p + 4 * i), known[i]);
    if (allKnown) {
      for (std::size_t i = 0; i < 8; ++i)
        storePixelWord(p + 4 * i, known[i]);
      continue;
    }
    __m512d c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = _mm512_i32gather_pd(_mm256_and_si256(_mm256_srli_epi32(pixels, 8 * k), byteMask),
                                 s.byteCurves + 256 * k, 8);
    if (s.firstCube)
      cubeLanes(s.firstCube, s.cubeSize, c);
    // toHSL; std::max(a, b) is max_pd(b, a) and std::min(a, b) min_pd(b, a),
    // equal values included.
    const __m512d most = _mm512_max_pd(_mm512_max_pd(c[2], c[1]), c[0]);
    const __m512d least = _mm512_min_pd(_mm512_min_pd(c[2], c[1]), c[0]);
    const __m512d d = _mm512_sub_pd(most, least);
    // Halving is exact, as the division by 2 is.
    __m512d l = _mm512_mul_pd(_mm512_add_pd(most, least), half);
    const __mmask8 grey = _mm512_cmp_pd_mask(d, tiny, _CMP_LT_OQ);
    __m512d sat = _mm512_maskz_div_pd(
        __mmask8(~grey), d,
        _mm512_sub_pd(one, _mm512_and_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), l), one),
                                         absMask)));
    // Each lane's one sector: its numerator and offset chosen first, then a
    // single division (the red sector adds no offset).
    const __mmask8 redMost = _mm512_cmp_pd_mask(most, c[0], _CMP_EQ_OQ);
    const __mmask8 greenMost = _mm512_cmp_pd_mask(most, c[1], _CMP_EQ_OQ) & __mmask8(~redMost);
    __m512d numerator = _mm512_sub_pd(c[0], c[1]);
    __m512d offset = _mm512_set1_pd(4.0);
    numerator = _mm512_mask_sub_pd(numerator, greenMost, c[2], c[0]);
    offset = _mm512_mask_mov_pd(offset, greenMost, _mm512_set1_pd(2.0));
    numerator = _mm512_mask_sub_pd(numerator, redMost, c[1], c[2]);
    __m512d h = _mm512_div_pd(numerator, d);
    h = _mm512_mask_add_pd(h, __mmask8(~redMost), h, offset);
    h = develop::quotientLanes(h, 6.0, 1.0 / 6);
    h = _mm512_mask_add_pd(h, _mm512_cmp_pd_mask(h, zero, _CMP_LT_OQ), h, one);
    h = _mm512_maskz_mov_pd(__mmask8(~grey), h);
    for (int k = 0; k < s.pointCount; ++k) {
      const float* point = s.points + std::size_t(k) * cameraRawPointFloats;
      __m512d apart = _mm512_and_pd(_mm512_sub_pd(h, _mm512_set1_pd(point[0])), absMask);
      apart = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(apart, half, _CMP_GT_OQ), apart,
                                   _mm512_sub_pd(one, apart));
      const __m512d u = closenessLanes(apart, point[6]);
      const __m512d ws = closenessLanes(
          _mm512_and_pd(_mm512_sub_pd(sat, _mm512_set1_pd(point[1])), absMask), point[7]);
      const __m512d wl = closenessLanes(
          _mm512_and_pd(_mm512_sub_pd(l, _mm512_set1_pd(point[2])), absMask), point[8]);
      const __mmask8 inside = _mm512_cmp_pd_mask(u, zero, _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(ws, zero, _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(wl, zero, _CMP_GE_OQ);
      const __m512d weight = _mm512_mul_pd(_mm512_mul_pd(u, ws), wl);
      const __mmask8 acts = inside & _mm512_cmp_pd_mask(weight, zero, _CMP_GT_OQ);
      sat = _mm512_mask_mov_pd(
          sat, acts,
          clampLanes(_mm512_mul_pd(
              sat, _mm512_add_pd(one, _mm512_mul_pd(_mm512_set1_pd(double(point[4])), weight)))));
      l = _mm512_mask_mov_pd(
          l, acts,
          clampLanes(_mm512_add_pd(l, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(0.25),
                                                                  _mm512_set1_pd(double(point[5]))),
                                                    weight))));
      h = _mm512_mask_add_pd(
          h, acts, h,
          develop::quotientLanes(_mm512_mul_pd(_mm512_set1_pd(double(point[3])), weight), 12.0,
                                 1.0 / 12));
      // wrapTurns
      h = _mm512_sub_pd(h, _mm512_roundscale_pd(h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
      h = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(h, one, _CMP_LT_OQ), h);
    }
    // fromHSL
    const __m512d q =
        _mm512_mask_blend_pd(_mm512_cmp_pd_mask(l, half, _CMP_LT_OQ),
                             _mm512_sub_pd(_mm512_add_pd(l, sat), _mm512_mul_pd(l, sat)),
                             _mm512_mul_pd(l, _mm512_add_pd(one, sat)));
    const __m512d pp = _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), l), q);
    const __mmask8 flat = _mm512_cmp_pd_mask(sat, tiny, _CMP_LE_OQ);
    c[0] = _mm512_mask_blend_pd(
        flat, hslChannelLanes(pp, q, _mm512_add_pd(h, _mm512_set1_pd(1.0 / 3))), l);
    c[1] = _mm512_mask_blend_pd(flat, hslChannelLanes(pp, q, h), l);
    c[2] = _mm512_mask_blend_pd(
        flat, hslChannelLanes(pp, q, _mm512_sub_pd(h, _mm512_set1_pd(1.0 / 3))), l);
    if (s.secondCube)
      cubeLanes(s.secondCube, s.cubeSize, c);
    __m256i out = opaque;
    for (int k = 0; k < 3; ++k) {
      const __m512d v = _mm512_mul_pd(c[k], f255);
      __m512d stored = _mm512_min_pd(
          _mm512_roundscale_pd(_mm512_add_pd(v, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
          f255);
      stored = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, zero, _CMP_GT_OQ), stored);
      out = _mm256_or_si256(out, _mm256_slli_epi32(_mm512_cvttpd_epi32(stored), 8 * k));
    }
    alignas(32) std::uint32_t made[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(made), out);
    for (std::size_t i = 0; i < 8; ++i)
      memo.remember(loadPixelWord(p + 4 * i), made[i]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
  }
  for (; x < w; ++x)
    if (row[4 * x + 3] != 0)
      memoPixel(row + 4 * x, s, memo);
}

#pragma GCC diagnostic pop

#endif

/// Whether every value of a cube (null: none) is finite.
bool finiteCube(const float* cube, int n) {
  if (cube == nullptr)
    return true;
  const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3;
  bool finite = true;
  for (std::size_t i = 0; i < count; ++i)
    finite &= std::isfinite(cube[i]);
  return finite;
}

} // namespace

void applyCameraRawColor(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* master, const float* red, const float* green,
                         const float* blue, double refine, const float* points, int pointCount,
                         int visualizedPoint, const float* firstCube, const float* secondCube,
                         int cubeSize) {
  assert(master && red && green && blue && "the stage needs its four curves");
  assert(((!firstCube && !secondCube) || cubeSize >= 2) && "a cube has two nodes a side");
  assertRowBytes(bytesPerRow, width, 4);
  if (points == nullptr || pointCount < 0)
    pointCount = 0;
  ColorSettings settings{master,
                         red,
                         green,
                         blue,
                         refine,
                         points,
                         pointCount,
                         visualizedPoint >= 0 && visualizedPoint < pointCount
                             ? points + std::size_t(visualizedPoint) * cameraRawPointFloats
                             : nullptr,
                         firstCube,
                         secondCube,
                         cubeSize};
  if (!hasPixels(width, height))
    return;
  // The lanes follow colorPixel without a refinement or a shown point
  // colour, with cubes whose corners of weight 0 may be added (finite ones).
  const bool lanes = settings.refine == 0 && settings.visualized == nullptr &&
                     settings.cubeSize <= 256 && finiteCube(firstCube, cubeSize) &&
                     finiteCube(secondCube, cubeSize);
  alignas(64) double byteCurves[3 * 256];
  if (lanes && makeByteCurves(settings, byteCurves))
    settings.byteCurves = byteCurves;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    develop::PixelMemo memo;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* row = pixels + y * bytesPerRow;
      if (lanes)
        colorRowLanes(row, std::size_t(width), settings, memo);
      else
        colorRow(row, std::size_t(width), settings, memo);
    }
  });
}

} // namespace velmora
