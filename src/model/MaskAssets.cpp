/*
 * Makes mask assets from 8-bit grey pixels, either wrapping a given image with a reduced thumbnail
 * or building a one-pixel mask of a single grey.
 */
#include "model/MaskAssets.h"

#include "model/ImageResampling.h"
#include "model/ProjectError.h"
#include "model/Thumbnail.h"

#include <algorithm>

namespace velmora {

ImportedImage makeMaskAsset(const QImage& grey) {
  if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
    throw ProjectError::invalid();
  // The cap of 1 keeps a small mask from being enlarged, and the one-pixel minimum below stops the
  // short side of a very thin mask from truncating to 0.
  const double t = std::min(double(thumbnailSide) / std::max(grey.width(), grey.height()), 1.0);
  const QSize thumbnailSize(std::max(int(t * grey.width()), 1),
                            std::max(int(t * grey.height()), 1));
  const QImage thumbnail = resampleImage(grey, thumbnailSize);
  return {PixelImage(grey), PixelImage(thumbnail), QStringLiteral("Layer Mask"), nullptr,
          std::nullopt};
}

LayerMask solidLayerMask(bool reveal) {
  QImage pixel(1, 1, QImage::Format_Grayscale8);
  pixel.fill(reveal ? 255 : 0);
  const PixelImage image(pixel);
  LayerMask mask;
  mask.asset = {image, image, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
  return mask;
}

} // namespace velmora
