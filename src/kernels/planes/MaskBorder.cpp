/*
 * Sums the edge pixels of a mask, rows first and then sides; an empty size or null buffer gives a
 * count of 0, which callers must check before dividing.
 */
#include "kernels/planes/MaskBorder.h"

#include "kernels/rows/RawRows.h"

namespace velmora {

RingSum outerRingSum(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes) {
  RingSum ring;
  if (!hasPixels(width, height) || !pixels)
    return ring;
  const auto addRow = [&](int y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    for (int x = 0; x < width; ++x)
      ring.sum += row[x];
    ring.count += std::uint64_t(width);
  };
  addRow(0);
  // A single row is both top and bottom, so it is added once.
  if (height > 1)
    addRow(height - 1);
  for (int y = 1; y < height - 1; ++y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    ring.sum += row[0];
    ring.count += 1;
    if (width > 1) {
      ring.sum += row[width - 1];
      ring.count += 1;
    }
  }
  return ring;
}

} // namespace velmora
