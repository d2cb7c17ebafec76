/*
 * Packs straight double colours back into premultiplied RGBA8 words, a whole pixel at a time,
 * while the alpha byte of each pixel passes through unchanged.
 */
#include "kernels/develop/DevelopPixel.h"

#include "kernels/rows/RawRows.h"

namespace velmora::develop {

VELMORA_WIDE_KERNEL_ROW void storeStraightPiece(std::uint8_t* __restrict pixels, std::size_t count,
                                                const double* __restrict colours) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = loadPixelWord(pixels + 4 * i);
    const double alpha = double(word >> 24);
    std::uint32_t stored = word & 0xff000000u;
    for (int k = 0; k < 3; ++k) {
      const double v = colours[std::size_t(k) * prefetchPiece + i] * alpha;
      const double rounded = std::min(std::floor(v + 0.5), alpha);
      // NaN and negative values fail v > 0 and store 0, so neither reaches the conversion to int.
      stored |= std::uint32_t(v > 0 ? int(rounded) : 0) << (8 * k);
    }
    storePixelWord(pixels + 4 * i, (word >> 24) == 0 ? word : stored);
  }
}

} // namespace velmora::develop
