#include "ui/tools/CanvasKeys.h"

#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "platform/Clock.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/LevelsController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/PixelMoveController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"
#include "ui/layers/LayerContextMenu.h"
#include "ui/shortcuts/ShortcutChord.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutKeyFilter.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tools/ToolKeys.h"

#include <QApplication>
#include <QKeyEvent>

#include <chrono>

namespace velmora {

namespace {

/// The canvas rows this handling acts on, by the row's title.
enum class CanvasAction { none, cancel, apply, temporaryHand, deleteItem, toggleLevelsPreview };

struct ActionRow {
  const char* title;
  CanvasAction action;
};

constexpr ActionRow actionRows[] = {
    {"Cancel current canvas operation", CanvasAction::cancel},
    {"Apply current canvas operation", CanvasAction::apply},
    {"Temporary Hand tool (hold)", CanvasAction::temporaryHand},
    {"Delete selection / layer / effect / lasso point", CanvasAction::deleteItem},
    {"Toggle Levels preview", CanvasAction::toggleLevelsPreview},
};

constexpr int commandModifiers =
    ShortcutChord::command | ShortcutChord::option | ShortcutChord::control;

/// The action of the canvas row whose built-in chord is `pressed`; Shift
/// may be held with a row that has no modifier.
CanvasAction actionOf(const ShortcutChord& pressed) {
  const QString canvas = QString::fromLatin1(ShortcutDefinition::canvasGroup);
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    if (definition.group != canvas || definition.original.key != pressed.key)
      continue;
    const int extra = pressed.modifiers & ~definition.original.modifiers;
    if ((pressed.modifiers & definition.original.modifiers) != definition.original.modifiers ||
        (extra != 0 && (definition.original.modifiers != 0 || extra != ShortcutChord::shift)))
      continue;
    for (const ActionRow& row : actionRows)
      if (definition.title == QLatin1String(row.title))
        return row.action;
  }
  return CanvasAction::none;
}

/// The menu row of the group "Menus" titled `title`.
const ShortcutDefinition* menuRow(const char* title) {
  const QString menus = QString::fromLatin1(ShortcutDefinition::menusGroup);
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (definition.group == menus && definition.title == QLatin1String(title))
      return &definition;
  return nullptr;
}

/// The user moved the menu row `title` away from its built-in chord.
bool moved(const ShortcutDefinition& row) {
  return ShortcutSettings::shared().chord(row) != row.original;
}

} // namespace

void CanvasKeys::install(CanvasView& canvas) {
  canvas.keyHandler = [&canvas](const QKeyEvent& event) { return keyPress(canvas, event); };
}

bool CanvasKeys::zoomKey(EditorSession& session, const QKeyEvent& event) {
  if (!session.document())
    return false;
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  const int held = pressed.modifiers & commandModifiers;
  if (held != ShortcutChord::command)
    return false;
  const ShortcutDefinition* zoomIn = menuRow("Zoom In");
  const ShortcutDefinition* zoomOut = menuRow("Zoom Out");
  int step = 0;
  if (zoomOut && pressed.key == zoomOut->original.key) {
    if (moved(*zoomOut) || (pressed.modifiers & ShortcutChord::shift))
      return false;
    step = -1;
  } else if (zoomIn && pressed.key == zoomIn->original.key) {
    // Shift does not matter: Ctrl with Shift and "=" is Ctrl-"+".
    if (moved(*zoomIn))
      return false;
    step = 1;
  } else {
    return false;
  }
  session.viewport().stepZoom(step);
  return true;
}

bool CanvasKeys::blendCycleKey(EditorSession& session, const QKeyEvent& event) {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  if (pressed.modifiers != ShortcutChord::shift)
    return false;
  const ShortcutDefinition* zoomIn = menuRow("Zoom In");
  const ShortcutDefinition* zoomOut = menuRow("Zoom Out");
  const bool forward = zoomIn && pressed.key == zoomIn->original.key;
  if (!forward && !(zoomOut && pressed.key == zoomOut->original.key))
    return false;
  // A running transform keeps the layer's mode.
  if (!session.transform().transformEdit())
    session.opacityBlend().stepBlendMode(forward);
  return true;
}

/// The canvas row of the group "Canvas & Layers" titled `title`.
static const ShortcutDefinition* canvasRow(const QString& title) {
  const QString canvas = QString::fromLatin1(ShortcutDefinition::canvasGroup);
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (definition.group == canvas && definition.title == title)
      return &definition;
  return nullptr;
}

bool CanvasKeys::brushTipKey(EditorSession& session, const QKeyEvent& event) {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  if (pressed.modifiers & ~ShortcutChord::shift)
    return false;
  const ShortcutDefinition* smaller = canvasRow(QStringLiteral("Decrease brush size"));
  const ShortcutDefinition* larger = canvasRow(QStringLiteral("Increase brush size"));
  const bool increase = larger && pressed.key == larger->original.key;
  if (!increase && !(smaller && pressed.key == smaller->original.key))
    return false;
  if (!isBrushTool(session.toolSettings().tool()))
    return false;
  if (pressed.modifiers & ShortcutChord::shift)
    session.paint().stepBrushHardness(increase);
  else
    session.paint().stepBrushDiameter(increase);
  return true;
}

