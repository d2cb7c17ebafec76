/*
 * Compares pixels with the reference inward from both ends of each row and widens one box by what
 * it finds, in a single pass from top to bottom.
 */
#include "kernels/planes/BackgroundBounds.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {

namespace {

struct BackgroundTest {
  int reference[4];
  int tolerance;

  bool isContent(const std::uint8_t* pixel) const {
    return std::abs(pixel[0] - reference[0]) > tolerance ||
           std::abs(pixel[1] - reference[1]) > tolerance ||
           std::abs(pixel[2] - reference[2]) > tolerance ||
           std::abs(pixel[3] - reference[3]) > tolerance;
  }
};

} // namespace

PixelBox colorContentBounds(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                            const std::uint8_t reference[4], int tolerance) {
  if (!hasPixels(width, height))
    return {};
  assertRowBytes(rowBytes, width, 4);
  const BackgroundTest test{{reference[0], reference[1], reference[2], reference[3]}, tolerance};
  // The box starts inverted, so the first content row sets every edge through min and max.
  PixelBox box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    int first = 0;
    while (first < width && !test.isContent(row + 4 * std::size_t(first)))
      ++first;
    if (first == width)
      continue;
    // This scan needs no further bound, as it stops at first, which is known to be content.
    int last = width - 1;
    while (last > first && !test.isContent(row + 4 * std::size_t(last)))
      --last;
    box.minX = std::min(box.minX, first);
    box.maxX = std::max(box.maxX, last + 1);
    box.minY = std::min(box.minY, y);
    // Rows come in ascending order, so the latest content row is the lowest; a maxY still 0 means
    // none was found.
    box.maxY = y + 1;
  }
  if (box.maxY == 0)
    return {};
  return box;
}

} // namespace velmora
