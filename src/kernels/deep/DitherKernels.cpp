#include "kernels/deep/DitherKernels.h"

#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

namespace velmora {

static constexpr float oneOver257 = 1.0f / 257.0f;

/// Channel constants of the reduction (two noises per channel) and of the levels.
static constexpr std::uint32_t reductionFirst[3] = {0x00000000u, 0xC2B2AE3Du, 0x85655C7Au};
static constexpr std::uint32_t reductionSecond[3] = {0x48180AB7u, 0x0ACAB8F4u, 0xCD7D6731u};
static constexpr std::uint32_t levelConstant[3] = {0xC2B2AE3Du, 0x85655C7Au, 0x48180AB7u};

/// round(A16 / 257): the alpha every routine here gives the 8-bit pixel.
static int eightBitAlpha(std::uint16_t a16) {
  return roundHalfAway(float(a16) * oneOver257);
}

/// v × (1/257) + noise with one rounding, as a fused multiply-add gives it:
/// the product and sum are exact in double, so only the final cast rounds.
static float fusedScaleAdd(std::uint16_t v, float noise) {
  return float(double(v) * double(oneOver257) + double(noise));
}

/// One step below the dithered 8-bit value of channel value `v`.
static int levelBase(std::uint16_t v, std::uint32_t position, std::uint32_t constant, int a8) {
  const int f = int(fusedScaleAdd(v, ditherNoise(position, constant))); // ≥ 0: floor
  return f <= 0 ? 0 : std::min(f - 1, a8);
}

/// Row functions take the pixels from column `first` of image row `y` on,
/// whose positions seed the noise.
VELMORA_KERNEL_ROW static void reduceRow(const std::uint16_t* __restrict in,
                                         std::uint8_t* __restrict out, std::size_t first,
                                         std::size_t w, std::uint32_t y) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t position = ditherPosition(std::uint32_t(first + x), y);
    const int a8 = eightBitAlpha(in[4 * x + 3]);
    std::uint32_t word = std::uint32_t(a8) << 24;
    for (std::size_t c = 0; c < 3; ++c) {
      float t = fusedScaleAdd(in[4 * x + c], ditherNoise(position, reductionFirst[c]));
      t = ditherNoise(position, reductionSecond[c]) + t;
      t = t - 1.0f;
      const int n = roundHalfAway(t);
      word |= std::uint32_t(n < 0 ? 0 : std::min(n, a8)) << (8 * c);
    }
    storePixelWord(out + 4 * x, word);
  }
}

void convertSixteenToEightBitDithered(const std::uint16_t* source, std::size_t sourceRowBytes,
                                      std::uint8_t* destination, std::size_t destinationRowBytes,
                                      int width, int height) {
  assertRowBytes(sourceRowBytes, width, 8);
  assertRowBytes(destinationRowBytes, width, 4);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    const std::uint16_t* in = rowAt(source, sourceRowBytes, y);
    std::uint8_t* out = rowAt(destination, destinationRowBytes, y);
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(in, 4 * first, 4 * count);
      prefetchAhead(out, 4 * first, 4 * count, true);
      reduceRow(in + 4 * first, out + 4 * first, first, count, std::uint32_t(y));
    });
  });
}

VELMORA_KERNEL_ROW static void levelRow(const std::uint16_t* __restrict in,
                                        std::uint8_t* __restrict out, std::size_t first,
                                        std::size_t w, std::uint32_t y, const int* offsets) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t position = ditherPosition(std::uint32_t(first + x), y);
    const int a8 = eightBitAlpha(in[4 * x + 3]);
    std::uint32_t word = std::uint32_t(a8) << 24;
    for (std::size_t c = 0; c < 3; ++c) {
      const int base = levelBase(in[4 * x + c], position, levelConstant[c], a8);
      word |= std::uint32_t(std::clamp(base + offsets[c], 0, a8)) << (8 * c);
    }
    storePixelWord(out + 4 * x, word);
  }
}

