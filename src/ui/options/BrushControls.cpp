/*
 * Fills the options bar shared by the brush, spot healing, clone stamp and blur tools, and keeps
 * it in step with the session's tool settings. User input is written to ToolSettingsController,
 * whose change signals lead back to refresh, the one place that shows, hides and sets the
 * controls. While refresh runs, refreshing_ tells the handlers to ignore the signals it causes.
 * Numeric settings exist in stored units (hardness and opacity as 0 to 1) and display units
 * (percent): storedValue converts and limits typed numbers, displayValue goes the other way.
 * Sliders and label scrubbing work in stored units.
 */
#include "ui/options/BrushControls.h"

#include "canvas/CanvasView.h"
#include "platform/Localization.h"
#include "render/paint/BrushStroke.h"
#include "session/color/ColorPickerController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/chrome/PenInput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora {

namespace {

/// The slider's integer positions per display unit, and its range.
struct SliderScale {
  // A slider position is the stored value times perUnit, so a QSlider, which holds whole numbers,
  // can stand for fractions. lowest and highest are in stored units.
  double perUnit;
  double lowest;
  double highest;
};

SliderScale sliderScale(BrushControls::Setting setting) {
  switch (setting) {
  case BrushControls::Setting::hardness:
    return {100, 0, 1};
  case BrushControls::Setting::opacity:
    return {100, 0.01, 1};
  case BrushControls::Setting::radius:
    // Positions run from 5 to 200, and position 37 means 3.7. The slider ends at 20 although the
    // setting reaches 50; larger values come from the field or from scrubbing the label.
    return {10, 0.5, 20};
  case BrushControls::Setting::smoothing:
    return {1, 0, 100};
  case BrushControls::Setting::size:
    break;
  }
  return {1, 1, 2000};
}

// The limits are in stored units and match those of storedValue. They have to, because a scrubbed
// value goes straight to storeSetting, which does not limit it.
NumericScrub::Settings scrubSettings(BrushControls::Setting setting) {
  switch (setting) {
  case BrushControls::Setting::size:
    return {1, 1, 2000, std::nullopt};
  case BrushControls::Setting::hardness:
    return {0.01, 0, 1, std::nullopt};
  case BrushControls::Setting::opacity:
    return {0.01, 0.01, 1, std::nullopt};
  case BrushControls::Setting::radius:
    return {0.1, 0.5, 50, std::nullopt};
  case BrushControls::Setting::smoothing:
    break;
  }
  return {1, 0, 100, std::nullopt};
}

// These names are not localized, so object names such as "hardnessSlider" or "sizeField" stay the
// same in every interface language.
const char* objectNameOf(BrushControls::Setting setting) {
  switch (setting) {
  case BrushControls::Setting::size:
    return "size";
  case BrushControls::Setting::hardness:
    return "hardness";
  case BrushControls::Setting::opacity:
    return "opacity";
  case BrushControls::Setting::radius:
    return "radius";
  case BrushControls::Setting::smoothing:
    break;
  }
  return "smoothing";
}

/// The pen-pressure toggle: a 22-point square, accent-filled when on.
class PressureToggle : public QToolButton {
public:
  explicit PressureToggle(QWidget* parent) : QToolButton(parent) {
    setCheckable(true);
    setFixedSize(22, 22);
    setAutoRaise(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isChecked() ? palette().color(QPalette::Highlight)
                                    : palette().color(QPalette::Mid).lighter(130);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
    painter.setPen(QPen(isChecked() ? Qt::white : palette().color(QPalette::Text), 1.5));
    // A pen tip in a circle.
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.drawLine(ring.center() + QPointF(-2, 3), ring.center() + QPointF(2, -3));
  }
};

/// The foreground swatch: a rounded 34 × 18 rectangle with a white inner
/// and a black outer border.
class ForegroundSwatch : public QToolButton {
public:
  explicit ForegroundSwatch(QWidget* parent) : QToolButton(parent) {
    setFixedSize(34, 18);
    setAutoRaise(true);
  }
  // A plain member without a setter: whoever changes it must call update() for the new color to be
  // painted.
  QColor color;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centers a pen of width 1 on the outermost pixels, so the black border
    // is drawn whole instead of being cut at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(shape, 4, 4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), 3, 3);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRoundedRect(shape, 4, 4);
  }
};

} // namespace

