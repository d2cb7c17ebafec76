// ContentAwareFill: fills a masked hole with texture matched from the opaque pixels around it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

enum class FillResult {
  filled,   // the hole was rewritten (or the mask was empty)
  noSource, // no fully opaque 7 × 7 patch around the hole: nothing written
};

/// Replaces the pixels of an RGBA8 premultiplied image under the non-zero
/// bytes of `mask` (same size, rows `maskRowBytes` apart) with texture from
/// the opaque pixels around them: on a working region of the hole's bounds
/// grown by max(64, extent) pixels, a pyramid of up to 12 levels matches
/// every 7 × 7 patch touching the hole to an opaque source patch (random
/// start from `seed`, propagation, random search), rebuilds the hole by
/// weighted votes from coarse to fine and corrects its border with the
/// membrane solver. Memory follows the working region, not the image; the
/// result depends only on the pixels, the mask and the seed. Pixels outside
/// the hole are never written; written pixels keep colour ≤ alpha. Throws
/// KernelError::invalidInput for negative sizes, missing buffers, short rows
/// or more pixels than the kernels index, and KernelError::outOfMemory when
/// memory runs out (nothing written).
FillResult synthesizeFill(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* mask,
                          std::size_t maskRowBytes, int width, int height, std::uint32_t seed);

} // namespace velmora
