// DitherKernels: dithered 16-to-8-bit reductions and the recombination of 8-bit passes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Buffer rules are those of AlphaPlaneKernels.h. The noise of a pixel depends
// only on its column x, its row y in the whole image and a channel constant,
// so reducing the same image twice gives the same pixels.

/// The position hash of pixel (x, y): (y × 0x85EBCA77) ⊕ (x × 0x9E3779B1).
inline std::uint32_t ditherPosition(std::uint32_t x, std::uint32_t y) {
  return (y * 0x85EBCA77u) ^ (x * 0x9E3779B1u);
}

/// Noise in [0, 1) with 24 bits for position hash `p` and channel constant `c`.
inline float ditherNoise(std::uint32_t p, std::uint32_t c) {
  std::uint32_t t = p ^ c;
  t ^= t >> 15;
  t *= 0x2C1B3C6Du;
  t ^= t >> 12;
  t *= 0x297A2D39u;
  t ^= t >> 15;
  return float(t >> 8) * 0x1p-24f;
}

/// Banded. Reduces RGBA16 pixels to RGBA8 with triangular dither noise;
/// colour never exceeds the new alpha.
void convertSixteenToEightBitDithered(const std::uint16_t* source, std::size_t sourceRowBytes,
                                      std::uint8_t* destination, std::size_t destinationRowBytes,
                                      int width, int height);

/// Banded. One dithered 8-bit level of RGBA16 pixels: each colour one step
/// below its dithered 8-bit value, raised by `levelOffset` on the channel
/// `channel` selects (−1 all, 0 R, 1 G, 2 B), never above the alpha.
void makeDitheredEightBitLevel(const std::uint16_t* source, std::size_t sourceRowBytes,
                               std::uint8_t* destination, std::size_t destinationRowBytes,
                               int width, int height, int levelOffset, int channel);

/// The RGBA8 results of one 8-bit operation run on the levels of
/// makeDitheredEightBitLevel: `pass0` on the level with offset 0, and for the
/// offsets 1, 2 and 4 (passes 1, 2, 3) three results each, one per raised
/// channel (or the same result three times when one level raised all).
struct EightBitPasses {
  const std::uint8_t* pass0 = nullptr;
  const std::uint8_t* raised[3][3] = {}; // [pass − 1][channel]
  std::size_t rowBytes = 0;              // shared by all passes
};

/// Banded. The 16-bit result of the operation whose 8-bit results `passes`
/// holds, rebuilt per pixel from the RGBA16 `source` the levels came from.
/// `perChannel` says whether each pass holds one level per raised channel.
void rebuildSixteenBitFromEightBitPasses(const std::uint16_t* source, std::size_t sourceRowBytes,
                                         const EightBitPasses& passes, std::uint16_t* destination,
                                         std::size_t destinationRowBytes, int width, int height,
                                         bool perChannel);

} // namespace velmora
