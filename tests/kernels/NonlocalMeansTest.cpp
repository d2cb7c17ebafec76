/*
 * Compares nonlocalMeansDenoise with a slow per-pixel statement of the same filter, then pins down
 * its edge behaviour. Random planes go through both, and the results must agree within a small
 * tolerance. The other tests use inputs whose outcome is known beforehand: refused arguments, flat
 * noise, neighbours of weight 0, output written over the input. The kernel returns 1 when it ran
 * and 0 when it refused. The last test covers the hook that holds the kernel's address.
 */
#include "kernels/denoise/NonlocalMeans.h"
#include "kernels/denoise/DenoiseHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace velmora;

namespace {

using MeansPlane = std::vector<float>;

/// The smoothing written out pixel by pixel: each patch distance summed along
/// the patch's rows, then down them, edges repeated.
MeansPlane nonlocalMeansRule(const MeansPlane& values, const MeansPlane& weights, int width,
                             int height, int search, int patch, double h, double sigma) {
  // Clamps both coordinates, so a patch hanging over the border reads the nearest edge pixel
  // instead of memory outside the plane.
  auto index = [&](int x, int y) {
    return std::size_t(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1));
  };
  const float inverseH2 = float(1.0 / (h * h));
  // Two noisy readings of one value differ by 2σ² in mean square, so that much patch distance is
  // put down to noise: σ = 0.05 allows 0.005.
  const float allowance = float(2.0 * sigma * sigma);
  const float area = float((2 * patch + 1) * (2 * patch + 1));
  MeansPlane out(values.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float total = 0, sum = 0, strongest = 0;
      for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
          // The centre would match itself perfectly and outweigh the rest; it joins after the
          // loops with a weight taken from its neighbours.
          if (dx == 0 && dy == 0)
            continue;
          float distance = 0;
          for (int ky = -patch; ky <= patch; ++ky) {
            float across = 0;
            for (int kx = -patch; kx <= patch; ++kx) {
              const float d =
                  values[index(x + kx, y + ky)] - values[index(x + kx + dx, y + ky + dy)];
              across += d * d;
            }
            distance += across;
          }
          const float scaled = std::max(distance / area - allowance, 0.0f) * inverseH2;
          // exp(-6) is about 0.0025, so weaker neighbours are dropped. Written as a negation, the
          // test also drops a NaN distance.
          if (!(scaled < 6))
            continue;
          const float weight = std::exp(-scaled) * weights[index(x + dx, y + dy)];
          total += weight * values[index(x + dx, y + dy)];
          sum += weight;
          strongest = std::max(strongest, weight);
        }
      // The pixel counts as much as its strongest neighbour. When no neighbour has any weight this
      // is 1, so the division is by 1 and the pixel keeps its value exactly.
      const float own = strongest > 0 ? strongest : 1;
      out[index(x, y)] = (total + own * values[index(x, y)]) / (sum + own);
    }
  return out;
}

MeansPlane randomPlane(int width, int height, unsigned seed, float zeroShare = 0) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  MeansPlane plane(std::size_t(width * height));
  for (float& v : plane)
    v = unit(random) < zeroShare ? 0.0f : unit(random);
  return plane;
}

// Standard deviation as the root of mean square minus squared mean, summed in double so thousands
// of floats lose little. The plane must not be empty, as n divides.
double deviation(const MeansPlane& plane) {
  double sum = 0, squares = 0;
  for (float v : plane) {
    sum += v;
    squares += double(v) * v;
  }
  const double n = double(plane.size());
  return std::sqrt(squares / n - (sum / n) * (sum / n));
}

} // namespace

TEST(NonlocalMeansTest, FollowsTheRule) {
  struct Case {
    int width, height, search, patch;
    double h, sigma;
  };
  // A 1 × 1 plane makes every offset read the same pixel, search 0 leaves no neighbour at all, and
  // patch 0 compares single pixels.
  const Case cases[] = {
      {1, 1, 7, 2, 0.1, 0.02},   {5, 3, 3, 1, 0.2, 0.0},  {37, 70, 7, 2, 0.15, 0.03},
      {70, 67, 2, 2, 0.3, 0.05}, {66, 9, 4, 0, 0.1, 0.0}, {9, 8, 0, 2, 0.1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " search " << c.search << " patch " << c.patch);
    const MeansPlane values = randomPlane(c.width, c.height, 3);
    const MeansPlane weights = randomPlane(c.width, c.height, 4, 0.2f);
    // Inputs lie in 0…1 and so do their weighted means, so a pixel left at -1 cannot pass.
    MeansPlane out(values.size(), -1);
    ASSERT_EQ(nonlocalMeansDenoise(values.data(), weights.data(), out.data(), c.width, c.height,
                                   c.search, c.patch, c.h, c.sigma),
              1);
    const MeansPlane expected =
        nonlocalMeansRule(values, weights, c.width, c.height, c.search, c.patch, c.h, c.sigma);
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_NEAR(out[i], expected[i], 2e-6f) << i;
  }
}

