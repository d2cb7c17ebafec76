/*
 * Builds a small overlay of two colour swatches and two symbol buttons that floats above a
 * placeholder widget, the slot, instead of sitting inside it. Clicks go out to the session's
 * controllers, and their change signals come back through one refresh, which sets the enabled
 * state and repaints. The swatches hold no colour of their own but ask the tool settings while
 * painting. With a mask selected, a click opens a black-or-white popover, whose pointer and
 * pending choice are set and cleared together. An event filter keeps the overlay on its slot and
 * notices when the popover is dismissed.
 */
#include "ui/tools/ColorPaletteControls.h"

#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/BundledSymbol.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

/// Where the swatches' square starts inside the control: the small buttons
/// reach 1 point left and 3 points above it.
const QPoint origin(1, 3);

/// A swatch: a rounded square of the colour with a white ring inside a black edge.
class SwatchButton : public QAbstractButton {
public:
  // Takes a function rather than a colour: it is called in every paint, so a plain update() is
  // enough to show a changed colour.
  SwatchButton(std::function<PaletteColor()> color, QWidget* parent)
      : QAbstractButton(parent), color_(std::move(color)) {
    setFixedSize(ColorPaletteControls::swatchSize, ColorPaletteControls::swatchSize);
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
      painter.setOpacity(0.4);
    const QRectF square = rect();
    QPainterPath face;
    face.addRoundedRect(square, 6, 6);
    const PaletteColor c = color_();
    painter.fillPath(face, QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)));
    // The two strokes meet without a gap: the 1.5-wide white pen centred 1.75 inside the edge
    // covers 1 to 2.5, and the 1-wide black pen centred at 0.5 covers 0 to 1.
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRoundedRect(square.adjusted(1.75, 1.75, -1.75, -1.75), 4.5, 4.5);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
  }
  // Tests the same rounded square that is painted, so a press in a cut-off corner does not count
  // as a click.
  bool hitButton(const QPoint& at) const override {
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 6, 6);
    return face.contains(at);
  }

private:
  std::function<PaletteColor()> color_;
};

/// A 12-point button drawing a bundled symbol in the secondary ink.
class SmallSymbolButton : public QAbstractButton {
public:
  SmallSymbolButton(QString symbol, double side, double turn, QWidget* parent)
      : QAbstractButton(parent), symbol_(std::move(symbol)), side_(side), turn_(turn) {
    setFixedSize(12, 12);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::PlaceholderText);
    if (!isEnabled())
      ink.setAlphaF(0.4f);
    // The origin moves to the centre of the 12-point button first, so the turn spins the symbol in
    // place; the symbol's rectangle is therefore centred on zero.
    painter.translate(6, 6);
    painter.rotate(turn_);
    paintBundledSymbol(painter, symbol_, QRectF(-side_ / 2, -side_ / 2, side_, side_), ink);
  }

private:
  QString symbol_;
  double side_;
  double turn_;
};

} // namespace

// Prefers the slot's grandparent as parent, since a child is clipped to its parent and the small
// buttons reach past the slot. Falls back to the slot's direct parent, which may be null.
ColorPaletteControls::ColorPaletteControls(EditorSession& session, QWidget& slot)
    : QWidget(slot.parentWidget() && slot.parentWidget()->parentWidget()
                  ? slot.parentWidget()->parentWidget()
                  : slot.parentWidget()),
      session_(session), slot_(slot) {
  setObjectName(QStringLiteral("colorPaletteControls"));
  setAttribute(Qt::WA_NoSystemBackground);
  // Comes to 40 by 42: the swap button at x 28 ends at 40, and the defaults button at y 30 ends at
  // 42, so neither is clipped.
  setFixedSize(origin.x() + swatchSize + swatchOffset + 3,
               origin.y() + swatchSize + swatchOffset + 3);
  ToolSettingsController& tools = session.toolSettings();
  // Created before the foreground swatch because later siblings stack on top; where the two
  // overlap, the foreground is seen and clicked. The lambda's captured reference names the
  // controller itself, so it outlives this constructor but not the session.
  background_ = new SwatchButton([&tools] { return tools.paletteColor(true); }, this);
  background_->setObjectName(QStringLiteral("backgroundSwatch"));
  background_->move(origin + QPoint(swatchOffset, swatchOffset));
  background_->setToolTip(localized("Background color"));
  background_->setAccessibleName(localized("Background color"));
  foreground_ = new SwatchButton([&tools] { return tools.paletteColor(false); }, this);
  foreground_->setObjectName(QStringLiteral("foregroundSwatch"));
  foreground_->move(origin);
  foreground_->setToolTip(localized("Foreground color"));
  foreground_->setAccessibleName(localized("Foreground color"));
  swap_ = new SmallSymbolButton(QStringLiteral("arrow.left.and.right"), 9, 45, this);
  swap_->setObjectName(QStringLiteral("swapColors"));
  swap_->move(origin + QPoint(swatchSize + 3, -3));
  swap_->setToolTip(localized("Swap foreground and background (X)"));
  swap_->setAccessibleName(localized("Swap colors"));
  defaults_ = new SmallSymbolButton(QStringLiteral("arrow.counterclockwise"), 7.5, 0, this);
  defaults_->setObjectName(QStringLiteral("defaultColors"));
  defaults_->move(origin + QPoint(-1, swatchSize + 3));
  defaults_->setToolTip(localized("Default colors (D)"));
  defaults_->setAccessibleName(localized("Default colors"));

  connect(foreground_, &QAbstractButton::clicked, this, [this] { swatchClicked(false); });
  connect(background_, &QAbstractButton::clicked, this, [this] { swatchClicked(true); });
  connect(swap_, &QAbstractButton::clicked, this, [this] { session_.toolSettings().swapColors(); });
  connect(defaults_, &QAbstractButton::clicked, this,
          [this] { session_.toolSettings().resetColors(); });

  const auto follow = [this] { followSession(); };
  // The braced list compiles only while these signals share one member-pointer type, so a signal
  // with other parameters needs its own connect.
  for (const auto signal : {&ToolSettingsController::brushSettingsChanged,
                            &ToolSettingsController::backgroundColorChanged,
                            &ToolSettingsController::maskPaintWhiteChanged})
    connect(&tools, signal, this, follow);
  connect(&session.busyState(), &BusyStateController::isProjectBusyChanged, this, follow);
  // Strokes are unobserved: the brush revision tells of their start and end.
  connect(&session.viewport(), &ViewportController::brushRevisionChanged, this, follow);
  connect(&session.layerSelection(), &LayerSelectionController::isMaskSelectedChanged, this,
          [this] {
            // A change of the paint target closes the popover without a change.
            closeMaskChooser();
            followSession();
          });

  // The slot's parent is watched too: when it moves, the slot keeps its position inside it and
  // gets no Move event of its own.
  slot.installEventFilter(this);
  if (slot.parentWidget())
    slot.parentWidget()->installEventFilter(this);
  place();
  raise();
  show();
  followSession();
}

