#include "kernels/adjust/GuidedFilter.h"
#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

static GreyPlane transposed(const GreyPlane& plane, int width, int height) {
  GreyPlane out(plane.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[std::size_t(x * height + y)] = plane[std::size_t(y * width + x)];
  return out;
}

static GreyPlane wavyPlane(int width, int height) {
  GreyPlane plane(std::size_t(width * height));
  for (int i = 0; i < width * height; ++i)
    plane[std::size_t(i)] = 0.5f + 0.5f * std::sin(float(i) * 0.37f) * std::cos(float(i % 17));
  return plane;
}

TEST(GuidedFilterTest, BoxMeansReplicateEdges) {
  const GreyPlane row = {1, 2, 3};
  EXPECT_EQ(boxFilterRows(row, 3, 1, 1), (GreyPlane{4.0f / 3, 6.0f / 3, 8.0f / 3}));
  EXPECT_EQ(boxFilterColumns(row, 1, 3, 1), (GreyPlane{4.0f / 3, 6.0f / 3, 8.0f / 3}));
  // A radius wider than the plane reads the edge values again and again.
  EXPECT_EQ(boxFilterRows({0, 5}, 2, 1, 2), (GreyPlane{10.0f / 5, 15.0f / 5}));
  const GreyPlane constant(70 * 66, 0.3f);
  for (int radius : {1, 4, 80}) {
    SCOPED_TRACE(radius);
    for (float v : boxFilterColumns(boxFilterRows(constant, 70, 66, radius), 70, 66, radius))
      ASSERT_NEAR(v, 0.3f, 1e-5f);
  }
}

// The column pass runs in bands of columns; it must equal the row pass on the
// transposed plane value for value.
TEST(GuidedFilterTest, ColumnsEqualRowsOfTheTransposedPlane) {
  const int width = 70;
  const int height = 45;
  const GreyPlane plane = wavyPlane(width, height);
  for (int radius : {1, 3, 50}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(boxFilterColumns(plane, width, height, radius),
              transposed(boxFilterRows(transposed(plane, width, height), height, width, radius),
                         height, width));
  }
}

TEST(GuidedFilterTest, FlatGuideBlursAndEdgesSurvive) {
  const int width = 80;
  const int height = 66;
  const GreyPlane mask = wavyPlane(width, height);
  const GreyPlane flat(mask.size(), 0.5f);
  const GreyPlane blurred = guidedFilter(mask, flat, width, height, 2, 0.0001f);
  const GreyPlane twice = boxFilterColumns(
      boxFilterRows(boxFilterColumns(boxFilterRows(mask, width, height, 2), width, height, 2),
                    width, height, 2),
      width, height, 2);
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_NEAR(blurred[i], std::clamp(twice[i], 0.0f, 1.0f), 1e-5f) << i;

  // A rough mask that follows a sharp edge of the guide keeps that edge.
  GreyPlane guide(mask.size());
  GreyPlane rough(mask.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guide[std::size_t(y * width + x)] = x < 40 ? 0.1f : 0.9f;
      rough[std::size_t(y * width + x)] =
          x < 40 ? 0.05f * float(y % 3) : 1.0f - 0.05f * float(x % 2);
    }
  }
  const GreyPlane refined = guidedFilter(rough, guide, width, height, 8, 0.0001f);
  for (int y = 0; y < height; ++y) {
    EXPECT_LT(refined[std::size_t(y * width + 38)], 0.15f);
    EXPECT_GT(refined[std::size_t(y * width + 41)], 0.9f);
  }
}

TEST(GuidedFilterTest, WrongSizesAreKernelErrors) {
  struct Case {
    const char* name;
    std::function<void()> call;
    KernelError::Case expected;
  } cases[] = {
      {"empty plane", [] { makeGreyPlane(0, 4); }, KernelError::Case::invalidInput},
      {"negative height", [] { makeGreyPlane(4, -1); }, KernelError::Case::invalidInput},
      {"plane too short", [] { boxFilterRows(GreyPlane(5), 3, 2, 1); },
       KernelError::Case::invalidInput},
      {"guide of another size", [] { guidedFilter(GreyPlane(6), GreyPlane(4), 3, 2, 1, 0.0001f); },
       KernelError::Case::invalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), c.expected);
    }
  }
}

