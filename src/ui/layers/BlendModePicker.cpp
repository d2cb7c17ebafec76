/*
 * Fills a combo box with the blend modes and lets the user browse them in two ways: in the open
 * list, or by wheel and keys with the list closed. Both ways share layerID_, the layer recorded
 * when browsing began, and highlightedMode_, the mode last previewed on it. Previews go to the
 * session, and choose() or endStepping() turns the last one into a commit only if the recorded
 * layer is still the active one. While tracking_ or stepping_ is set, refresh() leaves the shown
 * item alone.
 */
#include "ui/layers/BlendModePicker.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <utility>

namespace velmora {

BlendModePicker::BlendModePicker(EditorSession& session, QWidget* parent)
    : QComboBox(parent), session_(session), alive_(&session) {
  setObjectName(QStringLiteral("blendModePicker"));
  setAccessibleName(localized("Blend mode"));
  setMinimumWidth(60);
  // The first mode of each group after the first.
  const auto startsGroup = [](LayerBlendMode mode) {
    return mode == LayerBlendMode::darken || mode == LayerBlendMode::lighten ||
           mode == LayerBlendMode::overlay || mode == LayerBlendMode::difference ||
           mode == LayerBlendMode::hue;
  };
  for (LayerBlendMode mode : allLayerBlendModes()) {
    if (startsGroup(mode))
      insertSeparator(count());
    const QString stored = blendModeTitle(mode);
    // The label is translated but the item data keeps the stored title, so modeAt() and
    // indexOfMode() work the same in every language.
    addItem(localized(stored.toUtf8().constData()), stored);
  }
  connect(this, &QComboBox::highlighted, this, &BlendModePicker::highlight);
  connect(this, &QComboBox::activated, this, &BlendModePicker::choose);
  refresh();
}

BlendModePicker::~BlendModePicker() {
  if (stepping_)
    qApp->removeEventFilter(this);
  // The preview is held by the session and would outlast the picker. alive_ has to be tested
  // before session_ is used, as a plain reference cannot tell whether its object still exists.
  if ((tracking_ || stepping_) && alive_)
    session_.opacityBlend().setBlendPreview(std::nullopt);
}

std::optional<LayerBlendMode> BlendModePicker::modeAt(int index) const {
  const QVariant stored = itemData(index);
  if (stored.typeId() != QMetaType::QString)
    return std::nullopt;
  return blendModeFromTitle(stored.toString());
}

int BlendModePicker::indexOfMode(LayerBlendMode mode) const {
  return findData(blendModeTitle(mode));
}

void BlendModePicker::refresh() {
  setEnabled(session_.opacityBlend().canEditBlendMode());
  if (tracking_ || stepping_)
    return;
  const ImageLayer* active = session_.layerSelection().activeLayer();
  setCurrentIndex(indexOfMode(active ? active->blendMode : LayerBlendMode::normal));
}

void BlendModePicker::showPopup() {
  // Must come first: the commit of an open run still needs the layerID_ and highlightedMode_ that
  // are overwritten below.
  endStepping(true);
  tracking_ = true;
  layerID_ = session_.layerSelection().activeLayerID();
  highlightedMode_.reset();
  QComboBox::showPopup();
}

void BlendModePicker::hidePopup() {
  QComboBox::hidePopup();
  tracking_ = false;
  // A choice is committed within this turn; the preview is withdrawn after
  // it, unless the list opened again meanwhile.
  QTimer::singleShot(0, this, [this] {
    if (tracking_ || !alive_ || !session_.opacityBlend().blendPreview())
      return;
    session_.opacityBlend().setBlendPreview(std::nullopt);
    session_.viewport().requestCanvasPreview();
  });
}

void BlendModePicker::highlight(int index) {
  const std::optional<LayerBlendMode> mode = modeAt(index);
  if (!mode)
    return;
  highlightedMode_ = mode;
  session_.opacityBlend().previewBlendMode(mode, layerID_);
}

void BlendModePicker::choose(int index) {
  // A choice made after the active layer changed is dropped; the timer set in hidePopup()
  // withdraws its preview.
  if (session_.layerSelection().activeLayerID() != layerID_)
    return;
  const std::optional<LayerBlendMode> mode = highlightedMode_ ? highlightedMode_ : modeAt(index);
  if (!mode)
    return;
  session_.opacityBlend().setBlendMode(*mode);
  setCurrentIndex(indexOfMode(*mode));
  highlightedMode_.reset();
  session_.viewport().requestCanvasPreview();
}

void BlendModePicker::step(int steps) {
  if (steps == 0 || !isEnabled() || !alive_)
    return;
  const ImageLayer* active = session_.layerSelection().activeLayer();
  if (!active)
    return;
  if (!stepping_) {
    stepping_ = true;
    layerID_ = active->id;
    highlightedMode_ = active->blendMode;
    // A click or key anywhere else ends the run first.
    qApp->installEventFilter(this);
  }
  // Continues from the previewed mode, since the layer keeps its own until the run ends: two
  // single steps move two modes.
  int index = indexOfMode(highlightedMode_.value_or(active->blendMode));
  const int direction = steps > 0 ? 1 : -1;
  // Separators cost no step: with one at index 6, a single step down from 5 lands on 7. At either
  // end of the list the loop stops on the last mode found, so passing count(), which is more than
  // the distance to any mode, simply reaches the end.
  for (int left = std::abs(steps); left > 0;) {
    int next = index + direction;
    while (next >= 0 && next < count() && !modeAt(next))
      next += direction;
    if (next < 0 || next >= count())
      break;
    index = next;
    --left;
  }
  highlightedMode_ = modeAt(index);
  // Changing the index in code does not emit activated, so choose() is not run and nothing is
  // committed yet.
  setCurrentIndex(index);
  session_.opacityBlend().previewBlendMode(highlightedMode_, layerID_);
}

void BlendModePicker::endStepping(bool commit) {
  if (!stepping_)
    return;
  // Cleared before the commit, so that refresh() below may set the index again and a nested call
  // returns at once.
  stepping_ = false;
  qApp->removeEventFilter(this);
  const std::optional<LayerBlendMode> mode = std::exchange(highlightedMode_, std::nullopt);
  if (!alive_)
    return;
  if (commit && mode && session_.layerSelection().activeLayerID() == layerID_)
    session_.opacityBlend().setBlendMode(*mode);
  else
    session_.opacityBlend().setBlendPreview(std::nullopt);
  refresh();
  session_.viewport().requestCanvasPreview();
}

void BlendModePicker::wheelEvent(QWheelEvent* event) {
  if (tracking_) {
    QComboBox::wheelEvent(event);
    return;
  }
  // Only the direction counts: a delta of 120 and one of 240 both move one mode, and a purely
  // sideways turn gives 0, which step() ignores.
  const int delta = event->angleDelta().y();
  // Turning the wheel away from the user goes up the list.
  step(delta > 0 ? -1 : delta < 0 ? 1 : 0);
  event->accept();
}

void BlendModePicker::keyPressEvent(QKeyEvent* event) {
  // Arrow keys on the numeric keypad carry KeypadModifier and count as plain ones; other modifiers
  // leave the key to the base class.
  if (tracking_ || (event->modifiers() & ~Qt::KeypadModifier)) {
    QComboBox::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Left:
    return step(-1);
  case Qt::Key_Down:
  case Qt::Key_Right:
    return step(1);
  case Qt::Key_PageUp:
  case Qt::Key_Home:
    return step(-count());
  case Qt::Key_PageDown:
  case Qt::Key_End:
    return step(count());
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (!stepping_)
      break;
    return endStepping(true);
  case Qt::Key_Escape:
    if (!stepping_)
      break;
    return endStepping(false);
  case Qt::Key_Space:
  case Qt::Key_F4:
    QComboBox::keyPressEvent(event);
    return;
  default:
    break;
  }
  // Typed letters do not pick a mode behind the user's back.
  event->ignore();
}

void BlendModePicker::leaveEvent(QEvent* event) {
  // The wheel turned over the picker: the pointer moving on ends the run.
  if (!hasFocus())
    endStepping(true);
  QComboBox::leaveEvent(event);
}

void BlendModePicker::focusOutEvent(QFocusEvent* event) {
  endStepping(true);
  QComboBox::focusOutEvent(event);
}

bool BlendModePicker::eventFilter(QObject* watched, QEvent* event) {
  if (!stepping_)
    return QComboBox::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  // Input reaches the window object before the widget it is meant for; only
  // widgets tell where it goes. A key goes where the focus is, whichever
  // widget it travels through.
  const auto outside = [this](QObject* object) {
    return object && object->isWidgetType() && object != this &&
           !isAncestorOf(static_cast<QWidget*>(object));
  };
  const bool pressElsewhere = type == QEvent::MouseButtonPress && outside(watched);
  // ShortcutOverride arrives before a shortcut fires, so the run is committed before the
  // shortcut's command acts.
  const bool keyElsewhere = (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
                            watched->isWidgetType() &&
                            (!QApplication::focusWidget() || outside(QApplication::focusWidget()));
  if (type == QEvent::ApplicationDeactivate || pressElsewhere || keyElsewhere)
    endStepping(true);
  // The event is not swallowed: the click or key that ended the run still reaches its target.
  return false;
}

} // namespace velmora
