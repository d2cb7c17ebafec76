/*
 * Checks kernels for 16-bit and half-float pixels against small hand-worked tables and a scalar
 * rule. The tests build a QImage or a plain vector, hand its raw rows to a kernel, then read
 * pixels back and compare. Strides are passed in bytes although the pixel pointers are 16-bit, so
 * a one-pixel row of four channels has stride 8. Split and join also run in sequence, because the
 * join needs the gain that the split wrote. The last test sweeps every half bit pattern as colour
 * and compares the results bit for bit.
 */
#include "kernels/deep/DeepPixelKernels.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/deep/TransferCurves.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace velmora;
using namespace velmora::test;

// QImage::bits() detaches shared data first, so writes through this pointer reach this image alone
// and not another QImage that shared its pixels.
static std::uint16_t* deepBits(QImage& image) {
  return reinterpret_cast<std::uint16_t*>(image.bits());
}

static const std::uint16_t* deepBits(const QImage& image) {
  return reinterpret_cast<const std::uint16_t*>(image.constBits());
}

static std::size_t stride(const QImage& image) {
  return std::size_t(image.bytesPerLine());
}

// The merge compares edited with reference, both 8-bit; the deep image's own values play no part
// in the decision. One differing channel, alpha included, replaces all four.
TEST(DeepPixelKernelsTest, ChangedPixelMergeReplacesOnlyChangedPixels) {
  // Pixel 0 unchanged, 1 colour changed, 2 only alpha changed, 3 rewritten
  // with the very same bytes.
  const QImage reference = eightBitImage(4, 1, [](int x, int) {
    const Pixel8 p[4] = {{10, 20, 30, 255}, {1, 2, 3, 4}, {50, 50, 50, 100}, {7, 7, 7, 7}};
    return p[x];
  });
  const QImage edited = eightBitImage(4, 1, [](int x, int) {
    const Pixel8 p[4] = {{10, 20, 30, 255}, {1, 9, 3, 4}, {50, 50, 50, 101}, {7, 7, 7, 7}};
    return p[x];
  });
  // Pixels 0 and 3 sit slightly off the exact multiples of 257 (10 * 257 is 2570, here 2571), so
  // an unwanted rewrite would show.
  const Pixel16 deep16[4] = {{2571, 5139, 7711, 65535},
                             {260, 515, 770, 1030},
                             {12850, 12851, 12849, 25700},
                             {1800, 1801, 1799, 1800}};
  QImage sixteen = sixteenBitImage(4, 1, [&](int x, int) { return deep16[x]; });
  mergeChangedPixelsIntoSixteenBit(deepBits(sixteen), stride(sixteen), edited.constBits(),
                                   reference.constBits(), stride(edited), 4, 1);
  EXPECT_EQ(pixel16(sixteen, 0, 0), deep16[0]);
  // Replacement scales the edited bytes by 257: 1, 9, 3, 4 become 257, 2313, 771, 1028, although
  // only green was edited.
  EXPECT_EQ(pixel16(sixteen, 1, 0), (Pixel16{257, 2313, 771, 1028}));
  EXPECT_EQ(pixel16(sixteen, 2, 0), (Pixel16{12850, 12850, 12850, 25957}));
  EXPECT_EQ(pixel16(sixteen, 3, 0), deep16[3]);

  const PixelF deepF[4] = {
      {2, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {1.5f, 0, 0, 0.5f}, {3, 3, 3, 1}};
  QImage half = halfFloatImage(4, 1, [&](int x, int) { return deepF[x]; });
  // Half storage rounds values such as 0.1, so kept pixels are compared with this stored copy and
  // not with deepF.
  const QImage before = half.copy();
  mergeChangedPixelsIntoHalfFloat(deepBits(half), stride(half), edited.constBits(),
                                  reference.constBits(), stride(edited), 4, 1);
  EXPECT_EQ(pixelF(half, 0, 0), pixelF(before, 0, 0));
  EXPECT_EQ(pixelF(half, 3, 0), pixelF(before, 3, 0));
  const PixelF changed = pixelF(half, 2, 0);
  // The expected value takes the same trip through a half, since 101 / 255 has no exact half and a
  // plain float comparison would fail.
  EXPECT_EQ(changed[3], halfToFloat(floatToHalf(101.0f / 255.0f)));
  EXPECT_EQ(changed[0], halfToFloat(floatToHalf(50.0f / 255.0f)));
  EXPECT_EQ(pixelF(half, 1, 0)[1], halfToFloat(floatToHalf(9.0f / 255.0f)));
}

// In this table the gain is the largest finite colour channel, but at least 1, and colours are
// divided by it before scaling to 65535. For (4, 2, 1) the gain is 4, and 2 / 4 gives 32767.5,
// stored as 32768. The infinite channel ends at its alpha, 32768 for 0.5.
TEST(DeepPixelKernelsTest, HalfFloatSplitAndJoin) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    PixelF in;
    float gain;
    Pixel16 split;
  } cases[] = {
      {"bright pixel keeps its hue", {4, 2, 1, 1}, 4, {65535, 32768, 16384, 65535}},
      {"within range keeps gain 1", {0.25f, 0.5f, 0, 0.5f}, 1, {16384, 32768, 0, 32768}},
      {"infinite channel is ignored and saturates",
       {inf, 0.25f, 0, 0.5f},
       1,
       {32768, 16384, 0, 32768}},
      {"NaN and negative colour count as 0", {nan, -1, 0.5f, 1}, 1, {0, 0, 32768, 65535}},
      {"transparent", {1, 1, 1, 0}, 1, {0, 0, 0, 0}},
      {"NaN alpha counts as 0", {1, 1, 1, nan}, 1, {0, 0, 0, 0}},
      {"alpha above 1 is clamped", {1, 0.5f, 0, 2}, 1, {65535, 32768, 0, 65535}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage half = halfFloatImage(1, 1, [&](int, int) { return c.in; });
    QImage sixteen(1, 1, QImage::Format_RGBA64_Premultiplied);
    // Starts at 0, which no case expects, so a gain of 1 proves that the kernel wrote it, for
    // transparent pixels too.
    float gain = 0;
    splitHalfFloatToSixteenBitAndGain(deepBits(half), 8, deepBits(sixteen), 8, &gain, 1, 1);
    EXPECT_EQ(gain, c.gain);
    EXPECT_EQ(pixel16(sixteen, 0, 0), c.split);
  }
  // Joining gives back (4, 2, 1) within half precision.
  const QImage bright = halfFloatImage(1, 1, [](int, int) { return PixelF{4, 2, 1, 1}; });
  QImage sixteen(1, 1, QImage::Format_RGBA64_Premultiplied);
  QImage joined(1, 1, QImage::Format_RGBA16FPx4_Premultiplied);
  float gain = 0;
  splitHalfFloatToSixteenBitAndGain(deepBits(bright), 8, deepBits(sixteen), 8, &gain, 1, 1);
  joinSixteenBitAndGainToHalfFloat(deepBits(sixteen), 8, &gain, deepBits(joined), 8, 1, 1);
  const PixelF back = pixelF(joined, 0, 0);
  // Each tolerance is just above one half-float step at that value: 1/256 at 4, 1/512 at 2 and
  // 1/1024 at 1.
  EXPECT_NEAR(back[0], 4, 4e-3);
  EXPECT_NEAR(back[1], 2, 2e-3);
  EXPECT_NEAR(back[2], 1, 1e-3);
  EXPECT_EQ(back[3], 1);
}

