/*
 * Wraps grey images as mask assets with thumbnails, makes uniform one-pixel masks, and reduces a
 * mask's outer ring to a border level of 0 or 1.
 */
#include "model/layers/MaskAssets.h"

#include "kernels/planes/MaskBorder.h"
#include "model/document/Thumbnail.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"

#include <algorithm>

namespace velmora {

ImportedImage makeMaskAsset(const QImage& grey) {
  if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
    throw ProjectError::invalid();
  // The cap at 1 keeps small masks from being enlarged. If the thumbnail side is 96, a 192 × 1
  // mask gives t = 0.5 and a 96 × 1 thumbnail, the truncated height 0 being raised to 1.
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

double maskBorderValue(const PixelImage& image) {
  if (image.width() < 1 || image.height() < 1)
    return 1;
  const QImage grey = image.format() == QImage::Format_Grayscale8
                          ? image.image()
                          : image.image().convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    return 1;
  const RingSum ring =
      outerRingSum(grey.constBits(), grey.width(), grey.height(), size_t(grey.bytesPerLine()));
  // Tests mean < 127.5 without dividing. Four pixels summing to 510 compare 1020 with 1020, so an
  // exact tie counts as revealed.
  return 2 * ring.sum < 255 * ring.count ? 0.0 : 1.0;
}

} // namespace velmora
