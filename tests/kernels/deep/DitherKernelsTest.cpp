/*
 * Compares the dithered 16-bit to 8-bit kernels, and the rebuild from 8-bit passes back to 16
 * bits, with scalar versions of their rules. Noise depends only on pixel position and a
 * per-channel constant, so repeated runs must agree exactly. The reduction adds two noise values
 * and rounds; a level adds one, takes the floor and steps down by one. The rebuild test uses those
 * levels as bases, invents pass results above them and checks how they recombine. Float operations
 * in the references keep a fixed order, because the comparisons are exact.
 */
#include "kernels/deep/DitherKernels.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace velmora;
using namespace velmora::test;

// Plain scalar statements of the reduction and the levels, with the library's
// fused multiply-add and rounding, to compare the banded kernels against.
static constexpr float oneOver257 = 1.0f / 257.0f;

// Rounds to the nearest 8-bit step: 65535 gives 255, and 40000, at about 155.6, gives 156.
static int referenceAlpha(std::uint16_t a) {
  return int(std::round(float(a) * oneOver257));
}

// Two noise values in [0, 1) less 1 move a channel by at least -1 and less than 1 before rounding.
// At pixel (0, 0) red has first noise 0, so 2570 becomes 10 + 0 + noise - 1, which rounds to 9 or
// 10.
static Pixel8 referenceReduction(Pixel16 p, int x, int y) {
  static const std::uint32_t c1[3] = {0x00000000u, 0xC2B2AE3Du, 0x85655C7Au};
  static const std::uint32_t c2[3] = {0x48180AB7u, 0x0ACAB8F4u, 0xCD7D6731u};
  const std::uint32_t position =
      (std::uint32_t(y) * 0x85EBCA77u) ^ (std::uint32_t(x) * 0x9E3779B1u);
  const int a8 = referenceAlpha(p[3]);
  Pixel8 out{};
  for (int c = 0; c < 3; ++c) {
    // The fused form rounds once where a separate multiply and add would round twice. Together
    // with the order of the next two additions this decides the last bit, and so which way a near
    // tie rounds.
    float t = std::fma(float(p[std::size_t(c)]), oneOver257, ditherNoise(position, c1[c]));
    t = ditherNoise(position, c2[c]) + t;
    t = t - 1;
    const int n = int(std::round(t));
    // The cap at the reduced alpha keeps the result premultiplied and forces a transparent pixel
    // to 0.
    out[std::size_t(c)] = std::uint8_t(n < 0 ? 0 : std::min(n, a8));
  }
  out[3] = std::uint8_t(a8);
  return out;
}

// The base is floor(v / 257 + noise) - 1, so it lies less than 2 steps below the true value. With
// v / 257 = 128.5, noise 0.3 gives base 127 and noise 0.6 gives base 128.
static Pixel8 referenceLevel(Pixel16 p, int x, int y, int offset, int channel) {
  static const std::uint32_t constants[3] = {0xC2B2AE3Du, 0x85655C7Au, 0x48180AB7u};
  const std::uint32_t position = ditherPosition(std::uint32_t(x), std::uint32_t(y));
  const int a8 = referenceAlpha(p[3]);
  Pixel8 out{};
  for (int k = 0; k < 3; ++k) {
    const int f = int(std::floor(
        std::fma(float(p[std::size_t(k)]), oneOver257, ditherNoise(position, constants[k]))));
    const int base = f <= 0 ? 0 : std::min(f - 1, a8);
    // A negative channel raises all three colours, otherwise only the named one. The cap at alpha
    // below can swallow part or all of the offset.
    const int raised = base + (channel < 0 || channel == k ? offset : 0);
    out[std::size_t(k)] = std::uint8_t(std::min(raised, a8));
  }
  out[3] = std::uint8_t(a8);
  return out;
}

static QImage reduce(const QImage& deep) {
  QImage out(deep.size(), QImage::Format_RGBA8888_Premultiplied);
  convertSixteenToEightBitDithered(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                                   std::size_t(deep.bytesPerLine()), out.bits(),
                                   std::size_t(out.bytesPerLine()), deep.width(), deep.height());
  return out;
}

