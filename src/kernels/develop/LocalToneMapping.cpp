#include "kernels/develop/LocalToneMapping.h"

#include "kernels/KernelError.h"
#include "kernels/RawRows.h"
#include "kernels/develop/DevelopPixel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

constexpr double darkest = 1.0 / 8192.0; // 2⁻¹³
constexpr int keyBandCount = 32;

double luminanceOf(const std::uint8_t* p) {
  return 0.2126 * develop::linearChannel(p[0], p[3]) + 0.7152 * develop::linearChannel(p[1], p[3]) +
         0.0722 * develop::linearChannel(p[2], p[3]);
}

/// round(encodeSRGB(x) × 255) without a power per call: the smallest x of
/// every byte is found once by bisection over the doubles, with the same
/// encode, so the bytes equal the formula's.
class EncodedBytes {
public:
  static const EncodedBytes& shared() {
    static const EncodedBytes table;
    return table;
  }

  std::uint8_t operator()(double x) const {
    if (!(x > 0))
      return 0;
    if (x >= 1)
      return 255;
    // Within a step the bytes rise by at most one (checked when the table
    // is made): one comparison, without a branch, finds the byte.
    const std::size_t b = start_[std::size_t(x * double(steps))];
    return std::uint8_t(b + std::size_t(x >= lowest_[b + 1]));
  }

  static constexpr int steps = 4096;
  /// The lowest x of every byte (257 values, the last infinite) and the first
  /// byte of every step as 32-bit integers, for the lanes.
  const double* lowest() const { return lowest_.data(); }
  const std::int32_t* starts() const { return wideStart_.data(); }

private:
  static int byteOf(double x) { return int(std::round(develop::linearToSrgb(x) * 255.0)); }

  EncodedBytes() {
    lowest_[0] = 0;
    for (int b = 1; b < 256; ++b) {
      // Positive doubles order as their bit patterns.
      std::uint64_t low = 0, high = std::bit_cast<std::uint64_t>(1.0);
      while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (byteOf(std::bit_cast<double>(middle)) >= b)
          high = middle;
        else
          low = middle;
      }
      lowest_[std::size_t(b)] = std::bit_cast<double>(high);
    }
    for (int i = 0; i < steps; ++i) {
      const double x = double(i) / double(steps);
      int b = 0;
      while (b < 255 && x >= lowest_[std::size_t(b) + 1])
        ++b;
      start_[std::size_t(i)] = std::uint8_t(b);
    }
    lowest_[256] = std::numeric_limits<double>::infinity();
    for (int i = 0; i < steps; ++i)
      wideStart_[std::size_t(i)] = start_[std::size_t(i)];
    for (int i = 0; i + 1 < steps; ++i)
      assert(start_[std::size_t(i) + 1] - start_[std::size_t(i)] <= 1 && "one byte a step");
  }

  std::array<double, 257> lowest_{}; // lowest_[256] is infinite
  std::array<std::uint8_t, steps> start_{};
  std::array<std::int32_t, steps> wideStart_{};
};

/// The tone grid and the filtered planes read by the apply pass.
struct ToneGrid {
  int factor = 1;
  int width = 0;
  int height = 0;
  std::vector<float> a; // the guided filter's box(a)
  std::vector<float> b; // the guided filter's box(b)
};

/// Interpolation of one image coordinate between grid cells: cells c0 and
/// c1, weight w of c1.
struct GridStep {
  int c0, c1;
  double w;
};

GridStep gridStepOf(std::size_t i, int factor, int cells) {
  double g = (double(i) + 0.5) / double(factor) - 0.5;
  g = std::clamp(g, 0.0, double(cells - 1));
  const int c0 = int(g);
  return {c0, c0 + 1 < cells ? c0 + 1 : c0, g - c0};
}

