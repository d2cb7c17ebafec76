#include "kernels/adjust/GaussianBlur.h"

#include "kernels/KernelError.h"
#include "kernels/rows/LaneStrips.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora {

namespace {

constexpr std::size_t lanes = 16;
constexpr std::size_t tile = 16; // values per row transposed at a time
constexpr double largeSigma = 2; // from here on, box cascades replace the sampled kernel

/// How one line is blurred: a sampled kernel applied once, or three equal
/// extended boxes (weight 1 on offsets −r … r, `alpha` on ±(r + 1)).
struct BlurPlan {
  std::vector<float> weights; // sampled kernel: weights[j] for offsets ±j
  std::size_t boxRadius = 0;
  float boxAlpha = 0;
  float boxScale = 1;
  int passes = 0;
  std::size_t reachPerPass = 0;

  std::size_t reach() const { return reachPerPass * static_cast<std::size_t>(passes); }
};

BlurPlan makePlan(double sigma) {
  BlurPlan plan;
  if (!(sigma > 0))
    return plan;
  if (sigma < largeSigma) {
    const auto k = static_cast<std::size_t>(std::ceil(3 * sigma));
    std::vector<double> w(k + 1);
    double total = 0;
    for (std::size_t j = 0; j <= k; ++j) {
      w[j] = std::exp(-double(j * j) / (2 * sigma * sigma));
      total += j == 0 ? w[j] : 2 * w[j];
    }
    for (double v : w)
      plan.weights.push_back(static_cast<float>(v / total));
    plan.passes = 1;
    plan.reachPerPass = k;
    return plan;
  }
  // Three boxes, each of variance sigma² / 3. A box of weight 1 on −r … r
  // has variance r(r + 1) / 3; the end taps of weight alpha make up the rest.
  const double v = sigma * sigma / 3;
  const auto r = static_cast<std::size_t>(std::floor((std::sqrt(1 + 12 * v) - 1) / 2));
  const double rd = double(r);
  const double inner = rd * (rd + 1) * (2 * rd + 1) / 3;
  const double alpha = ((2 * rd + 1) * v - inner) / (2 * (rd + 1) * (rd + 1) - 2 * v);
  plan.boxRadius = r;
  plan.boxAlpha = static_cast<float>(alpha);
  plan.boxScale = static_cast<float>(1 / (2 * rd + 1 + 2 * alpha));
  plan.passes = 3;
  plan.reachPerPass = r + 1;
  return plan;
}

/// out[i] = Σ weights[|j|] · in[i + j] for i in [first, last), per lane.
VELMORA_KERNEL_ROW void sampledPass(const float* in, float* out, std::size_t first,
                                    std::size_t last, const std::vector<float>& weights) {
  const std::size_t k = weights.size() - 1;
  for (std::size_t i = first; i < last; ++i) {
    float acc[lanes];
    const float* centre = in + i * lanes;
    for (std::size_t l = 0; l < lanes; ++l)
      acc[l] = weights[0] * centre[l];
    for (std::size_t j = 1; j <= k; ++j) {
      const float w = weights[j];
      const float* before = centre - j * lanes;
      const float* after = centre + j * lanes;
      for (std::size_t l = 0; l < lanes; ++l)
        acc[l] += w * (before[l] + after[l]);
    }
    std::memcpy(out + i * lanes, acc, sizeof acc);
  }
}

/// Eight lanes as one value, so that running sums stay in registers.
using EightLanes [[gnu::vector_size(8 * sizeof(float))]] = float;

/// One extended box over [first, last), per lane, by a running sum.
VELMORA_KERNEL_ROW void boxPass(const float* in, float* out, std::size_t first, std::size_t last,
                                std::size_t r, float alpha, float scale) {
  if (first >= last)
    return;
  static_assert(lanes == 16, "two groups of eight lanes");
  EightLanes sum[2] = {};
  for (std::size_t p = first - r; p <= first + r; ++p)
    for (std::size_t g = 0; g < 2; ++g) {
      EightLanes v;
      std::memcpy(&v, in + p * lanes + 8 * g, sizeof v);
      sum[g] += v;
    }
  for (std::size_t i = first; i < last; ++i)
    for (std::size_t g = 0; g < 2; ++g) {
      EightLanes outer0, outer1, leaving;
      std::memcpy(&outer0, in + (i - r - 1) * lanes + 8 * g, sizeof outer0);
      std::memcpy(&outer1, in + (i + r + 1) * lanes + 8 * g, sizeof outer1);
      std::memcpy(&leaving, in + (i - r) * lanes + 8 * g, sizeof leaving);
      const EightLanes o = scale * (sum[g] + alpha * (outer0 + outer1));
      std::memcpy(out + i * lanes + 8 * g, &o, sizeof o);
      sum[g] += outer1 - leaving;
    }
}

/// Blurs one strip of `length` lines' worth of lanes held in `a` (padded by
/// the plan's reach on both ends); returns the buffer holding the result,
/// valid on [reach, reach + length).
const float* blurLanes(float* a, float* b, std::size_t paddedLength, const BlurPlan& plan) {
  std::size_t lo = 0;
  std::size_t hi = paddedLength;
  for (int pass = 0; pass < plan.passes; ++pass) {
    const std::size_t first = lo + plan.reachPerPass;
    const std::size_t last = hi - plan.reachPerPass;
    if (plan.weights.empty())
      boxPass(a, b, first, last, plan.boxRadius, plan.boxAlpha, plan.boxScale);
    else
      sampledPass(a, b, first, last, plan.weights);
    std::swap(a, b);
    lo = first;
    hi = last;
  }
  return a;
}

std::uint8_t roundedByte(float v) {
  float t = v * 255.0f + 0.5f;
  t = t > 0 ? t : 0;
  t = t < 255 ? t : 255;
  return static_cast<std::uint8_t>(t);
}

} // namespace