void makeDitheredEightBitLevel(const std::uint16_t* source, std::size_t sourceRowBytes,
                               std::uint8_t* destination, std::size_t destinationRowBytes,
                               int width, int height, int levelOffset, int channel) {
  assertRowBytes(sourceRowBytes, width, 8);
  assertRowBytes(destinationRowBytes, width, 4);
  const std::array<int, 3> offsets = {channel < 0 || channel == 0 ? levelOffset : 0,
                                      channel < 0 || channel == 1 ? levelOffset : 0,
                                      channel < 0 || channel == 2 ? levelOffset : 0};
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    const std::uint16_t* in = rowAt(source, sourceRowBytes, y);
    std::uint8_t* out = rowAt(destination, destinationRowBytes, y);
    forEachRowPiece(w, [=, &offsets](std::size_t first, std::size_t count) {
      prefetchAhead(in, 4 * first, 4 * count);
      prefetchAhead(out, 4 * first, 4 * count, true);
      levelRow(in + 4 * first, out + 4 * first, first, count, std::uint32_t(y), offsets.data());
    });
  });
}

namespace {

/// The pass rows of one image row.
struct PassRows {
  const std::uint8_t* pass0;
  const std::uint8_t* raised[3][3]; // [pass − 1][channel]
};

} // namespace

/// Pixels the recombination takes at a time, their values spread into one
/// array per quantity so that each step is a plain loop over lanes.
static constexpr std::size_t rebuildBlock = 64;

/// Channel `shift / 8` of the RGBA8 pixel word `word`, as a float.
static float channelOf(std::uint32_t word, unsigned shift) {
  return float((word >> shift) & 0xffu);
}

/// The recombination of one row, written with selects in place of branches
/// so that it vectorises; every value that feeds the output is computed by
/// the same operations, in the same order, as the per-pixel rule states.
/// Pass pixels are read as whole words and their channel shifted out, which
/// vectorises where byte-strided reads do not; each channel's results wait
/// in lanes of their own until the pixels are written as whole words.
template <bool perChannel>
[[gnu::always_inline]] inline void
rebuildPixels(const std::uint16_t* __restrict in, const PassRows& rows,
              std::uint16_t* __restrict out, std::size_t w, std::uint32_t y) {
  for (std::size_t x0 = 0; x0 < w; x0 += rebuildBlock) {
    const std::size_t m = std::min(rebuildBlock, w - x0);
    const std::uint16_t* source = in + 4 * x0;
    std::uint16_t* target = out + 4 * x0;
    int alpha[rebuildBlock];
    float frac[3][rebuildBlock];
    int room[3][rebuildBlock];
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t position = ditherPosition(std::uint32_t(x0 + i), y);
      const int a8 = eightBitAlpha(source[4 * i + 3]);
      alpha[i] = a8;
      for (std::size_t l = 0; l < 3; ++l) {
        const std::uint16_t v = source[4 * i + l];
        const int base = levelBase(v, position, levelConstant[l], a8);
        frac[l][i] = std::clamp(float(v) * oneOver257 - float(base), 0.0f, 2.0f);
        room[l][i] = a8 - base;
      }
    }
    std::uint64_t result[rebuildBlock];
    for (std::size_t i = 0; i < m; ++i)
      result[i] = std::uint64_t(alpha[i] * 257) << 48;
    const std::uint8_t* pass0 = rows.pass0 + 4 * x0;
    for (std::size_t j = 0; j < 3; ++j) {
      const unsigned shift = unsigned(8 * j);
      float e[rebuildBlock];
      float offsetSum[rebuildBlock];
      int fits[rebuildBlock];
      for (std::size_t i = 0; i < m; ++i) {
        e[i] = channelOf(loadPixelWord(pass0 + 4 * i), shift);
        offsetSum[i] = 0;
        fits[i] = 0;
      }
      for (std::size_t l = perChannel ? 0 : j; l < (perChannel ? 3 : j + 1); ++l) {
        const std::size_t entry = perChannel ? l : 0;
        const std::uint8_t* pass1 = rows.raised[0][entry] + 4 * x0;
        const std::uint8_t* pass2 = rows.raised[1][entry] + 4 * x0;
        const std::uint8_t* pass3 = rows.raised[2][entry] + 4 * x0;
        const float* fracs = frac[l];
        const int* rooms = room[l];
        for (std::size_t i = 0; i < m; ++i) {
          const float d = channelOf(loadPixelWord(pass0 + 4 * i), shift);
          const float jv = channelOf(loadPixelWord(pass1 + 4 * i), shift);
          const float kv = channelOf(loadPixelWord(pass2 + 4 * i), shift);
          const float mv = channelOf(loadPixelWord(pass3 + 4 * i), shift);
          const float f = fracs[i];
          const int r = rooms[i];
          const float stepLine = (jv - d) * std::min(f, 1.0f);
          const float stepBend = (jv - d) + (kv - jv) * (f - 1.0f);
          float step = (f < 1) | (r == 1) ? stepLine : stepBend;
          const float slope = (-1.75f * d - 0.75f * jv + 0.25f * kv + 2.25f * mv) / 8.75f;
          const float intercept = (d + jv + kv + mv) / 4.0f - 1.75f * slope;
          const float misfit =
              std::max(std::max(std::fabs(d - intercept), std::fabs(jv - intercept - slope)),
                       std::max(std::fabs(kv - intercept - 2.0f * slope),
                                std::fabs(mv - intercept - 4.0f * slope)));
          const bool used = r >= 1;
          const bool fitted = used & (r >= 4) & (misfit <= 1.0f);
          step = fitted ? f * slope : step;
          // Adding 0 in place of skipping a sum (stores under a mask are
          // slow) can only turn −0 into +0, which rounds to the same output.
          const float fitWeight = fitted ? 1.0f : 0.0f;
          const float useWeight = used ? 1.0f : 0.0f;
          fits[i] += int(fitted);
          offsetSum[i] += (intercept - d) * fitWeight;
          e[i] += step * useWeight;
        }
      }
      for (std::size_t i = 0; i < m; ++i) {
        // One level per channel fits at most once, and a sum divided by 1 is
        // itself; without a fit the sum is 0.
        const float g = !perChannel   ? e[i] + offsetSum[i]
                        : fits[i] > 0 ? e[i] + offsetSum[i] / float(fits[i])
                                      : e[i];
        const float scaled = std::min(std::max(g * 257.0f, 0.0f), float(alpha[i] * 257));
        result[i] |= std::uint64_t(roundHalfAway(scaled)) << (16 * j);
      }
    }
    std::memcpy(target, result, 8 * m);
  }
}

