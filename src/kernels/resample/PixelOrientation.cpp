/*
 * Turns or mirrors a picture by working from the target side: each target row gets the stored
 * pixel it starts at and one fixed step to the next, then copies pixels along that walk. A row
 * depends only on its own index, so rows can run in parallel bands. Source and target must not
 * overlap, since rows are written while others are still being read.
 */
#include "kernels/resample/PixelOrientation.h"

#include "kernels/rows/RowBands.h"

#include <cstring>

namespace velmora {

namespace {

/// Where target pixel (0, y) and its right neighbour come from, as stored
/// (column, row) and the step between successive target pixels.
struct SourceWalk {
  std::ptrdiff_t startX, startY, stepX, stepY;
};

// `w` and `h` are the stored sizes, not the target's. With orientation 6 and a stored 3 × 2
// picture, target row 0 starts at (0, 1) and steps up to (0, 0).
SourceWalk walkForRow(int orientation, std::ptrdiff_t y, std::ptrdiff_t w, std::ptrdiff_t h) {
  switch (orientation) {
  case 1:
    return {0, y, 1, 0};
  case 2:
    return {w - 1, y, -1, 0};
  case 3:
    return {w - 1, h - 1 - y, -1, 0};
  case 4:
    return {0, h - 1 - y, 1, 0};
  case 5:
    return {y, 0, 0, 1};
  case 6:
    return {y, h - 1, 0, -1};
  case 7:
    return {w - 1 - y, h - 1, 0, -1};
  case 8:
    return {w - 1 - y, 0, 0, 1};
  }
  return {0, y, 1, 0}; // any other value is read as 1
}

template <int PixelBytes>
void copyRow(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* target,
             std::size_t count, SourceWalk walk) {
  // Signed, because mirrored walks go backwards: with 12-byte rows, orientation 6 steps by -12.
  const std::ptrdiff_t step = walk.stepX * PixelBytes + walk.stepY * std::ptrdiff_t(sourceRowBytes);
  const std::uint8_t* from =
      source + walk.startY * std::ptrdiff_t(sourceRowBytes) + walk.startX * PixelBytes;
  for (std::size_t x = 0; x < count; ++x, target += PixelBytes) {
    std::memcpy(target, from, PixelBytes);
    // Stepping past the last pixel could form a pointer outside the source, which is undefined
    // even if never read.
    if (x + 1 < count)
      from += step;
  }
}

} // namespace

void orientPixels(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* target,
                  std::size_t targetRowBytes, int width, int height, int pixelBytes,
                  int orientation) {
  if (width <= 0 || height <= 0 || (pixelBytes != 4 && pixelBytes != 8 && pixelBytes != 16))
    return;
  const bool swaps = orientationSwapsSides(orientation);
  const std::size_t targetWidth = std::size_t(swaps ? height : width);
  const std::size_t targetHeight = std::size_t(swaps ? width : height);
  forEachRow(targetHeight, [=](std::size_t y) {
    const SourceWalk walk = walkForRow(orientation, std::ptrdiff_t(y), width, height);
    std::uint8_t* row = target + y * targetRowBytes;
    switch (pixelBytes) {
    case 4:
      copyRow<4>(source, sourceRowBytes, row, targetWidth, walk);
      break;
    case 8:
      copyRow<8>(source, sourceRowBytes, row, targetWidth, walk);
      break;
    case 16:
      copyRow<16>(source, sourceRowBytes, row, targetWidth, walk);
      break;
    }
  });
}

} // namespace velmora
