// HueSaturationSheet: the Hue/Saturation dialog, a live view over the session's open edit.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"
#include "session/adjustments/HueSampleMode.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class CameraRawSlider;
class EditorSession;
class SpectrumEditor;

/// Chooses the colour range (Master or one of six hue ranges), shifts its
/// hue, saturation and lightness (label scrub, slider or field; whole
/// numbers), switches Colorize and Preview, resets, shapes the range's band
/// on the spectrum or by sampling the canvas, switches targeted drags on the
/// canvas, and ends the edit with OK (Return, also in a field after clamping
/// its value) or Cancel (Escape). It keeps nothing of its own: every control
/// reads the session's open edit and writes through its update command;
/// without an edit it shows the neutral settings with Preview on. Main
/// thread only; the session must outlive it.
class HueSaturationSheet : public QWidget {
  Q_OBJECT

public:
  enum Row { hueRow, saturationRow, lightnessRow };

  explicit HueSaturationSheet(EditorSession& session, QWidget* parent = nullptr);

  /// The settings shown: the open edit's, else the neutral ones.
  HueSaturationSettings settings() const;
  bool preview() const;
  void writeSettings(const HueSaturationSettings& settings);
  /// Stores `value` rounded to a whole number (halves away from zero) and
  /// held to the row's range as the edited range's shift.
  void writeRow(Row row, double value);
  /// What Reset installs: the colorize starting value in Colorize mode, else neutral.
  HueSaturationSettings resetSettings() const;
  /// The row's range in the current mode.
  std::pair<double, double> rowRange(Row row) const;

  QComboBox& rangePicker() const { return *range_; }
  QToolButton& sampleButton(HueSampleMode mode) const { return *samples_[std::size_t(mode)]; }
  QToolButton& targetButton() const { return *target_; }
  CameraRawSlider& slider(Row row) const { return *sliders_[row]; }
  QLineEdit& field(Row row) const { return *fields_[row]; }
  QLabel& rowLabel(Row row) const { return *labels_[row]; }
  SpectrumEditor& spectrum() const { return *spectrum_; }
  QCheckBox& invertToggle() const { return *invert_; }
  QCheckBox& colorizeToggle() const { return *colorize_; }
  QCheckBox& previewToggle() const { return *preview_; }
  QPushButton& resetButton() const { return *reset_; }
  QLabel& selectionNote() const { return *selectionNote_; }
  QPushButton& okButton() const { return *ok_; }
  QPushButton& cancelButton() const { return *cancel_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void applyField(Row row, bool commit);
  double rowValue(Row row) const;
  double rowReset(Row row) const;
  void commit();

  EditorSession& session_;
  QComboBox* range_;
  std::array<QToolButton*, 3> samples_{};
  QFrame* sampleDivider_;
  QToolButton* target_;
  std::array<QLabel*, 3> labels_{};
  std::array<CameraRawSlider*, 3> sliders_{};
  std::array<QLineEdit*, 3> fields_{};
  SpectrumEditor* spectrum_;
  QCheckBox* invert_;
  QCheckBox* colorize_;
  QCheckBox* preview_;
  QPushButton* reset_;
  QLabel* selectionNote_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool refreshing_ = false;
};

} // namespace velmora
