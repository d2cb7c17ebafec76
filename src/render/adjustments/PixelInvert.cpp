/*
 * Inverts an 8-bit bitmap, either everywhere or weighted by a selection. run converts the job's
 * image to the layout its kernel works on, has coverageInPixels draw the selection onto the same
 * pixel grid, and hands both buffers to the kernel. Null bitmaps and failed allocations leave as
 * ExportError::render.
 */
#include "render/adjustments/PixelInvert.h"

#include "kernels/adjust/InvertKernel.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <QPainter>

#include <new>

namespace velmora {

QImage PixelInvert::coverageInPixels(const SelectionClip& clip, const QTransform& pixelToDocument,
                                     QSize size) {
  QImage coverage(size, QImage::Format_Grayscale8);
  if (coverage.isNull())
    throw ExportError::render();
  coverage.fill(0);
  if (!clip.coverage || clip.rect.isEmpty() || !pixelToDocument.isInvertible())
    return coverage;
  QPainter painter(&coverage);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The clip lies in document coordinates and the painter draws in pixels, hence the inverse:
  // under a placement that scales by 2, a clip 100 wide covers 50 pixels.
  painter.setTransform(pixelToDocument.inverted());
  painter.drawImage(QRectF(clip.rect), *clip.coverage);
  return coverage;
}

QImage PixelInvert::run(const Job& job) {
  if (job.image.isNull())
    throw ExportError::render();
  try {
    QImage inverted = job.image.convertToFormat(job.isMask ? QImage::Format_Grayscale8
                                                           : QImage::Format_RGBA8888_Premultiplied);
    if (inverted.isNull())
      throw ExportError::render();
    QImage coverage;
    if (job.selection)
      coverage = coverageInPixels(*job.selection, job.pixelToDocument, inverted.size());
    // A null mask means no selection. A selection that covers nothing still yields an all-zero
    // bitmap, so it isn't mistaken for inverting everywhere.
    const std::uint8_t* mask = coverage.isNull() ? nullptr : coverage.constBits();
    const std::ptrdiff_t maskStride = coverage.isNull() ? 0 : coverage.bytesPerLine();
    std::uint8_t* pixels = writablePixels(inverted);
    if (job.isMask)
      invertGrey(pixels, inverted.bytesPerLine(), inverted.width(), inverted.height(), mask,
                 maskStride);
    else
      invertPremultipliedRGBA(pixels, inverted.bytesPerLine(), inverted.width(), inverted.height(),
                              mask, maskStride);
    return inverted;
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

} // namespace velmora
