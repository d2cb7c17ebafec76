// CoverageScale: taking a coverage plane's share out of premultiplied pixels.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Multiplies every channel of each premultiplied pixel of a `width` ×
/// `height` region by (255 − c) / 255, c being the pixel's value in the 8-bit
/// `coverage` plane (rows `coverageRowBytes` apart): fully covered pixels
/// become transparent, uncovered ones stay exactly as they were. Integer
/// results are rounded to nearest; half floats are scaled in float. `layout`
/// is rgba8, rgba16 or rgbaHalf; other layouts and regions without pixels do
/// nothing. Runs in row bands.
void scaleOutCoverage(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, const std::uint8_t* coverage, std::size_t coverageRowBytes);

} // namespace velmora
