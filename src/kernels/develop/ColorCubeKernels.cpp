#include "kernels/develop/ColorCubeKernels.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace velmora {

void colorCubePixel(const std::uint8_t* source, const float* cube, int n, std::uint8_t* rgb) {
  const double alpha = source[3];
  const double top = n - 1;
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k) {
    const double c = std::min(double(source[k]) * 255.0 / alpha, 255.0) / 255.0;
    const double scaled = std::clamp(c, 0.0, 1.0) * top;
    cell[k] = scaled >= top ? n - 2 : int(scaled);
    fraction[k] = scaled - cell[k];
  }
  double colour[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const int step[3] = {(corner >> 2) & 1, (corner >> 1) & 1, corner & 1};
    double weight = 1;
    for (int k = 0; k < 3; ++k)
      weight *= step[k] != 0 ? fraction[k] : 1 - fraction[k];
    if (weight == 0)
      continue;
    const std::size_t node =
        ((std::size_t(cell[0] + step[0]) * std::size_t(n) + std::size_t(cell[1] + step[1])) *
             std::size_t(n) +
         std::size_t(cell[2] + step[2])) *
        3;
    for (int k = 0; k < 3; ++k)
      colour[k] += weight * double(cube[node + std::size_t(k)]);
  }
  for (int k = 0; k < 3; ++k) {
    const double c = colour[k] > 0 ? std::min(colour[k], 1.0) : 0.0; // NaN reads as 0
    const double stored = std::floor(c * alpha + 0.5); // c × A ≥ 0: halves away from zero
    rgb[k] = std::uint8_t(std::min(stored, alpha));
  }
}

void applyColorCubeMasked(std::uint8_t* destination, const std::uint8_t* source,
                          const std::uint8_t* mask, int width, int height, std::size_t rowBytes,
                          const float* cube, int n) {
  assert(n >= 2 && "a cube has at least two nodes a side");
  assertRowBytes(rowBytes, width, 4);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const std::uint8_t* in = source + y * rowBytes;
    std::uint8_t* out = destination + y * rowBytes;
    const std::uint8_t* marks = mask + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      if (marks[x] == 0 || in[4 * x + 3] == 0)
        continue;
      std::uint8_t rgb[3];
      colorCubePixel(in + 4 * x, cube, n, rgb);
      out[4 * x] = rgb[0];
      out[4 * x + 1] = rgb[1];
      out[4 * x + 2] = rgb[2];
    }
  });
}

} // namespace velmora

namespace velmora {

namespace {

/// The trilinear cell of a channel: the clamped value scaled by n − 1, the
/// cell n − 2 at the top and the integer part elsewhere.
inline void cellOf(double value, int n, int& cell, double& fraction) {
  const double top = n - 1;
  const double scaled = (value > 0 ? std::min(value, 1.0) : 0.0) * top;
  cell = scaled >= top ? n - 2 : int(scaled);
  fraction = scaled - cell;
}

/// Samples a cube of three-value nodes (`Value` float or byte, divided by
/// `unit`) at `colour`, corners of weight 0 unread.
template <typename Value>
void sampleCell(const Value* nodes, int n, const int* cell, const double* fraction, double unit,
                double* out) {
  out[0] = out[1] = out[2] = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const int step[3] = {(corner >> 2) & 1, (corner >> 1) & 1, corner & 1};
    double weight = 1;
    for (int k = 0; k < 3; ++k)
      weight *= step[k] != 0 ? fraction[k] : 1 - fraction[k];
    if (weight == 0)
      continue;
    const std::size_t node =
        ((std::size_t(cell[0] + step[0]) * std::size_t(n) + std::size_t(cell[1] + step[1])) *
             std::size_t(n) +
         std::size_t(cell[2] + step[2])) *
        3;
    for (int k = 0; k < 3; ++k)
      out[k] += weight * double(nodes[node + std::size_t(k)]);
  }
  for (int k = 0; k < 3; ++k)
    out[k] /= unit;
}

template <typename Value>
void sampleNodes(const Value* nodes, int n, const double* colour, double unit, double* out) {
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k)
    cellOf(colour[k], n, cell[k], fraction[k]);
  sampleCell(nodes, n, cell, fraction, unit, out);
}

/// The cells and fractions of the 256 channel bytes of opaque pixels, as
/// applyColorCube works them out.
struct OpaqueCells {
  int cell[256];
  double fraction[256];

  explicit OpaqueCells(int n) {
    for (int b = 0; b < 256; ++b)
      cellOf(std::min(double(b) * 255.0 / 255.0, 255.0) / 255.0, n, cell[b], fraction[b]);
  }
};

