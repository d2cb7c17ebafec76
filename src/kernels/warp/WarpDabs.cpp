/*
 * Applies brush dabs that drag the colours of a bitmap of 4-byte pixels along a stroke, in place.
 * A smudge starts with warpPickUp, which copies the pixels under the brush into the caller's float
 * buffer; warpSmudge then blends that buffer into the bitmap and updates it from dab to dab.
 * warpPushDab needs no pick-up: it snapshots the area around the dab and resamples it, shifted by
 * the stroke's movement.
 */
#include "kernels/warp/WarpDabs.h"

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace velmora {

namespace {

/// No dab visits a wider square: far beyond any brush the program offers.
constexpr int largestRadius = 4096;
/// Centres farther out than this are off any bitmap by far.
constexpr double farthestCentre = 1e9;

/// Dabs of at least this many pixels run their rows in parallel bands;
/// smaller ones cost less on the calling thread than waking the pool.
constexpr std::size_t bandedDab = std::size_t(1) << 16;

/// Calls row(i) for i in [0, rows), in row bands when the dab is large.
/// Every row writes only its own pixels and reads only its own carried
/// elements or the snapshot.
template <typename Row> void forEachDabRow(std::size_t rows, std::size_t pixels, const Row& row) {
  if (pixels < bandedDab) {
    for (std::size_t i = 0; i < rows; ++i)
      row(i);
    return;
  }
  forEachRow(rows, row);
}

bool usable(const WarpBitmap& bitmap, const WarpBrush& brush) {
  // radius() reports anything over the limit as largestRadius + 1, so this comparison turns
  // oversized brushes away before a buffer is sized from them.
  return bitmap.pixels && bitmap.width > 0 && bitmap.height > 0 && std::isfinite(brush.diameter) &&
         brush.diameter > 0 && brush.radius() <= largestRadius && std::isfinite(brush.hardness) &&
         std::isfinite(brush.strength);
}

bool usableCentre(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < farthestCentre &&
         std::fabs(y) < farthestCentre;
}

std::uint8_t storedByte(float value) {
  // The clamp precedes the conversion because a float outside the byte range has no defined
  // result; a strength above 1 can overshoot to 270, say, stored as 255.
  return std::uint8_t(std::clamp(std::round(value), 0.0f, 255.0f));
}

} // namespace

int WarpBrush::radius() const {
  if (!(diameter > 0) || !std::isfinite(diameter))
    return 0;
  // Capped while still a float, as a huge diameter would not fit an int. A diameter of 5 gives 3.
  return int(std::min(std::ceil(diameter / 2.0f), float(largestRadius + 1)));
}

float WarpBrush::weight(int dx, int dy) const {
  const float fx = float(dx);
  const float fy = float(dy);
  const float u = std::sqrt(fx * fx + fy * fy) / (diameter / 2.0f);
  if (u >= 1.0f)
    return 0.0f;
  if (u <= hardness)
    return 1.0f;
  // Here hardness < u < 1, so the divisor is positive. With diameter 8, hardness 0.5 and dx = 3,
  // dy = 0, u is 0.75, t is 0.5 and the weight 0.5.
  const float t = (1.0f - u) / (1.0f - hardness);
  return t * t * (3.0f - 2.0f * t);
}

void warpPickUp(const WarpBitmap& bitmap, const WarpBrush& brush, double x, double y,
                std::vector<float>& carried) {
  if (!usable(bitmap, brush) || !usableCentre(x, y))
    return;
  const int r = brush.radius();
  const std::size_t side = std::size_t(2 * r + 1);
  try {
    // Cells beyond the bitmap's edge stay 0, and warpSmudge blends that 0 in once the dab has
    // carried them over the bitmap.
    carried.assign(side * side * 4, 0.0f);
  } catch (const std::bad_alloc&) {
    // An empty buffer fails the size check in warpSmudge, so later dabs do nothing until a pick-up
    // succeeds.
    carried.clear();
    return;
  }
  const auto cx = std::int64_t(std::round(x));
  const auto cy = std::int64_t(std::round(y));
  const std::size_t rowBytes = std::size_t(bitmap.width) * 4;
  for (std::size_t gy = 0; gy < side; ++gy) {
    const std::int64_t py = cy + std::int64_t(gy) - r;
    if (py < 0 || py >= bitmap.height)
      continue;
    for (std::size_t gx = 0; gx < side; ++gx) {
      const std::int64_t px = cx + std::int64_t(gx) - r;
      if (px < 0 || px >= bitmap.width)
        continue;
      const std::uint8_t* pixel = bitmap.pixels + std::size_t(py) * rowBytes + std::size_t(px) * 4;
      float* into = carried.data() + (gy * side + gx) * 4;
      for (int k = 0; k < 4; ++k)
        into[k] = float(pixel[k]);
    }
  }
}

void warpSmudge(const WarpBitmap& bitmap, const WarpBrush& brush, double x, double y,
                std::vector<float>& carried) {
  if (!usable(bitmap, brush) || !usableCentre(x, y))
    return;
  const int r = brush.radius();
  const std::size_t side = std::size_t(2 * r + 1);
  // Cells line up with this dab only if the pick-up used the same radius; radius 3 needs 7 × 7 × 4
  // = 196 floats.
  if (carried.size() != side * side * 4)
    return;
  const auto cx = std::int64_t(std::round(x));
  const auto cy = std::int64_t(std::round(y));
  const std::size_t rowBytes = std::size_t(bitmap.width) * 4;
  const float strength = brush.strength;
  forEachDabRow(side, side * side, [&](std::size_t gy) {
    const std::int64_t py = cy + std::int64_t(gy) - r;
    if (py < 0 || py >= bitmap.height)
      return;
    std::uint8_t* row = bitmap.pixels + std::size_t(py) * rowBytes;
    for (std::size_t gx = 0; gx < side; ++gx) {
      const std::int64_t px = cx + std::int64_t(gx) - r;
      if (px < 0 || px >= bitmap.width)
        continue;
      const float w = brush.weight(int(gx) - r, int(gy) - r);
      if (!(w > 0.0f))
        continue;
      std::uint8_t* pixel = row + std::size_t(px) * 4;
      float* carry = carried.data() + (gy * side + gx) * 4;
      for (int k = 0; k < 4; ++k) {
        const float o = float(pixel[k]);
        // At w = 1 and strength 0.5, a carried 200 over a pixel of 100 gives 150 for both; over a
        // 50 at the next dab it gives 100. The carried value stays unrounded, so rounding errors
        // do not build up along the stroke.
        const float p = w * (carry[k] - o) * strength + o;
        pixel[k] = storedByte(p);
        carry[k] = p;
      }
    }
  });
}

void warpPushDab(const WarpBitmap& bitmap, const WarpBrush& brush, double ax, double ay, double bx,
                 double by, std::vector<float>& scratch) {
  if (!usable(bitmap, brush) || !usableCentre(ax, ay) || !usableCentre(bx, by))
    return;
  const float moveX = float(bx - ax) * brush.strength;
  const float moveY = float(by - ay) * brush.strength;
  const float longest = std::max(std::fabs(moveX), std::fabs(moveY));
  if (!(longest < float(farthestCentre)))
    return;
  const int r = brush.radius();
  // Weights never exceed 1, so a sample lies at most `longest` from its pixel on either axis; the
  // extra 2 leaves room for the neighbour that interpolation reads. A move of 3.4 gives 6.
  const std::int64_t margin = std::int64_t(std::ceil(longest)) + 2;
  const auto cx = std::int64_t(std::round(bx));
  const auto cy = std::int64_t(std::round(by));
  const std::int64_t x0 = std::max<std::int64_t>(0, cx - r - margin);
  const std::int64_t x1 = std::min<std::int64_t>(bitmap.width - 1, cx + r + margin);
  const std::int64_t y0 = std::max<std::int64_t>(0, cy - r - margin);
  const std::int64_t y1 = std::min<std::int64_t>(bitmap.height - 1, cy + r + margin);
  if (x1 < x0 || y1 < y0)
    return;
  const std::int64_t windowWidth = x1 - x0 + 1;
  const std::int64_t windowHeight = y1 - y0 + 1;
  const std::size_t needed = std::size_t(windowWidth) * std::size_t(windowHeight) * 4;
  // The buffer only grows, so a stroke can reuse it; stale values do no harm because the window's
  // part is overwritten below.
  if (scratch.size() < needed) {
    try {
      scratch.assign(needed, 0.0f);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  const std::size_t rowBytes = std::size_t(bitmap.width) * 4;
  const std::size_t windowRow = std::size_t(windowWidth) * 4;
  // The copy must be complete before the first pixel is written: reading the bitmap itself would
  // pick up pixels this dab has already moved.
  forEachDabRow(std::size_t(windowHeight), needed / 4, [&](std::size_t wy) {
    const std::uint8_t* from =
        bitmap.pixels + (std::size_t(y0) + wy) * rowBytes + std::size_t(x0) * 4;
    float* into = scratch.data() + wy * windowRow;
    for (std::size_t i = 0; i < windowRow; ++i)
      into[i] = float(from[i]);
  });

  const float* snapshot = scratch.data();
  const std::size_t side = std::size_t(2 * r + 1);
  forEachDabRow(side, side * side, [&](std::size_t gy) {
    const std::int64_t y = cy + std::int64_t(gy) - r;
    if (y < y0 || y > y1)
      return;
    std::uint8_t* row = bitmap.pixels + std::size_t(y) * rowBytes;
    for (std::size_t gx = 0; gx < side; ++gx) {
      const std::int64_t x = cx + std::int64_t(gx) - r;
      if (x < x0 || x > x1)
        continue;
      const float w = brush.weight(int(gx) - r, int(gy) - r);
      if (!(w > 0.0f))
        continue;
      // Each pixel looks back against the movement: with moveX = 8 and w = 0.5 it takes the colour
      // 4 pixels to its left. The margin means the clamp acts only at the bitmap's edges, where
      // the border colour repeats.
      const float sx = std::clamp(float(x - x0) - moveX * w, 0.0f, float(windowWidth - 1));
      const float sy = std::clamp(float(y - y0) - moveY * w, 0.0f, float(windowHeight - 1));
      // Stopping at the last but one column keeps the right-hand neighbour inside the window: at
      // width 10, sx = 9 gives ix = 8 and fx = 1, which is exactly the last column.
      const std::int64_t ix = std::min<std::int64_t>(windowWidth - 2, std::int64_t(std::floor(sx)));
      const std::int64_t iy =
          std::min<std::int64_t>(windowHeight - 2, std::int64_t(std::floor(sy)));
      // A window one pixel wide or high has no second sample to blend with; the index is then -1
      // and the pixel keeps its value.
      if (ix < 0 || iy < 0)
        continue;
      const float fx = sx - float(ix);
      const float fy = sy - float(iy);
      const float* s00 = snapshot + std::size_t(iy) * windowRow + std::size_t(ix) * 4;
      const float* s10 = s00 + 4;
      const float* s01 = s00 + windowRow;
      const float* s11 = s01 + 4;
      std::uint8_t* pixel = row + std::size_t(x) * 4;
      for (int k = 0; k < 4; ++k) {
        const float top = s00[k] + fx * (s10[k] - s00[k]);
        const float bottom = s01[k] + fx * (s11[k] - s01[k]);
        pixel[k] = storedByte(top + fy * (bottom - top));
      }
    }
  });
}

} // namespace velmora
