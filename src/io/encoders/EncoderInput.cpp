/*
 * Normalises pictures and resolutions for encoders. A picture leaves encoderPixels in one of three
 * premultiplied RGBA formats, unchanged if it already has one, and its size is checked before a
 * conversion allocates memory.
 */
#include "io/encoders/EncoderInput.h"

#include "model/export/ExportError.h"
#include "model/export/ExportRaster.h"

#include <cmath>

namespace velmora {

static bool isRasterFormat(QImage::Format format) {
  return format == QImage::Format_RGBA8888_Premultiplied ||
         format == QImage::Format_RGBA64_Premultiplied ||
         format == QImage::Format_RGBA16FPx4_Premultiplied;
}

QImage encoderPixels(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  ExportRaster::checkSize(image.width(), image.height());
  if (isRasterFormat(image.format()))
    return image;
  // Format_RGB30, with 10 bits of red, counts as deep and is widened to 16 bits a channel instead
  // of being cut to 8.
  const bool deep = image.pixelFormat().redSize() > 8 || image.pixelFormat().alphaSize() > 8;
  QImage converted = image.convertToFormat(deep ? QImage::Format_RGBA64_Premultiplied
                                                : QImage::Format_RGBA8888_Premultiplied);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

std::optional<double> writableResolution(double resolution) {
  if (!std::isfinite(resolution) || !(resolution > 0))
    return std::nullopt;
  return resolution;
}

} // namespace velmora
