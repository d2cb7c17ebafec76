/*
 * Tests the brush weight, the smudge and the liquify push on bitmaps whose pixels vary in every
 * channel, so a shifted or swapped sample shows up. The push is compared byte for byte with a
 * plain reference that works pixel by pixel from an untouched copy. The smudge is checked as a
 * pair of calls: picking up fills a buffer of floats, and laying down reads and updates it, so
 * both need a brush of the same radius. The last test follows the size of the scratch buffer from
 * one push to the next.
 */
#include "kernels/warp/WarpDabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// Premultiplied pixels that differ from their neighbours in every channel.
Bytes pattern(int width, int height) {
  Bytes pixels(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t((y * width + x) * 4)];
      // Alpha lies in 128–255, and taking each colour modulo alpha + 1 keeps it at or below alpha.
      // Pixel (20, 10) gets alpha 128 + 170 % 128 = 170 and red 310 % 171 = 139.
      const int alpha = 128 + (x * 7 + y * 3) % 128;
      p[0] = std::uint8_t((x * 13 + y * 5) % (alpha + 1));
      p[1] = std::uint8_t((x * 3 + y * 11) % (alpha + 1));
      p[2] = std::uint8_t((x * y) % (alpha + 1));
      p[3] = std::uint8_t(alpha);
    }
  return pixels;
}

std::uint8_t channel(const Bytes& pixels, int width, int x, int y, int k) {
  return pixels[std::size_t((y * width + x) * 4 + k)];
}

// The distance is taken as a share u of the radius: 1 up to the hardness, 0 from the rim on, and a
// smoothstep between. The rim test comes first, so a hardness of 1 never reaches the division by 1
// − hardness. For diameter 8, hardness 0 and dx = 2, u and t are 0.5 and the weight is 0.25 × 2 =
// 0.5.
float ruleWeight(int dx, int dy, float diameter, float hardness) {
  const float u = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy)) / (diameter / 2.0f);
  if (u >= 1.0f)
    return 0.0f;
  if (u <= hardness)
    return 1.0f;
  const float t = (1.0f - u) / (1.0f - hardness);
  return t * t * (3.0f - 2.0f * t);
}

/// The liquify dab by its rule, one pixel at a time, on a copy.
Bytes pushedByRule(const Bytes& before, int width, int height, const WarpBrush& brush, double ax,
                   double ay, double bx, double by) {
  // Samples are read from the picture as it was and written to a copy; reading from the copy would
  // let pixels already moved be moved again.
  Bytes after = before;
  const float mx = float(bx - ax) * brush.strength;
  const float my = float(by - ay) * brush.strength;
  const int r = int(std::ceil(brush.diameter / 2.0f));
  // The window reaches past the disc by the longer travel, rounded up, plus 2. In the small push,
  // travel is (3.5, −0.75), so g = 4 + 2 = 6; with r = 6 and the centre rounded to (19, 14), the
  // window spans columns 7–31 and rows 2–26.
  const int g = int(std::ceil(std::max(std::fabs(mx), std::fabs(my)))) + 2;
  const int cx = int(std::round(bx)), cy = int(std::round(by));
  const int x0 = std::max(0, cx - r - g), x1 = std::min(width - 1, cx + r + g);
  const int y0 = std::max(0, cy - r - g), y1 = std::min(height - 1, cy + r + g);
  if (x1 < x0 || y1 < y0)
    return after;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  auto s = [&](int i, int j, int k) { return float(channel(before, width, x0 + i, y0 + j, k)); };
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int x = cx + dx, y = cy + dy;
      const float weight = ruleWeight(dx, dy, brush.diameter, brush.hardness);
      if (x < x0 || x > x1 || y < y0 || y > y1 || !(weight > 0))
        continue;
      // Colour is pulled from behind: a pixel takes what lay one weighted travel back, so the
      // picture moves along with the brush. Samples beyond the window are clamped to its edge.
      const float sx = std::clamp(float(x - x0) - mx * weight, 0.0f, float(w - 1));
      const float sy = std::clamp(float(y - y0) - my * weight, 0.0f, float(h - 1));
      // Bilinear sampling needs a right and a lower neighbour. At the far edge sx = w − 1, so ix
      // stops at w − 2 and fx becomes 1. A window one pixel wide gives ix = −1 and the pixel is
      // left alone.
      const int ix = std::min(w - 2, int(std::floor(sx)));
      const int iy = std::min(h - 2, int(std::floor(sy)));
      if (ix < 0 || iy < 0)
        continue;
      const float fx = sx - float(ix), fy = sy - float(iy);
      for (int k = 0; k < 4; ++k) {
        const float top = s(ix, iy, k) + fx * (s(ix + 1, iy, k) - s(ix, iy, k));
        const float bottom = s(ix, iy + 1, k) + fx * (s(ix + 1, iy + 1, k) - s(ix, iy + 1, k));
        after[std::size_t((y * width + x) * 4 + k)] =
            std::uint8_t(std::clamp(std::round(top + fy * (bottom - top)), 0.0f, 255.0f));
      }
    }
  return after;
}

} // namespace

