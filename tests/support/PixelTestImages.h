// PixelTestImages: small images built in code for the pixel kernel tests.
#pragma once

#include "kernels/deep/HalfFloat.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

namespace velmora::test {

using Pixel8 = std::array<std::uint8_t, 4>;
using Pixel16 = std::array<std::uint16_t, 4>;
using PixelF = std::array<float, 4>;

/// A premultiplied 8-bit picture whose neighbouring pixels differ, alpha
/// included: what a reduction must average exactly.
inline QImage patternedImage(int width, int height) {
  // Each pixel takes four bytes here. At (1, 1) alpha is 48, so the bytes written are 24, 24, 48,
  // 48.
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* p = image.scanLine(y) + 4 * x;
      const int a = (x * 37 + y * 11) % 256;
      // The factors (x + y) % 5 / 4, x % 3 / 2 and y % 2 stay within 0 to 1, so no colour exceeds
      // alpha. Multiplying before dividing keeps the fraction that integer division would drop.
      p[0] = uchar(a * ((x + y) % 5) / 4);
      p[1] = uchar(a * (x % 3) / 2);
      p[2] = uchar(a * (y % 2));
      p[3] = uchar(a);
    }
  return image;
}

// The callback's bytes are copied unchanged, so it must return colours already multiplied by
// alpha.
inline QImage eightBitImage(int width, int height, const std::function<Pixel8(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(image.scanLine(y) + 4 * x, pixel(x, y).data(), 4);
  return image;
}

inline QImage sixteenBitImage(int width, int height,
                              const std::function<Pixel16(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(image.scanLine(y) + 8 * x, pixel(x, y).data(), 8);
  return image;
}

// Every channel is rounded to half precision on the way in, so pixelF can give back a slightly
// different float than the callback returned.
inline QImage halfFloatImage(int width, int height, const std::function<PixelF(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_RGBA16FPx4_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const PixelF p = pixel(x, y);
      auto* out = reinterpret_cast<std::uint16_t*>(image.scanLine(y) + 8 * x);
      for (int c = 0; c < 4; ++c)
        out[c] = floatToHalf(p[std::size_t(c)]);
    }
  }
  return image;
}

// Neither the format nor the bounds are checked: the image must hold four bytes per pixel and (x,
// y) must lie inside it.
inline Pixel8 pixel8(const QImage& image, int x, int y) {
  Pixel8 p;
  std::memcpy(p.data(), image.constScanLine(y) + 4 * x, 4);
  return p;
}

inline Pixel16 pixel16(const QImage& image, int x, int y) {
  Pixel16 p;
  std::memcpy(p.data(), image.constScanLine(y) + 8 * x, 8);
  return p;
}

inline PixelF pixelF(const QImage& image, int x, int y) {
  const auto* in = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y) + 8 * x);
  return {halfToFloat(in[0]), halfToFloat(in[1]), halfToFloat(in[2]), halfToFloat(in[3])};
}

/// A deterministic pseudo-random 16-bit premultiplied pixel for (x, y).
inline Pixel16 noisyPixel16(int x, int y) {
  // Unsigned products wrap around, so the same coordinates give the same pixel on every run; (0,
  // 0) gives a fully transparent one.
  std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const auto a = std::uint16_t(h & 0xffff);
  const std::uint32_t h2 = h * 0x27d4eb2du;
  // The remainder by a + 1 holds each colour in 0 to a, and the added one avoids a division by
  // zero when alpha is 0.
  return {std::uint16_t((h2 & 0xffff) % (a + 1u)), std::uint16_t((h2 >> 16) % (a + 1u)),
          std::uint16_t(((h2 >> 7) & 0xffff) % (a + 1u)), a};
}

} // namespace velmora::test
