// AlphaThreshold: premultiplied 8-bit pixels made fully opaque or fully transparent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Rewrites `width` premultiplied RGBA8 pixels (bytes R, G, B, A) in place so
/// each is fully transparent or fully opaque: alpha below 128 gives
/// (0, 0, 0, 0); alpha 128…254 keeps the un-premultiplied colour, each
/// channel min((a div 2 + c × 255) div a, 255), with alpha 255; opaque
/// pixels stay as they are.
void thresholdAlphaRow(std::uint8_t* pixels, std::size_t width);

} // namespace velmora
