// The colour cube over 8-bit pixels: opaque pixels take the table-driven way, the others divide
// by their alpha; both must give what the trilinear rule gives.
#include "kernels/adjust/ColorTableLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

} // namespace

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
