/*
 * Shows one number of the pending filter settings as a row of label, slider and text field that
 * stay in step. No control keeps the value: scrubbing, dragging, typing and resetting all write
 * through the sheet, and refresh reads the value back from it on every redraw signal. The slider
 * is either a coloured track working in plain values or a QSlider whose integer steps are
 * converted to positions and back, on a linear or logarithmic scale. Redrawing must neither write
 * to the settings nor disturb a drag of the QSlider or half-typed text, which is why refresh
 * blocks signals and checks each control's state first.
 */
#include "ui/panels/filter/FilterSliderRow.h"

#include "platform/Localization.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/UnitLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool isLogarithmic(const FilterRowSpec& spec) {
  return spec.slider == FilterSliderKind::logarithmic;
}

/// The slider's ends as positions.
std::pair<double, double> positionRange(const FilterRowSpec& spec) {
  // Positions are natural logarithms here because setFromSlider applies exp to the position it
  // gets. Equal slider travel then multiplies the value by an equal factor.
  if (isLogarithmic(spec))
    return {std::log(spec.lower), std::log(spec.upper)};
  return {spec.lower, spec.upper};
}

} // namespace

FilterSliderRow::FilterSliderRow(FilterSheet& sheet, const FilterRowSpec& spec, QWidget* parent)
    : QWidget(parent), sheet_(sheet), spec_(spec), label_(new QLabel(localized(spec.label), this)),
      field_(new QLineEdit) {
  Q_ASSERT(spec.field && "a row edits a field");
  Q_ASSERT(spec.lower < spec.upper && "a row's range is not empty");
  // The logarithm of a zero or negative bound is not finite, so no step could be mapped to a
  // position.
  Q_ASSERT((!isLogarithmic(spec) || spec.lower > 0) && "a logarithmic range is positive");
  const QString name = QString::fromUtf8(spec.label);
  setObjectName(name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);

  label_->setObjectName(QStringLiteral("rowLabel"));
  label_->setWordWrap(false);
  label_->installEventFilter(this);
  new NumericScrub(
      *label_, [this] { return value(); }, [this](double v) { sheet_.setSetting(spec_.field, v); },
      NumericScrub::Settings{spec.sensitivity, spec.lower, spec.upper, std::nullopt});
  row->addWidget(label_);
  sheet.addToLabelColumn(*label_);

  if (spec.slider == FilterSliderKind::track) {
    track_ = new CameraRawSlider(this);
    track_->setObjectName(QStringLiteral("rowSlider"));
    track_->setRange(spec.lower, spec.upper);
    track_->setTrack(spec.ramp, spec.hue, spec.from, spec.to);
    const QString help = localized("%1. Double-click to reset.").arg(localized(spec.label));
    track_->setToolTip(help);
    track_->setAccessibleName(help);
    setToolTip(help);
    track_->onChange = [this](double v) { sheet_.setRoundedSetting(spec_.field, v, spec_.scale); };
    track_->onReset = [this] { sheet_.resetSetting(spec_.field); };
    row->addWidget(track_, 1);
  } else {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("rowSlider"));
    slider_->setRange(0, sliderSteps);
    slider_->setSingleStep(sliderSteps / 100);
    slider_->setPageStep(sliderSteps / 10);
    slider_->setAccessibleName(localized(spec.label));
    // A step is turned into a position first, and the sheet then undoes the logarithm and rounds
    // by the row's scale. Signals raised during a redraw are dropped, since they do not come from
    // the user.
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
      if (!sheet_.isRedrawing())
        sheet_.setFromSlider(spec_.field, positionAt(step), isLogarithmic(spec_), spec_.scale);
    });
    if (spec.help)
      setToolTip(localized(spec.help));
    row->addWidget(slider_, 1);
  }

  field_->setObjectName(QStringLiteral("rowField"));
  field_->setAccessibleName(localized(spec.label));
  // Fields of one section line up at 56 unless a range needs more.
  fitFieldToValues(*field_,
                   rangeEndTexts(spec.lower, spec.upper, spec.decimals,
                                 [&spec](double v) { return formatted(v, spec.decimals); }),
                   56);
  field_->setAlignment(Qt::AlignRight);
  connect(field_, &QLineEdit::editingFinished, this, [this] {
    if (!sheet_.isRedrawing())
      commitField();
  });
  QWidget* fieldAndUnit = withUnitLabel(field_, QString::fromUtf8(spec.unit), this);
  // The fields of a section line up whatever their unit ("°", "%", "px" or
  // none): every unit text takes at least the room of the widest of them.
  if (auto* unitText = fieldAndUnit->findChild<QLabel*>(QStringLiteral("unit"))) {
    const QFontMetrics metrics = unitText->fontMetrics();
    int widest = 0;
    for (const char* unit : {"px", "%", "°"})
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(unit)));
    unitText->setMinimumWidth(widest);
  }
  row->addWidget(fieldAndUnit);

  // The first refresh fills the controls at once instead of waiting for a redraw. It comes last
  // because it needs the field and the track or slider to exist.
  connect(&sheet, &FilterSheet::redraw, this, &FilterSliderRow::refresh);
  refresh();
}

