/*
 * Fills the masked pixels of an image through a coarse-to-fine pyramid of the region around them.
 * The region is loaded as level 0, given structure features and halved while the hole and region
 * are large enough. The coarsest hole gets a peeled first guess and random matches, which
 * runPatchMatch refines; each finer level then inherits values and matches from the one above and
 * refines them again. Level 0 is finally voted, blended and written back, touching only hole
 * pixels. Each level must have sources before matches are drawn, and its distances are measured
 * before each refinement.
 */
#include "kernels/retouch/ContentAwareFill.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/FillLevel.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace velmora {

namespace {

constexpr int maxLevels = 12;
constexpr int minLevelSide = 56;
constexpr int coarseIterations = 12;

// Half-open: x1 and y1 lie one past the last column and row, so a width is x1 − x0.
struct Box {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box holeBounds(const std::uint8_t* mask, std::size_t maskRowBytes, int width, int height) {
  // Starts inside out, so the first marked row sets each bound through min and max, and a mask
  // without marks leaves the box empty.
  Box box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = mask + std::size_t(y) * maskRowBytes;
    int first = 0;
    while (first < width && row[first] == 0)
      ++first;
    if (first == width)
      continue;
    int last = width - 1;
    // Needs no bounds test: the marked pixel at `first` stops it.
    while (row[last] == 0)
      --last;
    box.x0 = std::min(box.x0, first);
    box.x1 = std::max(box.x1, last + 1);
    box.y0 = std::min(box.y0, y);
    box.y1 = y + 1;
  }
  return box;
}

/// Level 0: the working region's pixels, hole and valid flags.
FillLevel loadRegion(const std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* mask,
                     std::size_t maskRowBytes, const Box& region) {
  FillLevel level(region.x1 - region.x0, region.y1 - region.y0);
  for (int y = 0; y < level.height; ++y) {
    const std::uint8_t* in = rowAt(pixels, rowBytes, std::size_t(region.y0 + y)) + 4 * region.x0;
    const std::uint8_t* holes = mask + std::size_t(region.y0 + y) * maskRowBytes + region.x0;
    for (int x = 0; x < level.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
      level.hole[i] = holes[x] != 0;
      // Only fully opaque pixels outside the hole are valid. A partly transparent one is neither
      // hole nor valid, so it is not filled and does not feed the averages taken over valid
      // pixels.
      level.valid[i] = holes[x] == 0 && in[4 * x + 3] == 255;
      float* p = level.pixel(i);
      // Loads the four stored channels only; addStructureFeatures sets channels 4 and 5 of the
      // valid pixels.
      for (int c = 0; c < 4; ++c)
        p[c] = float(in[4 * x + c]);
    }
  }
  return level;
}

/// A (w + 1) × (h + 1) summed-area table of `value(i)`.
template <typename Value> std::vector<double> summedArea(int w, int h, const Value& value) {
  // The extra first row and column stay 0, so a window touching the top or left edge needs no
  // special case.
  const std::size_t stride = std::size_t(w) + 1;
  std::vector<double> table(stride * (std::size_t(h) + 1), 0.0);
  for (int y = 0; y < h; ++y) {
    double rowSum = 0;
    for (int x = 0; x < w; ++x) {
      rowSum += value(std::size_t(y) * std::size_t(w) + std::size_t(x));
      table[(std::size_t(y) + 1) * stride + std::size_t(x) + 1] =
          table[std::size_t(y) * stride + std::size_t(x) + 1] + rowSum;
    }
  }
  return table;
}

/// The structure features of level 0: 6 × the mean absolute central
/// difference of the mean colour over the valid pixels of a 5 × 5 window.
void addStructureFeatures(FillLevel& level) {
  const int w = level.width;
  const int h = level.height;
  const std::size_t n = level.pixelCount();
  std::vector<float> gx(n, 0.0f);
  std::vector<float> gy(n, 0.0f);
  const auto grey = [&level](std::size_t i) {
    const float* p = level.pixel(i);
    return (p[0] + p[1] + p[2]) / 3.0f;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (level.valid[i] == 0)
        continue;
      // A pixel lacking a valid neighbour on either side keeps a difference of 0 yet still counts
      // in the window's mean.
      if (x > 0 && x + 1 < w && level.valid[i - 1] != 0 && level.valid[i + 1] != 0)
        gx[i] = 0.5f * std::fabs(grey(i + 1) - grey(i - 1));
      // In the first row this wraps around, which does no harm because the y > 0 test comes before
      // `up` is used as an index.
      const std::size_t up = i - std::size_t(w);
      const std::size_t down = i + std::size_t(w);
      if (y > 0 && y + 1 < h && level.valid[up] != 0 && level.valid[down] != 0)
        gy[i] = 0.5f * std::fabs(grey(down) - grey(up));
    }
  const std::vector<double> sumX = summedArea(w, h, [&gx](std::size_t i) { return double(gx[i]); });
  const std::vector<double> sumY = summedArea(w, h, [&gy](std::size_t i) { return double(gy[i]); });
  const std::vector<double> count =
      summedArea(w, h, [&level](std::size_t i) { return double(level.valid[i]); });
  const std::size_t stride = std::size_t(w) + 1;
  // Sums the half-open window from four corners: the whole block, less the part above and the part
  // to the left, plus the corner that was subtracted twice.
  const auto window = [stride](const std::vector<double>& t, int x0, int y0, int x1, int y1) {
    return t[std::size_t(y1) * stride + std::size_t(x1)] -
           t[std::size_t(y0) * stride + std::size_t(x1)] -
           t[std::size_t(y1) * stride + std::size_t(x0)] +
           t[std::size_t(y0) * stride + std::size_t(x0)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (level.valid[i] == 0)
        continue;
      // Clipped at the borders: column 0 sees columns 0 to 2 only.
      const int x0 = std::max(x - 2, 0);
      const int x1 = std::min(x + 3, w);
      const int y0 = std::max(y - 2, 0);
      const int y1 = std::min(y + 3, h);
      // At least 1, since the centre pixel is itself valid, so the divisions below cannot be by
      // zero.
      const double valid = window(count, x0, y0, x1, y1);
      float* p = level.pixel(i);
      // A horizontal ramp rising 4 per pixel has a central difference of 4, hence a feature of 24
      // away from borders and invalid pixels.
      p[4] = float(6.0 * window(sumX, x0, y0, x1, y1) / valid);
      p[5] = float(6.0 * window(sumY, x0, y0, x1, y1) / valid);
    }
}

/// The level above `fine`: each pixel from its present 2 × 2 children.
FillLevel halveLevel(const FillLevel& fine) {
  // Rounds up, so a width of 57 becomes 29 and the last column has children on one side only.
  FillLevel level((fine.width + 1) / 2, (fine.height + 1) / 2);
  for (int y = 0; y < level.height; ++y)
    for (int x = 0; x < level.width; ++x) {
      bool anyHole = false;
      bool allValid = true;
      int validCount = 0;
      int present = 0;
      float validSum[FillLevel::channels] = {};
      float allSum[FillLevel::channels] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int fx = 2 * x + dx;
          const int fy = 2 * y + dy;
          if (fx >= fine.width || fy >= fine.height)
            continue;
          const std::size_t i = std::size_t(fy) * std::size_t(fine.width) + std::size_t(fx);
          ++present;
          anyHole = anyHole || fine.hole[i] != 0;
          allValid = allValid && fine.valid[i] != 0;
          const float* p = fine.pixel(i);
          for (int c = 0; c < FillLevel::channels; ++c) {
            allSum[c] += p[c];
            if (fine.valid[i] != 0)
              validSum[c] += p[c];
          }
          validCount += fine.valid[i];
        }
      const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
      level.hole[i] = anyHole;
      // One hole child makes the parent a hole, and one invalid child makes it invalid. Valid
      // pixels at coarse levels therefore rest entirely on valid level 0 pixels.
      level.valid[i] = !anyHole && allValid;
      float* p = level.pixel(i);
      // Invalid children are left out of the mean when there is at least one valid child;
      // otherwise the mean covers the children that exist, of which there is always at least one.
      for (int c = 0; c < FillLevel::channels; ++c)
        p[c] = validCount > 0 ? validSum[c] / float(validCount) : allSum[c] / float(present);
    }
  return level;
}

/// The first guess of the coarsest level's hole, peeled ring by ring from
/// its edge: each round, every unfilled hole pixel beside a filled one takes
/// the mean of its filled neighbours.
void peelHole(FillLevel& level) {
  const int w = level.width;
  const int h = level.height;
  // Starts from the valid pixels, so partly transparent surroundings do not spread into the hole.
  std::vector<std::uint8_t> filled(level.valid);
  struct Update {
    std::size_t index;
    float values[FillLevel::channels];
  };
  // Updates are held back until the scan ends. Writing them at once would let a pixel read
  // neighbours filled in the same round, and the guess would lean in scan direction.
  std::vector<Update> updates;
  for (;;) {
    updates.clear();
    for (int y = level.targetY0; y < level.targetY1; ++y)
      for (int x = level.targetX0; x < level.targetX1; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
        if (level.hole[i] == 0 || filled[i] != 0)
          continue;
        Update u{i, {}};
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
              continue;
            const std::size_t j = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
            if (filled[j] == 0)
              continue;
            const float* p = level.pixel(j);
            for (int c = 0; c < FillLevel::channels; ++c)
              u.values[c] += p[c];
            ++n;
          }
        if (n == 0)
          continue;
        for (float& v : u.values)
          v /= float(n);
        updates.push_back(u);
      }
    // A round that fills nothing ends the loop, since later rounds would see the same state.
    if (updates.empty())
      break;
    for (const Update& u : updates) {
      std::copy(u.values, u.values + FillLevel::channels, level.pixel(u.index));
      filled[u.index] = 1;
    }
  }
  // Hole pixels the rounds could not reach, such as those cut off by invalid pixels, take the mean
  // of the level's valid pixels, or 0 if it has none.
  double mean[FillLevel::channels] = {};
  std::size_t validCount = 0;
  for (std::size_t i = 0; i < level.pixelCount(); ++i)
    if (level.valid[i] != 0) {
      for (int c = 0; c < FillLevel::channels; ++c)
        mean[c] += level.pixel(i)[c];
      ++validCount;
    }
  for (std::size_t i = 0; i < level.pixelCount(); ++i)
    if (level.hole[i] != 0 && filled[i] == 0)
      for (int c = 0; c < FillLevel::channels; ++c)
        level.pixel(i)[c] = validCount == 0 ? 0.0f : float(mean[c] / double(validCount));
}

