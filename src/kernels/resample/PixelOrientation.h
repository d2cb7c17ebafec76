// PixelOrientation: turning stored pixels upright by their EXIF orientation, on raw buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Whether EXIF orientation `orientation` (1 … 8) swaps width and height
/// (5 … 8: the stored picture lies on its side).
constexpr bool orientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

/// Copies the `width` × `height` pixels of `source` (each `pixelBytes` bytes:
/// 4, 8 or 16) into `target` turned upright by EXIF `orientation`:
/// 1 as stored, 2 mirrored left to right, 3 turned half a turn, 4 mirrored top
/// to bottom, 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8
/// turned a quarter anticlockwise. `target` holds height × width pixels for
/// 5 … 8, else width × height. Parallel row bands over the target rows;
/// never allocates or fails. Any other orientation copies as 1; any other
/// pixel size copies nothing.
void orientPixels(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* target,
                  std::size_t targetRowBytes, int width, int height, int pixelBytes,
                  int orientation);

} // namespace velmora
