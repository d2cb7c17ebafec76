/*
 * Decides each pixel on its own, in place.
 */
#include "kernels/planes/AlphaThreshold.h"

#include <algorithm>

namespace velmora {

void thresholdAlphaRow(std::uint8_t* pixels, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = pixels + 4 * x;
    const std::uint32_t a = p[3];
    if (a == 255)
      continue;
    if (a < 128) {
      p[0] = p[1] = p[2] = p[3] = 0;
      continue;
    }
    // Here a is 128 to 254, so the divisor is never 0; a = 200 turns 100 into (100 + 25500) / 200
    // = 128.
    for (int c = 0; c < 3; ++c)
      p[c] = std::uint8_t(std::min<std::uint32_t>((a / 2 + p[c] * 255u) / a, 255u));
    p[3] = 255;
  }
}

} // namespace velmora
