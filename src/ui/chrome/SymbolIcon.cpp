/*
 * Supplies icons drawn as vector strokes in place of image files. symbolIcon checks the name and
 * wraps it in an engine, and the engine picks the shape from that name whenever the icon is
 * painted. Lengths are fractions of the shorter side of the target rectangle, so the shapes scale
 * with it.
 */
#include "ui/chrome/SymbolIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace velmora {

namespace {

/// Draws the symbol afresh at each size, so it stays sharp at every scale.
class SymbolEngine : public QIconEngine {
public:
  explicit SymbolEngine(QString name) : name_(std::move(name)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The palette is read at each paint, so a repaint after a palette change uses the new text
    // colour.
    QColor ink = QApplication::palette().color(
        mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    const double side = std::min(rect.width(), rect.height());
    const QPointF centre = QRectF(rect).center();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The stroke is an eleventh of the side but at least 1.5: a side of 16 gives 1.45 and is
    // raised to 1.5, a side of 22 gives 2.
    painter->setPen(QPen(ink, std::max(1.5, side / 11), Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    const auto cross = [&](QPointF at, double arm, bool vertical) {
      painter->drawLine(at - QPointF(arm, 0), at + QPointF(arm, 0));
      if (vertical)
        painter->drawLine(at - QPointF(0, arm), at + QPointF(0, arm));
    };
    if (name_ == QLatin1String("plus")) {
      cross(centre, side * 0.32, true);
    } else if (name_ == QLatin1String("xmark")) {
      const double arm = side * 0.3;
      painter->drawLine(centre - QPointF(arm, arm), centre + QPointF(arm, arm));
      painter->drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    } else if (name_ == QLatin1String("chevron.down")) {
      const double arm = side * 0.32;
      painter->drawPolyline(
          QPolygonF({centre + QPointF(-arm, -arm * 0.5), centre + QPointF(0, arm * 0.5),
                     centre + QPointF(arm, -arm * 0.5)}));
    } else {
      // A lens up and to the left, its handle down to the right.
      const double radius = side * 0.3;
      const QPointF lens = centre - QPointF(side * 0.08, side * 0.08);
      painter->drawEllipse(lens, radius, radius);
      // 0.7071 is about 1/√2, which puts the handle's start on the circle at 45 degrees. With a
      // side of 100 and the centre at (50, 50), the lens is centred at (42, 42) with radius 30,
      // and the handle runs from about (63.2, 63.2) to (85.2, 85.2).
      const QPointF rim = lens + QPointF(radius, radius) * 0.7071;
      painter->drawLine(rim, rim + QPointF(side * 0.22, side * 0.22));
      // The plain "plus" was handled above, so this prefix singles out the magnifier with a plus;
      // the other one gets just the horizontal bar.
      cross(lens, radius * 0.5, name_.startsWith(QLatin1String("plus")));
    }
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap drawn(size);
    // A new pixmap holds undefined pixels, so it is cleared before the strokes are drawn.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return drawn;
  }

  QIconEngine* clone() const override { return new SymbolEngine(name_); }

private:
  QString name_;
};

} // namespace

QIcon symbolIcon(const QString& name) {
  static const QStringList known = {"plus", "plus.magnifyingglass", "minus.magnifyingglass",
                                    "xmark", "chevron.down"};
  // An unknown name gives a null icon; without this check the engine's last branch would draw it
  // as a magnifier.
  if (!known.contains(name))
    return QIcon();
  return QIcon(new SymbolEngine(name));
}

} // namespace velmora
