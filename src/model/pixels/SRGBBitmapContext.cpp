/*
 * Gives callers an RGBA8888 bitmap of their own to write to, or throws.
 */
#include "model/pixels/SRGBBitmapContext.h"

#include "model/export/ExportError.h"

namespace velmora {

QImage makeSRGBBitmapContext(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  QImage bitmap = image.format() == QImage::Format_RGBA8888_Premultiplied
                      ? image.copy()
                      : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Rows must have no padding: an image 3 pixels wide needs exactly 12 bytes a row.
  if (bitmap.isNull() || bitmap.bytesPerLine() != 4 * qsizetype(bitmap.width()))
    throw ExportError::render();
  return bitmap;
}

} // namespace velmora
