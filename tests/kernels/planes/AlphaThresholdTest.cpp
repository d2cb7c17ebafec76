/*
 * Runs the row function that makes premultiplied pixels fully opaque or fully clear, first on
 * fixed pixels, then on every colour that alpha 128 to 254 allows.
 */
#include "kernels/planes/AlphaThreshold.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace velmora;

TEST(AlphaThresholdTest, PixelsBecomeOpaqueOrTransparent) {
  using Pixel = std::array<std::uint8_t, 4>;
  struct Case {
    const char* name;
    Pixel in;
    Pixel out;
  };
  const Case cases[] = {
      {"alpha 127 is transparent", {100, 50, 127, 127}, {0, 0, 0, 0}},
      {"alpha 128 is opaque with its straight colour", {64, 0, 128, 128}, {128, 0, 255, 255}},
      {"alpha 200", {199, 100, 1, 200}, {254, 128, 1, 255}},
      {"colour above alpha stays within a byte", {255, 255, 255, 128}, {255, 255, 255, 255}},
      {"opaque pixels stay", {1, 2, 3, 255}, {1, 2, 3, 255}},
      {"transparent pixels stay", {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixel p = c.in;
    thresholdAlphaRow(p.data(), 1);
    EXPECT_EQ(p, c.out);
  }
}

TEST(AlphaThresholdTest, KeptColourPremultipliesBackToTheSource) {
  for (int a = 128; a < 255; ++a)
    for (int c = 0; c <= a; ++c) {
      std::array<std::uint8_t, 4> p{std::uint8_t(c), 0, 0, std::uint8_t(a)};
      thresholdAlphaRow(p.data(), 1);
      // Rounding to a byte moves the straight value by at most 0.5, and going back scales that
      // error by a / 255, so alpha 128 allows about 0.25. The 1e-9 absorbs floating-point noise.
      EXPECT_NEAR(p[0] * a / 255.0, c, 0.5 * a / 255.0 + 1e-9) << c << " at " << a;
    }
}
