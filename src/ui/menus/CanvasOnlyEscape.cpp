/*
 * Filters the application's events for as long as the object lives: the tests on the event itself
 * run first, then the session's state, the active window and the focus, and canvas-only mode ends
 * only when all of them pass.
 */
#include "ui/menus/CanvasOnlyEscape.h"

#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmora {

CanvasOnlyEscape::CanvasOnlyEscape(ProjectWorkspace& workspace, QWidget& window, QObject* parent)
    : QObject(parent), workspace_(workspace), window_(window) {
  qApp->installEventFilter(this);
}

CanvasOnlyEscape::~CanvasOnlyEscape() {
  qApp->removeEventFilter(this);
}

bool CanvasOnlyEscape::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  const auto& key = static_cast<const QKeyEvent&>(*event);
  // Keypad and group-switch bits are not in this mask, so they do not make an Escape count as
  // modified.
  constexpr Qt::KeyboardModifiers held =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (key.key() != Qt::Key_Escape || (key.modifiers() & held))
    return false;
  EditorSession& session = workspace_.selectedTab().session();
  if (!session.viewport().canvasOnly() || !session.hasNoTransientInteraction())
    return false;
  if (QApplication::activeWindow() != &window_)
    return false;
  QWidget* focus = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
      qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
    return false;
  session.viewport().setCanvasOnly(false);
  // True stops the event here, so the focused widget never sees this Escape.
  return true;
}

} // namespace velmora
