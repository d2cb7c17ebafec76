#include "kernels/develop/LocalToneMapping.h"

#include "kernels/KernelError.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/rows/RawRows.h"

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

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS) && !defined(VELMORA_AVX2_KERNELS)
#define VELMORA_TONE_LANES 1
#endif

/// The luminance of a pixel's cell sum: log2 of its luminance, at least 2⁻¹³.
inline double levelOf(const std::uint8_t* p) {
  return std::log2(std::max(luminanceOf(p), darkest));
}

#ifdef VELMORA_TONE_LANES
[[gnu::target("default")]]
#endif
void levelLanes(const double* values, double* levels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    levels[i] = std::log2(values[i]);
}

#ifdef VELMORA_TONE_LANES
[[gnu::target("default")]]
#endif
void factorLanes(const double* gains, double* factors, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    factors[i] = std::exp2(gains[i]);
}

#ifdef VELMORA_TONE_LANES
[[gnu::target("default")]]
#endif
void addRowLevels(const std::uint8_t* row, std::size_t width, std::size_t f, double* sums,
                  double* counts) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    const std::size_t cell = x / f;
    sums[cell] += levelOf(p);
    counts[cell] += 1;
  }
}

#ifdef VELMORA_TONE_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's undefined gather operands

/// log2 of eight positive normal doubles: x = m × 2^e with m in [√½, √2),
/// log2 m = 2 / ln 2 × atanh(s), s = (m − 1) / (m + 1), |s| ≤ 0.172, by its
/// odd series to s²³ (the next term is below 10⁻¹⁹). m − 1 is exact, s and the
/// series lose a few units in the last place of log2 m (≤ 0.5), the sum
/// with e one unit of 14: well within toneLevelError (tested).
[[gnu::target("arch=x86-64-v4")]] inline __m512d log2Lanes(__m512d x) {
  __m512d m = _mm512_getmant_pd(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
  __m512d e = _mm512_getexp_pd(x);
  const __mmask8 high = _mm512_cmp_pd_mask(m, _mm512_set1_pd(1.4142135623730951), _CMP_GE_OQ);
  m = _mm512_mask_mul_pd(m, high, m, _mm512_set1_pd(0.5));
  e = _mm512_mask_add_pd(e, high, e, _mm512_set1_pd(1.0));
  const __m512d s =
      _mm512_div_pd(_mm512_sub_pd(m, _mm512_set1_pd(1.0)), _mm512_add_pd(m, _mm512_set1_pd(1.0)));
  const __m512d s2 = _mm512_mul_pd(s, s);
  __m512d series = _mm512_set1_pd(1.0 / 23);
  for (int k = 21; k >= 3; k -= 2)
    series = _mm512_fmadd_pd(series, s2, _mm512_set1_pd(1.0 / k));
  // atanh s = s + s³ (1/3 + s² (1/5 + …))
  const __m512d atanh = _mm512_fmadd_pd(_mm512_mul_pd(s, s2), series, s);
  return _mm512_fmadd_pd(atanh, _mm512_set1_pd(2.8853900817779268), e); // 2 / ln 2
}

/// 2^g of eight doubles within 2⁻¹⁰²² … 2¹⁰²³: 2^g = 2^n × e^(f ln 2) with n
/// the nearest integer and |f| ≤ ½, the exponential by its series to the
/// 13th power (the next term is below 2 × 10⁻¹⁸ of it); a few units in the
/// last place, well within toneFactorError (tested).
[[gnu::target("arch=x86-64-v4")]] inline __m512d exp2Lanes(__m512d g) {
  const __m512d n = _mm512_roundscale_pd(g, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512d y = _mm512_mul_pd(_mm512_sub_pd(g, n), _mm512_set1_pd(0.6931471805599453));
  __m512d series = _mm512_set1_pd(1.0 / 6227020800.0); // 1 / 13!
  double factorial = 6227020800.0;
  for (int k = 12; k >= 1; --k) {
    factorial /= k + 1;
    series = _mm512_fmadd_pd(series, y, _mm512_set1_pd(1.0 / factorial));
  }
  return _mm512_scalef_pd(_mm512_fmadd_pd(series, y, _mm512_set1_pd(1.0)), n);
}

[[gnu::target("arch=x86-64-v4")]] void factorLanes(const double* gains, double* factors,
                                                   std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm512_storeu_pd(factors + i, exp2Lanes(_mm512_loadu_pd(gains + i)));
  for (; i < count; ++i)
    factors[i] = std::exp2(gains[i]);
}

[[gnu::target("arch=x86-64-v4")]] void levelLanes(const double* values, double* levels,
                                                  std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm512_storeu_pd(levels + i, log2Lanes(_mm512_loadu_pd(values + i)));
  if (i < count) {
    const __mmask8 rest = __mmask8((1u << (count - i)) - 1);
    _mm512_mask_storeu_pd(levels + i, rest,
                          log2Lanes(_mm512_mask_loadu_pd(_mm512_set1_pd(1.0), rest, values + i)));
  }
}

/// The cell sums of one row, eight opaque pixels' levels at a time by the
/// polynomial, added to their cells in pixel order.
[[gnu::target("arch=x86-64-v4")]] void addRowLevels(const std::uint8_t* row, std::size_t width,
                                                    std::size_t f, double* sums, double* counts) {
  const double* linear = develop::linearOfByte();
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i opaque = _mm256_set1_epi32(std::int32_t(0xff000000u));
  alignas(64) double lane[8];
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const std::uint8_t* p = row + 4 * x;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_cmpeq_epi32_mask(_mm256_and_si256(pixels, opaque), opaque) != 0xff) {
      for (std::size_t i = 0; i < 8; ++i) {
        if (p[4 * i + 3] == 0)
          continue;
        const std::size_t cell = (x + i) / f;
        sums[cell] += levelOf(p + 4 * i);
        counts[cell] += 1;
      }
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
    // std::max(luminance, darkest) is darkest only when luminance < darkest.
    const __m512d bounded =
        _mm512_mask_blend_pd(_mm512_cmp_pd_mask(luminance, _mm512_set1_pd(darkest), _CMP_LT_OQ),
                             luminance, _mm512_set1_pd(darkest));
    _mm512_store_pd(lane, log2Lanes(bounded));
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t cell = (x + i) / f;
      sums[cell] += lane[i];
      counts[cell] += 1;
    }
  }
  for (; x < width; ++x) {
    const std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    const std::size_t cell = x / f;
    sums[cell] += levelOf(p);
    counts[cell] += 1;
  }
}

