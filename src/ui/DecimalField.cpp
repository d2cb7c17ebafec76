#include "ui/DecimalField.h"

#include <QLocale>

#include <cmath>

namespace velmora {

static constexpr int fractionDigits = 3;
static constexpr double fieldLimit = 1e9;

DecimalField::DecimalField(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(fractionDigits);
  setRange(-fieldLimit, fieldLimit);
  setKeyboardTracking(false);
  setGroupSeparatorShown(true);
}

QString DecimalField::text(double value, const QLocale& locale) {
  const double thousandths = std::round(value * 1000);
  int digits = fractionDigits;
  for (double scale = 10; digits > 0 && std::fmod(thousandths, scale) == 0; scale *= 10)
    --digits;
  return locale.toString(thousandths / 1000, 'f', digits);
}

QString DecimalField::textFromValue(double value) const {
  QLocale shown = locale();
  shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
  return text(value, shown);
}

} // namespace velmora
