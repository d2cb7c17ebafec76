// CameraRawCalibration: the shadow-tint step of the camera-raw calibration,
// a hue turn of dark pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Turns the hue of every pixel whose HSL lightness is below 0.35 by
/// 0.06 × shadowTint / 100 × s turns, s being the strength of the process
/// version (0.55 for 1 or less, 0.65, 0.75, 0.85, 0.92 for 2 … 5, 1 for 6 or
/// more); lighter and grey pixels keep their colour. `pixels` is 8-bit
/// premultiplied RGBA, rows `bytesPerRow` apart, changed in place in row
/// bands; alpha is kept and transparent pixels are skipped. Nothing for an
/// empty size.
void applyShadowTint(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     int processVersion, double shadowTint);

/// applyShadowTint over a copy: each row of `source` (rows `sourceRowBytes`
/// apart) is copied into `pixels` and then tinted, the bytes of copying the
/// whole picture first, in one pass over memory. A null source tints
/// `pixels` in place; otherwise the two do not overlap.
void applyShadowTintFrom(const std::uint8_t* source, std::size_t sourceRowBytes,
                         std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         int processVersion, double shadowTint);

/// The strength of a process version's shadow tint.
double shadowTintStrength(int processVersion);

} // namespace velmora