#pragma GCC diagnostic pop

#endif

/// Whether a double within `error` of `mean` may round to another float
/// than `mean` does: a half-way point between its float and either
/// neighbour lies within `error` of it.
bool closeToFloatBoundary(double mean, double error) {
  const float rounded = float(mean);
  constexpr float infinite = std::numeric_limits<float>::infinity();
  for (const float other : {std::nextafter(rounded, infinite), std::nextafter(rounded, -infinite)})
    if (std::fabs(mean - (double(rounded) + double(other)) / 2) <= error)
      return true;
  return false;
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
      for (std::size_t y = gy * std::size_t(f); y < lastRow; ++y)
        addRowLevels(pixels + y * bytesPerRow, std::size_t(width), std::size_t(f), sums.data(),
                     counts.data());
      for (std::size_t gx = 0; gx < gw; ++gx) {
        if (counts[gx] == 0) {
          plane[gy * gw + gx] = float(keyLog);
          continue;
        }
        double mean = sums[gx] / counts[gx];
        // The polynomial's levels move each term by at most toneLevelError
        // and each running sum's rounding by one unit of the largest sum
        // (below 14 × count), so the mean by at most the error below; a
        // mean that close to a float's rounding boundary is summed again with
        // std::log2, in the same order.
        const double error = toneLevelError + 14 * counts[gx] * 0x1p-52 + 0x1p-40;
        if (closeToFloatBoundary(mean, error)) {
          double sum = 0;
          const std::size_t from = gx * std::size_t(f);
          const std::size_t to = std::min(std::size_t(width), from + std::size_t(f));
          for (std::size_t y = gy * std::size_t(f); y < lastRow; ++y)
            for (std::size_t x = from; x < to; ++x) {
              const std::uint8_t* p = pixels + y * bytesPerRow + 4 * x;
              if (p[3] != 0)
                sum += levelOf(p);
            }
          mean = sum / counts[gx];
        }
        plane[gy * gw + gx] = float(mean);
      }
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
  /// Each plane's largest step between neighbouring columns of rows r0 and
  /// r1: how fast its gain can change with the column index.
  double slope[3];
  /// Rows r0 and r1 of each plane merged by the key's weight (tableColumns
  /// doubles a plane), and the largest size of a value of theirs.
  const double* merged;
  double tableMagnitude;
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
/// order on double lanes, the logarithm and the power by the polynomials
/// above. Those move the level by at most toneLevelError and the factor by
/// toneFactorError (relative); the gain is Lipschitz in the level (its table
/// is linear between columns, the base linear in the level), so each lane
/// bounds how far its linear colour c × 2^gain can lie from the library's,
/// with the last places of the steps between. A lane whose colour comes within
/// four times that of a byte's lowest value (the encoding's only steps) is
/// redone by tonePixel: the bytes are tonePixel's.
[[gnu::target("arch=x86-64-v4")]] void toneRow(std::uint8_t* row, std::size_t width,
                                               const ToneRowInputs& in) {
  const double* linear = develop::linearOfByte();
  const EncodedBytes& encoded = EncodedBytes::shared();
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i opaque = _mm256_set1_epi32(std::int32_t(0xff000000u));
  const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
  const __m512d top = _mm512_set1_pd(double(in.tableColumns - 1));
  const __m256i lastCell = _mm256_set1_epi32(in.tableColumns - 2);
  const __m256i nextColumn = _mm256_set1_epi32(1);
  const __m256i columnsApart = _mm256_set1_epi32(in.tableColumns);
  const __m512d steps = _mm512_set1_pd(double(EncodedBytes::steps));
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
    const __m512d level = log2Lanes(_mm512_mask_blend_pd(live, _mm512_set1_pd(darkest), luminance));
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
    // The two table rows of the key merged first: the same bilinear value up
    // to the last places, which the tolerance below counts.
    __m512d g[3];
    __m256i at = cell;
    for (int k = 0; k < 3; ++k, at = _mm256_add_epi32(at, columnsApart)) {
      const __m512d left = _mm512_i32gather_pd(at, in.merged, 8);
      const __m512d right = _mm512_i32gather_pd(_mm256_add_epi32(at, nextColumn), in.merged, 8);
      g[k] = _mm512_add_pd(_mm512_mul_pd(left, wc0), _mm512_mul_pd(right, wc));
    }
    const __m512d d = _mm512_sub_pd(level, base);
    // std::max(d, 0) is d unless d < 0; std::min(d, 0) is d unless 0 < d.
    const __m512d above = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(d, zero, _CMP_LT_OQ), d, zero);
    const __m512d below = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(zero, d, _CMP_LT_OQ), d, zero);
    const __m512d gain =
        _mm512_add_pd(_mm512_add_pd(g[0], _mm512_mul_pd(above, g[1])), _mm512_mul_pd(below, g[2]));
    const __m512d factor = exp2Lanes(gain);
    // How far the colour may lie from the library's, relative: ln 2 × the
    // gain's bound (its slope in the level times the level's error, and the
    // last places of its steps) and the factor's error.
    const __m512d absolute = _mm512_castsi512_pd(_mm512_set1_epi64(0x7fffffffffffffffLL));
    const __m512d slope = _mm512_add_pd(
        _mm512_mul_pd(_mm512_and_pd(_mm512_div_pd(gridA, _mm512_set1_pd(in.baseScale)), absolute),
                      _mm512_add_pd(_mm512_set1_pd(in.slope[0]),
                                    _mm512_mul_pd(_mm512_and_pd(d, absolute),
                                                  _mm512_set1_pd(in.slope[1] + in.slope[2])))),
        _mm512_mul_pd(_mm512_and_pd(_mm512_sub_pd(one, gridA), absolute),
                      _mm512_add_pd(_mm512_and_pd(g[1], absolute), _mm512_and_pd(g[2], absolute))));
    const __m512d gainSlack =
        _mm512_add_pd(_mm512_set1_pd(1e-12),
                      _mm512_mul_pd(_mm512_set1_pd(in.tableMagnitude * 0x1p-49),
                                    _mm512_add_pd(one, _mm512_mul_pd(_mm512_set1_pd(2.0),
                                                                     _mm512_and_pd(d, absolute)))));
    const __m512d tolerance = _mm512_mul_pd(
        _mm512_set1_pd(4.0),
        _mm512_add_pd(
            _mm512_mul_pd(
                _mm512_set1_pd(0.6931471805599453),
                _mm512_add_pd(_mm512_mul_pd(slope, _mm512_set1_pd(toneLevelError)), gainSlack)),
            _mm512_set1_pd(toneFactorError)));
    __mmask8 close = 0;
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
      // Within its step of the encoding table a colour meets at most one
      // byte's lowest value, `next` (a byte a step): a colour within the
      // tolerance of it or of the step's ends is a close call.
      const __m512d stepLow = _mm512_div_pd(_mm512_cvtepi32_pd(step), steps);
      const __m512d stepHigh =
          _mm512_div_pd(_mm512_cvtepi32_pd(_mm256_add_epi32(step, nextColumn)), steps);
      const __m512d margin = _mm512_mul_pd(tolerance, v);
      close |= positive & __mmask8(~full) &
               (_mm512_cmp_pd_mask(_mm512_sub_pd(inside, stepLow), margin, _CMP_LE_OQ) |
                _mm512_cmp_pd_mask(_mm512_sub_pd(stepHigh, inside), margin, _CMP_LE_OQ) |
                _mm512_cmp_pd_mask(_mm512_and_pd(_mm512_sub_pd(inside, next), absolute), margin,
                                   _CMP_LE_OQ));
      byte = _mm256_mask_mov_epi32(byte, full, byteMask);
      byte = _mm256_maskz_mov_epi32(positive, byte);
      out = _mm256_or_si256(out, _mm256_slli_epi32(byte, 8 * k));
    }
    // A whole lane that is not a number (a slope beyond all bounds) is a
    // close call too.
    close |= _mm512_cmp_pd_mask(tolerance, tolerance, _CMP_UNORD_Q) |
             _mm512_cmp_pd_mask(tolerance, _mm512_set1_pd(1e-6), _CMP_GT_OQ);
    close &= live;
    _mm256_mask_storeu_epi32(p, live & __mmask8(~close), out);
    for (unsigned redo = close; redo != 0; redo &= redo - 1) {
      const std::size_t i = std::size_t(__builtin_ctz(redo));
      tonePixel(p + 4 * i, x + i, in, linear, encoded);
    }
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

