// GradientControls: the option bar of the gradient tool.
#pragma once

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QAbstractButton;

namespace velmora {

class EditorSession;

/// The row shown while the gradient tool is chosen: shape, a swatch of the
/// colour ramp, the colours, Reverse and the opacity (scrubbed label,
/// slider and percentage field), then "Mask" while a mask is the target and
/// "Cancel" and "Apply" while a gradient is pending. It keeps no settings
/// of its own: every control reads the session and writes straight back,
/// refreshing the pending gradient. Return in a field or Escape hands the
/// keyboard back to the canvas. Disabled while the session shows its busy
/// indicator or has no document. Main thread only.
class GradientControls : public QWidget {
  Q_OBJECT

public:
  explicit GradientControls(EditorSession& session, QWidget* parent = nullptr);

  /// The opacity a percentage typed or stepped into the field stores: 1 for
  /// a value that is not finite, min(v, 100) ÷ 100 from 1 up, else 0.01.
  static double storedOpacity(double percent);

  QLineEdit& percentField() const { return *percent_; }
  QPushButton& applyButton() const { return *apply_; }
  QPushButton& cancelButton() const { return *cancel_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void setOpacity(double opacity);
  void applyPercentField();
  void focusCanvas();

  EditorSession& session_;
  QAbstractButton* linear_;
  QAbstractButton* radial_;
  QWidget* swatch_;
  QComboBox* colors_;
  QCheckBox* reverse_;
  QLabel* opacityLabel_;
  QSlider* slider_;
  QLineEdit* percent_;
  QLabel* mask_;
  QPushButton* cancel_;
  QPushButton* apply_;
  bool refreshing_ = false;
};

} // namespace velmora
