/*
 * Pixels lose the share given by an 8-bit coverage mask, tested on three storage layouts with the
 * same mask: 0 keeps a pixel, 255 clears it and 128 leaves 127 / 255 of it.
 */
#include "kernels/planes/CoverageScale.h"
#include "kernels/deep/HalfFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace velmora;

TEST(CoverageScaleTest, TakesTheCoveredShareOutOfEachLayout) {
  const std::uint8_t coverage[3] = {0, 255, 128};
  {
    SCOPED_TRACE("8-bit");
    std::uint8_t pixels[12] = {10, 20, 30, 40, 10, 20, 30, 40, 100, 50, 0, 255};
    scaleOutCoverage(ResampleLayout::rgba8, pixels, 12, 3, 1, coverage, 3);
    // For coverage 128, 100 * 127 / 255 is 49.8 and gives 50, while alpha 255 gives 127.
    const std::uint8_t expected[12] = {10, 20, 30, 40, 0, 0, 0, 0, 50, 25, 0, 127};
    EXPECT_TRUE(std::equal(pixels, pixels + 12, expected));
  }
  {
    SCOPED_TRACE("16-bit");
    std::uint16_t pixels[12] = {1000, 0, 0, 65535, 5, 5, 5, 5, 65535, 0, 0, 65535};
    // The row length is in bytes: 12 values of 2 bytes make 24.
    scaleOutCoverage(ResampleLayout::rgba16, pixels, 24, 3, 1, coverage, 3);
    const std::uint16_t expected[12] = {1000, 0, 0, 65535, 0, 0, 0, 0, 32639, 0, 0, 32639};
    EXPECT_TRUE(std::equal(pixels, pixels + 12, expected));
  }
  {
    SCOPED_TRACE("half float");
    std::uint16_t pixels[12];
    for (std::uint16_t& p : pixels)
      p = floatToHalf(1.0f);
    scaleOutCoverage(ResampleLayout::rgbaHalf, pixels, 24, 3, 1, coverage, 3);
    EXPECT_EQ(halfToFloat(pixels[0]), 1.0f);
    EXPECT_EQ(halfToFloat(pixels[4]), 0.0f);
    EXPECT_NEAR(halfToFloat(pixels[8]), 127.0f / 255, 1e-3);
  }
}
