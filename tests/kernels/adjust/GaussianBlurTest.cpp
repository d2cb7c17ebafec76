/*
 * Checks gaussianBlurToGrey, which blurs a float plane with its edges extended and writes grey
 * bytes. referenceBlur computes the same blur by plain summation in double precision, and blurred
 * runs the kernel into padded rows and packs the result for comparison. The further tests pin down
 * constant planes, sigma 0 and the live row range, which may save work but must not change a byte.
 */
#include "kernels/adjust/GaussianBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace velmora;

namespace {

// A plane whose reads beyond an edge return the nearest edge value, so at(-3, y) equals at(0, y).
// Width and height must be at least 1 for the clamp range to be valid.
struct BlurPlane {
  std::size_t width;
  std::size_t height;
  std::vector<float> values;

  float at(long x, long y) const {
    // The cast to signed comes first so that negative x compares as negative.
    x = std::clamp<long>(x, 0, long(width) - 1);
    y = std::clamp<long>(y, 0, long(height) - 1);
    return values[std::size_t(y) * width + std::size_t(x)];
  }
};

/// Random values in 0 … 1, with rows outside [liveFirst, liveEnd) zero.
BlurPlane randomPlane(std::size_t width, std::size_t height, unsigned seed,
                      std::size_t liveFirst = 0, std::size_t liveEnd = ~std::size_t(0)) {
  // The default end is the largest std::size_t, so all rows are live. Zero rows draw no number, so
  // the values depend on the live range as well as on the seed.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  BlurPlane p{width, height, std::vector<float>(width * height)};
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      p.values[y * width + x] = (y >= liveFirst && y < liveEnd) ? unit(random) : 0;
  return p;
}

/// The exact Gaussian of the edge-extended plane, by direct summation.
std::vector<double> referenceBlur(const BlurPlane& p, double sigma) {
  // At five sigma the weight has fallen to exp(-12.5), about 4 millionths of the centre's, so
  // cutting there cannot move a grey level noticeably.
  const long reach = long(std::ceil(5 * sigma));
  std::vector<double> kernel;
  double total = 0;
  for (long j = -reach; j <= reach; ++j) {
    kernel.push_back(std::exp(-double(j * j) / (2 * sigma * sigma)));
    total += kernel.back();
  }
  // Weights that sum to 1 keep a constant plane constant and make up for the cut tails.
  for (double& w : kernel)
    w /= total;
  // The Gaussian is separable, so a pass along the rows and one down the columns equal the full
  // two-dimensional sum. Doubles in between avoid rounding twice.
  std::vector<double> rows(p.values.size());
  for (long y = 0; y < long(p.height); ++y)
    for (long x = 0; x < long(p.width); ++x) {
      double sum = 0;
      for (long j = -reach; j <= reach; ++j)
        sum += kernel[std::size_t(j + reach)] * p.at(x + j, y);
      rows[std::size_t(y) * p.width + std::size_t(x)] = sum;
    }
  std::vector<double> out(p.values.size());
  for (long y = 0; y < long(p.height); ++y)
    for (long x = 0; x < long(p.width); ++x) {
      double sum = 0;
      for (long j = -reach; j <= reach; ++j) {
        // The row results are a bare vector without the plane's clamping read, so the vertical
        // edges are extended here by hand.
        const long yy = std::clamp<long>(y + j, 0, long(p.height) - 1);
        sum += kernel[std::size_t(j + reach)] * rows[std::size_t(yy) * p.width + std::size_t(x)];
      }
      out[std::size_t(y) * p.width + std::size_t(x)] = sum;
    }
  return out;
}

// The plane is taken by value, because the kernel gets a mutable pointer to its values and callers
// use the same plane again.
std::vector<std::uint8_t> blurred(BlurPlane p, double sigma, std::size_t liveFirst = 0,
                                  std::size_t liveEnd = ~std::size_t(0)) {
  const std::size_t stride = p.width + 3; // rows padded on purpose
  // The filler marks the padding: a changed byte just behind a row's width means the kernel wrote
  // too far.
  std::vector<std::uint8_t> grey(stride * p.height, 0xEE);
  // The open-ended default is cut to the height here, so the kernel gets a real row range.
  gaussianBlurToGrey(p.values.data(), p.width, p.height, sigma, grey.data(), stride, liveFirst,
                     std::min(liveEnd, p.height));
  std::vector<std::uint8_t> packed;
  for (std::size_t y = 0; y < p.height; ++y) {
    for (std::size_t x = 0; x < p.width; ++x)
      packed.push_back(grey[y * stride + x]);
    EXPECT_EQ(grey[y * stride + p.width], 0xEE) << "wrote past the row's width";
  }
  return packed;
}

} // namespace

