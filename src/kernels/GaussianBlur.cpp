#include "kernels/GaussianBlur.h"

#include "kernels/KernelError.h"
#include "kernels/LaneStrips.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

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
void sampledPass(const float* in, float* out, std::size_t first, std::size_t last,
                 const std::vector<float>& weights) {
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

/// One extended box over [first, last), per lane, by a running sum.
void boxPass(const float* in, float* out, std::size_t first, std::size_t last, std::size_t r,
             float alpha, float scale) {
  if (first >= last)
    return;
  float sum[lanes] = {};
  for (std::size_t p = first - r; p <= first + r; ++p)
    for (std::size_t l = 0; l < lanes; ++l)
      sum[l] += in[p * lanes + l];
  for (std::size_t i = first; i < last; ++i) {
    const float* outer0 = in + (i - r - 1) * lanes;
    const float* outer1 = in + (i + r + 1) * lanes;
    const float* leaving = in + (i - r) * lanes;
    float* o = out + i * lanes;
    for (std::size_t l = 0; l < lanes; ++l) {
      o[l] = scale * (sum[l] + alpha * (outer0[l] + outer1[l]));
      sum[l] += outer1[l] - leaving[l];
    }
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

std::uint8_t toByte(float v) {
  float t = v * 255.0f + 0.5f;
  t = t > 0 ? t : 0;
  t = t < 255 ? t : 255;
  return static_cast<std::uint8_t>(t);
}

} // namespace

/// One whole tile of `lanes` rows into lane order: value j of row l goes to
/// into[j × lanes + l].
static void transposeIntoLanes(float* __restrict into, float* const* rowOf, std::size_t x0) {
  float block[lanes][tile];
  for (std::size_t l = 0; l < lanes; ++l)
    std::memcpy(block[l], rowOf[l] + x0, sizeof block[l]);
  for (std::size_t j = 0; j < tile; ++j)
    for (std::size_t l = 0; l < lanes; ++l)
      into[j * lanes + l] = block[l][j];
}

/// The inverse: a tile in lane order back into its `lanes` rows.
static void transposeOutOfLanes(const float* __restrict from, float* const* rowOf, std::size_t x0) {
  float block[lanes][tile];
  for (std::size_t l = 0; l < lanes; ++l)
    for (std::size_t j = 0; j < tile; ++j)
      block[l][j] = from[j * lanes + l];
  for (std::size_t l = 0; l < lanes; ++l)
    std::memcpy(rowOf[l] + x0, block[l], sizeof block[l]);
}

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

  // Along columns: strips of `lanes` columns, rows copied whole.
  const std::size_t padded = height + 2 * reach;
  LaneStrips<float> strips(width, lanes, 2 * padded * lanes);
  strips.run([&](std::size_t x0, std::size_t columns, float* scratch) {
    float* a = scratch;
    float* b = scratch + padded * lanes;
    for (std::size_t p = 0; p < padded; ++p) {
      const std::size_t y = std::clamp(p, reach, reach + height - 1) - reach;
      float* lane = a + p * lanes;
      const float* source = plane + y * width + x0;
      if (columns == lanes) {
        std::memcpy(lane, source, lanes * sizeof(float));
      } else {
        std::memcpy(lane, source, columns * sizeof(float));
        std::fill(lane + columns, lane + lanes, 0.0f);
      }
    }
    const float* result = blurLanes(a, b, padded, plan);
    for (std::size_t y = 0; y < height; ++y) {
      const float* lane = result + (reach + y) * lanes;
      std::uint8_t* out = grey + y * greyStride + x0;
      for (std::size_t l = 0; l < columns; ++l)
        out[l] = toByte(lane[l]);
    }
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

} // namespace velmora