/// Fills the grid's cell means of log2 luminance (keyLog in empty cells),
/// then smooths them with the guided filter. False when memory is short.
bool buildGrid(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
               double keyLog, ToneGrid& grid) {
  const int f = grid.factor;
  const std::size_t gw = std::size_t(grid.width), gh = std::size_t(grid.height);
  const std::size_t cells = gw * gh;
  std::vector<float> plane(cells), mean(cells), meanSquare(cells);
  // Each grid row sums its own image rows in order, so every cell adds its
  // pixels in the same order as one pass over the image would.
  forEachRowBand(gh, [&](std::size_t first, std::size_t end) {
    std::vector<double> sums(gw), counts(gw);
    for (std::size_t gy = first; gy < end; ++gy) {
      std::fill(sums.begin(), sums.end(), 0.0);
      std::fill(counts.begin(), counts.end(), 0.0);
      const std::size_t lastRow = std::min(std::size_t(height), (gy + 1) * std::size_t(f));
      for (std::size_t y = gy * std::size_t(f); y < lastRow; ++y) {
        const std::uint8_t* row = pixels + y * bytesPerRow;
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
          const std::uint8_t* p = row + 4 * x;
          if (p[3] == 0)
            continue;
          const std::size_t cell = x / std::size_t(f);
          sums[cell] += std::log2(std::max(luminanceOf(p), darkest));
          counts[cell] += 1;
        }
      }
      for (std::size_t gx = 0; gx < gw; ++gx)
        plane[gy * gw + gx] = float(counts[gx] > 0 ? sums[gx] / counts[gx] : keyLog);
    }
  });
  const int radius = std::max(int(std::lround(0.25 * double(std::min(gh, gw)))), 0);
  const int r = radius < 2 ? 1 : radius;
  for (std::size_t i = 0; i < cells; ++i)
    meanSquare[i] = plane[i] * plane[i];
  if (!boxMeanNormalized(plane.data(), mean.data(), grid.width, grid.height, r) ||
      !boxMeanNormalized(meanSquare.data(), meanSquare.data(), grid.width, grid.height, r))
    return false;
  // The cell plane is no longer needed: it holds b.
  std::vector<float>& a = grid.a;
  a.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    const float variance = std::max(meanSquare[i] - mean[i] * mean[i], 0.0f);
    a[i] = variance / (variance + 1.5f);
    plane[i] = mean[i] - a[i] * mean[i];
  }
  if (!boxMeanNormalized(a.data(), a.data(), grid.width, grid.height, r) ||
      !boxMeanNormalized(plane.data(), plane.data(), grid.width, grid.height, r))
    return false;
  grid.b = std::move(plane);
  return true;
}

/// The table's gain settings for the image's key: rows r0, r1 and weight wr.
struct ToneRows {
  int r0, r1;
  double wr;
};

/// x clamped to 0 … top, NaN read as 0.
double clampedIndex(double x, double top) {
  if (!(x > 0))
    return 0;
  return x < top ? x : top;
}

/// What the pixels of one row read: the grid rows interpolated at the row,
/// the column steps, the gain table and the key.
struct ToneRowInputs {
  const double* rowA;
  const double* rowB;
  const std::int32_t* column0;
  const std::int32_t* column1;
  const double* columnWeight;
  const float* table;
  int tableColumns;
  std::size_t planeSize;
  ToneRows rows;
  double keyLog, baseOffset, baseScale;
};

