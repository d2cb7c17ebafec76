// PremultipliedBlur: Gaussian blur and unsharp masking of premultiplied pixels of any working
// depth, everything beyond the pixels read as transparent.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>

namespace velmora {

/// The pixels beyond its output that a blur of standard deviation `sigma`
/// reads on each side: an output pixel depends on nothing farther away.
int gaussianBlurReach(double sigma);

/// Blurs premultiplied RGBA pixels in `layout` (rgba8, rgba16 or rgbaHalf;
/// width × height, rows `rowBytes` apart) in place with a Gaussian of
/// standard deviation `sigma` pixels, transparent beyond the region. Below
/// sigma 2 the sampled Gaussian is applied; from 2 up a cascade of three box
/// filters of the same variance, whose sums of 8- and 16-bit pixels are
/// exact, so that any part of a picture comes out as in the whole. Sigma 0
/// or less, or not finite, does nothing. Throws KernelError::outOfMemory
/// when the float planes (16 bytes a pixel, twice) cannot be had.
void gaussianBlurPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height, double sigma);

/// Sharpens in place: each channel c becomes c + (c − blurred c) × intensity,
/// the blur as gaussianBlurPixels at `sigma`, clamped to the layout's range
/// (colour at most alpha for 8 and 16 bits). Nothing for intensity 0 or
/// less.
void unsharpMaskPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                       int height, double sigma, double intensity);

} // namespace velmora
