#include "model/document/Thumbnail.h"

#include "model/export/ExportError.h"
#include "model/pixels/SRGBBitmapContext.h"

#include <algorithm>
#include <cmath>

namespace velmora {

QImage makeThumbnail(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  const double scale =
      std::min(double(thumbnailSide) / std::max(image.width(), image.height()), 1.0);
  const int width = std::max(1, int(std::lround(image.width() * scale)));
  const int height = std::max(1, int(std::lround(image.height() * scale)));
  const QImage small =
      width == image.width() && height == image.height()
          ? image
          : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return makeSRGBBitmapContext(small);
}

} // namespace velmora
