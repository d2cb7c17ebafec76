/*
 * Looks 16-bit samples up in a table and writes them as RGBA pixels with alpha 65535, one row per
 * forEachRow call, with separate loops for grey and colour.
 */
#include "kernels/deep/ToneTableKernels.h"

#include "kernels/rows/RowBands.h"

namespace velmora {

void mapThroughToneTable(const std::uint16_t* source, int channels, std::uint16_t* destination,
                         std::size_t width, std::size_t height, std::size_t destinationRowBytes,
                         const std::uint16_t* table) {
  forEachRow(height, [&](std::size_t y) {
    // The destination stride counts bytes, so the address is worked out on unsigned char; source
    // rows advance by samples instead.
    std::uint16_t* __restrict out = reinterpret_cast<std::uint16_t*>(
        reinterpret_cast<unsigned char*>(destination) + y * destinationRowBytes);
    // Any count other than 1 is read as three samples a pixel.
    if (channels == 1) {
      const std::uint16_t* __restrict in = source + y * width;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint16_t v = table[in[x]];
        out[4 * x] = v;
        out[4 * x + 1] = v;
        out[4 * x + 2] = v;
        out[4 * x + 3] = 65535;
      }
      return;
    }
    const std::uint16_t* __restrict in = source + y * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      out[4 * x] = table[in[3 * x]];
      out[4 * x + 1] = table[in[3 * x + 1]];
      out[4 * x + 2] = table[in[3 * x + 2]];
      out[4 * x + 3] = 65535;
    }
  });
}

} // namespace velmora
