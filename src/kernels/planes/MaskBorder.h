// MaskBorder: the grey level around the edge of a mask bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The sum and count of the pixels of the outermost ring of an 8-bit grey
/// buffer: the whole top and bottom rows and the first and last pixel of
/// every row between, each pixel counted once.
struct RingSum {
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
};

RingSum outerRingSum(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes);

} // namespace velmora
