// A 6000 × 4000 picture of blobs for the selection benchmarks: dark round
// blobs of a few pixels on a light ground, one in three cells of 10 × 10, so a
// wand click on the ground fills one region with tens of thousands of holes
// and the outline has a few million edges.
#pragma once

#include "support/PixelHash.h"

#include <cstddef>
#include <cstdint>

namespace velmora::bench {

inline constexpr int blobWidth = 6000;
inline constexpr int blobHeight = 4000;

/// Whether pixel (x, y) lies in a blob.
inline bool inBlob(int x, int y) {
  const int cx = x / 10;
  const int cy = y / 10;
  const std::uint32_t h = hashOf(std::size_t(cy) * 1000 + std::size_t(cx));
  if (h % 3 != 0)
    return false;
  const int r = 2 + int((h >> 8) % 3);
  const int dx = x % 10 - 5;
  const int dy = y % 10 - 5;
  return dx * dx + dy * dy <= r * r;
}

} // namespace velmora::bench
