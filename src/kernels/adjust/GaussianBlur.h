// Gaussian blur of a float plane into an 8-bit grey image, at a cost per value
// that does not grow with the blur radius.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

/// Blurs the `width` × `height` plane (values row by row, stride `width`) with
/// a Gaussian of standard deviation `sigma`, the plane's edges extended
/// outward without end (each edge value repeats), and writes the result to
/// `grey` (`greyStride` bytes a row) as bytes: value × 255 rounded to nearest,
/// clamped to 0 … 255. Rows outside [liveFirstRow, liveEndRow) must hold 0;
/// they are skipped by the horizontal pass. The plane is used as scratch and
/// holds no meaningful values afterwards.
///
/// Small sigmas (below 2) use a sampled Gaussian kernel; larger ones a cascade
/// of three box filters whose fractional end taps give exactly the Gaussian's
/// variance. A sigma of 0 or below copies the plane. Throws
/// KernelError::outOfMemory when the band scratch cannot be had.
void gaussianBlurToGrey(float* plane, std::size_t width, std::size_t height, double sigma,
                        std::uint8_t* grey, std::size_t greyStride, std::size_t liveFirstRow,
                        std::size_t liveEndRow);

/// The three odd box widths whose cascade comes closest to the variance of a
/// Gaussian of standard deviation `sigma` (the smaller width first).
std::array<int, 3> gaussianBoxWidths(double sigma);

} // namespace velmora
