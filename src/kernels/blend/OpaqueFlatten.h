// OpaqueFlatten: premultiplied 8-bit pixels laid over an opaque colour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// An opaque 8-bit RGB colour that pixels are laid over.
struct OpaqueBackground {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

/// Writes `width` premultiplied RGBA pixels (bytes R, G, B, A) laid over
/// `background` into `rgbx` as opaque pixels (bytes R, G, B, 255): each
/// channel is c + round(background × (255 − a) / 255). The rows may not overlap.
void flattenRowOverOpaque(const std::uint8_t* premultipliedRGBA, std::uint8_t* rgbx,
                          std::size_t width, OpaqueBackground background);

} // namespace velmora
