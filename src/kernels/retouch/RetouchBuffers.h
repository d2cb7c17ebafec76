// RetouchBuffers: the checks, position noise and rounding the retouching, selection and filter
// kernels share.
#pragma once

#include "kernels/KernelError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace velmora::retouch {

/// The largest pixel count a kernel of this folder accepts: their scratch
/// indexes pixels with 32-bit signed integers.
inline constexpr std::int64_t maxPixels = std::numeric_limits<std::int32_t>::max();

/// Throws KernelError::invalidInput unless `pixels` holds a width × height
/// RGBA8 image with rows `rowBytes` apart (nothing is needed of an image
/// without pixels beyond width and height ≥ 0) and the image is within
/// `maxPixels`.
inline void checkImage(const void* pixels, int width, int height, std::size_t rowBytes) {
  if (width < 0 || height < 0)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return;
  if (pixels == nullptr || rowBytes < 4 * std::size_t(width) ||
      std::int64_t(width) * std::int64_t(height) > maxPixels)
    throw KernelError::invalidInput();
}

/// Throws KernelError::invalidInput unless `mask` holds width × height bytes
/// rows `rowBytes` apart (images without pixels need no mask).
inline void checkMask(const void* mask, int width, int height, std::size_t rowBytes) {
  if (width <= 0 || height <= 0)
    return;
  if (mask == nullptr || rowBytes < std::size_t(width))
    throw KernelError::invalidInput();
}

/// Runs `body` and reports its failure to get memory as KernelError::outOfMemory.
template <typename Body> auto withKernelMemory(const Body& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    throw KernelError::outOfMemory();
  }
}

/// The 32-bit integer hash behind the position-keyed noise of healing and Add Noise.
inline std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

/// A uniform number in [0, 1) from the top 24 bits of `v` (exact in a float).
inline float unitDraw(std::uint32_t v) {
  return float(v >> 8) * 0x1p-24f;
}

/// Salt of the second draw of a Box–Muller pair.
inline constexpr std::uint32_t boxMullerSalt = 0x68e31da4u;

/// Round to nearest, halves away from zero, in double precision.
inline double roundAway(double v) {
  return std::round(v);
}

inline double clampTo(double v, double low, double high) {
  return v < low ? low : (v > high ? high : v);
}

} // namespace velmora::retouch
