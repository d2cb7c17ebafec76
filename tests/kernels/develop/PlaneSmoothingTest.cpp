#include "kernels/develop/PlaneSmoothing.h"

#include "PlaneRules.h"
#include "StagePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test::stage;

namespace {

Plane noisyPlane(int w, int h, std::uint32_t seed) {
  Plane plane(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      plane[std::size_t(y) * w + x] =
          float(x + y) / float(w + h) * 0.7f + float(mixBits(seed + y * w + x) % 1000) / 4000.0f;
  return plane;
}

struct Case {
  const char* name;
  int width, height, radius;
};

const Case cases[] = {
    {"radius 0 copies", 9, 5, 0},
    {"radius 1", 9, 5, 1},
    {"banded rows", 23, 70, 3},
    {"banded columns", 130, 7, 2},
    {"radius past both sides", 6, 4, 9},
    {"one pixel", 1, 1, 4},
    {"large", 97, 81, 12},
    // Taller than the guided filter's blocks of rows and their reach.
    {"tall", 37, 300, 5},
    {"tall with a long reach", 19, 260, 60},
    {"tall, radius 0", 5, 150, 0},
    // Taller than a block and its reach: the rings of rows wrap around.
    {"taller than the rings", 13, 700, 20},
    {"many blocks, short reach", 11, 1100, 2},
};

} // namespace

TEST(PlaneSmoothingTest, BoxBlurFollowsTheRunningSumRule) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plane in = noisyPlane(c.width, c.height, 5);
    Plane out(in.size(), -1.0f);
    ASSERT_EQ(boxBlurPlane(in.data(), out.data(), c.width, c.height, c.radius), 1);
    EXPECT_EQ(out, boxRule(in, c.width, c.height, c.radius));
    // In place gives the same.
    Plane same = in;
    ASSERT_EQ(boxBlurPlane(same.data(), same.data(), c.width, c.height, c.radius), 1);
    EXPECT_EQ(same, out);
  }
}

TEST(PlaneSmoothingTest, GuidedSmoothFollowsItsRule) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plane in = noisyPlane(c.width, c.height, 11);
    Plane out(in.size(), -1.0f);
    ASSERT_EQ(guidedSmooth(in.data(), out.data(), c.width, c.height, c.radius), 1);
    EXPECT_EQ(out, guidedRule(in, c.width, c.height, std::max(c.radius, 0)));
  }
}

TEST(PlaneSmoothingTest, SmoothingKeepsFlatPlanesAndEdges) {
  // A flat plane stays flat; a strong step keeps most of its height (the
  // guided filter preserves edges where the box blur halves them).
  const int w = 40, h = 3;
  Plane flat(std::size_t(w) * h, 0.25f), out(flat.size());
  ASSERT_EQ(guidedSmooth(flat.data(), out.data(), w, h, 5), 1);
  for (float v : out)
    EXPECT_NEAR(v, 0.25f, 1e-6f);
  Plane step(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      step[std::size_t(y) * w + x] = x < w / 2 ? 0.1f : 0.9f;
  ASSERT_EQ(guidedSmooth(step.data(), out.data(), w, h, 5), 1);
  EXPECT_LT(out[w / 2 - 1], 0.3f);
  EXPECT_GT(out[w / 2], 0.7f);
  ASSERT_EQ(boxBlurPlane(step.data(), out.data(), w, h, 5), 1);
  EXPECT_NEAR(out[w / 2 - 1], 0.1f + 0.8f * 5 / 11, 1e-5f);
}

// The means divide by the box size through its reciprocal with corrections;
// over values of very different sizes and many box sizes they still equal
// the division's bits.
TEST(PlaneSmoothingTest, BoxMeansEqualTheDivisionAtEveryScale) {
  const int w = 160, h = 6;
  Plane plane(std::size_t(w) * h);
  for (std::size_t i = 0; i < plane.size(); ++i)
    plane[i] = std::ldexp(float(mixBits(std::uint32_t(i) * 3 + 1) % 100000) / 100000.0f,
                          int(mixBits(std::uint32_t(i)) % 80) - 60);
  for (int radius = 1; radius <= 70; radius += 3) {
    SCOPED_TRACE(radius);
    Plane out(plane.size());
    ASSERT_EQ(boxBlurPlane(plane.data(), out.data(), w, h, radius), 1);
    EXPECT_EQ(out, boxRule(plane, w, h, radius));
  }
}
