/*
 * Builds one layer effect's dialog from a table of number rows and keeps its controls and the
 * session's stored effect in step. User input goes out through the setter held in each row, or
 * through the session's colour picker for the swatch. Display comes back through one function that
 * rereads the effect being edited and updates the rows, swatch and position buttons, run after
 * document and effect-editing signals and after field commits. That path blocks slider signals and
 * leaves pending text alone, so showing a value does not write it. Pointer drags are bracketed by
 * begin and end calls on the effects controller, and OK commits the focused field before the edit
 * ends.
 */
#include "ui/panels/EffectsSheet.h"

#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/dialogs/UnitLabel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Inside the 20-point margins 300 of the 340 remain. Label, slider and the two gaps of 10 use 64 +
// 130 + 20 = 214, which leaves 86 for the field and its unit.
constexpr int sheetWidth = 340;
constexpr int labelWidth = 64;
constexpr int sliderWidth = 130;
constexpr int fieldWidth = 48;

/// The 36 × 18 swatch of an effect's colour: a white inner and a black outer
/// border on a rounded rectangle, all of which takes clicks.
class EffectColorSwatch : public QAbstractButton {
public:
  explicit EffectColorSwatch(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(36, 18);
    setCursor(Qt::PointingHandCursor);
  }
  // An equal colour returns early, because the sheet calls this on every refresh and most of those
  // need no repaint.
  void setColor(const PaletteColor& color) {
    if (color == color_)
      return;
    color_ = color;
    update();
  }
  QSize sizeHint() const override { return {36, 18}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so the half-unit inset keeps the outer border within
    // the widget's edge instead of cutting it in half.
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(whole, 3, 3);
    // Components are held to 0 … 1 for painting only, so a red of 1.2 draws as 1.0 while color_
    // keeps the value it was given.
    painter.fillPath(shape, QColor::fromRgbF(float(std::clamp(color_.red, 0.0, 1.0)),
                                             float(std::clamp(color_.green, 0.0, 1.0)),
                                             float(std::clamp(color_.blue, 0.0, 1.0))));
    QPainterPath inner;
    inner.addRoundedRect(whole.adjusted(1, 1, -1, -1), 2, 2);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(inner);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(shape);
  }
  // The hit area is the full rectangle, so the corners outside the rounded shape respond too.
  bool hitButton(const QPoint& point) const override { return rect().contains(point); }

private:
  PaletteColor color_;
};

// Takes any of the optional effects that have an opacity and gives it on the 0 … 100 scale of the
// rows: 0.25 reads as 25, and an absent effect as nothing.
std::optional<double> percent(const auto& effect) {
  if (!effect)
    return std::nullopt;
  return effect->opacity * 100;
}

} // namespace

