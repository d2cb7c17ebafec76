// DevelopPicture: small premultiplied RGBA pictures for the develop stage tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test {

using Pixel = std::array<std::uint8_t, 4>;

/// A width × height picture of premultiplied pixels, rows padded by 8 bytes
/// of 0xEE. Its noisy content covers every alpha class (0, 1, mid, 255) and
/// many colours, with channels at 0 and at alpha often; fully transparent
/// pixels hold arbitrary bytes.
struct DevelopPicture {
  int width, height;
  std::size_t rowBytes;
  std::vector<std::uint8_t> bytes;

  DevelopPicture(int w, int h, std::uint32_t seed = 12345)
      : width(w), height(h), rowBytes(std::size_t(w) * 4 + 8) {
    bytes.assign(rowBytes * std::size_t(h), 0xEE);
    std::uint32_t state = seed;
    const auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t alphas[] = {0, 1, 128, 200, 255, 255, 255, 255};
        const std::uint8_t a = alphas[next() % 8];
        Pixel p{};
        for (int k = 0; k < 3; ++k) {
          const std::uint32_t r = next();
          p[k] = a == 0       ? std::uint8_t(r >> 16)
                 : r % 8 == 0 ? 0
                 : r % 8 == 1 ? a
                              : std::uint8_t((r >> 4) % (a + 1u));
        }
        p[3] = a;
        set(x, y, p);
      }
  }

  /// A picture of one colour.
  static DevelopPicture filled(int w, int h, Pixel p) {
    DevelopPicture picture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        picture.set(x, y, p);
    return picture;
  }

  std::uint8_t* at(int x, int y) { return bytes.data() + std::size_t(y) * rowBytes + 4 * x; }
  const std::uint8_t* at(int x, int y) const {
    return bytes.data() + std::size_t(y) * rowBytes + 4 * x;
  }
  Pixel pixel(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int x, int y, Pixel p) { std::copy(p.begin(), p.end(), at(x, y)); }

  /// Whether the padding after every row still holds 0xEE.
  bool paddingIntact() const {
    for (int y = 0; y < height; ++y)
      for (std::size_t i = std::size_t(width) * 4; i < rowBytes; ++i)
        if (bytes[std::size_t(y) * rowBytes + i] != 0xEE)
          return false;
    return true;
  }
};

} // namespace velmora::test
