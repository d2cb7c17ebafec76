// BlendModeKernels: the 24 layer blend modes on premultiplied pixels.
#pragma once

#include "kernels/Resampler.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The blend modes in the order of the layer blend modes.
enum class BlendKernelMode : std::uint8_t {
  normal,
  darken,
  multiply,
  colorBurn,
  linearBurn,
  lighten,
  screen,
  colorDodge,
  linearDodge,
  overlay,
  softLight,
  hardLight,
  vividLight,
  linearLight,
  pinLight,
  hardMix,
  difference,
  exclusion,
  subtract,
  divide,
  hue,
  saturation,
  color,
  luminosity
};

/// Blends one row of `width` premultiplied `source` pixels onto `backdrop` in
/// place, both in `layout` (rgba8, rgba16 or rgbaHalf), at `opacity` times the
/// optional 8-bit `coverage` of each pixel.
void blendRow(BlendKernelMode mode, ResampleLayout layout, const void* source, void* backdrop,
              int width, float opacity, const std::uint8_t* coverage);

/// `blendRow` over a region, in row bands.
void blendRegion(BlendKernelMode mode, ResampleLayout layout, const void* source,
                 std::size_t sourceRowBytes, void* backdrop, std::size_t backdropRowBytes,
                 int width, int height, float opacity, const std::uint8_t* coverage,
                 std::size_t coverageRowBytes);

} // namespace velmora
