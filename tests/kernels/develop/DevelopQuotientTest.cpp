#include "kernels/develop/DevelopQuotient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

using namespace velmora::develop;

// The corrected product is the division's own result: every byte over every
// alpha (the unpremultiplied channels), and sums of weighted bytes over 255
// (the lattice samples), down to tiny ones and up to 255.
TEST(DevelopQuotientTest, EqualsTheDivisionBitForBit) {
  const double* reciprocal = byteReciprocals();
  for (int a = 1; a < 256; ++a) {
    ASSERT_EQ(reciprocal[a], 1.0 / a);
    for (int byte = 0; byte < 256; ++byte)
      ASSERT_EQ(quotientByWhole(byte, a, reciprocal[a]), double(byte) / a) << byte << " / " << a;
  }
  EXPECT_EQ(reciprocal[0], 1.0);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> sum(0.0, 255.0);
  std::uniform_int_distribution<std::uint64_t> pattern(0, 0x406FE00000000000ull); // 0 … 255
  const double r = reciprocal[255];
  for (int i = 0; i < 1000000; ++i) {
    const double x = sum(random);
    ASSERT_EQ(quotientByWhole(x, 255, r), x / 255) << x;
    const std::uint64_t bits = pattern(random);
    double y;
    std::memcpy(&y, &bits, sizeof y);
    ASSERT_EQ(quotientByWhole(y, 255, r), y / 255) << y;
  }
  for (const double x : {0.0, 255.0, 127.5, 1e-300, 254.99999999999997})
    EXPECT_EQ(quotientByWhole(x, 255, r), x / 255) << x;
}
