// ColorRangeSampling: the picked colours, the mask, the preview and the outline of Select ▸ Color
// Range.
#pragma once

#include "model/selection/ColorRangeResult.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

/// A straight sRGB colour: red, green, blue.
using RGBBytes = std::array<std::uint8_t, 3>;

/// The alpha-weighted mean colour of the 3 × 3 pixels of `image` around
/// pixel (⌊x⌋, ⌊y⌋), pixels beyond the image counting as transparent,
/// unpremultiplied and rounded: each channel min(255, (Σc × 255 + ΣA div 2)
/// div ΣA). Nothing for a point off the image (or not a number) and where
/// the nine pixels are fully transparent.
std::optional<RGBBytes> sampleAverageColor(const QImage& image, double x, double y);

/// One byte a pixel of `image` (width × height, row by row, no padding):
/// 255 where the colour-range rule selects it, else 0. `include` and
/// `exclude` hold straight R, G, B triples. Throws ExportError::render when
/// the image cannot be read as 8-bit RGBA or memory runs out.
std::vector<std::uint8_t> makeColorRangeMask(const QImage& image,
                                             std::span<const std::uint8_t> include,
                                             std::span<const std::uint8_t> exclude, int fuzziness,
                                             bool invert);

/// The grey preview of a width × height mask: fitted to 292 × 200 at twice
/// the resolution, small masks enlarged, max(1, ⌊s × width⌋) × max(1, ⌊s ×
/// height⌋) with s = 2 × min(292 ÷ width, 200 ÷ height). Null when the
/// sizes do not fit the mask or the bitmap cannot be made.
QImage makeColorRangePreview(std::span<const std::uint8_t> mask, int width, int height);

/// The whole calculation from the values captured at a request: mask,
/// preview, and the outline when some pixel is selected. A mask that cannot
/// be made gives its message and no preview; an outline that cannot be made
/// gives its message beside the preview. Any thread.
ColorRangeResult workOutColorRange(const QImage& image, std::span<const std::uint8_t> include,
                                   std::span<const std::uint8_t> exclude, int fuzziness,
                                   bool invert);

} // namespace velmora
