/*
 * Renders the subject mask for an image and, when there is a selection, mixes it pixel by pixel
 * with the mask the layer had, weighted by the selection's coverage. Without a selection the
 * subject mask is returned as it is.
 */
#include "render/filters/BackgroundRemovalMask.h"

#include "model/export/ExportError.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/BitmapMemory.h"
#include "render/selection/SelectionBlend.h"
#include "vision/SubjectRemoval.h"

namespace velmora {

namespace {

QImage greyOf(const QImage& image) {
  QImage grey = image.format() == QImage::Format_Grayscale8
                    ? image
                    : image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    throw ExportError::render();
  return grey;
}

} // namespace

QImage renderBackgroundRemovalMask(const BackgroundMaskRequest& request) {
  const QImage mask = greyOf(
      SubjectRemoval::clippedSubjectMask(request.image, request.alignedMask, request.settings));
  if (!request.selection)
    return mask;
  const QImage coverage =
      SelectionBlend::coverage(*request.selection, request.mapping, mask.size());
  std::optional<QImage> previous;
  // A mask of another size cannot be read row for row with the new one, so it counts as absent and
  // uncovered pixels become 255.
  if (request.alignedMask && request.alignedMask->size() == mask.size())
    previous = greyOf(*request.alignedMask);
  QImage out = makeBitmap(mask.size(), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(out);
  for (int y = 0; y < out.height(); ++y) {
    const uchar* fresh = mask.constScanLine(y);
    const uchar* covered = coverage.constScanLine(y);
    const uchar* old = previous ? previous->constScanLine(y) : nullptr;
    std::uint8_t* row = bits + std::size_t(y) * std::size_t(out.bytesPerLine());
    for (int x = 0; x < out.width(); ++x) {
      const unsigned before = old ? old[x] : 255u;
      // Adding 127 rounds to the nearest value: fresh 200, coverage 51 and before 100 give (10200
      // + 20400 + 127) / 255 = 120. The weights sum to 255, so the result stays within a byte.
      row[x] = std::uint8_t((fresh[x] * unsigned(covered[x]) + before * (255u - covered[x]) + 127) /
                            255);
    }
  }
  return out;
}

std::optional<QImage> alignedMaskImage(const LayerMask& mask, const QImage& layerImage) {
  const QImage& image = mask.asset.image.image();
  if (mask.placement || image.isNull() || image.size() != layerImage.size())
    return std::nullopt;
  return image;
}

} // namespace velmora
