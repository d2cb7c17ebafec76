/*
 * Fills the hole of one image level by patch matching. Every pixel whose 7 × 7 patch touches the
 * hole is a target that keeps the index of a similar, fully valid source patch and the distance to
 * it; hole colours are then averaged from the pixels those matches propose. All state lives in the
 * level, so order matters: prepareFillLevel derives targets, weights and sources from the masks,
 * the matches must then point at sources, and distances must be measured before searching or
 * voting. The seam step comes last, since a later vote would overwrite its correction. Work runs
 * in row bands that write only to their own rows.
 */
#include "kernels/retouch/FillLevel.h"

#include "kernels/retouch/MembraneSolver.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int radius = 3; // patches are 7 × 7

/// Runs `body(band, first, end)` over the level's rows: 16 bands of
/// ceil(height / 16) rows once the level has 32 rows, else one band.
template <typename Body> void forEachFillBand(const FillLevel& level, const Body& body) {
  // The band count depends on the height alone. Since the band number seeds the random search,
  // changing the split changes the result.
  const std::size_t rows = std::size_t(level.height);
  forEachBand(rows, level.height >= 32 ? 16 : 1,
              [&body](int band, std::size_t first, std::size_t end) { body(band, first, end); });
}

/// Mean distance over the target pixels with a match (1 when none has one).
double meanDistance(const FillLevel& level) {
  double sum = 0;
  std::size_t count = 0;
  for (int y = level.targetY0; y < level.targetY1; ++y)
    for (int x = level.targetX0; x < level.targetX1; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
      if (level.target[i] == 0 || level.distance[i] >= FillLevel::noMatch)
        continue;
      sum += level.distance[i];
      ++count;
    }
  return count == 0 ? 1.0 : sum / double(count);
}

