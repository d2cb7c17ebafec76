// The vectorised deep-pixel kernels against plain scalar statements of their
// per-pixel rules, bit for bit, on rows long enough to cross every vector
// width, with odd tails and enough rows to run in several bands.
#include "kernels/deep/DeepPixelKernels.h"
#include "kernels/deep/DitherKernels.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/planes/AlphaPlaneKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace velmora;

namespace {

// 259 is 256 + 3, so rows fill vectors of 4, 8 or 16 pixels and leave three over.
constexpr int width = 259;
constexpr int height = 70;
constexpr std::size_t count = std::size_t(width) * height;
constexpr std::size_t rowBytes = 8 * std::size_t(width);

// A repeatable scramble for test data. Odd multipliers and xor-shifts can both be undone, so
// different inputs give different outputs; unsigned overflow wraps by definition, and 0 stays 0.
std::uint32_t hashOf(std::uint32_t i) {
  std::uint32_t h = i * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// std::round takes halves away from zero, 2.5 to 3, where round-to-even would give 2. Converting
// NaN or a value beyond int is undefined, so callers clamp first.
int roundAway(float v) {
  return int(std::round(v));
}

// --- half floats ------------------------------------------------------------

/// Half-float pixels: colour anywhere among the 65,536 patterns (NaN,
/// infinities, subnormals, negatives), alpha mostly 1, 0, a fraction, or any
/// pattern at all.
std::vector<std::uint16_t> halfPixels() {
  std::vector<std::uint16_t> p(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t h = hashOf(std::uint32_t(i));
    for (std::size_t c = 0; c < 3; ++c)
      p[4 * i + c] = std::uint16_t(hashOf(std::uint32_t(4 * i + c + 1)));
    const std::uint32_t kind = h & 7;
    // Of the eight kinds, four give alpha 1, one gives 0, one a fraction in steps of 1/255 and two
    // an arbitrary pattern.
    p[4 * i + 3] = kind < 4    ? std::uint16_t(0x3c00)
                   : kind == 4 ? std::uint16_t(0)
                   : kind == 5 ? floatToHalf(float(h >> 24) / 255.0f)
                               : std::uint16_t(h >> 16);
  }
  return p;
}

// sRGB decoding mirrored around 0: the curve runs on the magnitude and the sign is put back, since
// pow of a negative base would be NaN.
float linearFromSRGB(float encoded) {
  const float l = std::fabs(encoded);
  const float linear = l <= 0.04045f ? l / 12.92f : std::pow((l + 0.055f) / 1.055f, 2.4f);
  return std::copysign(linear, encoded);
}

float sRGBFromLinear(float linear) {
  const float l = std::fabs(linear);
  const float encoded = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 0.41666666f) - 0.055f;
  return std::copysign(encoded, linear);
}

// Works on one pixel in place: divide by alpha, decode, apply gain, offset and power, encode,
// multiply by alpha. The negated test leaves pixels with zero, negative or NaN alpha untouched.
void referenceExposure(std::uint16_t* p, float gain, float offset, float power) {
  const float a = halfToFloat(p[3]);
  if (!(a > 0))
    return;
  for (int c = 0; c < 3; ++c) {
    const float l = linearFromSRGB(halfToFloat(p[c]) / a);
    // With gain 0.25 and offset -0.5, linear values below 2 go negative and are cut to 0 before
    // the power. std::max returns its first argument when that is NaN, so NaN colours stay NaN.
    const float curved = std::pow(std::max(l * gain + offset, 0.0f), power);
    p[c] = floatToHalf(sRGBFromLinear(curved) * a);
  }
}

void expectSameBits(const std::vector<std::uint16_t>& actual,
                    const std::vector<std::uint16_t>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "pixel " << i / 4 << " channel " << i % 4;
}

TEST(ScalarReferenceTest, ExposureOnEveryHalfPattern) {
  struct Case {
    float gain, offset, power;
  } cases[] = {
      {1, 0, 1}, {2, 0.01f, 1 / 1.2f}, {0.25f, -0.5f, 3}, {1048576, 0.5f, 0.1f}, {4, -0.01f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    // Large images take a faster route than small ones: every colour
    // pattern in every channel at alpha 1, and then with other alphas, on an
    // image of each kind.
    for (int rows : {1024, 16}) {
      SCOPED_TRACE(rows);
      const std::size_t n = 256 * std::size_t(rows);
      std::vector<std::uint16_t> pixels(4 * n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = hashOf(std::uint32_t(i));
        // Flipping the sign bit and multiplying by the odd 7 both permute the 16-bit patterns, so
        // on the large image the first 65,536 pixels bring every pattern to each colour channel.
        pixels[4 * i] = std::uint16_t(i);
        pixels[4 * i + 1] = std::uint16_t(i ^ 0x8000);
        pixels[4 * i + 2] = std::uint16_t(i * 7);
        pixels[4 * i + 3] = i < 65536      ? std::uint16_t(0x3c00)
                            : (h & 3) == 0 ? std::uint16_t(h >> 16)
                            : (h & 3) == 1 ? floatToHalf(float(h >> 24) / 255.0f)
                                           : std::uint16_t(0x3c00);
      }
      std::vector<std::uint16_t> expected = pixels;
      for (std::size_t i = 0; i < n; ++i)
        referenceExposure(&expected[4 * i], c.gain, c.offset, c.power);
      applyExposureHalfFloat(pixels.data(), 8 * 256, 256, rows, c.gain, c.offset, c.power);
      expectSameBits(pixels, expected);
    }
  }
}

// Splits a pixel into 16-bit premultiplied colour and one gain, the largest finite straight colour
// but at least 1. Straight colours 4 and 2 at alpha 1 give gain 4 and stored values 65535 and
// 32768.
void referenceSplit(const std::uint16_t* in, std::uint16_t* out, float* gain) {
  const float alpha = halfToFloat(in[3]);
  // std::clamp passes NaN through, so NaN is made 0 beforehand.
  const float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  float c[3] = {0, 0, 0};
  float m = 0;
  if (a > 0) {
    for (int k = 0; k < 3; ++k) {
      const float v = halfToFloat(in[k]) / a;
      // NaN and negative colours become 0. Infinity stays in c but is kept out of the gain; the
      // later min then stores it as full colour at that alpha.
      c[k] = std::isnan(v) ? 0.0f : std::max(v, 0.0f);
      if (std::isfinite(c[k]))
        m = std::max(m, c[k]);
    }
  }
  *gain = std::max(m, 1.0f);
  for (int k = 0; k < 3; ++k)
    out[k] = std::uint16_t(roundAway(a * std::min(c[k] / *gain, 1.0f) * 65535.0f));
  out[3] = std::uint16_t(roundAway(a * 65535.0f));
}

TEST(ScalarReferenceTest, GainSplitAndJoin) {
  const std::vector<std::uint16_t> half = halfPixels();
  std::vector<std::uint16_t> deep(4 * count);
  std::vector<float> gain(count);
  splitHalfFloatToSixteenBitAndGain(half.data(), rowBytes, deep.data(), rowBytes, gain.data(),
                                    width, height);
  std::vector<std::uint16_t> expectedDeep(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    float g = 0;
    referenceSplit(&half[4 * i], &expectedDeep[4 * i], &g);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(gain[i]), std::bit_cast<std::uint32_t>(g)) << i;
  }
  expectSameBits(deep, expectedDeep);

  std::vector<std::uint16_t> joined(4 * count);
  joinSixteenBitAndGainToHalfFloat(deep.data(), rowBytes, gain.data(), joined.data(), rowBytes,
                                   width, height);
  std::vector<std::uint16_t> expectedJoin(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // The division comes before the gain: grouping the other way could round to another last bit.
    for (std::size_t k = 0; k < 3; ++k)
      expectedJoin[4 * i + k] = floatToHalf(gain[i] * (float(deep[4 * i + k]) / 65535.0f));
    expectedJoin[4 * i + 3] = floatToHalf(float(deep[4 * i + 3]) / 65535.0f);
  }
  expectSameBits(joined, expectedJoin);
}

TEST(ScalarReferenceTest, HalfFloatAlphaSplit) {
  std::vector<std::uint16_t> pixels = halfPixels();
  std::vector<std::uint16_t> expected = pixels;
  std::vector<float> expectedPlane(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t* p = &expected[4 * i];
    const float a = halfToFloat(p[3]);
    expectedPlane[i] = a;
    for (std::size_t c = 0; c < 3; ++c)
      p[c] = a > 0 ? floatToHalf(halfToFloat(p[c]) / a) : std::uint16_t(0);
    p[3] = 0x3c00;
  }
  std::vector<float> plane(count);
  splitAlphaPlaneHalfFloat(pixels.data(), rowBytes, plane.data(), width, height);
  expectSameBits(pixels, expected);
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(plane[i]),
              std::bit_cast<std::uint32_t>(expectedPlane[i]))
        << i;
}

