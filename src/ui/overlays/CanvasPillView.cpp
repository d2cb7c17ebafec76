/*
 * Draws a dark rounded pill with an icon, a heading, a dimmer name and a close button. The
 * constructor builds the row once, with symbols painted by paintPillSymbol into pixmaps sized for
 * the screen's pixel ratio. setTexts changes the wording later and resizes the pill to its new
 * natural width. Closing is left to the callback given at construction; the pill does not hide
 * itself.
 */
#include "ui/overlays/CanvasPillView.h"

#include "ui/chrome/ElidedLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace velmora {

namespace {

/// Draws symbol `name` in white into the `side`-point square at the origin.
/// False for an unknown name.
bool paintPillSymbol(QPainter& painter, const QString& name, double side, bool bold) {
  const QColor ink = Qt::white;
  // The stroke grows with the symbol but never falls below 1: side 11 gives 1.1, a bold side 9
  // about 1.38, and a plain side 9 would give 0.9 and is raised to 1.
  const double line = std::max(1.0, side / (bold ? 6.5 : 10.0));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const QRectF box(0, 0, side, side);
  if (name == QLatin1String("xmark")) {
    // With side 9 the centre is 4.5 and the arm 2.7, so both strokes run between 1.8 and 7.2.
    const double arm = side * 0.3;
    const QPointF c = box.center();
    painter.drawLine(c - QPointF(arm, arm), c + QPointF(arm, arm));
    painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    return true;
  }
  if (name == QLatin1String("rectangle.inset.filled")) {
    // A frame with a solid panel inside it.
    const QRectF frame = box.adjusted(line / 2, side * 0.15, -line / 2, -side * 0.15);
    painter.drawRoundedRect(frame, side * 0.12, side * 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const double inset = side * 0.2;
    painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), side * 0.05, side * 0.05);
    return true;
  }
  if (name == QLatin1String("printer")) {
    // The paper sticking out of the top, the body, and the printed sheet.
    const double h = line / 2;
    painter.drawRect(QRectF(side * 0.25, h, side * 0.5, side * 0.3));
    painter.drawRoundedRect(QRectF(h, side * 0.3, side - line, side * 0.42), side * 0.08,
                            side * 0.08);
    // The black fill covers the part of the body's outline behind the sheet, so the sheet appears
    // to lie in front.
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(side * 0.25, side * 0.58, side * 0.5, side * 0.42 - h));
    return true;
  }
  if (name == QLatin1String("exclamationmark.triangle")) {
    QPainterPath triangle;
    triangle.moveTo(side / 2, line / 2 + side * 0.04);
    triangle.lineTo(side - line / 2, side * 0.92);
    triangle.lineTo(line / 2, side * 0.92);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.drawLine(QPointF(side / 2, side * 0.38), QPointF(side / 2, side * 0.62));
    // A point drawn with the round-capped pen becomes a dot as wide as the stroke, the lower part
    // of the exclamation mark.
    painter.drawPoint(QPointF(side / 2, side * 0.78));
    return true;
  }
  return false;
}

} // namespace

QPixmap CanvasPillView::symbolPixmap(const QString& name, int side, double ratio, bool bold) {
  // Rounded up so a fractional ratio does not cut the symbol off: side 11 at ratio 1.5 needs 16.5
  // pixels and gets 17.
  const int pixels = std::max(1, int(std::ceil(side * ratio)));
  QPixmap drawn(pixels, pixels);
  // Set before the painter starts, so that drawing uses points and the symbol fills the pixmap at
  // any ratio.
  drawn.setDevicePixelRatio(ratio);
  // A new pixmap has undefined content, so it must be cleared before drawing.
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  if (!paintPillSymbol(painter, name, side, bold))
    return QPixmap();
  return drawn;
}

CanvasPillView::CanvasPillView(const QString& symbolName, const QString& closeDescription,
                               const QString& closeToolTip, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent), heading_(new QLabel(this)), name_(new ElidedLabel(this)),
      closeButton_(new QToolButton(this)), close_(std::move(close)) {
  setObjectName(QStringLiteral("canvasPill"));
  setFixedHeight(pillHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("pillIcon"));
  icon->setPixmap(symbolPixmap(symbolName, 11, ratio));
  // The fixed size holds the icon's place in the row even if the symbol is unknown and the pixmap
  // null.
  icon->setFixedSize(11, 11);

  QPalette white = palette();
  white.setColor(QPalette::WindowText, Qt::white);
  QFont headingFont = QApplication::font();
  headingFont.setPixelSize(12);
  headingFont.setWeight(QFont::DemiBold);
  heading_->setObjectName(QStringLiteral("pillHeading"));
  heading_->setFont(headingFont);
  heading_->setPalette(white);

  QPalette dim = palette();
  // An alpha of 153 out of 255 makes the name 60 % white, so it stands back behind the heading.
  dim.setColor(QPalette::WindowText, QColor(255, 255, 255, 153));
  QFont nameFont = QApplication::font();
  nameFont.setPixelSize(12);
  name_->setObjectName(QStringLiteral("pillName"));
  name_->setFont(nameFont);
  name_->setPalette(dim);
  // Caps the label so that a long name cannot stretch the pill without limit.
  name_->setMaximumWidth(widestName);

  closeButton_->setObjectName(QStringLiteral("pillClose"));
  closeButton_->setAutoRaise(true);
  // Clicking the button leaves the keyboard focus where it was.
  closeButton_->setFocusPolicy(Qt::NoFocus);
  // Without its own cursor the button would take over the one set on a parent widget.
  closeButton_->setCursor(Qt::ArrowCursor);
  closeButton_->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 9, ratio, true)));
  closeButton_->setIconSize(QSize(9, 9));
  closeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
  closeButton_->setToolTip(closeToolTip);
  closeButton_->setAccessibleName(closeDescription);
  connect(closeButton_, &QToolButton::clicked, this, &CanvasPillView::closeClicked);

  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(11, 0, 8, 0);
  stack->setSpacing(7);
  stack->addWidget(icon, 0, Qt::AlignVCenter);
  stack->addWidget(heading_, 0, Qt::AlignVCenter);
  stack->addWidget(name_, 0, Qt::AlignVCenter);
  stack->addWidget(closeButton_, 0, Qt::AlignVCenter);
}

// The labels are filled before the resize because sizeHint measures them through the layout. The
// resize also sends the event by which an observer can place the pill again.
void CanvasPillView::setTexts(const QString& title, const QString& detail) {
  title_ = title;
  heading_->setText(title);
  detail_ = detail;
  name_->setText(detail);
  updateGeometry();
  resize(sizeHint());
}

// Only the width follows the content; the height stays fixed, whatever the layout asks for.
QSize CanvasPillView::sizeHint() const {
  return QSize(layout()->sizeHint().width(), pillHeight);
}

// An empty callback is allowed and makes the button do nothing.
void CanvasPillView::closeClicked() {
  // missing
  if (close_)
    close_();
}

void CanvasPillView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the 1-wide outline on pixel centres. On the bare rectangle, half of
  // the line would fall outside the widget and be clipped.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
  painter.setBrush(QColor(0, 0, 0, 191));
  painter.drawRoundedRect(pill, 13, 13);
}

} // namespace velmora
