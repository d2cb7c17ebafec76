// DecimalField: a number field that shows 0 to 3 fraction digits in the user's locale.
#pragma once

#include <QDoubleSpinBox>

namespace velmora {

/// A spin box over a wide, unclamped-looking range (±1,000,000,000) that
/// shows its value with the locale's grouping and only the fraction digits
/// it needs, at most three; it reports a value when editing finishes.
class DecimalField : public QDoubleSpinBox {
  Q_OBJECT

public:
  explicit DecimalField(QWidget* parent = nullptr);

  /// `value` as the field shows it: in `locale`, rounded to `maxDigits`
  /// fraction digits and showing only those it needs.
  static QString text(double value, const QLocale& locale, int maxDigits = 3);

protected:
  QString textFromValue(double value) const override;
};

} // namespace velmora
