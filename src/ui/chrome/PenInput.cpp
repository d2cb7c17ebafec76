/*
 * Watches the application's events until the first one made by a pen, then latches that fact,
 * announces it once and takes its own filter away.
 */
#include "ui/chrome/PenInput.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>

namespace velmora {

PenInput& PenInput::shared() {
  static auto* instance = new PenInput;
  return *instance;
}

PenInput::PenInput() {
  qApp->installEventFilter(this);
  watching_ = true;
}

/// A stylus or its eraser end.
static bool isPen(const QPointingDevice* device) {
  if (!device)
    return false;
  // Either the kind of device or the tip it reports is enough to count as a pen.
  const QPointingDevice::PointerType pointer = device->pointerType();
  return device->type() == QInputDevice::DeviceType::Stylus ||
         device->type() == QInputDevice::DeviceType::Airbrush ||
         pointer == QPointingDevice::PointerType::Pen ||
         pointer == QPointingDevice::PointerType::Eraser;
}

bool PenInput::isPenEvent(const QEvent& event) {
  switch (event.type()) {
  case QEvent::TabletEnterProximity:
  case QEvent::TabletLeaveProximity:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseMove: {
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    // A press names the button that caused it, while a move has none of its own, so moves are
    // judged by the buttons held.
    if (event.type() == QEvent::MouseButtonPress && mouse.button() != Qt::LeftButton)
      return false;
    if (event.type() == QEvent::MouseMove && !mouse.buttons().testFlag(Qt::LeftButton))
      return false;
    return isPen(mouse.pointingDevice());
  }
  default:
    return false;
  }
}

void PenInput::markSeen() {
  if (seen_)
    return;
  seen_ = true;
  // The flag is already set here, so a slot that reads seen() gets true and one that calls
  // markSeen() again returns at once; isWatching() still gives true during the signal.
  emit seenChanged();
  qApp->removeEventFilter(this);
  watching_ = false;
}

bool PenInput::eventFilter(QObject*, QEvent* event) {
  if (isPenEvent(*event))
    markSeen();
  return false;
}

} // namespace velmora
