/*
 * Shows one picker state and edits it through a square, a hue strip, three channel fields and a
 * hex field. Edits end in setHsb on the shared state, whose hsbChanged signal repaints the square
 * and the strip and runs follow, which rewrites the swatch and the fields. RGB and hex input is
 * first turned into HSB by fromRGB, starting from the current value. The buttons and keys end in
 * the finish callback, so hiding the panel is left to whoever supplied it.
 */
#include "ui/tools/ColorPickerSheet.h"

#include "platform/Localization.h"
#include "session/color/ColorPickerState.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Clamps each component to 0 … 1 first, so a value that is a rounding error outside the range,
// such as 1.0000001, is drawn as 1.
QColor qColorOf(const PaletteColor& color) {
  return QColor::fromRgbF(float(std::clamp(color.red, 0.0, 1.0)),
                          float(std::clamp(color.green, 0.0, 1.0)),
                          float(std::clamp(color.blue, 0.0, 1.0)));
}

/// Black at 60 % opacity: the border of the square, the strip and the swatch.
const QColor borderColor = QColor::fromRgbF(0, 0, 0, 0.6f);

/// A press and every drag step of the primary button, in the widget's own points.
class PointerField : public QWidget {
public:
  std::function<void(QPointF)> moved;

protected:
  // The event stays accepted, as Qt delivers it, so this widget keeps the mouse for the whole
  // drag. Positions can therefore lie outside its bounds, and the handlers set in `moved` have to
  // clamp them.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && moved)
      moved(event->position());
  }
  // Tests buttons(), the set held down, because button() is always NoButton in a move event.
  void mouseMoveEvent(QMouseEvent* event) override {
    if ((event->buttons() & Qt::LeftButton) && moved)
      moved(event->position());
  }
};

/// The saturation (left to right) and brightness (bottom to top) square of the hue.
class SaturationBrightnessSquare : public PointerField {
public:
  explicit SaturationBrightnessSquare(ColorPickerState& state) : state_(state) {
    setObjectName(QStringLiteral("saturationBrightnessSquare"));
    setAccessibleName(localized("Saturation and brightness"));
    setFixedSize(ColorPickerSheet::fieldSize, ColorPickerSheet::fieldSize);
    setCursor(Qt::CrossCursor);
    // The two values are written one after the other, with hsb read again in between, so the
    // second write builds on what the state holds after the first. With a side of 256, a press at
    // (64, 64) gives saturation 0.25 and brightness 1 - 0.25 = 0.75.
    moved = [this](QPointF at) {
      const double side = ColorPickerSheet::fieldSize;
      PickerHSB hsb = state_.hsb();
      hsb.saturation = std::clamp(at.x() / side, 0.0, 1.0);
      state_.setHsb(hsb);
      hsb = state_.hsb();
      hsb.brightness = 1 - std::clamp(at.y() / side, 0.0, 1.0);
      state_.setHsb(hsb);
    };
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF bounds = rect();
    const PickerHSB& hsb = state_.hsb();
    // Two gradients laid over each other make the square without computing single pixels: white to
    // the pure hue across, then black of growing opacity down. Halfway down the right edge of a
    // red square, half-opaque black over red leaves half red, which is brightness 0.5. The order
    // matters, as the first fill is opaque.
    QLinearGradient across(bounds.topLeft(), bounds.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, qColorOf(PickerHSB{hsb.hue, 1, 1}.rgb()));
    painter.fillRect(bounds, across);
    QLinearGradient down(bounds.topLeft(), bounds.bottomLeft());
    down.setColorAt(0, Qt::transparent);
    down.setColorAt(1, Qt::black);
    painter.fillRect(bounds, down);
    // The marker, cut at the edges.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(hsb.saturation * bounds.width(), (1 - hsb.brightness) * bounds.height());
    // A pen is centred on its path. The black ring, radius 6.375 and width 0.75, covers 6 to 6.75;
    // the white one, radius 5.25 and width 1.5, covers 4.5 to 6. They meet at 6 without
    // overlapping, so the marker shows on light and dark colours alike.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0.75));
    painter.drawEllipse(centre, 6 + 0.375, 6 + 0.375);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(centre, 6 - 0.75, 6 - 0.75);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(borderColor, 1));
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  ColorPickerState& state_;
};

