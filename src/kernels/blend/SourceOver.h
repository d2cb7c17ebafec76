// SourceOver: premultiplied pixels laid over others.
#pragma once

#include "kernels/resample/Resampler.h"

namespace velmora {

/// Lays `top` over `bottom` in place, both `width` × `height` premultiplied
/// RGBA pixels in `layout` (rgba8, rgba16 or rgbaHalf): each channel becomes
/// top + bottom × (1 − top alpha), integer results rounded to nearest. Runs
/// in row bands. Throws KernelError::invalidInput for another layout or rows
/// shorter than the width.
void compositeSourceOver(ResampleLayout layout, const void* top, std::size_t topRowBytes,
                         void* bottom, std::size_t bottomRowBytes, int width, int height);

} // namespace velmora
