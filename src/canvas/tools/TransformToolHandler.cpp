/*
 * Turns presses, drags and releases on the canvas into steps of a transform, a guide drag or a
 * crop, and picks the cursor that tells what a press would start. A press starts at most one of
 * the three and marks it in transformDrag_, dragsGuide_ or cropDrag_; later drag steps go by these
 * marks, and release or abandon clears them. The draft, the guide and the crop rectangle belong to
 * the session's controllers. For a transform the handler keeps the placement and pointer at the
 * start, and computes each step from them rather than from the step before.
 */
#include "canvas/tools/TransformToolHandler.h"

#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "canvas/LayerAutoSelect.h"
#include "canvas/TransformOverlay.h"
#include "model/document/CanvasDocument.h"
#include "model/transform/DistortQuad.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <cmath>

namespace velmora {

TransformToolHandler::TransformToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

TransformToolHandler::~TransformToolHandler() = default;

// The route is set before the press is handled, so it stands even when the press then starts no
// drag.
void TransformToolHandler::press(const Sample& sample, QPointF, QPointF d) {
  if (session_.toolSettings().tool() == NavigationTool::crop) {
    setRoute(PointerRoute::crop);
    pressCrop(sample, d);
    return;
  }
  setRoute(PointerRoute::move);
  pressMoveTool(sample, d);
}

// Handles are hit-tested in view coordinates, the drag itself runs in document pixels. The first
// region holding the pointer wins; with none, the controller gets an empty handle and decides by
// the point alone.
void TransformToolHandler::pressCrop(const Sample& sample, QPointF d) {
  std::optional<int> handle;
  for (const auto& [index, area] : view_.transformOverlay().cropHandleRegions())
    if (area.contains(sample.position)) {
      handle = index;
      break;
    }
  const auto started = CropController::of(session_).beginCropDrag(d, handle);
  // A refused start leaves cropDrag_ empty, so the drag steps that follow are not taken.
  if (!started)
    return;
  cropDrag_ = started->first;
  cropSnap_ = started->second;
  // Kept so that a key change can repeat the step without a pointer move.
  cropPointer_ = d;
  view_.update();
}

// Needs a running crop drag, since cropDrag_ is dereferenced unchecked; both callers test it
// first.
void TransformToolHandler::dragCrop(QPointF d, Qt::KeyboardModifiers modifiers) {
  cropPointer_ = d;
  CropController::of(session_).dragCrop(*cropDrag_, cropSnap_, d, modifiers & Qt::AltModifier,
                                        modifiers & Qt::MetaModifier);
  view_.update();
}

// Repeats the last crop step at the stored pointer with the new keys.
void TransformToolHandler::modifiersChanged(Qt::KeyboardModifiers modifiers) {
  if (cropDrag_ && cropDragGoesOn())
    dragCrop(cropPointer_, modifiers);
}

// The order of the tests decides what a press takes where targets overlap: a box handle, then a
// guide, then a text on a double click, then a layer.
void TransformToolHandler::pressMoveTool(const Sample& sample, QPointF d) {
  const bool transforming = session_.transform().transformEdit().has_value();
  // A running transform keeps taking presses while other editing is blocked.
  if (!transforming && !session_.canBeginEdit())
    return;
  // A press on the transform box's handles resizes, distorts or turns it; a
  // press on a guide drags the guide.
  if (const auto geometry = view_.transformOverlay().transformOverlayGeometry())
    if (const std::optional<TransformDrag::Mode> hit = geometry->hitTest(sample.position)) {
      // Alt copies only when moving. Were the flag left set here, the first step of a handle drag
      // would copy the layers.
      duplicatesTransformOnDrag_ = false;
      startTransformDrag(sample, d, *hit);
      return;
    }
  if (GuideController::of(session_).grabGuide(sample.position)) {
    dragsGuide_ = true;
    const std::optional<GuideDrag>& grabbed = session_.transform().guideDrag();
    lockCursor(QCursor(grabbed && grabbed->axis == CanvasGuide::Axis::vertical
                           ? Qt::SizeHorCursor
                           : Qt::SizeVerCursor));
    return;
  }
  // A double click on editable text opens it for typing.
  if (!transforming && sample.clickCount == 2)
    if (const std::optional<QUuid> text = editableTextAt(*session_.document(), d)) {
      // The layer has to be active first, because the editing call works on the active text and
      // takes no id.
      session_.layerSelection().activateLayer(*text);
      session_.textDrafts().beginEditingActiveText();
      view_.syncInlineTextEditor();
      return;
    }
  const bool command = sample.modifiers & Qt::ControlModifier;
  const bool shift = sample.modifiers & Qt::ShiftModifier;
  const std::optional<AutoSelectTarget> target = autoSelectTarget(session_, command, shift, d);
  if (!target)
    return;
  // When the target does not select, the present choice stays and the drag moves that.
  if (target->selects) {
    LayerSelectionController& layers = session_.layerSelection();
    // Ctrl with Shift adds the layer to the choice or takes it out; any other press that selects
    // makes it the active layer.
    if (command && shift)
      layers.toggleLayerSelection(target->layerID);
    else
      layers.activateLayer(target->layerID);
  }
  // Moving, or with Alt copying, what is chosen now.
  duplicatesTransformOnDrag_ = sample.modifiers & Qt::AltModifier;
  startTransformDrag(sample, d, TransformDrag::Mode::move());
}

// Continues an open transform or begins one, then records the drag against its draft. The
// transform can fail to open, so it is read again after each call that may change it.
void TransformToolHandler::startTransformDrag(const Sample& sample, QPointF d,
                                              TransformDrag::Mode mode) {
  TransformController& transform = session_.transform();
  // A transform typed into the option bar's fields ends before a drag.
  if (transform.transformEdit() && transform.transformEdit()->fromFields)
    transform.commitTransform();
  if (!transform.transformEdit())
    transform.beginTransform(false);
  if (mode.kind == TransformDrag::Mode::Kind::resize) {
    const std::optional<TransformEdit>& edit = transform.transformEdit();
    // A resize becomes a distortion with Ctrl held, or when the box already has corners of its
    // own. The mode changes only if corners are there after beginDistort; otherwise the press
    // stays a plain resize.
    if ((sample.modifiers & Qt::ControlModifier) || (edit && edit->corners)) {
      transform.beginDistort();
      if (transform.transformEdit() && transform.transformEdit()->corners)
        mode = TransformDrag::Mode::distort(mode.handle);
    }
  }
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  if (!edit) {
    // With no transform there is no drag, so a pending copy is dropped too.
    duplicatesTransformOnDrag_ = false;
    return;
  }
  // The draft, the press point and the corners as they are now form the base that each step
  // computes from and that abandon puts back.
  transformDrag_ = TransformDrag{edit->draft, d, mode, edit->corners};
  const double ratio = view_.devicePixelRatioF();
  switch (mode.kind) {
  case TransformDrag::Mode::Kind::distort:
    lockCursor(CanvasCursors::distort(ratio));
    break;
  case TransformDrag::Mode::Kind::rotate:
    lockCursor(CanvasCursors::rotate(ratio));
    break;
  case TransformDrag::Mode::Kind::move:
    lockCursor(duplicatesTransformOnDrag_ ? CanvasCursors::duplicate(ratio)
                                          : CanvasCursors::moveArrows(ratio));
    break;
  case TransformDrag::Mode::Kind::resize: {
    // The arrows come from the box's geometry, which is looked up again as the transform may have
    // just been opened; without one the plain arrow serves.
    const auto geometry = view_.transformOverlay().transformOverlayGeometry();
    lockCursor(geometry ? geometry->resizeCursor(mode.handle) : QCursor(Qt::ArrowCursor));
    break;
  }
  }
  view_.refreshFromSession();
}

/// `v` rounded to a whole number, halves away from zero.
static double whole(double v) {
  return std::round(v);
}

// Runs one step: copy if pending, then either set the corners of a distortion or compute, round
// and snap a placement. Needs transformDrag_ to be set, which drag() checks.
void TransformToolHandler::dragTransform(const Sample& sample, QPointF d) {
  TransformController& transform = session_.transform();
  // The first move of an Alt-drag copies the layers; the copies move on.
  if (duplicatesTransformOnDrag_) {
    // Cleared before copying, so a drag copies once however many steps follow. The base then
    // switches to the draft of the transform that is open after the copying.
    duplicatesTransformOnDrag_ = false;
    transform.duplicateLayers();
    if (const std::optional<TransformEdit>& edit = transform.transformEdit())
      transformDrag_->original = edit->draft;
  }
  const bool shift = sample.modifiers & Qt::ShiftModifier;
  // Corners come back only for a drag that distorts. Such a step ends here, without the rounding
  // and snapping below.
  if (const std::optional<DistortQuad> corners = transformDrag_->draggedCorners(shift, d)) {
    transform.setDistortCorners(*corners);
    view_.refreshFromSession();
    return;
  }
  const bool option = sample.modifiers & Qt::AltModifier;
  // Meta held during the drag keeps it from snapping.
  const bool snaps = !(sample.modifiers & Qt::MetaModifier);
  const bool ratioLocked = session_.toolSettings().locksTransformRatio();
  GuideController& guides = GuideController::of(session_);
  const double reach = guides.tolerance(GuideController::snapPoints);
  // The ids of the layers in the transform, for the snapping calls: the keys of a group's
  // originals, or the one layer of a single edit. Without a transform the set stays empty.
  QSet<QUuid> moving;
  if (const std::optional<TransformEdit>& edit = transform.transformEdit())
    moving = edit->group
                 ? QSet<QUuid>(edit->group->originals.keyBegin(), edit->group->originals.keyEnd())
                 : QSet<QUuid>{edit->layerID};
  const TransformDrag::Mode::Kind kind = transformDrag_->mode.kind;
  QPointF pointer = d;
  // A resize snaps the pointer before the placement is computed, so that ratio lock, Shift and Alt
  // still shape the result. A move snaps the finished placement further down.
  if (snaps && kind == TransformDrag::Mode::Kind::resize)
    pointer =
        guides.snapResizeHandlePoint(*transformDrag_, ratioLocked, shift, option, moving, d, reach);
  // Despite its name this call also places a move and a turn, as the drag carries its mode.
  LayerTransform placement = transformDrag_->resize(ratioLocked, shift, option, pointer);
  // Position, size and rotation go to whole numbers, and no side falls below 1. An origin x of
  // 10.5 becomes 11 and one of -2.5 becomes -3; a width of 0.3 rounds to 0 and is raised to 1.
  placement.origin = QPointF(whole(placement.origin.x()), whole(placement.origin.y()));
  placement.size = QSizeF(std::max(whole(placement.size.width()), 1.0),
                          std::max(whole(placement.size.height()), 1.0));
  placement.rotation = whole(placement.rotation);
  // Comes after the rounding, and its result is not rounded again.
  if (snaps && kind == TransformDrag::Mode::Kind::move)
    placement = guides.snapMovedTransform(placement, moving, reach);
  // Without this, pressing Meta in the middle of a drag would keep the snap guides of an earlier
  // step.
  if (!snaps)
    transform.snapGuides = {};
  transform.setTransformDraft(placement);
  view_.refreshFromSession();
}

// Stops only the drag and frees its cursor; the transform and its draft stay as the last step left
// them for the caller to settle.
void TransformToolHandler::endTransformDrag() {
  duplicatesTransformOnDrag_ = false;
  if (!transformDrag_)
    return;
  transformDrag_.reset();
  releaseDragCursor();
}

// False means that no gesture of this handler runs. While one does, the answer is true even for a
// step that is skipped, so the move still counts as taken.
bool TransformToolHandler::drag(const Sample& sample, QPointF v) {
  if (!transformDrag_ && !dragsGuide_ && !cropDrag_)
    return false;
  // Moved along before the step, because cursor() finds the crop handle under the pointer by
  // brushPointer_.
  view_.brushPointer_ = v;
  view_.updateBrushCursor();
  if (transformDrag_) {
    // A pointer with no finite document point skips this step, and the drag goes on with the next.
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      dragTransform(sample, *d);
    return true;
  }
  if (dragsGuide_) {
    GuideController& guides = GuideController::of(session_);
    // A guide moves along one axis, so the view point is reduced to a single coordinate.
    if (const std::optional<GuideDrag>& drag = session_.transform().guideDrag())
      if (const std::optional<double> at = guides.documentCoordinate(drag->axis, v);
          at && std::isfinite(*at))
        guides.moveGuideDrag(*at);
    return true;
  }
  if (cropDrag_) {
    // If the tool changes or the project gets busy, the steps are skipped but the drag stays
    // recorded until release or abandon.
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d) && cropDragGoesOn())
      dragCrop(*d, sample.modifiers);
    return true;
  }
  return true;
}

