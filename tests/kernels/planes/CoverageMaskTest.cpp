#include "kernels/planes/CoverageMask.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace velmora;

namespace {

/// A 2 × 1 plane at document (4, 2): 0 on the left, 200 on the right.
const std::array<std::uint8_t, 2> planePixels{0, 200};
const CoveragePlane plane{planePixels.data(), 2, 2, 1, 4, 2};

} // namespace

TEST(CoverageMaskTest, SamplesBilinearlyInsideThePlaneAndLeavesTheRest) {
  struct Case {
    const char* name;
    AffineMap toDocument;
    bool invert;
    std::array<int, 4> expected; // a 4 × 1 mask, filled with 7 first
  };
  const Case cases[] = {
      // Mask pixel x lands at document x + 3.5: outside, then the plane's
      // two pixel centres, then outside.
      {"on pixel centres", AffineMap{1, 0, 0, 1, 3, 2}, false, {7, 0, 200, 7}},
      // Mask pixel x lands at document x + 4: the plane's edges (inside,
      // coverage beyond the plane counting as 0) and its middle.
      {"between centres", AffineMap{1, 0, 0, 1, 3.5, 2}, false, {0, 100, 100, 7}},
      {"inverted", AffineMap{1, 0, 0, 1, 3.5, 2}, true, {255, 155, 155, 7}},
      // Mask pixel x lands at document 2x + 4: pixel 0 at the plane's left
      // edge (coverage beyond the plane counts as 0), 1 at its right edge.
      {"scaled", AffineMap{2, 0, 0, 1, 3, 2}, false, {0, 100, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, 4> mask;
    mask.fill(7);
    sampleCoverageIntoMask(plane, c.toDocument, mask.data(), mask.size(), 4, 1, c.invert);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(mask[x], c.expected[x]) << "pixel " << x;
  }
}

TEST(CoverageMaskTest, EmptyInputsChangeNothing) {
  std::array<std::uint8_t, 4> mask{1, 2, 3, 4};
  sampleCoverageIntoMask(CoveragePlane{}, AffineMap{}, mask.data(), 4, 4, 1, false);
  sampleCoverageIntoMask(plane, AffineMap{}, mask.data(), 4, 0, 1, false);
  EXPECT_EQ(mask, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}