double FilterSliderRow::value() const {
  return sheet_.setting(spec_.field);
}

// The step nearest to a value, with values outside the range held at the ends. On a logarithmic
// range of 0.1 to 10, the value 1 has position 0, midway between -2.303 and 2.303, so it lands on
// half of sliderSteps.
int FilterSliderRow::sliderStep(double v) const {
  const auto [low, high] = positionRange(spec_);
  const double position = isLogarithmic(spec_) ? std::log(v) : v;
  // The logarithm of zero is minus infinity and that of a negative number is NaN; both fall to
  // step 0, and only plus infinity goes to the last step.
  if (!std::isfinite(position))
    return position > 0 ? sliderSteps : 0;
  const double t = std::clamp((position - low) / (high - low), 0.0, 1.0);
  return int(std::lround(t * sliderSteps));
}

double FilterSliderRow::positionAt(int step) const {
  const auto [low, high] = positionRange(spec_);
  // Both ends return the exact bound, free of rounding error from the interpolation below.
  if (step <= 0)
    return low;
  if (step >= sliderSteps)
    return high;
  return low + (high - low) * step / sliderSteps;
}

QString FilterSliderRow::formatted(double v, int decimals) {
  const QLocale locale;
  QString text = locale.toString(v, 'f', std::max(decimals, 0));
  // Trailing zeros go only after a decimal point: with two decimals 1.50 becomes 1.5 and 2.00
  // becomes 2, while 100 with no decimals keeps its zeros.
  if (decimals > 0) {
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
      while (text.endsWith(locale.zeroDigit()))
        text.chop(locale.zeroDigit().size());
      if (text.endsWith(point))
        text.chop(point.size());
    }
  }
  // A value that rounds to zero shows no sign.
  if (text == locale.negativeSign() + locale.toString(0))
    return locale.toString(0);
  return text;
}

void FilterSliderRow::commitField() {
  bool ok = false;
  double typed = QLocale().toDouble(field_->text().trimmed(), &ok);
  // Cleared before either outcome, because refresh leaves a focused field alone while it is marked
  // modified and could not replace the typed text.
  field_->setModified(false);
  // With a range of -100 to 100, a typed 250 is written as 100. Infinity and NaN are refused
  // instead of clamped, and the field returns to the current value.
  if (ok && spec_.clampsTyped) {
    ok = std::isfinite(typed);
    typed = std::clamp(typed, spec_.lower, spec_.upper);
  }
  if (ok)
    sheet_.setSetting(spec_.field, typed);
  else
    refresh();
}

bool FilterSliderRow::eventFilter(QObject* watched, QEvent* event) {
  // Only track rows reset on a double-click, but the event is consumed for the other kinds too. A
  // disabled label lets it through.
  if (watched == label_ && event->type() == QEvent::MouseButtonDblClick && label_->isEnabled()) {
    if (spec_.slider == FilterSliderKind::track)
      sheet_.resetSetting(spec_.field);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void FilterSliderRow::changeEvent(QEvent* event) {
  // The field's text uses the locale's digits and decimal point, so it has to be formatted again.
  if (event->type() == QEvent::LocaleChange)
    refresh();
  QWidget::changeEvent(event);
}

void FilterSliderRow::refresh() {
  const double v = value();
  if (track_) {
    track_->setValue(v);
    // The track is set up again only when the hue it is drawn with differs from the one in the
    // settings.
    if (spec_.hueField && track_->trackHue() != sheet_.setting(spec_.hueField))
      track_->setTrack(spec_.ramp, sheet_.setting(spec_.hueField), spec_.from, spec_.to);
  }
  // A slider being dragged keeps its place under the pointer. Otherwise signals are blocked,
  // because the nearest step may stand for a slightly different value, which valueChanged would
  // write back over the exact one.
  if (slider_ && !slider_->isSliderDown()) {
    const QSignalBlocker quiet(slider_);
    slider_->setValue(sliderStep(v));
  }
  // Text the user is still editing survives a redraw; a field that merely has focus is updated.
  if (!field_->hasFocus() || !field_->isModified()) {
    field_->setText(formatted(v, spec_.decimals));
    field_->setModified(false);
  }
}

} // namespace velmora
