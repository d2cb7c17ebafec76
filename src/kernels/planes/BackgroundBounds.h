// BackgroundBounds: the box of pixels that stand out from a uniform background colour.
#pragma once

#include "kernels/planes/AlphaPlaneKernels.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The box around the RGBA8 pixels that are content: a pixel is background
/// when each of its four bytes lies within `tolerance` of the same byte of
/// `reference` (R, G, B, A). Each row is scanned from the left to its first
/// content pixel and from the right to its last, never through its middle.
/// All zeros when no pixel is content. Runs on the calling thread.
PixelBox colorContentBounds(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                            const std::uint8_t reference[4], int tolerance);

} // namespace velmora
