// The paint target and the stroke commands.
#include "session/paint/PaintController.h"

#include "model/gif/GIFAnimation.h"
#include "model/layers/LayerOrder.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "model/tools/NavigationTool.h"
#include "platform/Localization.h"
#include "render/paint/BrushStroke.h"
#include "session/core/Assign.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"
#include "session/view/ViewportController.h"

#include <cmath>

namespace velmora {

PaintController::PaintController(CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), feedback_(feedback) {}

PaintController::~PaintController() {
  *alive_ = false;
}

void PaintController::attach(const Features& features) {
  // `Features` holds references and cannot be assigned, hence `emplace`. A second call would
  // connect `endWhenIdle` twice.
  f_.emplace(features);
  connect(&features.busy, &BusyStateController::isProjectBusyChanged, this,
          &PaintController::endWhenIdle);
}

void PaintController::setBrushError(std::optional<QString> value) {
  if (assignChanged(brushError_, std::move(value)))
    emit brushErrorChanged();
}

void PaintController::redraw() {
  feedback_.redrawCanvas();
}

void PaintController::announceStroke() {
  const bool running = brushStroke || warpStroke;
  if (running == strokeAnnounced_)
    return;
  // Stored before the signal, so a slot that starts or cancels a stroke compares against the
  // current state.
  strokeAnnounced_ = running;
  emit strokeRunningChanged();
}

// ---- Paint target ----

/// A selection that exists but selects nothing.
static bool hasEmptySelection(const CanvasDocument& document) {
  if (!document.selection)
    return false;
  const QRectF bounds = document.selection->path.boundingRect();
  return document.selection->path.isEmpty() || bounds.isNull() || bounds.isEmpty();
}

static bool isEffectivelyVisible(const CanvasDocument& document, const QUuid& layerID) {
  return LayerOrder::resolve(document.layers).visible.contains(layerID);
}

bool PaintController::canPaint() const {
  if (!f_)
    return false;
  if (f_->opens.transformEdit() || !f_->core.canBeginEdit())
    return false;
  if (f_->layers.selectedLayerIDs().size() != 1)
    return false;
  const ImageLayer* layer = f_->layers.activeLayer();
  const bool mask = f_->layers.isMaskSelected();
  if (layer && layer->isGroup && !mask)
    return false;
  const std::optional<CanvasDocument>& document = f_->core.document();
  if (document && hasEmptySelection(*document))
    return false;
  // `layer` may be null up to here. The mask and adjustment checks below rely on this refusal.
  if (!layer || !document || !isEffectivelyVisible(*document, layer->id))
    return false;
  if (mask)
    return layer->mask && layer->mask->isEnabled;
  return !layer->adjustment;
}

// Tests the conditions of `canPaint` again, one message each, so a new refusal there needs a
// branch here. A running transform or a closed edit guard gives no message, which lets
// `beginStroke` beep instead.
std::optional<QString> PaintController::paintTargetMessage() const {
  if (!f_ || f_->opens.transformEdit() || !f_->core.canBeginEdit())
    return std::nullopt;
  const ImageLayer* layer = f_->layers.activeLayer();
  if (!f_->layers.activeLayerID() || canPaint())
    return std::nullopt;
  if (f_->layers.selectedLayerIDs().size() >= 2)
    return localized("Several layers are selected. Select just one to paint on it.");
  const bool mask = f_->layers.isMaskSelected();
  const QString name = layer ? layer->name : QString();
  if (layer && layer->isGroup && !mask)
    return localized("“%1” is a folder, which has no pixels of its own. Paint on a layer inside "
                     "it, or on the folder’s mask.")
        .arg(name);
  const std::optional<CanvasDocument>& document = f_->core.document();
  // Also guards the checks below, which use `layer` and `*document` without testing them.
  if (!document || !layer || !isEffectivelyVisible(*document, layer->id))
    return localized("“%1” is hidden, or inside a hidden folder. Show it to paint on it.")
        .arg(name);
  if (mask && !(layer->mask && layer->mask->isEnabled))
    return localized(
        "The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint.");
  if (!mask && layer->adjustment)
    return localized(
               "“%1” is an adjustment layer, with no pixels to paint. Paint on its mask instead.")
        .arg(name);
  if (hasEmptySelection(*document))
    return localized("Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect "
                     "(Ctrl+D) to paint anywhere.");
  return std::nullopt;
}

static std::int64_t pixelsOf(const PixelImage& image) {
  return std::int64_t(image.width()) * image.height();
}

std::shared_ptr<BrushStroke> PaintController::makeBrushStroke(const ImageLayer& layer,
                                                              const BrushSettings& settings,
                                                              bool canvasWideMask) {
  const std::optional<CanvasDocument>& document = f_ ? f_->core.document() : std::nullopt;
  if (!document)
    throw ProjectError::tooLarge();
  // The frame is prepared before `editablePixels` reads the layer, so a stroke on an animated
  // layer starts from the pixels of the displayed frame.
  f_->frames.prepareGIFFrameForEditing(layer.id);
  const ImageLayer editable = f_->pixels.editablePixels(layer);
  const bool mask = f_->layers.isMaskSelected();
  auto stroke = std::make_shared<BrushStroke>(editable, mask, settings, true, canvasWideMask,
                                              document->width, document->height);

  // What the document already holds counts against its pixel budget.
  std::int64_t maskPixels = 0;
  std::int64_t layerPixels = 0;
  for (const ImageLayer& other : document->layers) {
    if (other.mask)
      maskPixels += pixelsOf(other.mask->asset.image);
    // The result replaces a still target's pixels, so those do not count. An animated target
    // counts its asset and its stored frames except the edited one: with three frames of 1 million
    // pixels and the second selected, the frames add 2 million.
    const bool target = other.id == layer.id;
    if (target && !other.gifAnimation)
      continue;
    if (other.asset)
      layerPixels += pixelsOf(other.asset->image);
    if (!other.gifAnimation)
      continue;
    for (const auto& [index, frame] : other.gifAnimation->framePixels)
      if (!target || index != editable.gifAnimation->selectedFrameIndex)
        layerPixels += pixelsOf(frame.image);
  }
  const std::int64_t budget = documentPixelBudget();
  if (mask) {
    stroke->pixelLimit = budget - maskPixels;
  } else {
    stroke->pixelLimit = budget - layerPixels;
    // A pixel stroke on a masked layer must fit what is left for masks as well. With a budget of
    // 100, layers holding 30 and masks 60, the limit is min(70, 40) = 40.
    if (layer.mask)
      stroke->pixelLimit = std::min(stroke->pixelLimit, budget - maskPixels);
  }
  if (document->selection)
    stroke->selectionClip = document->selection->clip(document->width, document->height);
  return stroke;
}

// ---- Strokes ----

bool PaintController::routesToWarpStroke() const {
  // In its plain blur mode the tool stays a dab stroke, which `beginStroke` marks with `isBlur`.
  return f_ && f_->tools.tool() == NavigationTool::blur &&
         f_->tools.blurMode() != BlurToolMode::blur;
}

BrushSettings PaintController::strokeSettings() const {
  const NavigationTool tool = f_->tools.tool();
  const bool mask = f_->layers.isMaskSelected();
  BrushSettings settings = f_->tools.brushSettings();
  // A mask takes grey, so all three channels become 1 or 0. Erase mode is ignored for masks below,
  // which leaves `maskPaintWhite` alone to choose the colour.
  if (mask) {
    const double grey = f_->tools.maskPaintWhite() ? 1 : 0;
    settings.red = settings.green = settings.blue = grey;
  }
  settings.erasing =
      tool == NavigationTool::brush && f_->tools.brushMode() == BrushToolMode::erase && !mask;
  settings.healing = tool == NavigationTool::spotHealing;
  settings.healingMode = f_->tools.spotHealingMode();
  // Pen pressure may change size and opacity for the brush tool only, whatever the stored settings
  // say.
  if (tool != NavigationTool::brush) {
    settings.pressureSize = false;
    settings.pressureOpacity = false;
  }
  return settings;
}

void PaintController::beginStroke(QPointF point, std::optional<double> pressure) {
  if (!f_)
    return;
  if (routesToWarpStroke()) {
    beginWarpStroke(point);
    return;
  }
  const NavigationTool tool = f_->tools.tool();
  const bool mask = f_->layers.isMaskSelected();
  // Brush and blur work on pixels and masks, the other brush tools on pixels only: with a mask
  // selected, their press ends here without a message.
  if (tool != NavigationTool::brush && tool != NavigationTool::blur &&
      !(isBrushTool(tool) && !mask))
    return;
  const ImageLayer* layer = f_->layers.activeLayer();
  if (!canPaint() || !layer || !f_->core.document()) {
    std::optional<QString> message = paintTargetMessage();
    if (!message && f_->core.document() && beep)
      beep();
    // Without a message this clears the error of an earlier refusal.
    setBrushError(std::move(message));
    return;
  }
  if (tool == NavigationTool::cloneStamp && !cloneOffsetFor(point)) {
    setBrushError(localized("Alt-click where Clone Stamp should copy from first."));
    return;
  }
  f_->opens.endOpacityEdit();
  const BrushSettings settings = strokeSettings();
  try {
    // Kept local until its source is installed, so a refusal by `installSource` leaves no running
    // stroke behind.
    std::shared_ptr<BrushStroke> stroke =
        makeBrushStroke(*layer, settings, tool == NavigationTool::brush);
    if (!installSource(*stroke, point))
      return;
    stroke->isBlur = tool == NavigationTool::blur;
    brushStroke = std::move(stroke);
    brushPressure = pressure.value_or(1.0);
    // The press itself adds a point, so a click without a drag still reaches the stroke. If this
    // throws, the handler drops the stroke already stored in `brushStroke`.
    brushStroke->addPoint(point, brushPressure);
    brushAnchor = point;
    brushPointer = point;
    lastBrushPoint = BrushPoint{point, layer->id, mask};
    endsWhenIdle_ = false;
    redraw();
    announceStroke();
  } catch (const UserError& error) {
    cancelStroke();
    setBrushError(error.message());
  }
}

void PaintController::continueStroke(QPointF point, std::optional<double> pressure) {
  if (warpStroke) {
    continueWarpStroke(point);
    if (lastBrushPoint)
      lastBrushPoint->point = point;
    redraw();
    return;
  }
  if (!brushStroke)
    return;
  // Kept before smoothing, which may hold the point back: `endStroke` needs the raw position to
  // finish the line.
  brushPointer = point;
  // A call without a pressure, such as the release, keeps the last value, so a pen stroke does not
  // end with a jump to full pressure.
  if (pressure)
    brushPressure = *pressure;
  const std::optional<QPointF> smoothed = smoothedBrushPoint(point);
  if (!smoothed)
    return;
  try {
    brushStroke->addPoint(*smoothed, brushPressure);
    if (lastBrushPoint)
      lastBrushPoint->point = *smoothed;
    redraw();
  } catch (const UserError& error) {
    cancelStroke();
    setBrushError(error.message());
  }
}

// Pulls `brushAnchor` behind the pointer and so changes state: it is meant to be called once for
// each pointer move. Without smoothing the pointer comes back unchanged and the anchor stays where
// it is.
std::optional<QPointF> PaintController::smoothedBrushPoint(QPointF pointer) {
  if (!f_ || f_->tools.tool() != NavigationTool::brush ||
      !(f_->tools.brushSettings().smoothing > 0) || !brushAnchor)
    return pointer;
  // Smoothing is a length on the screen, and dividing by the zoom turns it into document pixels:
  // 20 at zoom 2 gives a lag of 10. The floor of 0.01 prevents a division by zero.
  const double lag =
      f_->tools.brushSettings().smoothing / std::max(f_->viewport.viewport().zoom, 0.01);
  const QPointF delta = pointer - *brushAnchor;
  const double distance = std::hypot(delta.x(), delta.y());
  if (distance <= lag)
    return std::nullopt;
  // `distance` is greater than a positive lag here, so it cannot be zero. With a lag of 10 and the
  // pointer 30 away, the anchor moves 20/30 of the way and ends 10 behind.
  brushAnchor = *brushAnchor + delta * ((distance - lag) / distance);
  return brushAnchor;
}

// The target is compared at the time of the call, so the stored point becomes usable again when
// the user returns to that layer and target.
std::optional<QPointF> PaintController::straightLineStart() const {
  if (!f_ || !lastBrushPoint || lastBrushPoint->layerID != f_->layers.activeLayerID() ||
      lastBrushPoint->mask != f_->layers.isMaskSelected())
    return std::nullopt;
  return lastBrushPoint->point;
}

bool PaintController::endStroke() {
  if (!f_)
    return true;
  if (warpStroke) {
    if (f_->busy.isProjectBusy()) {
      endsWhenIdle_ = true;
      return false;
    }
    commitWarpStroke();
    cancelStroke();
    return true;
  }
  if (!brushStroke)
    return true;
  // The stroke's state stays as it is, and `endWhenIdle` calls this method again when the busy
  // state changes.
  if (f_->busy.isProjectBusy()) {
    endsWhenIdle_ = true;
    return false;
  }
  // This pointer keeps the stroke alive through the commit, even if a call made from there resets
  // `brushStroke`.
  const std::shared_ptr<BrushStroke> stroke = brushStroke;
  try {
    // Smoothing leaves the line up to one lag short of the pointer, so the raw position is added
    // to bring it to the point of release.
    if (f_->tools.tool() == NavigationTool::brush && f_->tools.brushSettings().smoothing > 0 &&
        brushPointer && brushAnchor && *brushPointer != *brushAnchor)
      stroke->addPoint(*brushPointer, brushPressure);
    // The order matters: the path is finished before `heal` runs, and both come before the tiles
    // are tested and committed. A stroke without tiles makes no undo step.
    stroke->finishPath();
    if (stroke->settings.healing)
      stroke->heal();
    if (!stroke->tiles.empty())
      finishBrushStroke(*stroke);
  } catch (const UserError& error) {
    setBrushError(error.message());
  }
  // Runs after a failure too. It follows the commit so that `strokeRunningChanged` goes out when
  // the step is already stored.
  cancelStroke();
  return true;
}

void PaintController::endWhenIdle() {
  // The signal reports the start of a busy phase as well, hence the second test. `cancelStroke`
  // clears the flag, so a later signal does not end anything twice.
  if (endsWhenIdle_ && f_ && !f_->busy.isProjectBusy())
    endStroke();
}

void PaintController::cancelStroke() {
  endsWhenIdle_ = false;
  // Read before the resets below. `lastBrushPoint` is not cleared, because `straightLineStart`
  // needs it after the stroke.
  const bool had = brushStroke || warpStroke;
  warpStroke.reset();
  brushStroke.reset();
  brushAnchor.reset();
  brushPointer.reset();
  // Requests waiting for the session to be idle go on now.
  if (had && f_)
    f_->busy.resumeFileRequestsIfIdle();
  redraw();
  announceStroke();
}

} // namespace velmora