// The tool is decided first; the brush mode matters only when the tool is none of the three tested
// above it. The eraser is thus a mode of the brush, not a tool of its own.
QString BrushControls::title(NavigationTool tool, BrushToolMode mode) {
  if (tool == NavigationTool::spotHealing)
    return localized("Spot Healing");
  if (tool == NavigationTool::cloneStamp)
    return localized("Clone Stamp");
  if (tool == NavigationTool::blur)
    return localized("Smear");
  if (mode == BrushToolMode::erase)
    return localized("Eraser");
  return localized("Brush");
}

// Turns a number in display units into the value to store, limited to the setting's range.
// Infinity and NaN are replaced by a fixed fallback, such as 40 for the size, since clamping
// cannot repair a NaN. Hardness 250 gives 1 and smoothing -3 gives 0.
double BrushControls::storedValue(Setting setting, double x) {
  switch (setting) {
  case Setting::size:
    return std::isfinite(x) ? std::clamp(x, 1.0, 2000.0) : 40;
  case Setting::hardness:
    return std::isfinite(x) ? std::clamp(x / 100, 0.0, 1.0) : 1;
  case Setting::opacity:
    if (!std::isfinite(x))
      return 1;
    // Opacity cannot reach zero: 45 gives 0.45, 300 gives 1, and anything below 1, such as 0.4 or
    // -5, gives 0.01.
    return x >= 1 ? std::min(x, 100.0) / 100 : 0.01;
  case Setting::radius:
    return std::isfinite(x) ? std::clamp(x, 0.5, 50.0) : 5;
  case Setting::smoothing:
    break;
  }
  return std::isfinite(x) ? std::clamp(x, 0.0, 100.0) : 0;
}

// Reads the text by the user's locale first, then in the plain form with a decimal point, so "2.5"
// can still be read where the locale writes "2,5". Returns nothing when neither reading takes the
// whole text, and applyField then puts the stored value back.
std::optional<double> BrushControls::parsedField(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  const double local = QLocale().toDouble(trimmed, &ok);
  if (ok)
    return local;
  const QByteArray bytes = trimmed.toUtf8();
  double value = 0;
  const auto [end, error] =
      std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
  // from_chars stops at the first character it cannot use, so the end has to be checked: "12px"
  // would otherwise pass as 12. It also accepts "inf" and "nan", which storedValue replaces.
  if (error != std::errc() || end != bytes.constData() + bytes.size() || bytes.isEmpty())
    return std::nullopt;
  return value;
}

