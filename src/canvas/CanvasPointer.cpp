#include "canvas/CanvasPointer.h"

#include "model/layers/EditableText.h"
#include "session/adjustments/HueSaturationController.h"

#include "canvas/AutoscrollVelocity.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "canvas/LayerAutoSelect.h"
#include "canvas/TransformOverlay.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/LayerOrder.h"
#include "model/transform/DistortQuad.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/LevelsController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/PixelMoveController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ShapeController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace velmora {

/// A zoom-tool press stays a click until the pointer travels this far, in view points.
static constexpr double zoomDeadZone = 3;
/// View points of scrub that double (rightwards) or halve (leftwards) the zoom.
static constexpr double zoomScrubDoubling = 100;
/// The autoscroll's tick: 60 a second.
static constexpr int autoscrollInterval = 1000 / 60;
/// A polygonal lasso closes on a click this near its first corner, in view points.
static constexpr double polygonCloseDistance = 8;

static bool isFinite(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

static bool isMarquee(const std::optional<LassoDraft>& draft) {
  return draft && (draft->kind == LassoKind::rectangle || draft->kind == LassoKind::ellipse);
}

CanvasPointer::CanvasPointer(CanvasView& view) : view_(view), session_(view.session()) {}

CanvasPointer::~CanvasPointer() {
  delete autoscroll_;
}

bool CanvasPointer::hasGesture() const {
  return zoomDrag_ || gradientDrag_ || filterHandleDrag_ || transformDrag_ || cropDrag_ ||
         dragsGuide_ || lastDragPoint_ || dragCursor_ || autoscroll_ || view_.samplingColor_ ||
         selectionMoveStart_ || pixelMoveStart_ || marqueePointer_ || hueTargetStart_;
}

bool CanvasPointer::autoscrolls() const {
  return autoscroll_ && autoscroll_->isActive();
}

std::optional<QPointF> CanvasPointer::documentPoint(QPointF v) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  return session_.viewport().viewport().documentPoint(v, document->width, document->height);
}

void CanvasPointer::press(const Sample& sample) {
  down_ = true;
  lastRoute_ = PointerRoute::none;
  lastPressure_ = sample.pressure;
  // A press on the canvas deselects a layer-effect row, even when it is then refused.
  session_.effects().setEffectSelection(std::nullopt);
  view_.optionHeld_ = sample.modifiers & Qt::AltModifier;
  view_.setFocus(Qt::MouseFocusReason);
  if (!session_.document() || session_.busyState().isProjectBusy() ||
      session_.imports().isImporting())
    return;
  const QPointF v = sample.position;
  const std::optional<QPointF> d = documentPoint(v);
  if (!isFinite(v) || !d || !isFinite(*d))
    return;
  const bool space = view_.spaceHeld_;
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();

  // A pending filter's sampling modes and handles take the press first; they
  // come with the filter engine and its dialogs.
  if (const std::shared_ptr<FilterEdit>& filter = session_.adjustmentEdits().filterEdit();
      filter && filter->kind == FilterKind::cameraRaw && !space) {
    const bool eyedropper =
        filter->samplesWhiteBalance || filter->samplesPointColor || filter->samplesDefringe;
    if (session_.filters().pressCameraRaw(*d)) {
      lastRoute_ = PointerRoute::cameraRaw;
      if (eyedropper)
        emit view_.panelWanted(CanvasPanel::filter);
      return;
    }
  }
  if (const std::shared_ptr<LevelsEdit>& levels = session_.adjustmentEdits().levels();
      levels && !space) {
    // An armed eyedropper of Levels samples here, whatever the tool;
    // without one only the hand and zoom tools keep working.
    if (levels->sampleMode) {
      lastRoute_ = PointerRoute::levels;
      session_.levelsAdjustment().sampleLevels(*d);
      emit view_.panelWanted(CanvasPanel::levels);
      return;
    }
    if (tool != NavigationTool::hand && tool != NavigationTool::zoom) {
      lastRoute_ = PointerRoute::levels;
      return;
    }
  }
  if (session_.selectionEdits().colorRange() && !space) {
    lastRoute_ = PointerRoute::colorRange;
    session_.colorRangeSelection().sampleColorRange(sample.modifiers & Qt::ShiftModifier,
                                                    sample.modifiers & Qt::AltModifier, *d);
    emit view_.panelWanted(CanvasPanel::colorRange);
    return;
  }
  if (view_.isSampling() && !space) {
    const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
    const bool eyedropper = picker || (view_.isEyedropperActive() && !tools.hueSampleMode());
    lastRoute_ = eyedropper ? PointerRoute::colorSample : PointerRoute::hueSample;
    if (!eyedropper) {
      // A Hue/Saturation sample mode takes the clicked colour into its range.
      if (tools.hueSampleMode()) {
        session_.hueSaturationEdits().sampleHueRange(*d);
        emit view_.panelWanted(CanvasPanel::adjustment);
      }
      return;
    }
    // The ring's lower half keeps the colour from before the press.
    const BrushSettings& brush = tools.brushSettings();
    view_.samplingOriginal_ =
        picker ? picker->pickedColor() : PaletteColor{brush.red, brush.green, brush.blue};
    view_.samplingColor_ = true;
    view_.beginColorSample(v);
    return;
  }
  if (tools.hueTargeting() && !space) {
    lastRoute_ = PointerRoute::hueTarget;
    // The drag counts view points from the press; a refused press starts none.
    if (session_.hueSaturationEdits().beginHueTargetDrag(*d)) {
      hueTargetStart_ = v;
      lockCursor(QCursor(Qt::SizeHorCursor));
    }
    return;
  }
  // An open progressive blur takes the press for its line, a radial RGB
  // split for its centre, whatever painting or selection tool is chosen.
  if (!space && tool != NavigationTool::hand && tool != NavigationTool::zoom &&
      pressFilterHandles(v, *d)) {
    lastRoute_ = PointerRoute::filter;
    return;
  }
  if (!space && tool != NavigationTool::hand) {
    pressTool(sample, v, *d);
    return;
  }
  lastRoute_ = PointerRoute::pan;
  lastDragPoint_ = v;
  lockCursor(QCursor(Qt::ClosedHandCursor));
}

