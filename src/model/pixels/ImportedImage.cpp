#include "model/pixels/ImportedImage.h"

#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/document/Thumbnail.h"
#include "model/pixels/DeepImage.h"

namespace velmora {

/// Straight colour above this keeps a picture half-float.
static constexpr float halfFloatThreshold = 1.001f;

/// The asset of `deep`, a picture in one of the deep formats made from
/// `given`. When no conversion took place `deep` still holds the caller's
/// pixels (possibly over the caller's memory, possibly with padded rows): the
/// asset then keeps a tightly packed copy of its own.
static ImportedImage assetOfDeep(const QImage& deep, const QImage& given, const QString& name) {
  const QImage owned = deep.constBits() == given.constBits() ? ownedPackedCopy(deep) : deep;
  ImportedImage asset;
  asset.image = PixelImage(makeEightBitCopy(owned));
  asset.thumbnail = PixelImage(makeThumbnail(asset.image.image()));
  asset.name = name;
  asset.deep = PixelImage(owned);
  return asset;
}

ImportedImage ImportedImage::fromDeepImage(const QImage& deepImage, const QString& name) {
  if (isFloatingPointImage(deepImage))
    return normalizeDeepImage(deepImage, name);
  return assetOfDeep(renderToSixteenBitContext(deepImage), deepImage, name);
}

ImportedImage ImportedImage::fromDecodedImage(QImage decoded, const QString& name) {
  if (decoded.format() != QImage::Format_RGBA16FPx4_Premultiplied)
    return fromDeepImage(decoded, name);
  const float brightest =
      maxStraightColorValue(reinterpret_cast<const std::uint16_t*>(decoded.constBits()),
                            std::size_t(decoded.bytesPerLine()), decoded.width(), decoded.height());
  if (brightest <= halfFloatThreshold)
    clampHalfFloatToSixteenBitInPlace(decoded);
  ImportedImage asset;
  asset.image = PixelImage(makeEightBitCopy(decoded));
  asset.thumbnail = PixelImage(makeThumbnail(asset.image.image()));
  asset.name = name;
  asset.deep = PixelImage(std::move(decoded));
  return asset;
}

ImportedImage normalizeDeepImage(const QImage& image, const QString& name) {
  const QImage half = renderToHalfFloatContext(image);
  const float brightest =
      maxStraightColorValue(reinterpret_cast<const std::uint16_t*>(half.constBits()),
                            std::size_t(half.bytesPerLine()), half.width(), half.height());
  if (brightest > halfFloatThreshold)
    return assetOfDeep(half, image, name);
  return assetOfDeep(renderToSixteenBitContext(image), image, name);
}

} // namespace velmora