// Controls are added in the order in which they appear in the bar. The signals of the session are
// connected after the controls exist, because refresh touches nearly all of them.
BrushControls::BrushControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), frame_(*this, QStringLiteral("brush")),
      title_(&frame_.title()), items_(&frame_.items()) {
  setObjectName(QStringLiteral("brushControls"));

  ToolSettingsController& tools = session_.toolSettings();
  brushMode_ =
      frame_.addSegments("brushMode", {localized("Paint"), localized("Erase")},
                         localized("Paint with the foreground color (B), or erase pixels away (E)"),
                         refreshing_, [&tools](int i) {
                           tools.setBrushMode(i == 1 ? BrushToolMode::erase : BrushToolMode::paint);
                         });
  // The buttons' common parent is kept so that refresh can show or hide the whole segment group at
  // once.
  brushModeBox_ = brushMode_->buttons().first()->parentWidget();
  // The index of a button is cast straight to BlurToolMode, and refresh casts the mode back to an
  // index. The labels must therefore stay in the order of the enumerators; the same holds for the
  // spot healing types below.
  blurMode_ = frame_.addSegments(
      "blurMode", {localized("Liquify"), localized("Blur"), localized("Smudge")},
      localized("Liquify pushes pixels · Blur softens · Smudge drags color along"), refreshing_,
      [&tools](int i) { tools.setBlurMode(BlurToolMode(i)); });
  blurModeBox_ = blurMode_->buttons().first()->parentWidget();
  healingMode_ = frame_.addSegments(
      "spotHealingType",
      {localized("Content-Aware"), localized("Create Texture"), localized("Proximity Match")}, {},
      refreshing_, [&tools](int i) { tools.setSpotHealingMode(SpotHealingMode(i)); });
  healingModeBox_ = healingMode_->buttons().first()->parentWidget();

  cloneGroup_ = new QWidget(items_);
  auto* clone = new QHBoxLayout(cloneGroup_);
  clone->setContentsMargins(0, 0, 0, 0);
  clone->setSpacing(12);
  aligned_ = new QCheckBox(localized("Aligned"), cloneGroup_);
  aligned_->setObjectName(QStringLiteral("cloneAligned"));
  aligned_->setToolTip(localized("Keep the source moving with the brush between strokes; off "
                                 "starts every stroke at the source point"));
  // toggled also fires when refresh calls setChecked, hence the guard. Without it, showing a
  // setting would write it back to the controller.
  connect(aligned_, &QCheckBox::toggled, this, [this, &tools](bool on) {
    if (refreshing_)
      return;
    CloneSettings settings = tools.cloneSettings();
    settings.aligned = on;
    tools.setCloneSettings(settings);
  });
  clone->addWidget(aligned_);
  frame_.add(cloneGroup_);
  cloneSample_ =
      frame_.addSegments("cloneSample", {localized("This Layer"), localized("All Layers")}, {},
                         refreshing_, [&tools](int i) {
                           CloneSettings settings = tools.cloneSettings();
                           settings.sampleAllLayers = i == 1;
                           tools.setCloneSettings(settings);
                         });
  QWidget* sampleBox = cloneSample_->buttons().first()->parentWidget();
  sampleBox->setToolTip(
      localized("Copy from the active layer only, or from every visible layer as shown"));
  // addSegments has placed the box in the bar's main row. Moving it into the clone group's layout
  // makes it a child of cloneGroup_, so it appears and disappears together with the Aligned box.
  frame_.row().removeWidget(sampleBox);
  clone->addWidget(sampleBox);

  addNumeric(Setting::size, localized("Size"), QStringLiteral("px"), false);
  pressureSize_ = new PressureToggle(items_);
  pressureSize_->setObjectName(QStringLiteral("pressureSize"));
  pressureSize_->setToolTip(
      localized("Pen pressure sets the size: a light touch paints a thinner line"));
  pressureSize_->setAccessibleName(localized("Pressure for size"));
  frame_.add(pressureSize_);
  addNumeric(Setting::hardness, localized("Hardness"), QStringLiteral("%"), true);
  addNumeric(Setting::opacity, localized("Opacity"), QStringLiteral("%"), true);
  field(Setting::opacity).setToolTip(localized("Press 1–9 for 10–90%, 0 for 100%"));
  pressureOpacity_ = new PressureToggle(items_);
  pressureOpacity_->setObjectName(QStringLiteral("pressureOpacity"));
  pressureOpacity_->setToolTip(localized(
      "Pen pressure sets the opacity: a light touch paints fainter, up to the brush’s Opacity"));
  pressureOpacity_->setAccessibleName(localized("Pressure for opacity"));
  frame_.add(pressureOpacity_);
  addNumeric(Setting::radius, localized("Radius"), QStringLiteral("px"), true);
  field(Setting::radius).setToolTip(localized("How far the blur softens, in pixels"));
  addNumeric(Setting::smoothing, localized("Smoothing"), QString(), true);
  field(Setting::smoothing)
      .setToolTip(localized("The brush trails the pointer on a string this long, so a shaky hand "
                            "still draws a smooth line"));
  // One handler serves both toggles and picks the field to change by comparing pointers. It edits
  // a fresh copy of the settings, so the other values are stored back as they are.
  for (QAbstractButton* toggle : {pressureSize_, pressureOpacity_}) {
    connect(toggle, &QAbstractButton::toggled, this, [this, toggle, &tools](bool on) {
      if (refreshing_)
        return;
      BrushSettings settings = tools.brushSettings();
      (toggle == pressureSize_ ? settings.pressureSize : settings.pressureOpacity) = on;
      tools.setBrushSettings(settings);
    });
  }

  maskPaint_ = new QWidget(items_);
  auto* mask = new QHBoxLayout(maskPaint_);
  mask->setContentsMargins(0, 0, 0, 0);
  mask->setSpacing(6);
  mask->addWidget(new QLabel(localized("Paint"), maskPaint_));
  maskPaintChoice_ = new QComboBox(maskPaint_);
  maskPaintChoice_->setObjectName(QStringLiteral("maskPaint"));
  maskPaintChoice_->addItems({localized("Black · Hide"), localized("White · Reveal")});
  maskPaintChoice_->setFixedWidth(180);
  // activated fires only for a choice the user makes, not for setCurrentIndex in refresh, so this
  // handler needs no refreshing_ guard.
  connect(maskPaintChoice_, &QComboBox::activated, this,
          [&tools](int index) { tools.setMaskPaintWhite(index == 1); });
  mask->addWidget(maskPaintChoice_);
  frame_.add(maskPaint_);

  colorGroup_ = new QWidget(items_);
  auto* color = new QHBoxLayout(colorGroup_);
  color->setContentsMargins(0, 0, 0, 0);
  color->setSpacing(6);
  color->addWidget(new QLabel(localized("Color"), colorGroup_));
  swatch_ = new ForegroundSwatch(colorGroup_);
  swatch_->setObjectName(QStringLiteral("foregroundSwatch"));
  swatch_->setToolTip(localized("Foreground color"));
  swatch_->setAccessibleName(localized("Foreground color"));
  // The floating colour picker on the foreground colour; the bar shows no
  // swatch while a mask is selected.
  connect(swatch_, &QToolButton::clicked, this,
          [this] { session_.colorPicking().openPaletteColorPicker(false); });
  color->addWidget(swatch_);
  frame_.add(colorGroup_);

  frame_.row().addStretch(1);
  sourceHint_ = new QLabel(localized("Alt-click to set the source"), items_);
  sourceHint_->setObjectName(QStringLiteral("cloneSourceHint"));
  sourceHint_->setForegroundRole(QPalette::PlaceholderText);
  frame_.add(sourceHint_);
  maskHint_ = new QLabel(localized("Mask"), items_);
  maskHint_->setObjectName(QStringLiteral("maskHint"));
  maskHint_->setForegroundRole(QPalette::PlaceholderText);
  frame_.add(maskHint_);

  // Runs refresh directly within the signal; nothing is queued or merged here.
  const auto refreshLater = [this] { refresh(); };
  connect(&tools, &ToolSettingsController::toolChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::brushModeChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::blurModeChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::spotHealingModeChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::cloneSettingsChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::cloneSourceChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::maskPaintWhiteChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::brushSettingsChanged, this, [this, &tools] {
    // The size stays within 1 … 2000 while the bar is shown, whoever set it.
    BrushSettings settings = tools.brushSettings();
    const double kept = storedValue(Setting::size, settings.diameter);
    // storedValue leaves a size it has already limited unchanged, so when this store raises the
    // signal again, that second pass goes on to refresh instead of storing once more.
    if (kept != settings.diameter) {
      settings.diameter = kept;
      tools.setBrushSettings(settings);
      return;
    }
    refresh();
  });
  connect(&session_.layerSelection(), &LayerSelectionController::isMaskSelectedChanged, this,
          refreshLater);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this, refreshLater);
  connect(&session_.busyState(), &BusyStateController::isProjectBusyChanged, this, refreshLater);
  connect(&session_.viewport(), &ViewportController::brushRevisionChanged, this, refreshLater);
  connect(&PenInput::shared(), &PenInput::seenChanged, this, refreshLater);
  // The handler above sees only later changes, so a size that was already out of range when the
  // bar was made is corrected here.
  BrushSettings settings = tools.brushSettings();
  if (storedValue(Setting::size, settings.diameter) != settings.diameter) {
    settings.diameter = storedValue(Setting::size, settings.diameter);
    tools.setBrushSettings(settings);
  }
  refresh();
}

