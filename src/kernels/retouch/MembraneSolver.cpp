/*
 * Fills the unknown cells of a four-float grid with a smooth surface that meets the fixed cells,
 * working in place on the caller's values. The entry point checks its input and starts a recursion
 * that shrinks the grid, solves the small one, copies its result back as a starting guess and then
 * smooths at full size. Labels steer each step and are not changed on the grid they came with;
 * fixed and excluded cells keep their values.
 */
#include "kernels/retouch/MembraneSolver.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchBuffers.h"

#include <cstddef>
#include <memory>
#include <new>

namespace velmora {

namespace {

constexpr int coarseThreshold = 32;
constexpr int maxDepth = 15;
constexpr int sweepsAfterCoarse = 40;
constexpr int sweepsAlone = 300;
// Each update overshoots the neighbour mean by this factor: a value of 10 with a neighbour mean of
// 20 becomes 10 + 1.8 × 10 = 28. Over-relaxation of this kind needs a factor below 2 to converge.
constexpr float relaxation = 1.8f;

/// One over-relaxed sweep in raster order, in place.
void sweep(float* values, const std::uint8_t* labels, std::size_t w, std::size_t h) {
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* label = labels + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      if (label[x] != membraneUnknown)
        continue;
      float sum[4] = {0, 0, 0, 0};
      int k = 0;
      const auto add = [&](std::size_t index) {
        const float* v = values + 4 * index;
        for (int c = 0; c < 4; ++c)
          sum[c] += v[c];
        ++k;
      };
      const std::size_t i = y * w + x;
      // Neighbours past the grid edge or excluded are left out of both sum and count, so they
      // exert no pull. The left and upper neighbours already hold this sweep's values, which makes
      // the result depend on the raster order.
      if (x > 0 && labels[i - 1] != membraneExcluded)
        add(i - 1);
      if (x + 1 < w && labels[i + 1] != membraneExcluded)
        add(i + 1);
      if (y > 0 && labels[i - w] != membraneExcluded)
        add(i - w);
      if (y + 1 < h && labels[i + w] != membraneExcluded)
        add(i + w);
      // An unknown cell without usable neighbours keeps its value; going on would divide by zero.
      if (k == 0)
        continue;
      float* v = values + 4 * i;
      const float count = float(k);
      for (int c = 0; c < 4; ++c)
        v[c] += relaxation * (sum[c] / count - v[c]);
    }
  }
}

/// Builds the halved grid of `values` and `labels` into `coarse` and
/// `coarseLabels` (zeroed): a cell is fixed with the mean of its fixed
/// children when it has any, else unknown with the mean of its unknown
/// children when it has any, else excluded.
void restrictGrid(const float* values, const std::uint8_t* labels, std::size_t w, std::size_t h,
                  float* coarse, std::uint8_t* coarseLabels, std::size_t cw, std::size_t ch) {
  for (std::size_t cy = 0; cy < ch; ++cy)
    for (std::size_t cx = 0; cx < cw; ++cx) {
      float fixedSum[4] = {0, 0, 0, 0};
      float unknownSum[4] = {0, 0, 0, 0};
      int fixedCount = 0;
      int unknownCount = 0;
      for (std::size_t dy = 0; dy < 2; ++dy)
        for (std::size_t dx = 0; dx < 2; ++dx) {
          const std::size_t x = 2 * cx + dx;
          const std::size_t y = 2 * cy + dy;
          // With an odd side the last coarse cell reaches past the grid: w = 33 gives cw = 17, and
          // cell 16 would read column 33.
          if (x >= w || y >= h)
            continue;
          const std::size_t i = y * w + x;
          const float* v = values + 4 * i;
          if (labels[i] == membraneFixed) {
            for (int c = 0; c < 4; ++c)
              fixedSum[c] += v[c];
            ++fixedCount;
          } else if (labels[i] == membraneUnknown) {
            for (int c = 0; c < 4; ++c)
              unknownSum[c] += v[c];
            ++unknownCount;
          }
        }
      const std::size_t ci = cy * cw + cx;
      float* out = coarse + 4 * ci;
      // One fixed child is enough to fix the cell, and its unknown children are then ignored:
      // fixed 10 and 20 beside two unknowns give 15.
      if (fixedCount > 0) {
        coarseLabels[ci] = membraneFixed;
        for (int c = 0; c < 4; ++c)
          out[c] = fixedSum[c] / float(fixedCount);
      } else if (unknownCount > 0) {
        coarseLabels[ci] = membraneUnknown;
        for (int c = 0; c < 4; ++c)
          out[c] = unknownSum[c] / float(unknownCount);
      }
    }
}

/// Solves one level; a coarser level, when there is one, is solved first by
/// calling this again one level deeper (at most 16 levels in all).
void solveLevel(float* values, const std::uint8_t* labels, std::size_t w, std::size_t h,
                int depth) {
  int sweeps = sweepsAlone;
  if (w > coarseThreshold && h > coarseThreshold && depth <= maxDepth) {
    const std::size_t cw = (w + 1) / 2;
    const std::size_t ch = (h + 1) / 2;
    // A failed allocation does not throw: the level skips the coarse pass and runs the longer
    // sweep count from its current values.
    std::unique_ptr<float[]> coarse(new (std::nothrow) float[4 * cw * ch]());
    std::unique_ptr<std::uint8_t[]> coarseLabels(new (std::nothrow) std::uint8_t[cw * ch]());
    if (coarse && coarseLabels) {
      restrictGrid(values, labels, w, h, coarse.get(), coarseLabels.get(), cw, ch);
      solveLevel(coarse.get(), coarseLabels.get(), cw, ch, depth + 1);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const std::size_t i = y * w + x;
          const std::size_t parent = (y / 2) * cw + x / 2;
          // Unknown cells under a fixed parent keep their own starting value, since that parent
          // holds only a mean of fixed cells.
          if (labels[i] != membraneUnknown || coarseLabels[parent] != membraneUnknown)
            continue;
          for (int c = 0; c < 4; ++c)
            values[4 * i + c] = coarse[4 * parent + c];
        }
      sweeps = sweepsAfterCoarse;
    }
  }
  for (int s = 0; s < sweeps; ++s)
    sweep(values, labels, w, h);
}

} // namespace

void solveMembrane(float* values, const std::uint8_t* labels, int width, int height) {
  // The product is formed in 64 bits, so two large sides cannot overflow before the comparison.
  if (width < 0 || height < 0 || std::int64_t(width) * height > retouch::maxPixels)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return;
  if (values == nullptr || labels == nullptr)
    throw KernelError::invalidInput();
  solveLevel(values, labels, std::size_t(width), std::size_t(height), 0);
}

} // namespace velmora
