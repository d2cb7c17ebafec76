/*
 * Checks one-row source-over composites with exact expected values, the result being written over
 * the bottom buffer, and that a grey layout is refused with a KernelError.
 */
#include "kernels/blend/SourceOver.h"
#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace velmora;

TEST(SourceOverTest, TopOverBottomInEveryLayout) {
  // Half-transparent white over opaque blue: (1, 1, 1, 1)/2 + blue × 1/2.
  {
    std::vector<std::uint8_t> top{128, 128, 128, 128, 0, 0, 0, 0};
    // Blue and alpha come to 128 + 255 × (255 − 128) / 255 = 255; the second pixel's top is all
    // zero, so its bottom must come through unchanged.
    std::vector<std::uint8_t> bottom{0, 0, 255, 255, 9, 8, 7, 200};
    compositeSourceOver(ResampleLayout::rgba8, top.data(), 8, bottom.data(), 8, 2, 1);
    EXPECT_EQ(bottom, (std::vector<std::uint8_t>{128, 128, 255, 255, 9, 8, 7, 200}));
  }
  {
    std::vector<std::uint16_t> top{32768, 32768, 32768, 32768};
    std::vector<std::uint16_t> bottom{0, 0, 65535, 65535};
    // The strides count bytes, not samples: one pixel of four 16-bit samples takes 8.
    compositeSourceOver(ResampleLayout::rgba16, top.data(), 8, bottom.data(), 8, 1, 1);
    EXPECT_EQ(bottom, (std::vector<std::uint16_t>{32768, 32768, 65535, 65535}));
  }
  {
    const std::uint16_t half = floatToHalf(0.5f), one = floatToHalf(1.0f), zero = floatToHalf(0);
    std::vector<std::uint16_t> top{half, half, half, half};
    std::vector<std::uint16_t> bottom{zero, zero, one, one};
    compositeSourceOver(ResampleLayout::rgbaHalf, top.data(), 8, bottom.data(), 8, 1, 1);
    // Exact comparison works because 0.5 and 1 are exactly representable as half floats.
    EXPECT_EQ(halfToFloat(bottom[0]), 0.5f);
    EXPECT_EQ(halfToFloat(bottom[2]), 1.0f);
    EXPECT_EQ(halfToFloat(bottom[3]), 1.0f);
  }
  std::vector<std::uint8_t> pixel(4);
  EXPECT_THROW(compositeSourceOver(ResampleLayout::grey8, pixel.data(), 4, pixel.data(), 4, 1, 1),
               KernelError);
}
