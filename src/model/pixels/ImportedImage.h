// ImportedImage: an immutable pixel asset shared by every copy of a layer.
#pragma once

#include "model/document/RasterSnapshot.h"
#include "platform/PixelImage.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmora {

/// The pixels of a layer, mask or edited animation frame. `image` is the
/// 8-bit sRGB working image (premultiplied RGBA); `deep`, when present, holds
/// the same pixels at 16 bits per channel, either unsigned integers
/// (Format_RGBA64_Premultiplied) or half floats whose colour may exceed 1
/// (Format_RGBA16FPx4_Premultiplied; kept only when some straight colour is
/// above 1.001). Every field is fixed once built; copies share the images,
/// and documents compare assets by the identity of `image`.
///
/// An asset built from a deep picture has `image` = makeEightBitCopy(`deep`),
/// `thumbnail` = makeThumbnail(`image`), no `raster`, and `image` and `deep`
/// of one size. With both `raster` and `deep`, `deep` holds the pixels of
/// `raster.base` before the strokes that `image` already shows
/// (mergeEditIntoDeep brings it up to date).
struct ImportedImage {
  PixelImage image;
  PixelImage thumbnail;
  QString name;
  std::shared_ptr<const RasterSnapshot> raster;
  std::optional<PixelImage> deep;

  /// The asset of a deep picture of any format: a floating-point picture goes
  /// through normalizeDeepImage, any other gets a 16-bit deep image (even an
  /// 8-bit one). Throws ExportError::render.
  static ImportedImage fromDeepImage(const QImage& deepImage, const QString& name);

  /// fromDeepImage for a picture a decoder just made, whose pixels nobody
  /// else holds: a half-float picture becomes the asset's deep image itself,
  /// turned into 16 bits in place when no straight colour is above 1.001, so
  /// only the 8-bit image and the thumbnail are allocated beside it. The
  /// result equals fromDeepImage's.
  static ImportedImage fromDecodedImage(QImage decoded, const QString& name);
};

/// The asset of a picture with floating-point channels: its deep image stays
/// half-float when some straight colour is above 1.001, else becomes 16-bit
/// integer. Throws ExportError::render.
ImportedImage normalizeDeepImage(const QImage& image, const QString& name);

} // namespace velmora