TEST(ScalarReferenceTest, MaxStraightColorValue) {
  std::vector<std::uint16_t> pixels = halfPixels();
  // Now and then a bright pixel, so the largest value is not always the first
  // colour under a tiny alpha.
  for (std::size_t i = 0; i < count; i += 97)
    pixels[4 * i + i % 3] = floatToHalf(float(i % 50000));
  // Starting at 0 means negatives never win and an image without positive colour yields 0; NaN
  // fails the comparison and infinity is refused explicitly.
  float expected = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float a = halfToFloat(pixels[4 * i + 3]);
    if (!(a > 0))
      continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const float value = halfToFloat(pixels[4 * i + c]) / a;
      if (value > expected && std::isfinite(value))
        expected = value;
    }
  }
  EXPECT_EQ(
      std::bit_cast<std::uint32_t>(maxStraightColorValue(pixels.data(), rowBytes, width, height)),
      std::bit_cast<std::uint32_t>(expected));
  // The same over every prefix width, so each tail length is taken.
  for (int w = 1; w <= 9; ++w) {
    // The row stride stays that of the full image, so a kernel that took the width for the stride
    // would read the wrong pixels.
    SCOPED_TRACE(w);
    float prefix = 0;
    for (std::size_t y = 0; y < std::size_t(height); ++y)
      for (std::size_t x = 0; x < std::size_t(w); ++x) {
        const std::uint16_t* p = &pixels[4 * (y * std::size_t(width) + x)];
        const float a = halfToFloat(p[3]);
        for (std::size_t c = 0; c < 3 && a > 0; ++c) {
          const float value = halfToFloat(p[c]) / a;
          if (value > prefix && std::isfinite(value))
            prefix = value;
        }
      }
    EXPECT_EQ(maxStraightColorValue(pixels.data(), rowBytes, w, height), prefix);
  }
}

