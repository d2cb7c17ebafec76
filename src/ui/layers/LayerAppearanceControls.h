// LayerAppearanceControls: the blend mode and opacity of the active layer, at the top of the
// layers panel.
#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace velmora {

class ArrowStepping;
class BlendModePicker;
class EditorSession;
class NumericScrub;

/// A blend row (the blend-mode picker) and an opacity row (a scrub label, a
/// slider and a percentage field) for the layer that was active when the
/// controls were made; the panel makes new controls for each new active
/// layer, and a change meant for another layer is dropped. A slider drag or
/// a scrub is one "Layer Opacity" step; a typed value and each arrow-key
/// press are one step each. The field applies its text when it loses the
/// focus; Return and Escape hand the focus to the canvas. Main thread only.
class LayerAppearanceControls : public QWidget {
  Q_OBJECT

public:
  LayerAppearanceControls(EditorSession& session, std::optional<QUuid> layerID,
                          QWidget* parent = nullptr);
  /// Closes an opacity drag the controls left open.
  ~LayerAppearanceControls() override;

  const std::optional<QUuid>& layerID() const { return layerID_; }
  BlendModePicker& blendPicker() const { return *picker_; }
  QSlider& slider() const { return *slider_; }
  QLineEdit& percentageField() const { return *field_; }
  QLabel& opacityLabel() const { return *opacityLabel_; }

  /// Sets the opacity to `percent` (limited to 0 … 100, not a number as 0)
  /// when the controls' layer is still the active one, then shows it.
  void applyPercentage(double percent);
  /// Applies the field's text when it is a finite number in the plain
  /// decimal form, then shows the layer's actual percentage.
  void commitPercentage();
  /// Shows the active layer's opacity, rounded, or 100 without one.
  void refreshPercentage();
  /// The text `text` read as a number: plain decimal or exponent form,
  /// nothing around it; nothing for anything else.
  static std::optional<double> parsePercentage(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool isOwnLayerActive() const;
  double roundedPercent() const;
  void refresh();
  void leaveField();

  EditorSession& session_;
  /// The session may go before the controls do (the window outlives a closed tab's session).
  QPointer<EditorSession> alive_;
  const std::optional<QUuid> layerID_;
  QWidget* blendRow_;
  BlendModePicker* picker_;
  QLabel* opacityLabel_;
  QSlider* slider_;
  QLineEdit* field_;
  NumericScrub* scrub_;
  ArrowStepping* stepping_;
};

} // namespace velmora
