/*
 * Turns a row count into bands of equal, rounded-up height and runs one pool task per band; the
 * other functions end in the overload that takes a pool.
 */
#include "kernels/rows/RowBands.h"

#include "kernels/rows/RowBandPool.h"

#include <algorithm>

namespace velmora {

void forEachBand(std::size_t rows, int bandCount,
                 const std::function<void(int, std::size_t, std::size_t)>& body) {
  forEachBand(RowBandPool::shared(), rows, bandCount, body);
}

void forEachBand(RowBandPool& pool, std::size_t rows, int bandCount,
                 const std::function<void(int, std::size_t, std::size_t)>& body) {
  if (bandCount <= 0)
    return;
  const std::size_t perBand = (rows + std::size_t(bandCount) - 1) / std::size_t(bandCount);
  pool.run(bandCount, [&](int k) {
    // With 65 rows in 32 bands perBand is 3: band 21 gets [63, 65), and the clamp leaves bands 22
    // to 31 empty at [65, 65).
    const std::size_t first = std::min(rows, std::size_t(k) * perBand);
    const std::size_t end = std::min(rows, first + perBand);
    body(k, first, end);
  });
}

void forEachRowBand(std::size_t rows, const RowBandBody& body) {
  if (rows < 64) {
    if (rows > 0)
      body(0, rows);
    return;
  }
  forEachBand(rows, 32, [&](int, std::size_t first, std::size_t end) {
    if (first < end)
      body(first, end);
  });
}

} // namespace velmora
