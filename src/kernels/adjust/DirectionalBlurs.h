// DirectionalBlurs: the motion blur along a line and the blur whose radius follows a gradient,
// on premultiplied pixels of any working depth, everything beyond the pixels read as transparent.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Shared rules: `pixels` are premultiplied RGBA in `layout` (rgba8, rgba16 or
/// rgbaHalf), width × height with rows `rowBytes` apart, changed in place in
/// row bands; what lies beyond them reads as transparent; 8- and 16-bit
/// results are rounded to nearest with colour at most alpha. An output pixel
/// depends only on the pixels within the blur's reach around it, at the same
/// relative places, so any part of a picture grown by the reach comes out as
/// in the whole. Throws KernelError::outOfMemory when the working planes
/// cannot be had.

/// The pixels beyond its output that a motion blur of standard deviation
/// `sigma` reads on each side.
int motionBlurReach(double sigma);

/// Blurs along the line of `angle` radians (direction (cos a, −sin a) with
/// rows growing downwards: positive angles rise to the right) with a
/// Gaussian of standard deviation `sigma` pixels, its taps sampled
/// bilinearly. Beyond 64 pixels of sigma the taps spread apart so that a
/// pixel reads at most about 400 of them. Nothing for a sigma of 0 or less
/// or not finite.
void motionBlurPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, double sigma, double angle);

/// Where the blur of blurPixelsAlongGradient is strongest and weakest: grey
/// levels `startLevel` at `start` and `endLevel` at `end` (pixel
/// coordinates of the picture the pixels belong to, whose pixel (x, y) has
/// its centre at (x + 0.5, y + 0.5)). Linear: the level runs along the line
/// from start to end and stays at its ends beyond them. Radial: it runs from
/// start outwards to the distance of end and stays at endLevel beyond.
struct BlurGradient {
  double startX = 0, startY = 0, endX = 0, endY = 1;
  double startLevel = 0, endLevel = 1;
  bool radial = false;
};

/// Blurs each pixel with a Gaussian whose standard deviation is `largestSigma`
/// times the gradient's level at its centre (clamped to 0 … 1). The pixels'
/// top-left lies at (`originX`, `originY`) of the picture. The blur is made
/// at up to eight evenly spaced deviations and interpolated between the two
/// around each pixel's own. Nothing when `largestSigma` is 0 or less or not
/// finite.
void blurPixelsAlongGradient(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                             int height, std::int64_t originX, std::int64_t originY,
                             const BlurGradient& gradient, double largestSigma);

/// The pixels beyond its output that blurPixelsAlongGradient reads.
int gradientBlurReach(double largestSigma);

} // namespace velmora