bool TransformToolHandler::cropDragGoesOn() const {
  return session_.toolSettings().tool() == NavigationTool::crop &&
         !session_.busyState().isProjectBusy();
}

void TransformToolHandler::release(const Sample& sample) {
  if (transformDrag_) {
    // A drag's transform ends with it unless it stays open for its handles.
    transformDrag_.reset();
    // An Alt press let go without a move has copied nothing, and its pending copy ends here.
    duplicatesTransformOnDrag_ = false;
    TransformController& transform = session_.transform();
    if (transform.transformEdit() && !transform.transformEdit()->persistent)
      transform.commitTransform();
    view_.refreshFromSession();
  }
  if (dragsGuide_) {
    // Released over a ruler (left of or above the canvas), the guide goes.
    dragsGuide_ = false;
    // View coordinates start at the canvas corner, so an x of -3 lies over the left ruler. With
    // the rulers hidden the same point does not count as over one.
    const bool overRuler =
        session_.viewport().showsRulers() && (sample.position.x() < 0 || sample.position.y() < 0);
    GuideController::of(session_).endGuideDrag(overRuler);
  }
  if (cropDrag_) {
    cropDrag_.reset();
    // The snap guides belong to the drag and go with it.
    session_.transform().snapGuides = {};
    view_.update();
  }
}

