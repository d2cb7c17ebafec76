/*
 * Undoes premultiplication by dividing each colour by its pixel's alpha, in integers for 8- and
 * 16-bit rows and in float for half-float rows. Pixels without coverage are handled before the
 * division, which would otherwise be by zero. The 16-bit results are in the machine's own byte
 * order until storeBigEndian16 splits them into bytes.
 */
#include "kernels/encode/StraightRows.h"

#include "kernels/deep/HalfFloat.h"

#include <algorithm>

namespace velmora {

void straightRowRGBA8(const std::uint8_t* premultiplied, std::uint8_t* straight,
                      std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = premultiplied + 4 * x;
    std::uint8_t* s = straight + 4 * x;
    const std::uint32_t a = p[3];
    if (a == 0) {
      s[0] = s[1] = s[2] = s[3] = 0;
      continue;
    }
    // Adding half of alpha rounds to nearest: colour 50 at alpha 100 gives 12800 / 100 = 128. A
    // colour above its alpha would exceed the byte, as 200 at alpha 100 gives 510, so it is capped
    // at 255.
    for (int c = 0; c < 3; ++c)
      s[c] = std::uint8_t(std::min<std::uint32_t>((a / 2 + p[c] * 255u) / a, 255u));
    s[3] = std::uint8_t(a);
  }
}

void straightRowRGBA16(const std::uint16_t* premultiplied, std::uint16_t* straight,
                       std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t* p = premultiplied + 4 * x;
    std::uint16_t* s = straight + 4 * x;
    const std::uint32_t a = p[3];
    if (a == 0) {
      s[0] = s[1] = s[2] = s[3] = 0;
      continue;
    }
    // 65535² + 32767 still fits in 32 bits.
    for (int c = 0; c < 3; ++c)
      s[c] = std::uint16_t(std::min<std::uint32_t>((a / 2 + p[c] * 65535u) / a, 65535u));
    s[3] = std::uint16_t(a);
  }
}

// Truncation after adding 0.5 rounds to nearest: 0.5 becomes 32768. The cap at 1 keeps the value
// within 16 bits.
static std::uint16_t unitToSixteen(float v) {
  // NaN fails both comparisons and lands on 0.
  const float limited = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
  return std::uint16_t(limited * 65535.0f + 0.5f);
}

void straightRowHalfToRGBA16(const std::uint16_t* premultipliedHalf, std::uint16_t* straight,
                             std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t* p = premultipliedHalf + 4 * x;
    std::uint16_t* s = straight + 4 * x;
    const float a = halfToFloat(p[3]);
    // Written as a negation so that a NaN alpha is cleared together with zero and negative ones.
    if (!(a > 0.0f)) {
      s[0] = s[1] = s[2] = s[3] = 0;
      continue;
    }
    // Only the stored alpha is limited; colours divide by the full one. Colour 1 at alpha 2 is
    // therefore 0.5, stored as 32768 beside alpha 65535.
    const float limitedAlpha = std::min(a, 1.0f);
    for (int c = 0; c < 3; ++c)
      s[c] = unitToSixteen(halfToFloat(p[c]) / a);
    s[3] = unitToSixteen(limitedAlpha);
  }
}

void storeBigEndian16(const std::uint16_t* values, std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Shifting gives the same order on any machine: 0x1234 is written as 0x12, 0x34.
    bytes[2 * i] = std::uint8_t(values[i] >> 8);
    bytes[2 * i + 1] = std::uint8_t(values[i]);
  }
}

} // namespace velmora
