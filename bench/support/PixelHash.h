// A cheap, well-mixed hash of a pixel index, for benchmark pictures that look
// like noise but are the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::bench {

inline std::uint32_t hashOf(std::size_t i) {
  auto h = std::uint32_t(i * 0x9E3779B1u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

} // namespace velmora::bench
