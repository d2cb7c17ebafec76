/*
 * Checks addNoise byte for byte against a scalar model of the noise rule, then against properties
 * of the resulting field. referenceChannel derives each draw from a hash of row, column, seed and
 * channel, so a pixel's expected value depends neither on its neighbours nor on processing order.
 * addNoise works in place, so the tests keep a copy of the input where they compare against it.
 */
#include "kernels/retouch/AddNoise.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 67;
constexpr int height = 70;

// The xor-shifts and odd multipliers are each reversible modulo 2^32, so different inputs never
// collide. Zero maps to zero.
std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 2146121005u;
  x ^= x >> 15;
  x *= 2221713035u;
  x ^= x >> 16;
  return x;
}

// Keeps the top 24 bits, which a float holds exactly. The largest result is 16777215 / 16777216,
// so 1 is never reached.
float unitDraw(std::uint32_t v) {
  return float(v >> 8) / 16777216.0f;
}

/// The noise rule, one pixel channel at a time, in single precision.
std::uint8_t referenceChannel(std::uint8_t value, std::uint8_t alpha, int x, int y, int channel,
                              const AddNoiseSettings& s) {
  const float a = s.amount / 100.0f * 127.5f;
  // Casting before the addition lets a negative origin wrap modulo 2^32: y = 7 with originY = −7
  // hashes 0, just as y = 0 does with origin 0.
  const std::uint32_t rowHash = hash32((std::uint32_t(y) + std::uint32_t(s.originY)) * 2246822507u);
  const std::uint32_t base =
      hash32(rowHash ^ ((std::uint32_t(x) + std::uint32_t(s.originX)) * 2654435769u)) ^ s.seed;
  const std::uint32_t h = hash32(base);
  const std::uint32_t offsets[3] = {0, 2654435769u, 1013904242u};
  // A shared offset of 0 gives the three channels the same draw, hence the same delta.
  const std::uint32_t o = s.monochromatic ? 0 : offsets[channel];
  const std::uint32_t k = h + o;
  float delta;
  if (s.gaussian) {
    // Box–Muller transform: two uniform draws make one normal value of deviation 1. Subtracting
    // the first from 1 keeps the logarithm's argument above zero.
    const float n = std::sqrt(-2.0f * std::log(1.0f - unitDraw(hash32(k)))) *
                    std::cos(2.0f * 3.14159265358979f * unitDraw(hash32(k ^ 0x68e31da4u)));
    delta = a * 2.0f / 3.0f * n;
  } else {
    delta = a * (2.0f * unitDraw(hash32(k)) - 1.0f);
  }
  // Noise is added to the unpremultiplied colour, so alpha must not be zero here. Value 64 at
  // alpha 128 becomes 127.5, and a zero delta brings it back to 64. The clamp to 255 keeps the
  // result at or below alpha.
  float v = delta + float(value) * 255.0f / float(alpha);
  v = std::fmin(std::fmax(v, 0.0f), 255.0f);
  return std::uint8_t(std::round(v * float(alpha) / 255.0f));
}

using test::hashOf;

/// Premultiplied pixels of every kind of alpha, transparent ones included.
std::vector<std::uint8_t> testPixels() {
  std::vector<std::uint8_t> p(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < p.size() / 4; ++i) {
    const std::uint32_t h = hashOf(std::uint32_t(i));
    const std::uint8_t a = (h & 3) == 0 ? 0 : ((h & 3) == 1 ? 255 : std::uint8_t(h >> 24));
    p[4 * i + 3] = a;
    // Modulo a + 1 yields 0 to a, which keeps each colour byte validly premultiplied.
    for (int c = 0; c < 3; ++c)
      p[4 * i + std::size_t(c)] =
          a == 0 ? 0 : std::uint8_t(hashOf(std::uint32_t(4 * i) + c) % (a + 1u));
  }
  return p;
}

} // namespace

