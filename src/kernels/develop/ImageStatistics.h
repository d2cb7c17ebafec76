// ImageStatistics: the develop panel's measurements of an image (brightness,
// histograms and vectorscope) and its red and blue clipping overlay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Every kernel here reads 8-bit premultiplied sRGB pixels (bytes R, G, B, A,
// rows `bytesPerRow` apart). A channel's straight value is min(byte / alpha,
// 1); a pixel weighs alpha / 255, and pixels of alpha 0 neither count nor are
// written. The statistics are reduced per row band and the band results
// joined in band order, so they do not depend on how many threads ran them.

/// The bands measureBrightness splits its rows into.
inline constexpr int brightnessBandCount = 32;

/// The bands accumulateScopes splits its rows into.
inline constexpr int scopeBandCount = 16;

/// Fills `result` with three sRGB-encoded values in 0 … 1, each a weighted
/// mean over the pixels in linear light: brightest (the largest linear
/// channel), luminance (0.2126 R + 0.7152 G + 0.0722 B) and logBrightest
/// (exp of the mean of ln(brightest + 0.0003), less 0.0003). An image without
/// weight measures (0.5, 0.5, 0.5). `bandCount` (at least 1) only changes the
/// split of the work, never the sums beyond their last bits.
void measureBrightness(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       double* result, int bandCount = brightnessBandCount);

/// Adds the weights of the sampled pixels (every `stride`-th column of every
/// `stride`-th row, counted from 0; a stride below 1 counts as 1) into
/// `histograms` (768 doubles: red bins 0–255, green 256–511, blue 512–767, bin
/// round(c × 255)) and into `vectorscope` (size × size doubles, row-major):
/// a pixel of some colour (largest channel and chroma above 0.0001) lands in
/// the cell of its hue angle and saturation on a disc of radius 0.48 × size
/// around the centre. The caller zero-fills both arrays; a size below 1 skips
/// the vectorscope. Weights are summed exactly per band (as alpha counts), so
/// the result is the same for any `bandCount` (at least 1). Adds nothing when
/// the band buffers cannot be had.
void accumulateScopes(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                      int stride, double* histograms, double* vectorscope, int size,
                      int bandCount = scopeBandCount);

/// In place: with `shadows`, a pixel with a channel at or below 0.5 / 255 is
/// tinted blue (R, G × 0.35; B × 0.35 + 0.65); then with `highlights`, a
/// pixel with a channel at or above 254.5 / 255 is tinted red (R × 0.35 +
/// 0.65; G, B × 0.35). Every pixel of alpha above 0 is stored again as
/// round(c × alpha) within 0 … alpha. Nothing happens with both switches off.
void showClippingOverlay(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         bool shadows, bool highlights);

} // namespace velmora
