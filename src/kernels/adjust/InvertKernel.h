// InvertKernel: colours inverted within their own alpha, and grey masks turned over, under a
// coverage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Inverts `width` × `height` premultiplied RGBA pixels (bytes R, G, B, A)
/// in place: each colour becomes alpha − colour and alpha stays, so a
/// transparent pixel stays transparent. With `coverage` (one byte a pixel,
/// `coverageStride` bytes a row) a pixel takes the inverted colour by
/// coverage / 255 and keeps the rest of its own, rounded; null inverts all.
/// Row bands run in parallel. Any thread.
void invertPremultipliedRGBA(std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                             const std::uint8_t* coverage, std::ptrdiff_t coverageStride);

/// Turns every byte v of a `width` × `height` grey mask into 255 − v in
/// place, mixed by `coverage` the same way.
void invertGrey(std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                const std::uint8_t* coverage, std::ptrdiff_t coverageStride);

/// `invertPremultipliedRGBA` for 16-bit premultiplied channels (stride in bytes).
void invertPremultipliedRGBA64(std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
                               const std::uint8_t* coverage, std::ptrdiff_t coverageStride);

/// `invertPremultipliedRGBA` for half-float premultiplied channels (stride
/// in bytes, each channel the 16 bits of an IEEE half); a colour above its
/// alpha inverts to 0.
void invertPremultipliedHalf(std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
                             const std::uint8_t* coverage, std::ptrdiff_t coverageStride);

} // namespace velmora
