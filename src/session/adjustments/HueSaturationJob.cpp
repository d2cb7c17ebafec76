/*
 * Renders a Hue/Saturation job by running pixels through the colour cube of its settings and then
 * mixing the result back by selection coverage. The three public renders differ in the depth they
 * work at, and all pass through adjusted, which leaves its source untouched. Failures to allocate
 * or convert an image are thrown as render errors.
 */
#include "session/adjustments/HueSaturationJob.h"

#include "kernels/adjust/ColorTableLookup.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "render/selection/SelectionBlend.h"

namespace velmora {

namespace {

constexpr int cubeDimension = 33;

/// The layout of a working or deep format, or none for a format no cube pass reads.
std::optional<ResampleLayout> cubeLayoutOf(QImage::Format format) {
  switch (format) {
  case QImage::Format_RGBA8888_Premultiplied:
    return ResampleLayout::rgba8;
  case QImage::Format_RGBA64_Premultiplied:
    return ResampleLayout::rgba16;
  case QImage::Format_RGBA16FPx4_Premultiplied:
    return ResampleLayout::rgbaHalf;
  default:
    return std::nullopt;
  }
}

/// `source` in a premultiplied format the cube pass reads: 8-bit, 16-bit or
/// half float after the depth of `source`.
QImage cubeReadable(const QImage& source) {
  if (source.isNull())
    throw ExportError::render();
  if (cubeLayoutOf(source.format()))
    return source;
  // Float sources keep their range as half floats. For the rest depth decides: a 64-bit RGBA64
  // image becomes 16-bit premultiplied, a 32-bit ARGB32 image 8-bit.
  const bool floating = source.pixelFormat().typeInterpretation() == QPixelFormat::FloatingPoint;
  const QImage::Format wanted = floating               ? QImage::Format_RGBA16FPx4_Premultiplied
                                : source.depth() >= 64 ? QImage::Format_RGBA64_Premultiplied
                                                       : QImage::Format_RGBA8888_Premultiplied;
  QImage converted = source.convertToFormat(wanted);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

/// `source` through the settings' cube, limited to the selection.
QImage adjusted(const QImage& source, const HueSaturationJob& job) {
  const QImage original = cubeReadable(source);
  QImage result = original.copy();
  if (result.isNull())
    throw ExportError::render();
  // Always has a value, since cubeReadable returns one of the three formats cubeLayoutOf knows.
  const ResampleLayout layout = *cubeLayoutOf(result.format());
  // Held in a local so the table outlives the raw pointer passed to the pass below, which
  // overwrites result in place.
  const std::shared_ptr<const std::vector<float>> cube = job.settings.colorCube();
  applyColorCubeTable(layout, result.bits(), std::size_t(result.bytesPerLine()), result.width(),
                      result.height(), cube->data(), cubeDimension,
                      layout == ResampleLayout::rgbaHalf);
  // Coverage is computed at the size of result, so pixelToDocument must belong to the image being
  // adjusted, whether preview or full size.
  if (job.selection)
    SelectionBlend::mix(
        result, original,
        SelectionBlend::coverage(*job.selection, job.pixelToDocument, result.size()));
  return result;
}

} // namespace

AdjustedPixels HueSaturationJob::render() const {
  QImage eightBit = image.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (eightBit.isNull())
    throw ExportError::render();
  AdjustedPixels result{adjusted(eightBit, *this), std::nullopt};
  if (thumbnail)
    result.thumbnail = makeThumbnail(result.image);
  return result;
}

AdjustedPixels HueSaturationJob::adjustedPixels() const {
  const QImage& source = image.image();
  // A 16-bit integer image goes to render too, and is therefore reduced to 8 bits before the cube.
  if (source.pixelFormat().typeInterpretation() != QPixelFormat::FloatingPoint)
    return render();
  // Reduction to 8 bits comes last, so the cube and the selection mix both work on the float
  // values.
  const QImage eightBit = makeEightBitCopy(adjusted(source, *this));
  if (eightBit.isNull())
    throw ExportError::render();
  return {eightBit, std::nullopt};
}

ImportedImage HueSaturationJob::renderDeep(const PixelImage& deep, const QString& name) const {
  return ImportedImage::fromDeepImage(adjusted(deep.image(), *this), name);
}

} // namespace velmora