void applyStages(const CameraRawStage* stages, int stageCount, int tableSize, double* colour) {
  for (int s = 0; s < stageCount; ++s)
    applyCameraRawStage(stages[s], tableSize, colour);
}

/// A curve's value at `value` (linear between entries), the value read as
/// 0 when negative or NaN and as at most 1.
inline double cubeCurveAt(const float* curve, double value) {
  const double x = value > 0 ? std::min(value, 1.0) * 255.0 : 0.0;
  const int i = int(x);
  const int j = std::min(i, 254) + 1;
  return double(curve[i]) + (double(curve[j]) - double(curve[i])) * (x - i);
}

/// Whether every value of an n³ cube is a number within 0 … 1, so that the
/// single-precision pass below can bound its error.
bool withinUnit(const float* cube, int n) {
  const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3;
  bool inside = true;
  for (std::size_t i = 0; i < count; ++i)
    inside &= cube[i] >= 0.0f && cube[i] <= 1.0f;
  return inside;
}

/// The double-precision rule for the `width` pixels of a row, as
/// applyColorCube states it.
void exactRow(std::uint8_t* row, std::size_t width, const float* cube, int n,
              const OpaqueCells* opaque, int clippingMode) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    const double alpha = p[3];
    double colour[3];
    if (cube && p[3] == 255) {
      const int cell[3] = {opaque->cell[p[0]], opaque->cell[p[1]], opaque->cell[p[2]]};
      const double fraction[3] = {opaque->fraction[p[0]], opaque->fraction[p[1]],
                                  opaque->fraction[p[2]]};
      sampleCell(cube, n, cell, fraction, 1.0, colour);
      for (int k = 0; k < 3; ++k)
        colour[k] = colour[k] > 0 ? std::min(colour[k], 1.0) : 0.0;
    } else {
      for (int k = 0; k < 3; ++k)
        colour[k] = std::min(double(p[k]) * 255.0 / alpha, 255.0) / 255.0;
    }
    if (cube && p[3] != 255) {
      double sampled[3];
      sampleNodes(cube, n, colour, 1.0, sampled);
      for (int k = 0; k < 3; ++k)
        colour[k] = sampled[k] > 0 ? std::min(sampled[k], 1.0) : 0.0;
    }
    if (clippingMode == 1)
      for (double& c : colour)
        c = c >= 0.9980392156862745 ? 1.0 : 0.0;
    else if (clippingMode == 2)
      for (double& c : colour)
        c = c <= 0.00196078431372549 ? 0.0 : 1.0;
    for (int k = 0; k < 3; ++k)
      p[k] = std::uint8_t(std::min(std::floor(colour[k] * alpha + 0.5), alpha));
  }
}

// The fast row: opaque pixels are interpolated in single precision, sixteen
// at a time. With the cube's values within 0 … 1, each fraction and its
// complement is within 6 × 10⁻⁸ of the rule's (moving the colour by at most
// that much a channel), the eight weights lose 1.2 × 10⁻⁷ and the eight
// fused sums 2.4 × 10⁻⁷, so the colour is within 5.4 × 10⁻⁷ and c × 255 within
// 1.5 × 10⁻⁴ of the rule's. A pixel any of whose channels comes within
// `closeCall` (three times that) of a rounding boundary, and every pixel that
// is not opaque, is redone by the rule: the bytes are the rule's.
constexpr float closeCall = 1.0f / 2048.0f;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS) && !defined(VELMORA_AVX2_KERNELS)
#define VELMORA_CUBE_LANES 1
#endif

#ifdef VELMORA_CUBE_LANES
[[gnu::target("default")]]
#endif
void fastRow(std::uint8_t* row, std::size_t width, const float* cube, int n,
             const OpaqueCells& opaque) {
  exactRow(row, width, cube, n, &opaque, 0);
}

#ifdef VELMORA_CUBE_LANES

