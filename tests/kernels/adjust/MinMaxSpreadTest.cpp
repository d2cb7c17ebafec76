/*
 * Checks the in-place spreading of the largest or smallest value over a square window on an 8-bit
 * plane. One test compares whole planes with a brute-force reference, the other places a single
 * bright row in a padded plane to pin down the stride and the live-row range. The reference must
 * see the plane before spreadPlane overwrites it.
 */
#include "kernels/adjust/MinMaxSpread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace velmora;

namespace {

/// The extreme over the square by brute force; positions off the plane are 0.
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& in, long width, long height,
                                    long radius, SpreadOperation op) {
  std::vector<std::uint8_t> out(in.size());
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      // Each start value is the neutral one for its operation, so the first sample read replaces
      // it or equals it.
      int best = op == SpreadOperation::maximum ? 0 : 255;
      for (long dy = -radius; dy <= radius; ++dy)
        for (long dx = -radius; dx <= radius; ++dx) {
          // Signed coordinates are needed here, since x + dx goes below 0 near the left edge.
          const long xx = x + dx;
          const long yy = y + dy;
          const bool on = xx >= 0 && xx < width && yy >= 0 && yy < height;
          // Zeros outside the plane do not affect a maximum, but they pull a minimum to 0 wherever
          // the window crosses the border. The single-row erosion therefore comes out all 0.
          const int v = on ? in[std::size_t(yy * width + xx)] : 0;
          best = op == SpreadOperation::maximum ? std::max(best, v) : std::min(best, v);
        }
      out[std::size_t(y * width + x)] = std::uint8_t(best);
    }
  return out;
}

} // namespace

TEST(MinMaxSpreadTest, MatchesBruteForce) {
  struct Case {
    const char* name;
    std::size_t width;
    std::size_t height;
    std::size_t radius;
    SpreadOperation op;
  };
  const Case cases[] = {
      {"dilate radius 1", 37, 45, 1, SpreadOperation::maximum},
      {"dilate radius 4", 70, 33, 4, SpreadOperation::maximum},
      {"dilate wider than the plane", 9, 12, 20, SpreadOperation::maximum},
      {"erode radius 1", 37, 45, 1, SpreadOperation::minimum},
      {"erode radius 3", 64, 40, 3, SpreadOperation::minimum},
      {"erode single row", 50, 1, 2, SpreadOperation::minimum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed seed, restarted for each case, makes failures repeatable.
    std::mt19937 random(11);
    std::vector<std::uint8_t> plane(c.width * c.height);
    // Mostly opaque with holes, so erosion leaves something to compare.
    for (auto& v : plane)
      v = std::uint8_t(random() % 4 == 0 ? random() % 256 : 250 + random() % 6);
    const auto expected = reference(plane, long(c.width), long(c.height), long(c.radius), c.op);
    spreadPlane(plane.data(), c.width, c.width, c.height, c.radius, c.op, 0, c.height);
    EXPECT_EQ(plane, expected);
  }
}

TEST(MinMaxSpreadTest, RespectsRowStrideAndLiveRows) {
  const std::size_t width = 10, height = 40, stride = 16;
  std::vector<std::uint8_t> plane(stride * height, 0);
  for (std::size_t x = 0; x < stride; ++x)
    plane[20 * stride + x] = x < width ? 200 : 77; // padding bytes must stay
  // The live range is half-open: 20, 21 names row 20 alone. With radius 2 its value 200 must reach
  // rows 18 to 22, while the six padding bytes of each row stay as they were.
  spreadPlane(plane.data(), stride, width, height, 2, SpreadOperation::maximum, 20, 21);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < stride; ++x) {
      const bool padding = x >= width;
      const int expected = padding ? (y == 20 ? 77 : 0) : (y >= 18 && y <= 22 ? 200 : 0);
      ASSERT_EQ(plane[y * stride + x], expected) << x << "," << y;
    }
}
