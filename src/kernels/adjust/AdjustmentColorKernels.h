// AdjustmentColorKernels: the per-pixel kernels of the Gradient Map, Black & White and Color
// Balance adjustments on 8-bit premultiplied RGBA bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Shared rules: pixels are bytes R, G, B, A, premultiplied, rows
/// `bytesPerRow` apart; alpha is never changed and pixels with alpha 0 are
/// neither read nor written. Each kernel works in place, in row bands, and a
/// width or height of 0 or less does nothing.

/// Maps each pixel's Rec. 709 luma to an entry of `table` (256 R, G, B byte
/// triples, 768 bytes), in integer arithmetic: the colour is unpremultiplied
/// as min((c × 255 + ⌊A / 2⌋) div A, 255) unless A is 255, the index is
/// (2126 R + 7152 G + 722 B + 5000) div 10000, and each stored channel is
/// (entry × A + 127) div 255.
void applyGradientMap(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                      const std::uint8_t* table);

/// Turns each pixel grey by the weights of its hue sector: `weights` holds
/// reds, yellows, greens, cyans, blues and magentas as fractions (percent /
/// 100); grey = min + (mid − min) × secondary + (max − mid) × primary, clamped
/// to 0 … 1. With `tint` and tintSaturation > 0 the grey is coloured with hue
/// `tintHue` (degrees) at that saturation (0 … 1). Stores round(c × A).
void applyBlackWhite(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     const float weights[6], bool tint, double tintHue, double tintSaturation);

/// Shifts each colour channel by its shadows, midtones and highlights shift
/// (cyan–red, magenta–green, yellow–blue, each percent / 100) weighted by the
/// channel's own tone; with `preserveLuminosity` the result is scaled back to
/// the pixel's Rec. 601 luma. Stores round(c × A).
void applyColorBalance(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       const float shadows[3], const float midtones[3], const float highlights[3],
                       bool preserveLuminosity);

} // namespace velmora
