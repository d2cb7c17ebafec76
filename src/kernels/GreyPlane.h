// GreyPlane: single-channel planes of floats.
#pragma once

#include "kernels/PlaneMemory.h"

#include <vector>

namespace velmora {

/// width × height floats, row by row from the top, each row left to right
/// (pixel (x, y) at y × width + x). Nominally 0 (black, transparent) to 1
/// (white, opaque); intermediate values may leave that range. A plane carries
/// no size: every operation is given width and height with it. Large planes
/// live on huge pages (PlaneMemory.h).
using GreyPlane = std::vector<float, PlaneAllocator<float>>;

/// A plane of width × height values, all `value`. Throws KernelError
/// when the size is not positive or the memory cannot be had.
GreyPlane makeGreyPlane(int width, int height, float value = 0);

} // namespace velmora
