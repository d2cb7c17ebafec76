#include "kernels/retouch/MembraneSolver.h"

#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

struct Grid {
  int width;
  int height;
  std::vector<float> values;
  std::vector<std::uint8_t> labels;
  Grid(int w, int h)
      : width(w), height(h), values(std::size_t(w) * h * 4, 0.0f),
        labels(std::size_t(w) * h, membraneFixed) {}
  std::size_t index(int x, int y) const { return std::size_t(y) * width + x; }
  float* at(int x, int y) { return values.data() + 4 * index(x, y); }
  void solve() { solveMembrane(values.data(), labels.data(), width, height); }
};

/// A grid whose border and outside are fixed at f(x, y) and whose disc of
/// radius r around the centre is unknown, starting at `start`; channel c
/// holds the values times c + 1.
Grid discGrid(int w, int h, double r, float start, float (*f)(int, int)) {
  Grid g(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - (w - 1) / 2.0;
      const double dy = y - (h - 1) / 2.0;
      const bool unknown = dx * dx + dy * dy <= r * r;
      g.labels[g.index(x, y)] = unknown ? membraneUnknown : membraneFixed;
      for (int c = 0; c < 4; ++c)
        g.at(x, y)[c] = (unknown ? start : f(x, y)) * float(c + 1);
    }
  return g;
}

} // namespace

TEST(MembraneSolverTest, ConstantBoundaryGivesTheConstant) {
  // Sizes with and without coarse levels (a side of 32 or less solves
  // alone). Started at the fixed cells' value, as the callers start, the
  // unknown cells keep it.
  for (const int size : {9, 32, 33, 150}) {
    SCOPED_TRACE(size);
    Grid g = discGrid(size, size + 3, size * 0.4, 0.75f, [](int, int) { return 0.75f; });
    g.solve();
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(g.at(x, y)[c], 0.75f * float(c + 1), 1e-6f * float(c + 1)) << x << "," << y;
  }
}

TEST(MembraneSolverTest, LinearBoundaryGivesTheLinearSurface) {
  // A plane is harmonic, so the membrane through a planar boundary is that
  // plane; the coarse-to-fine scheme gets within a small error of it.
  for (const int size : {20, 97, 200}) {
    SCOPED_TRACE(size);
    Grid g = discGrid(size, size, size * 0.45, 0.5f,
                      [](int x, int y) { return 0.01f * float(x) + 0.003f * float(y); });
    g.solve();
    float worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        worst = std::max(worst, std::fabs(g.at(x, y)[0] - (0.01f * x + 0.003f * y)));
    EXPECT_LT(worst, 0.02f * 0.013f * float(size)); // 2 % of the boundary's range
  }
}

TEST(MembraneSolverTest, ExcludedCellsAreWallsAndLoneUnknownsKeepTheirValue) {
  // One row: fixed 0 | unknown × 5 | excluded | unknown × 3 (no fixed cell
  // reachable) | fixed 9. The corridor settles linearly between 0 and the
  // wall side's last unknown, which only sees its left neighbour, so all five
  // reach 0; the three cells behind the wall touch the fixed 9 and reach it.
  Grid g(11, 1);
  const std::uint8_t labels[11] = {1, 2, 2, 2, 2, 2, 0, 2, 2, 2, 1};
  for (int x = 0; x < 11; ++x) {
    g.labels[std::size_t(x)] = labels[x];
    for (int c = 0; c < 4; ++c)
      g.at(x, 0)[c] = x == 10 ? 9.0f : (x == 6 ? -5.0f : 4.0f);
  }
  g.at(0, 0)[0] = 0.0f;
  g.solve();
  for (int x = 1; x <= 5; ++x)
    EXPECT_NEAR(g.at(x, 0)[0], 0.0f, 1e-3) << x;
  EXPECT_EQ(g.at(6, 0)[0], -5.0f); // the wall is never written
  for (int x = 7; x <= 9; ++x)
    EXPECT_NEAR(g.at(x, 0)[0], 9.0f, 1e-3) << x;

  // Unknown cells connected to no fixed cell, all starting alike, keep it.
  Grid lone(40, 40);
  for (std::size_t i = 0; i < lone.labels.size(); ++i) {
    lone.labels[i] = i % 40 < 20 ? membraneUnknown : membraneExcluded;
    for (int c = 0; c < 4; ++c)
      lone.values[4 * i + c] = i % 40 < 20 ? 2.5f : 0.0f;
  }
  lone.solve();
  for (std::size_t i = 0; i < lone.labels.size(); ++i)
    ASSERT_EQ(lone.values[4 * i], i % 40 < 20 ? 2.5f : 0.0f) << i;
}

TEST(MembraneSolverTest, GridWithoutUnknownCellsIsUnchanged) {
  Grid g(40, 35);
  for (std::size_t i = 0; i < g.values.size(); ++i)
    g.values[i] = float(i % 17);
  const std::vector<float> before = g.values;
  g.solve();
  EXPECT_EQ(g.values, before);
}

TEST(MembraneSolverTest, BadSizesAreRefused) {
  float value[4] = {};
  std::uint8_t label = membraneUnknown;
  EXPECT_THROW(solveMembrane(value, &label, -1, 1), KernelError);
  EXPECT_THROW(solveMembrane(nullptr, &label, 1, 1), KernelError);
  EXPECT_THROW(solveMembrane(value, &label, 1 << 16, 1 << 16), KernelError);
  solveMembrane(nullptr, nullptr, 0, 0);
}
