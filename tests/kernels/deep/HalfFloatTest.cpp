/*
 * Holds halfToFloat and floatToHalf to the compiler's _Float16 and to hand-picked results. The
 * first test takes all 65536 half patterns, wants the same float bits as the compiler's widening
 * and wants floatToHalf to bring the pattern back. The second pins rounding ties, overflow, signed
 * zeros and NaNs, then samples the 32-bit float patterns.
 */
#include "kernels/deep/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace velmora;

static bool isNaNHalf(std::uint16_t h) {
  return (h & 0x7c00) == 0x7c00 && (h & 0x03ff) != 0;
}

TEST(HalfFloatTest, EveryHalfConvertsExactlyAndBack) {
  for (std::uint32_t bits = 0; bits < 65536; ++bits) {
    const auto half = std::uint16_t(bits);
    const float value = halfToFloat(half);
    _Float16 reference;
    std::memcpy(&reference, &half, 2);
    // NaNs are checked for being NaN and for their sign, not for their payload, as floatToHalf
    // makes 0x7e00 even of a signalling NaN.
    if (isNaNHalf(half)) {
      ASSERT_TRUE(std::isnan(value)) << bits;
      ASSERT_EQ(std::signbit(value), (half & 0x8000) != 0) << bits;
      continue;
    }
    // Comparing bits tells -0 from +0, which comparing floats would not.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(float(reference)))
        << bits;
    ASSERT_EQ(floatToHalf(value), half) << bits;
  }
}

TEST(HalfFloatTest, FloatsRoundToNearestEven) {
  struct Case {
    const char* name;
    float value;
    std::uint16_t half;
  } cases[] = {
      {"one", 1.0f, 0x3c00},
      {"a third", 1.0f / 3.0f, 0x3555},
      {"largest half", 65504.0f, 0x7bff},
      {"just below the infinity tie", 65519.99f, 0x7bff},
      {"tie rounds to infinity", 65520.0f, 0x7c00},
      {"beyond range", 1e6f, 0x7c00},
      {"negative beyond range", -1e6f, 0xfc00},
      {"infinity", std::numeric_limits<float>::infinity(), 0x7c00},
      {"smallest subnormal", 0x1p-24f, 0x0001},
      {"half the smallest subnormal ties to zero", 0x1p-25f, 0x0000},
      {"just above that rounds up", 0x1.000002p-25f, 0x0001},
      {"below every subnormal", 1e-9f, 0x0000},
      {"negative tiny keeps sign", -1e-9f, 0x8000},
      {"negative zero", -0.0f, 0x8000},
      {"tie between subnormals to even", 0x1.8p-24f, 0x0002},
      {"tie in normals to even", 1.0f + 0x1p-11f, 0x3c00},
      {"NaN is quiet", std::numeric_limits<float>::quiet_NaN(), 0x7e00},
      {"negative NaN keeps sign", -std::numeric_limits<float>::quiet_NaN(), 0xfe00},
      {"signalling NaN is quieted", std::bit_cast<float>(0x7f800001u), 0x7e00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(floatToHalf(c.value), c.half);
  }
  // A sweep over float bit patterns against the compiler's own conversion.
  for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521) {
    // The 64-bit counter can pass 2^32 and so end the loop. The odd stride varies low mantissa
    // bits along with the exponent.
    const float value = std::bit_cast<float>(std::uint32_t(bits));
    if (std::isnan(value))
      continue;
    const _Float16 reference = _Float16(value);
    ASSERT_EQ(floatToHalf(value), std::bit_cast<std::uint16_t>(reference)) << bits;
  }
}
