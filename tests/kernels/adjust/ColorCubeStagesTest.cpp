/*
 * Checks the kernels that build, change, validate and apply a float colour cube of three values a
 * node, blue varying fastest. stageTable makes byte tables of 17 nodes an axis in the same order,
 * which CameraRawStage slots point to and mix by weight. A bake without stages yields the identity
 * cube, from which the pixel round trip and the comparison of remapping with baking both start.
 * The last test runs premultiplied pixels through the clipping displays, which take no cube.
 */
#include "kernels/develop/ColorCubeKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace velmora;

namespace {

constexpr int cubeSide = 33;
constexpr std::size_t cubeFloats = std::size_t(cubeSide) * cubeSide * cubeSide * 3;

/// A 17³ byte table whose node (r, g, b) holds `f` of the node's colour.
template <typename F> std::vector<std::uint8_t> stageTable(const F& f) {
  // Red is the outermost loop and blue the innermost, so the table has 17 · 17 · 17 · 3 = 14739
  // bytes and node (1, 0, 0) starts at byte 17 · 17 · 3 = 867.
  std::vector<std::uint8_t> table;
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b) {
        const std::array<double, 3> c = f(r / 16.0, g / 16.0, b / 16.0);
        for (double v : c)
          table.push_back(std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
      }
  return table;
}

} // namespace

TEST(ColorCubeStagesTest, BakingWithoutStagesIsTheIdentity) {
  // No identity value is negative, so a node the bake failed to write shows up as -1.
  std::vector<float> cube(cubeFloats, -1.0f);
  bakeColorCube(cube.data(), cubeSide, nullptr, 0, 17);
  for (int r = 0; r < cubeSide; ++r)
    for (int g = 0; g < cubeSide; ++g)
      for (int b = 0; b < cubeSide; ++b) {
        const float* node = cube.data() + (std::size_t(b) + 33 * (std::size_t(g) + 33 * r)) * 3;
        // Exact equality is fair because k / 32 has an exact float value for each k from 0 to 32.
        ASSERT_EQ(node[0], float(r / 32.0));
        ASSERT_EQ(node[1], float(g / 32.0));
        ASSERT_EQ(node[2], float(b / 32.0));
      }
  EXPECT_EQ(isValidColorCube(cube.data(), cubeSide), 1);
  // Through the identity cube every pixel keeps its bytes (up to re-premultiplying).
  std::vector<std::uint8_t> pixels;
  // Each colour byte stays at or below its alpha, as premultiplied pixels need: alpha 100 steps c
  // by 5 and gives (5, 95, 1, 100). The max keeps the step at 1 for alpha 0 and 1, where a / 20 is
  // 0 and the loop would not end.
  for (int a : {0, 1, 100, 255})
    for (int c = 0; c <= a; c += std::max(1, a / 20))
      pixels.insert(pixels.end(),
                    {std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 3), std::uint8_t(a)});
  std::vector<std::uint8_t> out = pixels;
  applyColorCube(out.data(), int(out.size() / 4), 1, out.size(), cube.data(), cubeSide, 0);
  EXPECT_EQ(out, pixels);
}

TEST(ColorCubeStagesTest, StagesMixTablesByWeight) {
  // Half of c plus half of 1 - c is 0.5 whatever the channel, so the tolerance only has to cover
  // the table's byte rounding.
  const std::vector<std::uint8_t> inverse = stageTable([](double r, double g, double b) {
    return std::array<double, 3>{1 - r, 1 - g, 1 - b};
  });
  CameraRawStage half;
  half.table[0] = nullptr; // the colour itself
  half.weight[0] = 0.5f;
  half.table[1] = inverse.data();
  half.weight[1] = 0.5f;
  double colour[3] = {0.2, 0.7, 1.0};
  applyCameraRawStage(half, 17, colour);
  for (double v : colour)
    EXPECT_NEAR(v, 0.5, 1.0 / 255);
  // A channel of exactly 1 reads the last node; all weights 0 give black.
  double top[3] = {1.0, 1.0, 1.0};
  // Slot 3 alone carries weight, so the result also shows that a later slot is read while the
  // earlier ones stay empty.
  CameraRawStage only;
  only.table[3] = inverse.data();
  only.weight[3] = 1;
  applyCameraRawStage(only, 17, top);
  EXPECT_EQ(top[0], 0.0);
  double black[3] = {0.3, 0.3, 0.3};
  applyCameraRawStage(CameraRawStage{}, 17, black);
  EXPECT_EQ(black[0], 0.0);
  // Over-weighted sums are clamped.
  CameraRawStage doubled;
  // The table stays null, so the colour itself is doubled: 0.7 gives 1.4, held at 1, and 0.1 gives
  // 0.2 with no byte rounding between.
  doubled.weight[0] = 2;
  double bright[3] = {0.7, 0.1, 0.4};
  applyCameraRawStage(doubled, 17, bright);
  EXPECT_EQ(bright[0], 1.0);
  EXPECT_DOUBLE_EQ(bright[1], 0.2);
}

