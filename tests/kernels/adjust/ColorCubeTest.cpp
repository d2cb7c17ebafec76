/*
 * Checks mapOverWhiteThroughCube, which lays premultiplied pixels over white, looks the opaque
 * result up in a cube and writes it back with alpha 255. cubeOf builds the cubes with four floats
 * an entry and red varying fastest, and the cases compare bytes within one level. A missing or
 * one-point cube must leave the pixels untouched.
 */
#include "kernels/adjust/ColorCube.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

/// A cube of `dimension` points an axis whose entry at grid colour (r, g, b)
/// (each 0 … 1) is `entry(r, g, b)`.
std::vector<float> cubeOf(int dimension,
                          const std::function<std::array<float, 3>(float, float, float)>& entry) {
  std::vector<float> cube;
  for (int b = 0; b < dimension; ++b)
    for (int g = 0; g < dimension; ++g)
      for (int r = 0; r < dimension; ++r) {
        // The last point lands on 1, so 5 points lie 0.25 apart; the dimension must be at least 2
        // or this divides by zero.
        const float step = 1.0f / float(dimension - 1);
        const std::array<float, 3> c = entry(float(r) * step, float(g) * step, float(b) * step);
        cube.insert(cube.end(), {c[0], c[1], c[2], 1.0f});
      }
  return cube;
}

} // namespace

TEST(ColorCubeTest, LaysPixelsOverWhiteAndInterpolatesBetweenGridPoints) {
  const std::vector<float> identity = cubeOf(33, [](float r, float g, float b) {
    return std::array<float, 3>{r, g, b};
  });
  // The inverse is linear, so interpolation reproduces it between points: 10 gives 245, where the
  // nearest of the 5 points would give 255.
  const std::vector<float> inverse = cubeOf(5, [](float r, float g, float b) {
    return std::array<float, 3>{1 - r, 1 - g, 1 - b};
  });
  struct Case {
    const char* name;
    const std::vector<float>& cube;
    int dimension;
    // Premultiplied, so white adds 255 - alpha to each channel: (100, 0, 0, 128) becomes (227,
    // 127, 127) before the lookup.
    std::array<std::uint8_t, 4> in;
    std::array<std::uint8_t, 4> out;
  } cases[] = {
      {"opaque through identity", identity, 33, {10, 120, 250, 255}, {10, 120, 250, 255}},
      {"half transparent red over white", identity, 33, {100, 0, 0, 128}, {227, 127, 127, 255}},
      {"clear is white paper", identity, 33, {0, 0, 0, 0}, {255, 255, 255, 255}},
      {"between the points of a coarse cube", inverse, 5, {10, 120, 250, 255}, {245, 135, 5, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same pixel twice in one row, so that stepping to the next pixel is checked as well.
    std::array<std::uint8_t, 8> pixels{};
    std::copy(c.in.begin(), c.in.end(), pixels.begin());
    std::copy(c.in.begin(), c.in.end(), pixels.begin() + 4);
    mapOverWhiteThroughCube(pixels.data(), 8, 2, 1, c.cube.data(), c.dimension);
    for (int i = 0; i < 8; ++i)
      EXPECT_NEAR(pixels[std::size_t(i)], c.out[std::size_t(i % 4)], 1) << i;
  }
}

TEST(ColorCubeTest, LeavesPixelsAloneWithoutACube) {
  std::array<std::uint8_t, 4> pixel{1, 2, 3, 4};
  mapOverWhiteThroughCube(pixel.data(), 4, 1, 1, nullptr, 33);
  // One entry of four floats makes a cube of dimension 1, which has no cell to interpolate in. Had
  // white been laid under the pixel anyway, its red 1 at alpha 4 would read 252.
  const std::vector<float> tiny(4, 0.5f);
  mapOverWhiteThroughCube(pixel.data(), 4, 1, 1, tiny.data(), 1);
  EXPECT_EQ(pixel, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}
