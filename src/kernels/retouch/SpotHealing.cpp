/*
 * Removes a painted blemish from an image. healSpot checks its input, finds the bounds of the
 * paint and picks a method: healByFill, or healByMembrane, which also takes over when the fill
 * finds no source. The membrane path labels a ring of unpainted pixels around the blemish, may
 * look for a similar patch nearby with findPatchOffset, and lets solveMembrane carry the ring's
 * values smoothly inwards. Both paths end in blendPixel, weighted by mask and opacity. The ring is
 * only read, so its labels and sums stay valid while the blemish is written.
 */
#include "kernels/retouch/SpotHealing.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/ContentAwareFill.h"
#include "kernels/retouch/MembraneSolver.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace velmora {

namespace {

using retouch::clampTo;
using retouch::hash32;
using retouch::roundAway;
using retouch::unitDraw;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double pi = 3.14159265358979323846;

struct Offset {
  int dx = 0;
  int dy = 0;
};

int regionWidth(const PixelBounds& b) {
  return b.x1 - b.x0;
}
int regionHeight(const PixelBounds& b) {
  return b.y1 - b.y0;
}

/// Blends `target` into pixel `p` by f: alpha first, colour then limited to
/// the new alpha; halves away from zero.
void blendPixel(std::uint8_t* p, const double target[4], double f) {
  const double a = roundAway(clampTo(p[3] + (target[3] - p[3]) * f, 0.0, 255.0));
  for (int c = 0; c < 3; ++c)
    p[c] = std::uint8_t(roundAway(clampTo(p[c] + (target[c] - p[c]) * f, 0.0, a)));
  p[3] = std::uint8_t(a);
}

/// Content-aware mode: the fill runs in place (it writes nothing when it
/// fails or finds no source), then every painted pixel is blended from the
/// saved original towards it. False when there was no source.
bool healByFill(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height,
                std::size_t rowBytes, const PixelBounds& spot, std::uint32_t seed, double opacity) {
  const std::size_t w = std::size_t(regionWidth(spot));
  // The fill overwrites the pixels, so the originals of the bounding box are saved before it runs.
  std::vector<std::uint8_t> original(4 * w * std::size_t(regionHeight(spot)));
  for (int y = spot.y0; y < spot.y1; ++y)
    std::copy_n(rowAt(pixels, rowBytes, std::size_t(y)) + 4 * spot.x0, 4 * w,
                original.begin() + std::ptrdiff_t(4 * w * std::size_t(y - spot.y0)));
  if (synthesizeFill(pixels, rowBytes, mask, std::size_t(width), width, height, seed) ==
      FillResult::noSource)
    return false;
  for (int y = spot.y0; y < spot.y1; ++y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    const std::uint8_t* before = original.data() + 4 * w * std::size_t(y - spot.y0);
    for (int x = spot.x0; x < spot.x1; ++x) {
      const std::uint8_t m = mask[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      if (m == 0)
        continue;
      std::uint8_t* p = row + 4 * x;
      const double f = m / 255.0 * opacity;
      // The filled colour must be taken before the original is put back over it. The original
      // returns even when f is 0, so opacity 0 leaves the image as it was.
      const double filled[4] = {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
      std::copy_n(before + 4 * (x - spot.x0), 4, p);
      if (f > 0)
        blendPixel(p, filled, f);
    }
  }
  return true;
}

/// The labels of the region: 2 = blemish, 1 = ring (within Chebyshev
/// distance `margin` of a blemish pixel), 0 = other; found with row and then
/// column prefix counts. Returns the number of ring pixels.
std::size_t labelRegion(const std::uint8_t* mask, int width, const PixelBounds& region, int margin,
                        std::vector<std::uint8_t>& labels) {
  const int w = regionWidth(region);
  const int h = regionHeight(region);
  std::vector<std::uint8_t> marked(labels.size(), 0);
  // Serves the rows first and the columns later, hence the longer side plus one for the leading
  // zero.
  std::vector<std::int32_t> counts(std::size_t(std::max(w, h)) + 1);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = mask + std::size_t(region.y0 + y) * std::size_t(width) + region.x0;
    counts[0] = 0;
    for (int x = 0; x < w; ++x) {
      labels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = row[x] != 0 ? membraneUnknown : 0;
      counts[std::size_t(x) + 1] = counts[std::size_t(x)] + (row[x] != 0);
    }
    for (int x = 0; x < w; ++x) {
      // The paint inside a window is the difference of two prefix counts, whatever the margin: at
      // margin 2, x = 10 covers cells 8 to 12 as counts[13] − counts[8].
      const int lo = std::max(x - margin, 0);
      const int hi = std::min(x + margin + 1, w);
      marked[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          counts[std::size_t(hi)] - counts[std::size_t(lo)] > 0;
    }
  }
  std::size_t ring = 0;
  for (int x = 0; x < w; ++x) {
    counts[0] = 0;
    // Counts `marked`, not `labels`, so pixels that become ring during this pass do not widen the
    // ring further.
    for (int y = 0; y < h; ++y)
      counts[std::size_t(y) + 1] =
          counts[std::size_t(y)] + marked[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    for (int y = 0; y < h; ++y) {
      std::uint8_t& label = labels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      const int lo = std::max(y - margin, 0);
      const int hi = std::min(y + margin + 1, h);
      if (label == 0 && counts[std::size_t(hi)] - counts[std::size_t(lo)] > 0) {
        label = membraneFixed;
        ++ring;
      }
    }
  }
  return ring;
}

/// The proximity search: 48 offsets on two rings around the region, then the
/// 7 × 7 offsets around the best; none when no offset scores.
std::optional<Offset> findPatchOffset(const std::uint8_t* pixels, std::size_t rowBytes,
                                      const HealingRing& ring) {
  const int w = regionWidth(ring.region);
  const int h = regionHeight(ring.region);
  constexpr double factors[2] = {1.05, 1.35};
  Offset best;
  double bestPenalised = infinity;
  double bestScore = infinity;
  for (int k = 0; k < 2; ++k) {
    // Makes a patch on the farther ring score below 1 / 1.6 = 0.625 of the best nearer one before
    // it is preferred.
    const double penalty = 1.0 + 0.6 * k;
    for (int l = 0; l < 24; ++l) {
      // Steps of 15 degrees, stretched to the region's width and height.
      const double theta = l * pi / 12.0;
      const int dx = int(roundAway(std::cos(theta) * factors[k] * w));
      const int dy = int(roundAway(std::sin(theta) * factors[k] * h));
      // Such a patch would overlap the region. In a 40 × 40 region, 45 degrees gives (30, 30) on
      // the first ring and (38, 38) on the second, so both are skipped, while 0 degrees gives (42,
      // 0) and is scored.
      if (std::abs(dx) < w && std::abs(dy) < h)
        continue;
      const double score = patchOffsetScore(pixels, rowBytes, ring, dx, dy);
      if (penalty * score < bestPenalised) {
        bestPenalised = penalty * score;
        bestScore = score;
        best = {dx, dy};
      }
    }
  }
  if (!(bestPenalised < infinity))
    return std::nullopt;
  // The centre of the fine search is kept apart because `best` changes inside the loops. From here
  // plain scores are compared, without the distance penalty; offsets that overlap or leave the
  // image score infinity and cannot win.
  const Offset coarse = best;
  for (int dy = coarse.dy - 3; dy <= coarse.dy + 3; ++dy)
    for (int dx = coarse.dx - 3; dx <= coarse.dx + 3; ++dx) {
      const double score = patchOffsetScore(pixels, rowBytes, ring, dx, dy);
      if (score < bestScore) {
        bestScore = score;
        best = {dx, dy};
      }
    }
  return best;
}

/// Create texture and proximity match.
void healByMembrane(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height,
                    std::size_t rowBytes, const PixelBounds& spot, bool proximity,
                    std::uint32_t seed, double opacity) {
  // An eighth of the longer side, between 2 and 16: a spot of 40 × 24 gets 5, one of 10 × 10 gets
  // 2 and one of 200 × 200 gets 16.
  const int margin = std::clamp(std::max(regionWidth(spot), regionHeight(spot)) / 8, 2, 16);
  const PixelBounds region{std::max(spot.x0 - margin, 0), std::max(spot.y0 - margin, 0),
                           std::min(spot.x1 + margin, width), std::min(spot.y1 + margin, height)};
  const int w = regionWidth(region);
  const int h = regionHeight(region);
  const std::size_t cells = std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> labels(cells);
  std::vector<float> grid(4 * cells, 0.0f);
  const std::size_t ringCount = labelRegion(mask, width, region, margin, labels);
  // Happens only when the paint covers the whole image. There is then nothing to heal from, the
  // pixels stay unchanged, and the divisions by `ringCount` below are avoided.
  if (ringCount == 0)
    return;
  const HealingRing ring{labels.data(), region, width, height};
  // Stays empty for create texture, and also when no patch scored; proximity match then falls back
  // to grain.
  std::optional<Offset> offset;
  if (proximity)
    offset = findPatchOffset(pixels, rowBytes, ring);

  const auto pixelAt = [&](int x, int y) {
    return rowAt(pixels, rowBytes, std::size_t(y)) + 4 * x;
  };
  double ringSum[4] = {};
  double energy[3] = {};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (labels[i] != membraneFixed)
        continue;
      const int ix = region.x0 + x;
      const int iy = region.y0 + y;
      const std::uint8_t* p = pixelAt(ix, iy);
      for (int c = 0; c < 4; ++c) {
        float v = float(p[c]);
        // With a patch, the membrane carries the difference between ring and patch instead of the
        // colour. If the ring is 120 and the patch 100 there, the correction is 20, and a patch
        // pixel of 90 inside becomes 110, so the copy joins the surroundings without a seam.
        if (offset)
          v -= float(pixelAt(ix + offset->dx, iy + offset->dy)[c]);
        grid[4 * i + std::size_t(c)] = v;
        ringSum[c] += v;
      }
      if (offset)
        continue;
      // The ring's own grain: each pixel against its unpainted edge
      // neighbours (the blemish being removed is no part of it).
      const int next[4][2] = {{ix - 1, iy}, {ix + 1, iy}, {ix, iy - 1}, {ix, iy + 1}};
      double neighbours[3] = {};
      int n = 0;
      for (const auto& q : next)
        if (q[0] >= 0 && q[1] >= 0 && q[0] < width && q[1] < height &&
            mask[std::size_t(q[1]) * std::size_t(width) + std::size_t(q[0])] == 0) {
          for (int c = 0; c < 3; ++c)
            neighbours[c] += pixelAt(q[0], q[1])[c];
          ++n;
        }
      if (n == 0)
        continue;
      for (int c = 0; c < 3; ++c) {
        // The deviation from the neighbours' mean measures fine texture only; a slow gradient
        // mostly cancels out.
        const double d = p[c] - neighbours[c] / n;
        energy[c] += d * d;
      }
    }
  // The mean of the ring is the starting value solveMembrane requires in each unknown cell. Cells
  // labelled 0 keep their zeros, which the solver does not read.
  float start[4];
  for (int c = 0; c < 4; ++c)
    start[c] = float(ringSum[c] / double(ringCount));
  for (std::size_t i = 0; i < cells; ++i)
    if (labels[i] == membraneUnknown)
      std::copy(start, start + 4, grid.begin() + std::ptrdiff_t(4 * i));
  solveMembrane(grid.data(), labels.data(), w, h);

  double spread[3];
  // Grain strength for each channel, 0.9 of the root mean square deviation. It is used only
  // without a patch.
  for (int c = 0; c < 3; ++c)
    spread[c] = 0.9 * std::sqrt(energy[c] / double(ringCount));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (labels[i] != membraneUnknown)
        continue;
      const int ix = region.x0 + x;
      const int iy = region.y0 + y;
      const double f =
          mask[std::size_t(iy) * std::size_t(width) + std::size_t(ix)] / 255.0 * opacity;
      const float* s = grid.data() + 4 * i;
      double target[4];
      if (offset) {
        // No bounds check is needed: an accepted offset has a finite score, which means the whole
        // shifted region is inside the image. It does not overlap the region either, so no source
        // pixel is painted or has been written by this loop.
        const std::uint8_t* source = pixelAt(ix + offset->dx, iy + offset->dy);
        for (int c = 0; c < 4; ++c)
          target[c] = double(source[c]) + double(s[c]);
      } else {
        // Keyed by the position in the image, so the same seed gives the same grain wherever the
        // region starts. `maxPixels` keeps the index from wrapping.
        const std::uint32_t index = std::uint32_t(iy) * std::uint32_t(width) + std::uint32_t(ix);
        const std::uint32_t hashed = hash32(hash32(index) ^ seed);
        const double u1 = unitDraw(hash32(hashed));
        const double u2 = unitDraw(hash32(hashed ^ retouch::boxMullerSalt));
        // Box–Muller turns two uniform draws into one normal one. u1 is below 1, so the logarithm
        // stays finite, and |n| is at most about 5.8. The three colours share `n`, scaled by their
        // own spread; alpha gets no grain.
        const double n = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * pi * u2);
        for (int c = 0; c < 3; ++c)
          target[c] = double(s[c]) + n * spread[c];
        target[3] = double(s[3]);
      }
      blendPixel(pixelAt(ix, iy), target, f);
    }
}

} // namespace

