/*
 * Checks traceMaskContours, which turns a byte mask into closed loops of corner points, stored
 * back to back in one list with a separate list of loop lengths. Small shapes are compared point
 * by point, including the order of loops and the starting corner. A random mask is instead checked
 * by properties that any correct trace must have, using loop to cut out one contour and doubleArea
 * for its direction and size. The remaining tests pin the edge limit and the errors for bad sizes.
 */
#include "kernels/retouch/MaskContours.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchPicture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

using Points = std::vector<ContourPoint>;

struct Mask {
  int width;
  int height;
  std::vector<std::uint8_t> bytes;
  Mask(int w, int h) : width(w), height(h), bytes(std::size_t(w) * h, 0) {}
  void set(int x, int y, std::uint8_t v = 255) { bytes[std::size_t(y) * width + x] = v; }
  MaskContours trace() const { return traceMaskContours(bytes.data(), width, height); }
};

/// The points of loop `i`.
Points loop(const MaskContours& c, std::size_t i) {
  // A loop starts where the lengths before it end: with lengths 4 and 4, loop 1 begins at point 4.
  // The index must be below the number of loops.
  std::size_t first = 0;
  for (std::size_t k = 0; k < i; ++k)
    first += std::size_t(c.loopLengths[k]);
  return Points(c.points.begin() + std::ptrdiff_t(first),
                c.points.begin() + std::ptrdiff_t(first + std::size_t(c.loopLengths[i])));
}

/// Twice the signed area (positive for loops clockwise on screen, y down).
std::int64_t doubleArea(const Points& p) {
  // Shoelace sum, left doubled so that it stays a whole number. The pixel loop (2, 1), (3, 1), (3,
  // 2), (2, 2) gives −1 + 3 + 2 − 2 = 2, twice its area of 1.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const ContourPoint& a = p[i];
    const ContourPoint& b = p[(i + 1) % p.size()];
    sum += std::int64_t(a.x) * b.y - std::int64_t(b.x) * a.y;
  }
  return sum;
}

using test::hashOf;

} // namespace

TEST(MaskContoursTest, OnePixelGivesItsFourCornersClockwise) {
  Mask mask(5, 4);
  mask.set(2, 1, 1); // any non-zero byte is inside
  const MaskContours c = mask.trace();
  ASSERT_EQ(c.loopLengths, std::vector<std::int32_t>{4});
  // Points are pixel corners, not centres, so pixel (2, 1) spans x from 2 to 3 and y from 1 to 2.
  EXPECT_EQ(c.points, (Points{{2, 1}, {3, 1}, {3, 2}, {2, 2}}));
}

