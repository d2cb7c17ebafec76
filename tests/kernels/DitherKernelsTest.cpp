/*
 * Checks the 16-bit to 8-bit dithering kernels against scalar rules written out per pixel. Each
 * reference function turns one pixel and its coordinates into the expected bytes, taking its noise
 * from the library's ditherNoise, which a separate test pins to fixed values. The tests fill an
 * image from a function of x and y, pass it whole to a kernel and compare the result byte for
 * byte.
 */
#include "kernels/DitherKernels.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

// Plain scalar statements of the reduction and the levels, with the library's
// fused multiply-add and rounding, to compare the banded kernels against.
static constexpr float oneOver257 = 1.0f / 257.0f;

// Alpha gets no noise: 65535 gives 255 and 32896 gives 128 at every position, so it can serve as a
// fixed cap for the colours.
static int referenceAlpha(std::uint16_t a) {
  return int(std::round(float(a) * oneOver257));
}

// Two noises in [0, 1) less 1 move a value by -1 up to just under 1, so 257 * 10 ends as 9, 10 or
// 11.
static Pixel8 referenceReduction(Pixel16 p, int x, int y) {
  static const std::uint32_t c1[3] = {0x00000000u, 0xC2B2AE3Du, 0x85655C7Au};
  static const std::uint32_t c2[3] = {0x48180AB7u, 0x0ACAB8F4u, 0xCD7D6731u};
  const std::uint32_t position =
      (std::uint32_t(y) * 0x85EBCA77u) ^ (std::uint32_t(x) * 0x9E3779B1u);
  const int a8 = referenceAlpha(p[3]);
  Pixel8 out{};
  for (int c = 0; c < 3; ++c) {
    // The first noise enters through the fused step, the second by a plain add, and the 1 comes
    // off last. Another order can round differently and miss the kernel's byte.
    float t = std::fma(float(p[std::size_t(c)]), oneOver257, ditherNoise(position, c1[c]));
    t = ditherNoise(position, c2[c]) + t;
    t = t - 1;
    const int n = int(std::round(t));
    // Premultiplied colour may not exceed alpha, so the cap is a8 and not 255. This also holds a
    // transparent pixel at 0.
    out[std::size_t(c)] = std::uint8_t(n < 0 ? 0 : std::min(n, a8));
  }
  out[3] = std::uint8_t(a8);
  return out;
}

// Uses one noise per channel and rounds down: 128.5 with noise 0.7 gives f = 129 and base 128,
// with noise 0.2 base 127. The offset is added after the first cap, so the sum is capped by alpha
// again.
static Pixel8 referenceLevel(Pixel16 p, int x, int y, int offset, int channel) {
  static const std::uint32_t constants[3] = {0xC2B2AE3Du, 0x85655C7Au, 0x48180AB7u};
  const std::uint32_t position = ditherPosition(std::uint32_t(x), std::uint32_t(y));
  const int a8 = referenceAlpha(p[3]);
  Pixel8 out{};
  for (int k = 0; k < 3; ++k) {
    const int f = int(std::floor(
        std::fma(float(p[std::size_t(k)]), oneOver257, ditherNoise(position, constants[k]))));
    const int base = f <= 0 ? 0 : std::min(f - 1, a8);
    const int raised = base + (channel < 0 || channel == k ? offset : 0);
    out[std::size_t(k)] = std::uint8_t(std::min(raised, a8));
  }
  out[3] = std::uint8_t(a8);
  return out;
}

static QImage reduce(const QImage& deep) {
  QImage out(deep.size(), QImage::Format_RGBA8888_Premultiplied);
  // No source stride is passed, so the rows must follow each other without gaps; pixels of 8 bytes
  // always fill QImage's 4-byte row alignment.
  convertSixteenToEightBitDithered(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                                   out.bits(), deep.width(), deep.height(),
                                   std::size_t(out.bytesPerLine()));
  return out;
}

