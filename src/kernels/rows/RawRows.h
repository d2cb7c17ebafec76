// RawRows: row addressing shared by the raw-buffer kernels.
#pragma once

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

/// Marks the function that walks one row of a kernel: kept out of line (its
/// pointers then stay unaliased and its loop vectorises) and, on x86-64,
/// built twice, for the baseline and for AVX2 machines, the better one chosen
/// when the program loads. Floating-point contraction stays off, so both
/// builds give the same results bit for bit (define VELMORA_BASELINE_KERNELS
/// to build the baseline alone, for example to test it on an AVX2 machine).
///
/// VELMORA_WIDE_KERNEL_ROW marks the rows whose arithmetic, not their memory
/// traffic, bounds them (the blend modes, the exposure curve): they get an
/// AVX-512 build as well, sixteen floats a step, with the same results
/// (not with VELMORA_AVX2_KERNELS defined, which leaves every AVX-512 path
/// out so that an AVX-512 machine runs the kernels as an AVX2 one does).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#define VELMORA_KERNEL_ROW [[gnu::noinline, gnu::target_clones("arch=x86-64-v3", "default")]]
#if defined(VELMORA_AVX2_KERNELS)
#define VELMORA_WIDE_KERNEL_ROW VELMORA_KERNEL_ROW
#else
#define VELMORA_WIDE_KERNEL_ROW                                                                    \
  [[gnu::noinline, gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
#endif
#else
#define VELMORA_KERNEL_ROW [[gnu::noinline]]
#define VELMORA_WIDE_KERNEL_ROW [[gnu::noinline]]
#endif

namespace velmora {

/// Row `y` of a buffer whose rows lie `rowBytes` apart, typed as `T`.
template <typename T> T* rowAt(T* base, std::size_t rowBytes, std::size_t y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + y * rowBytes);
}

/// Whether a width × height region holds any pixel: kernels given a width
/// or height of 0 or less do nothing.
inline bool hasPixels(int width, int height) {
  return width > 0 && height > 0;
}

/// Asserts that rows `rowBytes` apart hold `width` pixels of `pixelBytes`
/// bytes; a width of 0 or less needs nothing.
inline void assertRowBytes([[maybe_unused]] std::size_t rowBytes, [[maybe_unused]] int width,
                           [[maybe_unused]] std::size_t pixelBytes) {
  assert((width <= 0 || rowBytes >= pixelBytes * std::size_t(width)) &&
         "rows hold the region's pixels");
}

/// Calls `row(y, w)` for every row y of a width × height region in row bands
/// (`forEachRow`), w being the width; a region without pixels does nothing.
template <typename RowFunction>
void forEachRegionRow(int width, int height, const RowFunction& row) {
  if (!hasPixels(width, height))
    return;
  const std::size_t w = std::size_t(width);
  forEachRow(std::size_t(height), [&row, w](std::size_t y) { row(y, w); });
}

/// Streaming kernels walk their rows in pieces of this many pixels, and
/// before each piece ask for the memory they will reach `prefetchDistance`
/// bytes further on: the hardware stops fetching ahead at page ends, and a
/// thread left waiting for memory there runs at a fraction of the rate of a
/// copy.
inline constexpr std::size_t prefetchPiece = 256;
inline constexpr std::size_t prefetchDistance = 16384;

/// Asks for the cache lines of `count` elements from `row + first`, moved
/// `prefetchDistance` bytes on, to be fetched (`forWriting` when the loop will
/// store there). A prefetch never faults, so the addresses may run past the
/// buffer; they are formed as integers.
template <typename T>
void prefetchAhead(const T* row, std::size_t first, std::size_t count, bool forWriting = false) {
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(row + first) + prefetchDistance;
  for (std::size_t line = 0; line < count * sizeof(T); line += 64) {
    const auto* address = reinterpret_cast<const void*>(from + line);
    if (forWriting)
      __builtin_prefetch(address, 1);
    else
      __builtin_prefetch(address, 0);
  }
}

/// Calls `piece(first, count)` over a row of `w` pixels in pieces of
/// `prefetchPiece` pixels, in order.
template <typename Piece> void forEachRowPiece(std::size_t w, const Piece& piece) {
  for (std::size_t first = 0; first < w; first += prefetchPiece)
    piece(first, std::min(prefetchPiece, w - first));
}

/// The four bytes of an RGBA8 pixel as one 32-bit word in host order (R in
/// the low byte on a little-endian host); loops over whole words vectorise.
inline std::uint32_t loadPixelWord(const std::uint8_t* pixel) {
  std::uint32_t word;
  std::memcpy(&word, pixel, 4);
  return word;
}

inline void storePixelWord(std::uint8_t* pixel, std::uint32_t word) {
  std::memcpy(pixel, &word, 4);
}

/// Round to nearest, ties away from zero, for values within int range; plain
/// conversions only, so loops around it vectorise.
inline int roundHalfAway(float value) {
  const int truncated = int(value);
  const float fraction = value - float(truncated);
  return truncated + int(fraction >= 0.5f) - int(fraction <= -0.5f);
}

} // namespace velmora