void CanvasPointer::pressTool(const Sample& sample, QPointF v, QPointF d) {
  ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  if (isBrushTool(tool)) {
    PaintController& paint = session_.paint();
    if (tool == NavigationTool::cloneStamp && (sample.modifiers & Qt::AltModifier)) {
      lastRoute_ = PointerRoute::cloneSource;
      paint.setCloneSource(d);
      view_.updateBrushCursor();
      return;
    }
    // Every painting tool's stroke starts here; Shift draws a straight line
    // on from where the last stroke on this target ended.
    lastRoute_ = PointerRoute::brushStroke;
    view_.brushPointer_ = v;
    const std::optional<QPointF> lineStart =
        (sample.modifiers & Qt::ShiftModifier) ? paint.straightLineStart() : std::nullopt;
    if (lineStart) {
      paint.beginStroke(*lineStart, sample.pressure);
      paint.continueStroke(d, sample.pressure);
    } else {
      paint.beginStroke(d, sample.pressure);
    }
    // A Shift held from the press keeps the drag to one axis through it.
    brushAxisAnchor_ = (sample.modifiers & Qt::ShiftModifier) ? std::optional(d) : std::nullopt;
    brushAxisHorizontal_.reset();
    brushLastPixel_ = d;
    view_.refreshFromSession();
    return;
  }
  if (isSelectionTool(tool)) {
    lastRoute_ = PointerRoute::selection;
    pressSelectionTool(sample, v, d);
    view_.resetCursor();
    return;
  }
  switch (tool) {
  case NavigationTool::gradient:
    lastRoute_ = PointerRoute::gradient;
    pressGradient(v, d);
    return;
  case NavigationTool::type:
    lastRoute_ = PointerRoute::type;
    pressTypeTool(v, d);
    return;
  case NavigationTool::shape:
    lastRoute_ = PointerRoute::shape;
    session_.shapes().beginShapeDraft(d);
    view_.refreshFromSession();
    return;
  case NavigationTool::crop:
    lastRoute_ = PointerRoute::crop;
    pressCrop(sample, d);
    return;
  case NavigationTool::move:
    lastRoute_ = PointerRoute::move;
    pressMoveTool(sample, d);
    return;
  case NavigationTool::zoom:
    lastRoute_ = PointerRoute::zoom;
    zoomDrag_ = ZoomDrag{v, session_.viewport().viewport().zoom, false, v.x(), !view_.optionHeld_};
    view_.resetCursor();
    return;
  default:
    lastRoute_ = PointerRoute::idle;
    return;
  }
}

void CanvasPointer::pressCrop(const Sample& sample, QPointF d) {
  std::optional<int> handle;
  for (const auto& [index, area] : view_.transformOverlay().cropHandleRegions())
    if (area.contains(sample.position)) {
      handle = index;
      break;
    }
  const auto started = CropController::of(session_).beginCropDrag(d, handle);
  if (!started)
    return;
  cropDrag_ = started->first;
  cropSnap_ = started->second;
  cropPointer_ = d;
  view_.update();
}

void CanvasPointer::dragCrop(QPointF d, Qt::KeyboardModifiers modifiers) {
  cropPointer_ = d;
  CropController::of(session_).dragCrop(*cropDrag_, cropSnap_, d, modifiers & Qt::AltModifier,
                                        modifiers & Qt::MetaModifier);
  view_.update();
}

void CanvasPointer::modifiersChanged(Qt::KeyboardModifiers modifiers) {
  if (!down_)
    return;
  if (cropDrag_)
    dragCrop(cropPointer_, modifiers);
  // A marquee being drawn squares (or stops squaring) without a pointer move.
  if (marqueePointer_ && !lastDragPoint_ && isMarquee(session_.selectionEdits().lassoDraft()) &&
      modifiers != dragModifiers_) {
    dragMarquee(*marqueePointer_, modifiers);
    view_.refreshFromSession();
  }
}