/// One whole tile of `lanes` rows into lane order: value j of row l goes to
/// into[j × lanes + l]. In blocks of 4 × 4 values, each transposed in
/// registers.
static void transposeIntoLanes(float* __restrict into, float* const* rowOf, std::size_t x0) {
#if defined(__SSE__)
  for (std::size_t l = 0; l < lanes; l += 4)
    for (std::size_t j = 0; j < tile; j += 4) {
      __m128 r0 = _mm_loadu_ps(rowOf[l] + x0 + j);
      __m128 r1 = _mm_loadu_ps(rowOf[l + 1] + x0 + j);
      __m128 r2 = _mm_loadu_ps(rowOf[l + 2] + x0 + j);
      __m128 r3 = _mm_loadu_ps(rowOf[l + 3] + x0 + j);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(into + j * lanes + l, r0);
      _mm_storeu_ps(into + (j + 1) * lanes + l, r1);
      _mm_storeu_ps(into + (j + 2) * lanes + l, r2);
      _mm_storeu_ps(into + (j + 3) * lanes + l, r3);
    }
#else
  for (std::size_t l = 0; l < lanes; ++l)
    for (std::size_t j = 0; j < tile; ++j)
      into[j * lanes + l] = rowOf[l][x0 + j];
#endif
}

/// The inverse: a tile in lane order back into its `lanes` rows.
static void transposeOutOfLanes(const float* __restrict from, float* const* rowOf, std::size_t x0) {
#if defined(__SSE__)
  for (std::size_t l = 0; l < lanes; l += 4)
    for (std::size_t j = 0; j < tile; j += 4) {
      __m128 r0 = _mm_loadu_ps(from + j * lanes + l);
      __m128 r1 = _mm_loadu_ps(from + (j + 1) * lanes + l);
      __m128 r2 = _mm_loadu_ps(from + (j + 2) * lanes + l);
      __m128 r3 = _mm_loadu_ps(from + (j + 3) * lanes + l);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(rowOf[l] + x0 + j, r0);
      _mm_storeu_ps(rowOf[l + 1] + x0 + j, r1);
      _mm_storeu_ps(rowOf[l + 2] + x0 + j, r2);
      _mm_storeu_ps(rowOf[l + 3] + x0 + j, r3);
    }
#else
  for (std::size_t l = 0; l < lanes; ++l)
    for (std::size_t j = 0; j < tile; ++j)
      rowOf[l][x0 + j] = from[j * lanes + l];
#endif
}

namespace {

/// Row loops of the vertical pass: the lane passes above with the lanes
/// being `n` neighbouring columns of whole rows.
VELMORA_KERNEL_ROW void boxRow(const float* __restrict outer0, const float* __restrict outer1,
                               const float* __restrict leaving, float* __restrict sum,
                               float* __restrict out, std::size_t n, float alpha, float scale) {
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = scale * (sum[x] + alpha * (outer0[x] + outer1[x]));
    sum[x] += outer1[x] - leaving[x];
  }
}

VELMORA_KERNEL_ROW void addRow(const float* __restrict in, float* __restrict sum, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    sum[x] += in[x];
}

VELMORA_KERNEL_ROW void scaleRow(const float* __restrict in, float weight, float* __restrict out,
                                 std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    out[x] = weight * in[x];
}

VELMORA_KERNEL_ROW void addPairRow(const float* __restrict before, const float* __restrict after,
                                   float weight, float* __restrict out, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    out[x] += weight * (before[x] + after[x]);
}

