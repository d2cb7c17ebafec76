// GreyMaskImage: a mask held as a grey level, a base picture and replacement pieces, flattened
// into one grey picture of a rectangle.
#pragma once

#include "model/tools/BrushPatch.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace velmora {

/// The mask over `region` (the mask's own pixel coordinates) as an 8-bit grey
/// picture of exactly the region's size, its first row the region's top:
/// `fill` everywhere, then `base` laid over `baseRect` (each pixel taking
/// the base pixel under its centre when the sizes differ), then each piece
/// over its rectangle in order, later ones over earlier ones. Pieces and
/// the base replace what lies under them; a piece beyond the region is
/// skipped without reading it. Null when the region is empty or larger
/// than an image may be, or a picture cannot be had.
QImage greyMaskImage(const QRect& region, std::uint8_t fill, const PixelImage& base,
                     const QRect& baseRect, const std::vector<BrushPatch>& pieces);

} // namespace velmora