bool CanvasPointer::pressFilterHandles(QPointF v, QPointF d) {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!edit || !document)
    return false;
  FilterController& filters = session_.filters();
  const FilterSettings& settings = edit->settings;
  if (edit->kind == FilterKind::progressiveBlur) {
    if (settings.progressiveStart && settings.progressiveEnd) {
      const CanvasViewport& viewport = session_.viewport().viewport();
      const auto near = [&](QPointF handle) {
        const QPointF at = viewport.viewPoint(handle, document->width, document->height);
        return std::hypot(at.x() - v.x(), at.y() - v.y()) <= gradientHandleReach;
      };
      if (near(*settings.progressiveEnd)) {
        filterHandleDrag_ = FilterHandle::progressiveEnd;
        return true;
      }
      if (near(*settings.progressiveStart)) {
        filterHandleDrag_ = FilterHandle::progressiveStart;
        return true;
      }
    }
    // A new line: both points at the press, the drag pulls the end out.
    filters.setProgressiveBlurHandles(d, d);
    filterHandleDrag_ = FilterHandle::progressiveEnd;
    return true;
  }
  if (edit->kind == FilterKind::rgbSplit && settings.rgbSplitRadial) {
    filters.moveRGBSplitCenter(d);
    filterHandleDrag_ = FilterHandle::rgbSplitCenter;
    return true;
  }
  if (edit->kind == FilterKind::volumetricLight) {
    filters.moveVolumetricLight(d);
    filterHandleDrag_ = FilterHandle::volumetricLight;
    return true;
  }
  return false;
}

void CanvasPointer::dragFilterHandle(QPointF d, bool shift) {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  if (!edit || !filterHandleDrag_)
    return;
  const FilterSettings& settings = edit->settings;
  FilterController& filters = session_.filters();
  // With Shift the dragged end keeps to multiples of 45° about the other,
  // at the pointer's distance, when the other is placed.
  const auto constrained = [shift, d](const std::optional<QPointF>& other) {
    return shift && other ? GradientController::snappedHandle(*other, d) : d;
  };
  switch (*filterHandleDrag_) {
  case FilterHandle::progressiveStart: {
    const QPointF start = constrained(settings.progressiveEnd);
    filters.setProgressiveBlurHandles(start, settings.progressiveEnd.value_or(start));
    break;
  }
  case FilterHandle::progressiveEnd: {
    const QPointF end = constrained(settings.progressiveStart);
    filters.setProgressiveBlurHandles(settings.progressiveStart.value_or(end), end);
    break;
  }
  case FilterHandle::rgbSplitCenter:
    filters.moveRGBSplitCenter(d);
    break;
  case FilterHandle::volumetricLight:
    filters.moveVolumetricLight(d);
    break;
  }
}

void CanvasPointer::pressGradient(QPointF v, QPointF d) {
  GradientController& gradient = session_.gradient();
  const std::optional<CanvasDocument>& document = session_.document();
  if (const std::shared_ptr<GradientEdit>& edit = gradient.gradientEdit(); edit && document) {
    const CanvasViewport& viewport = session_.viewport().viewport();
    const auto near = [&](QPointF handle) {
      const QPointF at = viewport.viewPoint(handle, document->width, document->height);
      return std::hypot(at.x() - v.x(), at.y() - v.y()) <= gradientHandleReach;
    };
    if (near(edit->end)) {
      gradientDrag_ = GradientHandle::end;
      return;
    }
    if (near(edit->start)) {
      gradientDrag_ = GradientHandle::start;
      return;
    }
  }
  gradient.beginGradient(d);
  if (gradient.gradientEdit())
    gradientDrag_ = GradientHandle::end;
}

void CanvasPointer::pressSelectionTool(const Sample& sample, QPointF v, QPointF d) {
  SelectionController& selection = session_.selection();
  SelectionEditController& edits = session_.selectionEdits();
  const NavigationTool tool = session_.toolSettings().tool();
  const bool shift = sample.modifiers & Qt::ShiftModifier;
  const bool option = sample.modifiers & Qt::AltModifier;
  const SelectionMode mode = selection.selectionModeForClick(shift, option);
  // A polygonal lasso takes one corner a click; a click near its first
  // corner, once it has three, or a double click closes it.
  if (const std::optional<LassoDraft>& draft = edits.lassoDraft();
      draft && draft->kind == LassoKind::polygonal) {
    const std::optional<CanvasDocument>& document = session_.document();
    const QPointF first = session_.viewport().viewport().viewPoint(
        draft->points.constFirst(), document->width, document->height);
    const QPointF gap = v - first;
    if (draft->points.size() >= 3 && std::hypot(gap.x(), gap.y()) <= polygonCloseDistance) {
      selection.commitLassoDraft();
    } else {
      selection.addLassoPoint(d);
      if (sample.clickCount >= 2)
        selection.commitLassoDraft();
    }
    view_.refreshFromSession();
    return;
  }
  // A Ctrl-press inside the selection drags its pixels (with Alt too, a
  // copy of them); outside it, it starts a new selection like any press.
  if ((sample.modifiers & Qt::ControlModifier) && selection.selectionContains(d)) {
    if (session_.pixelMoves().beginPixelMove(option))
      pixelMoveStart_ = d;
    else
      QApplication::beep();
    view_.refreshFromSession();
    return;
  }
  // A plain press inside the selection drags its outline; when the outline
  // cannot move, the press starts a new selection instead.
  if (!shift && !option && mode == SelectionMode::replace && selection.selectionContains(d) &&
      selection.beginSelectionMove()) {
    selectionMoveStart_ = d;
    return;
  }
  // A wand click selects by colour, or in object mode the object under it.
  if (tool == NavigationTool::wand) {
    if (session_.toolSettings().wandMode() == WandMode::wand)
      session_.smartSelection().magicWand(d, mode);
    else
      session_.smartSelection().objectSelection(d, mode);
    return;
  }
  // A marquee's corners snap like every point the pointer places.
  const bool marquee = tool == NavigationTool::marquee;
  marqueeMove_.reset();
  selection.beginLassoDraft(mode, marquee ? snappedMarqueePoint(d, sample.modifiers) : d);
  if (isMarquee(edits.lassoDraft())) {
    marqueePointer_ = d;
    dragModifiers_ = sample.modifiers;
    marqueeSquareArmed_ = !shift;
  }
  view_.refreshFromSession();
}