// Builds one numeric setting: a label that can be scrubbed, an optional slider and a text field,
// with every path ending in storeSetting. The returned reference points into numerics_ and holds
// only until the next call adds a row.
BrushControls::Numeric& BrushControls::addNumeric(Setting setting, const QString& label,
                                                  const QString& unit, bool slider) {
  // The cast relies on the frame's items widget having a horizontal box layout.
  auto* row = static_cast<QHBoxLayout*>(items_->layout());
  Numeric numeric{setting};
  // Radius and Smoothing come and go as one group.
  const bool grouped = setting == Setting::radius || setting == Setting::smoothing;
  QWidget* holder = items_;
  QHBoxLayout* into = row;
  if (grouped) {
    numeric.group = new QWidget(items_);
    into = new QHBoxLayout(numeric.group);
    into->setContentsMargins(0, 0, 0, 0);
    into->setSpacing(12);
    holder = numeric.group;
    frame_.add(numeric.group);
  }
  const QString name = QString::fromLatin1(objectNameOf(setting));
  numeric.label = new QLabel(label, holder);
  numeric.label->setObjectName(name + QStringLiteral("Label"));
  into->addWidget(numeric.label);
  new NumericScrub(
      *numeric.label, [this, setting] { return settingValue(setting); },
      [this, setting](double value) { storeSetting(setting, value); }, scrubSettings(setting));
  if (slider) {
    const SliderScale scale = sliderScale(setting);
    numeric.slider = new QSlider(Qt::Horizontal, holder);
    numeric.slider->setObjectName(name + QStringLiteral("Slider"));
    numeric.slider->setFixedWidth(100);
    numeric.slider->setRange(int(std::lround(scale.lowest * scale.perUnit)),
                             int(std::lround(scale.highest * scale.perUnit)));
    // refresh rounds a value to a whole position: an opacity of 0.456 puts the slider at 46.
    // Without the guard, that would come back as 0.46 and overwrite the stored value.
    connect(numeric.slider, &QSlider::valueChanged, this, [this, setting, scale](int position) {
      if (!refreshing_)
        storeSetting(setting, position / scale.perUnit);
    });
    into->addWidget(numeric.slider);
  }
  auto* fieldBox = new QWidget(holder);
  auto* fieldRow = new QHBoxLayout(fieldBox);
  fieldRow->setContentsMargins(0, 0, 0, 0);
  fieldRow->setSpacing(2);
  numeric.field = new QLineEdit(fieldBox);
  numeric.field->setObjectName(name + QStringLiteral("Field"));
  numeric.field->setAccessibleName(label);
  {
    // The widest of the ends the field shows; the blur radius typed or
    // scrubbed reaches past the slider's end.
    const QLocale locale;
    const NumericScrub::Settings ends = scrubSettings(setting);
    // The width is measured on texts in display units, so the opacity limits 0.01 and 1 are
    // measured as 1 and 100.
    const double scale = setting == Setting::hardness || setting == Setting::opacity ? 100 : 1;
    const int decimals = setting == Setting::radius ? 1 : 0;
    fitFieldToValues(
        *numeric.field,
        rangeEndTexts(ends.lower * scale, ends.upper * scale, decimals,
                      [&locale, decimals](double v) { return locale.toString(v, 'f', decimals); }),
        setting == Setting::size ? 48 : 42);
  }
  numeric.field->installEventFilter(this);
  fieldRow->addWidget(numeric.field);
  if (!unit.isEmpty())
    fieldRow->addWidget(new QLabel(unit, fieldBox));
  into->addWidget(fieldBox);
  // The arrow keys work on the displayed number, and storedValue converts and limits the result: a
  // hardness shown as 46 is stored as 0.46.
  new ArrowStepping(
      *numeric.field, 1, [this, setting] { return displayValue(setting); },
      [this, setting](double x) { storeSetting(setting, storedValue(setting, x)); });
  numerics_.push_back(numeric);
  const std::size_t index = numerics_.size() - 1;
  // The handler keeps an index and not a reference, because a later push_back may move the
  // elements of numerics_.
  connect(numeric.field, &QLineEdit::editingFinished, this,
          [this, index] { applyField(numerics_[index]); });
  return numerics_.back();
}

