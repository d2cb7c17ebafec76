// SpotHealing: repairs the area painted by a spot-healing stroke.
#pragma once

#include "kernels/retouch/SpotHealingMode.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

/// A half-open pixel rectangle.
struct PixelBounds {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool operator==(const PixelBounds&) const = default;
};

/// The bounds of the non-zero bytes of a width × height mask whose rows lie
/// `rowBytes` apart; all zero when there is none.
PixelBounds maskBounds(const std::uint8_t* mask, int width, int height, std::size_t rowBytes);

/// Heals the spot that the non-zero bytes of `mask` (width × height, row
/// stride = width, 255 = fully painted) mark in an RGBA8 premultiplied
/// image, in place: the healed value is blended in by mask / 255 × opacity,
/// and nothing changes where the mask is 0. The noise of create texture
/// depends only on the pixel position and `seed`. Runs on the calling thread
/// (content-aware mode bands inside the fill). Memory follows the spot's
/// region. Throws KernelError::invalidInput for negative sizes, missing
/// buffers, short rows, an unknown mode, an opacity outside 0 … 1 or more
/// pixels than the kernels index, and KernelError::outOfMemory when memory
/// runs out; either way before any pixel is written.
void healSpot(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height,
              std::size_t rowBytes, SpotHealingMode mode, std::uint32_t seed, float opacity);

/// The ring pixels (label 1) of a region and how it sits in its image.
struct HealingRing {
  const std::uint8_t* labels = nullptr; // one byte a region pixel
  PixelBounds region;                   // in image pixels
  int imageWidth = 0;
  int imageHeight = 0;
};

/// How well the pixels at offset (dx, dy) stand in for the ring: the mean
/// over ring pixels of the summed squared RGBA differences; +∞ when the
/// shifted region overlaps the region or leaves the image, or there is no
/// ring pixel.
double patchOffsetScore(const std::uint8_t* pixels, std::size_t rowBytes, const HealingRing& ring,
                        int dx, int dy);

} // namespace velmora
