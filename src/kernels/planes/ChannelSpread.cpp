#include "kernels/planes/ChannelSpread.h"

#include "kernels/rows/RawRows.h"

namespace velmora {

/// An opaque grey RGBA8 pixel of value v, as one word in host order.
static inline std::uint32_t opaqueGrey(std::uint32_t v) {
  return 0xff000000u | v | (v << 8) | (v << 16);
}

// The straight colour is computed in float, as in AlphaPlaneKernels.cpp: the
// numerator is exact and a quotient below 65536 rounds by less than the 1 / A
// that separates a fraction from the next whole number, so the result equals
// the integer rule while the loop vectorises.
VELMORA_KERNEL_ROW static void spreadRow(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict red,
                                         std::uint8_t* __restrict green,
                                         std::uint8_t* __restrict blue,
                                         std::uint8_t* __restrict alpha, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t word = loadPixelWord(source + 4 * x);
    const int a = int(word >> 24);
    const float divisor = float(a > 1 ? a : 1);
    const float half = float(a >> 1);
    const float keep = a == 0 ? 0.0f : 1.0f;
    std::uint32_t straight[3];
    for (int c = 0; c < 3; ++c) {
      float value = (float(int((word >> (8 * c)) & 0xffu)) * 255.0f + half) / divisor;
      value = value < 255.0f ? value : 255.0f;
      straight[c] = std::uint32_t(int(value * keep));
    }
    storePixelWord(red + 4 * x, opaqueGrey(straight[0]));
    storePixelWord(green + 4 * x, opaqueGrey(straight[1]));
    storePixelWord(blue + 4 * x, opaqueGrey(straight[2]));
    storePixelWord(alpha + 4 * x, opaqueGrey(std::uint32_t(a)));
  }
}

void spreadChannels(const std::uint8_t* source, std::size_t sourceRowBytes,
                    const std::array<std::uint8_t*, spreadChannelCount>& channels,
                    std::size_t channelRowBytes, int width, int height) {
  assertRowBytes(sourceRowBytes, width, 4);
  assertRowBytes(channelRowBytes, width, 4);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    spreadRow(rowAt(source, sourceRowBytes, y), rowAt(channels[0], channelRowBytes, y),
              rowAt(channels[1], channelRowBytes, y), rowAt(channels[2], channelRowBytes, y),
              rowAt(channels[3], channelRowBytes, y), w);
  });
}

} // namespace velmora
