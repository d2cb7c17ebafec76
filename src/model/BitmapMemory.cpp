/*
 * Turns a null bitmap or null pixel pointer into a thrown render error, so callers need no null
 * checks of their own.
 */
#include "model/BitmapMemory.h"

#include "model/ExportError.h"

namespace velmora {

QImage makeBitmap(QSize size, QImage::Format format) {
  QImage bitmap(size, format);
  if (bitmap.isNull())
    throw ExportError::render();
  return bitmap;
}

std::uint8_t* writablePixels(QImage& bitmap) {
  std::uint8_t* pixels = bitmap.bits();
  if (!pixels)
    throw ExportError::render();
  return pixels;
}

} // namespace velmora
