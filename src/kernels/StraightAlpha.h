// StraightAlpha: turning decoded straight-alpha pixels into premultiplied ones, on raw buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Every kernel here walks `height` rows of `width` RGBA pixels that lie
// `rowBytes` apart, in place, in parallel row bands. A width or height of 0
// or less does nothing; the kernels never allocate and never fail.

/// RGBA8: each colour becomes ⌊(c × a + 127) / 255⌋.
void premultiplyRGBA8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height);

/// RGBA16 (host byte order): each colour becomes ⌊(c × a + 32767) / 65535⌋.
void premultiplyRGBA16(std::uint16_t* pixels, std::size_t rowBytes, int width, int height);

/// RGBA 32-bit floats: each colour is multiplied by alpha; colour outside
/// 0 … 1 is kept.
void premultiplyRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height);

} // namespace velmora