/// Adds pixel x of a row to the key sums (luminance total, count, edge
/// total, edge count).
[[gnu::always_inline]] inline void addKeyPixel(const std::uint8_t* row, const std::uint8_t* above,
                                               const std::uint8_t* below, std::size_t x,
                                               std::size_t w, double* sums) {
  const std::uint8_t* p = row + 4 * x;
  if (p[3] == 0)
    return;
  const double luminance = luminanceOf(p);
  sums[0] += luminance;
  sums[1] += 1;
  const std::uint8_t green = p[1];
  const bool edge = (x > 0 && p[-3] != green) || (x + 1 < w && p[5] != green) ||
                    (above && above[4 * x + 1] != green) || (below && below[4 * x + 1] != green);
  if (edge) {
    sums[2] += luminance;
    sums[3] += 1;
  }
}

#ifdef VELMORA_TONE_LANES
[[gnu::target("default")]]
#endif
void keyRow(const std::uint8_t* row, const std::uint8_t* above, const std::uint8_t* below,
            std::size_t w, double* sums) {
  for (std::size_t x = 0; x < w; ++x)
    addKeyPixel(row, above, below, x, w, sums);
}

#ifdef VELMORA_TONE_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's undefined gather operands

/// The key sums of a row: inner steps of eight opaque pixels work out their
/// luminances and edges on lanes, then add them in pixel order as
/// addKeyPixel does.
[[gnu::target("arch=x86-64-v4")]] void keyRow(const std::uint8_t* row, const std::uint8_t* above,
                                              const std::uint8_t* below, std::size_t w,
                                              double* sums) {
  const double* linear = develop::linearOfByte();
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i greenMask = _mm256_set1_epi32(0xff00);
  const __m256i opaque = _mm256_set1_epi32(std::int32_t(0xff000000u));
  alignas(64) double lane[8];
  std::size_t x = 0;
  if (w > 0)
    addKeyPixel(row, above, below, x++, w, sums);
  for (; x + 9 <= w; x += 8) {
    const std::uint8_t* p = row + 4 * x;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_cmpeq_epi32_mask(_mm256_and_si256(pixels, opaque), opaque) != 0xff) {
      for (std::size_t i = 0; i < 8; ++i)
        addKeyPixel(row, above, below, x + i, w, sums);
      continue;
    }
    __mmask8 edge =
        _mm256_test_epi32_mask(
            _mm256_xor_si256(pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4))),
            greenMask) |
        _mm256_test_epi32_mask(
            _mm256_xor_si256(pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4))),
            greenMask);
    if (above)
      edge |= _mm256_test_epi32_mask(
          _mm256_xor_si256(pixels,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + 4 * x))),
          greenMask);
    if (below)
      edge |= _mm256_test_epi32_mask(
          _mm256_xor_si256(pixels,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 4 * x))),
          greenMask);
    __m512d c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = _mm512_i32gather_pd(_mm256_and_si256(_mm256_srli_epi32(pixels, 8 * k), byteMask),
                                 linear, 8);
    _mm512_store_pd(lane, _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.2126), c[0]),
                                                      _mm512_mul_pd(_mm512_set1_pd(0.7152), c[1])),
                                        _mm512_mul_pd(_mm512_set1_pd(0.0722), c[2])));
    for (int i = 0; i < 8; ++i) {
      sums[0] += lane[i];
      sums[1] += 1;
      if ((edge >> i & 1) != 0) {
        sums[2] += lane[i];
        sums[3] += 1;
      }
    }
  }
  for (; x < w; ++x)
    addKeyPixel(row, above, below, x, w, sums);
}

