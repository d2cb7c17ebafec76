// The blend rows of 8-bit pixels, with integer paths at full opacity.
#include "kernels/blend/BlendModeRows.h"

namespace velmora {

namespace {

/// Source-over at full opacity on 8-bit pixels in integers: each channel
/// becomes min(255, s + round(b·(255 − αs) / 255)), the division done exactly
/// by shifts, two channels to a 32-bit lane, so no channel is ever taken out
/// of its pixel word. The same results as the general loop, found faster.
VELMORA_WIDE_KERNEL_ROW void overFullyOpaque8(const std::uint8_t* __restrict source,
                                              std::uint8_t* __restrict backdrop, int width) {
  constexpr std::uint32_t low = 0x00ff00ffu;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t s = loadPixelWord(source + 4 * x);
    const std::uint32_t b = loadPixelWord(backdrop + 4 * x);
    const std::uint32_t keep = 255u - (s >> 24);
    // round(t / 255) = (t + 128 + ((t + 128) >> 8)) >> 8 for t ≤ 255².
    std::uint32_t even = (b & low) * keep + 0x00800080u;
    std::uint32_t odd = ((b >> 8) & low) * keep + 0x00800080u;
    even = (((even + ((even >> 8) & low)) >> 8) & low) + (s & low);
    odd = (((odd + ((odd >> 8) & low)) >> 8) & low) + ((s >> 8) & low);
    // A sum above 255 (a colour above its alpha) stops at 255.
    even = (even | (((even >> 8) & 0x00010001u) * 255u)) & low;
    odd = (odd | (((odd >> 8) & 0x00010001u) * 255u)) & low;
    storePixelWord(backdrop + 4 * x, even | (odd << 8));
  }
}

/// αs·αb·B of a premultiplied-form mode on 8-bit values, scaled by 255²:
/// every term is then a whole number (s·αb, b·αs, s·b, αs·αb).
template <Mode M>
[[gnu::always_inline]] inline int premultipliedTerm8(int s, int b, int sa, int ba) {
  using enum BlendKernelMode;
  const int sb = s * ba;
  const int bs = b * sa;
  if constexpr (M == darken)
    return std::min(sb, bs);
  else if constexpr (M == multiply)
    return s * b;
  else if constexpr (M == linearBurn)
    return std::max(0, sb + bs - sa * ba);
  else if constexpr (M == lighten)
    return std::max(sb, bs);
  else if constexpr (M == screen)
    return sb + bs - s * b;
  else if constexpr (M == linearDodge)
    return std::min(sa * ba, sb + bs);
  else if constexpr (M == difference)
    return std::abs(sb - bs);
  else if constexpr (M == exclusion)
    return sb + bs - 2 * s * b;
  else {
    static_assert(M == subtract);
    return std::max(0, bs - sb);
  }
}

/// A premultiplied-form mode at full opacity on 8-bit pixels in integers:
/// each result is a whole number over 255 — s·(255 − αb) + b·(255 − αs) + the
/// term above — rounded to nearest (never a tie) by exact shifts, the same
/// result the general loop finds in single precision, found faster.
template <Mode M>
VELMORA_KERNEL_ROW void premultipliedFormFullyOpaque8(const std::uint8_t* __restrict source,
                                                      std::uint8_t* __restrict backdrop,
                                                      int width) {
  // round(t / 255) = (t + 128 + ((t + 128) >> 8)) >> 8 for 0 ≤ t ≤ 255²;
  // t is clamped to that range first (colours above their alpha).
  auto divide255 = [](int t) {
    const int u = std::min(std::max(t, 0), 255 * 255) + 128;
    return (u + (u >> 8)) >> 8;
  };
  // Whole pixel words in and out, so the loop vectorises across pixels.
  for (int x = 0; x < width; ++x) {
    const std::uint32_t sw = loadPixelWord(source + 4 * x);
    const std::uint32_t bw = loadPixelWord(backdrop + 4 * x);
    const int sa = int(sw >> 24), ba = int(bw >> 24);
    std::uint32_t out = std::uint32_t(divide255(sa * 255 + ba * (255 - sa))) << 24;
    for (int c = 0; c < 3; ++c) {
      const int s = int((sw >> (8 * c)) & 0xff), b = int((bw >> (8 * c)) & 0xff);
      out |= std::uint32_t(
                 divide255(s * (255 - ba) + b * (255 - sa) + premultipliedTerm8<M>(s, b, sa, ba)))
             << (8 * c);
    }
    storePixelWord(backdrop + 4 * x, out);
  }
}

template <Mode M, bool Covered> struct Rgba8Row {
  static void run(const void* source, void* backdrop, int width, float opacity,
                  const std::uint8_t* coverage) {
    const auto* from = static_cast<const std::uint8_t*>(source);
    auto* to = static_cast<std::uint8_t*>(backdrop);
    if constexpr (M == Mode::normal && !Covered) {
      if (opacity == 1.0f)
        return overFullyOpaque8(from, to, width);
    }
    if constexpr (isPremultipliedForm<M>() && !Covered) {
      if (opacity == 1.0f)
        return premultipliedFormFullyOpaque8<M>(from, to, width);
    }
    blendPlanarRowOf<M, Rgba8Layout, Covered>(from, to, width, opacity, coverage);
  }
};

constexpr BlendRowKernels rgba8Rows[2] = {blendRowTable<Rgba8Row, false>(),
                                          blendRowTable<Rgba8Row, true>()};

} // namespace

const BlendRowKernels& rgba8BlendRows(bool covered) {
  return rgba8Rows[covered ? 1 : 0];
}

} // namespace velmora