// Falls back to the first row when the setting has none, so at least one row must have been added.
// The constructor asks for a field only after adding its row.
QLineEdit& BrushControls::field(Setting setting) const {
  for (const Numeric& numeric : numerics_)
    if (numeric.setting == setting)
      return *numeric.field;
  return *numerics_.front().field;
}

double BrushControls::settingValue(Setting setting) const {
  const BrushSettings& brush = session_.toolSettings().brushSettings();
  switch (setting) {
  case Setting::size:
    return brush.diameter;
  case Setting::hardness:
    return brush.hardness;
  case Setting::opacity:
    return brush.opacity;
  case Setting::radius:
    return brush.blurRadius;
  case Setting::smoothing:
    break;
  }
  return brush.smoothing;
}

double BrushControls::displayValue(Setting setting) const {
  const double value = settingValue(setting);
  return setting == Setting::hardness || setting == Setting::opacity ? value * 100 : value;
}

// Radius is shown with one decimal, which is dropped when it is zero: 2.5 stays "2.5", 3 is shown
// as "3", and 3.96 first becomes "4.0" and then "4". The test uses the locale's own zero digit, so
// it also works with other numerals.
QString BrushControls::displayText(Setting setting) const {
  const double value = displayValue(setting);
  const int decimals = setting == Setting::radius ? 1 : 0;
  QString text = QLocale().toString(value, 'f', decimals);
  if (decimals && text.endsWith(QLocale().zeroDigit()))
    text = QLocale().toString(std::round(value), 'f', 0);
  return text;
}

