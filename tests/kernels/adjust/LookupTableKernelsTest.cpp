/*
 * Checks three table-driven pixel kernels on rgba8 data: curves per channel, a colour cube and
 * alpha-weighted histograms. The curve and cube tests share one pattern: samplePixels builds the
 * input, the kernel changes a copy in place, and the test recomputes each byte from the untouched
 * input and rounds it through stored. Tables work on straight colour, so the expected values
 * divide by alpha first and multiply by it again at the end. Results are compared for equality, so
 * a change in the kernels' arithmetic or rounding can show up as a failure.
 */
#include "kernels/adjust/LookupTableKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

/// Every premultiplied pixel of a few alphas: for each alpha, each colour
/// 0 … alpha in steps.
std::vector<std::uint8_t> samplePixels() {
  std::vector<std::uint8_t> pixels;
  // The max with 1 keeps the loops moving for small alphas, where a / 9 is 0. The three divisors
  // differ so that the channels take different values: at alpha 255 the steps are 28, 36 and 51.
  for (int a : {0, 1, 2, 77, 128, 254, 255})
    for (int r = 0; r <= a; r += std::max(1, a / 9))
      for (int g = 0; g <= a; g += std::max(1, a / 7))
        for (int b = 0; b <= a; b += std::max(1, a / 5))
          pixels.insert(pixels.end(),
                        {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)});
  pixels.insert(pixels.end(), {9, 8, 7, 0}); // alpha 0 with colour bytes
  return pixels;
}

std::uint8_t stored(float v, std::uint8_t a) {
  return std::uint8_t(std::clamp(std::round(v * float(a)), 0.0f, float(a)));
}

} // namespace

TEST(LookupTableKernelsTest, ChannelCurvesInterpolateTheStraightValue) {
  // One table of 256 floats per channel, laid end to end: red rises as a square root, green falls,
  // blue reaches 1 at entry 128. Three different shapes expose a mix-up of channels.
  std::vector<float> tables(768);
  for (int i = 0; i < 256; ++i) {
    tables[std::size_t(i)] = std::pow(i / 255.0f, 0.5f);
    tables[std::size_t(256 + i)] = 1 - i / 255.0f;
    tables[std::size_t(512 + i)] = std::min(1.0f, i / 128.0f);
  }
  const std::vector<std::uint8_t> in = samplePixels();
  std::vector<std::uint8_t> out = in;
  applyChannelCurves(out.data(), out.size() / 4, tables.data());
  for (std::size_t p = 0; p < in.size(); p += 4) {
    const std::uint8_t a = in[p + 3];
    for (int k = 0; k < 4; ++k) {
      std::uint8_t expected = in[p + std::size_t(k)];
      if (a != 0 && k < 3) {
        // Colour 64 at alpha 128 reads as 127.5, so the result lies halfway between entries 127
        // and 128. The cap at 255 keeps the index inside the table.
        const float v = std::min(float(in[p + std::size_t(k)]) * 255.0f / a, 255.0f);
        // At v = 255 both i and j are 255, so the slope is zero and nothing past the table's end
        // is read.
        const int i = int(v), j = std::min(i, 254) + 1;
        const float* t = tables.data() + 256 * k;
        expected = stored(t[i] + (t[j] - t[i]) * (v - float(i)), a);
      }
      ASSERT_EQ(out[p + std::size_t(k)], expected) << p / 4 << " channel " << k;
      if (k < 3 && a != 0) {
        ASSERT_LE(out[p + std::size_t(k)], a);
      }
    }
  }
}

TEST(LookupTableKernelsTest, IdentityCurvesKeepPremultipliedPixels) {
  std::vector<float> identity(768);
  for (int i = 0; i < 768; ++i)
    identity[std::size_t(i)] = float(i % 256) / 255.0f;
  std::vector<std::uint8_t> pixels;
  // Red runs up from 0 to alpha while green runs down, so every valid colour byte of these 16
  // alphas must survive the round trip through straight colour.
  for (int a = 0; a < 256; a += 17)
    for (int c = 0; c <= a; ++c)
      pixels.insert(pixels.end(),
                    {std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 2), std::uint8_t(a)});
  std::vector<std::uint8_t> out = pixels;
  applyChannelCurves(out.data(), out.size() / 4, identity.data());
  EXPECT_EQ(out, pixels);
}