// Builds a table that returns its input, red varying fastest. With n = 5, the entry r = 1, g = 2,
// b = 3 starts at float 4 * (1 + 10 + 75) = 344 and holds 0.25, 0.5, 0.75. n must be at least 2,
// because the values divide by n - 1.
static std::vector<float> identityCube(int n) {
  std::vector<float> cube(std::size_t(4 * n * n * n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        float* e = &cube[std::size_t(4 * (r + g * n + b * n * n))];
        e[0] = float(r) / float(n - 1);
        e[1] = float(g) / float(n - 1);
        e[2] = float(b) / float(n - 1);
        e[3] = 123; // never read
      }
  return cube;
}

TEST(DeepPixelKernelsTest, ColorCube) {
  for (int n : {2, 5, 33}) {
    SCOPED_TRACE(n);
    const std::vector<float> cube = identityCube(n);
    const QImage original = sixteenBitImage(19, 70, noisyPixel16);
    QImage image = original.copy();
    applyColorCubeSixteenBit(deepBits(image), stride(image), 19, 70, cube.data(), n);
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 19; ++x) {
        const Pixel16 before = pixel16(original, x, y);
        const Pixel16 after = pixel16(image, x, y);
        // Alpha 0 leaves no colour to recover by division, so the pixel must come back unchanged.
        if (before[3] == 0) {
          ASSERT_EQ(after, before);
          continue;
        }
        // The 16-bit operands promote to int before the subtraction, so a negative difference does
        // not wrap. One step is allowed for rounding.
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(after[std::size_t(c)] - before[std::size_t(c)]), 1) << x << "," << y;
        ASSERT_EQ(after[3], before[3]);
      }
    }
  }
  // A cube that maps everything to white gives the alpha back as colour.
  std::vector<float> white(4 * 8, 1.0f);
  // Colour is stored premultiplied, so white under alpha 40000 is 40000 in each channel.
  QImage image = sixteenBitImage(1, 1, [](int, int) { return Pixel16{1, 2, 3, 40000}; });
  applyColorCubeSixteenBit(deepBits(image), 8, 1, 1, white.data(), 2);
  EXPECT_EQ(pixel16(image, 0, 0), (Pixel16{40000, 40000, 40000, 40000}));
  // A damaged cube of NaNs gives black, never an undefined conversion.
  std::vector<float> damaged(4 * 8, std::numeric_limits<float>::quiet_NaN());
  // Works on the white result of the previous call, so colour must drop from 40000 to 0 while
  // alpha stays.
  applyColorCubeSixteenBit(deepBits(image), 8, 1, 1, damaged.data(), 2);
  EXPECT_EQ(pixel16(image, 0, 0), (Pixel16{0, 0, 0, 40000}));
}