// --- 16-bit -----------------------------------------------------------------

std::vector<std::uint16_t> deepPixels() {
  std::vector<std::uint16_t> p(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t h = hashOf(std::uint32_t(i));
    const std::uint32_t kind = h & 7;
    const std::uint32_t a = kind < 4 ? 65535 : kind == 4 ? 0 : kind == 5 ? 1 : (h >> 16);
    for (std::size_t c = 0; c < 3; ++c) {
      // v * a is at most 65535 × 65535, which still fits 32 unsigned bits. About one pixel in four
      // keeps its raw colour.
      const std::uint32_t v = hashOf(std::uint32_t(4 * i + c + 7)) & 0xffff;
      // Mostly premultiplied, now and then colour above alpha.
      p[4 * i + c] = std::uint16_t((h & 0x300) == 0 ? v : v * a / 65535);
    }
    p[4 * i + 3] = std::uint16_t(a);
  }
  return p;
}

// Looks up one premultiplied pixel in a cube of n³ entries by trilinear interpolation: straight
// colour goes in, and the result is multiplied by alpha again. Pixels of alpha 0 are left as they
// are.
void referenceCube(std::uint16_t* p, const float* cube, int n) {
  const std::uint16_t a = p[3];
  if (a == 0)
    return;
  const float scale = float(n - 1) / 65535.0f;
  int index[3];
  float t[3];
  for (int c = 0; c < 3; ++c) {
    const float s = scale * std::min(float(p[c]) * 65535.0f / float(a), 65535.0f);
    // The cap leaves room for the entry at index + 1. For n = 17 a full channel gives s = 16,
    // which becomes index 15 with t = 1.
    index[c] = std::min(n - 2, int(s));
    t[c] = s - float(index[c]);
  }
  auto at = [&](int r, int g, int b, int c) {
    return cube[4 * (std::size_t(r) + std::size_t(g) * std::size_t(n) +
                     std::size_t(b) * std::size_t(n) * std::size_t(n)) +
                std::size_t(c)];
  };
  auto lerp = [](float from, float to, float f) { return from + (to - from) * f; };
  const int r = index[0], g = index[1], b = index[2];
  for (int c = 0; c < 3; ++c) {
    const float g0b0 = lerp(at(r, g, b, c), at(r + 1, g, b, c), t[0]);
    const float g1b0 = lerp(at(r, g + 1, b, c), at(r + 1, g + 1, b, c), t[0]);
    const float g0b1 = lerp(at(r, g, b + 1, c), at(r + 1, g, b + 1, c), t[0]);
    const float g1b1 = lerp(at(r, g + 1, b + 1, c), at(r + 1, g + 1, b + 1, c), t[0]);
    const float value = lerp(lerp(g0b0, g1b0, t[1]), lerp(g0b1, g1b1, t[1]), t[2]);
    // Clamping to alpha keeps the pixel premultiplied even where the cube holds values outside
    // 0…1; NaN is handled apart, as it would survive the clamp.
    const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * float(a), 0.0f, float(a));
    p[c] = std::uint16_t(roundAway(scaled));
  }
}