/// The tone mapping of one pixel with alpha above 0.
[[gnu::always_inline]] inline void tonePixel(std::uint8_t* p, std::size_t x,
                                             const ToneRowInputs& in, const double* linear,
                                             const EncodedBytes& encoded) {
  const std::uint8_t alpha = p[3];
  double c[3];
  if (alpha == 255) {
    c[0] = linear[p[0]];
    c[1] = linear[p[1]];
    c[2] = linear[p[2]];
  } else {
    for (int k = 0; k < 3; ++k)
      c[k] = develop::linearChannel(p[k], alpha);
  }
  const double luminance = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  if (luminance <= darkest)
    return;
  const std::size_t h0 = std::size_t(in.column0[x]), h1 = std::size_t(in.column1[x]);
  const double hw = in.columnWeight[x];
  const double level = std::log2(luminance);
  const double gridA = in.rowA[h0] * (1 - hw) + in.rowA[h1] * hw;
  const double gridB = in.rowB[h0] * (1 - hw) + in.rowB[h1] * hw;
  const double base = gridA * level + gridB;
  const int tableColumns = in.tableColumns;
  const double kb =
      clampedIndex((base - in.keyLog - in.baseOffset) / in.baseScale, double(tableColumns - 1));
  const int c0 = std::min(int(kb), tableColumns - 2);
  const double wc = kb - c0;
  double g[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const float* plane = in.table + k * in.planeSize + std::size_t(c0);
    const double v0 =
        double(plane[std::size_t(in.rows.r0) * std::size_t(tableColumns)]) * (1 - wc) +
        double(plane[std::size_t(in.rows.r0) * std::size_t(tableColumns) + 1]) * wc;
    const double v1 =
        double(plane[std::size_t(in.rows.r1) * std::size_t(tableColumns)]) * (1 - wc) +
        double(plane[std::size_t(in.rows.r1) * std::size_t(tableColumns) + 1]) * wc;
    g[k] = v0 * (1 - in.rows.wr) + v1 * in.rows.wr;
  }
  const double d = level - base;
  const double gain = g[0] + std::max(d, 0.0) * g[1] + std::min(d, 0.0) * g[2];
  const double factor = std::exp2(gain);
  if (alpha == 255) {
    for (int k = 0; k < 3; ++k)
      p[k] = encoded(c[k] * factor);
  } else {
    for (int k = 0; k < 3; ++k)
      p[k] = develop::premultipliedByte(develop::linearToSrgb(c[k] * factor), alpha);
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#define VELMORA_TONE_LANES 1
#endif

#ifdef VELMORA_TONE_LANES
[[gnu::target("default")]]
#endif
void toneRow(std::uint8_t* row, std::size_t width, const ToneRowInputs& in) {
  const double* linear = develop::linearOfByte();
  const EncodedBytes& encoded = EncodedBytes::shared();
  for (std::size_t x = 0; x < width; ++x)
    if (row[4 * x + 3] != 0)
      tonePixel(row + 4 * x, x, in, linear, encoded);
}

#ifdef VELMORA_TONE_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's undefined gather operands

/// Eight opaque pixels at a time, every operation of tonePixel in the same
/// order on double lanes (so the same numbers), the logarithm and the power
/// by the same library calls lane by lane.
[[gnu::target("arch=x86-64-v4")]] void toneRow(std::uint8_t* row, std::size_t width,
                                               const ToneRowInputs& in) {
  const double* linear = develop::linearOfByte();
  const EncodedBytes& encoded = EncodedBytes::shared();
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i opaque = _mm256_set1_epi32(std::int32_t(0xff000000u));
  const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
  const __m512d top = _mm512_set1_pd(double(in.tableColumns - 1));
  const __m256i lastCell = _mm256_set1_epi32(in.tableColumns - 2);
  const __m512d wr = _mm512_set1_pd(in.rows.wr), oneMinusWr = _mm512_set1_pd(1 - in.rows.wr);
  const __m256i row0 = _mm256_set1_epi32(in.rows.r0 * in.tableColumns);
  const __m256i row1 = _mm256_set1_epi32(in.rows.r1 * in.tableColumns);
  const __m256i nextColumn = _mm256_set1_epi32(1);
  const __m256i plane = _mm256_set1_epi32(std::int32_t(in.planeSize));
  const __m512d steps = _mm512_set1_pd(double(EncodedBytes::steps));
  alignas(64) double lane[8];
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint8_t* p = row + 4 * x;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_cmpeq_epi32_mask(_mm256_and_si256(pixels, opaque), opaque) != 0xff) {
      for (std::size_t i = 0; i < 8; ++i)
        if (p[4 * i + 3] != 0)
          tonePixel(p + 4 * i, x + i, in, linear, encoded);
      continue;
    }
    __m512d c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = _mm512_i32gather_pd(_mm256_and_si256(_mm256_srli_epi32(pixels, 8 * k), byteMask),
                                 linear, 8);
    const __m512d luminance =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.2126), c[0]),
                                    _mm512_mul_pd(_mm512_set1_pd(0.7152), c[1])),
                      _mm512_mul_pd(_mm512_set1_pd(0.0722), c[2]));
    const __mmask8 live = _mm512_cmp_pd_mask(luminance, _mm512_set1_pd(darkest), _CMP_GT_OQ);
    if (live == 0)
      continue;
    _mm512_store_pd(lane, luminance);
    for (int i = 0; i < 8; ++i)
      lane[i] = (live >> i & 1) != 0 ? std::log2(lane[i]) : 0.0;
    const __m512d level = _mm512_load_pd(lane);
    const __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.column0 + x));
    const __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.column1 + x));
    const __m512d hw = _mm512_loadu_pd(in.columnWeight + x);
    const __m512d hw0 = _mm512_sub_pd(one, hw);
    const __m512d gridA = _mm512_add_pd(_mm512_mul_pd(_mm512_i32gather_pd(h0, in.rowA, 8), hw0),
                                        _mm512_mul_pd(_mm512_i32gather_pd(h1, in.rowA, 8), hw));
    const __m512d gridB = _mm512_add_pd(_mm512_mul_pd(_mm512_i32gather_pd(h0, in.rowB, 8), hw0),
                                        _mm512_mul_pd(_mm512_i32gather_pd(h1, in.rowB, 8), hw));
    const __m512d base = _mm512_add_pd(_mm512_mul_pd(gridA, level), gridB);
    __m512d kb = _mm512_div_pd(_mm512_sub_pd(_mm512_sub_pd(base, _mm512_set1_pd(in.keyLog)),
                                             _mm512_set1_pd(in.baseOffset)),
                               _mm512_set1_pd(in.baseScale));
    kb = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(kb, zero, _CMP_GT_OQ), zero, kb);
    kb = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(kb, top, _CMP_LT_OQ), top, kb);
    const __m256i cell = _mm256_min_epi32(_mm512_cvttpd_epi32(kb), lastCell);
    const __m512d wc = _mm512_sub_pd(kb, _mm512_cvtepi32_pd(cell));
    const __m512d wc0 = _mm512_sub_pd(one, wc);
    __m512d g[3];
    __m256i at = cell;
    for (int k = 0; k < 3; ++k, at = _mm256_add_epi32(at, plane)) {
      const __m256i at0 = _mm256_add_epi32(at, row0), at1 = _mm256_add_epi32(at, row1);
      __m512d sample[4];
      const __m256i index[4] = {at0, _mm256_add_epi32(at0, nextColumn), at1,
                                _mm256_add_epi32(at1, nextColumn)};
      for (int i = 0; i < 4; ++i)
        sample[i] = _mm512_cvtps_pd(_mm256_i32gather_ps(in.table, index[i], 4));
      const __m512d v0 = _mm512_add_pd(_mm512_mul_pd(sample[0], wc0), _mm512_mul_pd(sample[1], wc));
      const __m512d v1 = _mm512_add_pd(_mm512_mul_pd(sample[2], wc0), _mm512_mul_pd(sample[3], wc));
      g[k] = _mm512_add_pd(_mm512_mul_pd(v0, oneMinusWr), _mm512_mul_pd(v1, wr));
    }
    const __m512d d = _mm512_sub_pd(level, base);
    // std::max(d, 0) is d unless d < 0; std::min(d, 0) is d unless 0 < d.
    const __m512d above = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(d, zero, _CMP_LT_OQ), d, zero);
    const __m512d below = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(zero, d, _CMP_LT_OQ), d, zero);
    const __m512d gain =
        _mm512_add_pd(_mm512_add_pd(g[0], _mm512_mul_pd(above, g[1])), _mm512_mul_pd(below, g[2]));
    _mm512_store_pd(lane, gain);
    for (int i = 0; i < 8; ++i)
      lane[i] = (live >> i & 1) != 0 ? std::exp2(lane[i]) : 0.0;
    const __m512d factor = _mm512_load_pd(lane);
    __m256i out = opaque;
    for (int k = 0; k < 3; ++k) {
      const __m512d v = _mm512_mul_pd(c[k], factor);
      const __mmask8 positive = _mm512_cmp_pd_mask(v, zero, _CMP_GT_OQ);
      const __mmask8 full = _mm512_cmp_pd_mask(v, one, _CMP_GE_OQ);
      const __m512d inside = _mm512_maskz_mov_pd(positive & __mmask8(~full), v);
      const __m256i step = _mm512_cvttpd_epi32(_mm512_mul_pd(inside, steps));
      const __m256i first = _mm256_i32gather_epi32(encoded.starts(), step, 4);
      const __m512d next =
          _mm512_i32gather_pd(_mm256_add_epi32(first, nextColumn), encoded.lowest(), 8);
      __m256i byte = _mm256_mask_add_epi32(first, _mm512_cmp_pd_mask(inside, next, _CMP_GE_OQ),
                                           first, nextColumn);
      byte = _mm256_mask_mov_epi32(byte, full, byteMask);
      byte = _mm256_maskz_mov_epi32(positive, byte);
      out = _mm256_or_si256(out, _mm256_slli_epi32(byte, 8 * k));
    }
    _mm256_mask_storeu_epi32(p, live, out);
  }
  for (; x < width; ++x)
    if (row[4 * x + 3] != 0)
      tonePixel(row + 4 * x, x, in, linear, encoded);
}

