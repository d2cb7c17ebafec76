/*
 * Flattens one row of premultiplied pixels in integer arithmetic, rounding and capping the three
 * colour channels in one helper.
 */
#include "kernels/blend/OpaqueFlatten.h"

namespace velmora {

namespace {

inline std::uint8_t over(std::uint32_t premultiplied, std::uint32_t background,
                         std::uint32_t alpha) {
  // Adding 127 rounds to nearest: background 200 under alpha 128 gives (25400 + 127) / 255 = 100,
  // not 99.
  const std::uint32_t sum = premultiplied + (background * (255 - alpha) + 127) / 255;
  // A colour above its alpha can pass 255, which the cast would wrap.
  return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

} // namespace

void flattenRowOverOpaque(const std::uint8_t* premultipliedRGBA, std::uint8_t* rgbx,
                          std::size_t width, OpaqueBackground background) {
  const std::uint32_t r = background.red;
  const std::uint32_t g = background.green;
  const std::uint32_t b = background.blue;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* in = premultipliedRGBA + 4 * x;
    std::uint8_t* out = rgbx + 4 * x;
    const std::uint32_t a = in[3];
    out[0] = over(in[0], r, a);
    out[1] = over(in[1], g, a);
    out[2] = over(in[2], b, a);
    out[3] = 255;
  }
}

} // namespace velmora
