/*
 * Turns symbol names into line drawings, and the drawings into icons and row pictures. paintInto
 * is the common path: it hands names shared with the bundled drawings to paintBundledSymbol, and
 * for the rest maps a 20-unit grid onto the target square, sets the pen and lets drawByName stroke
 * the shape. Icons keep a name and an ink and repaint at the size asked for, while row pictures
 * are rendered once and held in function statics. isKnownSymbol runs the same drawByName on a
 * throwaway image, so lookup and drawing cannot disagree.
 */
#include "ui/layers/LayerSymbols.h"

#include "ui/chrome/BundledSymbol.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace velmora {

namespace {

/// Symbols are drawn on a 20 × 20 grid scaled into the target square.
constexpr double grid = 20;

// The lid is two curves between the corners (2, 10) and (18, 10). A quadratic curve reaches
// halfway to its control point, so controls at y 1 and 19 give a lid from 5.5 to 14.5.
void eye(QPainter& p, bool slashed) {
  QPainterPath lid;
  lid.moveTo(2, 10);
  lid.quadTo(10, 1, 18, 10);
  lid.quadTo(10, 19, 2, 10);
  p.drawPath(lid);
  p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
  if (slashed)
    p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
}

void folder(QPainter& p) {
  QPainterPath path;
  path.moveTo(2.5, 5.5);
  path.lineTo(7.5, 5.5);
  path.lineTo(9, 7);
  path.lineTo(17.5, 7);
  path.lineTo(17.5, 15.5);
  path.lineTo(2.5, 15.5);
  path.closeSubpath();
  p.drawPath(path);
}

void link(QPainter& p) {
  p.drawRoundedRect(QRectF(7, 2, 6, 8), 3, 3);
  p.drawRoundedRect(QRectF(7, 10, 6, 8), 3, 3);
  p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

// Also drawn, scaled down, inside the filled-circle variant in drawByName, so a change here shows
// in both symbols.
void funnelLines(QPainter& p) {
  p.drawLine(QPointF(3, 5.5), QPointF(17, 5.5));
  p.drawLine(QPointF(6, 10), QPointF(14, 10));
  p.drawLine(QPointF(8.5, 14.5), QPointF(11.5, 14.5));
}

void layersStack(QPainter& p) {
  for (int i = 0; i < 3; ++i) {
    QPolygonF sheet;
    // Sheets start 4 units apart but are 7 tall (2 to 9, 6 to 13, 10 to 17), so their outlines
    // overlap like a stack.
    const double y = 5 + i * 4;
    sheet << QPointF(10, y - 3) << QPointF(17, y + 0.5) << QPointF(10, y + 4)
          << QPointF(3, y + 0.5);
    p.drawPolygon(sheet);
  }
}

void sliders(QPainter& p) {
  for (int i = 0; i < 3; ++i) {
    const double y = 5 + i * 5;
    p.drawLine(QPointF(3, y), QPointF(17, y));
    p.drawEllipse(QPointF(i == 1 ? 13 : 7, y), 1.8, 1.8);
  }
}

void halfCircle(QPainter& p, bool filledRight) {
  p.drawEllipse(QPointF(10, 10), 7, 7);
  QPainterPath half;
  half.moveTo(10, 3);
  // Qt counts arc angles counter-clockwise from three o'clock, so 90 is the top, where moveTo left
  // the path. A sweep of -180 runs down the right side, 180 down the left, and closing the path
  // adds the diameter.
  half.arcTo(QRectF(3, 3, 14, 14), 90, filledRight ? -180 : 180);
  half.closeSubpath();
  p.save();
  p.setBrush(p.pen().color());
  p.drawPath(half);
  p.restore();
}

// Expects the pen, brush and grid transform to be set by the caller. An unlisted name sets `known`
// to false and leaves the painter untouched.
void drawByName(QPainter& p, const QString& name, bool& known) {
  known = true;
  if (name == QLatin1String("eye"))
    eye(p, false);
  else if (name == QLatin1String("eye.slash"))
    eye(p, true);
  else if (name == QLatin1String("chevron.right"))
    p.drawPolyline(QPolygonF({QPointF(8, 4), QPointF(14, 10), QPointF(8, 16)}));
  else if (name == QLatin1String("chevron.down"))
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(10, 14), QPointF(16, 8)}));
  else if (name == QLatin1String("folder"))
    folder(p);
  else if (name == QLatin1String("link"))
    link(p);
  else if (name == QLatin1String("xmark")) {
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
  } else if (name == QLatin1String("line.3.horizontal.decrease"))
    funnelLines(p);
  else if (name == QLatin1String("line.3.horizontal.decrease.circle.fill")) {
    p.drawEllipse(QPointF(10, 10), 8, 8);
    p.save();
    // A coordinate v lands at 0.6 × (v + 6.7), so the grid centre 10 goes to 10.02 and the lines
    // stay centred in the circle. The pen shrinks by the same factor.
    p.scale(0.6, 0.6);
    p.translate(6.7, 6.7);
    funnelLines(p);
    p.restore();
  } else if (name == QLatin1String("square.3.layers.3d"))
    layersStack(p);
  else if (name == QLatin1String("photo")) {
    p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 2, 2);
    p.drawPolyline(QPolygonF(
        {QPointF(3, 15), QPointF(8, 9), QPointF(12, 13), QPointF(14, 11), QPointF(17, 14)}));
    p.drawEllipse(QPointF(13.5, 7.5), 1.3, 1.3);
  } else if (name == QLatin1String("circle.righthalf.filled"))
    halfCircle(p, true);
  else if (name == QLatin1String("checkmark.circle")) {
    p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
    p.drawPolyline(QPolygonF({QPointF(6.5, 10.5), QPointF(9, 13), QPointF(13.5, 7.5)}));
  } else if (name == QLatin1String("slider.horizontal.3"))
    sliders(p);
  else if (name == QLatin1String("sun.max")) {
    p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
    for (int i = 0; i < 8; ++i) {
      // Eight rays 45 degrees apart, running from radius 5.5 to 7.5 and so clear of the disc of
      // radius 3.5.
      const double a = i * M_PI / 4;
      p.drawLine(QPointF(10 + 5.5 * std::cos(a), 10 + 5.5 * std::sin(a)),
                 QPointF(10 + 7.5 * std::cos(a), 10 + 7.5 * std::sin(a)));
    }
  } else if (name == QLatin1String("chart.bar")) {
    p.drawLine(QPointF(3, 17), QPointF(17, 17));
    for (int i = 0; i < 4; ++i)
      p.drawLine(QPointF(5 + i * 3.5, 16), QPointF(5 + i * 3.5, 16 - (i % 2 ? 10 : 6)));
  } else if (name == QLatin1String("sparkles")) {
    QPainterPath star;
    star.moveTo(10, 3);
    star.quadTo(11, 9, 17, 10);
    star.quadTo(11, 11, 10, 17);
    star.quadTo(9, 11, 3, 10);
    star.quadTo(9, 9, 10, 3);
    p.drawPath(star);
  } else
    known = false;
}

