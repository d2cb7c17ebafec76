// PointwiseRegion: runs a kernel that reads only the texel under each output
// pixel over one output region, in row bands.
#pragma once

#include "kernels/deep/HalfFloatLanes.h"
#include "kernels/library/KernelRegion.h"
#include "kernels/rows/RawRows.h"

#include <cstdint>
#include <type_traits>

namespace velmora {

/// Calls `piece(in, out, count, gx, gy)` for pieces of every row gy of
/// `output`'s region: `count` pixels from column gx, four floats a pixel, `in`
/// holding the input texels with the same working-space centres. Half-float
/// planes (T = std::uint16_t) are converted into float scratch and back, the
/// store rounding to the nearest half; float planes are handed over as they
/// are (`in` and `out` may then be the same memory). Throws
/// KernelError::invalidInput, before any pixel is written, unless both planes
/// hold their regions and the input's region contains the output's.
template <typename T, typename Piece>
void forEachPointwisePiece(const RegionPlane<const T>& input, const RegionPlane<T>& output,
                           const Piece& piece) {
  static_assert(std::is_same_v<T, std::uint16_t> || std::is_same_v<T, float>);
  checkRegionPlane(input);
  checkRegionPlane(output);
  if (output.region.isEmpty())
    return;
  if (!input.region.contains(output.region))
    throw KernelError::invalidInput();
  const TexelOffset offset = texelOffset(output.region, input.region);
  forEachRow(std::size_t(output.region.height), [&](std::size_t gy) {
    const T* in = input.row(std::int64_t(gy) + offset.y) + 4 * offset.x;
    T* out = output.row(std::int64_t(gy));
    const std::size_t w = std::size_t(output.region.width);
    forEachRowPiece(w, [&](std::size_t first, std::size_t count) {
      if constexpr (std::is_same_v<T, float>) {
        piece(in + 4 * first, out + 4 * first, count, first, gy);
      } else {
        float from[4 * prefetchPiece];
        float to[4 * prefetchPiece];
        halvesToFloats(in + 4 * first, from, 4 * count);
        piece(static_cast<const float*>(from), to, count, first, gy);
        floatsToHalves(to, out + 4 * first, 4 * count);
      }
    });
  });
}

/// forEachPointwisePiece for kernels reading two inputs at the same
/// working-space points: `piece(in0, in1, out, count, gx, gy)`.
template <typename T, typename Piece>
void forEachPointwisePiece(const RegionPlane<const T>& input0, const RegionPlane<const T>& input1,
                           const RegionPlane<T>& output, const Piece& piece) {
  static_assert(std::is_same_v<T, std::uint16_t> || std::is_same_v<T, float>);
  checkRegionPlane(input0);
  checkRegionPlane(input1);
  checkRegionPlane(output);
  if (output.region.isEmpty())
    return;
  if (!input0.region.contains(output.region) || !input1.region.contains(output.region))
    throw KernelError::invalidInput();
  const TexelOffset offset0 = texelOffset(output.region, input0.region);
  const TexelOffset offset1 = texelOffset(output.region, input1.region);
  forEachRow(std::size_t(output.region.height), [&](std::size_t gy) {
    const T* in0 = input0.row(std::int64_t(gy) + offset0.y) + 4 * offset0.x;
    const T* in1 = input1.row(std::int64_t(gy) + offset1.y) + 4 * offset1.x;
    T* out = output.row(std::int64_t(gy));
    const std::size_t w = std::size_t(output.region.width);
    forEachRowPiece(w, [&](std::size_t first, std::size_t count) {
      if constexpr (std::is_same_v<T, float>) {
        piece(in0 + 4 * first, in1 + 4 * first, out + 4 * first, count, first, gy);
      } else {
        float from0[4 * prefetchPiece];
        float from1[4 * prefetchPiece];
        float to[4 * prefetchPiece];
        halvesToFloats(in0 + 4 * first, from0, 4 * count);
        halvesToFloats(in1 + 4 * first, from1, 4 * count);
        piece(static_cast<const float*>(from0), static_cast<const float*>(from1), to, count, first,
              gy);
        floatsToHalves(to, out + 4 * first, 4 * count);
      }
    });
  });
}

} // namespace velmora