bool CanvasKeys::opacityDigitKey(EditorSession& session, const QKeyEvent& event) {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  if (pressed.modifiers != 0 || event.isAutoRepeat())
    return false;
  PaintController& paint = session.paint();
  if (!paint.acceptsOpacityDigits())
    return false;
  for (int digit = 0; digit <= 9; ++digit) {
    const ShortcutDefinition* row =
        canvasRow(QStringLiteral("Opacity digit %1 (type two for exact %)").arg(digit));
    if (!row || pressed.key != row->original.key)
      continue;
    const double seconds = std::chrono::duration<double>(session.clock().now()).count();
    paint.typeOpacityDigit(digit, seconds);
    return true;
  }
  return false;
}

/// While an outline is being drawn (a lasso of either kind or a marquee),
/// Escape drops it, Return closes it and Delete takes back its last point.
static bool lassoDraftKey(EditorSession& session, CanvasAction action) {
  if (!session.selectionEdits().lassoDraft())
    return false;
  SelectionController& selection = session.selection();
  if (action == CanvasAction::cancel) {
    selection.cancelLassoDraft();
    return true;
  }
  if (action == CanvasAction::apply) {
    selection.commitLassoDraft();
    return true;
  }
  if (action == CanvasAction::deleteItem) {
    selection.removeLastLassoPoint();
    return true;
  }
  return false;
}

/// The offset of the "Nudge" row whose chord is `pressed`; none for another key.
static std::optional<QPointF> nudgeOffset(const ShortcutChord& pressed) {
  struct Step {
    const char* word;
    QPointF direction;
  };
  constexpr Step steps[] = {{"Left", QPointF(-1, 0)},
                            {"Right", QPointF(1, 0)},
                            {"Up", QPointF(0, -1)},
                            {"Down", QPointF(0, 1)}};
  for (const Step& step : steps)
    for (const int distance : {1, 10}) {
      const ShortcutDefinition* row =
          canvasRow(QStringLiteral("Nudge %1 %2 px").arg(QLatin1String(step.word)).arg(distance));
      if (row && row->original == pressed)
        return step.direction * distance;
    }
  return std::nullopt;
}

bool CanvasKeys::selectionNudgeKey(EditorSession& session, const QKeyEvent& event) {
  // An outline being drawn is not nudged: the arrows go up.
  if (!isSelectionTool(session.toolSettings().tool()) || session.selectionEdits().lassoDraft())
    return false;
  const std::optional<QPointF> offset = nudgeOffset(ShortcutChord::fromEvent(event));
  if (!offset)
    return false;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document || !document->selection)
    return false;
  session.selection().nudgeSelection(offset->x(), offset->y());
  return true;
}

bool CanvasKeys::transformNudgeKey(EditorSession& session, const QKeyEvent& event) {
  if (session.toolSettings().tool() != NavigationTool::move)
    return false;
  const std::optional<QPointF> offset = nudgeOffset(ShortcutChord::fromEvent(event));
  if (!offset)
    return false;
  session.transform().nudgeTransform(offset->x(), offset->y());
  return true;
}

bool CanvasKeys::pixelNudgeKey(EditorSession& session, const QKeyEvent& event) {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  struct Step {
    const char* word;
    QPoint direction;
  };
  constexpr Step steps[] = {{"Left", QPoint(-1, 0)},
                            {"Right", QPoint(1, 0)},
                            {"Up", QPoint(0, -1)},
                            {"Down", QPoint(0, 1)}};
  for (const Step& step : steps)
    for (const int distance : {1, 10}) {
      const ShortcutDefinition* row = canvasRow(QStringLiteral("Move selected pixels %1 %2 px")
                                                    .arg(QLatin1String(step.word))
                                                    .arg(distance));
      if (!row || row->original != pressed)
        continue;
      const std::optional<CanvasDocument>& document = session.document();
      if (!document || !document->selection || session.selectionEdits().lassoDraft())
        return false;
      const QRectF bounds = document->selection->path.boundingRect();
      if (document->selection->path.isEmpty() || bounds.isNull() || bounds.isEmpty())
        return false;
      if (!session.pixelMoves().nudgePixels(step.direction.x() * distance,
                                            step.direction.y() * distance))
        QApplication::beep();
      return true;
    }
  return false;
}

