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

} // namespace velmora