void TransformToolHandler::abandon() {
  // A transform drag whose keyboard went away goes back to where it began;
  // a transform opened by the drag alone goes with it.
  duplicatesTransformOnDrag_ = false;
  if (transformDrag_) {
    TransformController& transform = session_.transform();
    // Copied out before the reset, since the starting draft and corners are still needed below.
    const TransformDrag drag = *transformDrag_;
    transformDrag_.reset();
    if (transform.transformEdit()) {
      transform.setTransformDraft(drag.original);
      // Corners go back only if the drag began with some and the transform still has them.
      if (drag.originalCorners && transform.transformEdit()->corners)
        transform.setDistortCorners(*drag.originalCorners);
      if (!transform.transformEdit()->persistent)
        transform.cancelTransform();
    }
  }
  if (dragsGuide_) {
    dragsGuide_ = false;
    GuideController::of(session_).cancelGuideDrag();
  }
  // The crop drag just stops; unlike a transform, the rectangle is not put back here.
  cropDrag_.reset();
}

bool TransformToolHandler::hasGesture() const {
  return transformDrag_ || cropDrag_ || dragsGuide_;
}

// An empty result means that this handler has no cursor to offer. The crop branch goes by the
// view's brushPointer_, the move branch by `at`.
std::optional<QCursor> TransformToolHandler::cursor(const std::optional<QPointF>& at,
                                                    Qt::KeyboardModifiers held) const {
  const NavigationTool tool = session_.toolSettings().tool();
  if (tool == NavigationTool::crop && view_.brushPointer_) {
    // Over a crop handle, the resize arrows of its direction; corners first.
    static constexpr Qt::CursorShape resize[] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    // The index picks the shape, so it must lie in 0 to 7; opposite handles share one, as 1 and 5
    // both give the vertical arrows. Each region is cut to the view's rectangle, so a part outside
    // it does not count.
    for (const auto& [index, area] : view_.transformOverlay().cropHandleRegions())
      if ((area & QRectF(view_.rect())).contains(*view_.brushPointer_))
        return QCursor(resize[index]);
  }
  if (tool == NavigationTool::move && at)
    return moveToolCursor(*at, held);
  return std::nullopt;
}