bool CanvasKeys::keyPress(CanvasView& canvas, const QKeyEvent& event) {
  EditorSession& session = canvas.session();
  if (zoomKey(session, event)) {
    canvas.refreshFromSession();
    return true;
  }
  if (blendCycleKey(session, event))
    return true;
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  const CanvasAction action = actionOf(pressed);
  const bool cancel = action == CanvasAction::cancel;
  const bool apply = action == CanvasAction::apply;
  // The Alt key's own press may not carry Alt among its modifiers yet (X11
  // reports the state before the key).
  canvas.setOptionHeld(event.key() == Qt::Key_Alt || (event.modifiers() & Qt::AltModifier));

  // Shift with Delete or Backspace fills the selection by its surroundings
  // when it can, and otherwise does nothing: it never deletes a layer.
  if (pressed.key == ShortcutChord::deleteKey && pressed.modifiers == ShortcutChord::shift) {
    if (session.filters().canContentAwareFill())
      session.filters().beginFilter(FilterKind::contentAwareFill);
    return true;
  }

  // Escape drops a free transform with the drag on it.
  if (cancel && session.transform().transformEdit() && !session.adjustmentEdits().levels()) {
    canvas.pointer().endTransformDrag();
    canvas.pointer().abandon();
    session.transform().cancelTransform();
    canvas.refreshFromSession();
    return true;
  }
  // Escape drops a guide being dragged (from a ruler too) and then the
  // crop rectangle, with the drag on it.
  if (cancel && session.transform().guideDrag()) {
    canvas.pointer().abandon();
    GuideController::of(session).cancelGuideDrag();
    return true;
  }
  if (cancel && session.toolSettings().tool() == NavigationTool::crop &&
      !session.adjustmentEdits().levels() && !session.selectionEdits().colorRange()) {
    canvas.pointer().abandon();
    CropController::of(session).cancelCrop();
    canvas.refreshFromSession();
    return true;
  }
  // A drag ends where it is.
  if (cancel && canvas.pointer().abandon())
    return true;
  // The Color Range dialog's Cancel and OK answer from the canvas too, where
  // its picking clicks leave the keyboard.
  if (session.selectionEdits().colorRange() && (cancel || apply)) {
    if (cancel)
      session.colorRangeSelection().cancelColorRange();
    else
      session.colorRangeSelection().commitColorRange();
    return true;
  }
  // A filter edit is applied or cancelled from the canvas as well, where its preview is shown.
  if (session.adjustmentEdits().filterEdit() && (cancel || apply)) {
    if (cancel)
      session.filters().cancelFilterEdit();
    else
      session.filters().commitFilterEdit();
    return true;
  }
  // So do the Hue/Saturation dialog's, where its sampling clicks and targeted drags leave it.
  if (session.adjustmentEdits().hueSaturation() && (cancel || apply)) {
    if (cancel)
      session.hueSaturationEdits().cancel();
    else
      session.hueSaturationEdits().commit();
    return true;
  }
  if (session.adjustmentEdits().levels()) {
    if (cancel) {
      session.levelsAdjustment().cancelLevels();
      return true;
    }
    if (apply) {
      session.levelsAdjustment().commitLevels();
      return true;
    }
    if (action == CanvasAction::toggleLevelsPreview) {
      session.levelsAdjustment().togglePreview();
      return true;
    }
    // Only the temporary hand stays with the canvas.
    if (action != CanvasAction::temporaryHand)
      return false;
  }
  // A running stroke swallows every key, the temporary hand's too; Escape
  // drops it unless the project is busy.
  if (session.paint().brushStroke || session.paint().warpStroke) {
    if (cancel && !session.busyState().isProjectBusy()) {
      session.paint().cancelStroke();
      canvas.refreshFromSession();
    }
    return true;
  }
  if (cancel && session.textDrafts().shapeDraft()) {
    session.textDrafts().cancelShapeDraft();
    canvas.refreshFromSession();
    return true;
  }
  if (lassoDraftKey(session, action)) {
    canvas.refreshFromSession();
    return true;
  }
  if (action == CanvasAction::deleteItem && !(pressed.modifiers & commandModifiers)) {
    deleteSelectedItem(session);
    return true;
  }
  GradientController& gradient = session.gradient();
  if (gradient.gradientEdit() && (cancel || apply)) {
    if (cancel)
      gradient.cancelGradient();
    else
      gradient.commitGradientLater();
    return true;
  }
  TransformController& transform = session.transform();
  // Return or Enter applies the crop rectangle.
  if (apply && session.toolSettings().tool() == NavigationTool::crop && transform.cropRect()) {
    canvas.pointer().abandon();
    CropController::of(session).commitCrop();
    return true;
  }
  if (apply && transform.transformEdit()) {
    canvas.pointer().endTransformDrag();
    transform.commitTransform();
    canvas.refreshFromSession();
    return true;
  }
  if (action == CanvasAction::temporaryHand) {
    canvas.holdTemporaryHand(ShortcutKeyFilter::originalOf(event));
    return true;
  }
  if (pixelNudgeKey(session, event)) {
    canvas.refreshFromSession();
    return true;
  }
  if (pressed.modifiers & commandModifiers)
    return false;
  if (brushTipKey(session, event)) {
    canvas.updateBrushCursor();
    return true;
  }
  if (opacityDigitKey(session, event))
    return true;
  if (selectionNudgeKey(session, event) || transformNudgeKey(session, event)) {
    canvas.refreshFromSession();
    return true;
  }
  return performToolKey(session, event);
}

} // namespace velmora
