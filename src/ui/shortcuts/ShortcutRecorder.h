// ShortcutRecorder: a button that shows a chord and, once clicked, captures the next one pressed.
#pragma once

#include "ui/shortcuts/ShortcutChord.h"

#include <QPushButton>

#include <functional>

namespace velmora {

/// Shows its chord; a click starts recording, and the next key press that
/// gives exactly one key becomes the new chord. While recording every key
/// reaches the button, menu shortcuts, Return, Esc and Tab included; a key
/// without a single key character beeps and keeps recording, and a lone
/// modifier press is waited past.
class ShortcutRecorder : public QPushButton {
  Q_OBJECT

public:
  explicit ShortcutRecorder(QWidget* parent = nullptr);

  /// Called when a click starts recording.
  std::function<void()> start;
  /// Called with the chord captured.
  std::function<void(const ShortcutChord&)> finish;
  /// Sounds the refusal of a key.
  std::function<void()> beep;

  void setChord(const ShortcutChord& chord);
  const ShortcutChord& chord() const { return chord_; }
  void setRecording(bool recording);
  bool isRecording() const { return recording_; }

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void beginRecording();
  void refreshTitle();

  ShortcutChord chord_;
  bool recording_ = false;
};

} // namespace velmora