TEST(GuidedFilterTest, HugeRadiiFollowTheWindowRule) {
  // Windows far wider than the plane: each value is the mean of the window
  // with the edges replicated, computed here in double by counting how often
  // each value is read.
  const int width = 9;
  const int height = 5;
  const GreyPlane plane = wavyPlane(width, height);
  for (int radius : {9, 10, 1000, 10'000'000, 1 << 30}) {
    SCOPED_TRACE(radius);
    const GreyPlane rows = boxFilterRows(plane, width, height, radius);
    const GreyPlane columns = boxFilterColumns(plane, width, height, radius);
    const double n = 2.0 * radius + 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Positions x − r … x + r, clamped: the first value covers those
        // at or below 0, the last those at or above width − 1.
        const auto mean = [&](int position, int size, auto at) {
          double sum = 0;
          for (int i = 1; i < size - 1; ++i)
            sum += at(i);
          sum += (double(radius) - position + 1) * at(0);
          sum += (double(radius) + position - size + 2) * at(size - 1);
          return sum / n;
        };
        const double rowMean = mean(x, width, [&](int i) { return plane[size_t(y * width + i)]; });
        const double columnMean =
            mean(y, height, [&](int i) { return plane[size_t(i * width + x)]; });
        EXPECT_NEAR(rows[size_t(y * width + x)], rowMean, 1e-4) << x << "," << y;
        EXPECT_NEAR(columns[size_t(y * width + x)], columnMean, 1e-4) << x << "," << y;
      }
  }
}

// The filter stated pass by pass with the public box means: the fused kernel
// must give the same values bit for bit.
static GreyPlane referenceGuidedFilter(const GreyPlane& p, const GreyPlane& guide, int width,
                                       int height, int radius, float epsilon) {
  auto mean = [&](const GreyPlane& plane) {
    return boxFilterColumns(boxFilterRows(plane, width, height, radius), width, height, radius);
  };
  GreyPlane ii(p.size());
  GreyPlane ip(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    ii[i] = guide[i] * guide[i];
    ip[i] = guide[i] * p[i];
  }
  const GreyPlane meanI = mean(guide);
  const GreyPlane meanP = mean(p);
  const GreyPlane corrI = mean(ii);
  const GreyPlane corrIp = mean(ip);
  GreyPlane a(p.size());
  GreyPlane b(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const float varI = corrI[i] - meanI[i] * meanI[i];
    const float covIp = corrIp[i] - meanI[i] * meanP[i];
    a[i] = covIp / (varI + epsilon);
    b[i] = meanP[i] - a[i] * meanI[i];
  }
  const GreyPlane meanA = mean(a);
  const GreyPlane meanB = mean(b);
  GreyPlane q(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    q[i] = std::min(std::max(0.0f, meanA[i] * guide[i] + meanB[i]), 1.0f);
  return q;
}

TEST(GuidedFilterTest, FusedPassesEqualThePassByPassFilter) {
  // The last two are wide enough for the pipelined filter to take blocks of
  // fewer rows than its most.
  struct Case {
    int width, height, radius;
  } cases[] = {{1, 1, 1},     {70, 3, 2},      {3, 90, 4},    {131, 77, 5},
               {40, 66, 100}, {9, 5, 1 << 30}, {21, 530, 7},  {13, 300, 63},
               {12, 300, 64}, {8000, 90, 3},   {7000, 75, 29}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
    const GreyPlane guide = wavyPlane(c.width, c.height);
    GreyPlane mask = wavyPlane(c.height, c.width);
    std::reverse(mask.begin(), mask.end());
    const GreyPlane expected =
        referenceGuidedFilter(mask, guide, c.width, c.height, c.radius, 0.001f);
    // Twice, so the second call runs on reused scratch planes.
    for (int run = 0; run < 2; ++run)
      ASSERT_EQ(guidedFilter(mask, guide, c.width, c.height, c.radius, 0.001f), expected);
  }
}