// GCC 12 takes the undefined pass-through operands of its AVX-512 shifts and
// gathers for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/// The lanes of fastRow for cubes of `Side` nodes a side (0: `side`), so
/// that the usual 33 multiplies by constants.
template <int Side>
[[gnu::target("arch=x86-64-v4")]] void cubeLanes(std::uint8_t* row, std::size_t width,
                                                 const float* cube, int side,
                                                 const OpaqueCells& opaque) {
  const int n = Side != 0 ? Side : side;
  const __m512i byteMask = _mm512_set1_epi32(0xff);
  const __m512i lastCell = _mm512_set1_epi32(n - 2);
  const __m512i i255 = _mm512_set1_epi32(255);
  // ⌊v / 255⌋ = v × 0x8081 >> 23 for v < 2¹⁶.
  const __m512 f255 = _mm512_set1_ps(255.0f);
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 zero = _mm512_setzero_ps();
  const __m512 half = _mm512_set1_ps(0.5f);
  const __m512 margin = _mm512_set1_ps(closeCall);
  const __m512i opaqueAlpha = _mm512_set1_epi32(std::int32_t(0xff000000u));
  const int strideG = 3 * n, strideR = 3 * n * n;
  const int offsets[8] = {0,       3,           strideG,           strideG + 3,
                          strideR, strideR + 3, strideR + strideG, strideR + strideG + 3};
  const __m512i evenLanes =
      _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i oddLanes =
      _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    std::uint8_t* p = row + 4 * x;
    const __m512i pixels = _mm512_loadu_si512(p);
    const __mmask16 isOpaque = _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(pixels, 24), i255);
    __m512 fraction[3];
    __m512i cell[3];
    for (int k = 0; k < 3; ++k) {
      const __v16su value = __v16su(_mm512_and_si512(_mm512_srli_epi32(pixels, 8 * k), byteMask));
      const __v16su numerator = value * unsigned(n - 1);
      const __m512i c = _mm512_min_epu32(__m512i((numerator * 0x8081u) >> 23), lastCell);
      const __m512i rest = __m512i(numerator - __v16su(c) * 255u);
      fraction[k] = _mm512_div_ps(_mm512_cvtepi32_ps(rest), f255);
      cell[k] = c;
    }
    const __m512i base = __m512i(
        ((__v16su(cell[0]) * unsigned(n) + __v16su(cell[1])) * unsigned(n) + __v16su(cell[2])) *
        3u);
    const __m512 r1 = fraction[0], r0 = _mm512_sub_ps(one, r1);
    const __m512 g1 = fraction[1], g0 = _mm512_sub_ps(one, g1);
    const __m512 b1 = fraction[2], b0 = _mm512_sub_ps(one, b1);
    const __m512 rg[4] = {_mm512_mul_ps(r0, g0), _mm512_mul_ps(r0, g1), _mm512_mul_ps(r1, g0),
                          _mm512_mul_ps(r1, g1)};
    // The two nodes along blue are six floats in a row: three gathers of
    // float pairs fetch both, half the lane loads of one gather a channel.
    __m512 sum[3] = {zero, zero, zero};
    for (int pair = 0; pair < 4; ++pair) {
      const __m512i node = _mm512_add_epi32(base, _mm512_set1_epi32(offsets[2 * pair]));
      const __m256i low = _mm512_castsi512_si256(node);
      const __m256i high = _mm512_extracti64x4_epi64(node, 1);
      __m512 values[6];
      for (int q = 0; q < 3; ++q) {
        const __m512 first = _mm512_castsi512_ps(_mm512_i32gather_epi64(low, cube + 2 * q, 4));
        const __m512 second = _mm512_castsi512_ps(_mm512_i32gather_epi64(high, cube + 2 * q, 4));
        values[2 * q] = _mm512_permutex2var_ps(first, evenLanes, second);
        values[2 * q + 1] = _mm512_permutex2var_ps(first, oddLanes, second);
      }
      // values: red, green, blue of the near node, then of the far one.
      const __m512 near = _mm512_mul_ps(rg[pair], b0), far = _mm512_mul_ps(rg[pair], b1);
      for (int k = 0; k < 3; ++k)
        sum[k] = _mm512_fmadd_ps(far, values[3 + k], _mm512_fmadd_ps(near, values[k], sum[k]));
    }
    __mmask16 close = 0;
    __m512i out = opaqueAlpha;
    for (int k = 0; k < 3; ++k) {
      const __m512 c = _mm512_min_ps(_mm512_max_ps(sum[k], zero), one);
      const __m512 scaled = _mm512_mul_ps(c, f255);
      const __m512 boundary = _mm512_add_ps(
          _mm512_roundscale_ps(scaled, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), half);
      const __m512 distance = _mm512_abs_ps(_mm512_sub_ps(scaled, boundary));
      close |= _mm512_cmp_ps_mask(distance, margin, _CMP_LE_OQ);
      const __m512i rounded = _mm512_cvttps_epi32(_mm512_roundscale_ps(
          _mm512_add_ps(scaled, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
      out = _mm512_or_si512(out, _mm512_slli_epi32(rounded, 8 * k));
    }
    const __mmask16 sure = isOpaque & __mmask16(~close);
    _mm512_mask_storeu_epi32(p, sure, out);
    for (unsigned redo = unsigned(~sure) & 0xffffu; redo != 0; redo &= redo - 1)
      exactRow(p + 4 * std::size_t(__builtin_ctz(redo)), 1, cube, n, &opaque, 0);
  }
  exactRow(row + 4 * x, width - x, cube, n, &opaque, 0);
}

[[gnu::target("arch=x86-64-v4")]] void
fastRow(std::uint8_t* row, std::size_t width, const float* cube, int n, const OpaqueCells& opaque) {
  if (n == 33)
    cubeLanes<33>(row, width, cube, n, opaque);
  else
    cubeLanes<0>(row, width, cube, n, opaque);
}

#pragma GCC diagnostic pop

#endif

} // namespace