// The lambdas capture nothing, which lets them convert to the plain function pointers in Row. Each
// label doubles as the translation key and as the base of the row's object names, so changing one
// changes both.
std::vector<EffectsSheet::Row> EffectsSheet::rowsOf(LayerEffectKind kind) {
  using E = EffectsController;
  switch (kind) {
  case LayerEffectKind::stroke:
    // The slider covers only the common low end, while the field reaches further: a stored size of
    // 300 shows as 300 in the field with the knob resting at 20.
    return {{VELMORA_TR_NOOP("Size"), 0, 500, 0, 20, "px",
             [](const LayerEffects& e) {
               return e.stroke ? std::optional(e.stroke->size) : std::nullopt;
             },
             &E::setStrokeSize},
            {VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.stroke); }, &E::setStrokeOpacity}};
  case LayerEffectKind::shadow:
    return {{VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.shadow); }, &E::setShadowOpacity},
            {VELMORA_TR_NOOP("Angle"), -180, 180, -180, 180, "°",
             [](const LayerEffects& e) {
               return e.shadow ? std::optional(e.shadow->angle) : std::nullopt;
             },
             &E::setShadowAngle},
            {VELMORA_TR_NOOP("Distance"), 0, 5000, 0, 100, "px",
             [](const LayerEffects& e) {
               return e.shadow ? std::optional(e.shadow->distance) : std::nullopt;
             },
             &E::setShadowDistance},
            {VELMORA_TR_NOOP("Blur"), 0, 500, 0, 100, "px",
             [](const LayerEffects& e) {
               return e.shadow ? std::optional(e.shadow->blur) : std::nullopt;
             },
             &E::setShadowBlur}};
  case LayerEffectKind::colorOverlay:
    return {{VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.colorOverlay); },
             &E::setColorOverlayOpacity}};
  case LayerEffectKind::innerShadow:
    return {{VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.innerShadow); },
             &E::setInnerShadowOpacity},
            {VELMORA_TR_NOOP("Angle"), -180, 180, -180, 180, "°",
             [](const LayerEffects& e) {
               return e.innerShadow ? std::optional(e.innerShadow->angle) : std::nullopt;
             },
             &E::setInnerShadowAngle},
            {VELMORA_TR_NOOP("Distance"), 0, 5000, 0, 50, "px",
             [](const LayerEffects& e) {
               return e.innerShadow ? std::optional(e.innerShadow->distance) : std::nullopt;
             },
             &E::setInnerShadowDistance},
            {VELMORA_TR_NOOP("Blur"), 0, 500, 0, 100, "px",
             [](const LayerEffects& e) {
               return e.innerShadow ? std::optional(e.innerShadow->blur) : std::nullopt;
             },
             &E::setInnerShadowBlur}};
  case LayerEffectKind::outerGlow:
    return {{VELMORA_TR_NOOP("Size"), 0, 500, 0, 100, "px",
             [](const LayerEffects& e) {
               return e.outerGlow ? std::optional(e.outerGlow->size) : std::nullopt;
             },
             &E::setOuterGlowSize},
            {VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.outerGlow); }, &E::setOuterGlowOpacity}};
  case LayerEffectKind::innerGlow:
    return {{VELMORA_TR_NOOP("Size"), 0, 500, 0, 100, "px",
             [](const LayerEffects& e) {
               return e.innerGlow ? std::optional(e.innerGlow->size) : std::nullopt;
             },
             &E::setInnerGlowSize},
            {VELMORA_TR_NOOP("Opacity"), 0, 100, 0, 100, "%",
             [](const LayerEffects& e) { return percent(e.innerGlow); }, &E::setInnerGlowOpacity}};
  }
  // Reached only for a value that matches none of the cases; the dialog then gets no number rows.
  return {};
}

// The finite test has to come first: every comparison with NaN is false, so NaN would pass through
// max and min unchanged. Values are held, not wrapped, so an angle of 190 becomes 180 rather than
// -170.
std::optional<double> EffectsSheet::guardedValue(double value, const Row& row) {
  if (!std::isfinite(value))
    return std::nullopt;
  return std::min(std::max(value, row.fieldLower), row.fieldUpper);
}