// Stores the value as it is given. Callers pass stored units that are already within range: the
// slider and the scrubber by their limits, the field and the arrow keys through storedValue.
void BrushControls::storeSetting(Setting setting, double value) {
  ToolSettingsController& tools = session_.toolSettings();
  BrushSettings brush = tools.brushSettings();
  switch (setting) {
  case Setting::size:
    brush.diameter = value;
    break;
  case Setting::hardness:
    brush.hardness = value;
    break;
  case Setting::opacity:
    brush.opacity = value;
    break;
  case Setting::radius:
    brush.blurRadius = value;
    break;
  case Setting::smoothing:
    brush.smoothing = value;
    break;
  }
  tools.setBrushSettings(brush);
}

// The text is rewritten even when nothing could be read, so the field ends up showing the stored
// value in its normal form: 5000 typed as the size becomes 2000. setText also clears the modified
// flag, which lets refresh update the field again.
void BrushControls::applyField(Numeric& numeric) {
  if (const std::optional<double> typed = parsedField(numeric.field->text()))
    storeSetting(numeric.setting, storedValue(numeric.setting, *typed));
  numeric.field->setText(displayText(numeric.setting));
}

void BrushControls::focusCanvas() {
  // Searches the window for the canvas each time, so the bar holds no pointer to it. If there is
  // none, the focus stays where it is.
  if (CanvasView* canvas = window()->findChild<CanvasView*>())
    canvas->setFocus(Qt::OtherFocusReason);
}

bool BrushControls::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // The text is stored before the focus moves to the canvas, so the canvas gets the keyboard
      // with the new setting already in force.
      for (Numeric& numeric : numerics_)
        if (numeric.field == watched && key != Qt::Key_Escape)
          applyField(numeric);
      focusCanvas();
      // Reporting the key as handled keeps it from the line edit and from the widgets around it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Reads the whole state afresh instead of tracking what changed, so a signal handler only has to