TEST(LookupTableKernelsTest, ColorLatticeIsTrilinearRedFirst) {
  constexpr int n = 5;
  std::vector<float> lattice(std::size_t(n * n * n * 4));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Red varies fastest, then green, then blue, with four floats to an entry. The formulas
        // below differ by axis, so swapped axes would change the output.
        float* e = lattice.data() + 4 * (r + n * g + n * n * b);
        e[0] = std::pow(r / 4.0f, 2.0f) * 0.5f + g / 8.0f;
        e[1] = 1 - b / 4.0f;
        e[2] = (r * g * b) / 64.0f;
        e[3] = 7; // never read
      }
  const std::vector<std::uint8_t> in = samplePixels();
  std::vector<std::uint8_t> out = in;
  applyColorLattice(out.data(), out.size() / 4, lattice.data(), n);
  for (std::size_t p = 0; p < in.size(); p += 4) {
    const std::uint8_t a = in[p + 3];
    // Alpha 0 has no straight colour to look up, and dividing by it must be avoided; the four
    // bytes have to come out as they went in.
    if (a == 0) {
      ASSERT_TRUE(std::equal(in.begin() + std::ptrdiff_t(p), in.begin() + std::ptrdiff_t(p + 4),
                             out.begin() + std::ptrdiff_t(p)));
      continue;
    }
    int idx[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
      const float v =
          float(n - 1) / 255.0f * std::min(float(in[p + std::size_t(k)]) * 255.0f / a, 255.0f);
      // A full channel maps to about 4 on this five-point axis. Capping the cell at 3 puts it at
      // the far end of the last cell, with a fraction near 1, and keeps the idx + 1 reads inside
      // the lattice.
      idx[k] = std::min(int(v), n - 2);
      f[k] = v - float(idx[k]);
    }
    const auto e = [&](int dr, int dg, int db, int k) {
      return lattice[std::size_t(4 * ((idx[0] + dr) + n * (idx[1] + dg) + n * n * (idx[2] + db)) +
                                 k)];
    };
    for (int k = 0; k < 3; ++k) {
      const float c00 = e(0, 0, 0, k) + (e(1, 0, 0, k) - e(0, 0, 0, k)) * f[0];
      const float c10 = e(0, 1, 0, k) + (e(1, 1, 0, k) - e(0, 1, 0, k)) * f[0];
      const float c01 = e(0, 0, 1, k) + (e(1, 0, 1, k) - e(0, 0, 1, k)) * f[0];
      const float c11 = e(0, 1, 1, k) + (e(1, 1, 1, k) - e(0, 1, 1, k)) * f[0];
      const float c0 = c00 + (c10 - c00) * f[1], c1 = c01 + (c11 - c01) * f[1];
      ASSERT_EQ(out[p + std::size_t(k)], stored(c0 + (c1 - c0) * f[2], a)) << p / 4;
    }
    ASSERT_EQ(out[p + 3], a);
  }
}

TEST(LookupTableKernelsTest, HistogramsWeighByAlphaAndMask) {
  // Four histograms of 256 bins: the first gathers all three channels at a third of the pixel's
  // weight, the others hold red, green and blue.
  std::vector<double> histograms(1024, 0.0);
  const std::uint8_t pixels[] = {10, 20, 30, 255, 64, 0, 128, 128, 5, 5, 5, 0, 255, 255, 255, 255};
  const std::uint8_t mask[] = {255, 255, 255, 51};
  accumulateHistograms(pixels, mask, 4, histograms.data());
  EXPECT_DOUBLE_EQ(histograms[256 + 10], 1.0);
  EXPECT_DOUBLE_EQ(histograms[512 + 20], 1.0);
  EXPECT_DOUBLE_EQ(histograms[768 + 30], 1.0);
  EXPECT_DOUBLE_EQ(histograms[10], 1.0 / 3);
  EXPECT_DOUBLE_EQ(histograms[20], 1.0 / 3);
  // Half-transparent (64, 0, 128) at alpha 128 reads as (128, 0, 255), weight 128 / 255.
  const double half = 128.0 / 255.0;
  EXPECT_DOUBLE_EQ(histograms[256 + 128], half);
  EXPECT_DOUBLE_EQ(histograms[512 + 0], half);
  // Two pixels meet in this bin: the half-transparent one, whose blue 128 at alpha 128 reads as
  // 255, and the white one masked to 51 / 255 = 0.2.
  EXPECT_DOUBLE_EQ(histograms[768 + 255], half + 0.2);
  EXPECT_DOUBLE_EQ(histograms[256 + 255], 0.2); // masked at 51 / 255
  EXPECT_DOUBLE_EQ(histograms[5], 0.0);         // transparent counts nothing
  double total = 0;
  for (int i = 256; i < 1024; ++i)
    total += histograms[std::size_t(i)];
  EXPECT_NEAR(total, 3 * (1 + half + 0.2), 1e-12);

  std::vector<double> none(1024, 0.0);
  const std::uint8_t clear[] = {1, 2, 3, 0, 4, 5, 6, 0};
  // A null mask is allowed, and colour bytes under alpha 0 must add nothing.
  accumulateHistograms(clear, nullptr, 2, none.data());
  EXPECT_EQ(none, std::vector<double>(1024, 0.0));
}