QPointF CanvasPointer::snappedMarqueePoint(QPointF d, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::MetaModifier) {
    session_.transform().snapGuides = {};
    return d;
  }
  GuideController& guides = GuideController::of(session_);
  return guides.snapPoint(d, guides.tolerance(GuideController::snapPoints));
}

void CanvasPointer::dragMarquee(QPointF d, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (!shift)
    marqueeSquareArmed_ = true;
  dragModifiers_ = modifiers;
  SelectionController& selection = session_.selection();
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (view_.spaceHeld_ && draft && draft->anchor && !draft->points.isEmpty()) {
    // With Space the whole marquee moves by whole pixels and keeps its size.
    if (!marqueeMove_) {
      const QRectF box = QPolygonF(draft->points).boundingRect();
      const QPointF anchor = *draft->anchor;
      const QPointF far(anchor.x() == box.left() ? box.right() : box.left(),
                        anchor.y() == box.top() ? box.bottom() : box.top());
      marqueeMove_ = MarqueeMove{marqueePointer_.value_or(d), anchor, far - anchor};
    }
    session_.transform().snapGuides = {};
    const QPointF moved = d + marqueeMove_->anchor - marqueeMove_->pointer;
    const QPointF anchor(std::round(moved.x()), std::round(moved.y()));
    selection.moveMarqueeAnchor(anchor);
    selection.updateMarqueeDraft(false, anchor + marqueeMove_->extent);
    marqueePointer_ = d;
    return;
  }
  // Letting Space go resizes again from the moved anchor.
  marqueeMove_.reset();
  selection.updateMarqueeDraft(shift && marqueeSquareArmed_, snappedMarqueePoint(d, modifiers));
  marqueePointer_ = d;
}

void CanvasPointer::dragSelectionMove(QPointF v, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPointF> d = documentPoint(v);
  if (!selectionMoveStart_ || !d || !isFinite(*d))
    return;
  dragModifiers_ = modifiers;
  // The offset is from where the drag began, never summed up; with Shift
  // along one axis, which alone may snap. Meta keeps it from snapping.
  QPointF offset = *d - *selectionMoveStart_;
  bool snapsX = true, snapsY = true;
  if (modifiers & Qt::ShiftModifier) {
    if (std::fabs(offset.y()) <= std::fabs(offset.x())) {
      offset.setY(0);
      snapsY = false;
    } else {
      offset.setX(0);
      snapsX = false;
    }
  }
  GuideController& guides = GuideController::of(session_);
  if (modifiers & Qt::MetaModifier)
    session_.transform().snapGuides = {};
  else
    offset = guides.snapSelectionMove(offset, snapsX, snapsY,
                                      guides.tolerance(GuideController::snapPoints));
  session_.selection().moveSelection(offset.x(), offset.y());
}

