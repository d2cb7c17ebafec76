#include "kernels/develop/DevelopSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace velmora::develop;

// The series stay within the bounds their callers' margins are built on:
// log2 within 7e-13 (plus its last places) of the library's over positive
// normal numbers, mantissas near √½ and √2 where the series is longest
// included; 2^y within 3e-13 of the value over [−1000, 0], integers and
// half-integers included.
TEST(DevelopSeriesTest, StayWithinTheirBoundsOfTheLibrary) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> exponent(-1000.0, 1000.0);
  std::uniform_real_distribution<double> mantissa(0.5, 2.0);
  std::vector<double> xs = {1.0,
                            0.5,
                            2.0,
                            0x1.6a09e667f3bcdp-1,
                            0x1.6a09e667f3bccp+0,
                            0x1.6a09e667f3bcdp+0,
                            0.04045,
                            0.0031308,
                            1e-280,
                            1.7e308};
  for (int i = 0; i < 200000; ++i) {
    xs.push_back(std::exp2(exponent(random)));
    xs.push_back(mantissa(random));
  }
  for (const double x : xs) {
    const double library = std::log2(x);
    ASSERT_LE(std::fabs(fastLog2(x) - library), 7e-13 + 4e-16 * std::fabs(library)) << x;
  }
  std::uniform_real_distribution<double> power(-1000.0, 0.0);
  std::vector<double> ys = {0.0, -0.5, -1.0, -1.5, -1000.0, -999.5, -1e-300};
  for (int i = 0; i < 400000; ++i)
    ys.push_back(i % 2 ? power(random) : power(random) / 1000);
  for (const double y : ys) {
    const double library = std::exp2(y);
    ASSERT_LE(std::fabs(fastExp2(y) - library), 3e-13 * library) << y;
  }
}
