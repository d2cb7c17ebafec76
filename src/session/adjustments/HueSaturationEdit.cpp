/*
 * Fixes what an open Hue/Saturation edit renders from: the layer's pixels, a reduced copy for
 * previews, and the transforms that place both in the document. A null image throws before its
 * size is used, so the scale never divides by zero.
 */
#include "session/adjustments/HueSaturationEdit.h"

#include "model/export/ExportError.h"
#include "model/pixels/DeepMerge.h"
#include "model/transform/LayerTransform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

HueSaturationEdit::HueSaturationEdit(const ImageLayer& layer, std::optional<SelectionClip> clip,
                                     const LayerTransform& placement)
    : layerID(layer.id), captured(layer), original(layer.asset), selection(std::move(clip)) {
  if (!original || original->image.isNull())
    throw ExportError::render();
  const int width = original->image.width();
  const int height = original->image.height();
  pixelToDocument = layerPlacementTransform(placement, width, height);
  // A 16000 by 1 image gives scale 0.5 and a copy 8000 by 1, because the floored height of 0 is
  // raised to 1.
  const double scale = double(previewLimit) / std::max(width, height);
  if (scale < 1) {
    const int w = std::max(1, int(std::floor(scale * width)));
    const int h = std::max(1, int(std::floor(scale * height)));
    QImage small(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull())
      throw ExportError::render();
    small.fill(Qt::transparent);
    QPainter painter(&small);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, w, h), original->image.image());
    painter.end();
    previewSource = PixelImage(std::move(small));
    // The same placement computed for the smaller size, so previews line up with the selection as
    // the original does.
    previewPixelToDocument = layerPlacementTransform(placement, w, h);
  } else {
    previewSource = original->image;
    previewPixelToDocument = pixelToDocument;
  }
  hdrPreviewSource = mergeEditIntoFloatDeep(original->image, original->raster.get(), original->deep,
                                            QSize(previewSource.width(), previewSource.height()));
}

} // namespace velmora
