// LensDistortion: barrel and pincushion correction with a one-parameter
// radial model centred on the image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Writes every pixel of `destination` (8-bit premultiplied RGBA, the same
/// size and row bytes as `source`) from `source` sampled bilinearly at the
/// radially scaled position: with a = width / 2, b = height / 2, R² = a² +
/// b² and (dx, dy) the pixel centre's offset from (a, b), the source point is
/// (dx, dy) × (1 − k (dx² + dy²) / R²) + (a, b) − ½, in double precision;
/// taps outside the source are transparent black, taps of weight 0 are not
/// read, bytes are rounded half away from zero. k > 0 stretches the image
/// outwards (straightening barrel distortion), k < 0 pulls it in; a k that
/// is not finite counts as 0 (a copy). Runs in row bands; does nothing for
/// an empty size. The buffers must not overlap.
void correctLensDistortion(const std::uint8_t* source, std::uint8_t* destination, int width,
                           int height, std::size_t rowBytes, double k);

} // namespace velmora
