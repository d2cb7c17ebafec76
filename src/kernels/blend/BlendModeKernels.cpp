/*
 * Blends source pixels onto a backdrop in place by choosing one row kernel and handing it raw
 * rows. The choice depends on layout, on whether coverage is given, and on mode. Both entry points
 * pick the kernel first, return on an empty size, then check pointers and clamp the opacity. The
 * region form runs that one kernel over its rows in parallel, so each call writes only its own
 * backdrop row.
 */
#include "kernels/blend/BlendModeKernels.h"

#include "kernels/KernelError.h"
#include "kernels/blend/BlendModeRows.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

namespace velmora {

namespace {

bool isBlendLayout(ResampleLayout layout) {
  return layout == ResampleLayout::rgba8 || layout == ResampleLayout::rgba16 ||
         layout == ResampleLayout::rgbaHalf;
}

BlendRowKernel rowKernel(BlendKernelMode mode, ResampleLayout layout, bool covered) {
  const auto index = std::size_t(mode);
  // The mode becomes a table index below, so a cast value such as 24 must throw here. Past this
  // check, only rgbaHalf can reach the default case.
  if (!isBlendLayout(layout) || index >= std::size_t(blendKernelModeCount))
    throw KernelError::invalidInput();
  switch (layout) {
  case ResampleLayout::rgba8:
    return rgba8BlendRows(covered)[index];
  case ResampleLayout::rgba16:
    return rgba16BlendRows(covered)[index];
  default:
    return halfBlendRows(covered)[index];
  }
}

float clampedOpacity(float opacity) {
  // NaN fails both comparisons and ends as 0; 1.7 becomes 1 and 0.4 stays.
  return opacity >= 1.0f ? 1.0f : opacity > 0.0f ? opacity : 0.0f;
}

} // namespace

void blendRow(BlendKernelMode mode, ResampleLayout layout, const void* source, void* backdrop,
              int width, float opacity, const std::uint8_t* coverage) {
  // Chosen before the width test, so a bad mode or layout throws even for an empty row.
  const BlendRowKernel kernel = rowKernel(mode, layout, coverage != nullptr);
  if (width <= 0)
    return;
  if (!source || !backdrop)
    throw KernelError::invalidInput();
  kernel(source, backdrop, width, clampedOpacity(opacity), coverage);
}

void blendRegion(BlendKernelMode mode, ResampleLayout layout, const void* source,
                 std::size_t sourceRowBytes, void* backdrop, std::size_t backdropRowBytes,
                 int width, int height, float opacity, const std::uint8_t* coverage,
                 std::size_t coverageRowBytes) {
  const BlendRowKernel kernel = rowKernel(mode, layout, coverage != nullptr);
  if (!hasPixels(width, height))
    return;
  // The least stride either image may have; coverage needs just one byte per pixel.
  const std::size_t rowBytes = resampleBytesPerPixel(layout) * std::size_t(width);
  if (!source || !backdrop || sourceRowBytes < rowBytes || backdropRowBytes < rowBytes ||
      (coverage && coverageRowBytes < std::size_t(width)))
    throw KernelError::invalidInput();
  const float weight = clampedOpacity(opacity);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    kernel(rowAt(static_cast<const std::uint8_t*>(source), sourceRowBytes, y),
           rowAt(static_cast<std::uint8_t*>(backdrop), backdropRowBytes, y), width, weight,
           coverage ? rowAt(coverage, coverageRowBytes, y) : nullptr);
  });
}

} // namespace velmora
