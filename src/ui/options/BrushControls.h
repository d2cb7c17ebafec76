// BrushControls: the option bar of the painting tools (brush and eraser, spot healing, clone
// stamp, blur).
#pragma once

#include "model/tools/BrushToolMode.h"
#include "model/tools/NavigationTool.h"

#include "ui/options/OptionBarFrame.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace velmora {

class EditorSession;

/// The row shown while a painting tool is chosen. It keeps no settings of
/// its own: every control reads a property of the session and writes it
/// straight back, so a change made anywhere else (keys, the canvas) shows
/// at once. The tool, its modes, the mask selection, the clone source and
/// whether a pen was seen decide which items show. Return in a field or
/// Escape gives the keyboard back to the canvas. The whole row is disabled
/// while the session shows its busy indicator. Main thread only.
class BrushControls : public QWidget {
  Q_OBJECT

public:
  /// One numeric setting: how its field stores what is typed or stepped
  /// (`x` in display units), and its scrub.
  enum class Setting { size, hardness, opacity, radius, smoothing };

  BrushControls(EditorSession& session, QWidget* parent = nullptr);

  /// "Spot Healing", "Clone Stamp", "Smear" (blur), "Eraser" (brush in
  /// erase mode) or "Brush", localized.
  static QString title(NavigationTool tool, BrushToolMode mode);
  /// The setting's value for a display value `x` typed or stepped into its
  /// field: clamped to its range, a non-finite value giving the fallback.
  static double storedValue(Setting setting, double x);
  /// `text` as the user's locale (or plain C syntax) reads it; none when it
  /// does not parse.
  static std::optional<double> parsedField(const QString& text);

  /// The field of a setting; for tests and the canvas's focus hand-back.
  QLineEdit& field(Setting setting) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Numeric {
    Setting setting;
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* field = nullptr;
    QWidget* group = nullptr;
  };

  /// Makes the label, slider (unless none) and field of a setting into the row.
  Numeric& addNumeric(Setting setting, const QString& label, const QString& unit, bool slider);
  /// Reads every shown value and visibility from the session.
  void refresh();
  double settingValue(Setting setting) const;
  void storeSetting(Setting setting, double value);
  /// The value a field shows in display units.
  double displayValue(Setting setting) const;
  QString displayText(Setting setting) const;
  void applyField(Numeric& numeric);
  void focusCanvas();

  EditorSession& session_;
  OptionBarFrame frame_;
  QLabel* title_;
  QWidget* items_;
  QButtonGroup* brushMode_ = nullptr;
  QButtonGroup* blurMode_ = nullptr;
  QButtonGroup* healingMode_ = nullptr;
  QButtonGroup* cloneSample_ = nullptr;
  QWidget* brushModeBox_ = nullptr;
  QWidget* blurModeBox_ = nullptr;
  QWidget* healingModeBox_ = nullptr;
  QWidget* cloneGroup_ = nullptr;
  QCheckBox* aligned_ = nullptr;
  QAbstractButton* pressureSize_ = nullptr;
  QAbstractButton* pressureOpacity_ = nullptr;
  std::vector<Numeric> numerics_;
  QWidget* maskPaint_ = nullptr;
  QComboBox* maskPaintChoice_ = nullptr;
  QWidget* colorGroup_ = nullptr;
  QAbstractButton* swatch_ = nullptr;
  QLabel* sourceHint_ = nullptr;
  QLabel* maskHint_ = nullptr;
  bool refreshing_ = false;
};

} // namespace velmora
