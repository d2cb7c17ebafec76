#include "kernels/develop/DevelopQuotient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

#ifdef VELMORA_QUOTIENT_LANES
namespace {

/// The lanes' quotients of `values` by `b`, eight at a time.
[[gnu::target("arch=x86-64-v4")]] void laneQuotients(const double* values, std::size_t count,
                                                     double b, double* out) {
  for (std::size_t i = 0; i + 8 <= count; i += 8)
    _mm512_storeu_pd(out + i, quotientLanes(_mm512_loadu_pd(values + i), b, 1 / b));
}

} // namespace

// On lanes, the twice-corrected product is the division's result for the
// colour stage's divisors (6, 12, the point colours' ranges from 0.01 to 1 as
// floats) and random positive divisors, over numerators of every size down to 2^-960,
// both signs; −0 gives +0.
TEST(DevelopQuotientTest, LanesEqualTheDivisionBitForBit) {
  if (!__builtin_cpu_supports("avx512f"))
    GTEST_SKIP() << "no AVX-512 on this processor";
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> small(-7.0, 7.0);
  std::uniform_real_distribution<double> exponent(-960.0, 10.0);
  std::uniform_real_distribution<float> range(0.01f, 1.0f);
  std::uniform_real_distribution<double> anyDivisor(1e-6, 1e6);
  std::vector<double> divisors = {6, 12, 0.01, 1, 3, 255, 0.1f, 0.12f, 0.8f};
  for (int i = 0; i < 40; ++i)
    divisors.push_back(double(range(random)));
  for (int i = 0; i < 10; ++i)
    divisors.push_back(anyDivisor(random));
  constexpr std::size_t count = 1 << 14;
  std::vector<double> values(count), out(count);
  for (const double b : divisors) {
    for (std::size_t i = 0; i < count; ++i)
      values[i] = i % 2 ? small(random) : std::copysign(std::exp2(exponent(random)), small(random));
    values[0] = 0;
    values[1] = -0.0;
    laneQuotients(values.data(), count, b, out.data());
    for (std::size_t i = 0; i < count; ++i) {
      const double expected = values[i] == 0 ? 0.0 : values[i] / b;
      ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof expected), 0)
          << values[i] << " / " << b << ": " << out[i] << " for " << expected;
    }
  }
}
#endif
