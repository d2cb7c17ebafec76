/*
 * Builds the starting state of a Levels edit from copies of the layer, its asset and the
 * selection. It then chooses the image that previews are worked out on: the layer's own when it
 * fits within previewSide, otherwise a smaller copy. The preview mapping and the deep source
 * follow that image's size, so they come after it.
 */
#include "session/adjustments/LevelsEdit.h"

#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepMerge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

std::shared_ptr<LevelsEdit> LevelsEdit::make(const ImageLayer& layer,
                                             std::optional<SelectionClip> selection) {
  if (!layer.asset || layer.asset->image.isNull())
    throw ExportError::render();
  auto edit = std::make_shared<LevelsEdit>();
  edit->layerID = layer.id;
  edit->captured = layer;
  edit->original = *layer.asset;
  edit->transform = layer.transform;
  edit->selection = std::move(selection);
  const QImage& image = edit->original.image.image();
  const int width = image.width();
  const int height = image.height();
  if (width <= 0 || height <= 0)
    throw ExportError::render();
  edit->mapping = layerPlacementTransform(layer.transform, width, height);
  const double scale = double(previewSide) / std::max(width, height);
  if (scale >= 1) {
    edit->previewSource = image;
    edit->previewMapping = edit->mapping;
  } else {
    // A 16000 × 1 layer gives scale 0.5 and floors to 8000 × 0, so the height is raised to 1 to
    // keep a drawable bitmap.
    const int w = std::max(1, int(std::floor(scale * width)));
    const int h = std::max(1, int(std::floor(scale * height)));
    QImage scaled = makeBitmap(QSize(w, h), QImage::Format_RGBA8888_Premultiplied);
    scaled.fill(Qt::transparent);
    if (const RasterSnapshot* raster = edit->original.raster.get()) {
      raster->draw(scaled, QRectF(0, 0, w, h));
    } else {
      QPainter painter(&scaled);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QRectF(0, 0, w, h), image);
    }
    edit->previewSource = scaled;
    // Worked out again from w and h, because the smaller image needs a larger scale to cover the
    // same area of the document.
    edit->previewMapping = layerPlacementTransform(layer.transform, w, h);
  }
  if (const std::optional<PixelImage> hdr =
          mergeEditIntoFloatDeep(edit->original.image, edit->original.raster.get(),
                                 edit->original.deep, edit->previewSource.size()))
    edit->hdrPreviewSource = hdr->image();
  return edit;
}

} // namespace velmora
