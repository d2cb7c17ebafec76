/*
 * Computes each target row from at most two source rows and writes only that row, so rows can run
 * in parallel without locking.
 */
#include "kernels/resample/BoxHalving.h"

#include "kernels/rows/RowBands.h"

#include <cstdint>

namespace velmora {

void halveBoxRegion(const unsigned char* source, std::size_t sourceRowBytes, int width, int height,
                    unsigned char* target, std::size_t targetRowBytes, int firstColumn,
                    int endColumn, int firstRow, int endRow) {
  // Also keeps a negative row count from becoming a huge std::size_t in the cast below.
  if (endColumn <= firstColumn || endRow <= firstRow)
    return;
  forEachRow(static_cast<std::size_t>(endRow - firstRow), [&](std::size_t band) {
    const int y = firstRow + static_cast<int>(band);
    const unsigned char* top = source + static_cast<std::size_t>(2 * y) * sourceRowBytes;
    const bool hasBottom = 2 * y + 1 < height;
    const unsigned char* bottom = hasBottom ? top + sourceRowBytes : nullptr;
    unsigned char* out = target + static_cast<std::size_t>(y) * targetRowBytes;
    for (int x = firstColumn; x < endColumn; ++x) {
      const std::size_t left = static_cast<std::size_t>(2 * x) * 4;
      const bool hasRight = 2 * x + 1 < width;
      for (std::size_t c = 0; c < 4; ++c) {
        std::uint32_t sum = top[left + c];
        if (hasRight)
          sum += top[left + 4 + c];
        if (hasBottom) {
          sum += bottom[left + c];
          if (hasRight)
            sum += bottom[left + 4 + c];
        }
        // The divisor stays 4 at odd edges: four values of 255 give 1022 >> 2 = 255, a lone corner
        // 255 gives 257 >> 2 = 64. Alpha rounds the same way, so colour stays at most alpha.
        out[static_cast<std::size_t>(x) * 4 + c] = static_cast<unsigned char>((sum + 2) >> 2);
      }
    }
  });
}

} // namespace velmora