bool CanvasPointer::dragSelection(const Sample& sample, QPointF v) {
  if (lastRoute_ != PointerRoute::selection || lastDragPoint_)
    return false;
  const std::optional<QPointF> d = documentPoint(v);
  if (!d || !isFinite(*d))
    return true;
  SelectionController& selection = session_.selection();
  if (pixelMoveStart_) {
    // With Shift only the longer leg of the offset counts.
    QPointF offset = *d - *pixelMoveStart_;
    if (sample.modifiers & Qt::ShiftModifier) {
      if (std::fabs(offset.x()) >= std::fabs(offset.y()))
        offset.setY(0);
      else
        offset.setX(0);
    }
    session_.pixelMoves().setPixelMoveOffset(offset.x(), offset.y());
    view_.refreshFromSession();
    return true;
  }
  if (selectionMoveStart_) {
    // Near the view's edge the view scrolls and the outline travels on.
    dragSelectionMove(v, sample.modifiers);
    updateAutoscroll(v);
    view_.refreshFromSession();
    return true;
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (!draft)
    return false;
  if (isMarquee(draft)) {
    dragMarquee(*d, sample.modifiers);
    updateAutoscroll(v);
  } else if (draft->kind == LassoKind::freehand) {
    selection.addLassoPoint(*d);
  } else {
    // The rubber band from the last corner follows the pointer.
    LassoDraft moved = *draft;
    moved.cursor = *d;
    session_.selectionEdits().setLassoDraft(std::move(moved));
  }
  view_.refreshFromSession();
  return true;
}

void CanvasPointer::releaseSelection(const Sample& sample) {
  SelectionController& selection = session_.selection();
  if (pixelMoveStart_) {
    pixelMoveStart_.reset();
    QPointer<CanvasView> view(&view_);
    session_.pixelMoves().commitPixelMove([view] {
      if (view)
        view->refreshFromSession();
    });
    return;
  }
  if (selectionMoveStart_) {
    const QPointF start = *selectionMoveStart_;
    selectionMoveStart_.reset();
    const std::optional<CanvasDocument>& document = session_.document();
    const bool unchanged =
        document && document->selection == session_.selectionEdits().selectionMoveOrigin;
    selection.endSelectionMove();
    // A click that moved nothing: the wand selects anew at the point (the
    // object under it in object mode), the marquee and lasso deselect.
    if (unchanged) {
      if (session_.toolSettings().tool() != NavigationTool::wand)
        selection.deselect();
      else if (session_.toolSettings().wandMode() == WandMode::wand)
        session_.smartSelection().magicWand(start, SelectionMode::replace);
      else
        session_.smartSelection().objectSelection(start, SelectionMode::replace);
    }
    view_.refreshFromSession();
    return;
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (!draft || draft->kind == LassoKind::polygonal) {
    marqueePointer_.reset();
    marqueeMove_.reset();
    return;
  }
  const std::optional<QPointF> d = documentPoint(sample.position);
  if (isMarquee(draft)) {
    if (d && isFinite(*d) && !view_.spaceHeld_)
      dragMarquee(*d, sample.modifiers);
  } else if (d && isFinite(*d)) {
    selection.addLassoPoint(*d);
  }
  marqueePointer_.reset();
  marqueeMove_.reset();
  selection.commitLassoDraft();
  view_.refreshFromSession();
}

/// The topmost layer that is visible (with every enclosing folder), still
/// editable text and whose turned rectangle holds the document point `d`.
static std::optional<QUuid> editableTextAt(const CanvasDocument& document, QPointF d) {
  const QSet<QUuid> visible = LayerOrder::resolve(document.layers).visible;
  for (qsizetype i = document.layers.size() - 1; i >= 0; --i) {
    const ImageLayer& layer = document.layers[i];
    if (visible.contains(layer.id) && editableText(layer) && layer.transform.contains(d))
      return layer.id;
  }
  return std::nullopt;
}

void CanvasPointer::pressTypeTool(QPointF v, QPointF d) {
  TextDraftController& texts = session_.textDrafts();
  // An open draft is committed first; a refused commit ends the press.
  if (const std::optional<TextDraft> open = texts.textDraft())
    if (!texts.commitTextDraft(*open))
      return;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  if (const std::optional<QUuid> text = editableTextAt(*document, d)) {
    session_.layerSelection().activateLayer(*text);
    texts.beginEditingActiveText();
    view_.syncInlineTextEditor();
    if (InlineTextEditor* editor = view_.inlineTextEditor())
      editor->placeCaret(v);
    view_.update();
    return;
  }
  view_.textBoxAnchor_ = d;
  view_.textBoxRect_ = QRectF(d, QSizeF(0, 0));
  view_.update();
}

void CanvasPointer::pressMoveTool(const Sample& sample, QPointF d) {
  const bool transforming = session_.transform().transformEdit().has_value();
  // A running transform keeps taking presses while other editing is blocked.
  if (!transforming && !session_.canBeginEdit())
    return;
  // A press on the transform box's handles resizes, distorts or turns it; a
  // press on a guide drags the guide.
  if (const auto geometry = view_.transformOverlay().transformOverlayGeometry())
    if (const std::optional<TransformDrag::Mode> hit = geometry->hitTest(sample.position)) {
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
  if (target->selects) {
    LayerSelectionController& layers = session_.layerSelection();
    if (command && shift)
      layers.toggleLayerSelection(target->layerID);
    else
      layers.activateLayer(target->layerID);
  }
  // Moving, or with Alt copying, what is chosen now.
  duplicatesTransformOnDrag_ = sample.modifiers & Qt::AltModifier;
  startTransformDrag(sample, d, TransformDrag::Mode::move());
}

void CanvasPointer::startTransformDrag(const Sample& sample, QPointF d, TransformDrag::Mode mode) {
  TransformController& transform = session_.transform();
  // A transform typed into the option bar's fields ends before a drag.
  if (transform.transformEdit() && transform.transformEdit()->fromFields)
    transform.commitTransform();
  if (!transform.transformEdit())
    transform.beginTransform(false);
  if (mode.kind == TransformDrag::Mode::Kind::resize) {
    const std::optional<TransformEdit>& edit = transform.transformEdit();
    if ((sample.modifiers & Qt::ControlModifier) || (edit && edit->corners)) {
      transform.beginDistort();
      if (transform.transformEdit() && transform.transformEdit()->corners)
        mode = TransformDrag::Mode::distort(mode.handle);
    }
  }
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  if (!edit) {
    duplicatesTransformOnDrag_ = false;
    return;
  }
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

void CanvasPointer::dragTransform(const Sample& sample, QPointF d) {
  TransformController& transform = session_.transform();
  // The first move of an Alt-drag copies the layers; the copies move on.
  if (duplicatesTransformOnDrag_) {
    duplicatesTransformOnDrag_ = false;
    transform.duplicateLayers();
    if (const std::optional<TransformEdit>& edit = transform.transformEdit())
      transformDrag_->original = edit->draft;
  }
  const bool shift = sample.modifiers & Qt::ShiftModifier;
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
  QSet<QUuid> moving;
  if (const std::optional<TransformEdit>& edit = transform.transformEdit())
    moving = edit->group
                 ? QSet<QUuid>(edit->group->originals.keyBegin(), edit->group->originals.keyEnd())
                 : QSet<QUuid>{edit->layerID};
  const TransformDrag::Mode::Kind kind = transformDrag_->mode.kind;
  QPointF pointer = d;
  if (snaps && kind == TransformDrag::Mode::Kind::resize)
    pointer =
        guides.snapResizeHandlePoint(*transformDrag_, ratioLocked, shift, option, moving, d, reach);
  LayerTransform placement = transformDrag_->resize(ratioLocked, shift, option, pointer);
  placement.origin = QPointF(whole(placement.origin.x()), whole(placement.origin.y()));
  placement.size = QSizeF(std::max(whole(placement.size.width()), 1.0),
                          std::max(whole(placement.size.height()), 1.0));
  placement.rotation = whole(placement.rotation);
  if (snaps && kind == TransformDrag::Mode::Kind::move)
    placement = guides.snapMovedTransform(placement, moving, reach);
  if (!snaps)
    transform.snapGuides = {};
  transform.setTransformDraft(placement);
  view_.refreshFromSession();
}

void CanvasPointer::endTransformDrag() {
  duplicatesTransformOnDrag_ = false;
  if (!transformDrag_)
    return;
  transformDrag_.reset();
  releaseDragCursor();
}

void CanvasPointer::drag(const Sample& sample) {
  if (!down_)
    return;
  if (sample.pressure)
    lastPressure_ = sample.pressure;
  if (!session_.document())
    return;
  const QPointF v = sample.position;
  if (!isFinite(v))
    return;
  if (zoomDrag_) {
    scrubZoom(v);
    return;
  }
  if (view_.samplingColor_) {
    view_.beginColorSample(v);
    return;
  }
  if (lastRoute_ == PointerRoute::cameraRaw) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.filters().dragCameraRaw(*d);
    return;
  }
  if (lastRoute_ == PointerRoute::filter) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      dragFilterHandle(*d, sample.modifiers & Qt::ShiftModifier);
    return;
  }
  if (hueTargetStart_) {
    session_.hueSaturationEdits().updateHueTargetDrag(sample.modifiers & Qt::ControlModifier,
                                                      v.x() - hueTargetStart_->x());
    return;
  }
  if (dragSelection(sample, v))
    return;
  if (gradientDrag_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.gradient().moveHandle(*gradientDrag_ == GradientHandle::end, *d,
                                     sample.modifiers & Qt::ShiftModifier);
    return;
  }
  if (lastRoute_ == PointerRoute::type && view_.textBoxAnchor_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d)) {
      const QPointF anchor = *view_.textBoxAnchor_;
      const QPointF q(std::round(d->x()), std::round(d->y()));
      view_.textBoxRect_ = QRectF(std::min(q.x(), anchor.x()), std::min(q.y(), anchor.y()),
                                  std::abs(q.x() - anchor.x()), std::abs(q.y() - anchor.y()));
      view_.update();
    }
    return;
  }
  if (lastRoute_ == PointerRoute::shape && session_.textDrafts().shapeDraft()) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.shapes().updateShapeDraft(sample.modifiers & Qt::ShiftModifier,
                                         sample.modifiers & Qt::AltModifier, *d);
    view_.refreshFromSession();
    return;
  }
  view_.brushPointer_ = v;
  // While the project is busy the stroke takes no points: the pointer's
  // path meanwhile is left out, and the Shift axis lock stays as it was.
  if (lastRoute_ == PointerRoute::brushStroke && !session_.busyState().isProjectBusy())
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.paint().continueStroke(
          axisLockedStrokePoint(*d, sample.modifiers & Qt::ShiftModifier), sample.pressure);
  view_.updateBrushCursor();
  if (transformDrag_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      dragTransform(sample, *d);
    return;
  }
  if (dragsGuide_) {
    GuideController& guides = GuideController::of(session_);
    if (const std::optional<GuideDrag>& drag = session_.transform().guideDrag())
      if (const std::optional<double> at = guides.documentCoordinate(drag->axis, v);
          at && std::isfinite(*at))
        guides.moveGuideDrag(*at);
    return;
  }
  if (cropDrag_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      dragCrop(*d, sample.modifiers);
    return;
  }
  pan(v);
}

