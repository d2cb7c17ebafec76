// FinishingFilters: the Vignette and Tonal Contrast filters on 8-bit
// premultiplied RGBA bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Tints `pixels` towards (red, green, blue) (each clamped to 0 … 1) with a
/// falloff over the reference rectangle (pixel columns and rows): circular at
/// roundness 100, square at −100, starting at midpoint, softened over
/// feather (at least 5 %), sparing bright pixels by highlights, all in
/// percent; amount above 100 acts as 100. Without `paintTransparent` only
/// covered pixels change colour; with it the colour is laid over every pixel
/// with the falloff's coverage, alpha included. Does nothing unless the
/// rectangle and the bitmap have a size and amount is above 0. Row bands.
void applyVignetteFilter(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                         bool paintTransparent, double rectX, double rectY, double rectWidth,
                         double rectHeight, double amount, double midpoint, double roundness,
                         double feather, double highlights, double red, double green, double blue);

/// Boosts local contrast of `pixels` against `reference` (the same size, the
/// bitmap blurred), weighting shadows, midtones and highlights (percent) by
/// the reference's brightness; amount 50 is ×1. Black, white and pixels as
/// bright as their reference stay as they are; alpha never changes. Does
/// nothing when amount is not above 0, the three weights are all 0 or the
/// bitmap is empty. Row bands.
void applyTonalContrast(std::uint8_t* pixels, const std::uint8_t* reference, int width, int height,
                        std::size_t rowBytes, std::size_t referenceRowBytes, double amount,
                        double shadows, double midtones, double highlights);

} // namespace velmora
