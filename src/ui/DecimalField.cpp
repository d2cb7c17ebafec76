/*
 * Formats the spin box's numbers by rounding to the last allowed digit, then dropping trailing
 * zeros.
 */
#include "ui/DecimalField.h"

#include <QLocale>

#include <cmath>

namespace velmora {

static constexpr double fieldLimit = 1e9;

DecimalField::DecimalField(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(3);
  setRange(-fieldLimit, fieldLimit);
  setKeyboardTracking(false);
  setGroupSeparatorShown(true);
}

QString DecimalField::text(double value, const QLocale& locale, int maxDigits) {
  const double unit = std::pow(10.0, maxDigits);
  const double units = std::round(value * unit);
  int digits = maxDigits;
  // For 2.5 with three digits, units is 2500: it divides by 10 and 100 but not by 1000, so one
  // digit is left.
  for (double scale = 10; digits > 0 && std::fmod(units, scale) == 0; scale *= 10)
    --digits;
  return locale.toString(units / unit, 'f', digits);
}

QString DecimalField::textFromValue(double value) const {
  QLocale shown = locale();
  shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
  return text(value, shown);
}

} // namespace velmora