TEST(NonlocalMeansTest, RefusedCallsLeaveTheOutputAlone) {
  const MeansPlane values = randomPlane(8, 8, 1);
  const MeansPlane weights(values.size(), 1.0f);
  struct Case {
    const char* name;
    const float* values;
    const float* weights;
    bool nullOut;
    std::ptrdiff_t width, height;
    int search, patch;
    double h, sigma;
  };
  // Search 8 with patch 2 is refused here, while the call after the loop is accepted with search 7
  // and patch 2; together they fix the search limit for that patch.
  const Case cases[] = {
      {"null values", nullptr, weights.data(), false, 8, 8, 3, 1, 0.1, 0},
      {"null weights", values.data(), nullptr, false, 8, 8, 3, 1, 0.1, 0},
      {"null out", values.data(), weights.data(), true, 8, 8, 3, 1, 0.1, 0},
      {"width 0", values.data(), weights.data(), false, 0, 8, 3, 1, 0.1, 0},
      {"negative height", values.data(), weights.data(), false, 8, -1, 3, 1, 0.1, 0},
      {"patch 3", values.data(), weights.data(), false, 8, 8, 3, 3, 0.1, 0},
      {"search 8 with patch 2", values.data(), weights.data(), false, 8, 8, 8, 2, 0.1, 0},
      {"negative search", values.data(), weights.data(), false, 8, 8, -1, 1, 0.1, 0},
      {"negative patch", values.data(), weights.data(), false, 8, 8, 3, -1, 0.1, 0},
      {"h 0", values.data(), weights.data(), false, 8, 8, 3, 1, 0.0, 0},
      {"h not a number", values.data(), weights.data(), false, 8, 8, 3, 1, std::nan(""), 0},
      {"infinite sigma", values.data(), weights.data(), false, 8, 8, 3, 1, 0.1, INFINITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeansPlane out(values.size(), -7);
    EXPECT_EQ(nonlocalMeansDenoise(c.values, c.weights, c.nullOut ? nullptr : out.data(), c.width,
                                   c.height, c.search, c.patch, c.h, c.sigma),
              0);
    EXPECT_EQ(out, MeansPlane(values.size(), -7));
  }
  MeansPlane out(values.size());
  EXPECT_EQ(nonlocalMeansDenoise(values.data(), weights.data(), out.data(), 8, 8, 7, 2, 0.1, 0), 1);
}

TEST(NonlocalMeansTest, FlatNoisyPlaneIsSmoothed) {
  const int width = 96, height = 80;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.5f, 0.05f);
  MeansPlane values(std::size_t(width * height));
  for (float& v : values)
    v = noise(random);
  const MeansPlane weights(values.size(), 1.0f);
  const double before = deviation(values);
  ASSERT_NEAR(before, 0.05, 0.005);
  MeansPlane out(values.size());
  // h and σ at the noise level: most neighbours count, the spread falls to
  // a few percent of what it was.
  ASSERT_EQ(nonlocalMeansDenoise(values.data(), weights.data(), out.data(), width, height, 7, 2,
                                 0.05, 0.05),
            1);
  EXPECT_LT(deviation(out), before * 0.2);
  // An h far below the noise lets no neighbour count: every pixel keeps its
  // own value.
  ASSERT_EQ(
      nonlocalMeansDenoise(values.data(), weights.data(), out.data(), width, height, 7, 2, 1e-4, 0),
      1);
  // With h = 1e-4 a mean squared patch difference has to stay under 6e-8 to count, so exact
  // equality is expected, not nearness.
  EXPECT_EQ(out, values);
}

TEST(NonlocalMeansTest, WeightlessNeighboursNeverCount) {
  const int width = 20, height = 12;
  MeansPlane values(std::size_t(width * height), 0.3f);
  MeansPlane weights(values.size(), 1.0f);
  // With h = 0.5 a difference of 0.01 scales to 0.0004 at most, far inside the cut-off of 6, so
  // weight 0 is all that keeps these pixels out.
  for (std::size_t i = 0; i < values.size(); i += 3) {
    values[i] = 0.31f; // close enough to count, but transparent
    weights[i] = 0;
  }
  MeansPlane out(values.size());
  ASSERT_EQ(
      nonlocalMeansDenoise(values.data(), weights.data(), out.data(), width, height, 3, 1, 0.5, 0),
      1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A weightless pixel still puts its own 0.31 into its own result, so it is not held to 0.3.
    if (i % 3 == 0)
      continue;
    ASSERT_NEAR(out[i], 0.3f, 1e-6f) << i;
  }
  // A single pixel reads clamped copies of itself: its value, also with
  // weight 0.
  const float one = 0.8f;
  const float none = 0;
  float result = -1;
  ASSERT_EQ(nonlocalMeansDenoise(&one, &none, &result, 1, 1, 7, 2, 0.1, 0), 1);
  EXPECT_EQ(result, one);
}

TEST(NonlocalMeansTest, SmoothsInPlace) {
  const int width = 70, height = 66;
  MeansPlane values = randomPlane(width, height, 9);
  const MeansPlane weights = randomPlane(width, height, 10);
  MeansPlane separate(values.size());
  // The separate result has to come first, because the second call overwrites the input that both
  // runs start from.
  ASSERT_EQ(nonlocalMeansDenoise(values.data(), weights.data(), separate.data(), width, height, 5,
                                 2, 0.2, 0.01),
            1);
  ASSERT_EQ(nonlocalMeansDenoise(values.data(), weights.data(), values.data(), width, height, 5, 2,
                                 0.2, 0.01),
            1);
  EXPECT_EQ(values, separate);
}

// Installing again must leave the same function in place, so a repeated call does no harm.
TEST(NonlocalMeansTest, InstallingTheHookOnceOrOften) {
  installDenoiseHook();
  installDenoiseHook();
  EXPECT_EQ(denoiseHook.load(), &nonlocalMeansDenoise);
  EXPECT_NE(NonlocalMeans::shared(), nullptr);
}
