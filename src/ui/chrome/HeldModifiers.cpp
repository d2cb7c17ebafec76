#include "ui/chrome/HeldModifiers.h"

#include "ui/chrome/TextEditing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace velmora {

HeldModifiers& HeldModifiers::shared() {
  static auto* instance = new HeldModifiers;
  return *instance;
}

HeldModifiers::HeldModifiers() {
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
              refresh();
            else
              assign({});
          });
}

void HeldModifiers::assign(Qt::KeyboardModifiers flags) {
  if (flags == flags_)
    return;
  flags_ = flags;
  emit flagsChanged();
}

void HeldModifiers::update(Qt::KeyboardModifiers held) {
  assign(isEditingText() ? Qt::KeyboardModifiers() : held & reported);
}

void HeldModifiers::refresh() {
  update(QGuiApplication::queryKeyboardModifiers());
}

/// The modifier a modifier key stands for; none for other keys.
static Qt::KeyboardModifiers modifierOfKey(int key) {
  switch (key) {
  case Qt::Key_Shift:
    return Qt::ShiftModifier;
  case Qt::Key_Control:
    return Qt::ControlModifier;
  case Qt::Key_Alt:
    return Qt::AltModifier;
  case Qt::Key_Meta:
    return Qt::MetaModifier;
  default:
    return {};
  }
}

bool HeldModifiers::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers of a modifier key's own event may show the state before
    // or after it depending on the platform: the key itself decides.
    Qt::KeyboardModifiers held = key->modifiers();
    const Qt::KeyboardModifiers own = modifierOfKey(key->key());
    held = event->type() == QEvent::KeyPress ? held | own : held & ~own;
    update(held);
    break;
  }
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton)
      update(mouse->modifiers());
    break;
  }
  case QEvent::Hide:
    // A menu that closes may have been open while keys changed.
    if (qobject_cast<QMenu*>(watched))
      refresh();
    break;
  default:
    break;
  }
  return false;
}

} // namespace velmora