// The default locale is tried before the plain form, and that order decides ambiguous text: with a
// German locale "1.500" reads as 1500, and "1,5" as 1.5.
std::optional<double> EffectsSheet::parsedNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  double value = QLocale().toDouble(trimmed, &ok);
  if (!ok)
    value = QLocale::c().toDouble(trimmed, &ok);
  // Qt's conversion can succeed for words such as "inf" and "nan", so success alone does not prove
  // a usable number.
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Widgets are built before any signal is connected to refresh, and the closing refresh gives them
// their first values, visibility and height.
EffectsSheet::EffectsSheet(EditorSession& session, LayerEffectKind kind, QWidget* parent)
    : QWidget(parent), session_(session), alive_(&session), kind_(kind) {
  setObjectName(QStringLiteral("effectsSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  buildHeader(*column);
  for (const Row& row : rowsOf(kind))
    buildRow(*column, row);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = new QPushButton(localized("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Inside a QDialog an auto-default button would be pressed by Return typed in a field; here the
  // keys come from the chords bound below.
  cancel_->setAutoDefault(false);
  ok_ = new QPushButton(localized("OK"), this);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());
  connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
  connect(ok_, &QPushButton::clicked, this, [this] { answer(true); });

  setFixedWidth(sheetWidth);
  connect(&session_, &EditorSession::documentChanged, this, &EffectsSheet::refresh);
  connect(&session_.effects(), &EffectsController::effectsEditingChanged, this,
          &EffectsSheet::refresh);
  connect(&session_.colorPicking(), &ColorPickerController::colorPickerChanged, this,
          &EffectsSheet::followPicker);
  // The picker's colour when the dialog appears is where following starts.
  seenPickerColor_ = pickerColor();
  // A picker that is already open sends no opening signal, so it is connected here. Its colour was
  // recorded just above, so it recolours nothing until it moves.
  if (ColorPickerState* open = session_.colorPicking().colorPicker().get()) {
    followed_ = open;
    hsbConnection_ =
        connect(open, &ColorPickerState::hsbChanged, this, &EffectsSheet::pickerColorMoved);
  }
  refresh();
}

// The check goes through alive_ because session_ is a plain reference that may dangle by now. The
// call is made whether or not a drag is open.
EffectsSheet::~EffectsSheet() {
  // A drag cut short by the dialog going away still closes its step.
  if (alive_)
    session_.effects().endEffectDrag();
}

// A stroke gets the position picker in its header and the swatch on a row of its own; other kinds
// have the swatch in the header. The pointers of the layout not used stay null, and refresh tests
// for that.
void EffectsSheet::buildHeader(QVBoxLayout& column) {
  auto* header = new QHBoxLayout;
  auto* heading = new QLabel(title(kind_), this);
  heading->setObjectName(QStringLiteral("effectTitle"));
  QFont headline = heading->font();
  headline.setBold(true);
  headline.setPointSizeF(headline.pointSizeF() + 1);
  heading->setFont(headline);
  header->addWidget(heading, 0, Qt::AlignVCenter);
  header->addStretch(1);
  const QString swatchName = localized("%1 color").arg(title(kind_));
  // swatchName is captured by reference, which holds only because makeSwatch runs before this
  // function returns. The click handler outlives it and captures just the sheet.
  const auto makeSwatch = [this, &swatchName] {
    auto* swatch = new EffectColorSwatch(this);
    swatch->setObjectName(QStringLiteral("effectColorSwatch"));
    swatch->setToolTip(swatchName);
    swatch->setAccessibleName(swatchName);
    // Opening the picker changes no colour by itself; the chosen colour arrives later through
    // followPicker and pickerColorMoved.
    connect(swatch, &QAbstractButton::clicked, this,
            [this] { session_.colorPicking().openEffectColorPicker(kind_); });
    return swatch;
  };
  if (kind_ == LayerEffectKind::stroke) {
    // Filled on the chosen side, as every segmented control is.
    auto* picker = new SegmentedPicker({localized("Outside"), localized("Inside")}, this);
    positionPicker_ = picker;
    positionPicker_->setObjectName(QStringLiteral("position"));
    positionPicker_->setAccessibleName(localized("Position"));
    outside_ = picker->group().button(0);
    outside_->setObjectName(QStringLiteral("positionOutside"));
    inside_ = picker->group().button(1);
    inside_->setObjectName(QStringLiteral("positionInside"));
    // Connected to clicked rather than toggled, since setChecked in refresh emits toggled but not
    // clicked and so cannot write the position back. The refresh afterwards makes the buttons show
    // what was stored.
    connect(outside_, &QAbstractButton::clicked, this, [this] {
      session_.effects().setStrokeInside(false);
      refresh();
    });
    connect(inside_, &QAbstractButton::clicked, this, [this] {
      session_.effects().setStrokeInside(true);
      refresh();
    });
    header->addWidget(positionPicker_, 0, Qt::AlignVCenter);
    column.addLayout(header);

    colorRow_ = new QWidget(this);
    colorRow_->setObjectName(QStringLiteral("colorRow"));
    auto* colorLine = new QHBoxLayout(colorRow_);
    colorLine->setContentsMargins(0, 0, 0, 0);
    auto* colorLabel = new QLabel(localized("Color"), colorRow_);
    colorLabel->setFixedWidth(labelWidth);
    colorLine->addWidget(colorLabel, 0, Qt::AlignVCenter);
    rowSwatch_ = makeSwatch();
    rowSwatch_->setParent(colorRow_);
    colorLine->addWidget(rowSwatch_, 0, Qt::AlignVCenter);
    colorLine->addStretch(1);
    column.addWidget(colorRow_);
    // Leaves before the header swatch is made, so a stroke has one swatch only.
    return;
  }
  headerSwatch_ = makeSwatch();
  header->addWidget(headerSwatch_, 0, Qt::AlignVCenter);
  column.addLayout(header);
}

// Creates the widgets of one row, stores them in rows_ and connects the label, slider and field to
// the same setter.
void EffectsSheet::buildRow(QVBoxLayout& column, const Row& row) {
  RowWidgets widgets{row};
  // Taken from the untranslated label, so object names do not vary with the language: "Size" gives
  // sizeRow, sizeLabel, sizeSlider and sizeField.
  const QString base = QString::fromLatin1(row.label).toLower();
  widgets.container = new QWidget(this);
  widgets.container->setObjectName(base + QStringLiteral("Row"));
  auto* line = new QHBoxLayout(widgets.container);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  widgets.label = new QLabel(localized(row.label), widgets.container);
  widgets.label->setObjectName(base + QStringLiteral("Label"));
  widgets.label->setFixedWidth(labelWidth);
  widgets.slider = new QSlider(Qt::Horizontal, widgets.container);
  widgets.slider->setObjectName(base + QStringLiteral("Slider"));
  widgets.slider->setRange(row.sliderLower, row.sliderUpper);
  widgets.slider->setFixedWidth(sliderWidth);
  widgets.field = new QLineEdit(widgets.container);
  widgets.field->setObjectName(base + QStringLiteral("Field"));
  widgets.field->setAccessibleName(localized(row.label));
  const QLocale locale;
  // Both ends of the range are measured because the lower one can be the longer text, as with -180
  // against 180.
  fitFieldToValues(
      *widgets.field,
      {locale.toString(row.fieldLower, 'f', 0), locale.toString(row.fieldUpper, 'f', 0)},
      fieldWidth);
  widgets.field->setAlignment(Qt::AlignRight);
  line->addWidget(widgets.label, 0, Qt::AlignVCenter);
  line->addWidget(widgets.slider, 0, Qt::AlignVCenter);
  line->addWidget(withUnitLabel(widgets.field, QString::fromUtf8(row.unit), widgets.container), 0,
                  Qt::AlignVCenter);
  line->addStretch(1);
  column.addWidget(widgets.container);
  rows_.push_back(widgets);
  // The callbacks keep an index instead of a reference to the row, because adding later rows can
  // reallocate rows_ and move its elements.
  const std::size_t index = rows_.size() - 1;

  EffectsController& effects = session_.effects();
  // A scrub writes straight through, one step per drag.
  auto* scrub = new NumericScrub(
      *widgets.label, [this, index] { return storedValue(rows_[index]).value_or(0); },
      [this, index](double value) { write(rows_[index], value); },
      NumericScrub::Settings{1, row.fieldLower, row.fieldUpper, std::nullopt});
  // Capturing the local reference is valid after this function returns: it refers to the
  // controller itself, which the session provides.
  scrub->onStart = [&effects] { effects.beginEffectDrag(); };
  scrub->onEnd = [&effects] { effects.endEffectDrag(); };
  // The slider's press opens the drag's step before the press moves the
  // knob; its release (or the press ending any other way) closes it.
  widgets.slider->installEventFilter(this);
  // A knob drag normally reaches endEffectDrag twice, first from the event filter on mouse release
  // and then from this signal.
  connect(widgets.slider, &QSlider::sliderReleased, &effects, &EffectsController::endEffectDrag);
  // This also covers keyboard and wheel changes, which write without a surrounding drag. Changes
  // made by refresh do not arrive here, as it blocks the slider's signals.
  connect(widgets.slider, &QSlider::valueChanged, this,
          [this, index](int value) { write(rows_[index], value); });
  // Steps of 1 start from the stored value, not from the slider's held one, so an outer glow size
  // of 300 steps to 301 though its slider ends at 100.
  new ArrowStepping(
      *widgets.field, 1, [this, index] { return storedValue(rows_[index]).value_or(0); },
      [this, index](double value) {
        if (const std::optional<double> guarded = guardedValue(value, rows_[index].row))
          write(rows_[index], *guarded);
        refresh();
      });
  // Qt can emit this for Return and again when the focus leaves; the modified flag checked in
  // commitField makes the second one do nothing.
  connect(widgets.field, &QLineEdit::editingFinished, this,
          [this, index] { commitField(rows_[index]); });
}

// Only observes: the events go on to the slider, which still handles them. Hide is included
// because refresh hides the rows when the effect disappears, and then no release may follow a
// press.
bool EffectsSheet::eventFilter(QObject* watched, QEvent* event) {
  const auto isSlider = [&](const RowWidgets& widgets) { return widgets.slider == watched; };
  if (std::any_of(rows_.begin(), rows_.end(), isSlider)) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      session_.effects().beginEffectDrag();
    else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Hide)
      session_.effects().endEffectDrag();
  }
  return QWidget::eventFilter(watched, event);
}

std::optional<double> EffectsSheet::storedValue(const RowWidgets& widgets) const {
  return widgets.row.read(session_.effects().effectEditTarget());
}

// Passes the value on as given, so limits are applied before this point: by the slider's range for
// the knob and by guardedValue for typed and stepped values.
void EffectsSheet::write(const RowWidgets& widgets, double value) {
  (session_.effects().*widgets.row.write)(value);
}

// An untouched field must not be written, since it shows whole numbers only: a stored 12.4 appears
// as "12", and merely leaving the field would store 12. The modified flag is cleared before the
// refresh because refresh skips modified fields.
void EffectsSheet::commitField(RowWidgets& widgets) {
  if (!widgets.field->isModified())
    return;
  if (const std::optional<double> typed = parsedNumber(widgets.field->text()))
    if (const std::optional<double> guarded = guardedValue(*typed, widgets.row))
      write(widgets, *guarded);
  // What is stored shows again, also after a refused or unreadable entry.
  widgets.field->setModified(false);
  refresh();
}

void EffectsSheet::commitFocusedField() {
  for (RowWidgets& widgets : rows_)
    if (widgets.field->hasFocus())
      commitField(widgets);
}

// A button triggered by its key chord need not take the focus from a field, so text typed there
// may still be pending. It has to be written before endEffectEdit closes the edit; Cancel skips
// it.
void EffectsSheet::answer(bool keep) {
  if (keep)
    commitFocusedField();
  session_.effects().endEffectEdit(keep);
}

// Can be called at any time and repeatedly, as it only reads the session. One copy of the effects
// is taken at the top, so all controls show the same state.
void EffectsSheet::refresh() {
  const LayerEffects target = session_.effects().effectEditTarget();
  const bool present = target.contains(kind_);
  const QLocale locale;
  for (RowWidgets& widgets : rows_) {
    widgets.container->setVisible(present);
    const std::optional<double> value = widgets.row.read(target);
    // With the effect absent the row is already hidden and its widgets keep their last contents.
    if (!value)
      continue;
    // While the knob is held it belongs to the user; moving it here would pull against the drag.
    if (!widgets.slider->isSliderDown()) {
      // Without the blocker, showing a stroke size of 300 would set the knob to 20, and
      // valueChanged would then store 20 over the 300.
      const QSignalBlocker quiet(widgets.slider);
      const double held =
          std::clamp(*value, double(widgets.row.sliderLower), double(widgets.row.sliderUpper));
      widgets.slider->setValue(int(std::lround(held)));
    }
    // Typed text still to commit stays as typed.
    if (!widgets.field->isModified())
      widgets.field->setText(locale.toString(*value, 'f', 0));
  }
  const std::optional<PaletteColor> color = target.color(kind_);
  for (QAbstractButton* swatch : {headerSwatch_, rowSwatch_})
    if (swatch) {
      swatch->setVisible(present);
      // The cast is valid because both pointers are only ever set from makeSwatch.
      static_cast<EffectColorSwatch*>(swatch)->setColor(color.value_or(PaletteColor{}));
    }
  if (colorRow_)
    colorRow_->setVisible(present);
  if (positionPicker_) {
    positionPicker_->setVisible(present);
    // An absent stroke counts as outside, which stays unseen because the picker is hidden then.
    const bool inside = target.stroke && target.stroke->inside;
    outside_->setChecked(!inside);
    inside_->setChecked(inside);
  }
  // Comes last because hidden rows drop out of the layout's size hint, so the height follows the
  // visibility set above.
  setFixedHeight(layout()->sizeHint().height());
}

std::optional<PaletteColor> EffectsSheet::pickerColor() const {
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  if (!picker)
    return std::nullopt;
  return picker->pickedColor();
}

// The old connection is cut first, so the sheet listens to one picker at a time. Disconnecting an
// empty connection, as on the first call with no picker open, does nothing.
void EffectsSheet::followPicker() {
  disconnect(hsbConnection_);
  ColorPickerState* open = session_.colorPicking().colorPicker().get();
  followed_ = open;
  if (open)
    hsbConnection_ =
        connect(open, &ColorPickerState::hsbChanged, this, &EffectsSheet::pickerColorMoved);
  // A new picker's colour is compared at once. Closing one records nothing as the seen colour, so
  // the next picker to open counts as changed, and if it aims at an effect its colour is applied
  // immediately.
  pickerColorMoved();
}

void EffectsSheet::pickerColorMoved() {
  const std::optional<PaletteColor> now = pickerColor();
  if (now == seenPickerColor_)
    return;
  // Stored before the colour is applied, so if applying it leads back here the comparison finds no
  // change and the chain stops. It is also stored for pickers aimed elsewhere.
  seenPickerColor_ = now;
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  // Only a picker aimed at an effect recolours one.
  if (picker && picker->target.effectKind())
    session_.colorPicking().applyPickerColorToEffect();
}

} // namespace velmora
