// TransformValueField: a labelled number of the move tool's bar, typed, stepped or scrubbed.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace velmora {

class ArrowStepping;
class NumericScrub;

/// One number of the transform inspector: a caption that scrubs the value
/// when dragged sideways (one unit a point, whole numbers, held within
/// `lower`…`upper`), a text box read locale-free as the value is typed
/// (as wide as its widest value when that is given), and an optional unit. The owner keeps the
/// number: it passes it in with `setValue`, hears every new value through `change` at once and the
/// end of an edit (focus left, drag ended) through `finish`. Up and Down step the focused box by 1,
/// ten with Shift. Neither typing nor stepping holds the value within the range; text that does not
/// read as a finite number is ignored until the box loses focus. Main thread only.
class TransformValueField : public QWidget {
  Q_OBJECT

public:
  TransformValueField(const QString& label, const std::optional<QString>& suffix,
                      std::optional<QString> widestValue, double lower, double upper,
                      QWidget* parent = nullptr);

  std::function<void(double)> change = [](double) {};
  std::function<void()> finish = [] {};

  double value() const { return value_; }
  /// The owner's value; shown unless the box is being typed into.
  void setValue(double value);

  QLineEdit& textBox() const { return *box_; }
  QLabel& caption() const { return *caption_; }

  /// How a value reads: a whole number when within 0.005 of one (halves
  /// rounded away from zero), else two decimals after a point.
  static QString displayText(double value);
  /// `text` read as a number in programming notation whatever the locale:
  /// an optional sign, digits with a point, an optional exponent, or a
  /// hexadecimal float; no blanks, grouping or units. None for anything
  /// else and for values that are not finite.
  static std::optional<double> parsedValue(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// A value from the scrub or the arrows: reported, then shown.
  void changeTo(double value);
  /// Sizes the box to show the widest value whole in its current font.
  void fitWidestValue();

  QLabel* caption_;
  QLineEdit* box_;
  std::optional<QString> widestValue_;
  double value_ = 0;
  /// The text is being set by the field itself.
  bool showing_ = false;
};

} // namespace velmora
