/*
 * Builds an asset from a high-depth image by first settling its deep format, unsigned 16-bit or
 * half float, then deriving the 8-bit image from that copy and the thumbnail from the 8-bit image.
 */
#include "model/ImportedImage.h"

#include "kernels/AlphaPlaneKernels.h"
#include "model/DeepImage.h"
#include "model/Thumbnail.h"

namespace velmora {

/// Straight colour above this keeps a picture half-float.
static constexpr float halfFloatThreshold = 1.001f;

static ImportedImage assetOfDeep(const QImage& deep, const QString& name) {
  ImportedImage asset;
  asset.image = PixelImage(makeEightBitCopy(deep));
  asset.thumbnail = PixelImage(makeThumbnail(asset.image.image()));
  asset.name = name;
  asset.deep = PixelImage(deep);
  return asset;
}

ImportedImage ImportedImage::fromDeepImage(const QImage& deepImage, const QString& name) {
  if (isFloatingPointImage(deepImage))
    return normalizeDeepImage(deepImage, name);
  return assetOfDeep(renderToSixteenBitContext(deepImage), name);
}

ImportedImage normalizeDeepImage(const QImage& image, const QString& name) {
  const QImage half = renderToHalfFloatContext(image);
  // Measured on the half-float copy, since integer samples could not show a value above 1.
  const float brightest =
      maxStraightColorValue(reinterpret_cast<const std::uint16_t*>(half.constBits()),
                            std::size_t(half.bytesPerLine()), half.width(), half.height());
  if (brightest > halfFloatThreshold)
    return assetOfDeep(half, name);
  // Rendered from `image` again rather than from `half`, so the samples are not rounded to half
  // float on the way.
  return assetOfDeep(renderToSixteenBitContext(image), name);
}

} // namespace velmora
