#include "ui/tools/CanvasEventMonitor.h"

#include "canvas/CanvasView.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/paint/PaintController.h"
#include "ui/chrome/HeldModifiers.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tools/CanvasKeys.h"
#include "ui/tools/ToolKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace velmora {

static int installedMonitors = 0;

CanvasEventMonitor& CanvasEventMonitor::attach(CanvasView& canvas) {
  if (auto* existing = canvas.findChild<CanvasEventMonitor*>(QString(), Qt::FindDirectChildrenOnly))
    return *existing;
  return *new CanvasEventMonitor(canvas);
}

CanvasEventMonitor::CanvasEventMonitor(CanvasView& canvas) : QObject(&canvas), canvas_(canvas) {
  canvas.installEventFilter(this);
  reinstall();
}

CanvasEventMonitor::~CanvasEventMonitor() {
  remove();
}

int CanvasEventMonitor::installedCount() {
  return installedMonitors;
}

void CanvasEventMonitor::remove() {
  if (!installed_)
    return;
  qApp->removeEventFilter(this);
  disconnect(modifiers_);
  installed_ = false;
  --installedMonitors;
}

void CanvasEventMonitor::reinstall() {
  remove();
  // A canvas without a parent is a window of its own: it sits in none.
  if (!canvas_.parentWidget())
    return;
  qApp->installEventFilter(this);
  installed_ = true;
  ++installedMonitors;
  HeldModifiers& held = HeldModifiers::shared();
  canvas_.setOptionHeld(held.flags() & Qt::AltModifier);
  modifiers_ = connect(&held, &HeldModifiers::flagsChanged, this,
                       [this] { canvas_.followModifiers(HeldModifiers::shared().flags()); });
  QTimer::singleShot(0, this, &CanvasEventMonitor::takeFocusAfterWindowChange);
}

void CanvasEventMonitor::takeFocusAfterWindowChange() {
  // A view the user or a dialog gave the keyboard keeps it.
  if (!installed_ || !canvas_.session().document() || !canvas_.isVisible() ||
      QApplication::activeModalWidget() || canvas_.session().colorPicking().colorPicker() ||
      canvas_.window()->focusWidget())
    return;
  canvas_.setFocus(Qt::OtherFocusReason);
}

/// Text is typed into `widget`: a field, a number field, a text view.
static bool editsText(const QWidget& widget) {
  return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QTextEdit*>(&widget) ||
         qobject_cast<const QPlainTextEdit*>(&widget) ||
         qobject_cast<const QAbstractSpinBox*>(&widget);
}

bool CanvasEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &canvas_) {
    if (event->type() == QEvent::ParentChange)
      reinstall();
    return false;
  }
  if (!installed_ || !watched->isWidgetType())
    return false;
  auto& target = static_cast<QWidget&>(*watched);
  switch (event->type()) {
  case QEvent::KeyPress: {
    // Each press is looked at once, where it is first delivered: to the
    // focused view, or to the window itself while nothing in it has focus.
    const QWidget* focused = QApplication::focusWidget();
    const bool firstDelivery = focused ? &target == focused : target.isWindow();
    if (!firstDelivery || target.window() != canvas_.window() || &target == &canvas_ ||
        editsText(target))
      return false;
    return monitoredKeyPress(target, static_cast<const QKeyEvent&>(*event));
  }
  case QEvent::MouseButtonPress:
    monitoredPress(target);
    return false;
  default:
    return false;
  }
}

bool CanvasEventMonitor::monitoredKeyPress(QWidget& target, const QKeyEvent& event) {
  const KeyMatch match = ShortcutSettings::shared().remapCanvasKeyEvent(event);
  // A key whose command moved away is left to the view's own handling.
  if (match.consumed)
    return false;
  const QKeyEvent& remapped = match.replacement ? *match.replacement : event;
  EditorSession& session = canvas_.session();
  if (CanvasKeys::zoomKey(session, remapped)) {
    canvas_.refreshFromSession();
    return true;
  }
  if (remapped.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  // With Levels open the brackets stay with the view that has the keyboard.
  if (!session.adjustmentEdits().levels() && CanvasKeys::brushTipKey(session, remapped)) {
    canvas_.updateBrushCursor();
    return true;
  }
  if (CanvasKeys::blendCycleKey(session, remapped))
    return true;
  return answersToolKeys(target, remapped) && performToolKey(session, remapped);
}

bool CanvasEventMonitor::answersToolKeys(const QWidget& target, const QKeyEvent& event) const {
  // The canvas's own editors keep their keys, a view that takes typed text
  // (an input method) its letters, and Tab moves the keyboard between views.
  if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab || !canvas_.isVisible() ||
      canvas_.isAncestorOf(&target) || target.testAttribute(Qt::WA_InputMethodEnabled))
    return false;
  // As on the canvas: no tool changes under Levels or in the middle of a stroke.
  const EditorSession& session = canvas_.session();
  return !session.adjustmentEdits().levels() && !session.paint().brushStroke &&
         !session.paint().warpStroke;
}

void CanvasEventMonitor::monitoredPress(QWidget& target) {
  QWidget* active = QApplication::activeWindow();
  if (!active || active == canvas_.window() || active->windowType() != Qt::Tool ||
      !canvas_.isSampling())
    return;
  if (&target != &canvas_ && !canvas_.isAncestorOf(&target))
    return;
  // The press samples on the canvas; the panel keeps the keyboard.
  QTimer::singleShot(0, active, [panel = QPointer<QWidget>(active)] {
    if (panel && panel->isVisible())
      panel->activateWindow();
  });
}

} // namespace velmora