/// Gives every target pixel a random source, in raster order.
void randomMatches(FillLevel& level, std::uint32_t& r) {
  // Must not be 0, as it is the divisor below; synthesize keeps only levels that have sources.
  const std::uint32_t count = std::uint32_t(level.sources.size());
  for (int y = level.targetY0; y < level.targetY1; ++y)
    for (int x = level.targetX0; x < level.targetX1; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
      if (level.target[i] == 0)
        continue;
      r = xorshift32(r);
      level.match[i] = level.sources[r % count];
    }
}

/// Level n from level n + 1: the hole takes the parents' values and the
/// targets their parents' matches, scaled, where those land on a source.
void inheritFromCoarser(FillLevel& level, const FillLevel& coarse, std::uint32_t seed, int n) {
  const int w = level.width;
  // Setting the lowest bit keeps the state nonzero, because xorshift maps 0 to 0 for ever.
  std::uint32_t r = (seed + std::uint32_t(n)) | 1u;
  const std::uint32_t count = std::uint32_t(level.sources.size());
  for (int y = 0; y < level.height; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      const std::size_t parent =
          std::size_t(y / 2) * std::size_t(coarse.width) + std::size_t(x / 2);
      if (level.hole[i] != 0)
        std::copy(coarse.pixel(parent), coarse.pixel(parent) + FillLevel::channels, level.pixel(i));
      if (level.target[i] == 0)
        continue;
      if (coarse.target[parent] != 0) {
        const std::int32_t m = coarse.match[parent];
        // Doubles the parent's match and keeps the pixel's own parity. With a match in coarse
        // column 20, pixels 6 and 7 go to columns 40 and 41, so siblings copy adjacent pixels.
        const int cx = 2 * (m % coarse.width) + x % 2;
        const int cy = 2 * (m / coarse.width) + y % 2;
        // A coarse side was rounded up, so the doubled position may fall outside: at width 57,
        // coarse column 28 gives 56 or 57. Such a match, like one that is no source, is replaced
        // by a random one.
        if (cx < w && cy < level.height) {
          const std::size_t c = std::size_t(cy) * std::size_t(w) + std::size_t(cx);
          if (level.sourceOK[c] != 0) {
            level.match[i] = std::int32_t(c);
            continue;
          }
        }
      }
      r = xorshift32(r);
      level.match[i] = level.sources[r % count];
    }
}

