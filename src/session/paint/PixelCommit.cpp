// How pixel edits read a layer and store their result.
#include "session/paint/PixelCommitController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/gif/FrameDisplay.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/gif/AnimationMemory.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"

#include <QPainter>

namespace velmora {

PixelCommitController::PixelCommitController(SessionCore& core, LayerChoice& layers,
                                             OpenEdits& opens, CanvasFeedback& feedback,
                                             FrameDisplay& frames, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback),
      frames_(frames) {}

/// The size of an animated layer's frames: its geometry's, else its file's.
static QSize frameSize(const GIFAnimation& animation) {
  // An animation with neither geometry nor source gets an invalid size, for which `redrawnFrame`
  // throws because its image is null.
  if (animation.geometry)
    return {animation.geometry->width, animation.geometry->height};
  if (animation.source)
    return {animation.source->width(), animation.source->height()};
  return {};
}

/// `raster`, placed by `placement` on the canvas, drawn into a transparent
/// frame of `size` that the layer's `transform` places: where the raster
/// misses the frame stays clear, what falls outside is cut off.
static QImage redrawnFrame(const PixelImage& raster, const LayerTransform& placement,
                           const LayerTransform& transform, QSize size) {
  QImage frame(size, QImage::Format_RGBA8888_Premultiplied);
  if (frame.isNull())
    throw ExportError::render();
  frame.fill(Qt::transparent);
  if (raster.isNull())
    return frame;
  // A layer transform without an inverse, such as one scaled to zero width, has no way back from
  // the canvas, so the frame stays clear.
  bool invertible = false;
  const QTransform canvasToLayer = layerPlacementTransform(transform, 1, 1).inverted(&invertible);
  if (!invertible)
    return frame;
  // Qt applies the factors from left to right: raster pixels to the unit square, to the canvas,
  // back into the layer's unit square, to frame pixels. With equal placements, pixel (100, 50) of
  // a 200 × 100 raster becomes (0.5, 0.5) and lands on (200, 100) in a 400 × 200 frame.
  const QTransform rasterToFrame =
      QTransform::fromScale(1.0 / raster.width(), 1.0 / raster.height()) *
      layerPlacementTransform(placement, 1, 1) * canvasToLayer *
      QTransform::fromScale(size.width(), size.height());
  QPainter painter(&frame);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setTransform(rasterToFrame);
  painter.drawImage(QPointF(0, 0), raster.image());
  painter.end();
  return frame;
}

ImageLayer PixelCommitController::editablePixels(const ImageLayer& layer) const {
  if (!layer.gifAnimation)
    return layer;
  // A copy whose asset is the frame on display, so callers can treat an animated layer like a
  // still one. The document's layer is not touched.
  ImageLayer view = layer;
  view.asset = frames_.displayedImage(layer);
  if (const std::optional<GIFLayerTimelineState> timeline = frames_.gifTimeline(layer))
    view.gifAnimation->selectedFrameIndex = timeline->selectedFrameIndex;
  return view;
}

// `captured` is expected in the form `editablePixels` returns, since its asset is compared with
// the image displayed now. Renaming the layer or changing its opacity does not count as a change,
// but choosing another frame does.
bool PixelCommitController::isLayerUnchanged(const ImageLayer& current,
                                             const ImageLayer& captured) const {
  if (!current.hasSameTransform(captured))
    return false;
  const std::optional<ImportedImage> shown = frames_.displayedImage(current);
  const PixelImage shownImage = shown ? shown->image : PixelImage();
  const PixelImage capturedImage = captured.asset ? captured.asset->image : PixelImage();
  if (shownImage != capturedImage)
    return false;
  if (!captured.gifAnimation)
    return true;
  if (!current.gifAnimation || current.gifAnimation->source != captured.gifAnimation->source)
    return false;
  // An empty index never equals a number, so an animated layer without a selected frame counts as
  // changed.
  return frames_.selectedFrameIndex(current.id) == captured.gifAnimation->selectedFrameIndex;
}

ImageLayer PixelCommitController::commitLayerPixels(const ImageLayer& layer,
                                                    const ImportedImage& raster,
                                                    const LayerTransform& placement,
                                                    const std::optional<LayerMask>& mask) const {
  const std::optional<int> frame =
      layer.gifAnimation ? frames_.selectedFrameIndex(layer.id) : std::nullopt;
  // Builds a still layer from an empty one. Fields not copied here fall back to their defaults, so
  // a new `ImageLayer` field that must survive a pixel edit has to be added to this list.
  if (!frame) {
    ImageLayer result;
    result.id = layer.id;
    result.name = layer.name;
    result.isVisible = layer.isVisible;
    result.parentID = layer.parentID;
    result.opacity = layer.opacity;
    result.blendMode = layer.blendMode;
    result.maskSourceID = layer.maskSourceID;
    result.effects = layer.effects;
    result.asset = raster;
    result.transform = placement;
    result.mask = mask;
    return result;
  }

  const QSize size = frameSize(*layer.gifAnimation);
  // The frame's old edited pixels are about to be replaced: they do not count.
  std::int64_t used = core_.document() ? documentImagePixels(core_.document()->layers) : 0;
  if (const auto old = layer.gifAnimation->framePixels.find(*frame);
      old != layer.gifAnimation->framePixels.end())
    used -= std::int64_t(old->second.image.width()) * old->second.image.height();
  // With a budget of 100, 95 in use and an old frame of 10, `used` is 85 and a new frame of 10
  // fits. Counting the old one would refuse it.
  if (documentPixelBudget() - used < std::int64_t(size.width()) * size.height())
    throw ProjectError::tooLarge();

  ImportedImage pixels;
  // A raster that already matches the frame in place and size is stored directly, which spares it
  // a resampling. Anything else is redrawn into the frame.
  if (layer.hasTransform(placement) && raster.image.width() == size.width() &&
      raster.image.height() == size.height()) {
    pixels = raster;
    pixels.deep.reset();
  } else {
    QImage image = redrawnFrame(raster.image, placement, layer.transform, size);
    // The thumbnail comes first, because the next line moves the image away.
    pixels.thumbnail = PixelImage(makeThumbnail(image));
    pixels.image = PixelImage(std::move(image));
    pixels.name = layer.name;
  }
  // The layer keeps its own transform and mask; only the selected frame's pixels are replaced.
  // `placement` has done its work in the redrawing.
  ImageLayer result = layer;
  result.gifAnimation->framePixels[*frame] = std::move(pixels);
  return result;
}

bool PixelCommitController::storePixelEdit(const ImageLayer& captured, const ImportedImage& raster,
                                           const LayerTransform& placement,
                                           const std::optional<LayerMask>& mask,
                                           const QString& name) {
  if (!core_.document())
    return false;
  // Looked up again by id, because the layer may have moved or gone since it was captured.
  const qsizetype index = core_.document()->indexOfLayer(captured.id);
  if (index < 0 || !isLayerUnchanged(core_.document()->layers[index], captured))
    return false;
  ImageLayer committed;
  try {
    // Starts from the document's current layer, not from `captured`, so a name or opacity changed
    // in the meantime is kept. It runs before `editDocument`, so a failure leaves no undo step
    // behind.
    committed = commitLayerPixels(core_.document()->layers[index], raster, placement, mask);
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return false;
  }
  core_.editDocument(name,
                     [&](CanvasDocument& document) { document.layers.edit(index) = committed; });
  return true;
}

// Returns a copy of the active layer only while its mask is both selected and viewed alone.
std::optional<ImageLayer> PixelCommitController::maskAloneImage() const {
  if (!layers_.viewsMaskAlone() || !layers_.isMaskSelected())
    return std::nullopt;
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || !layer->mask)
    return std::nullopt;
  ImageLayer copy = *layer;
  // For a layer with a timeline the copy carries the displayed frame; if there is none, it keeps
  // the layer's own asset.
  if (frames_.gifTimeline(*layer))
    if (std::optional<ImportedImage> shown = frames_.displayedImage(*layer))
      copy.asset = std::move(shown);
  return copy;
}

} // namespace velmora
