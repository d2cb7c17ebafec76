// PixelRegions: copying, converting, clearing and masking rectangular regions of raw pixel buffers.
#pragma once

#include "kernels/resample/Resampler.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

// Shared rules: RGBA layouts are those of the resampler (rgba8, rgba16,
// rgbaHalf; premultiplied, alpha last). Rows lie `rowBytes` apart and hold at
// least the region's pixels; a width or height of 0 or less does nothing.
// Every function here is banded (forEachRegionRow), so a call from inside a
// band runs on the calling thread. None allocates or fails.

/// Copies a region from `source` in layout `from` to `target` in layout `to`.
/// Widening is exact (8 → 16 bits × 257, integers → half as value ÷ maximum);
/// narrowing rounds to nearest, clamps to 0 … 1 and keeps colour at most
/// alpha.
void convertPixelRegion(ResampleLayout from, const void* source, std::size_t sourceRowBytes,
                        ResampleLayout to, void* target, std::size_t targetRowBytes, int width,
                        int height);

/// Sets `rowLength` bytes of each of `height` rows to zero (transparent for
/// every RGBA layout, hidden for coverage).
void clearRegion(void* pixels, std::size_t rowBytes, std::size_t rowLength, int height);

/// Multiplies an 8-bit coverage region by another, ⌊(c × f + 127) / 255⌋.
void multiplyCoverage(std::uint8_t* coverage, std::size_t rowBytes, const std::uint8_t* factor,
                      std::size_t factorRowBytes, int width, int height);

/// The alpha of each pixel as 8-bit coverage: rgba8 alpha as it is, deeper
/// alphas rounded to the nearest of 256 levels and clamped to 0 … 255.
void extractCoverage(ResampleLayout layout, const void* pixels, std::size_t rowBytes,
                     std::uint8_t* coverage, std::size_t coverageRowBytes, int width, int height);

/// Inverts the colour of premultiplied pixels in place: each colour c becomes
/// alpha − c (never below 0), alpha stays.
void invertPixelRegion(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                       int height);

} // namespace velmora
