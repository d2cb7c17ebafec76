// MagicWand: the magic wand's selection of the pixels that match the colour under a click.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Where and how the wand samples and what it selects.
struct MagicWandQuery {
  int x = 0; // the clicked pixel
  int y = 0;
  int radius = 0;    // sample square of 2 × radius + 1 pixels a side, clipped to the image
  int tolerance = 0; // per byte, 0 … 255
  bool contiguous = true;
};

/// Marks with 255 in `mask` (width × height bytes, row stride = width, every
/// byte written) the pixels of the RGBA8 image whose four stored bytes all
/// lie within `tolerance` of the rounded mean of the sample square, either
/// everywhere (global) or connected to the clicked pixel through edge
/// neighbours (contiguous), and returns their number. The matching pixels
/// are found in row bands; the contiguous fill then runs on the calling
/// thread as a scanline fill over them with an explicit stack of runs. A
/// point outside the image selects nothing and returns 0, as does an image
/// without pixels. Throws KernelError::invalidInput for a negative size,
/// radius or tolerance, missing buffers, short rows or more pixels than the
/// kernels index, and KernelError::outOfMemory when the stack cannot grow
/// (the mask then holds the part selected so far).
std::int64_t magicWandMask(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                           const MagicWandQuery& query, std::uint8_t* mask);

} // namespace velmora