VELMORA_KERNEL_ROW static void rebuildJointRow(const std::uint16_t* __restrict in,
                                               const PassRows& rows, std::uint16_t* __restrict out,
                                               std::size_t w, std::uint32_t y) {
  rebuildPixels<false>(in, rows, out, w, y);
}

VELMORA_KERNEL_ROW static void rebuildPerChannelRow(const std::uint16_t* __restrict in,
                                                    const PassRows& rows,
                                                    std::uint16_t* __restrict out, std::size_t w,
                                                    std::uint32_t y) {
  rebuildPixels<true>(in, rows, out, w, y);
}

void rebuildSixteenBitFromEightBitPasses(const std::uint16_t* source, std::size_t sourceRowBytes,
                                         const EightBitPasses& passes, std::uint16_t* destination,
                                         std::size_t destinationRowBytes, int width, int height,
                                         bool perChannel) {
  assertRowBytes(sourceRowBytes, width, 8);
  assertRowBytes(destinationRowBytes, width, 8);
  assertRowBytes(passes.rowBytes, width, 4);
  const EightBitPasses p = passes;
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    PassRows rows{rowAt(p.pass0, p.rowBytes, y), {}};
    for (int pass = 0; pass < 3; ++pass)
      for (int i = 0; i < 3; ++i)
        rows.raised[pass][i] = rowAt(p.raised[pass][i], p.rowBytes, y);
    const std::uint16_t* in = rowAt(source, sourceRowBytes, y);
    std::uint16_t* out = rowAt(destination, destinationRowBytes, y);
    if (perChannel)
      rebuildPerChannelRow(in, rows, out, w, std::uint32_t(y));
    else
      rebuildJointRow(in, rows, out, w, std::uint32_t(y));
  });
}

} // namespace velmora