/// The symbols the panel shares with the tool rail: drawn from the bundled
/// drawing of their name, so each has one drawing. "character" is the
/// "textformat" drawing.
QString sharedSymbol(const QString& name) {
  if (name == QLatin1String("character"))
    return QStringLiteral("textformat");
  static const QStringList shared = {"textformat", "magnifyingglass", "square.on.circle", "drop"};
  return shared.contains(name) ? name : QString();
}

/// Draws `name` in `ink` into `rect`, scaled from the grid.
bool paintInto(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink,
               double lineWidth) {
  // Bundled drawings take no line width, so `lineWidth` has no effect on the shared names.
  if (const QString shared = sharedSymbol(name); !shared.isEmpty())
    return paintBundledSymbol(p, shared, rect, ink);
  // The shorter side sets the scale, so a symbol in an oblong rectangle stays undistorted and
  // centred.
  const double side = std::min(rect.width(), rect.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(rect.center());
  p.scale(side / grid, side / grid);
  p.translate(-grid / 2, -grid / 2);
  // The painter's scale also widens the pen, so the width is divided by it first: for a side of 40
  // and a width of 2 the pen is 1 grid unit, which the scale of 2 draws 2 wide.
  p.setPen(QPen(ink, lineWidth * grid / side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  bool known = false;
  drawByName(p, name, known);
  p.restore();
  return known;
}

class LayerSymbolEngine : public QIconEngine {
public:
  LayerSymbolEngine(QString name, std::optional<QColor> ink)
      : name_(std::move(name)), ink_(std::move(ink)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette::ColorGroup group =
        mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    // The palette is read at each paint rather than stored, so an icon without its own ink follows
    // a palette change.
    const QColor ink = ink_ && mode != QIcon::Disabled
                           ? *ink_
                           : QApplication::palette().color(group, QPalette::ButtonText);
    // Up to a height of 15.6 the line stays at 1.2 so that small icons remain legible; a height of
    // 26 gives 2.
    paintInto(*painter, name_, rect, ink, std::max(1.2, rect.height() / 13.0));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap drawn(size);
    // A new pixmap has undefined contents, and the symbol covers just part of it.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return drawn;
  }

  QIconEngine* clone() const override { return new LayerSymbolEngine(name_, ink_); }

private:
  QString name_;
  std::optional<QColor> ink_;
};

/// The ink of row pictures: the light text of the dark panel.
const QColor rowInk(222, 222, 222);

} // namespace

bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& ink) {
  return paintInto(painter, name, rect, ink, std::max(1.2, rect.height() / 13.0));
}

bool isKnownSymbol(const QString& name) {
  if (const QString shared = sharedSymbol(name); !shared.isEmpty())
    return hasBundledSymbol(shared);
  // What is drawn on this one-pixel image is thrown away; only the `known` answer matters.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&probe);
  bool known = false;
  drawByName(painter, name, known);
  return known;
}

// An icon built on an engine is not null even when the engine can draw nothing, so the name is
// checked first. The icon takes ownership of the engine.
QIcon layerSymbolIcon(const QString& name, std::optional<QColor> ink) {
  return isKnownSymbol(name) ? QIcon(new LayerSymbolEngine(name, std::move(ink))) : QIcon();
}

std::optional<QImage> cachedSymbolImage(const QString& name, bool turned) {
  // Keyed by name alone. That suits adjustmentIcon, because the one symbol it turns is answered
  // for curves and no other kind.
  static QHash<QString, QImage> cache;
  const auto found = cache.constFind(name);
  if (found != cache.constEnd())
    return *found;
  if (!isKnownSymbol(name))
    return std::nullopt;
  QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
  // With a ratio of 2 the painter works in 36 × 36 points, which makes (18, 18) the centre.
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before the image is copied into the cache.
    QPainter painter(&image);
    painter.translate(18, 18);
    if (turned)
      painter.rotate(-90);
    // The natural symbol fills about 20 of the 36 points; drawn 1.21 times that.
    const double side = 20 * 1.21;
    paintInto(painter, name, QRectF(-side / 2, -side / 2, side, side), rowInk, 1.5);
  }
  cache.insert(name, image);
  return image;
}