TEST(ScalarReferenceTest, ColorCube) {
  for (int n : {2, 17, 33}) {
    SCOPED_TRACE(n);
    std::vector<float> cube(4 * std::size_t(n) * std::size_t(n) * std::size_t(n));
    for (std::size_t i = 0; i < cube.size(); ++i)
      cube[i] = float(hashOf(std::uint32_t(i)) & 0xffff) / 60000.0f - 0.05f; // a little outside 0…1
    // This is the green value of entry 1, so the NaN does take part in the interpolation and has
    // to come out as 0.
    cube[5] = std::numeric_limits<float>::quiet_NaN();
    // The unused fourth value of an entry never shows, whatever it holds.
    cube[3] = std::numeric_limits<float>::quiet_NaN();
    cube[7] = std::numeric_limits<float>::infinity();
    std::vector<std::uint16_t> pixels = deepPixels();
    std::vector<std::uint16_t> expected = pixels;
    for (std::size_t i = 0; i < count; ++i)
      referenceCube(&expected[4 * i], cube.data(), n);
    applyColorCubeSixteenBit(pixels.data(), rowBytes, width, height, cube.data(), n);
    expectSameBits(pixels, expected);
  }
}

// --- unpremultiplying -------------------------------------------------------

TEST(ScalarReferenceTest, UnpremultiplyEveryEightBitPixel) {
  // Every colour value under every alpha, colour above alpha included.
  std::vector<std::uint8_t> pixels(4 * 65536);
  for (std::size_t i = 0; i < 65536; ++i) {
    pixels[4 * i] = std::uint8_t(i);
    pixels[4 * i + 1] = std::uint8_t(255 - (i & 0xff));
    pixels[4 * i + 2] = std::uint8_t(i * 7);
    pixels[4 * i + 3] = std::uint8_t(i >> 8);
  }
  std::vector<std::uint8_t> expected = pixels;
  for (std::size_t i = 0; i < 65536; ++i) {
    const int a = expected[4 * i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      const int v = expected[4 * i + c];
      // Adding a / 2 rounds to nearest: 100 under alpha 200 gives (25500 + 100) / 200 = 128.
      // Colour above alpha is capped at 255, and alpha 0 is answered before the division.
      expected[4 * i + c] = std::uint8_t(a == 0 ? 0 : std::min((v * 255 + a / 2) / a, 255));
    }
    expected[4 * i + 3] = 255;
  }
  unpremultiplyToOpaque(pixels.data(), 4 * 256, 256, 256);
  ASSERT_EQ(pixels, expected);
}

