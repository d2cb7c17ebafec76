// ColorRangeSheet: the Color Range dialog, a live view over the session's open Color Range edit.
#pragma once

#include "session/adjustments/HueSampleMode.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace velmora {

class ColorRangeEdit;
class EditorSession;

/// Tells how to pick colours on the canvas, shows the selection's preview,
/// chooses what a plain click does (Sample, Add, Remove; the mode a held
/// Shift or Alt gives lights up instead), tunes Fuzziness (label scrub,
/// slider or field, whole numbers 0 … 200) and Invert, and ends the edit
/// with OK (Return) or Cancel (Escape), both rebindable. It keeps nothing
/// of its own: every control reads the open edit when drawn and writes
/// straight into it; without an edit it shows fixed values and writes
/// nothing. Main thread only; the session must outlive it.
class ColorRangeSheet : public QWidget {
  Q_OBJECT

public:
  explicit ColorRangeSheet(EditorSession& session, QWidget* parent = nullptr);

  /// The preview box's size in points for a picture of `width` × `height`:
  /// fitted to 292 × 200 with its proportions kept, small pictures enlarged.
  static QSizeF previewBoxSize(int width, int height);
  /// Writes `value` rounded (halves away from zero) and held to 0 … 200 as
  /// the fuzziness of the open edit, refreshing the preview when it changed.
  void writeFuzziness(double value);

  QToolButton& modeButton(HueSampleMode mode) const { return *modes_[std::size_t(mode)]; }
  QWidget& previewBox() const { return *preview_; }
  QLabel& hint() const { return *hint_; }
  QSlider& slider() const { return *slider_; }
  QLineEdit& field() const { return *field_; }
  QCheckBox& invertToggle() const { return *invert_; }
  QLabel& errorLine() const { return *error_; }
  QPushButton& okButton() const { return *ok_; }
  QPushButton& cancelButton() const { return *cancel_; }

private:
  class PreviewBox;

  ColorRangeEdit* edit() const;
  void watchEdit();
  void refresh();
  void applyField();

  EditorSession& session_;
  QPointer<ColorRangeEdit> watched_;
  std::array<QToolButton*, 3> modes_{};
  QWidget* preview_;
  QLabel* hint_;
  QLabel* fuzzinessLabel_;
  QSlider* slider_;
  QLineEdit* field_;
  QCheckBox* invert_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool refreshing_ = false;
};

} // namespace velmora
