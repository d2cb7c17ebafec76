// ColorRangeMask: the Select Color Range mask from sampled include and exclude colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Sampled colours as consecutive straight R, G, B bytes.
struct ColorSamples {
  const std::uint8_t* rgb = nullptr;
  int count = 0;
};

/// Writes every byte of `mask` (width × height, row stride = width): 255
/// where a pixel is selected, else 0, and returns how many are. A pixel
/// matches when its unpremultiplied colour ((A div 2 + c × 255) div A) lies
/// within `tolerance` on each of R, G and B of some include colour and of no
/// exclude colour; transparent pixels never match. Selected = matched, or
/// not matched when `invert`. Without include colours nothing matches. An
/// image of height 0 writes nothing. Row bands. Throws
/// KernelError::invalidInput for negative sizes, counts or tolerance,
/// missing buffers, short rows or more pixels than the kernels index.
std::int64_t colorRangeMask(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                            ColorSamples include, ColorSamples exclude, int tolerance, bool invert,
                            std::uint8_t* mask);

} // namespace velmora