#pragma GCC diagnostic pop

#endif

void applyRows(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t first, std::size_t end,
               const ToneGrid& grid, ToneRowInputs in, int width, double* rowA, double* rowB) {
  const std::size_t gw = std::size_t(grid.width);
  in.rowA = rowA;
  in.rowB = rowB;
  for (std::size_t y = first; y < end; ++y) {
    const GridStep v = gridStepOf(y, grid.factor, grid.height);
    const float* a0 = grid.a.data() + std::size_t(v.c0) * gw;
    const float* a1 = grid.a.data() + std::size_t(v.c1) * gw;
    const float* b0 = grid.b.data() + std::size_t(v.c0) * gw;
    const float* b1 = grid.b.data() + std::size_t(v.c1) * gw;
    for (std::size_t gx = 0; gx < gw; ++gx) {
      rowA[gx] = double(a0[gx]) * (1 - v.w) + double(a1[gx]) * v.w;
      rowB[gx] = double(b0[gx]) * (1 - v.w) + double(b1[gx]) * v.w;
    }
    toneRow(pixels + y * bytesPerRow, std::size_t(width), in);
  }
}

} // namespace

double measureToneKey(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) {
  assertRowBytes(bytesPerRow, width, 4);
  // Per band: luminance total, count, edge total, edge count.
  std::array<std::array<double, 4>, keyBandCount> slots{};
  if (hasPixels(width, height)) {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    forEachBand(h, keyBandCount, [&](int band, std::size_t first, std::size_t end) {
      std::array<double, 4> sums{};
      for (std::size_t y = first; y < end; ++y) {
        const std::uint8_t* row = pixels + y * bytesPerRow;
        const std::uint8_t* above = y > 0 ? row - bytesPerRow : nullptr;
        const std::uint8_t* below = y + 1 < h ? row + bytesPerRow : nullptr;
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint8_t* p = row + 4 * x;
          if (p[3] == 0)
            continue;
          const double luminance = luminanceOf(p);
          sums[0] += luminance;
          sums[1] += 1;
          const std::uint8_t green = p[1];
          const bool edge = (x > 0 && p[-3] != green) || (x + 1 < w && p[5] != green) ||
                            (above && above[4 * x + 1] != green) ||
                            (below && below[4 * x + 1] != green);
          if (edge) {
            sums[2] += luminance;
            sums[3] += 1;
          }
        }
      }
      slots[std::size_t(band)] = sums;
    });
  }
  std::array<double, 4> total{};
  for (const auto& slot : slots)
    for (std::size_t k = 0; k < 4; ++k)
      total[k] += slot[k];
  if (total[3] > 0)
    return total[2] / total[3];
  if (total[1] > 0)
    return total[0] / total[1];
  return 0.18;
}