TEST(MaskContoursTest, ShapesGiveTheirCornersOnly) {
  struct Case {
    const char* name;
    Mask mask;
    std::vector<Points> loops;
  };
  Mask full(6, 3);
  for (auto& b : full.bytes)
    b = 255;
  Mask run(40, 3);
  for (int x = 1; x < 39; ++x)
    run.set(x, 1);
  // Pixels that meet only at a corner must give two loops that both contain (1, 1), not one loop
  // crossing itself there.
  Mask diagonal(3, 3);
  diagonal.set(0, 0);
  diagonal.set(1, 1);
  // The hole's loop goes down from (1, 1) first, against the direction of the outer loop, which is
  // what makes its signed area negative.
  Mask ring(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if (x == 0 || y == 0 || x == 3 || y == 3)
        ring.set(x, y);
  Mask single(1, 1);
  single.set(0, 0);
  const Case cases[] = {
      {"full mask", full, {{{0, 0}, {6, 0}, {6, 3}, {0, 3}}}},
      {"straight run", run, {{{1, 1}, {39, 1}, {39, 2}, {1, 2}}}},
      {"diagonal pixels",
       diagonal,
       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
      {"ring", ring, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}},
      {"1 × 1", single, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
      {"empty", Mask(3, 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MaskContours traced = c.mask.trace();
    ASSERT_EQ(traced.loopLengths.size(), c.loops.size());
    for (std::size_t i = 0; i < c.loops.size(); ++i)
      EXPECT_EQ(loop(traced, i), c.loops[i]) << "loop " << i;
  }
}

TEST(MaskContoursTest, LoopsAreClosedAxisAlignedAndEncloseTheInsidePixels) {
  // Random blobs: every loop turns at each point, outer loops run clockwise
  // and holes the other way, and the signed areas add up to the number of
  // inside pixels.
  Mask mask(83, 67);
  std::int64_t inside = 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (hashOf(std::uint32_t((y / 2) * 500 + x / 3)) % 5 < 2 ||
          hashOf(std::uint32_t(y * 83 + x)) % 9 == 0) {
        mask.set(x, y);
        ++inside;
      }
  const MaskContours c = mask.trace();
  ASSERT_GT(c.loopLengths.size(), 10u);
  std::int64_t area = 0;
  int holes = 0;
  for (std::size_t i = 0; i < c.loopLengths.size(); ++i) {
    const Points p = loop(c, i);
    ASSERT_GE(p.size(), 4u);
    // Horizontal and vertical edges alternate around a closed loop, so the number of points is
    // even and at least 4.
    ASSERT_EQ(p.size() % 2, 0u);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const ContourPoint& a = p[k];
      const ContourPoint& b = p[(k + 1) % p.size()];
      const ContourPoint& n = p[(k + 2) % p.size()];
      // Exactly one coordinate changes along an edge, which rules out both slanted and zero-length
      // edges. The next check makes the following edge take the other direction, so no point lies
      // in the middle of a straight side.
      EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << "edge " << k << " of loop " << i;
      EXPECT_TRUE((a.x == b.x) != (b.x == n.x)) << "corner " << k << " of loop " << i;
      EXPECT_TRUE(a.x >= 0 && a.x <= mask.width && a.y >= 0 && a.y <= mask.height);
    }
    const std::int64_t twice = doubleArea(p);
    holes += twice < 0;
    area += twice;
  }
  EXPECT_GT(holes, 0);
  // Holes subtract what the outer loops count too much. A 4 × 4 ring one pixel thick gives 32 − 8
  // = 24, twice its 12 pixels.
  EXPECT_EQ(area, 2 * inside);
}

TEST(MaskContoursTest, EdgeLimitIsKeptToTheEdge) {
  // Strips one row high and 3,999 pixels long, one row apart: 8,000 edges
  // each, 1,000 of them give exactly the limit; one more pixel passes it.
  Mask mask(3999, 2001);
  // The last strip is row 1998, so rows 1999 and 2000 stay empty and the pixel set later in row
  // 2000 touches nothing and adds four edges of its own.
  for (int y = 0; y < 2000; y += 2)
    std::fill(mask.bytes.begin() + std::ptrdiff_t(y) * mask.width,
              mask.bytes.begin() + std::ptrdiff_t(y + 1) * mask.width, 255);
  const MaskContours c = mask.trace();
  EXPECT_EQ(c.loopLengths.size(), 1000u);
  // The limit concerns unit edges, not returned points: these strips have 8,000,000 edges but need
  // just four corners each.
  EXPECT_EQ(c.points.size(), 4000u);
  mask.set(0, 2000);
  try {
    mask.trace();
    FAIL() << "no error past the edge limit";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.errorCase(), KernelError::Case::tooDetailed);
  }
}

TEST(MaskContoursTest, BadSizesAreRefused) {
  // The mask is a single byte, so the oversized cases must be refused from their sizes alone,
  // before any pixel is read.
  const std::uint8_t byte = 255;
  struct Case {
    const char* name;
    int width;
    int height;
    const std::uint8_t* mask;
  };
  const Case cases[] = {
      {"negative width", -1, 1, &byte},
      {"side past the largest", INT_MAX, 1, &byte},
      {"height past the largest", 1, INT_MAX, &byte},
      {"no mask", 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      traceMaskContours(c.mask, c.width, c.height);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& e) {
      EXPECT_EQ(e.errorCase(), KernelError::Case::invalidInput);
    }
  }
  // With no pixels a null mask is allowed and gives no loops; with a 1 × 1 size it is an error.
  EXPECT_TRUE(traceMaskContours(nullptr, 0, 9).loopLengths.empty());
}
