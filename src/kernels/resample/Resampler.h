// Resampler: the one high-quality resampler for every pixel buffer that is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The pixel layouts the resampler reads and writes. The RGBA layouts hold
/// premultiplied alpha last: 8 bits a channel, 16 bits a channel, or IEEE
/// half floats a channel; grey layouts hold one 8-bit or 32-bit float value a
/// pixel.
enum class ResampleLayout { rgba8, rgba16, rgbaHalf, grey8, greyFloat };

/// The bytes one pixel of `layout` takes.
std::size_t resampleBytesPerPixel(ResampleLayout layout);

/// A buffer the resampler reads: `width` × `height` pixels, rows `rowBytes`
/// apart.
struct ResampleSource {
  const void* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowBytes = 0;
};

/// A buffer the resampler writes.
struct ResampleTarget {
  void* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowBytes = 0;
};

/// Resamples `source` to fill `target`, both in `layout`: the source
/// rectangle is stretched over the whole target, each axis on its own
/// (separable). The kernel is Lanczos-3; along an axis that is reduced by a
/// factor f it is widened f times, so each target pixel averages the area it
/// covers and fine detail averages out instead of aliasing; along an axis
/// that is enlarged or kept it interpolates, and a kept axis copies exactly.
/// Taps past an edge are left out and the rest renormalised, so a constant
/// stays constant up to the edges. Integer and half results are rounded to
/// nearest and clamped to the layout's range, alpha first and then each
/// colour to at most its alpha (premultiplied); float grey values are not
/// clamped. Weights are computed once per call; the work runs in row bands,
/// each holding one source row and a few rows of the target's width, however
/// strong the reduction.
/// A target or source of no pixels does nothing. Throws KernelError:
/// invalidInput for rows shorter than the width, outOfMemory when the band
/// buffers cannot be had.
void resample(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target);

/// `resample` writing only the target rows `firstRow` … `endRow − 1` (cut to
/// the target), each exactly as the whole resample writes it; the other rows
/// keep what they held. A target row reads the source rows within about
/// 3 ÷ (target height ÷ source height) of its centre's map when reducing,
/// within 3 when enlarging.
void resampleRows(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target,
                  int firstRow, int endRow);

/// A projective map from target pixel coordinates to source pixel
/// coordinates, row by row: (x, y) goes to ((m[0]·x + m[1]·y + m[2]) / w,
/// (m[3]·x + m[4]·y + m[5]) / w) with w = m[6]·x + m[7]·y + m[8]. Pixel i
/// spans [i, i + 1) on both sides, so its centre is i + 0.5. An affine map
/// has m[6] = m[7] = 0 and m[8] = 1.
struct WarpMap {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

/// How `warp` treats what lies outside the source and the target.
struct WarpOptions {
  /// The value every channel reads outside the source rectangle, in the
  /// layout's units (0 … 255 for grey8): the grey level around a mask; RGBA
  /// layouts take 0 whatever is given (transparent).
  float outside = 0;
  /// When set, only target pixels whose centre lies inside this triangle
  /// (three x, y pairs in target pixel coordinates, edges included, either
  /// winding) are written; the others keep what the target held.
  const double* clipTriangle = nullptr;
  /// Each target pixel takes the source pixel that holds the map of its
  /// centre, unfiltered, or the outside value when none does.
  bool nearest = false;
};

/// Warps `source` into `target`, both in `layout` (grey float is not
/// warped): each target pixel takes the source sampled at the map of its
/// centre with the same Lanczos-3 kernel as `resample`, on premultiplied
/// values. Along each source axis the kernel is widened by the local
/// reduction of the map (the length of that source coordinate's gradient,
/// capped at 8; larger reductions should be resampled first), so turning
/// without scaling never blurs and a map that hits pixel centres copies them
/// exactly. Taps outside the source read `options.outside`, which gives
/// smooth edges; a pixel whose centre maps behind the map's horizon (w ≤ 0)
/// takes the outside value. Rounding and clamping are those of `resample`.
/// The work runs in row bands. Throws KernelError::invalidInput for rows
/// shorter than the width, a non-finite map or the grey float layout.
void warp(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target,
          const WarpMap& map, const WarpOptions& options = {});

} // namespace velmora