TEST(DeepPixelKernelsTest, ExposureNeutralSettingsKeepPixels) {
  struct Case {
    const char* name;
    PixelF in;
    PixelF out;
  } cases[] = {
      {"negative colour becomes 0", {-0.25f, 0.5f, 0.25f, 1}, {0, 0.5f, 0.25f, 1}},
      {"bright colour", {3, 0.5f, 0.25f, 0.5f}, {3, 0.5f, 0.25f, 0.5f}},
      {"transparent untouched", {0.5f, -1, 2, 0}, {0.5f, -1, 2, 0}},
      {"negative alpha untouched", {0.5f, -1, 2, -1}, {0.5f, -1, 2, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = halfFloatImage(1, 1, [&](int, int) { return c.in; });
    // Gain 1, offset 0 and power 1 are neutral. Negative colour is still raised to 0, but only
    // where alpha is above 0, so the untouched cases keep their -1.
    applyExposureHalfFloat(deepBits(image), 8, 1, 1, 1, 0, 1);
    const PixelF out = pixelF(image, 0, 0);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(out[k], c.out[k], std::fabs(c.out[k]) * 2e-3 + 1e-6) << k;
  }
  // One stop brighter doubles linear light.
  QImage image = halfFloatImage(1, 1, [](int, int) { return PixelF{0.5f, 0.5f, 0.5f, 1}; });
  applyExposureHalfFloat(deepBits(image), 8, 1, 1, 2, 0, 1);
  // By the sRGB curve 0.5 decodes to about 0.214; doubled to 0.428 it encodes to about 0.686.
  const float linear = std::pow((0.5f + 0.055f) / 1.055f, 2.4f) * 2;
  EXPECT_NEAR(pixelF(image, 0, 0)[0], 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f, 1e-3);
}

// Large pictures take translucent pixels through the curve sixteen channels
// at a time: every output is the scalar rule's half float, for every half
// pattern as colour (negative, above 1, subnormal, infinite, NaN) over a
// lattice of alphas from the smallest half to 1, and for a random sample of
// colours above 1, under several settings.
TEST(DeepPixelKernelsTest, ExposureEqualsTheScalarRuleOnEveryHalf) {
  // The second setting has power 1 and so takes the rule's branch without pow. Negative offsets
  // push dark colours onto the clamp at 0.
  struct Setting {
    float gain, offset, power;
  } settings[] = {{2.0f, 0.01f, 1 / 1.2f}, {1.0f, 0.0f, 1.0f},  {0.7f, -0.05f, 2.2f},
                  {3.5f, 0.2f, 0.45f},     {1.3f, -0.3f, 4.0f}, {0.25f, 0.0f, 3.0f}};
  // Every half pattern, three to a pixel, over 40 alphas from the smallest
  // half to 1; the colours 0 … 1 over 21 alphas more; then colours above 1
  // with random alphas.
  std::vector<std::uint16_t> pixels;
  // The integer step is 15359 / 37 = 415, so the loop gives 38 alphas from 1 to 15356. The last
  // half below 1 (0x3bff) and 1 itself (0x3c00) complete the 40.
  std::vector<std::uint16_t> alphas;
  for (int k = 0; k < 38; ++k)
    alphas.push_back(std::uint16_t(1 + k * (0x3bff / 37)));
  alphas.push_back(0x3bff);
  alphas.push_back(0x3c00);
  // c ends at 65535, where the other two channels wrap to 0 and 1, so each alpha takes 21846
  // pixels.
  for (const std::uint16_t a : alphas)
    for (int c = 0; c < 0x10000; c += 3)
      pixels.insert(pixels.end(), {std::uint16_t(c), std::uint16_t((c + 1) & 0xffff),
                                   std::uint16_t((c + 2) & 0xffff), a});
  // k steps by 3, giving 21 alphas from 98 to 14918, all below 1.
  for (int k = 0; k < 63; k += 3)
    for (std::uint16_t c = 0; c <= 0x3c00; c += 3)
      pixels.insert(pixels.end(), {c, std::uint16_t(std::min(c + 1, 0x3c00)),
                                   std::uint16_t(std::min(c + 2, 0x3c00)),
                                   std::uint16_t(1 + k * (0x3bff / 62) + 97)});
  std::mt19937 random(5);
  for (int i = 0; i < 100'000; ++i) {
    // 0x3c01 is the first half above 1 and 0x7bff the largest finite one.
    auto above = [&] { return std::uint16_t(0x3c01 + random() % (0x7bff - 0x3c01 + 1)); };
    pixels.insert(pixels.end(), {above(), above(), above(), std::uint16_t(1 + random() % 0x3c00)});
  }
  const int width = 512;
  // Rounds up to whole rows. The filler pixels are all zero, and their alpha of 0 makes the rule
  // return them unchanged.
  const int height = int(pixels.size() / 4 + width - 1) / width;
  pixels.resize(std::size_t(width * height) * 4, 0);
  for (const Setting& s : settings) {
    SCOPED_TRACE(::testing::Message() << s.gain << " " << s.offset << " " << s.power);
    std::vector<std::uint16_t> image = pixels;
    applyExposureHalfFloat(image.data(), std::size_t(width) * 8, width, height, s.gain, s.offset,
                           s.power);
    // Divides by alpha, decodes sRGB with the sign mirrored, applies gain, offset and power in
    // linear light, then encodes and multiplies by alpha again.
    auto rule = [&](std::uint16_t colour, std::uint16_t alpha) {
      const float a = halfToFloat(alpha);
      if (!(a > 0))
        return colour;
      const float u = halfToFloat(colour) / a;
      const float m = std::fabs(u);
      const float linear =
          std::copysign(m <= 0.04045f ? m / 12.92f : std::pow((m + 0.055f) / 1.055f, 2.4f), u);
      // Argument order matters: std::max returns its first argument when that is NaN, so a NaN
      // colour travels on instead of becoming 0.
      const float base = std::max(linear * s.gain + s.offset, 0.0f);
      const float curved = s.power == 1.0f && base == base ? base : std::pow(base, s.power);
      return floatToHalf(encodeExtendedSRGB(curved) * a);
    };
    // Bit patterns are compared, so NaN results can match and a zero of the wrong sign counts as
    // different. Only the first five differences are printed, but all are counted.
    std::size_t differences = 0;
    for (std::size_t p = 0; p < pixels.size(); p += 4)
      for (std::size_t c = 0; c < 3; ++c)
        if (image[p + c] != rule(pixels[p + c], pixels[p + 3]) && ++differences <= 5)
          ADD_FAILURE() << "colour " << pixels[p + c] << " alpha " << pixels[p + 3] << ": "
                        << image[p + c] << " not " << rule(pixels[p + c], pixels[p + 3]);
    EXPECT_EQ(differences, 0u);
    for (std::size_t p = 3; p < pixels.size(); p += 4)
      ASSERT_EQ(image[p], pixels[p]);
  }
}