TEST(DitherKernelsTest, NoiseIsAFixedFunctionOfPositionAndChannel) {
  EXPECT_EQ(ditherPosition(0, 0), 0u);
  EXPECT_EQ(ditherPosition(1, 0), 0x9E3779B1u);
  EXPECT_EQ(ditherPosition(0, 1), 0x85EBCA77u);
  // t = 0 stays 0 through the mixing; the first step of another input by hand.
  EXPECT_EQ(ditherNoise(0, 0), 0.0f);
  // The first shift of 1 adds nothing, so t becomes 0x2C1B3C6D after the first multiply. The last
  // step keeps the top 24 bits, which a float holds exactly, for a result in [0, 1).
  std::uint32_t t = 1;
  t ^= t >> 15;
  t *= 0x2C1B3C6Du;
  t ^= t >> 12;
  t *= 0x297A2D39u;
  t ^= t >> 15;
  EXPECT_EQ(ditherNoise(0, 1), float(t >> 8) / 16777216.0f);
  // Position and constant combine by exclusive or: 5 ^ 3 and 6 ^ 0 are both 6.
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
  EXPECT_EQ(reduce(deep), reduced);

  // Rows padded beyond their pixels are read in place, to the same result.
  const qsizetype paddedRowBytes = deep.bytesPerLine() + 24;
  // The filler is not zero, so a kernel that took padding for pixels would give a different image.
  std::vector<uchar> padded(std::size_t(paddedRowBytes * deep.height()), 0xAB);
  for (int y = 0; y < deep.height(); ++y)
    std::memcpy(padded.data() + y * paddedRowBytes, deep.constScanLine(y),
                std::size_t(deep.bytesPerLine()));
  // This QImage wraps the buffer without copying it, so padded must stay alive during the call.
  EXPECT_EQ(
      reduce(QImage(padded.data(), deep.width(), deep.height(), paddedRowBytes, deep.format())),
      reduced);
}

