// ColorCubeKernels: colour lookup through a 3-D table of float colours on
// 8-bit premultiplied RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Cubes are n³ nodes of three floats (red, green, blue, 0 … 1): node
/// (r, g, b) starts at float ((r × n + g) × n + b) × 3, red outermost. A
/// colour is sampled trilinearly in double precision: each channel clamped to
/// 0 … 1 and scaled by n − 1, the cell being n − 2 for a channel of 1 and the
/// integer part otherwise; corners of weight exactly 0 are not read; the
/// result is clamped to 0 … 1.

/// For every pixel whose `mask` byte is non-zero (one byte a pixel, `width`
/// bytes a row) and whose `source` alpha A is above 0: unpremultiplies the
/// source colour as min(byte × 255 / A, 255) / 255, samples `cube` and stores
/// round(c × A) (halves away from zero, at most A) into the red, green and
/// blue bytes of `destination` at the same place. Destination alpha and every
/// other pixel are left as they are. Source and destination are width ×
/// height pixels with rows `rowBytes` apart; they may be the same buffer. Runs
/// in row bands; n must be at least 2.
void applyColorCubeMasked(std::uint8_t* destination, const std::uint8_t* source,
                          const std::uint8_t* mask, int width, int height, std::size_t rowBytes,
                          const float* cube, int n);

/// The bytes applyColorCubeMasked stores for one source pixel (alpha above
/// 0): red, green and blue.
void colorCubePixel(const std::uint8_t* source, const float* cube, int n, std::uint8_t* rgb);

} // namespace velmora
