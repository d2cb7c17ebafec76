/*
 * Resizes a bitmap by settling on a format the kernel can read, allocating a target of the same
 * format and running the kernel from one buffer to the other.
 */
#include "model/pixels/ImageResampling.h"

#include "kernels/resample/Resampler.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

namespace velmora {

ResampleLayout resampleLayoutOf(QImage::Format format) {
  switch (format) {
  case QImage::Format_Grayscale8:
    return ResampleLayout::grey8;
  case QImage::Format_RGBA64_Premultiplied:
    return ResampleLayout::rgba16;
  case QImage::Format_RGBA16FPx4_Premultiplied:
    return ResampleLayout::rgbaHalf;
  default:
    return ResampleLayout::rgba8;
  }
}

// Has to match resampleLayoutOf: a format let through here without a case of its own there would
// have its bytes read as 8-bit RGBA.
static bool resamplesAsIs(QImage::Format format) {
  return format == QImage::Format_Grayscale8 || format == QImage::Format_RGBA8888_Premultiplied ||
         format == QImage::Format_RGBA64_Premultiplied ||
         format == QImage::Format_RGBA16FPx4_Premultiplied;
}

QImage resampleImage(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty())
    throw ExportError::render();
  // This comes before the format conversion, so an ARGB32 image already of the right size stays
  // ARGB32, while resizing one yields RGBA8888_Premultiplied.
  if (image.size() == size)
    return image;
  const QImage source = resamplesAsIs(image.format())
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (source.isNull())
    throw ExportError::render();
  QImage target = makeBitmap(size, source.format());
  void* pixels = writablePixels(target);
  withRenderError([&] {
    resample(resampleLayoutOf(source.format()),
             {source.constBits(), source.width(), source.height(), size_t(source.bytesPerLine())},
             {pixels, target.width(), target.height(), size_t(target.bytesPerLine())});
  });
  return target;
}

} // namespace velmora