int localToneGridFactor(int width, int height) {
  const int shorter = std::min(width, height);
  return shorter < 768 ? 1 : shorter / 384;
}

int boxMeanNormalized(const float* source, float* destination, int gridWidth, int gridHeight,
                      int radius) {
  if (gridWidth <= 0 || gridHeight <= 0)
    return 1;
  const std::size_t gw = std::size_t(gridWidth), gh = std::size_t(gridHeight);
  const std::ptrdiff_t r = std::max(radius, 0);
  std::vector<float> across;
  try {
    across.resize(gw * gh);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The window mean along `count` values `step` apart.
  const auto meanLine = [r](const float* in, float* out, std::ptrdiff_t count,
                            std::ptrdiff_t step) {
    double sum = 0;
    for (std::ptrdiff_t i = 0; i <= std::min(r, count - 1); ++i)
      sum += double(in[i * step]);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      const std::ptrdiff_t inside =
          std::min(i + r, count - 1) - std::max(i - r, std::ptrdiff_t(0)) + 1;
      out[i * step] = float(sum / double(inside));
      if (i + r + 1 < count)
        sum += double(in[(i + r + 1) * step]);
      if (i - r >= 0)
        sum -= double(in[(i - r) * step]);
    }
  };
  for (std::size_t y = 0; y < gh; ++y)
    meanLine(source + y * gw, across.data() + y * gw, std::ptrdiff_t(gw), 1);
  for (std::size_t x = 0; x < gw; ++x)
    meanLine(across.data() + x, destination + x, std::ptrdiff_t(gh), std::ptrdiff_t(gw));
  return 1;
}

