/*
 * Converts single rows between interleaved pixels and separate byte planes, each pixel independent
 * of its neighbours.
 */
#include "kernels/planes/ChannelPlanes.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void lumaRowOverBlack(const std::uint8_t* premultipliedRGBA, std::uint8_t* luma,
                      std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = premultipliedRGBA + 4 * x;
    // The weights add up to 1, so white stays at 255; pure green gives 0.7152 × 255 = 182.4,
    // stored as 182.
    const double y = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    luma[x] = std::uint8_t(std::min(std::round(y), 255.0));
  }
}

void interleavePlanesRow(const std::uint8_t* red, const std::uint8_t* green,
                         const std::uint8_t* blue, const std::uint8_t* alpha, std::uint8_t* rgba,
                         std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    rgba[4 * x] = red[x];
    rgba[4 * x + 1] = green[x];
    rgba[4 * x + 2] = blue[x];
    rgba[4 * x + 3] = alpha[x];
  }
}

} // namespace velmora
