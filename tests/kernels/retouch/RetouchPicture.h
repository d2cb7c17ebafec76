// RetouchPicture: a small opaque-white RGBA picture with a grey mask, built in
// code for the retouching kernel tests, and the hash their textures use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test {

struct RetouchPicture {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> mask;

  RetouchPicture(int w, int h)
      : width(w), height(h), pixels(std::size_t(w) * h * 4, 255), mask(std::size_t(w) * h, 0) {}
  std::uint8_t* at(int x, int y) { return pixels.data() + 4 * (std::size_t(y) * width + x); }
};

/// A well-mixed 32-bit hash of `i`, for grain in test pictures.
inline std::uint32_t hashOf(std::uint32_t i) {
  std::uint32_t h = i * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

} // namespace velmora::test