void applyLocalToneTable(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* table, std::size_t tableFloats, int columns, int rows,
                         float baseOffset, float baseScale, float keyOffset, float keyScale) {
  assertRowBytes(bytesPerRow, width, 4);
  if (!hasPixels(width, height) || columns <= 1 || rows <= 0)
    return;
  const std::size_t needed = 3 * std::size_t(columns) * std::size_t(rows);
  if (table == nullptr || tableFloats < needed)
    throw KernelError::invalidInput();
  const double key = measureToneKey(pixels, width, height, bytesPerRow);
  const double keyLog = std::log2(std::max(key, darkest));
  ToneGrid grid;
  grid.factor = localToneGridFactor(width, height);
  grid.width = (width + grid.factor - 1) / grid.factor;
  grid.height = (height + grid.factor - 1) / grid.factor;
  // The bands of the standard rule, each with two interpolated grid rows.
  const int bands = height >= 64 ? 32 : 1;
  const std::size_t gw = std::size_t(grid.width);
  std::vector<std::int32_t> column0, column1;
  std::vector<double> columnWeight;
  std::vector<double> gridRows;
  try {
    if (!buildGrid(pixels, width, height, bytesPerRow, keyLog, grid))
      return;
    column0.resize(std::size_t(width));
    column1.resize(std::size_t(width));
    columnWeight.resize(std::size_t(width));
    gridRows.resize(2 * gw * std::size_t(bands));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t x = 0; x < std::size_t(width); ++x) {
    const GridStep step = gridStepOf(x, grid.factor, grid.width);
    column0[x] = step.c0;
    column1[x] = step.c1;
    columnWeight[x] = step.w;
  }
  const double kr = clampedIndex((keyLog - double(keyOffset)) / double(keyScale), double(rows - 1));
  ToneRows toneRows;
  toneRows.r0 = std::min(int(kr), rows - 1);
  toneRows.r1 = toneRows.r0 + 1 < rows ? toneRows.r0 + 1 : toneRows.r0;
  toneRows.wr = kr - toneRows.r0;
  const ToneRowInputs inputs{nullptr,
                             nullptr,
                             column0.data(),
                             column1.data(),
                             columnWeight.data(),
                             table,
                             columns,
                             std::size_t(rows) * std::size_t(columns),
                             toneRows,
                             keyLog,
                             double(baseOffset),
                             double(baseScale)};
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    double* rowA = gridRows.data() + 2 * gw * std::size_t(band);
    applyRows(pixels, bytesPerRow, first, end, grid, inputs, width, rowA, rowA + gw);
  });
}

} // namespace velmora
