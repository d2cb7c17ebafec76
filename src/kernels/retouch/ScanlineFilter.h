// ScanlineFilter: the Scanlines filter's lines, dots, displacement, red/blue split and glow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct ScanlineParams {
  int lineSpacing = 6;  // period of the lines in rows, at least 2
  float thickness = 1;  // 0 … 1
  float dots = 0;       // 0 … 1: lines break into dots below this brightness
  float wobble = 0;     // sideways shift of the lines in pixels
  float displace = 0;   // vertical shift by brightness in pixels; nearer lines hide farther ones
  float threshold = 0;  // 0 … 1: lines vanish at or below this brightness
  float split = 0;      // red/blue split in pixels
  float density = 0;    // −1 … 1
  float contrast = 0;   // −1 … 1
  float blackLevel = 0; // 0 … 1
  float smoothness = 0; // 0 … 1: smoothing of the displacement
  bool sourceColors = false;
  std::uint8_t dark[3] = {0, 0, 0};
  std::uint8_t light[3] = {255, 255, 255};
};

/// Renders an RGBA8 premultiplied image as horizontal scan lines in place:
/// every band of lineSpacing rows becomes one line whose thickness follows
/// its brightness, then the optional red/blue split. Alpha never changes;
/// transparent pixels stay as they are. Row bands (the line pass splits the
/// columns). Throws KernelError::invalidInput for negative sizes, a missing
/// buffer, short rows, a setting that is not a finite number or more pixels
/// than the kernels index, and KernelError::outOfMemory when the scratch
/// planes cannot be had; either way before any pixel is written.
void renderScanlines(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                     const ScanlineParams& params);

/// Adds the glow of `glow` (a blurred copy of the same size and rows) to the
/// colours of `pixels` with `strength`, in row bands: each channel rises
/// towards 70 % of its headroom below alpha and never above alpha.
void applyScanlineGlow(std::uint8_t* pixels, const std::uint8_t* glow, int width, int height,
                       std::size_t rowBytes, float strength);

} // namespace velmora