/// A summed-area table of (w + 1) × (h + 1) counts of `flags`.
std::vector<std::int32_t> countTable(const std::vector<std::uint8_t>& flags, int w, int h) {
  // The extra row and column of zeros let windowCount read windows that touch the top or left edge
  // without special cases.
  const std::size_t stride = std::size_t(w) + 1;
  std::vector<std::int32_t> table(stride * (std::size_t(h) + 1), 0);
  for (int y = 0; y < h; ++y) {
    std::int32_t rowSum = 0;
    for (int x = 0; x < w; ++x) {
      // Adds the bytes themselves, so flags must be 0 or 1 for the sums to be pixel counts.
      rowSum += flags[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      table[(std::size_t(y) + 1) * stride + std::size_t(x) + 1] =
          table[std::size_t(y) * stride + std::size_t(x) + 1] + rowSum;
    }
  }
  return table;
}

// Counts the half-open window [x0, x1) × [y0, y1) from four corners; the part above and to the
// left is subtracted twice and therefore added back.
std::int32_t windowCount(const std::vector<std::int32_t>& table, std::size_t stride, int x0, int y0,
                         int x1, int y1) {
  return table[std::size_t(y1) * stride + std::size_t(x1)] -
         table[std::size_t(y0) * stride + std::size_t(x1)] -
         table[std::size_t(y1) * stride + std::size_t(x0)] +
         table[std::size_t(y0) * stride + std::size_t(x0)];
}

/// Tries candidate source `c` for target `t`: taken when strictly nearer.
void tryCandidate(const FillLevel& level, std::size_t t, std::int32_t c, std::int32_t& best,
                  float& bestDistance) {
  // The best distance so far serves as the bound, so a hopeless patch is abandoned early and comes
  // back as noMatch, which fails the test below.
  const float d = patchDistance(level, t, std::size_t(c), bestDistance);
  if (d < bestDistance) {
    best = c;
    bestDistance = d;
  }
}

/// One pass of propagation and random search over rows [first, end) of a
/// band; `d` = +1 scans forward, −1 backward.
void improveBand(FillLevel& level, const std::vector<std::int32_t>& snapshot, int d,
                 std::uint32_t r, int first, int end) {
  const int w = level.width;
  const int h = level.height;
  const int y0 = std::max(first, level.targetY0);
  const int y1 = std::min(end, level.targetY1);
  if (y0 >= y1)
    return;
  const int x0 = level.targetX0;
  const int x1 = level.targetX1;
  // The first radius spans the larger side, so the search can reach across the whole level from
  // any position.
  const int searchRadius = std::max(w, h);
  for (int row = 0; row < y1 - y0; ++row) {
    // The scan runs away from the neighbours it reads, x − d and y − d, so those in this band were
    // already improved in this pass and a good match can travel far in one sweep.
    const int y = d > 0 ? y0 + row : y1 - 1 - row;
    for (int column = 0; column < x1 - x0; ++column) {
      const int x = d > 0 ? x0 + column : x1 - 1 - column;
      const std::size_t t = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (level.target[t] == 0)
        continue;
      std::int32_t best = level.match[t];
      float bestDistance = level.distance[t];
      // Horizontal neighbour: always in this band, so its live match.
      const int nx = x - d;
      const std::size_t left = std::size_t(std::ptrdiff_t(t) - d);
      if (nx >= 0 && nx < w && level.target[left] != 0) {
        const std::int32_t m = level.match[left];
        // Shifts the neighbour's match by the same step: if the pixel to the left matches source
        // 100, this one tries 101. The column test stops the shift from wrapping into another row.
        const int cx = m % w + d;
        const std::int32_t c = m + d;
        if (cx >= 0 && cx < w && level.sourceOK[std::size_t(c)] != 0 && c != best)
          tryCandidate(level, t, c, best, bestDistance);
      }
      // Vertical neighbour: live within the band, from the snapshot outside.
      const int ny = y - d;
      if (ny >= 0 && ny < h) {
        const std::size_t n = std::size_t(ny) * std::size_t(w) + std::size_t(x);
        if (level.target[n] != 0) {
          // Rows of other bands may be changing at this moment. Reading the snapshot there avoids
          // a data race and keeps the result independent of thread timing.
          const bool ownBand = ny >= first && ny < end;
          const std::int32_t m = ownBand ? level.match[n] : snapshot[n];
          const int cy = m / w + d;
          const std::int32_t c = m + d * w;
          if (cy >= 0 && cy < h && level.sourceOK[std::size_t(c)] != 0 && c != best)
            tryCandidate(level, t, c, best, bestDistance);
        }
      }
      // Random search around the current best with a halving radius.
      for (int rho = searchRadius; rho >= 1; rho /= 2) {
        // Both ends are included: radius 4 gives a span of 9 and offsets from −4 to 4. A larger
        // side of 64 tries the radii 64, 32, 16, 8, 4, 2 and 1, and a hit moves the centre for the
        // smaller ones.
        const std::uint32_t span = 2u * std::uint32_t(rho) + 1u;
        r = xorshift32(r);
        const int cx = best % w - rho + int(r % span);
        r = xorshift32(r);
        const int cy = best / w - rho + int(r % span);
        // Tested after both draws, so a position outside the level still uses up two random
        // numbers.
        if (cx < 0 || cy < 0 || cx >= w || cy >= h)
          continue;
        const std::int32_t c = cy * w + cx;
        if (level.sourceOK[std::size_t(c)] != 0 && c != best)
          tryCandidate(level, t, c, best, bestDistance);
      }
      level.match[t] = best;
      level.distance[t] = bestDistance;
    }
  }
}

/// Accumulates, for pixel (x, y), the pixels that the matches of the target
/// centres of its 7 × 7 window put there, weighted by exp(−D / sigma), over
/// the first `count` floats. Returns the total weight.
double gatherMatches(const FillLevel& level, int x, int y, double sigma, int count, double* sums) {
  const int w = level.width;
  double total = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    const int cy = y + dy;
    if (cy < 0 || cy >= level.height)
      continue;
    for (int dx = -radius; dx <= radius; ++dx) {
      const int cx = x + dx;
      if (cx < 0 || cx >= w)
        continue;
      const std::size_t c = std::size_t(cy) * std::size_t(w) + std::size_t(cx);
      const float d = level.distance[c];
      if (level.target[c] == 0 || d >= FillLevel::noMatch)
        continue;
      // Nearer matches count more: a distance equal to sigma weighs about 0.37, a perfect match 1.
      const double omega = std::exp(-double(d) / sigma);
      const std::int32_t m = level.match[c];
      // The patch centred at (x + dx, y + dy) maps to m, so this pixel lies at (−dx, −dy) from m.
      // A source keeps 3 pixels to every edge, which keeps the index inside the level.
      const std::size_t source = std::size_t(m - dy * w - dx);
      const float* p = level.pixel(source);
      for (int k = 0; k < count; ++k)
        sums[k] += omega * double(p[k]);
      total += omega;
    }
  }
  return total;
}

} // namespace

// Distances start at noMatch, which keeps pixels out of votes and averages until they are
// measured. The initial match 0 is a corner and never a legal source, so matches have to be set
// before measuring.
FillLevel::FillLevel(int w, int h)
    : width(w), height(h), values(pixelCount() * channels, 0.0f), hole(pixelCount(), 0),
      valid(pixelCount(), 0), sourceOK(pixelCount(), 0), target(pixelCount(), 0),
      weight(pixelCount(), 0), match(pixelCount(), 0), distance(pixelCount(), noMatch) {}