QPointF CanvasPointer::axisLockedStrokePoint(QPointF d, bool shift) {
  // Within this many document pixels of where Shift took hold the axis is
  // not chosen yet and the stroke waits there.
  static constexpr double axisDeadZone = 3;
  if (!shift) {
    // Letting Shift go frees the stroke; pressing it again starts a new
    // axis at the last point fed.
    brushAxisAnchor_.reset();
    brushAxisHorizontal_.reset();
    brushLastPixel_ = d;
    return d;
  }
  if (!brushAxisAnchor_) {
    brushAxisAnchor_ = brushLastPixel_.value_or(d);
    brushAxisHorizontal_.reset();
  }
  const QPointF anchor = *brushAxisAnchor_;
  const QPointF away = d - anchor;
  QPointF point = d;
  if (!brushAxisHorizontal_) {
    if (std::hypot(away.x(), away.y()) < axisDeadZone)
      point = anchor;
    else // Equal legs go horizontally.
      brushAxisHorizontal_ = std::fabs(away.y()) <= std::fabs(away.x());
  }
  if (brushAxisHorizontal_)
    point = *brushAxisHorizontal_ ? QPointF(d.x(), anchor.y()) : QPointF(anchor.x(), d.y());
  brushLastPixel_ = point;
  return point;
}

