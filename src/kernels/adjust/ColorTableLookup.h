// ColorTableLookup: premultiplied pixels of any working depth mapped through the colour cube or
// the curves table of an adjustment layer.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>

namespace velmora {

/// Shared rules: `pixels` are premultiplied RGBA in `layout` (rgba8, rgba16
/// or rgbaHalf), width × height with rows `rowBytes` apart, changed in place
/// in row bands. Each pixel with alpha above 0 is unpremultiplied, its
/// straight colour mapped, and premultiplied again by its own alpha (8- and
/// 16-bit results rounded to nearest); alpha never changes and transparent
/// pixels are left as they are.

/// Maps the straight colour through `cube`: dimension³ entries of four floats
/// (red, green, blue, unused), red index fastest, then green, then blue;
/// each channel clamped to 0 … 1 and interpolated trilinearly. With
/// `splitExtended` (for half floats beyond 1) the colour is first divided by
/// its largest component when that exceeds 1 and multiplied by it afterwards.
void applyColorCubeTable(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                         int height, const float* cube, int dimension, bool splitExtended);

/// Maps each straight channel through its curve: `table` holds `entries`
/// triples (red, green, blue) spread evenly over inputs 0 … `domain`, read
/// with linear interpolation; inputs beyond the domain read its ends.
/// `splitExtended` as for applyColorCubeTable.
void applyCurvesTable(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, const float* table, int entries, float domain,
                      bool splitExtended);

} // namespace velmora