void applyColorCube(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                    const float* cube, int n, int clippingMode) {
  applyColorCubeFrom(nullptr, 0, pixels, width, height, bytesPerRow, cube, n, clippingMode);
}

void applyColorCubeFrom(const std::uint8_t* source, std::size_t sourceRowBytes,
                        std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                        const float* cube, int n, int clippingMode) {
  assert((cube == nullptr || n >= 2) && "a cube has at least two nodes a side");
  assertRowBytes(bytesPerRow, width, 4);
  assert((source == nullptr || sourceRowBytes >= 4 * std::size_t(std::max(width, 0))) &&
         "source rows hold the region's pixels");
  if (!hasPixels(width, height))
    return;
  // Opaque pixels, most of a photograph, read their cells from a table: the
  // same numbers without three divisions a pixel.
  const std::optional<OpaqueCells> opaque =
      cube ? std::optional<OpaqueCells>(std::in_place, n) : std::nullopt;
  const bool fast =
      cube && clippingMode != 1 && clippingMode != 2 && n <= 256 && withinUnit(cube, n);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    if (source)
      std::memcpy(row, source + y * sourceRowBytes, 4 * w);
    if (fast)
      fastRow(row, w, cube, n, *opaque);
    else
      exactRow(row, w, cube, n, opaque ? &*opaque : nullptr, clippingMode);
  });
}

int isValidColorCube(const float* cube, int n) {
  if (cube == nullptr || n != 33)
    return 0;
  constexpr std::size_t count = std::size_t(33) * 33 * 33 * 3;
  for (std::size_t i = 0; i < count; ++i)
    if (!(cube[i] >= 0.0f && cube[i] <= 1.0f))
      return 0;
  return 1;
}

void applyCameraRawStage(const CameraRawStage& stage, int tableSize, double* colour) {
  const double in[3] = {colour[0], colour[1], colour[2]};
  double sum[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const double weight = stage.weight[k];
    if (weight == 0)
      continue;
    double sample[3] = {in[0], in[1], in[2]};
    if (stage.table[k] != nullptr)
      sampleNodes(stage.table[k], tableSize, in, 255.0, sample);
    for (int c = 0; c < 3; ++c)
      sum[c] += weight * sample[c];
  }
  for (int c = 0; c < 3; ++c)
    colour[c] = sum[c] > 0 ? std::min(sum[c], 1.0) : 0.0;
}

void bakeColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount,
                   int tableSize) {
  if (n < 2)
    return;
  const double top = n - 1;
  const std::size_t side = std::size_t(n);
  forEachRow(side, [&](std::size_t r) {
    for (std::size_t g = 0; g < side; ++g)
      for (std::size_t b = 0; b < side; ++b) {
        double colour[3] = {double(r) / top, double(g) / top, double(b) / top};
        applyStages(stages, stageCount, tableSize, colour);
        float* node = cube + ((r * side + g) * side + b) * 3;
        for (int k = 0; k < 3; ++k)
          node[k] = float(colour[k]);
      }
  });
}

void remapColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount,
                    int tableSize) {
  if (stageCount <= 0 || n < 1)
    return;
  const std::size_t nodes = std::size_t(n) * std::size_t(n) * std::size_t(n);
  forEachRow(nodes, [&](std::size_t i) {
    float* node = cube + 3 * i;
    double colour[3] = {node[0], node[1], node[2]};
    applyStages(stages, stageCount, tableSize, colour);
    for (int k = 0; k < 3; ++k)
      node[k] = float(colour[k]);
  });
}

void applyCurvesToColorCube(float* cube, int n, const float* master, const float* red,
                            const float* green, const float* blue) {
  if (n < 1)
    return;
  const float* channel[3] = {red, green, blue};
  const std::size_t values = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3;
  for (std::size_t i = 0; i < values; ++i)
    cube[i] = float(cubeCurveAt(channel[i % 3], cubeCurveAt(master, cube[i])));
}

} // namespace velmora