VELMORA_KERNEL_ROW void bytesRow(const float* __restrict in, std::uint8_t* __restrict out,
                                 std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    out[x] = roundedByte(in[x]);
}

/// The vertical pass over the columns [x0, x0 + n): the plan's passes run
/// down whole rows, vectorised across the columns, each pass writing into a
/// ring of the rows the next one still reads, the last one writing bytes.
/// Rows are numbered as in the padded lanes of blurLanes, so every value is
/// formed by the same operations in the same order. `scratch` holds
/// scratchFloats(plan, n) floats.
class ColumnPass {
public:
  static std::size_t scratchFloats(const BlurPlan& plan, std::size_t n) {
    const std::size_t rings = plan.passes > 1 ? std::size_t(plan.passes - 1) : 0;
    return n * (maxPasses + 1 + rings * ringRows(plan));
  }

  ColumnPass(const BlurPlan& plan, const float* plane, std::size_t width, std::size_t height,
             std::size_t x0, std::size_t n, float* scratch)
      : plan_(plan), plane_(plane + x0), width_(width), height_(height), n_(n),
        reach_(plan.reach()), rows_(ringRows(plan)), sums_(scratch), row_(scratch + maxPasses * n),
        rings_(scratch + (maxPasses + 1) * n) {
    assert(plan.passes <= int(maxPasses) && "a plan has at most three passes");
  }

  void run(std::uint8_t* grey, std::size_t greyStride) {
    grey_ = grey;
    greyStride_ = greyStride;
    if (plan_.passes == 0) {
      for (std::size_t y = 0; y < height_; ++y)
        bytesRow(plane_ + y * width_, grey_ + y * greyStride_, n_);
      return;
    }
    for (int k = 0; k < plan_.passes; ++k)
      next_[k] = first(k);
    ensure(plan_.passes - 1, reach_ + height_ - 1);
  }

private:
  static constexpr std::size_t maxPasses = 3;

  static std::size_t ringRows(const BlurPlan& plan) { return 2 * plan.reachPerPass + 2; }

  std::size_t first(int pass) const { return std::size_t(pass + 1) * plan_.reachPerPass; }

  /// Row p of the input of `pass`: the plane, edges repeated, or the ring of
  /// the pass before.
  const float* input(int pass, std::size_t p) const {
    if (pass == 0)
      return plane_ + (std::clamp(p, reach_, reach_ + height_ - 1) - reach_) * width_;
    return ring(pass - 1, p);
  }

  float* ring(int pass, std::size_t p) const {
    return rings_ + (std::size_t(pass) * rows_ + p % rows_) * n_;
  }

  /// Makes `pass` produce its rows up to `last`, and those of the passes
  /// before it that they read.
  void ensure(int pass, std::size_t last) {
    for (; next_[pass] <= last; ++next_[pass]) {
      const std::size_t p = next_[pass];
      if (pass > 0)
        ensure(pass - 1, p + plan_.reachPerPass);
      else
        prefetch(input(0, p + plan_.reachPerPass + prefetchRows));
      const bool final = pass == plan_.passes - 1;
      float* out = final ? row_ : ring(pass, p);
      if (plan_.weights.empty())
        boxStep(pass, p, out);
      else
        sampledStep(pass, p, out);
      if (final)
        bytesRow(out, grey_ + (p - reach_) * greyStride_, n_);
    }
  }

  /// Plane rows lie far apart in memory, too far for the hardware to see
  /// them coming: the first pass asks for its rows several rows early.
  static constexpr std::size_t prefetchRows = 8;

  void prefetch(const float* row) const {
    for (std::size_t x = 0; x < n_; x += 16)
      __builtin_prefetch(row + x);
  }

  void boxStep(int pass, std::size_t p, float* out) {
    const std::size_t r = plan_.boxRadius;
    float* sum = sums_ + std::size_t(pass) * n_;
    if (p == first(pass)) {
      std::fill(sum, sum + n_, 0.0f);
      for (std::size_t q = p - r; q <= p + r; ++q)
        addRow(input(pass, q), sum, n_);
    }
    boxRow(input(pass, p - r - 1), input(pass, p + r + 1), input(pass, p - r), sum, out, n_,
           plan_.boxAlpha, plan_.boxScale);
  }

  void sampledStep(int pass, std::size_t p, float* out) {
    scaleRow(input(pass, p), plan_.weights[0], out, n_);
    for (std::size_t j = 1; j < plan_.weights.size(); ++j)
      addPairRow(input(pass, p - j), input(pass, p + j), plan_.weights[j], out, n_);
  }