#pragma GCC diagnostic pop

#endif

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
        keyRow(row, y > 0 ? row - bytesPerRow : nullptr, y + 1 < h ? row + bytesPerRow : nullptr, w,
               sums.data());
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

void toneLevels(const double* values, double* levels, std::size_t count) {
  levelLanes(values, levels, count);
}

void toneFactors(const double* gains, double* factors, std::size_t count) {
  factorLanes(gains, factors, count);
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
  std::vector<double> gridRows, merged;
  try {
    if (!buildGrid(pixels, width, height, bytesPerRow, keyLog, grid))
      return;
    merged.resize(3 * std::size_t(columns));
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
  ToneRowInputs inputs{nullptr,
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
                       double(baseScale),
                       {0, 0, 0},
                       nullptr,
                       0};
  for (std::size_t k = 0; k < 3; ++k)
    for (const int r : {toneRows.r0, toneRows.r1})
      for (int c = 0; c < columns; ++c) {
        const float* at = table + k * inputs.planeSize + std::size_t(r) * std::size_t(columns);
        inputs.tableMagnitude = std::max(inputs.tableMagnitude, std::fabs(double(at[c])));
        if (c + 1 < columns)
          inputs.slope[k] = std::max(inputs.slope[k], std::fabs(double(at[c + 1]) - double(at[c])));
      }
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t c = 0; c < std::size_t(columns); ++c) {
      const float* planeAt = table + k * inputs.planeSize + c;
      merged[k * std::size_t(columns) + c] =
          double(planeAt[std::size_t(toneRows.r0) * std::size_t(columns)]) * (1 - toneRows.wr) +
          double(planeAt[std::size_t(toneRows.r1) * std::size_t(columns)]) * toneRows.wr;
    }
  inputs.merged = merged.data();
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    double* rowA = gridRows.data() + 2 * gw * std::size_t(band);
    applyRows(pixels, bytesPerRow, first, end, grid, inputs, width, rowA, rowA + gw);
  });
}

} // namespace velmora
