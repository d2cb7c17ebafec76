/*
 * Checks three colour adjustment kernels byte for byte against plain per-pixel versions of their
 * rules. A Picture supplies repeatable premultiplied pixels; expectRule runs the kernel on a copy,
 * then feeds the untouched original to the rule and compares the two. The float rules share unitOf
 * to leave premultiplied form and storeRounded to return to it, while the gradient map rule works
 * in integers. Since equality is exact, the order of operations and the rounding in the rules are
 * part of what is tested. Small hand-computed cases and empty regions complete the checks.
 */
#include "kernels/adjust/AdjustmentColorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

using Pixel = std::array<std::uint8_t, 4>;

/// A width × height picture of premultiplied pixels covering every alpha
/// class (0, 1, mid, 255) and many colours, rows padded by 8 bytes.
struct Picture {
  // Copying a Picture gives independent bytes, because at() computes its address from the vector
  // each time and no pointer is stored.
  int width, height;
  std::size_t rowBytes;
  std::vector<std::uint8_t> bytes;

  Picture(int w, int h) : width(w), height(h), rowBytes(std::size_t(w) * 4 + 8) {
    bytes.assign(rowBytes * std::size_t(h), 0xEE);
    // The fixed seed makes each run see the same pixels. The unsigned arithmetic wraps modulo
    // 2^32, which the generator relies on.
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        const std::uint8_t alphas[] = {0, 1, 128, 200, 255, 255, 255};
        const std::uint8_t a = alphas[(state >> 8) % 7];
        Pixel p{};
        for (int k = 0; k < 3; ++k) {
          state = state * 1664525u + 1013904223u;
          // The remainder by a + 1 keeps colour at or below alpha, as premultiplied pixels
          // require. Clear pixels instead get arbitrary colour bytes, so a kernel that zeroed or
          // changed them would be noticed.
          p[k] = std::uint8_t(a == 0 ? (state >> 24) : (state >> 24) % (a + 1u));
        }
        p[3] = a;
        std::copy(p.begin(), p.end(), at(x, y));
      }
  }
  std::uint8_t* at(int x, int y) { return bytes.data() + std::size_t(y) * rowBytes + 4 * x; }
  Pixel pixel(int x, int y) {
    const std::uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
};

// Undoes the premultiplication and scales to 0..1; alpha must not be 0. For example, 64 at alpha
// 128 gives 127.5 / 255 = 0.5.
float unitOf(std::uint8_t c, std::uint8_t a) {
  return std::min(float(c) * 255.0f / float(a), 255.0f) / 255.0f;
}

// Multiplies by alpha again and limits the result to it, so the stored colour stays premultiplied:
// 0.5 becomes 128 at alpha 255 and 64 at alpha 128.
std::uint8_t storeRounded(float c, std::uint8_t a) {
  const float v = std::round(c * float(a)); // halves away from zero
  return std::uint8_t(std::clamp(v, 0.0f, float(a)));
}

/// Runs `kernel` on a copy and checks every pixel against `rule` (alpha 0
/// untouched, alpha and padding kept).
template <typename Kernel, typename Rule>
void expectRule(Picture picture, const Kernel& kernel, const Rule& rule) {
  Picture out = picture;
  kernel(out);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Pixel in = picture.pixel(x, y);
      // The rule is not called at alpha 0, so rules may divide by alpha. They start from a copy of
      // the input and replace only the colours, which makes the comparison cover alpha too.
      const Pixel expected = in[3] == 0 ? in : rule(in, x, y);
      ASSERT_EQ(out.pixel(x, y), expected) << "pixel " << x << ", " << y;
    }
  // The 8 bytes after each row must still hold the fill value, which catches a kernel that writes
  // past the row's last pixel.
  for (int y = 0; y < picture.height; ++y)
    for (std::size_t i = std::size_t(picture.width) * 4; i < picture.rowBytes; ++i)
      ASSERT_EQ(out.bytes[std::size_t(y) * picture.rowBytes + i], 0xEE);
}

