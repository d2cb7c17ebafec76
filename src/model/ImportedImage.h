// ImportedImage: an immutable pixel asset shared by every copy of a layer.
#pragma once

#include "platform/PixelImage.h"
#include "render/RasterSnapshot.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmora {

/// The pixels of a layer, mask or edited animation frame. `image` is the
/// 8-bit sRGB working image (premultiplied RGBA); `deep`, when present, holds
/// the same pixels at 16 bits per channel, either unsigned integers or half
/// floats whose colour may exceed 1. Every field is fixed once built; copies
/// share the images, and documents compare assets by the identity of `image`.
struct ImportedImage {
  PixelImage image;
  PixelImage thumbnail;
  QString name;
  std::shared_ptr<const RasterSnapshot> raster;
  std::optional<PixelImage> deep;
};

} // namespace velmora