TEST(DitherKernelsTest, NoiseIsAFixedFunctionOfPositionAndChannel) {
  EXPECT_EQ(ditherPosition(0, 0), 0u);
  EXPECT_EQ(ditherPosition(1, 0), 0x9E3779B1u);
  EXPECT_EQ(ditherPosition(0, 1), 0x85EBCA77u);
  // t = 0 stays 0 through the mixing; the first step of another input by hand.
  EXPECT_EQ(ditherNoise(0, 0), 0.0f);
  std::uint32_t t = 1;
  t ^= t >> 15;
  t *= 0x2C1B3C6Du;
  t ^= t >> 12;
  t *= 0x297A2D39u;
  t ^= t >> 15;
  EXPECT_EQ(ditherNoise(0, 1), float(t >> 8) / 16777216.0f);
  // 5 ^ 3 and 6 ^ 0 are both 6: position and channel constant enter only through their exclusive
  // or.
  EXPECT_EQ(ditherNoise(5, 3), ditherNoise(6, 0));
  EXPECT_NE(ditherNoise(ditherPosition(1, 2), 7), ditherNoise(ditherPosition(2, 1), 7));
}

// 65 rows: 32 bands with the last ten empty; the banded result must equal
// the per-pixel rule everywhere, rows of every band included.
TEST(DitherKernelsTest, ReductionMatchesThePerPixelRule) {
  const QImage deep = sixteenBitImage(37, 65, noisyPixel16);
  const QImage reduced = reduce(deep);
  for (int y = 0; y < deep.height(); ++y)
    for (int x = 0; x < deep.width(); ++x)
      ASSERT_EQ(pixel8(reduced, x, y), referenceReduction(pixel16(deep, x, y), x, y))
          << x << "," << y;
  // The output image starts uninitialised, so a second run would also show bytes the kernel failed
  // to write.
  EXPECT_EQ(reduce(deep), reduced);
}

// Exact multiples of 257 can move by one step, never beyond alpha, never
// below 0; a transparent pixel stays (0, 0, 0, 0).
TEST(DitherKernelsTest, ReductionOfASmallImageIsFixed) {
  const Pixel16 in[4] = {{257 * 10, 257 * 200, 65535, 65535},
                         {0, 0, 0, 0},
                         {300, 32896, 100, 32896},
                         {65535, 1, 2, 65535}};
  // The first red is 9 because its first noise is ditherNoise(0, 0) = 0, leaving 10 + second noise
  // - 1, which rounds to 9 or 10.
  const Pixel8 out[4] = {{9, 200, 255, 255}, {0, 0, 0, 0}, {1, 128, 1, 128}, {255, 1, 0, 255}};
  const QImage deep = sixteenBitImage(2, 2, [&](int x, int y) { return in[y * 2 + x]; });
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const QImage reduced = reduce(deep);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(pixel8(reduced, i % 2, i / 2), out[i]) << i;
  }
}

TEST(DitherKernelsTest, MovedPixelsGetOtherNoise) {
  // A mid-grey between two 8-bit steps dithers to both across an image.
  const QImage deep = sixteenBitImage(16, 16, [](int, int) {
    // 33024 / 257 is about 128.498, so the noise can lead to 127, 128 or 129; full alpha keeps the
    // cap out of play.
    return Pixel16{32896 + 128, 0, 0, 65535};
  });
  const QImage reduced = reduce(deep);
  int low = 0;
  int high = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int v = pixel8(reduced, x, y)[0];
      EXPECT_GE(v, 127);
      EXPECT_LE(v, 130);
      low += v <= 128;
      high += v >= 129;
    }
  }
  EXPECT_GT(low, 0);
  EXPECT_GT(high, 0);
}

TEST(DitherKernelsTest, LevelsMatchThePerPixelRule) {
  const QImage deep = sixteenBitImage(23, 66, noisyPixel16);
  // Channel -1 raises all three colours; 0, 1 or 2 raises just that one.
  struct Case {
    const char* name;
    int offset;
    int channel;
  } cases[] = {{"base level", 0, -1},
               {"all raised by 1", 1, -1},
               {"green raised by 2", 2, 1},
               {"blue raised by 4", 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage level(deep.size(), QImage::Format_RGBA8888_Premultiplied);
    makeDitheredEightBitLevel(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                              std::size_t(deep.bytesPerLine()), level.bits(),
                              std::size_t(level.bytesPerLine()), deep.width(), deep.height(),
                              c.offset, c.channel);
    for (int y = 0; y < deep.height(); ++y)
      for (int x = 0; x < deep.width(); ++x)
        ASSERT_EQ(pixel8(level, x, y),
                  referenceLevel(pixel16(deep, x, y), x, y, c.offset, c.channel))
            << x << "," << y;
  }
}
