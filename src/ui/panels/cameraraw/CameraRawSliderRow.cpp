/*
 * Ties a label, a slider and a number field to one value that the panel owns. Scrubbing, sliding,
 * typing and resetting all end in writeValue or resetValue, which pass the number to the writer if
 * one is set and otherwise to the panel. The way back is show, which updates the knob and the
 * field without disturbing a number being typed.
 */
#include "ui/panels/cameraraw/CameraRawSliderRow.h"

#include "platform/Localization.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace velmora {

CameraRawSliderRow::CameraRawSliderRow(CameraRawControls& panel, const CameraRawRowSpec& spec,
                                       QWidget* parent)
    : QWidget(parent), panel_(panel), spec_(spec), label_(new QLabel(localized(spec.label), this)),
      slider_(new CameraRawSlider(this)), field_(new QLineEdit(this)) {
  Q_ASSERT(spec.field && "a row edits a field");
  Q_ASSERT(spec.lower < spec.upper && "a row's range is not empty");
  setObjectName(QString::fromUtf8(spec.key));
  setAccessibleName(localized(spec.label));
  const QString help = localized(spec.help);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);

  label_->setObjectName(QStringLiteral("rowLabel"));
  label_->setMinimumWidth(minimumLabelWidth);
  label_->setToolTip(help);
  label_->installEventFilter(this);
  // A scrub is not a slider change, so its values skip the rounding by sliderScale and carry no
  // clipping kind.
  new NumericScrub(
      *label_, [this] { return value(); }, [this](double v) { writeValue(v, false); },
      NumericScrub::Settings{spec.sensitivity, spec.lower, spec.upper, std::nullopt});
  row->addWidget(label_);

  slider_->setObjectName(QStringLiteral("rowSlider"));
  slider_->setRange(spec.lower, spec.upper);
  slider_->setTrack(spec.track, spec.trackHue);
  slider_->setToolTip(help);
  slider_->setAccessibleName(help);
  slider_->onChange = [this](double x) {
    // Halves away from zero, as std::round does.
    writeValue(spec_.sliderScale > 0 ? std::round(x * spec_.sliderScale) / spec_.sliderScale : x,
               true);
  };
  slider_->onReset = [this] { resetValue(); };
  row->addWidget(slider_, 1);

  field_->setObjectName(QStringLiteral("rowField"));
  field_->setAccessibleName(localized(spec.label));
  field_->setToolTip(help);
  fitFieldToValues(*field_,
                   rangeEndTexts(spec.lower, spec.upper, spec.fractionDigits,
                                 [&spec](double v) {
                                   return FilterSliderRow::formatted(v, spec.fractionDigits);
                                 }),
                   fieldWidth);
  field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(field_, &QLineEdit::editingFinished, this, [this] {
    // Leaving the field also ends editing when nothing was typed. Writing then would replace the
    // stored value with its shortened text, for example 1.26 shown as 1.3.
    if (field_->isModified())
      commitField();
  });
  row->addWidget(field_);

  shown_ = value();
  slider_->setValue(shown_);
  field_->setText(FilterSliderRow::formatted(shown_, spec_.fractionDigits));
}

double CameraRawSliderRow::value() const {
  return panel_.sliderValue(spec_.field);
}

// Only slider changes pass on the row's clipping kind; scrubbed and typed values send none.
void CameraRawSliderRow::writeValue(double v, bool sliderChange) {
  if (writer_)
    writer_(v, sliderChange);
  else
    panel_.setSlider(spec_.field, sliderChange ? spec_.clipping : std::nullopt, v);
}

void CameraRawSliderRow::resetValue() {
  if (writer_)
    writer_(spec_.resetValue, false);
  else
    panel_.resetSlider(spec_.field, spec_.resetValue);
}

// Returning early for a field in use leaves shown_ as it was, so it keeps the last value the field
// really displayed.
void CameraRawSliderRow::show(double v) {
  slider_->setValue(v);
  if (field_->hasFocus() && field_->isModified())
    return;
  const QString text = FilterSliderRow::formatted(v, spec_.fractionDigits);
  if (text != field_->text() || v != shown_) {
    field_->setText(text);
    field_->setModified(false);
  }
  shown_ = v;
}

void CameraRawSliderRow::commitField() {
  bool ok = false;
  const double typed = QLocale().toDouble(field_->text().trimmed(), &ok);
  // Cleared before the write because show leaves a focused, modified field alone; now it can
  // replace the typed text with the stored value.
  field_->setModified(false);
  if (ok) {
    writeValue(typed, false);
    return;
  }
  // Empty or unreadable text writes nothing, and the field goes back to the current value.
  field_->setText(FilterSliderRow::formatted(value(), spec_.fractionDigits));
}

bool CameraRawSliderRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::MouseButtonDblClick) {
    if (labelResets_ && label_->isEnabled())
      resetValue();
    // The double-click is consumed even when it resets nothing, so the label never handles it.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CameraRawSliderRow::changeEvent(QEvent* event) {
  // Formats the value afresh, as the text on display still follows the former locale; nothing is
  // written to the panel.
  if (event->type() == QEvent::LocaleChange)
    field_->setText(FilterSliderRow::formatted(value(), spec_.fractionDigits));
  QWidget::changeEvent(event);
}

} // namespace velmora