PixelBounds maskBounds(const std::uint8_t* mask, int width, int height, std::size_t rowBytes) {
  retouch::checkMask(mask, width, height, rowBytes);
  // Starts inside out so that the first painted pixel sets all four sides. The upper ends are
  // exclusive: a single pixel at (5, 7) gives x 5 to 6 and y 7 to 8. Rows are visited in order, so
  // y1 needs no maximum.
  PixelBounds b{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = mask + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x)
      if (row[x] != 0) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x + 1);
        b.y0 = std::min(b.y0, y);
        b.y1 = y + 1;
      }
  }
  return b.empty() ? PixelBounds{} : b;
}

// Mean squared difference between the ring and its shifted copy, summed over the four channels and
// divided by ring pixels: a difference of 2 in each channel scores 16. Infinity marks an offset
// that cannot be used.
double patchOffsetScore(const std::uint8_t* pixels, std::size_t rowBytes, const HealingRing& ring,
                        int dx, int dy) {
  const int w = regionWidth(ring.region);
  const int h = regionHeight(ring.region);
  if (std::abs(dx) < w && std::abs(dy) < h)
    return infinity;
  // The whole region has to fit, not just the ring, because healByMembrane also copies the patch
  // pixels under the blemish.
  if (ring.region.x0 + dx < 0 || ring.region.y0 + dy < 0 || ring.region.x1 + dx > ring.imageWidth ||
      ring.region.y1 + dy > ring.imageHeight)
    return infinity;
  double sum = 0;
  std::size_t count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (ring.labels[std::size_t(y) * std::size_t(w) + std::size_t(x)] != membraneFixed)
        continue;
      const int ix = ring.region.x0 + x;
      const int iy = ring.region.y0 + y;
      const std::uint8_t* a = rowAt(pixels, rowBytes, std::size_t(iy)) + 4 * ix;
      const std::uint8_t* b = rowAt(pixels, rowBytes, std::size_t(iy + dy)) + 4 * (ix + dx);
      for (int c = 0; c < 4; ++c) {
        const double d = double(a[c]) - double(b[c]);
        sum += d * d;
      }
      ++count;
    }
  return count == 0 ? infinity : sum / double(count);
}

void healSpot(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height,
              std::size_t rowBytes, SpotHealingMode mode, std::uint32_t seed, float opacity) {
  retouch::checkImage(pixels, width, height, rowBytes);
  retouch::checkMask(mask, width, height, std::size_t(width));
  const int modeIndex = int(mode);
  // Written as a negated range so that a NaN opacity, which fails both comparisons, is rejected
  // too.
  if (modeIndex < 0 || modeIndex > 2 || !(opacity >= 0.0f && opacity <= 1.0f))
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return;
  // The mask is tightly packed, one byte a pixel with rows `width` apart, whatever `rowBytes` the
  // image has.
  const PixelBounds spot = maskBounds(mask, width, height, std::size_t(width));
  if (spot.empty())
    return;
  retouch::withKernelMemory([&] {
    // When the fill reports no source, control falls through to the membrane with grain, since the
    // mode is not proximity match.
    if (mode == SpotHealingMode::contentAware &&
        healByFill(pixels, mask, width, height, rowBytes, spot, seed, opacity))
      return;
    healByMembrane(pixels, mask, width, height, rowBytes, spot,
                   mode == SpotHealingMode::proximityMatch, seed, opacity);
  });
}

} // namespace velmora
