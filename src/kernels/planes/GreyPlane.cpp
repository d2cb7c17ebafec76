/*
 * Allocates float planes and converts them from and to 8-bit grey rows, all in parallel row bands.
 * The byte buffers are addressed by their stride in bytes, the planes by width alone, so the width
 * passed in must be the one the plane was made with.
 */
#include "kernels/planes/GreyPlane.h"

#include "kernels/KernelError.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace velmora {

GreyPlane makeGreyPlane(int width, int height, float value) {
  if (width <= 0 || height <= 0)
    throw KernelError::invalidInput();
  try {
    // The allocator leaves these floats uninitialised, so the bands below must cover every row
    // before the plane is returned.
    GreyPlane plane(std::size_t(width) * std::size_t(height));
    float* const pixels = plane.data();
    const std::size_t rowLength = std::size_t(width);
    forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
      std::fill(pixels + first * rowLength, pixels + end * rowLength, value);
    });
    return plane;
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    // The vector throws this when the element count exceeds its maximum size; callers see it as
    // running out of memory too.
    throw KernelError::outOfMemory();
  }
}

namespace {

VELMORA_KERNEL_ROW void greyRowToFloats(const std::uint8_t* __restrict in, std::size_t width,
                                        float* __restrict out) {
  for (std::size_t x = 0; x < width; ++x)
    out[x] = float(in[x]) / 255.0f;
}

VELMORA_KERNEL_ROW void floatRowToGrey(const float* __restrict in, std::size_t width,
                                       std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < width; ++x) {
    // Adding 0.5 makes the later truncation round: 0.5 gives 128, and a value made from byte b as
    // b / 255 returns to b.
    float t = in[x] * 255.0f + 0.5f;
    // The comparison that is false for NaN comes first, turning it into 0.
    t = t > 0.0f ? t : 0.0f;
    // Both limits are applied before the cast, since converting a float outside the byte range is
    // undefined.
    t = t < 255.0f ? t : 255.0f;
    out[x] = std::uint8_t(t);
  }
}

} // namespace

void greyBytesToPlane(const std::uint8_t* bytes, std::size_t rowBytes, int width, int height,
                      float* out) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    greyRowToFloats(rowAt(bytes, rowBytes, y), w, out + y * w);
  });
}

void planeToGreyBytes(const float* plane, int width, int height, std::uint8_t* bytes,
                      std::size_t rowBytes) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    floatRowToGrey(plane + y * w, w, rowAt(bytes, rowBytes, y));
  });
}

} // namespace velmora
