// The blend rows of 16-bit pixels, with an integer source-over at full opacity.
#include "kernels/blend/BlendModeRows.h"

namespace velmora {

namespace {

/// The same on 16-bit pixels, one channel to a 32-bit lane:
/// round(t / 65535) = (t + 32768 + ((t + 32768) >> 16)) >> 16 for t ≤ 65535².
VELMORA_KERNEL_ROW void overFullyOpaque16(const std::uint16_t* __restrict source,
                                          std::uint16_t* __restrict backdrop, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t keep = 65535u - source[4 * x + 3];
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t t = std::uint32_t(backdrop[4 * x + c]) * keep + 32768u;
      const std::uint32_t sum = source[4 * x + c] + ((t + (t >> 16)) >> 16);
      backdrop[4 * x + c] = std::uint16_t(std::min(sum, 65535u));
    }
  }
}

template <Mode M, bool Covered> struct Rgba16Row {
  static void run(const void* source, void* backdrop, int width, float opacity,
                  const std::uint8_t* coverage) {
    const auto* from = static_cast<const std::uint16_t*>(source);
    auto* to = static_cast<std::uint16_t*>(backdrop);
    if constexpr (M == Mode::normal && !Covered) {
      if (opacity == 1.0f)
        return overFullyOpaque16(from, to, width);
    }
    blendPlanarRowOf<M, Rgba16Layout, Covered>(from, to, width, opacity, coverage);
  }
};

constexpr BlendRowKernels rgba16Rows[2] = {blendRowTable<Rgba16Row, false>(),
                                           blendRowTable<Rgba16Row, true>()};

} // namespace

const BlendRowKernels& rgba16BlendRows(bool covered) {
  return rgba16Rows[covered ? 1 : 0];
}

} // namespace velmora