TEST(GaussianBlurTest, MatchesTheExactGaussianOfTheExtendedPlane) {
  struct Case {
    const char* name;
    std::size_t width;
    std::size_t height;
    double sigma;
    int tolerance; // grey levels
  };
  // Sampled kernels round to the nearest level; box cascades approximate the
  // Gaussian's shape within a few levels.
  const Case cases[] = {
      {"tiny sigma, sampled", 21, 19, 0.3, 1},
      {"sampled", 37, 29, 1.5, 1},
      {"first box cascade", 40, 33, 2, 3},
      {"box cascade", 45, 50, 6.5, 3},
      {"reach beyond the plane", 17, 23, 20, 3},
      {"one column", 1, 40, 4, 3},
      {"one row", 40, 1, 4, 3},
      {"a tall plane", 19, 300, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BlurPlane p = randomPlane(c.width, c.height, 7);
    const std::vector<double> expected = referenceBlur(p, c.sigma);
    const std::vector<std::uint8_t> actual = blurred(p, c.sigma);
    // The largest single error counts, not the mean, so one bad pixel at an edge is enough to fail
    // a case.
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(int(actual[i]) - int(std::lround(expected[i] * 255))));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(GaussianBlurTest, ConstantPlaneStaysConstantUpToTheEdges) {
  // 0.6 · 255 = 153. At sigma 40 the blur reaches far past the 30 × 20 plane, so weights lost at
  // the edges would darken the result.
  for (double sigma : {0.7, 3.0, 40.0}) {
    SCOPED_TRACE(sigma);
    BlurPlane p{30, 20, std::vector<float>(600, 0.6f)};
    for (std::uint8_t v : blurred(p, sigma))
      ASSERT_EQ(v, 153);
  }
}

TEST(GaussianBlurTest, ZeroSigmaOnlyQuantizes) {
  // Values are held within 0 … 1 and rounded to the nearest level: 0.5 gives 127.5 and so 128,
  // 0.25 gives 63.75 and so 64, 1.2 gives 255 and -0.3 gives 0.
  BlurPlane p{3, 2, {0.0f, 0.5f, 1.0f, 1.2f, -0.3f, 0.25f}};
  EXPECT_EQ(blurred(p, 0), (std::vector<std::uint8_t>{0, 128, 255, 255, 0, 64}));
}

TEST(GaussianBlurTest, SkippingZeroRowsChangesNothing) {
  // The live range is half open: with 20 and 41, rows 20 to 40 hold values and the others are
  // zero.
  struct Case {
    std::size_t width, height, liveFirst, liveEnd;
  } cases[] = {{33, 70, 20, 41}, {20, 400, 150, 260}};
  for (const auto& c : cases) {
    const BlurPlane p = randomPlane(c.width, c.height, 3, c.liveFirst, c.liveEnd);
    for (double sigma : {1.0, 5.0}) {
      SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " sigma " << sigma);
      // The range describes the input only. Sigma 5 carries light into rows outside it, and those
      // must come out the same as when all rows are declared live.
      EXPECT_EQ(blurred(p, sigma, c.liveFirst, c.liveEnd), blurred(p, sigma));
    }
  }
}