void CanvasPointer::scrubZoom(QPointF v) {
  ZoomDrag& scrub = *zoomDrag_;
  const double dx = v.x() - scrub.start.x();
  if (std::abs(dx) < zoomDeadZone && !scrub.moved) {
    scrub.lastX = v.x();
    return;
  }
  if (v.x() != scrub.lastX)
    scrub.zoomingIn = v.x() > scrub.lastX;
  scrub.moved = true;
  scrub.lastX = v.x();
  session_.viewport().setZoom(scrub.zoom * std::exp2(dx / zoomScrubDoubling), scrub.start);
  view_.resetCursor();
}

void CanvasPointer::pan(QPointF v) {
  if (!lastDragPoint_)
    return;
  view_.panBy(v - *lastDragPoint_);
  lastDragPoint_ = v;
  view_.redrawRulers();
}

void CanvasPointer::release(const Sample& sample) {
  if (!down_)
    return;
  down_ = false;
  stopAutoscroll();
  // A guide being drawn is finished and a targeted drag ends.
  session_.filters().releaseCameraRaw();
  filterHandleDrag_.reset();
  if (lastRoute_ == PointerRoute::cameraRaw)
    return;
  // The filter's dialog takes the keyboard back once its point is placed.
  if (lastRoute_ == PointerRoute::filter) {
    emit view_.panelWanted(CanvasPanel::filter);
    return;
  }
  if (zoomDrag_) {
    const ZoomDrag scrub = *zoomDrag_;
    zoomDrag_.reset();
    const bool out = sample.modifiers & Qt::AltModifier;
    // A click that never left the dead zone zooms by 2 (by ½ with Alt) about the press.
    if (!scrub.moved && session_.document()) {
      const double zoom = session_.viewport().viewport().zoom;
      session_.viewport().setZoom(out ? zoom * 0.5 : zoom * 2, scrub.start);
    }
    view_.optionHeld_ = out;
    view_.resetCursor();
    return;
  }
  if (hueTargetStart_) {
    hueTargetStart_.reset();
    session_.hueSaturationEdits().endHueTargetDrag();
    releaseDragCursor();
    return;
  }
  if (view_.samplingColor_) {
    view_.endColorSample();
    // The picker's window takes the keyboard back from the canvas.
    if (session_.colorPicking().colorPicker() && view_.colorSampleEnded)
      view_.colorSampleEnded();
    view_.resetCursor();
    return;
  }
  if (lastRoute_ == PointerRoute::brushStroke) {
    // The release point is the stroke's last; a release while the project
    // is busy adds no point and leaves the stroke to end once it is free.
    PaintController& paint = session_.paint();
    if (!session_.busyState().isProjectBusy())
      if (const std::optional<QPointF> d = documentPoint(sample.position); d && isFinite(*d))
        paint.continueStroke(*d, std::nullopt);
    paint.endStroke();
  }
  if (gradientDrag_) {
    // A click without a drag, or handles under half a pixel apart, leave no gradient.
    gradientDrag_.reset();
    GradientController& gradient = session_.gradient();
    if (const std::shared_ptr<GradientEdit>& edit = gradient.gradientEdit();
        edit && std::hypot(edit->end.x() - edit->start.x(), edit->end.y() - edit->start.y()) <
                    GradientController::shortestDrag)
      gradient.cancelGradient();
  }
  if (lastRoute_ == PointerRoute::type && view_.textBoxRect_) {
    const QRectF rect = *view_.textBoxRect_;
    view_.textBoxAnchor_.reset();
    view_.textBoxRect_.reset();
    // A click, or a drag under 4 pixels both ways, starts a point text.
    if (rect.width() < 4 && rect.height() < 4)
      session_.textDrafts().beginTextDraft(rect.topLeft());
    else
      session_.textDrafts().beginTextBox(rect);
    view_.syncInlineTextEditor();
    view_.update();
  }
  if (lastRoute_ == PointerRoute::selection && !lastDragPoint_)
    releaseSelection(sample);
  if (lastRoute_ == PointerRoute::shape && session_.textDrafts().shapeDraft()) {
    // The release point is the drag's last; the draft then becomes a layer.
    ShapeController& shapes = session_.shapes();
    if (const std::optional<QPointF> d = documentPoint(sample.position); d && isFinite(*d))
      shapes.updateShapeDraft(sample.modifiers & Qt::ShiftModifier,
                              sample.modifiers & Qt::AltModifier, *d);
    shapes.commitShapeDraft();
    view_.refreshFromSession();
  }
  if (transformDrag_) {
    // A drag's transform ends with it unless it stays open for its handles.
    transformDrag_.reset();
    duplicatesTransformOnDrag_ = false;
    TransformController& transform = session_.transform();
    if (transform.transformEdit() && !transform.transformEdit()->persistent)
      transform.commitTransform();
    view_.refreshFromSession();
  }
  if (dragsGuide_) {
    // Released over a ruler (left of or above the canvas), the guide goes.
    dragsGuide_ = false;
    const bool overRuler =
        session_.viewport().showsRulers() && (sample.position.x() < 0 || sample.position.y() < 0);
    GuideController::of(session_).endGuideDrag(overRuler);
  }
  if (cropDrag_) {
    cropDrag_.reset();
    session_.transform().snapGuides = {};
    view_.update();
  }
  // The lines a drag snapped to go with it.
  session_.transform().snapGuides = {};
  lastDragPoint_.reset();
  releaseDragCursor();
  view_.resetCursor();
}

