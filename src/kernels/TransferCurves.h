// TransferCurves: moving floating-point pixels from linear light to sRGB-encoded values, on raw
// buffers.
#pragma once

#include <cstddef>

namespace velmora {

/// The sRGB encoding of linear `v`, extended to every real: the curve is
/// mirrored for negative values and continues past 1 (1.055 v^(1/2.4) − 0.055).
float encodeExtendedSRGB(float v);

/// Walks `height` rows of `width` RGBA 32-bit float pixels `rowBytes` apart,
/// in place, in parallel row bands: linear colour becomes extended sRGB, and
/// when `premultiplied` the colour is first divided by alpha (0 where alpha
/// is not above 0). The result has straight alpha. NaN colour becomes 0.
void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied);

} // namespace velmora
