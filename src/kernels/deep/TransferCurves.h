// TransferCurves: moving floating-point pixels from linear light to sRGB-encoded values, on raw
// buffers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velmora {

/// The sRGB encoding of linear `v`, extended to every real: the curve is
/// mirrored for negative values and continues past 1 (1.055 v^(1/2.4) − 0.055).
/// NaN stays NaN.
inline float encodeExtendedSRGB(float v) {
  const float magnitude = std::fabs(v);
  const float encoded = magnitude <= 0.0031308f
                            ? 12.92f * magnitude
                            : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
  return std::copysign(encoded, v);
}

/// The linear value of extended-sRGB `v`, the inverse of encodeExtendedSRGB:
/// mirrored for negative values, ((v + 0.055) / 1.055)^2.4 past the linear
/// toe, continuing past 1. NaN stays NaN.
inline float decodeExtendedSRGB(float v) {
  const float magnitude = std::fabs(v);
  const float decoded =
      magnitude <= 0.04045f ? magnitude / 12.92f : std::pow((magnitude + 0.055f) / 1.055f, 2.4f);
  return std::copysign(decoded, v);
}

/// One row of `width` premultiplied RGBAh pixels in extended sRGB written as
/// premultiplied RGBAh pixels in linear light, on the calling thread: the
/// straight colour is decoded and multiplied by alpha again; a pixel whose
/// alpha is not above 0 has its colour decoded as it stands. Alpha is kept.
void linearRowFromExtendedSRGBHalf(const std::uint16_t* source, std::uint16_t* destination,
                                   std::size_t width);

/// Walks `height` rows of `width` RGBA 32-bit float pixels `rowBytes` apart,
/// in place, in parallel row bands: linear colour becomes extended sRGB, and
/// when `premultiplied` the colour is first divided by alpha (0 where alpha
/// is not above 0). The result has straight alpha. NaN colour becomes 0.
void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied);

} // namespace velmora
