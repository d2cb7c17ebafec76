// StraightRows: rows of premultiplied pixels turned into the straight-alpha rows image files store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Each function converts one row of `width` pixels (RGBA8, RGBA16 or RGBAh as
// in AlphaPlaneKernels.h) on the calling thread; encoders call them per row
// from their own bands. Source and destination may not overlap. A pixel of
// alpha 0 becomes (0, 0, 0, 0).

/// Straight RGBA8: colour min(⌊(⌊A / 2⌋ + c × 255) / A⌋, 255).
void straightRowRGBA8(const std::uint8_t* premultiplied, std::uint8_t* straight, std::size_t width);

/// Straight RGBA16: colour min(⌊(⌊A / 2⌋ + c × 65535) / A⌋, 65535).
void straightRowRGBA16(const std::uint16_t* premultiplied, std::uint16_t* straight,
                       std::size_t width);

/// Straight RGBA16 from RGBAh: colour c / A and alpha limited to 0 … 1
/// (NaN counts as 0), then round(v × 65535).
void straightRowHalfToRGBA16(const std::uint16_t* premultipliedHalf, std::uint16_t* straight,
                             std::size_t width);

/// Writes `count` 16-bit values as big-endian byte pairs.
void storeBigEndian16(const std::uint16_t* values, std::uint8_t* bytes, std::size_t count);

} // namespace velmora
