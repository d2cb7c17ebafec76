/*
 * Runs a small state machine on one flag, recording_: a click or setRecording turns it on, and the
 * first press that gives a single key turns it off and hands the chord to finish. While it is on,
 * event passes key presses straight to keyPressEvent, ahead of the base button's handling, and
 * refreshTitle shows a prompt instead of the chord.
 */
#include "ui/shortcuts/ShortcutRecorder.h"

#include "platform/Localization.h"

#include <QKeyEvent>

namespace velmora {

namespace {

bool isModifierKey(int key) {
  switch (key) {
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
  case Qt::Key_Hyper_L:
  case Qt::Key_Hyper_R:
  case Qt::Key_CapsLock:
  case Qt::Key_NumLock:
    return true;
  default:
    return false;
  }
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, &ShortcutRecorder::beginRecording);
  refreshTitle();
}

void ShortcutRecorder::setChord(const ShortcutChord& chord) {
  chord_ = chord;
  refreshTitle();
}

// Unlike a click, this does not call start, so the caller learns nothing back from its own change.
void ShortcutRecorder::setRecording(bool recording) {
  recording_ = recording;
  refreshTitle();
  if (recording_ && !hasFocus())
    setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorder::refreshTitle() {
  const QString shown = recording_ ? localized("Press keys…") : chord_.displayString();
  setText(shown);
  setAccessibleName(recording_ ? localized("Press a shortcut") : shown);
}

void ShortcutRecorder::beginRecording() {
  setFocus(Qt::MouseFocusReason);
  recording_ = true;
  refreshTitle();
  if (start)
    start();
}

bool ShortcutRecorder::event(QEvent* event) {
  if (recording_ && event->type() == QEvent::ShortcutOverride) {
    // Claimed, so no menu item, dialog button or other shortcut takes it.
    event->accept();
    return true;
  }
  if (recording_ && event->type() == QEvent::KeyPress) {
    // Before focus handling, which would take Tab.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QPushButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
  if (!recording_) {
    QPushButton::keyPressEvent(event);
    return;
  }
  event->accept();
  if (isModifierKey(event->key()))
    return;
  const ShortcutChord captured = ShortcutChord::fromEvent(*event);
  // A refused key leaves recording_ set and the old chord in place, so the next press gets another
  // try.
  if (captured.key.size() != 1) {
    if (beep)
      beep();
    return;
  }
  // The state is settled before finish runs, so the callback already sees the new chord and
  // isRecording() false.
  recording_ = false;
  chord_ = captured;
  refreshTitle();
  clearFocus();
  if (finish)
    finish(captured);
}

} // namespace velmora
