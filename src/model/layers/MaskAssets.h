// Mask assets made from grey images, and the uniform masks of the reveal-all and hide-all commands.
#pragma once

#include "model/layers/LayerMask.h"

#include <QImage>

namespace velmora {

/// The asset of an 8-bit grey mask image (Format_Grayscale8, no alpha) named
/// "Layer Mask", with a thumbnail whose longer side is at most 96 pixels
/// (sides truncated, at least 1). Throws ProjectError::invalid for another
/// format and ExportError::render when the thumbnail cannot be made.
ImportedImage makeMaskAsset(const QImage& grey);

/// An enabled, linked mask without placement whose 1 × 1 image is 255
/// (`reveal`) or 0; its image is its own thumbnail.
LayerMask solidLayerMask(bool reveal);

/// The grey level a mask has outside its own rectangle, 0 (hidden) or 1
/// (revealed), read from its thumbnail: 0 when the mean of the image's
/// outermost ring of grey levels is below 127.5, else 1. An image without
/// pixels, or one that cannot be read as grey, gives 1.
double maskBorderValue(const PixelImage& image);

} // namespace velmora
