/*
 * Splits a row count into contiguous bands and runs the body on them in order, on the calling
 * thread.
 */
#include "kernels/RowBands.h"

#include <algorithm>

namespace velmora {

// Serial stand-in until the worker pool lands; same bands, same order.
void forEachBand(std::size_t rows, int bandCount,
                 const std::function<void(int, std::size_t, std::size_t)>& body) {
  if (bandCount <= 0)
    return;
  // Rounds up: 70 rows in 32 bands give 3 a band, so band 23 gets one row and later ones are
  // empty.
  const std::size_t perBand = (rows + bandCount - 1) / bandCount;
  for (int k = 0; k < bandCount; ++k) {
    const std::size_t first = std::min(rows, k * perBand);
    const std::size_t end = std::min(rows, first + perBand);
    body(k, first, end);
  }
}

void forEachRowBand(std::size_t rows, const RowBandBody& body) {
  const int bands = rows >= 64 ? 32 : 1;
  forEachBand(rows, bands, [&](int, std::size_t first, std::size_t end) {
    if (first < end)
      body(first, end);
  });
}

} // namespace velmora
