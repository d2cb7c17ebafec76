/*
 * Multiplies colour by alpha in place, one row at a time. Each public function hands its row
 * kernel to a shared walker, which finds the start of each row and leaves the splitting of rows to
 * `forEachRegionRow`. Running a kernel twice on the same pixels would darken them twice.
 */
#include "kernels/StraightAlpha.h"

#include "kernels/RawRows.h"

namespace velmora {

template <typename Channel, typename Row>
static void forEachPixelRow(Channel* pixels, std::size_t rowBytes, int width, int height, Row row) {
  forEachRegionRow(width, height,
                   [=](std::size_t y, std::size_t w) { row(rowAt(pixels, rowBytes, y), w); });
}

[[gnu::noinline]] static void premultiplyRowRGBA8(std::uint8_t* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x, p += 4) {
    // Alpha is read once and never written. Colour 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100.
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = std::uint8_t((p[c] * a + 127) / 255);
  }
}

[[gnu::noinline]] static void premultiplyRowRGBA16(std::uint16_t* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x, p += 4) {
    // The largest sum, 65535 × 65535 + 32767 = 4294868992, still fits in 32 unsigned bits.
    const std::uint32_t a = p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = std::uint16_t((p[c] * a + 32767u) / 65535u);
  }
}

[[gnu::noinline]] static void premultiplyRowFloat(float* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x, p += 4)
    for (int c = 0; c < 3; ++c)
      p[c] *= p[3];
}

void premultiplyRGBA8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height) {
  forEachPixelRow(pixels, rowBytes, width, height, premultiplyRowRGBA8);
}

void premultiplyRGBA16(std::uint16_t* pixels, std::size_t rowBytes, int width, int height) {
  forEachPixelRow(pixels, rowBytes, width, height, premultiplyRowRGBA16);
}

void premultiplyRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height) {
  forEachPixelRow(pixels, rowBytes, width, height, premultiplyRowFloat);
}

} // namespace velmora
