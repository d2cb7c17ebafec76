// The colour cube over 8-bit pixels: opaque pixels take the table-driven way, the others divide
// by their alpha; both must give what the trilinear rule gives.
#include "kernels/adjust/ColorTableLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace velmora;

namespace {

constexpr int side = 5;

/// A cube that is not linear in any channel, so trilinear mixing shows.
std::vector<float> bentCube() {
  std::vector<float> cube(std::size_t(side * side * side * 4));
  for (int b = 0; b < side; ++b)
    for (int g = 0; g < side; ++g)
      for (int r = 0; r < side; ++r) {
        float* e = cube.data() + 4 * ((b * side + g) * side + r);
        const float fr = r / float(side - 1), fg = g / float(side - 1), fb = b / float(side - 1);
        e[0] = fg * fg;
        e[1] = 1 - fr * fb;
        e[2] = (fr + fg * fb) / 2;
        e[3] = 1;
      }
  return cube;
}

/// The straight colour `c` (0 … 1) through the cube, trilinearly.
std::array<float, 3> through(const std::vector<float>& cube, std::array<float, 3> c) {
  int cell[3];
  float f[3];
  for (int k = 0; k < 3; ++k) {
    const float scaled = std::clamp(c[std::size_t(k)], 0.0f, 1.0f) * float(side - 1);
    cell[k] = std::min(int(scaled), side - 2);
    f[k] = scaled - float(cell[k]);
  }
  std::array<float, 3> out{};
  for (int k = 0; k < 3; ++k) {
    float sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const int dr = corner & 1, dg = corner >> 1 & 1, db = corner >> 2 & 1;
      const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
      sum +=
          w *
          cube[std::size_t(4 * (((cell[2] + db) * side + cell[1] + dg) * side + cell[0] + dr) + k)];
    }
    out[std::size_t(k)] = sum;
  }
  return out;
}

/// An opaque 8-bit pixel through the cube by the kernel's own rule, step by
/// step in single precision: each channel in 0 … 1, its cell and fraction,
/// mixed along red, then green, then blue, held within 0 … 1, scaled to 255
/// and rounded half up.
std::array<std::uint8_t, 3> opaqueRule(const std::vector<float>& cube, int n,
                                       const std::uint8_t* p) {
  const float top = float(n - 1);
  int cell[3];
  float f[3];
  for (int k = 0; k < 3; ++k) {
    const float scaled = std::min(float(p[k]) / 255.0f, 1.0f) * top;
    cell[k] = std::min(int(scaled), n - 2);
    f[k] = scaled - float(cell[k]);
  }
  const auto at = [&](int dr, int dg, int db, int k) {
    return cube[std::size_t(4 * (((cell[2] + db) * n + cell[1] + dg) * n + cell[0] + dr) + k)];
  };
  std::array<std::uint8_t, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const float c00 = at(0, 0, 0, k) + (at(1, 0, 0, k) - at(0, 0, 0, k)) * f[0];
    const float c10 = at(0, 1, 0, k) + (at(1, 1, 0, k) - at(0, 1, 0, k)) * f[0];
    const float c01 = at(0, 0, 1, k) + (at(1, 0, 1, k) - at(0, 0, 1, k)) * f[0];
    const float c11 = at(0, 1, 1, k) + (at(1, 1, 1, k) - at(0, 1, 1, k)) * f[0];
    const float c0 = c00 + (c10 - c00) * f[1];
    const float c1 = c01 + (c11 - c01) * f[1];
    const float c = c0 + (c1 - c0) * f[2];
    const float v = (c > 0 ? std::min(c, 1.0f) : 0.0f) * 255.0f;
    out[std::size_t(k)] = std::uint8_t(std::min(v + 0.5f, 255.0f));
  }
  return out;
}

} // namespace

TEST(ColorTableLookupTest, OpaqueEightBitPixelsTakeTheRuleBitForBit) {
  // Every value of each channel across a lattice of the other two, through
  // a bent cube of 5 and a cube of 33 whose entries reach below 0 and past 1
  // (so the clamp is met) and one whose entries are not numbers.
  std::vector<float> wide(std::size_t(33 * 33 * 33 * 4));
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = float(std::sin(double(i) * 0.37)) * 1.3f + 0.2f;
  std::vector<float> broken = wide;
  for (std::size_t i = 0; i < broken.size(); i += 37)
    broken[i] = std::numeric_limits<float>::quiet_NaN();
  const std::pair<std::vector<float>, int> cubes[] = {{bentCube(), side}, {wide, 33}, {broken, 33}};
  std::vector<std::uint8_t> pixels;
  for (int channel = 0; channel < 3; ++channel)
    for (int v = 0; v < 256; ++v)
      for (int a = 0; a < 256; a += 15)
        for (int b = 0; b < 256; b += 15) {
          std::uint8_t p[4] = {0, 0, 0, 255};
          p[channel] = std::uint8_t(v);
          p[(channel + 1) % 3] = std::uint8_t(a);
          p[(channel + 2) % 3] = std::uint8_t(b);
          pixels.insert(pixels.end(), p, p + 4);
        }
  const int width = 256;
  const int height = int(pixels.size() / 4 / width);
  for (const auto& [cube, n] : cubes) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> mapped = pixels;
    applyColorCubeTable(ResampleLayout::rgba8, mapped.data(), std::size_t(width * 4), width, height,
                        cube.data(), n, false);
    int wrong = 0;
    for (std::size_t i = 0; i < std::size_t(width * height) * 4; i += 4) {
      const std::array<std::uint8_t, 3> expected = opaqueRule(cube, n, pixels.data() + i);
      wrong += mapped[i] != expected[0] || mapped[i + 1] != expected[1] ||
               mapped[i + 2] != expected[2] || mapped[i + 3] != 255;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ColorTableLookupTest, EightBitPixelsFollowTheTrilinearRuleOpaqueOrNot) {
  const std::vector<float> cube = bentCube();
  std::mt19937 random(3);
  constexpr int width = 97, height = 70;
  std::vector<std::uint8_t> pixels(std::size_t(width * height * 4));
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const std::uint8_t alpha = i % 12 == 0 ? std::uint8_t(random() % 256) : 255;
    for (int k = 0; k < 3; ++k)
      pixels[i + std::size_t(k)] = std::uint8_t(random() % (alpha + 1));
    pixels[i + 3] = alpha;
  }
  const std::vector<std::uint8_t> before = pixels;
  applyColorCubeTable(ResampleLayout::rgba8, pixels.data(), std::size_t(width * 4), width, height,
                      cube.data(), side, false);
  int worst = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const int alpha = before[i + 3];
    ASSERT_EQ(pixels[i + 3], alpha);
    if (alpha == 0) {
      EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + long(i), pixels.begin() + long(i) + 4),
                std::vector<std::uint8_t>(before.begin() + long(i), before.begin() + long(i) + 4));
      continue;
    }
    const std::array<float, 3> expected =
        through(cube, {before[i] / float(alpha), before[i + 1] / float(alpha),
                       before[i + 2] / float(alpha)});
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst,
                       std::abs(int(pixels[i + std::size_t(k)]) -
                                int(std::lround(std::clamp(expected[std::size_t(k)], 0.0f, 1.0f) *
                                                float(alpha)))));
  }
  EXPECT_LE(worst, 1) << "float rounding only";
}
