/*
 * Turns typing, arrow steps and scrubbing into calls of `change`: typed text goes through
 * parsedValue, steps and drags through changeTo. None of these paths stores the number. value_ is
 * written by setValue alone, so the owner has to answer `change` with setValue, or the next step
 * starts from the old number and the box returns to it on losing focus.
 */
#include "ui/tools/TransformValueField.h"

#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <charconv>
#include <cmath>
#include <string>

namespace velmora {

TransformValueField::TransformValueField(const QString& label, const std::optional<QString>& suffix,
                                         std::optional<QString> widestValue, double lower,
                                         double upper, QWidget* parent)
    : QWidget(parent), widestValue_(std::move(widestValue)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  QFont captionFont = font();
  captionFont.setPointSizeF(std::max(captionFont.pointSizeF() - 1, 8.0));
  caption_ = new QLabel(label, this);
  caption_->setFont(captionFont);
  caption_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(caption_);
  box_ = new QLineEdit(this);
  box_->setPlaceholderText(label);
  box_->setAccessibleName(label);
  box_->setObjectName(QStringLiteral("transform") + label);
  fitWidestValue();
  box_->installEventFilter(this);
  row->addWidget(box_);
  if (suffix) {
    auto* unit = new QLabel(*suffix, this);
    unit->setFont(captionFont);
    unit->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(unit);
  }

  auto* scrub = new NumericScrub(
      *caption_, [this] { return value_; }, [this](double v) { changeTo(v); },
      {1, lower, upper, 1.0});
  scrub->onEnd = [this] { finish(); };
  new ArrowStepping(
      *box_, 1, [this] { return value_; }, [this](double v) { changeTo(v); });
  // Typing reports each number read at once.
  connect(box_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_ || !box_->hasFocus())
      return;
    if (const std::optional<double> typed = parsedValue(text))
      change(*typed);
  });
  setValue(0);
}

void TransformValueField::setValue(double value) {
  value_ = value;
  // Half-typed text such as "1." stays as it is; the new number is stored all the same and shown
  // once focus leaves.
  if (box_->hasFocus())
    return;
  showing_ = true;
  box_->setText(displayText(value));
  showing_ = false;
}

// In a focused box a step from 1.234 reports 2.234, then the new text "2.23" reaches the
// textChanged handler and reports 2.23, so the owner ends with the rounded number.
void TransformValueField::changeTo(double value) {
  change(value);
  // The arrows change the text of a focused box: it is read again as typed.
  box_->setText(displayText(value));
}

void TransformValueField::fitWidestValue() {
  if (widestValue_)
    box_->setFixedWidth(fittedFieldWidth(*box_, *widestValue_));
}

bool TransformValueField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ &&
      (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    fitWidestValue();
  if (watched == box_ && event->type() == QEvent::FocusOut) {
    // Runs before the text is rewritten, so a number the owner sets in `finish` is the one shown.
    finish();
    showing_ = true;
    box_->setText(displayText(value_));
    showing_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

QString TransformValueField::displayText(double value) {
  const double whole = std::round(value);
  // 12.004 reads "12" and 12.006 reads "12.01"; -0.004 reads "0", as the cast drops the sign of
  // zero. The upper limit keeps the cast within qint64.
  if (std::abs(value - whole) < 0.005 && std::abs(whole) < 9.0e15)
    return QString::number(static_cast<qint64>(whole));
  return QString::number(value, 'f', 2);
}

std::optional<double> TransformValueField::parsedValue(const QString& text) {
  const std::string bytes = text.toStdString();
  const char* first = bytes.data();
  const char* last = first + bytes.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // from_chars takes neither a plus sign nor a second sign.
  if (first == last || *first == '+' || *first == '-')
    return std::nullopt;
  std::chars_format format = std::chars_format::general;
  // from_chars takes hexadecimal digits without their prefix, so it is skipped here: "-0x1A" gives
  // 26, then -26. A bare "0x" is too short for this branch and fails below, where reading stops at
  // the x.
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    format = std::chars_format::hex;
    first += 2;
    if (*first == '+' || *first == '-')
      return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, format);
  // Trailing text, as in "12px", leaves end short of last; "inf" and "nan" parse without error and
  // are refused by isfinite.
  if (error != std::errc() || end != last || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

} // namespace velmora