// call it.
void BrushControls::refresh() {
  refreshing_ = true;
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  const bool mask = session_.layerSelection().isMaskSelected();
  const bool pen = PenInput::shared().seen();
  const BrushSettings& brush = tools.brushSettings();
  title_->setText(title(tool, tools.brushMode()));
  brushModeBox_->setVisible(tool == NavigationTool::brush);
  brushMode_->button(tools.brushMode() == BrushToolMode::erase ? 1 : 0)->setChecked(true);
  blurModeBox_->setVisible(tool == NavigationTool::blur);
  blurMode_->button(int(tools.blurMode()))->setChecked(true);
  healingModeBox_->setVisible(tool == NavigationTool::spotHealing);
  healingMode_->button(int(tools.spotHealingMode()))->setChecked(true);
  cloneGroup_->setVisible(tool == NavigationTool::cloneStamp);
  aligned_->setChecked(tools.cloneSettings().aligned);
  cloneSample_->button(tools.cloneSettings().sampleAllLayers ? 1 : 0)->setChecked(true);
  // The pressure toggles appear only with the brush and once a pen has been seen; seenChanged
  // brings them in while the bar is already open.
  pressureSize_->setVisible(tool == NavigationTool::brush && pen);
  pressureSize_->setChecked(brush.pressureSize);
  pressureOpacity_->setVisible(tool == NavigationTool::brush && pen);
  pressureOpacity_->setChecked(brush.pressureOpacity);
  for (Numeric& numeric : numerics_) {
    if (numeric.setting == Setting::opacity)
      numeric.label->setText(tool == NavigationTool::blur ? localized("Strength")
                                                          : localized("Opacity"));
    // Only the radius and smoothing rows have a group of their own to hide; the size, hardness and
    // opacity rows stay visible for every tool.
    if (numeric.setting == Setting::radius)
      numeric.group->setVisible(tool == NavigationTool::blur &&
                                tools.blurMode() == BlurToolMode::blur);
    if (numeric.setting == Setting::smoothing)
      numeric.group->setVisible(tool == NavigationTool::brush);
    if (numeric.slider) {
      const SliderScale scale = sliderScale(numeric.setting);
      // A blur radius of 35 leaves the slider at its end, 20, while the field goes on showing 35;
      // nothing is stored.
      const double shown = std::clamp(settingValue(numeric.setting), scale.lowest, scale.highest);
      numeric.slider->setValue(int(std::lround(shown * scale.perUnit)));
    }
    // Text the user is still typing is left alone. A field that has the focus but no edits does
    // follow the setting, for example while its value is stepped.
    if (!numeric.field->hasFocus() || !numeric.field->isModified())
      numeric.field->setText(displayText(numeric.setting));
  }
  maskPaint_->setVisible(mask);
  maskPaintChoice_->setCurrentIndex(tools.maskPaintWhite() ? 1 : 0);
  colorGroup_->setVisible(!mask && tool != NavigationTool::cloneStamp &&
                          tool != NavigationTool::blur);
  // The cast holds because the constructor makes swatch_ a ForegroundSwatch. The channels are
  // limited first, since QColor::fromRgbF expects values from 0 to 1.
  static_cast<ForegroundSwatch*>(swatch_)->color = QColor::fromRgbF(
      float(std::clamp(brush.red, 0.0, 1.0)), float(std::clamp(brush.green, 0.0, 1.0)),
      float(std::clamp(brush.blue, 0.0, 1.0)));
  swatch_->update();
  // The color cannot be changed while the project is busy or a stroke is under way. This is
  // separate from setEnabled below, which blocks the whole bar while the busy state is shown.
  swatch_->setEnabled(!session_.busyState().isProjectBusy() && !session_.paint().brushStroke);
  // The hint goes away as soon as a clone source exists; cloneSourceChanged triggers the update.
  sourceHint_->setVisible(tool == NavigationTool::cloneStamp && !tools.cloneSource());
  maskHint_->setVisible(mask);
  setEnabled(!session_.busyState().showsBusy());
  refreshing_ = false;
}

} // namespace velmora