TEST(AddNoiseTest, FollowsTheScalarRule) {
  const AddNoiseSettings cases[] = {
      {false, false, 7, 0, 0, 30.0f},
      {true, false, 0xdeadbeefu, -13, 1000, 55.5f},
      {false, true, 99, 4, -7, 100.0f},
      {true, true, 3, 0, 0, 12.0f},
  };
  for (const AddNoiseSettings& s : cases) {
    SCOPED_TRACE(::testing::Message() << "gaussian " << s.gaussian << " mono " << s.monochromatic);
    const std::vector<std::uint8_t> before = testPixels();
    std::vector<std::uint8_t> after = before;
    addNoise(after.data(), width, height, 4 * width, s);
    // Differences are counted, not asserted, so a failure shows how widespread it is; a changed
    // alpha or a colour above alpha stops the test at once.
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t i = 4 * (std::size_t(y) * width + x);
        const std::uint8_t a = before[i + 3];
        ASSERT_EQ(after[i + 3], a);
        for (int c = 0; c < 3; ++c) {
          const std::uint8_t expected =
              a == 0 ? before[i + c] : referenceChannel(before[i + c], a, x, y, c, s);
          mismatches += after[i + c] != expected;
          ASSERT_LE(after[i + c], a);
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(AddNoiseTest, AmountZeroLeavesEveryPixel) {
  const std::vector<std::uint8_t> before = testPixels();
  std::vector<std::uint8_t> after = before;
  addNoise(after.data(), width, height, 4 * width, {true, false, 5, 0, 0, 0.0f});
  EXPECT_EQ(after, before);
}

TEST(AddNoiseTest, NoiseIsKeyedToDocumentPositions) {
  // Moving the origin by (3, 2) shifts the field by (−3, −2) in the bitmap.
  std::vector<std::uint8_t> grey(std::size_t(width) * height * 4, 128);
  for (std::size_t i = 3; i < grey.size(); i += 4)
    grey[i] = 255;
  auto a = grey;
  auto b = grey;
  addNoise(a.data(), width, height, 4 * width, {false, false, 11, 0, 0, 40.0f});
  addNoise(b.data(), width, height, 4 * width, {false, false, 11, 3, 2, 40.0f});
  // The bounds stop 2 rows and 3 columns short so that the shifted index stays inside a: b at (0,
  // 0) must equal a at (3, 2).
  for (int y = 0; y + 2 < height; ++y)
    for (int x = 0; x + 3 < width; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(b[4 * (std::size_t(y) * width + x) + c],
                  a[4 * (std::size_t(y + 2) * width + x + 3) + c]);
  auto again = grey;
  addNoise(again.data(), width, height, 4 * width, {false, false, 11, 0, 0, 40.0f});
  EXPECT_EQ(again, a);
}

TEST(AddNoiseTest, MonochromaticKeepsGreyGreyAndGaussianSpreadIsTwoThirdsOfTheAmplitude) {
  std::vector<std::uint8_t> grey(std::size_t(width) * height * 4, 128);
  for (std::size_t i = 3; i < grey.size(); i += 4)
    grey[i] = 255;
  auto mono = grey;
  addNoise(mono.data(), width, height, 4 * width, {true, true, 1, 0, 0, 20.0f});
  double sum = 0;
  double squares = 0;
  for (std::size_t i = 0; i < mono.size(); i += 4) {
    ASSERT_EQ(mono[i], mono[i + 1]);
    ASSERT_EQ(mono[i], mono[i + 2]);
    // Measured from the input value 128, not from the sample mean. Clipping at 0 or 255 lies more
    // than seven deviations away, so it does not narrow the spread.
    const double d = double(mono[i]) - 128.0;
    sum += d;
    squares += d * d;
  }
  const double n = double(width) * height;
  // Amplitude 25.5: deviation 17.
  EXPECT_NEAR(sum / n, 0.0, 1.0);
  EXPECT_NEAR(std::sqrt(squares / n), 17.0, 1.0);
}

TEST(AddNoiseTest, BadParametersAreRefused) {
  std::uint8_t p[4] = {1, 2, 3, 255};
  // NaN fails every ordered comparison, so a test for "below 0 or above 100" alone would let it
  // through.
  for (const float amount : {-1.0f, 100.5f, NAN}) {
    EXPECT_THROW(addNoise(p, 1, 1, 4, {false, false, 0, 0, 0, amount}), KernelError);
  }
  EXPECT_THROW(addNoise(p, 1, 1, 3, {}), KernelError);
  EXPECT_THROW(addNoise(p, -1, 1, 4, {}), KernelError);
  // An empty picture is valid even with a null pointer and zero stride; a throw here would fail
  // the test.
  addNoise(nullptr, 0, 0, 0, {});
}