TEST(ScalarReferenceTest, SixteenBitAlphaSplitOnEveryAlpha) {
  // Every alpha, with colours at and around the places where the quotient
  // turns whole or saturates.
  std::vector<std::uint16_t> pixels(4 * 65536 * 3);
  for (std::uint32_t a = 0; a < 65536; ++a)
    for (std::uint32_t k = 0; k < 3; ++k) {
      std::uint16_t* p = &pixels[4 * (3 * a + k)];
      const std::uint32_t h = hashOf(3 * a + k);
      // The three pixels of an alpha share out the nine colours, three each. a - 1 at alpha 0 and
      // a + 1 at alpha 65535 wrap to 65535 and 0 in the cast below.
      const std::uint32_t colours[9] = {0, 1, a / 2, a - 1, a, a + 1, 65535, h & 0xffff, h >> 16};
      for (std::uint32_t c = 0; c < 3; ++c)
        p[c] = std::uint16_t(colours[(3 * k + c) % 9]);
      p[3] = std::uint16_t(a);
    }
  std::vector<std::uint16_t> expected = pixels;
  std::vector<std::uint16_t> expectedPlane(65536 * 3);
  for (std::size_t i = 0; i < expectedPlane.size(); ++i) {
    std::uint16_t* p = &expected[4 * i];
    const std::uint64_t a = p[3];
    expectedPlane[i] = p[3];
    for (std::size_t c = 0; c < 3; ++c)
      p[c] =
          std::uint16_t(a == 0 ? 0 : std::min<std::uint64_t>((p[c] * 65535ull + a / 2) / a, 65535));
    p[3] = 65535;
  }
  std::vector<std::uint16_t> plane(expectedPlane.size());
  splitAlphaPlaneSixteenBit(pixels.data(), 8 * 768, plane.data(), 768, 256);
  expectSameBits(pixels, expected);
  ASSERT_EQ(plane, expectedPlane);
}

// --- recombination of 8-bit passes -------------------------------------------

int referenceBase(std::uint16_t v, std::uint32_t position, std::uint32_t constant, int a8) {
  // Brings v to the 8-bit scale (65535 / 257 = 255), dithers, floors and steps one down, staying
  // within 0 and alpha. With v = 25700 and noise 0.5 that is floor(100.5) - 1 = 99. The fma rounds
  // once, where a separate multiply and add would round twice.
  const int f = int(std::floor(std::fma(float(v), 1.0f / 257.0f, ditherNoise(position, constant))));
  return f <= 0 ? 0 : std::min(f - 1, a8);
}

// Rebuilds a 16-bit pixel from the 8-bit results of an operation run at a base level and at 1, 2
// and 4 steps above it. The response between those levels, taken at the fraction by which the
// input lies above its base, restores the finer steps. With perChannel an output channel sums the
// responses to all three inputs; otherwise it follows its own channel.
void referenceRebuild(const std::uint16_t* in, const std::uint8_t* const* pass, std::size_t i8,
                      std::uint16_t* out, std::uint32_t x, std::uint32_t y, bool perChannel) {
  static const std::uint32_t constants[3] = {0xC2B2AE3Du, 0x85655C7Au, 0x48180AB7u};
  // pass[0] is pass 0; pass[1 + 3 × (p − 1) + i] is pass p, entry i.
  const std::uint32_t position = ditherPosition(x, y);
  const int a8 = int(std::round(float(in[3]) * (1.0f / 257.0f)));
  int base[3], room[3];
  float frac[3];
  for (int l = 0; l < 3; ++l) {
    base[l] = referenceBase(in[l], position, constants[l], a8);
    frac[l] = std::clamp(float(in[l]) * (1.0f / 257.0f) - float(base[l]), 0.0f, 2.0f);
    room[l] = a8 - base[l];
  }
  for (int j = 0; j < 3; ++j) {
    const float d = pass[0][i8 + std::size_t(j)];
    float e = d, f = 0;
    int k = 0;
    for (int l = perChannel ? 0 : j; l <= (perChannel ? 2 : j); ++l) {
      // A base already at alpha leaves no room for a raised level, so this channel adds nothing.
      if (room[l] < 1)
        continue;
      const int i = perChannel ? l : 0;
      const float jv = pass[1 + i][i8 + std::size_t(j)];
      const float kv = pass[4 + i][i8 + std::size_t(j)];
      const float fr = frac[l];
      // Follows d to jv for the first step and jv to kv for the second: d = 100, jv = 104, kv =
      // 110 and fr = 1.5 give 4 + 3 = 7. With room for one step, fr is cut to 1 and kv is not
      // used.
      float step = fr < 1 || room[l] == 1 ? (jv - d) * std::min(fr, 1.0f)
                                          : (jv - d) + (kv - jv) * (fr - 1.0f);
      if (room[l] >= 4) {
        const float mv = pass[7 + i][i8 + std::size_t(j)];
        // Least-squares line through positions 0, 1, 2 and 4: their mean is 1.75 and the squared
        // deviations sum to 8.75. Values 10, 12, 14 and 18 give slope 2 and intercept 10.
        const float slope = (-1.75f * d - 0.75f * jv + 0.25f * kv + 2.25f * mv) / 8.75f;
        const float intercept = (d + jv + kv + mv) / 4.0f - 1.75f * slope;
        const float misfit = std::max({std::fabs(d - intercept), std::fabs(jv - intercept - slope),
                                       std::fabs(kv - intercept - 2.0f * slope),
                                       std::fabs(mv - intercept - 4.0f * slope)});
        // When all four values lie within one 8-bit level of the line, the line replaces the
        // two-point step. Its intercept also supplies a correction to the base value d.
        if (misfit <= 1.0f) {
          step = fr * slope;
          ++k;
          f = f + (intercept - d);
        }
      }
      e = e + step;
    }
    // The fitted channels all estimate the same base value, so their corrections are averaged; a
    // plain sum would apply it up to three times.
    const float g = k > 0 ? e + f / float(k) : e;
    // The cap is the 8-bit alpha widened by 257, the same value stored as alpha below, so colour
    // never passes alpha.
    const float scaled = std::clamp(g * 257.0f, 0.0f, float(a8 * 257));
    out[j] = std::uint16_t(roundAway(scaled));
  }
  out[3] = std::uint16_t(a8 * 257);
}