QFrame* ColorPaletteControls::maskColorChooser() const {
  return chooser_;
}

void ColorPaletteControls::place() {
  if (!parentWidget())
    return;
  // mapTo() needs an ancestor of the slot, which the constructor's choice of parent provides.
  // Subtracting the origin puts the foreground swatch on the slot's corner: a slot at (10, 100)
  // puts the control at (9, 97) and the swatch at (10, 100).
  move(slot_.mapTo(parentWidget(), QPoint(0, 0)) - origin);
  raise();
}

bool ColorPaletteControls::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
      type == QEvent::LayoutRequest)
    place();
  if (watched == chooser_ && type == QEvent::Hide) {
    // Dismissed by a click outside or Escape: nothing chosen.
    choosingMaskBackground_.reset();
    // Deletion is deferred because the popover is still in the middle of handling this Hide event.
    chooser_->deleteLater();
    chooser_ = nullptr;
  }
  return QWidget::eventFilter(watched, event);
}

void ColorPaletteControls::followSession() {
  const bool enabled = !session_.busyState().isProjectBusy() && !session_.paint().brushStroke;
  setEnabled(enabled);
  foreground_->update();
  background_->update();
}

void ColorPaletteControls::swatchClicked(bool background) {
  if (session_.layerSelection().isMaskSelected()) {
    showMaskChooser(background);
    return;
  }
  session_.colorPicking().openPaletteColorPicker(background);
}

void ColorPaletteControls::showMaskChooser(bool background) {
  // Must come before the new choice is stored, as closing resets it; it also leaves at most one
  // popover open.
  closeMaskChooser();
  choosingMaskBackground_ = background;
  chooser_ = new QFrame(this, Qt::Popup);
  chooser_->setObjectName(QStringLiteral("maskColorChooser"));
  chooser_->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(chooser_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* title =
      new QLabel(background ? localized("Mask background") : localized("Mask foreground"));
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  column->addWidget(title);
  auto* row = new QHBoxLayout;
  auto* black = new QPushButton(localized("Black · Hide"));
  black->setObjectName(QStringLiteral("maskBlack"));
  auto* white = new QPushButton(localized("White · Reveal"));
  white->setObjectName(QStringLiteral("maskWhite"));
  row->addWidget(black);
  row->addWidget(white);
  column->addLayout(row);
  connect(black, &QPushButton::clicked, this, [this] { chooseMaskColor(0); });
  connect(white, &QPushButton::clicked, this, [this] { chooseMaskColor(1); });
  // Installed before show(), so that any later dismissal reaches eventFilter() and clears the
  // state.
  chooser_->installEventFilter(this);
  chooser_->adjustSize();
  // A popup is a window of its own, so its position is in screen coordinates: here the control's
  // top right corner.
  chooser_->move(mapToGlobal(QPoint(width(), 0)));
  chooser_->show();
}

void ColorPaletteControls::closeMaskChooser() {
  choosingMaskBackground_.reset();
  if (!chooser_)
    return;
  QFrame* chooser = chooser_;
  chooser_ = nullptr;
  // With the filter gone and the pointer already cleared, hide() does not run the dismissal branch
  // of eventFilter(), which would schedule the deletion as well. Deletion waits for the event loop
  // because this can run inside a click of one of the popover's own buttons.
  chooser->removeEventFilter(this);
  chooser->hide();
  chooser->deleteLater();
}

void ColorPaletteControls::chooseMaskColor(int value) {
  if (!choosingMaskBackground_)
    return;
  // Copied out because closeMaskChooser() resets the optional. The value becomes an equal red,
  // green and blue level: 0 gives black, 1 gives white.
  const bool background = *choosingMaskBackground_;
  const double level = value;
  session_.toolSettings().setPaletteColor(background, PaletteColor{level, level, level});
  closeMaskChooser();
}

} // namespace velmora