QString adjustmentSystemImage(AdjustmentKind kind) {
  switch (kind) {
  case AdjustmentKind::curves:
    return QStringLiteral("slider.horizontal.3");
  case AdjustmentKind::levels:
    return QStringLiteral("chart.bar");
  case AdjustmentKind::exposure:
  case AdjustmentKind::bloomGlow:
    return QStringLiteral("sun.max");
  case AdjustmentKind::gaussianBlur:
  case AdjustmentKind::motionBlur:
  case AdjustmentKind::progressiveBlur:
  case AdjustmentKind::reduceNoise:
    return QStringLiteral("drop");
  case AdjustmentKind::grain:
  case AdjustmentKind::addNoise:
  case AdjustmentKind::sharpen:
  case AdjustmentKind::lensEffects:
  case AdjustmentKind::rgbSplit:
    return QStringLiteral("sparkles");
  // Kinds without a case of their own share this symbol, so a new kind needs a case only to look
  // different.
  default:
    return QStringLiteral("circle.righthalf.filled");
  }
}

std::optional<QImage> adjustmentIcon(AdjustmentKind kind) {
  return cachedSymbolImage(adjustmentSystemImage(kind), kind == AdjustmentKind::curves);
}

const QImage& folderImage() {
  static const QImage image = [] {
    QImage drawn(72, 72, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    // A square of 28.8 points with margins of 3.6 on both sides fills the 36 points.
    paintInto(painter, QStringLiteral("folder"), QRectF(3.6, 3.6, 28.8, 28.8), rowInk, 1.5);
    return drawn;
  }();
  return image;
}

} // namespace velmora