// Builds 256 packed RGB entries, entry i starting at byte 3 * i. Entry 0 is the start colour and
// entry 255 the end colour, each rounded to 8 bits.
std::vector<std::uint8_t> gradientTable(std::array<double, 3> start, std::array<double, 3> end) {
  std::vector<std::uint8_t> table(768);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      table[std::size_t(3 * i + k)] = std::uint8_t(
          std::clamp(std::round((start[k] + (end[k] - start[k]) * i / 255.0) * 255), 0.0, 255.0));
  return table;
}

} // namespace

TEST(AdjustmentColorKernelsTest, GradientMapFollowsItsIntegerRule) {
  const std::vector<std::uint8_t> table = gradientTable({0.1, 0.9, 0.3}, {1.0, 0.2, 0.6});
  for (const auto& [w, h] : {std::pair{1, 1}, {7, 5}, {65, 70}}) {
    SCOPED_TRACE(w);
    expectRule(
        Picture(w, h),
        [&](Picture& p) {
          applyGradientMap(p.bytes.data(), p.width, p.height, p.rowBytes, table.data());
        },
        [&](const Pixel& in, int, int) {
          const unsigned a = in[3];
          unsigned c[3] = {in[0], in[1], in[2]};
          // Opaque pixels need no division. For the others, adding a / 2 before dividing rounds to
          // the nearest value.
          if (a != 255)
            for (unsigned& v : c)
              v = std::min((v * 255 + a / 2) / a, 255u);
          // The weights add up to 10000 and the 5000 rounds to nearest, so the index stays within
          // 0..255: white gives 2555000 / 10000 = 255.
          const unsigned index = (2126 * c[0] + 7152 * c[1] + 722 * c[2] + 5000) / 10000;
          Pixel out = in;
          for (int k = 0; k < 3; ++k)
            out[k] = std::uint8_t((table[3 * index + k] * a + 127) / 255);
          return out;
        });
  }
}

TEST(AdjustmentColorKernelsTest, GradientMapEdgeCases) {
  const std::vector<std::uint8_t> table = gradientTable({0, 0, 0}, {0.2, 0.6, 1});
  std::uint8_t pixels[] = {255, 255, 255, 255, 64, 64, 64, 128};
  applyGradientMap(pixels, 2, 1, 8, table.data());
  // White reads the last entry; a half-transparent pixel comes back premultiplied.
  EXPECT_EQ((Pixel{pixels[0], pixels[1], pixels[2], pixels[3]}), (Pixel{51, 153, 255, 255}));
  const unsigned index = (10000 * 128 + 5000) / 10000; // (64 × 255 + 64) / 128 = 128
  // Red entry 128 is 0.2 * 128 = 25.6, stored as 26, and comes back as (26 * 128 + 127) / 255 =
  // 13. Blue entry 128 is 128 and comes back as 64.
  EXPECT_EQ(pixels[4], std::uint8_t((table[3 * index] * 128 + 127) / 255));
  EXPECT_EQ(pixels[6], std::uint8_t((table[3 * index + 2] * 128 + 127) / 255));
  EXPECT_EQ(pixels[7], 128);
}

