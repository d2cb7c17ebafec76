// LevelsSheet: the Levels dialog, a live view over the session's open Levels edit.
#pragma once

#include "model/adjustments/LevelsAuto.h"
#include "model/adjustments/LevelsSample.h"
#include "model/adjustments/LevelsSettings.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace velmora {

class EditorSession;

/// The channel picker, the histogram with the input handle strip, the input
/// and output fields (scrubbed by their labels, typed in the user's
/// locale), the output gradient with its strip, three eyedroppers, three
/// automatic methods, Preview (the user's chord of "Toggle Levels
/// preview"), Reset, Cancel (Escape) and OK (Return), both rebindable. It
/// keeps nothing of its own: every control reads the open edit and every
/// change goes through the session's LevelsController; without an edit it
/// shows neutral settings and writes nothing. Disabled while the edit
/// commits. Main thread only; the session must outlive it.
class LevelsSheet : public QWidget {
  Q_OBJECT

public:
  /// The five number fields, in the order of the range's fields.
  enum class Field { inputBlack, gamma, inputWhite, outputBlack, outputWhite };

  explicit LevelsSheet(EditorSession& session, QWidget* parent = nullptr);

  /// The settings shown: the open edit's, or neutral ones.
  LevelsSettings settings() const;
  /// `range` after handle `handle` (0 black, 1 midtone, 2 white on the
  /// input strip; 0 output black, 1 output white on the output strip) was
  /// dragged to `x` points of a `width`-point strip, clamped.
  static LevelRange movedHandle(LevelRange range, bool input, int handle, double x, double width);
  /// `range` with `field` set to `value`, clamped.
  static LevelRange withField(LevelRange range, Field field, double value);
  /// The histogram drawn into a `size` box: 256 bars scaled to the display
  /// ceiling, taller ones cut at the top; empty when nothing is positive.
  static QPainterPath histogramPath(const std::vector<double>& bins, QSizeF size);

  QComboBox& channelPicker() const { return *channel_; }
  QWidget& histogramView() const { return *histogram_; }
  QLabel& loadingLabel() const { return *loading_; }
  QWidget& inputStrip() const { return *inputStrip_; }
  QWidget& outputStrip() const { return *outputStrip_; }
  QLineEdit& field(Field which) const { return *fields_[std::size_t(which)]; }
  QLabel& fieldLabel(Field which) const { return *labels_[std::size_t(which)]; }
  QToolButton& eyedropper(LevelsSample sample) const { return *samples_[std::size_t(sample)]; }
  QLabel& hint() const { return *hint_; }
  QPushButton& autoButton(LevelsAuto method) const { return *autos_[std::size_t(method)]; }
  QCheckBox& previewToggle() const { return *preview_; }
  QPushButton& resetButton() const { return *reset_; }
  QLabel& caption() const { return *caption_; }
  QProgressBar& progress() const { return *progress_; }
  QPushButton& cancelButton() const { return *cancel_; }
  QPushButton& okButton() const { return *ok_; }

private:
  class HistogramView;
  class HandleStrip;

  void refresh();
  void writeRange(const LevelRange& range);
  void writeField(Field which, double value);
  void applyTyped(Field which);
  double fieldValue(Field which) const;
  bool preview() const;

  EditorSession& session_;
  QComboBox* channel_;
  QWidget* histogram_;
  QLabel* loading_;
  QWidget* inputStrip_;
  QWidget* outputStrip_;
  std::array<QLineEdit*, 5> fields_{};
  std::array<QLabel*, 5> labels_{};
  std::array<QToolButton*, 3> samples_{};
  QLabel* hint_;
  std::array<QPushButton*, 3> autos_{};
  QCheckBox* preview_;
  QPushButton* reset_;
  QLabel* caption_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool refreshing_ = false;
};

} // namespace velmora