// Derives the targets, weights, sources and target bounds from hole and valid, and has to run
// again whenever either mask changes.
void prepareFillLevel(FillLevel& level) {
  const int w = level.width;
  const int h = level.height;
  const std::size_t stride = std::size_t(w) + 1;
  const std::vector<std::int32_t> holes = countTable(level.hole, w, h);
  const std::vector<std::int32_t> valids = countTable(level.valid, w, h);
  level.sources.clear();
  // The bounds start inverted, so the first target found sets all four.
  level.targetX0 = w;
  level.targetY0 = h;
  level.targetX1 = 0;
  level.targetY1 = 0;
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(y - radius, 0);
    const int y1 = std::min(y + radius + 1, h);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(x - radius, 0);
      const int x1 = std::min(x + radius + 1, w);
      const std::int32_t holeCount = windowCount(holes, stride, x0, y0, x1, y1);
      const std::int32_t validCount = windowCount(valids, stride, x0, y0, x1, y1);
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      level.target[i] = holeCount > 0;
      // The number of usable pixels in the patch, at most 49, by which patchDistance divides. In a
      // corner the window shrinks to 4 × 4, so at most 16 remain.
      level.weight[i] = std::uint8_t(validCount + holeCount);
      // A source patch must fit completely, because patchDistance reads it without bounds checks.
      // A level narrower or lower than 7 pixels therefore has no sources.
      const bool inside = x >= radius && y >= radius && x + radius < w && y + radius < h;
      level.sourceOK[i] = inside && validCount == 49;
      if (level.sourceOK[i] != 0)
        level.sources.push_back(std::int32_t(i));
      if (holeCount > 0) {
        level.targetX0 = std::min(level.targetX0, x);
        level.targetX1 = std::max(level.targetX1, x + 1);
        level.targetY0 = std::min(level.targetY0, y);
        level.targetY1 = std::max(level.targetY1, y + 1);
      }
    }
  }
  // Without a hole the bounds collapse to an empty range, and the loops over targets do nothing.
  if (level.targetX0 >= level.targetX1)
    level.targetX0 = level.targetX1 = level.targetY0 = level.targetY1 = 0;
}

// Squared colour difference per usable target pixel, summed over the channels. s must be a source;
// t may lie at an edge, where the missing pixels are skipped.
float patchDistance(const FillLevel& level, std::size_t t, std::size_t s, float bound) {
  const int w = level.width;
  const int h = level.height;
  const int x = int(t % std::size_t(w));
  const int y = int(t / std::size_t(w));
  const std::uint8_t weight = level.weight[t];
  const bool bounded = bound < FillLevel::noMatch;
  // The bound is a mean while the loop keeps a sum, so it is scaled up: a bound of 10 at weight 49
  // ends the comparison once the sum reaches 490.
  const float limit = bound * float(weight);
  float sum = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    const int ty = y + dy;
    if (ty >= 0 && ty < h) {
      const std::ptrdiff_t rowOffset = std::ptrdiff_t(dy) * w;
      for (int dx = -radius; dx <= radius; ++dx) {
        const int tx = x + dx;
        if (tx < 0 || tx >= w)
          continue;
        const std::size_t ti = std::size_t(std::ptrdiff_t(t) + rowOffset + dx);
        // Pixels that are neither hole nor valid hold nothing to compare. The weight leaves them
        // out as well, so the mean stays correct.
        if ((level.hole[ti] | level.valid[ti]) == 0)
          continue;
        const float* a = level.pixel(ti);
        const float* b = level.pixel(std::size_t(std::ptrdiff_t(s) + rowOffset + dx));
        for (int c = 0; c < FillLevel::channels; ++c) {
          const float d = a[c] - b[c];
          sum += d * d;
        }
      }
    }
    // Checked once per row to keep the inner loops free of it. Reaching the limit exactly also
    // ends the comparison, as a tie would not replace the current match.
    if (bounded && sum >= limit)
      return FillLevel::noMatch;
  }
  if (weight == 0)
    return FillLevel::noMatch;
  return sum / float(weight);
}

// Measures without a bound, since the stored value must be the full distance and not an early
// noMatch.
void measureFillDistances(FillLevel& level) {
  forEachFillBand(level, [&level](int, std::size_t first, std::size_t end) {
    const int y0 = std::max(int(first), level.targetY0);
    const int y1 = std::min(int(end), level.targetY1);
    for (int y = y0; y < y1; ++y)
      for (int x = level.targetX0; x < level.targetX1; ++x) {
        const std::size_t t = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
        if (level.target[t] != 0)
          level.distance[t] =
              patchDistance(level, t, std::size_t(level.match[t]), FillLevel::noMatch);
      }
  });
}