bool CanvasPointer::abandon() {
  const bool had = down_ || hasGesture();
  // A stroke being dragged is dropped, unless the project is busy; one whose
  // release came while it was busy waits to be committed.
  PaintController& paint = session_.paint();
  if (down_ && (paint.brushStroke || paint.warpStroke) && !session_.busyState().isProjectBusy())
    paint.cancelStroke();
  // An outline being dragged stays where it is; a marquee or freehand
  // outline being drawn is dropped.
  if (selectionMoveStart_) {
    selectionMoveStart_.reset();
    session_.selection().endSelectionMove();
  }
  // A targeted Hue/Saturation drag keeps what it reached.
  if (hueTargetStart_) {
    hueTargetStart_.reset();
    session_.hueSaturationEdits().endHueTargetDrag();
  }
  // Pixels being dragged go back where they were.
  if (pixelMoveStart_) {
    pixelMoveStart_.reset();
    session_.pixelMoves().cancelPixelMove();
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (marqueePointer_ || (down_ && lastRoute_ == PointerRoute::selection && draft &&
                          draft->kind == LassoKind::freehand))
    session_.selection().cancelLassoDraft();
  marqueePointer_.reset();
  marqueeMove_.reset();
  // A transform drag whose keyboard went away goes back to where it began;
  // a transform opened by the drag alone goes with it.
  duplicatesTransformOnDrag_ = false;
  if (transformDrag_) {
    TransformController& transform = session_.transform();
    const TransformDrag drag = *transformDrag_;
    transformDrag_.reset();
    if (transform.transformEdit()) {
      transform.setTransformDraft(drag.original);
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
  cropDrag_.reset();
  // A shape being dragged out is dropped.
  if (down_ && lastRoute_ == PointerRoute::shape)
    session_.shapes().cancelShapeDraft();
  down_ = false;
  view_.endColorSample();
  if (view_.textBoxRect_) {
    view_.textBoxAnchor_.reset();
    view_.textBoxRect_.reset();
    view_.update();
  }
  zoomDrag_.reset();
  gradientDrag_.reset();
  filterHandleDrag_.reset();
  lastDragPoint_.reset();
  stopAutoscroll();
  if (dragCursor_) {
    dragCursor_.reset();
    view_.resetCursor();
  }
  return had;
}

void CanvasPointer::lockCursor(const QCursor& cursor) {
  dragCursor_ = cursor;
  view_.setCursor(cursor);
}

void CanvasPointer::releaseDragCursor() {
  // Crop, guide and transform drags, when they run, keep the lock.
  if (!dragCursor_)
    return;
  dragCursor_.reset();
  view_.resetCursor();
}

void CanvasPointer::updateAutoscroll(QPointF v) {
  autoscrollPoint_ = v;
  if (autoscrollVelocity(QRectF(view_.rect()), v).isNull()) {
    stopAutoscroll();
    return;
  }
  if (autoscroll_)
    return;
  autoscroll_ = new QTimer(&view_);
  autoscroll_->setTimerType(Qt::PreciseTimer);
  autoscroll_->setInterval(autoscrollInterval);
  QObject::connect(autoscroll_, &QTimer::timeout, &view_, [this] { autoscrollTick(); });
  autoscroll_->start();
}

void CanvasPointer::stopAutoscroll() {
  if (autoscroll_) {
    autoscroll_->stop();
    // The tick itself may stop the timer.
    autoscroll_->deleteLater();
    autoscroll_ = nullptr;
  }
  autoscrollPoint_.reset();
}

void CanvasPointer::autoscrollTick() {
  const bool marquee = isMarquee(session_.selectionEdits().lassoDraft());
  if (!autoscrollPoint_ || !session_.document() || (!marquee && !selectionMoveStart_)) {
    stopAutoscroll();
    return;
  }
  const QPointF velocity = autoscrollVelocity(QRectF(view_.rect()), *autoscrollPoint_);
  if (velocity.isNull()) {
    stopAutoscroll();
    return;
  }
  view_.panBy(velocity);
  // The marquee grows, or the outline travels, to the resting pointer, with
  // the keys held now: no event says which.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (selectionMoveStart_)
    dragSelectionMove(*autoscrollPoint_, held);
  else if (const std::optional<QPointF> d = documentPoint(*autoscrollPoint_); d && isFinite(*d))
    dragMarquee(*d, held);
  view_.refreshFromSession();
}

} // namespace velmora
