// ChannelSpread: one grey picture per channel of an RGBA8 image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

/// The channel pictures `spreadChannels` writes, in the order red, green,
/// blue, alpha.
inline constexpr int spreadChannelCount = 4;

/// Banded. For each premultiplied RGBA8 pixel of `source` (the rules of
/// AlphaPlaneKernels.h), writes (v, v, v, 255) into `channels[c]`, where v is
/// byte c of the pixel in straight form: colour min(⌊(⌊A / 2⌋ + c × 255) / A⌋,
/// 255), 0 where A is 0, and the alpha itself. Every channel buffer holds
/// `height` rows of `channelRowBytes` bytes and none overlaps `source`.
void spreadChannels(const std::uint8_t* source, std::size_t sourceRowBytes,
                    const std::array<std::uint8_t*, spreadChannelCount>& channels,
                    std::size_t channelRowBytes, int width, int height);

} // namespace velmora