  const BlurPlan& plan_;
  const float* plane_;
  std::size_t width_;
  std::size_t height_;
  std::size_t n_;
  std::size_t reach_;
  std::size_t rows_;
  float* sums_; // the running sum of each pass
  float* row_;
  float* rings_;
  std::size_t next_[maxPasses] = {}; // the next row each pass produces
  std::uint8_t* grey_ = nullptr;
  std::size_t greyStride_ = 0;
};

} // namespace

static void blurToGrey(float* plane, std::size_t width, std::size_t height, double sigma,
                       std::uint8_t* grey, std::size_t greyStride, std::size_t liveFirstRow,
                       std::size_t liveEndRow) {
  const BlurPlan plan = makePlan(sigma);
  const std::size_t reach = plan.reach();

  // Along rows: strips of `lanes` rows, each transposed into lane order.
  {
    const std::size_t padded = width + 2 * reach;
    LaneStrips<float> strips(height, lanes, 2 * padded * lanes);
    strips.run([&](std::size_t y0, std::size_t rows, float* scratch) {
      if (y0 + rows <= liveFirstRow || y0 >= liveEndRow)
        return;
      float* a = scratch;
      float* b = scratch + padded * lanes;
      // Lanes past the last row repeat it; their results are dropped.
      float* rowOf[lanes];
      for (std::size_t l = 0; l < lanes; ++l)
        rowOf[l] = plane + (y0 + std::min(l, rows - 1)) * width;
      for (std::size_t p = 0; p < reach; ++p)
        for (std::size_t l = 0; l < lanes; ++l) {
          a[p * lanes + l] = rowOf[l][0];
          a[(reach + width + p) * lanes + l] = rowOf[l][width - 1];
        }
      // Transposed in tiles of lanes × tile values, which stay in cache;
      // whole tiles with fixed bounds, which the compiler unrolls.
      for (std::size_t x0 = 0; x0 < width; x0 += tile) {
        const std::size_t n = std::min(tile, width - x0);
        float* into = a + (reach + x0) * lanes;
        if (n == tile)
          transposeIntoLanes(into, rowOf, x0);
        else
          for (std::size_t l = 0; l < lanes; ++l)
            for (std::size_t j = 0; j < n; ++j)
              into[j * lanes + l] = rowOf[l][x0 + j];
      }
      const float* result = blurLanes(a, b, padded, plan);
      for (std::size_t x0 = 0; x0 < width; x0 += tile) {
        const std::size_t n = std::min(tile, width - x0);
        const float* from = result + (reach + x0) * lanes;
        if (n == tile && rows == lanes)
          transposeOutOfLanes(from, rowOf, x0);
        else
          for (std::size_t l = 0; l < rows; ++l)
            for (std::size_t j = 0; j < n; ++j)
              rowOf[l][x0 + j] = from[j * lanes + l];
      }
    });
  }

  // Along columns: bands of neighbouring columns, streamed down the rows.
  const int bands = int(std::min<std::size_t>(32, (width + lanes - 1) / lanes));
  const std::size_t bandColumns = (width + std::size_t(bands) - 1) / std::size_t(bands);
  const std::size_t perBand = ColumnPass::scratchFloats(plan, bandColumns);
  const auto scratch = std::make_unique_for_overwrite<float[]>(perBand * std::size_t(bands));
  forEachBand(width, bands, [&](int band, std::size_t first, std::size_t end) {
    if (first == end)
      return;
    ColumnPass pass(plan, plane, width, height, first, end - first,
                    scratch.get() + std::size_t(band) * perBand);
    pass.run(grey + first, greyStride);
  });
}

void gaussianBlurToGrey(float* plane, std::size_t width, std::size_t height, double sigma,
                        std::uint8_t* grey, std::size_t greyStride, std::size_t liveFirstRow,
                        std::size_t liveEndRow) {
  assert(greyStride >= width && "grey rows must hold the plane's width");
  if (width == 0 || height == 0)
    return;
  try {
    blurToGrey(plane, width, height, sigma, grey, greyStride, liveFirstRow, liveEndRow);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

std::array<int, 3> gaussianBoxWidths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int low = int(std::floor(ideal));
  if (low % 2 == 0)
    --low;
  const int high = low + 2;
  const double mIdeal = (12 * sigma * sigma - 3.0 * low * low - 12.0 * low - 9) / (-4.0 * low - 4);
  const int m = int(std::lround(mIdeal));
  std::array<int, 3> widths{};
  for (int i = 0; i < 3; ++i)
    widths[std::size_t(i)] = i < m ? low : high;
  return widths;
}

} // namespace velmora
