// ExtendedRange: deep pixels handed to a filter whose kernels work on colours up to white,
// without losing what lies beyond it.
#pragma once

#include "kernels/resample/Resampler.h"
#include "render/RenderErrors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

/// A copy of pixels (rgba8, rgba16 or rgbaHalf) as premultiplied half floats
/// whose colours are at most their alpha: a pixel whose straight colour has
/// a component above 1 is divided by its largest component (the divisor is
/// kept), any other is copied as it is. A filter runs on the copy at half
/// precision; `restore` multiplies each pixel by its divisor again and
/// writes the copy back, so the picture keeps its range. Throws
/// std::bad_alloc when the copy cannot be had.
class ExtendedRange {
public:
  ExtendedRange(ResampleLayout layout, const void* pixels, std::size_t rowBytes, int width,
                int height);

  std::uint16_t* pixels() { return halves_.data(); }
  std::size_t rowBytes() const { return std::size_t(width_) * 8; }
  int width() const { return width_; }
  int height() const { return height_; }

  /// Writes the copy back into `pixels` (the layout and rows it was made
  /// from), each colour times its pixel's divisor.
  void restore(void* pixels, std::size_t rowBytes);

private:
  ResampleLayout layout_;
  int width_;
  int height_;
  std::vector<std::uint16_t> halves_;
  /// One divisor a pixel, empty when none is above 1.
  std::vector<float> divisors_;
};

/// Runs `eightBit` (8-bit pixels, their row bytes) on 8-bit pixels and
/// `deep` on an ExtendedRange copy of deep ones, written back whole: deep
/// pixels keep their depth and range. A buffer that cannot be had or a
/// kernel that fails is reported as ExportError::render.
template <typename EightBit, typename Deep>
void applyByDepth(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
                  const EightBit& eightBit, const Deep& deep) {
  if (width <= 0 || height <= 0)
    return;
  withRenderErrors([&] {
    if (layout == ResampleLayout::rgba8) {
      eightBit(static_cast<std::uint8_t*>(pixels), rowBytes);
      return;
    }
    ExtendedRange copy(layout, pixels, rowBytes, width, height);
    deep(copy);
    copy.restore(pixels, rowBytes);
  });
}

/// Runs `kernel` on an ExtendedRange copy of pixels of any depth, written
/// back whole: one rule at half precision for 8-bit and deep pictures alike.
/// Errors as for applyByDepth.
template <typename Kernel>
void applyAtHalfPrecision(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                          int height, const Kernel& kernel) {
  if (width <= 0 || height <= 0)
    return;
  withRenderErrors([&] {
    ExtendedRange copy(layout, pixels, rowBytes, width, height);
    kernel(copy);
    copy.restore(pixels, rowBytes);
  });
}

} // namespace velmora