TEST(AdjustmentColorKernelsTest, BlackWhiteFollowsItsRule) {
  struct Case {
    const char* name;
    std::array<float, 6> weights;
    bool tint;
    double hue, saturation;
  };
  // The extremes push the grey below 0 and above 1 to exercise its clamp. Hue 360 must wrap to 0,
  // and hue 250 lies in the fifth of the six hue sectors.
  const Case cases[] = {
      {"defaults", {0.4f, 0.6f, 0.4f, 0.6f, 0.2f, 0.8f}, false, 40, 0.2},
      {"extremes", {-2, 3, 1.5f, -0.5f, 3, -2}, false, 0, 0},
      {"tinted", {0.4f, 0.6f, 0.4f, 0.6f, 0.2f, 0.8f}, true, 40, 0.5},
      {"tinted at 250", {1, 1, 1, 1, 1, 1}, true, 250, 1},
      {"tinted at 360", {0.3f, 0.1f, 0.9f, 0.6f, 0.2f, 0.8f}, true, 360, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRule(
        Picture(65, 64),
        [&](Picture& p) {
          applyBlackWhite(p.bytes.data(), p.width, p.height, p.rowBytes, c.weights.data(), c.tint,
                          c.hue, c.saturation);
        },
        [&](const Pixel& in, int, int) {
          const float r = unitOf(in[0], in[3]), g = unitOf(in[1], in[3]), b = unitOf(in[2], in[3]);
          const auto& w = c.weights; // reds yellows greens cyans blues magentas
          float hi, md, lo, primary, secondary;
          // The largest channel picks the primary weight, and the two largest together pick the
          // secondary one. Ties cannot change the grey, because the weight that depends on the tie
          // is multiplied by a difference of zero.
          if (r >= g && r >= b)
            hi = r, md = std::max(g, b), lo = std::min(g, b), primary = w[0],
            secondary = g >= b ? w[1] : w[5];
          else if (g >= b)
            hi = g, md = std::max(r, b), lo = std::min(r, b), primary = w[2],
            secondary = r >= b ? w[1] : w[3];
          else
            hi = b, md = std::max(r, g), lo = std::min(r, g), primary = w[4],
            secondary = r <= g ? w[3] : w[5];
          // With the default weights, an opaque (30, 200, 90) is green first and cyan second: 30 +
          // 60 * 0.6 + 110 * 0.4 = 110 on the 0..255 scale.
          const float grey =
              std::clamp(lo + (md - lo) * secondary + (hi - md) * primary, 0.0f, 1.0f);
          float out[3] = {grey, grey, grey};
          if (c.tint && c.saturation > 0) {
            // The tint is an HSL colour with the grey as its lightness. Hue 250 gives h = 4.17, so
            // sector 4 and X = 0.17 * C. At grey 0 or 1, C is 0, so black and white stay untinted.
            const float h = float(std::fmod(c.hue, 360.0) / 60.0);
            const float C = float(c.saturation) * (1 - std::fabs(2 * grey - 1));
            const float X = C * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
            const float m = grey - C / 2;
            // Converting to float can round a hue just under 360 up to h = 6, so the limit keeps
            // the index inside the table.
            const int sector = std::min(int(h), 5);
            const float table[6][3] = {{C, X, 0}, {X, C, 0}, {0, C, X},
                                       {0, X, C}, {X, 0, C}, {C, 0, X}};
            for (int k = 0; k < 3; ++k)
              out[k] = std::clamp(m + table[sector][k], 0.0f, 1.0f);
          }
          Pixel p = in;
          for (int k = 0; k < 3; ++k)
            p[k] = storeRounded(out[k], in[3]);
          return p;
        });
  }
}

TEST(AdjustmentColorKernelsTest, BlackWhiteWeightsOfOneGiveTheMaximumAndZeroTheMinimum) {
  const float ones[6] = {1, 1, 1, 1, 1, 1};
  const float zeros[6] = {};
  std::uint8_t a[] = {30, 200, 90, 255};
  std::uint8_t b[] = {30, 200, 90, 255};
  // With all weights 1 the differences add back up to the largest channel, 200; with all weights 0
  // only the smallest, 30, remains.
  applyBlackWhite(a, 1, 1, 4, ones, false, 0, 0);
  applyBlackWhite(b, 1, 1, 4, zeros, true, 120, 0); // no tint at saturation 0
  EXPECT_EQ((Pixel{a[0], a[1], a[2], a[3]}), (Pixel{200, 200, 200, 255}));
  EXPECT_EQ((Pixel{b[0], b[1], b[2], b[3]}), (Pixel{30, 30, 30, 255}));
}

TEST(AdjustmentColorKernelsTest, ColorBalanceFollowsItsRule) {
  struct Case {
    const char* name;
    std::array<float, 3> s, m, h;
    bool preserve;
  };
  // Empty braces mean zero shifts. In the last case every channel drops by 0.7, so pixels with no
  // channel above 0.7 turn black and reach the guard on t below.
  const Case cases[] = {
      {"shadows", {0.5f, -0.3f, 0.2f}, {}, {}, false},
      {"everything", {0.5f, -0.3f, 0.2f}, {-1, 1, 0.4f}, {0.1f, 0.7f, -0.8f}, false},
      {"preserving", {0.5f, -0.3f, 0.2f}, {-1, 1, 0.4f}, {0.1f, 0.7f, -0.8f}, true},
      {"into black", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRule(
        Picture(64, 66),
        [&](Picture& p) {
          applyColorBalance(p.bytes.data(), p.width, p.height, p.rowBytes, c.s.data(), c.m.data(),
                            c.h.data(), c.preserve);
        },
        [&](const Pixel& in, int, int) {
          float d[3], out[3];
          for (int k = 0; k < 3; ++k) {
            d[k] = unitOf(in[k], in[3]);
            // The three ranges overlap in ramps 0.25 wide, centred on 0.333 and 0.667, and their
            // weights add up to 0.7. At d = 0.5 only the midtone weight is left, so a midtone
            // shift of 0.4 gives 0.5 + 0.4 * 0.7 = 0.78.
            const float e = (d[k] + 0.333f - 1) * 4, f = (d[k] - 0.333f) * 4;
            const float ws = std::clamp(0.5f - f, 0.0f, 1.0f) * 0.7f;
            const float wm =
                std::clamp(f + 0.5f, 0.0f, 1.0f) * std::clamp(0.5f - e, 0.0f, 1.0f) * 0.7f;
            const float wh = std::clamp(e + 0.5f, 0.0f, 1.0f) * 0.7f;
            out[k] = std::clamp(d[k] + c.s[k] * ws + c.m[k] * wm + c.h[k] * wh, 0.0f, 1.0f);
          }
          if (c.preserve) {
            const float t = 0.299f * out[0] + 0.587f * out[1] + 0.114f * out[2];
            // The ratio restores the luminance from before the shift. A result near black is left
            // as it is, since dividing by t would fail or blow up there; the clamp afterwards can
            // still cost some luminance when a channel reaches 1.
            if (t > 0.0001f) {
              const float ratio = (0.299f * d[0] + 0.587f * d[1] + 0.114f * d[2]) / t;
              for (float& v : out)
                v = std::clamp(v * ratio, 0.0f, 1.0f);
            }
          }
          Pixel p = in;
          for (int k = 0; k < 3; ++k)
            p[k] = storeRounded(out[k], in[3]);
          return p;
        });
  }
}

TEST(AdjustmentColorKernelsTest, EmptyRegionsTouchNothing) {
  std::uint8_t pixel[] = {1, 2, 3, 4};
  const float weights[6] = {1, 1, 1, 1, 1, 1};
  const float shift[3] = {1, 1, 1};
  const std::uint8_t table[768] = {};
  // Zero and negative sizes must count as empty. The all-zero table would turn this pixel's
  // colours to 0 if it were processed, and the weights of 1 would turn them to 3.
  applyGradientMap(pixel, 0, 5, 4, table);
  applyBlackWhite(pixel, -1, 1, 4, weights, false, 0, 0);
  applyColorBalance(pixel, 1, -3, 4, shift, shift, shift, true);
  EXPECT_EQ((Pixel{pixel[0], pixel[1], pixel[2], pixel[3]}), (Pixel{1, 2, 3, 4}));
}