void runPatchMatch(FillLevel& level, int iterations, std::uint32_t seed) {
  std::vector<std::int32_t> snapshot(level.pixelCount());
  for (int i = 0; i < iterations; ++i) {
    // Taken before every pass, so that rows of other bands are seen as they stood when the pass
    // began.
    std::copy(level.match.begin(), level.match.end(), snapshot.begin());
    const std::uint32_t iterationSeed = seed + std::uint32_t(i) * 0x632be5abu;
    // Even passes carry matches right and down, odd ones left and up, so good matches reach the
    // hole from all sides.
    const int d = i % 2 == 0 ? 1 : -1;
    forEachFillBand(level, [&](int band, std::size_t first, std::size_t end) {
      const std::uint32_t r = iterationSeed ^ 0x85ebca6bu ^ (std::uint32_t(band) * 0x9e3779b9u);
      improveBand(level, snapshot, d, r, int(first), int(end));
    });
    // Voting changes the hole colours and so makes the stored distances stale. Without measuring
    // again, the next pass would compare new candidates with outdated values.
    voteFillLevel(level, 1.0);
    measureFillDistances(level);
  }
}

void voteFillLevel(FillLevel& level, double sharpness) {
  // Computed once before the bands start, so they share the same sigma. The added 1 keeps it
  // positive when all matches are perfect; a mean of 4 gives 9 at sharpness 1 and 3 at sharpness
  // 3, where near matches dominate more.
  const double sigma = (2.0 * meanDistance(level) + 1.0) / sharpness;
  forEachFillBand(level, [&level, sigma](int, std::size_t first, std::size_t end) {
    const int y0 = std::max(int(first), level.targetY0);
    const int y1 = std::min(int(end), level.targetY1);
    for (int y = y0; y < y1; ++y)
      for (int x = level.targetX0; x < level.targetX1; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
        if (level.hole[i] == 0)
          continue;
        double sums[FillLevel::channels] = {};
        const double total = gatherMatches(level, x, y, sigma, FillLevel::channels, sums);
        // With no usable match around it, the pixel keeps its previous colour instead of being
        // divided by zero.
        if (!(total > 0))
          continue;
        float* p = level.pixel(i);
        for (int c = 0; c < FillLevel::channels; ++c)
          p[c] = float(sums[c] / total);
      }
  });
}

// Compares the real pixels beside the hole with what the matches would put there, and spreads that
// difference across the hole so that the fill meets its surroundings without a step.
void blendFillSeams(FillLevel& level) {
  const int w = level.width;
  const int h = level.height;
  const double tau = 2.0 * meanDistance(level) + 1.0;
  std::vector<std::uint8_t> labels(level.pixelCount(), membraneExcluded);
  std::vector<float> grid(level.pixelCount() * 4, 0.0f);
  double fixedSum[4] = {};
  std::size_t fixedCount = 0;
  // Hole pixels lie inside the target bounds, their neighbours one pixel
  // further out at most.
  const int y0 = std::max(level.targetY0 - 1, 0);
  const int y1 = std::min(level.targetY1 + 1, h);
  const int x0 = std::max(level.targetX0 - 1, 0);
  const int x1 = std::min(level.targetX1 + 1, w);
  const auto besideHole = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if ((dx != 0 || dy != 0) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
            level.hole[std::size_t(ny) * std::size_t(w) + std::size_t(nx)] != 0)
          return true;
      }
    return false;
  };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (level.hole[i] != 0) {
        labels[i] = membraneUnknown;
        continue;
      }
      // Only valid pixels touching the hole, diagonals included, can anchor the correction; the
      // rest keep the excluded label.
      if (level.valid[i] == 0 || !besideHole(x, y))
        continue;
      double prediction[4] = {};
      const double total = gatherMatches(level, x, y, tau, 4, prediction);
      if (!(total > 0))
        continue;
      labels[i] = membraneFixed;
      const float* own = level.pixel(i);
      for (int c = 0; c < 4; ++c) {
        // The correction this border pixel asks for: an own value of 120 against a predicted 110
        // gives +10, which brightens the fill near it.
        grid[4 * i + std::size_t(c)] = float(double(own[c]) - prediction[c] / total);
        fixedSum[c] += grid[4 * i + std::size_t(c)];
      }
      ++fixedCount;
    }
  // Without a border pixel to compare with there is nothing to correct, and the voted colours
  // stay.
  if (fixedCount == 0)
    return;
  // Hole cells start from the mean correction instead of 0, so the solver begins with the overall
  // colour shift already in place.
  float start[4];
  for (int c = 0; c < 4; ++c)
    start[c] = float(fixedSum[c] / double(fixedCount));
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == membraneUnknown)
      std::copy(start, start + 4, grid.begin() + std::ptrdiff_t(4 * i));
  solveMembrane(grid.data(), labels.data(), w, h);
  // The correction is added to hole pixels only, and only to their first four floats; the border
  // pixels that anchored it keep their values.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (level.hole[i] != 0) {
      float* p = level.pixel(i);
      for (int c = 0; c < 4; ++c)
        p[c] += grid[4 * i + std::size_t(c)];
    }
}

} // namespace velmora
