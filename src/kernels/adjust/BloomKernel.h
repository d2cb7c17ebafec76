// BloomKernel: the bloom / glow filter, a soft glow of the picture laid over it.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>

namespace velmora {

/// The pixels beyond its output that a bloom of glow radius `radius` reads on
/// each side.
int bloomReach(double radius);

/// Blooms premultiplied RGBA pixels in `layout` (rgba8, rgba16 or rgbaHalf;
/// width × height, rows `rowBytes` apart) in place: the glow G is the
/// picture Gaussian-blurred with standard deviation `radius` pixels
/// (transparent beyond the region), and every channel c, alpha included,
/// becomes c + g × max(1 − c, 0) with g = min(`intensity` × G, 1), the
/// screen of the picture and the scaled glow, which only brightens and keeps
/// colour at most alpha. Nothing for a radius or intensity of 0 or less, or
/// not finite. Throws KernelError::outOfMemory when the glow's buffers
/// cannot be had.
void bloomPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
                 double radius, double intensity);

} // namespace velmora