/// The hue strip: red at the top (360) through magenta, blue, cyan, green and
/// yellow to red at the bottom (0), with an arrow on each side at the hue.
class HueStrip : public PointerField {
public:
  explicit HueStrip(ColorPickerState& state) : state_(state) {
    setObjectName(QStringLiteral("hueStrip"));
    setAccessibleName(localized("Hue"));
    setFixedSize(34, ColorPickerSheet::fieldSize);
    moved = [this](QPointF at) {
      const double y = at.y();
      PickerHSB hsb = state_.hsb();
      // Height maps to hue from 360 at the top to 0 at the bottom: y = 64 on the 256-high strip
      // gives 360 * (1 - 0.25) = 270. A drag above the strip stays at 360 and one below it stops
      // at 0.
      hsb.hue = y >= 0 ? 360 * (1 - std::min(y / ColorPickerSheet::fieldSize, 1.0)) : 360;
      state_.setHsb(hsb);
    };
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The 20-wide band leaves 7 on each side of the 34-wide widget for the arrows. Presses on
    // those margins count too, since only the height of a position is used.
    const QRectF strip(7, 0, 20, ColorPickerSheet::fieldSize);
    QLinearGradient gradient(strip.topLeft(), strip.bottomLeft());
    // Stops at every sixth of the height are enough: between two neighbours a single RGB channel
    // changes, and it does so linearly, so a plain RGB gradient follows the hue.
    const double stops[] = {360, 300, 240, 180, 120, 60, 0};
    for (int i = 0; i < 7; ++i)
      gradient.setColorAt(i / 6.0, qColorOf(PickerHSB{stops[i], 1, 1}.rgb()));
    painter.fillRect(strip, gradient);
    painter.setPen(QPen(borderColor, 1));
    painter.drawRect(strip.adjusted(0.5, 0.5, -0.5, -0.5));
    // The arrows' tips meet the hue.
    painter.setRenderHint(QPainter::Antialiasing);
    // The inverse of the mapping in `moved`: hue 270 puts the tips at 0.25 * 256 = 64.
    const double tip = (1 - state_.hsb().hue / 360) * ColorPickerSheet::fieldSize;
    QPainterPath arrows;
    arrows.moveTo(0, tip - 5);
    arrows.lineTo(7, tip);
    arrows.lineTo(0, tip + 5);
    arrows.closeSubpath();
    arrows.moveTo(34, tip - 5);
    arrows.lineTo(27, tip);
    arrows.lineTo(34, tip + 5);
    arrows.closeSubpath();
    painter.fillPath(arrows, palette().color(QPalette::WindowText));
  }

private:
  ColorPickerState& state_;
};

/// The 64-point swatch of the new colour.
class NewColorSwatch : public QWidget {
public:
  // The sheet is still under construction when this runs, so only the reference is kept. The
  // colour is read at paint time, which is why follow() has to request an update.
  explicit NewColorSwatch(const ColorPickerSheet& sheet) : sheet_(sheet) {
    setObjectName(QStringLiteral("newColorSwatch"));
    setAccessibleName(localized("New color"));
    setFixedSize(64, 64);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, qColorOf(sheet_.currentColor()));
    painter.setPen(QPen(borderColor, 1));
    // The half-pixel inset keeps the 1-wide pen wholly inside the widget. The radius shrinks by
    // the same half, from 5 to 4.5, so the border runs along the filled corner.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
  }

private:
  const ColorPickerSheet& sheet_;
};

double channelOf(const PaletteColor& color, int channel) {
  return channel == 0 ? color.red : channel == 1 ? color.green : color.blue;
}

} // namespace

