// PixelMemo: the results of a per-pixel colour function remembered by the
// pixel's four bytes, so recurring pixels of a band are worked out once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::develop {

/// A small direct-mapped table from a pixel word (RGBA bytes as loaded by
/// loadPixelWord) to the word the function made of it. Only pixels with
/// alpha above 0 are remembered, so the word 0 marks an empty slot. One
/// table per band, on the band's stack; the function must depend on the
/// pixel's bytes alone.
class PixelMemo {
public:
  PixelMemo() { keys_.fill(0); }

  /// Whether `pixel` is remembered; its result then goes to `result`.
  bool find(std::uint32_t pixel, std::uint32_t& result) const {
    const std::size_t at = slot(pixel);
    if (keys_[at] != pixel)
      return false;
    result = results_[at];
    return true;
  }

  void remember(std::uint32_t pixel, std::uint32_t result) {
    const std::size_t at = slot(pixel);
    keys_[at] = pixel;
    results_[at] = result;
  }

private:
  static constexpr int bits = 12;
  static std::size_t slot(std::uint32_t pixel) { return (pixel * 0x9E3779B1u) >> (32 - bits); }

  std::array<std::uint32_t, std::size_t(1) << bits> keys_;
  std::array<std::uint32_t, std::size_t(1) << bits> results_{};
};

} // namespace velmora::develop