TEST(ColorCubeStagesTest, RemapAndBakeAgree) {
  const std::vector<std::uint8_t> warm = stageTable([](double r, double g, double b) {
    return std::array<double, 3>{std::sqrt(r), g * g, 0.5 * b + 0.25};
  });
  CameraRawStage stages[2];
  stages[0].table[0] = warm.data();
  stages[0].weight[0] = 1;
  // The second stage takes the first one's output: three quarters through the table again, one
  // quarter unchanged through the null slot 1. The curves are not linear, so a wrong stage order
  // or a skipped stage would show.
  stages[1].table[0] = warm.data();
  stages[1].weight[0] = 0.75f;
  stages[1].weight[1] = 0.25f;
  std::vector<float> baked(cubeFloats), remapped(cubeFloats);
  bakeColorCube(baked.data(), cubeSide, stages, 2, 17);
  // Remapping the identity must equal baking the same stages bit for bit, so both ways have to
  // carry the same precision from stage to stage.
  bakeColorCube(remapped.data(), cubeSide, nullptr, 0, 17);
  remapColorCube(remapped.data(), cubeSide, stages, 2, 17);
  EXPECT_EQ(baked, remapped);
  std::vector<float> same = baked;
  // The count decides, not the pointer: with 0 stages the cube stays as it is although the array
  // is given.
  remapColorCube(same.data(), cubeSide, stages, 0, 17);
  EXPECT_EQ(same, baked);
}

TEST(ColorCubeStagesTest, CurvesApplyMasterThenChannel) {
  // Red tells the order: 0 goes through master to 0 and then to 1, while red before master would
  // end at 0.5.
  std::array<float, 256> master{}, red{}, green{}, blue{};
  for (int i = 0; i < 256; ++i) {
    master[std::size_t(i)] = i / 255.0f * 0.5f;
    red[std::size_t(i)] = 1 - i / 255.0f;
    green[std::size_t(i)] = i / 255.0f;
    blue[std::size_t(i)] = 2 * i / 255.0f; // beyond 1: stored unclamped
  }
  std::vector<float> cube = {0.0f, 0.5f, 1.0f, -0.2f, 2.0f, 0.25f};
  applyCurvesToColorCube(cube.data(), 1, master.data(), red.data(), green.data(), blue.data());
  EXPECT_FLOAT_EQ(cube[0], 1.0f);
  // Master turns 0.5 into 0.25, which green keeps. Position 0.5 · 255 = 127.5 falls between two
  // entries, so this tolerance holds only with interpolation.
  EXPECT_NEAR(cube[1], 0.25f, 1e-6);
  EXPECT_NEAR(cube[2], 1.0f, 1e-6); // master 0.5, blue doubles it
  // Only the first node exists at n = 1.
  EXPECT_EQ(cube[3], -0.2f);
}

TEST(ColorCubeStagesTest, ValidityRejectsOutOfRangeAndOtherSizes) {
  std::vector<float> cube(cubeFloats, 0.5f);
  // Both ends of the range, 0 and 1, count as valid.
  cube[0] = 0.0f;
  cube[1] = 1.0f;
  EXPECT_EQ(isValidColorCube(cube.data(), 33), 1);
  EXPECT_EQ(isValidColorCube(cube.data(), 32), 0);
  EXPECT_EQ(isValidColorCube(nullptr, 33), 0);
  // NaN fails every ordered comparison, so a check that only looks for v < 0 or v > 1 would let it
  // pass.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -0.0001f, 1.0001f}) {
    std::vector<float> broken = cube;
    // The bad value sits in the very last float, so the scan has to reach the end of the cube.
    broken[cubeFloats - 1] = bad;
    EXPECT_EQ(isValidColorCube(broken.data(), 33), 0) << bad;
  }
}

TEST(ColorCubeStagesTest, ClippingDisplays) {
  // The second pixel has alpha 100, so its blue of 100 is full when straight and counts as
  // clipped, though the byte is far from 255. The third has alpha 0 and keeps its bytes.
  std::uint8_t pixels[] = {255, 10, 10, 255, 0, 64, 100, 100, 7, 7, 7, 0};
  std::uint8_t shadows[] = {0, 128, 200, 255, 0, 64, 100, 100, 7, 7, 7, 0};
  applyColorCube(pixels, 3, 1, 12, nullptr, 0, 1);
  EXPECT_EQ((std::array<int, 4>{pixels[0], pixels[1], pixels[2], pixels[3]}),
            (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ((std::array<int, 4>{pixels[4], pixels[5], pixels[6], pixels[7]}),
            (std::array<int, 4>{0, 0, 100, 100})); // (0, 163, 255) straight
  EXPECT_EQ((std::array<int, 4>{pixels[8], pixels[9], pixels[10], pixels[11]}),
            (std::array<int, 4>{7, 7, 7, 0}));
  // Here a channel at 0 stays 0 and the others go to full, which for the second pixel means its
  // alpha, 100.
  applyColorCube(shadows, 2, 1, 8, nullptr, 0, 2);
  EXPECT_EQ((std::array<int, 4>{shadows[0], shadows[1], shadows[2], shadows[3]}),
            (std::array<int, 4>{0, 255, 255, 255}));
  EXPECT_EQ((std::array<int, 4>{shadows[4], shadows[5], shadows[6], shadows[7]}),
            (std::array<int, 4>{0, 100, 100, 100}));
}