ColorPickerSheet::ColorPickerSheet(std::shared_ptr<ColorPickerState> state,
                                   std::function<void(bool)> finish, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), finish_(std::move(finish)) {
  setObjectName(QStringLiteral("colorPickerSheet"));
  // Taken from the member, because the parameter has already been moved from. The square and the
  // strip keep this reference, so state_ must go on holding the same object.
  ColorPickerState& picker = *state_;
  square_ = new SaturationBrightnessSquare(picker);
  hueStrip_ = new HueStrip(picker);
  swatch_ = new NewColorSwatch(*this);

  ok_ = new QPushButton(localized("OK"));
  ok_->setObjectName(QStringLiteral("ok"));
  ok_->setShortcut(QKeySequence(Qt::Key_Return));
  cancel_ = new QPushButton(localized("Cancel"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
  for (QPushButton* button : {ok_, cancel_}) {
    // With tab focus only, clicking OK does not take the focus from the hex field, so the handler
    // below still finds it focused and commits its text.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
  }
  connect(ok_, &QPushButton::clicked, this, [this] {
    // Return in the hex field applies what was typed first.
    if (hex_->hasFocus())
      commitHex();
    if (finish_)
      finish_(true);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (finish_)
      finish_(false);
  });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(14);
  // Ties the sheet to its layout's size hint, so it cannot be stretched by hand.
  row->setSizeConstraint(QLayout::SetFixedSize);
  row->addWidget(square_, 0, Qt::AlignTop);
  row->addWidget(hueStrip_, 0, Qt::AlignTop);

  auto* column = new QWidget;
  column->setFixedSize(180, fieldSize);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(swatch_, 0, Qt::AlignTop);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(8);
  for (QPushButton* button : {ok_, cancel_}) {
    button->setFixedWidth(90);
    buttons->addWidget(button);
  }
  top->addLayout(buttons);
  top->addStretch(1);
  stack->addLayout(top);
  stack->addSpacing(12);
  // Takes up the spare height of the fixed 256-high column, which pushes the fields, and the hint
  // if there is one, down to its lower edge.
  stack->addStretch(1);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  const char* letters[] = {"R", "G", "B"};
  const char* names[] = {VELMORA_TR_NOOP("Red"), VELMORA_TR_NOOP("Green"), VELMORA_TR_NOOP("Blue")};
  for (int channel = 0; channel < 3; ++channel) {
    auto* label = new QLabel(QString::fromLatin1(letters[channel]));
    label->setFixedWidth(14);
    channelLabels_[channel] = label;
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("channel") + QString::fromLatin1(letters[channel]));
    fitFieldToValues(*field, {QLocale().toString(255)}, 52);
    field->setPlaceholderText(QString::fromLatin1(letters[channel]));
    field->setAccessibleName(localized(names[channel]));
    channels_[channel] = field;
    // Dividing by 255 and multiplying back can land a hair off a whole number; rounding hands the
    // scrubber and the stepper the level itself.
    const auto value = [this, channel] {
      return std::round(channelOf(currentColor(), channel) * 255);
    };
    const auto write = [this, channel](double v) { setChannel(channel, v); };
    new NumericScrub(
        *label, value, [write](double v) { write(std::round(v)); },
        NumericScrub::Settings{1, 0, 255, std::nullopt});
    new ArrowStepping(*field, 1, value, write);
    // Runs on Return and on loss of focus. Clearing the modified mark before follow() lets it
    // rewrite the field even while focused: "300" is stored as 255 and then shown so, and "abc"
    // gives way to the current level.
    connect(field, &QLineEdit::editingFinished, this, [this, field, channel] {
      bool ok = false;
      const double typed = QLocale().toDouble(field->text().trimmed(), &ok);
      if (ok && std::isfinite(typed))
        setChannel(channel, typed);
      field->setModified(false);
      follow();
    });
    grid->addWidget(label, channel, 0);
    grid->addWidget(field, channel, 1);
  }
  auto* hash = new QLabel(QStringLiteral("#"));
  hash->setFixedWidth(14);
  hex_ = new QLineEdit;
  hex_->setObjectName(QStringLiteral("hex"));
  fitFieldToValues(*hex_, {QStringLiteral("FFFFFF"), QStringLiteral("888888")}, 84);
  hex_->setPlaceholderText(localized("Hex"));
  hex_->setAccessibleName(localized("Hex color"));
  hex_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(hex_, &QLineEdit::editingFinished, this, &ColorPickerSheet::commitHex);
  grid->addWidget(hash, 3, 0);
  grid->addWidget(hex_, 3, 1);
  grid->setColumnStretch(2, 1);
  stack->addLayout(grid);

  if (!picker.target.as<ColorPickerTarget::Dialog>()) {
    hint_ = new QLabel(localized("Click the canvas to sample"));
    hint_->setObjectName(QStringLiteral("sampleHint"));
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    stack->addSpacing(8);
    stack->addWidget(hint_);
  }
  row->addWidget(column, 0, Qt::AlignTop);

  // The sheet is the connection's context, so the connection ends with it even though the shared
  // state may live on.
  connect(&picker, &ColorPickerState::hsbChanged, this, [this] {
    square_->update();
    hueStrip_->update();
    follow();
  });
  hex_->setText(currentColor().hexString());
  follow();
}

ColorPickerSheet::~ColorPickerSheet() = default;

QWidget& ColorPickerSheet::channelLabel(int channel) const {
  return *channelLabels_[channel];
}

PaletteColor ColorPickerSheet::currentColor() const {
  return state_->pickedColor();
}

void ColorPickerSheet::setChannel(int channel, double value) {
  // std::clamp would pass a NaN through unchanged, so it has to be stopped here; infinities are
  // refused too instead of becoming 0 or 255. Finite values are brought into range: 300 becomes
  // 255 / 255 = 1, and 127.6 becomes 128 / 255.
  if (!std::isfinite(value))
    return;
  const double level = std::clamp(std::round(value), 0.0, 255.0) / 255;
  PaletteColor color = currentColor();
  (channel == 0 ? color.red : channel == 1 ? color.green : color.blue) = level;
  PickerHSB hsb = state_->hsb();
  state_->setHsb(hsb.fromRGB(color));
  follow();
}

void ColorPickerSheet::commitHex() {
  if (const std::optional<PaletteColor> color = PaletteColor::fromHex(hex_->text())) {
    PickerHSB hsb = state_->hsb();
    state_->setHsb(hsb.fromRGB(*color));
  }
  // Runs for refused text as well, and is needed besides follow(), which leaves a focused hex
  // field alone.
  hex_->setText(currentColor().hexString());
}

// Enter on the keypad carries KeypadModifier, so that modifier is let through. With any other,
// such as Ctrl+Return, the key goes to the base class. Using click() takes the same path as the
// mouse, so a focused hex field is committed before the picker finishes.
void ColorPickerSheet::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (event->modifiers() & ~Qt::KeypadModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ok_->click();
    return;
  }
  if (key == Qt::Key_Escape) {
    cancel_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A channel field is left alone only while it is both focused and modified, so scrubbing or
// stepping still updates a focused field nobody has typed in. setText clears the modified mark, so
// text written here does not block the next update. The hex field is skipped whenever it is
// focused, typed in or not.
void ColorPickerSheet::follow() {
  const PaletteColor color = currentColor();
  const QLocale locale;
  for (int channel = 0; channel < 3; ++channel)
    if (!channels_[channel]->hasFocus() || !channels_[channel]->isModified())
      channels_[channel]->setText(
          locale.toString(int(std::round(channelOf(color, channel) * 255))));
  if (!hex_->hasFocus())
    hex_->setText(color.hexString());
  swatch_->update();
  // The hue is only painted, so assistive tools get it as text, rounded: 209.6 becomes 210.
  hueStrip_->setAccessibleDescription(
      localized("%1 degrees").arg(qint64(std::llround(state_->hsb().hue))));
}

} // namespace velmora
