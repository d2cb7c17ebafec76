#include "model/document/Thumbnail.h"

#include "model/export/ExportError.h"
#include "model/pixels/SRGBBitmapContext.h"

#include <algorithm>

namespace velmora {

QImage makeThumbnail(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  // Each side scaled by 96 / the longer side and truncated (in whole
  // numbers, so 97 × 97 gives 96 × 96), at least one pixel.
  const qint64 longest = std::max(image.width(), image.height());
  const auto scaled = [longest](qint64 side) {
    return longest <= thumbnailSide ? int(side) : std::max(1, int(side * thumbnailSide / longest));
  };
  const int width = scaled(image.width());
  const int height = scaled(image.height());
  const QImage small =
      width == image.width() && height == image.height()
          ? image
          : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return makeSRGBBitmapContext(small);
}

} // namespace velmora