// Tests handle, guide and layer in the order pressMoveTool does, so the cursor matches what the
// press would take.
QCursor TransformToolHandler::moveToolCursor(QPointF at, Qt::KeyboardModifiers held) const {
  // While the project is busy a press would do nothing.
  if (session_.busyState().isProjectBusy() || session_.imports().isImporting())
    return QCursor(Qt::ArrowCursor);
  if (const std::optional<QCursor> handle = transformHandleCursor(at, held))
    return *handle;
  // Over a guide that can be grabbed, the arrows it moves along.
  if (GuideController::of(session_).canEditGuides())
    if (const std::optional<CanvasGuide> guide =
            GuideController::of(session_).guideAt(at, GuideController::guideHitPoints))
      return QCursor(guide->axis == CanvasGuide::Axis::vertical ? Qt::SizeHorCursor
                                                                : Qt::SizeVerCursor);
  // Where a press would move nothing, the plain arrow.
  const std::optional<CanvasDocument>& document = session_.document();
  // The document is tested first because its size is needed to turn `at` into a document point.
  if (!document || !autoSelectTarget(session_, held & Qt::ControlModifier, held & Qt::ShiftModifier,
                                     session_.viewport().viewport().documentPoint(
                                         at, document->width, document->height)))
    return QCursor(Qt::ArrowCursor);
  // Alt copies what the drag moves.
  const double ratio = view_.devicePixelRatioF();
  return held & Qt::AltModifier ? CanvasCursors::duplicate(ratio)
                                : CanvasCursors::moveArrows(ratio);
}

std::optional<QCursor>
TransformToolHandler::transformHandleCursor(QPointF at, Qt::KeyboardModifiers held) const {
  const std::optional<TransformOverlayGeometry> geometry =
      view_.transformOverlay().transformOverlayGeometry();
  if (!geometry)
    return std::nullopt;
  const std::optional<TransformDrag::Mode> hit = geometry->hitTest(at);
  if (!hit)
    return std::nullopt;
  // Tested before the distortion, so Ctrl does not change the cursor over the knob.
  if (hit->kind == TransformDrag::Mode::Kind::rotate)
    return CanvasCursors::rotate(view_.devicePixelRatioF());
  // A corner of a distortion, or one Ctrl would distort, moves freely.
  const std::optional<TransformEdit>& edit = session_.transform().transformEdit();
  if ((edit && edit->corners) || held & Qt::ControlModifier)
    return CanvasCursors::distort(view_.devicePixelRatioF());
  return geometry->resizeCursor(hit->handle);
}

} // namespace velmora