TEST(WarpDabsTest, WeightFallsOffOverTheSoftPartOfTheRadius) {
  struct Case {
    const char* name;
    float diameter, hardness;
    int dx, dy;
    float weight;
  };
  const Case cases[] = {
      {"centre", 10, 0, 0, 0, 1},
      {"on the rim", 10, 0.5f, 5, 0, 0},
      {"beyond the rim", 10, 0.98f, 4, 4, 0},
      {"inside the hard part", 100, 0.98f, 49, 0, 1},
      {"in the last 2 % of the radius", 200, 0.98f, 99, 0, 0.5f},
      {"halfway down a soft tip", 8, 0, 2, 0, 0.5f},
  };
  // For the row in the last 2 %, u = 99 / 100 and t = 0.01 / 0.02 = 0.5, hence weight 0.5. The
  // tolerance absorbs the rounding of 0.98 as a float.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WarpBrush brush{c.diameter, c.hardness, 1};
    EXPECT_NEAR(brush.weight(c.dx, c.dy), c.weight, 1e-4f);
  }
  EXPECT_EQ((WarpBrush{100, 0, 1}.radius()), 50);
  // Radii round up: 5 / 2 = 2.5 becomes 3, so the square around the centre holds the whole disc.
  EXPECT_EQ((WarpBrush{5, 0, 1}.radius()), 3);
}

// At strength 1 and full weight a smudge lays the carried colour exactly and
// carries it on; a smudge that picked up beyond the bitmap carries zeros and
// takes colour away by weight and strength.
TEST(WarpDabsTest, SmudgeLaysDownWhatItCarried) {
  const int width = 30, height = 24;
  Bytes pixels = pattern(width, height);
  const Bytes before = pixels;
  const WarpBitmap bitmap{pixels.data(), width, height};
  std::vector<float> carried;
  const WarpBrush hard{9, 0.98f, 1};
  warpPickUp(bitmap, hard, 6, 6, carried);
  // Diameter 9 gives radius 5, so the buffer holds 11 × 11 pixels of 4 floats, row by row, with
  // the centre at index (5, 5).
  ASSERT_EQ(carried.size(), std::size_t(11 * 11 * 4));
  warpSmudge(bitmap, hard, 20, 14, carried);
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      // Only pixels of full weight are replaced outright. Here that means within 0.98 × 4.5 = 4.41
      // of the centre, so (3, 3) at 4.24 counts and (4, 2) at 4.47 does not.
      if (hard.weight(dx, dy) < 1)
        continue;
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(channel(pixels, width, 20 + dx, 14 + dy, k),
                  channel(before, width, 6 + dx, 6 + dy, k));
        ASSERT_EQ(carried[std::size_t(((dy + 5) * 11 + dx + 5) * 4 + k)],
                  float(channel(before, width, 6 + dx, 6 + dy, k)));
      }
    }

  // The bitmap still points into this vector, so the copy must reuse the same storage; the sizes
  // are equal.
  pixels = before;
  const WarpBrush soft{9, 0.2f, 0.5f};
  warpPickUp(bitmap, soft, -20, -20, carried);
  warpSmudge(bitmap, soft, 10, 10, carried);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k) {
        const float o = float(channel(before, width, x, y, k));
        const float w =
            std::abs(x - 10) <= 5 && std::abs(y - 10) <= 5 ? soft.weight(x - 10, y - 10) : 0.0f;
        // With zeros carried, a pixel loses the share weight × strength: 200 at full weight and
        // strength 0.5 becomes 100.
        const float expected = w > 0 ? std::round(w * (0 - o) * 0.5f + o) : o;
        ASSERT_EQ(channel(pixels, width, x, y, k), std::uint8_t(expected))
            << x << ", " << y << " channel " << k;
      }
}

// The liquify dab against its rule: small and banded dabs, dabs reaching over
// the edges or centred outside, a move along the diagonal; a dab without
// travel and a window one pixel wide change nothing.
TEST(WarpDabsTest, PushFollowsTheRule) {
  struct Case {
    const char* name;
    int width, height;
    WarpBrush brush;
    double ax, ay, bx, by;
  };
  const Case cases[] = {
      {"small push", 40, 30, {12, 0.3f, 1}, 15, 15, 18.5, 14.25},
      {"half strength", 40, 30, {12, 0.5f, 0.5f}, 10, 10, 16, 10},
      {"banded dab", 420, 400, {300, 0.1f, 0.8f}, 200, 190, 207.5, 198},
      {"over the corner", 40, 30, {20, 0, 1}, 2, 3, -1, -2},
      {"centred outside", 40, 30, {16, 0.5f, 1}, 44, 12, 46, 15},
      {"no travel", 40, 30, {12, 0.5f, 1}, 20, 20, 20, 20},
      {"one column", 1, 20, {6, 0.5f, 1}, 0, 4, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pixels = pattern(c.width, c.height);
    const Bytes before = pixels;
    std::vector<float> scratch;
    warpPushDab({pixels.data(), c.width, c.height}, c.brush, c.ax, c.ay, c.bx, c.by, scratch);
    EXPECT_EQ(pixels, pushedByRule(before, c.width, c.height, c.brush, c.ax, c.ay, c.bx, c.by));
    // Checked against the original as well, so that the push and the reference cannot agree on a
    // wrong change.
    if ((c.ax == c.bx && c.ay == c.by) || c.width == 1) {
      EXPECT_EQ(pixels, before);
    }
  }
}

// The snapshot buffer only grows: a smaller dab after a larger one keeps it.
TEST(WarpDabsTest, ScratchOnlyGrows) {
  Bytes pixels = pattern(60, 60);
  std::vector<float> scratch;
  warpPushDab({pixels.data(), 60, 60}, {20, 0.5f, 1}, 30, 30, 33, 30, scratch);
  const std::size_t grown = scratch.size();
  // The first dab has radius 10 and travels 3, so at least 10 + 3 pixels on each side of the
  // centre are needed: 27 × 27 × 4 = 2916 entries. The second, with radius 2 and travel 1, needs
  // far fewer.
  EXPECT_GE(grown, std::size_t(27 * 27 * 4));
  warpPushDab({pixels.data(), 60, 60}, {4, 0.5f, 1}, 30, 30, 31, 30, scratch);
  EXPECT_EQ(scratch.size(), grown);
}
