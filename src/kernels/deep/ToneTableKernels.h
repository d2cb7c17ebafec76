// ToneTableKernels: mapping three-channel 16-bit pixels through one tone table into opaque RGBA16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Banded. Writes every pixel of `source` (16-bit, `channels` = 3 for R, G, B
/// or 1 for grey, rows tightly packed) as table[R], table[G], table[B], 65535
/// into `destination` (RGBA 16-bit, `destinationRowBytes` apart; grey gives
/// R = G = B). `table` holds 65,536 entries.
void mapThroughToneTable(const std::uint16_t* source, int channels, std::uint16_t* destination,
                         std::size_t width, std::size_t height, std::size_t destinationRowBytes,
                         const std::uint16_t* table);

} // namespace velmora
