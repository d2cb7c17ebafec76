/*
 * Gives a press that should read the picture to the first consumer that wants it, then carries
 * that gesture through drag and release. pressSampling asks the candidates in a fixed order and
 * sets the pointer's route before it reports the press as taken. What is still running afterwards
 * is told by two pieces of state: the view's samplingColor_ for the eyedropper and hueTargetStart_
 * for the targeting drag, and a press starts at most one of them. Levels, Color Range and hue
 * range clicks start neither, so their work is done at the press.
 */
#include "canvas/tools/SamplingToolHandler.h"

#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "canvas/SampleRingOverlay.h"
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/LevelsController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

namespace velmora {

SamplingToolHandler::SamplingToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

SamplingToolHandler::~SamplingToolHandler() = default;

// True means the press is used up, even on the paths that sample nothing. The order of the checks
// is the priority: Levels, Color Range, eyedropper or hue sample, then targeting.
bool SamplingToolHandler::pressSampling(const Sample& sample, QPointF v, QPointF d) {
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  if (const std::shared_ptr<LevelsEdit>& levels = session_.adjustmentEdits().levels(); levels) {
    // An armed eyedropper of Levels samples here, whatever the tool;
    // without one only the hand and zoom tools keep working.
    if (levels->sampleMode) {
      setRoute(PointerRoute::levels);
      session_.levelsAdjustment().sampleLevels(d);
      emit view_.panelWanted(CanvasPanel::levels);
      return true;
    }
    // Hand and zoom presses fall through to the checks below, so an open Color Range edit can
    // still take them.
    if (tool != NavigationTool::hand && tool != NavigationTool::zoom) {
      setRoute(PointerRoute::levels);
      return true;
    }
  }
  if (session_.selectionEdits().colorRange()) {
    setRoute(PointerRoute::colorRange);
    session_.colorRangeSelection().sampleColorRange(sample.modifiers & Qt::ShiftModifier,
                                                    sample.modifiers & Qt::AltModifier, d);
    emit view_.panelWanted(CanvasPanel::colorRange);
    return true;
  }
  if (view_.isSampling()) {
    const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
    // An open picker wins even over a hue sample mode; without a picker, that mode turns the
    // eyedropper off.
    const bool eyedropper = picker || (view_.isEyedropperActive() && !tools.hueSampleMode());
    setRoute(eyedropper ? PointerRoute::colorSample : PointerRoute::hueSample);
    if (!eyedropper) {
      // A Hue/Saturation sample mode takes the clicked colour into its range.
      if (tools.hueSampleMode()) {
        session_.hueSaturationEdits().sampleHueRange(d);
        emit view_.panelWanted(CanvasPanel::adjustment);
      }
      return true;
    }
    // The ring's lower half keeps the colour from before the press.
    const BrushSettings& brush = tools.brushSettings();
    // Must be read before beginColorSample, which may overwrite the picker's or the brush's
    // colour; read later, both halves of the ring could show the new one.
    view_.samplingOriginal_ =
        picker ? picker->pickedColor() : PaletteColor{brush.red, brush.green, brush.blue};
    view_.samplingColor_ = true;
    beginColorSample(v);
    return true;
  }
  if (tools.hueTargeting()) {
    setRoute(PointerRoute::hueTarget);
    // The drag counts view points from the press; a refused press starts none.
    if (session_.hueSaturationEdits().beginHueTargetDrag(d)) {
      hueTargetStart_ = v;
      lockCursor(QCursor(Qt::SizeHorCursor));
    }
    // Taken even when the drag was refused, so the tool doesn't act on the press.
    return true;
  }
  return false;
}

void SamplingToolHandler::press(const Sample& sample, QPointF v, QPointF d) {
  pressSampling(sample, v, d);
}

bool SamplingToolHandler::drag(const Sample& sample, QPointF v) {
  if (view_.samplingColor_) {
    beginColorSample(v);
    return true;
  }
  if (hueTargetStart_) {
    // The whole distance from the press is passed, not the last step: pressed at x 200, moves to
    // 230 and then 215 pass 30 and then 15. Vertical travel is ignored, and Ctrl is read anew at
    // each move.
    session_.hueSaturationEdits().updateHueTargetDrag(sample.modifiers & Qt::ControlModifier,
                                                      v.x() - hueTargetStart_->x());
    return true;
  }
  return false;
}

void SamplingToolHandler::release(const Sample&) {
  if (hueTargetStart_) {
    hueTargetStart_.reset();
    session_.hueSaturationEdits().endHueTargetDrag();
    releaseDragCursor();
    return;
  }
  if (view_.samplingColor_) {
    endColorSample();
    // The picker's window takes the keyboard back from the canvas.
    if (session_.colorPicking().colorPicker() && view_.colorSampleEnded)
      view_.colorSampleEnded();
    view_.resetCursor();
    return;
  }
}

void SamplingToolHandler::abandon() {
  // A targeted Hue/Saturation drag keeps what it reached.
  if (hueTargetStart_) {
    hueTargetStart_.reset();
    session_.hueSaturationEdits().endHueTargetDrag();
  }
  // Also runs when no colour was being sampled, which merely hides the ring again. Unlike release,
  // this does not call colorSampleEnded.
  endColorSample();
}

bool SamplingToolHandler::hasGesture() const {
  return view_.samplingColor_ || hueTargetStart_;
}

void SamplingToolHandler::beginColorSample(QPointF v) {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  ColorPickerController& picking = session_.colorPicking();
  ToolSettingsController& tools = session_.toolSettings();
  const QPointF d =
      session_.viewport().viewport().documentPoint(v, document->width, document->height);
  if (picking.colorPicker()) {
    picking.sampleIntoColorPicker(d);
  } else if (!session_.busyState().isProjectBusy() && !session_.paint().brushStroke) {
    if (const std::optional<PaletteColor> color = picking.sampleDocumentColor(d))
      tools.setBrushColor(*color);
  }
  const std::shared_ptr<ColorPickerState>& picker = picking.colorPicker();
  const BrushSettings& brush = tools.brushSettings();
  // Centres the 116-point ring on the pointer: at (200, 150) its top left corner is (142, 92).
  view_.sampleRing_->setGeometry(QRectF(v.x() - 58, v.y() - 58, 116, 116).toRect());
  view_.sampleRing_->setOriginal(view_.samplingOriginal_);
  view_.sampleRing_->setSampled(picker ? picker->pickedColor()
                                       : PaletteColor{brush.red, brush.green, brush.blue});
  view_.sampleRing_->setVisible(session_.viewport().showsSampleRing());
  view_.sampleRing_->raise();
  view_.sampleRing_->update();
}

void SamplingToolHandler::endColorSample() {
  view_.samplingColor_ = false;
  view_.sampleRing_->hide();
}

QCursor SamplingToolHandler::samplingCursor() const {
  const double ratio = view_.devicePixelRatioF();
  // An open Color Range edit shows what the next click does.
  if (const std::shared_ptr<ColorRangeEdit>& edit = session_.selectionEdits().colorRange()) {
    switch (edit->effectiveMode()) {
    case HueSampleMode::add:
      return CanvasCursors::eyedropperAdd(ratio);
    case HueSampleMode::remove:
      return CanvasCursors::eyedropperRemove(ratio);
    // Replace shares the plain pipette used when no edit is open.
    case HueSampleMode::replace:
      break;
    }
  }
  return CanvasCursors::eyedropper(ratio);
}

} // namespace velmora
