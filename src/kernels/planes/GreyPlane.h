// GreyPlane: single-channel planes of floats.
#pragma once

#include "kernels/planes/PlaneMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

/// width × height floats, row by row from the top, each row left to right
/// (pixel (x, y) at y × width + x). Nominally 0 (black, transparent) to 1
/// (white, opaque); intermediate values may leave that range. A plane carries
/// no size: every operation is given width and height with it. Large planes
/// live on huge pages (PlaneMemory.h); GreyPlane(n) leaves its values
/// uninitialised for a kernel that writes every one.
using GreyPlane = std::vector<float, PlaneAllocator<float>>;

/// A plane of width × height values, all `value`, written in row bands so a
/// large plane's pages are mapped on every core. Throws KernelError when the
/// size is not positive or the memory cannot be had.
GreyPlane makeGreyPlane(int width, int height, float value = 0);

/// Reads a width × height 8-bit grey buffer, rows `rowBytes` apart, into the
/// plane `out` of the same size: each byte b becomes b / 255. Runs in row
/// bands; a size without pixels does nothing.
void greyBytesToPlane(const std::uint8_t* bytes, std::size_t rowBytes, int width, int height,
                      float* out);

/// Writes the width × height plane `plane` into an 8-bit grey buffer, rows
/// `rowBytes` apart: each value v becomes v × 255 + 0.5 clamped to 0 … 255 and
/// truncated; NaN gives 0. Runs in row bands; a size without pixels does
/// nothing.
void planeToGreyBytes(const float* plane, int width, int height, std::uint8_t* bytes,
                      std::size_t rowBytes);

} // namespace velmora