// Exact multiples of 257 can move by one step, never beyond alpha, never
// below 0; a transparent pixel stays (0, 0, 0, 0).
TEST(DitherKernelsTest, ReductionOfASmallImageIsFixed) {
  const Pixel16 in[4] = {{257 * 10, 257 * 200, 65535, 65535},
                         {0, 0, 0, 0},
                         {300, 32896, 100, 32896},
                         {65535, 1, 2, 65535}};
  // Blue of the first pixel stays at 255 because alpha caps it. In the last pixel the input 1,
  // about 0.004 of a step, still reaches 1, which takes two noise values adding up to about 1.5.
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
    // 33024 / 257 is about 128.5, so noise between -1 and 1 leads to 127, 128 or 129. The two
    // counters split these between 128 and 129.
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

namespace {

/// The recombination of one pixel channel written out branch by branch as the
/// rule states it, from the bases and the pass values.
struct RebuildCounts {
  // Counts how often the rarer branches ran, so the test can show that its random data reached
  // them.
  int roomOne = 0;
  int fitsTaken = 0;
  int fitsRefused = 0;
};

// Starts from the pass 0 value and adds the change expected for the fraction lost below each base.
// Without perChannel only channel j contributes, read from raised image 0; with it all three input
// channels contribute, each from its own raised image.
std::uint16_t referenceRebuild(const std::uint16_t* pixel, const int* base,
                               const std::uint8_t* pass0, const std::uint8_t* const raised[3][3],
                               std::size_t j, bool perChannel, RebuildCounts& counts) {
  const int a8 = int(std::lround(float(pixel[3]) * (1.0f / 257.0f)));
  float frac[3];
  int room[3];
  for (int l = 0; l < 3; ++l) {
    // The fraction is how far the 16-bit value lies above its base, in 8-bit steps; room is how
    // far the base can rise before alpha stops it.
    frac[l] = std::clamp(float(pixel[l]) * (1.0f / 257.0f) - float(base[l]), 0.0f, 2.0f);
    room[l] = a8 - base[l];
  }
  const float d = pass0[j];
  float e = d;
  float f = 0;
  int k = 0;
  for (int l = perChannel ? 0 : int(j); l < (perChannel ? 3 : int(j) + 1); ++l) {
    // With no room the raised levels equal the base, so they hold no information about this
    // channel.
    if (room[l] < 1)
      continue;
    const int i = perChannel ? l : 0;
    const float jv = raised[0][i][j];
    const float kv = raised[1][i][j];
    float step;
    // Below one step, interpolate between pass 0 and the first raised pass: d = 100, jv = 104 and
    // fraction 0.5 add 2. With a room of 1 the second level is capped to the same input as the
    // first, so the fraction stops at 1.
    if (frac[l] < 1 || room[l] == 1) {
      step = (jv - d) * std::min(frac[l], 1.0f);
      counts.roomOne += room[l] == 1 && frac[l] >= 1;
    } else {
      // Between one and two steps, continue along the second segment: 100, 104, 108 at fraction
      // 1.5 add 4 + 2 = 6.
      step = (jv - d) + (kv - jv) * (frac[l] - 1.0f);
    }
    // Only with a room of 4 is the third raise uncapped, so the samples really lie at 0, 1, 2 and
    // 4.
    if (room[l] >= 4) {
      const float mv = raised[2][i][j];
      // Least-squares slope n and intercept o through those four points, whose mean position is
      // 1.75 and squared spread 8.75. Values 100, 101, 102, 104 give n = 1 and o = 100.
      const float n = (-1.75f * d - 0.75f * jv + 0.25f * kv + 2.25f * mv) / 8.75f;
      const float o = (d + jv + kv + mv) / 4.0f - 1.75f * n;
      const float misfit =
          std::max(std::max(std::fabs(d - o), std::fabs(jv - o - n)),
                   std::max(std::fabs(kv - o - 2.0f * n), std::fabs(mv - o - 4.0f * n)));
      // A line within 1 of all four samples replaces the interpolated step. Its intercept
      // correction is kept apart in f.
      if (misfit <= 1.0f) {
        step = frac[l] * n;
        k += 1;
        f += o - d;
        ++counts.fitsTaken;
      } else {
        ++counts.fitsRefused;
      }
    }
    e += step;
  }
  // Each accepted line estimates the same pass 0 value, so their corrections are averaged, while
  // the steps add up.
  const float g = k > 0 ? e + f / float(k) : e;
  float scaled = g * 257.0f;
  if (scaled < 0)
    scaled = 0;
  // The ceiling is the rounded alpha times 257, the same alpha the output gets, so colour cannot
  // exceed it.
  if (scaled > float(a8 * 257))
    scaled = float(a8 * 257);
  return std::uint16_t(std::lround(scaled));
}

} // namespace

TEST(DitherKernelsTest, RebuildEqualsThePerPixelRuleExactly) {
  constexpr int width = 61;
  constexpr int height = 70; // several row bands
  std::mt19937 random(11);
  std::vector<std::uint16_t> source(size_t(width) * height * 4);
  for (size_t p = 0; p < source.size(); p += 4) {
    const int kind = int(random() % 4);
    const std::uint16_t a =
        kind == 0 ? std::uint16_t(257 * (1 + random() % 255)) : std::uint16_t(random() % 65536);
    // Colours stay at or below alpha, as premultiplied data must. In kind 0 they lie at most 299
    // under it, little more than one 8-bit step.
    source[p + 3] = a;
    for (int c = 0; c < 3; ++c) {
      // Colours right under the alpha leave a room of 1 above their base.
      source[p + size_t(c)] = kind == 0 ? std::uint16_t(std::max(0, int(a) - int(random() % 300)))
                                        : std::uint16_t(random() % (std::uint32_t(a) + 1));
    }
  }
  const size_t rowBytes8 = size_t(width) * 4;
  // These bases go to the reference only; the rebuild call receives just the source and the
  // passes.
  std::vector<std::uint8_t> bases(rowBytes8 * height);
  makeDitheredEightBitLevel(source.data(), size_t(width) * 8, bases.data(), rowBytes8, width,
                            height, 0, -1);
  // Pass results: straight lines through the levels (whose fit is taken)
  // for some pixels, unrelated values (whose fit is refused) for the rest.
  std::vector<std::uint8_t> pass0(rowBytes8 * height);
  // Image pass * 3 + i holds raise number pass for input channel i.
  std::vector<std::vector<std::uint8_t>> raisedImages(9, std::vector<std::uint8_t>(pass0.size()));
  for (size_t p = 0; p < pass0.size(); ++p) {
    const bool straight = random() % 2 == 0;
    const int d = int(random() % 200);
    pass0[p] = std::uint8_t(d);
    for (int pass = 0; pass < 3; ++pass)
      for (int i = 0; i < 3; ++i) {
        // Raises of 1, 2 and 4 times a slope of 1 + i form an exact line. The largest sum is 199 +
        // 12 = 211, so the limit of 255 never bends it.
        const int step = (pass == 2 ? 4 : pass + 1) * (1 + i);
        raisedImages[size_t(pass * 3 + i)][p] =
            straight ? std::uint8_t(std::min(255, d + step)) : std::uint8_t(random() % 256);
      }
  }
  for (bool perChannel : {false, true}) {
    SCOPED_TRACE(perChannel);
    EightBitPasses passes;
    passes.pass0 = pass0.data();
    passes.rowBytes = rowBytes8;
    // Without perChannel all three entries point to the image for i = 0, the only one the
    // reference reads in that mode.
    for (int pass = 0; pass < 3; ++pass)
      for (int i = 0; i < 3; ++i)
        passes.raised[pass][i] = raisedImages[size_t(pass * 3 + (perChannel ? i : 0))].data();
    std::vector<std::uint16_t> out(source.size(), 0xBEEF);
    rebuildSixteenBitFromEightBitPasses(source.data(), size_t(width) * 8, passes, out.data(),
                                        size_t(width) * 8, width, height, perChannel);
    // Fresh for each mode, so both must reach the counted branches on their own.
    RebuildCounts counts;
    for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
      const size_t p = pixel * 4;
      const int base[3] = {bases[p], bases[p + 1], bases[p + 2]};
      const std::uint8_t* raised[3][3];
      for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3; ++i)
          raised[pass][i] = passes.raised[pass][i] + p;
      for (size_t j = 0; j < 3; ++j)
        ASSERT_EQ(out[p + j],
                  referenceRebuild(&source[p], base, &pass0[p], raised, j, perChannel, counts))
            << "pixel " << pixel << " channel " << j;
      // Output alpha is the reduced alpha scaled back, not the source alpha: 40000 returns as 156
      // * 257 = 40092.
      ASSERT_EQ(out[p + 3], std::uint16_t(bases[p + 3] * 257));
    }
    EXPECT_GT(counts.roomOne, 0);
    EXPECT_GT(counts.fitsTaken, 0);
    EXPECT_GT(counts.fitsRefused, 0);
  }
}
