// ChannelPlanes: grey planes made from and packed into 8-bit RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Writes the luma of `width` premultiplied RGBA8 pixels laid over opaque
/// black (so the premultiplied colour itself) into `luma`: 0.2126 R +
/// 0.7152 G + 0.0722 B (ITU-R BT.709) on the byte values in double
/// precision, rounded half away from zero, at most 255.
void lumaRowOverBlack(const std::uint8_t* premultipliedRGBA, std::uint8_t* luma, std::size_t width);

/// Writes `width` pixels to `rgba`, pixel i taking byte i of `red`, `green`,
/// `blue` and `alpha` in that order.
void interleavePlanesRow(const std::uint8_t* red, const std::uint8_t* green,
                         const std::uint8_t* blue, const std::uint8_t* alpha, std::uint8_t* rgba,
                         std::size_t width);

} // namespace velmora
