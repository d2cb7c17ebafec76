// The smudge and liquify strokes of the blur tool, reached through the same press, drag and
// release as every other stroke.
#include "session/paint/PaintController.h"

#include "model/document/CanvasDocument.h"
#include "model/pixels/DeepMerge.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/SessionCore.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"

#include <cmath>

namespace velmora {

/// The undo name of a warp stroke's commit.
static QString warpEditName(BlurToolMode mode) {
  switch (mode) {
  case BlurToolMode::smudge:
    return localized("Smudge");
  case BlurToolMode::blur:
    return localized("Blur");
  case BlurToolMode::liquify:
    break;
  }
  return localized("Liquify");
}

/// Whether the image holds 16 bits a channel (16-bit integer or half float).
static bool isDeepImage(const PixelImage& image) {
  return image.format() == QImage::Format_RGBA64_Premultiplied ||
         image.format() == QImage::Format_RGBA16FPx4_Premultiplied ||
         image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBA16FPx4;
}

// Checks the target, brings up the frame to edit, and builds the stroke from the pixels the layer
// shows. `warpStroke` is set only after the steps that build the stroke and add its first point,
// so an error there leaves no half-started stroke behind.
void PaintController::beginWarpStroke(QPointF point) {
  if (!f_)
    return;
  if (f_->layers.isMaskSelected()) {
    setBrushError(localized("Smudge and Liquify work on a layer's pixels, not its mask."));
    return;
  }
  if (!canPaint() || !f_->layers.activeLayer() || !f_->core.document()) {
    setBrushError(paintTargetMessage());
    return;
  }
  const QUuid layerID = f_->layers.activeLayer()->id;
  f_->frames.prepareGIFFrameForEditing(layerID);
  // Fetched again instead of reusing the pointer from before the frame was prepared, and that
  // preparation may leave no active layer.
  const ImageLayer* active = f_->layers.activeLayer();
  if (!active)
    return;
  // This copy stays with the stroke; commitWarpStroke compares the document's layer with it to see
  // whether the layer changed during the drag.
  const ImageLayer layer = f_->pixels.editablePixels(*active);
  if (!layer.asset || layer.asset->image.isNull())
    return;
  f_->opens.endOpacityEdit();
  try {
    const std::optional<PixelImage> deep =
        mergeEditIntoDeep(layer.asset->image, layer.asset->raster.get(), layer.asset->deep);
    const CanvasDocument& document = *f_->core.document();
    auto stroke = std::make_shared<WarpStroke>(layer, layer.asset->image, deep, layer.transform,
                                               f_->tools.blurMode(), f_->tools.brushSettings(),
                                               document.width, document.height);
    stroke->addPoint(point);
    warpStroke = std::move(stroke);
    f_->busy.resumeFileRequestsIfIdle();
    lastBrushPoint = BrushPoint{point, layer.id, false};
    redraw();
    announceStroke();
  } catch (const UserError& error) {
    setBrushError(error.message());
  }
}

void PaintController::continueWarpStroke(QPointF point) {
  if (warpStroke)
    warpStroke->addPoint(point);
}

// Turns the warped canvas into an ordinary clone stroke, so that finishBrushStroke stores it with
// the same placement, mask and undo handling as a painted one.
void PaintController::commitWarpStroke() {
  if (!f_ || !warpStroke)
    return;
  // The member is emptied first, so that each exit below leaves no open warp stroke and the redraw
  // no longer finds one.
  const std::shared_ptr<WarpStroke> stroke = std::move(warpStroke);
  warpStroke.reset();
  f_->busy.resumeFileRequestsIfIdle();
  redraw();
  // A click, or moves shorter than one spacing, laid no dab.
  if (stroke->points.empty())
    return;
  try {
    const PixelImage result = stroke->syncFromGPU();
    const std::optional<CanvasDocument>& document = f_->core.document();
    if (result.isNull() || !document || f_->layers.isMaskSelected())
      return;
    const ImageLayer* current = document->layer(stroke->layer.id);
    if (!current || !f_->pixels.isLayerUnchanged(*current, stroke->layer))
      return;

    // The warped canvas is cloned into the layer along the stroke's path by
    // a hard brush 4 pixels wider than the tip: every pixel a dab changed,
    // and none farther out.
    BrushSettings settings = f_->tools.brushSettings();
    // The width comes from the stroke, not from the tool settings, which may have changed since
    // the press. A tip of 40 gives 44, two pixels more on each side.
    settings.diameter = stroke->diameter + 4;
    settings.hardness = 1;
    settings.opacity = 1;
    const std::shared_ptr<BrushStroke> raster = makeBrushStroke(*current, settings, false);
    // The source rectangle starts at the document's origin, so each pixel is taken from the spot
    // it is laid on, without an offset.
    raster->clone =
        BrushStroke::CloneSource{result, QRectF(0, 0, result.width(), result.height()), false};
    raster->clonePieces.clear();
    // A deep result is also given as the deep source, so that its 16-bit levels are available to
    // the raster and not just the 8-bit path.
    if (isDeepImage(result))
      raster->deepClone = raster->clone;
    raster->replacesWithClone = true;
    raster->editName = warpEditName(stroke->mode);

    // Thins the path to steps of a twentieth of the tip, at least one pixel: a tip of 40 gives 2,
    // a tip of 10 gives 1 instead of 0.5.
    const double gap = std::max(stroke->diameter * 0.05, 1.0);
    const std::vector<QPointF>& points = stroke->points;
    QPointF added = points.front();
    raster->addPoint(added, 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const QPointF p = points[i];
      // Distance is measured from the last point added, not the previous one, so short moves add
      // up. The last point is added whatever its distance, so the path reaches its end. With a gap
      // of 2, points at x = 0, 1.5, 3 and 3.5 leave 0, 3 and 3.5.
      if (i + 1 == points.size() || std::hypot(p.x() - added.x(), p.y() - added.y()) >= gap) {
        raster->addPoint(p, 1);
        added = p;
      }
    }
    raster->finishPath();
    if (!raster->tiles.empty())
      finishBrushStroke(*raster);
  } catch (const UserError& error) {
    setBrushError(error.message());
  }
}

} // namespace velmora