TEST(ScalarReferenceTest, RebuildFromEightBitPasses) {
  const std::vector<std::uint16_t> deep = deepPixels();
  const std::size_t row8 = 4 * std::size_t(width);
  // Ten 8-bit images: the levels, each run through a made-up operation that
  // sometimes fits a line and sometimes does not.
  std::vector<std::vector<std::uint8_t>> images(10, std::vector<std::uint8_t>(4 * count));
  const int offsets[10] = {0, 1, 1, 1, 2, 2, 2, 4, 4, 4};
  for (int k = 0; k < 10; ++k) {
    // Image 0 is the base; images 1 to 9 go through the three channels at each offset, so k = 5
    // asks for offset 2 and channel 1.
    const int channel = k == 0 ? -1 : (k - 1) % 3;
    makeDitheredEightBitLevel(deep.data(), rowBytes, images[std::size_t(k)].data(), row8, width,
                              height, offsets[k], channel);
    for (std::size_t i = 0; i < images[std::size_t(k)].size(); ++i) {
      std::uint8_t& v = images[std::size_t(k)][i];
      const std::uint32_t h = hashOf(std::uint32_t(i) * 11u + std::uint32_t(k));
      // About one value in sixteen is replaced by noise, which can break the line fit; the others
      // grow by half, up to 255.
      v = (h & 15) == 0 ? std::uint8_t(h >> 8) : std::uint8_t(std::min(255, v * 3 / 2));
    }
  }
  for (bool perChannel : {false, true}) {
    SCOPED_TRACE(perChannel);
    EightBitPasses passes;
    passes.pass0 = images[0].data();
    passes.rowBytes = row8;
    const std::uint8_t* pass[10];
    pass[0] = images[0].data();
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < 3; ++i) {
        // Without perChannel the three entries of a pass share one image. passes holds bare
        // pointers, so images must stay alive during the call.
        const std::uint8_t* image = images[std::size_t(1 + 3 * p + (perChannel ? i : 0))].data();
        passes.raised[p][i] = image;
        pass[1 + 3 * p + i] = image;
      }
    std::vector<std::uint16_t> out(4 * count);
    rebuildSixteenBitFromEightBitPasses(deep.data(), rowBytes, passes, out.data(), rowBytes, width,
                                        height, perChannel);
    std::vector<std::uint16_t> expected(4 * count);
    for (std::uint32_t y = 0; y < std::uint32_t(height); ++y)
      for (std::uint32_t x = 0; x < std::uint32_t(width); ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(width) + x;
        referenceRebuild(&deep[4 * i], pass, 4 * i, &expected[4 * i], x, y, perChannel);
      }
    expectSameBits(out, expected);
  }
}

} // namespace
