// TransferCurves: moving floating-point pixels from linear light to sRGB-encoded values, on raw
// buffers.
#pragma once

#include <cmath>
#include <cstddef>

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

/// Walks `height` rows of `width` RGBA 32-bit float pixels `rowBytes` apart,
/// in place, in parallel row bands: linear colour becomes extended sRGB, and
/// when `premultiplied` the colour is first divided by alpha (0 where alpha
/// is not above 0). The result has straight alpha. NaN colour becomes 0.
void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied);

} // namespace velmora