void writeHole(const FillLevel& level, std::uint8_t* pixels, std::size_t rowBytes,
               const Box& region) {
  for (int y = 0; y < level.height; ++y) {
    std::uint8_t* out = rowAt(pixels, rowBytes, std::size_t(region.y0 + y)) + 4 * region.x0;
    for (int x = 0; x < level.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
      if (level.hole[i] == 0)
        continue;
      const float* p = level.pixel(i);
      // Alpha is rounded first and then caps the colours, so the stored pixel stays properly
      // premultiplied.
      const float a = std::nearbyint(std::clamp(p[3], 0.0f, 255.0f));
      for (int c = 0; c < 3; ++c)
        out[4 * x + c] = std::uint8_t(std::nearbyint(std::clamp(p[c], 0.0f, a)));
      out[4 * x + 3] = std::uint8_t(a);
    }
  }
}

FillResult synthesize(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* mask,
                      std::size_t maskRowBytes, int width, int height, const Box& hole,
                      std::uint32_t seed) {
  int extent = std::max(hole.x1 - hole.x0, hole.y1 - hole.y0);
  // The surroundings reach at least 64 pixels out, or the hole's longer side if greater: a
  // 20-pixel hole gets 64, a 200-pixel hole 200.
  const int margin = std::max(64, extent);
  const Box region{std::max(hole.x0 - margin, 0), std::max(hole.y0 - margin, 0),
                   std::min(hole.x1 + margin, width), std::min(hole.y1 + margin, height)};
  std::vector<FillLevel> levels;
  levels.reserve(maxLevels);
  levels.push_back(loadRegion(pixels, rowBytes, mask, maskRowBytes, region));
  addStructureFeatures(levels[0]);
  prepareFillLevel(levels[0]);
  // Returns before anything is written, leaving the image unchanged.
  if (levels[0].sources.empty())
    return FillResult::noSource;

  // Follows the hole's longer side as it halves. If the region stays large enough, 200 goes to
  // 100, 50 and 25, giving four levels; 40 gives two, and 28 or less stays at level 0 alone.
  if (extent >= 29) {
    for (int k = 1;; ++k) {
      const FillLevel& finer = levels.back();
      if (finer.width < minLevelSide || finer.height < minLevelSide)
        break;
      FillLevel next = halveLevel(finer);
      prepareFillLevel(next);
      // A level without sources is dropped, and the finer one before it serves as the coarsest.
      if (next.sources.empty())
        break;
      levels.push_back(std::move(next));
      // Level 0 plus at most eleven more, matching the capacity reserved above.
      if (extent < 58 || k >= maxLevels - 1)
        break;
      extent /= 2;
    }
  }

  const int coarsest = int(levels.size()) - 1;
  // Refers into `levels`, so it must not be used once the loop below has popped that level.
  FillLevel& top = levels.back();
  peelHole(top);
  std::uint32_t r = seed | 1u;
  randomMatches(top, r);
  measureFillDistances(top);
  runPatchMatch(top, coarseIterations, seed);

  // Skipped when level 0 is the only level; it has then already been refined as the coarsest.
  for (int n = coarsest - 1; n >= 0; --n) {
    FillLevel& level = levels[std::size_t(n)];
    inheritFromCoarser(level, levels[std::size_t(n) + 1], seed, n);
    measureFillDistances(level);
    voteFillLevel(level, 1.0);
    measureFillDistances(level);
    // The offset gives each level its own seed: 4096 above the base at level 0, 8192 at level 1.
    // The coarsest uses the base seed itself.
    runPatchMatch(level, n == 0 ? 4 : 6, seed + std::uint32_t(n + 1) * 4096u);
    // Removes level n + 1, safe only here because inheritFromCoarser has finished reading it. At
    // the end level 0 alone remains.
    levels.pop_back(); // the coarser level is done with
  }

  voteFillLevel(levels[0], 8.0);
  blendFillSeams(levels[0]);
  writeHole(levels[0], pixels, rowBytes, region);
  return FillResult::filled;
}

} // namespace

FillResult synthesizeFill(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* mask,
                          std::size_t maskRowBytes, int width, int height, std::uint32_t seed) {
  retouch::checkImage(pixels, width, height, rowBytes);
  retouch::checkMask(mask, width, height, maskRowBytes);
  if (width == 0 || height == 0)
    return FillResult::filled;
  // An image without pixels or a mask without marks counts as filled, with no pixel changed.
  const Box hole = holeBounds(mask, maskRowBytes, width, height);
  if (hole.empty())
    return FillResult::filled;
  return retouch::withKernelMemory(
      [&] { return synthesize(pixels, rowBytes, mask, maskRowBytes, width, height, hole, seed); });
}

} // namespace velmora
