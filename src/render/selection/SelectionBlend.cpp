/*
 * Limits an edit to the selected part of a layer by blending the edited pixels with the untouched
 * ones. The selection is first drawn as a grey mask on the image's own pixel grid, then a kernel
 * matching the channel depth weighs the two images by that mask. Nothing is kept between calls,
 * and failures surface as ExportError::render.
 */
#include "render/selection/SelectionBlend.h"

#include "kernels/blend/CoverageMix.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <QPainter>

#include <new>

namespace velmora {

namespace {

enum class ChannelDepth { none, eight, sixteen, half, single };

// Channel order and premultiplication make no difference here, since alpha is mixed like the other
// channels; only the storage depth picks the kernel. A format outside the list gives none, which
// mix refuses.
ChannelDepth depthOf(QImage::Format format) {
  switch (format) {
  case QImage::Format_RGBA8888:
  case QImage::Format_RGBA8888_Premultiplied:
  case QImage::Format_RGBX8888:
  case QImage::Format_ARGB32:
  case QImage::Format_ARGB32_Premultiplied:
  case QImage::Format_RGB32:
    return ChannelDepth::eight;
  case QImage::Format_RGBA64:
  case QImage::Format_RGBA64_Premultiplied:
  case QImage::Format_RGBX64:
    return ChannelDepth::sixteen;
  case QImage::Format_RGBA16FPx4:
  case QImage::Format_RGBA16FPx4_Premultiplied:
  case QImage::Format_RGBX16FPx4:
    return ChannelDepth::half;
  case QImage::Format_RGBA32FPx4:
  case QImage::Format_RGBA32FPx4_Premultiplied:
  case QImage::Format_RGBX32FPx4:
    return ChannelDepth::single;
  default:
    return ChannelDepth::none;
  }
}

} // namespace

QImage SelectionBlend::coverage(const SelectionClip& clip, const QTransform& pixelToDocument,
                                QSize size) {
  QImage mask(size, QImage::Format_Grayscale8);
  if (mask.isNull())
    throw ExportError::render();
  // A new QImage holds undefined bytes. Clearing it makes the early return below mean "nothing
  // selected" and keeps pixels outside the clip's rect at 0.
  mask.fill(0);
  if (!clip.coverage || clip.coverage->isNull() || clip.rect.isEmpty() ||
      !pixelToDocument.isInvertible())
    return mask;
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The painter needs document to pixel, the reverse of the argument. With a layer scaled by 2 and
  // placed at (100, 50), document point (120, 70) lands on pixel (10, 10).
  painter.setTransform(pixelToDocument.inverted());
  painter.drawImage(QRectF(clip.rect), *clip.coverage);
  return mask;
}

void SelectionBlend::mix(QImage& adjusted, const QImage& original, const QImage& coverage) {
  const ChannelDepth depth = depthOf(adjusted.format());
  // One stride is handed to the kernels for both images, so their row lengths must agree as well
  // as their sizes.
  if (depth == ChannelDepth::none || adjusted.format() != original.format() ||
      adjusted.size() != original.size() || coverage.size() != adjusted.size() ||
      coverage.format() != QImage::Format_Grayscale8 ||
      adjusted.bytesPerLine() != original.bytesPerLine())
    throw ExportError::render();
  if (adjusted.isNull())
    return;
  try {
    std::uint8_t* out = writablePixels(adjusted);
    const std::uint8_t* in = original.constBits();
    const std::ptrdiff_t stride = adjusted.bytesPerLine();
    const int width = adjusted.width();
    const int height = adjusted.height();
    const std::uint8_t* mask = coverage.constBits();
    const std::ptrdiff_t maskStride = coverage.bytesPerLine();
    switch (depth) {
    case ChannelDepth::eight:
      // For example, adjusted 200 over original 100 at coverage 51 (a fifth of 255) gives 120.
      mixByCoverage8(out, in, stride, width, height, mask, maskStride);
      break;
    case ChannelDepth::sixteen:
      mixByCoverage16(reinterpret_cast<std::uint16_t*>(out),
                      reinterpret_cast<const std::uint16_t*>(in), stride, width, height, mask,
                      maskStride);
      break;
    case ChannelDepth::half:
      // Half floats are passed as raw 16-bit patterns, so the pointer type is the same as for
      // integers and only this case keeps the two apart.
      mixByCoverageHalf(reinterpret_cast<std::uint16_t*>(out),
                        reinterpret_cast<const std::uint16_t*>(in), stride, width, height, mask,
                        maskStride);
      break;
    case ChannelDepth::single:
      mixByCoverageFloat(reinterpret_cast<float*>(out), reinterpret_cast<const float*>(in), stride,
                         width, height, mask, maskStride);
      break;
    case ChannelDepth::none:
      break;
    }
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

QImage SelectionBlend::limitToSelection(QImage adjusted, const QImage& original,
                                        const std::optional<SelectionClip>& selection,
                                        const QTransform& pixelToDocument) {
  // No selection differs from an empty one: an empty clip yields an all-black mask, which brings
  // the original back everywhere.
  if (!selection)
    return adjusted;
  mix(adjusted, original, coverage(*selection, pixelToDocument, adjusted.size()));
  return adjusted;
}

} // namespace velmora
