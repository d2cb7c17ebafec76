#include "canvas/CanvasCursors.h"

#include <QCursor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <functional>
#include <span>

namespace velmora {

/// Cursor images are drawn at twice their size for sharp high-density screens.
static constexpr double imageScale = 2;

/// A cursor of `width` × `height` points drawn by `draw` in top-left-origin
/// coordinates, with the hot spot `hot`. Never released: cursors live as
/// long as the process.
static const QCursor* makeCursor(int width, int height, QPoint hot,
                                 const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(static_cast<int>(width * imageScale), static_cast<int>(height * imageScale));
  pixmap.setDevicePixelRatio(imageScale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  painter.end();
  return new QCursor(pixmap, hot.x(), hot.y());
}

/// Strokes `path` white at `under` points and then black at `over` points.
static void outlined(QPainter& painter, const QPainterPath& path, double under, double over,
                     Qt::PenCapStyle cap = Qt::RoundCap) {
  painter.strokePath(path, QPen(Qt::white, under, Qt::SolidLine, cap, Qt::RoundJoin));
  painter.strokePath(path, QPen(Qt::black, over, Qt::SolidLine, cap, Qt::RoundJoin));
}

/// Strokes `path` white at `under` points, then fills it black.
static void filledOutlined(QPainter& painter, const QPainterPath& path, double under) {
  painter.strokePath(path, QPen(Qt::white, under, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(path, Qt::black);
}

/// A plus (with `vertical`) or minus badge centred on `centre`, ±3 points.
static QPainterPath badge(QPointF centre, bool vertical) {
  QPainterPath path;
  path.moveTo(centre + QPointF(-3, 0));
  path.lineTo(centre + QPointF(3, 0));
  if (vertical) {
    path.moveTo(centre + QPointF(0, -3));
    path.lineTo(centre + QPointF(0, 3));
  }
  return path;
}

/// The closed polygon through `points`, each moved by `origin`.
static QPainterPath polygon(QPointF origin, std::span<const QPointF> points) {
  QPainterPath path;
  path.moveTo(origin + points.front());
  for (const QPointF& point : points.subspan(1))
    path.lineTo(origin + point);
  path.closeSubpath();
  return path;
}

/// The pointer arrow outline with its tip at `tip`.
static QPainterPath pointerArrow(QPointF tip) {
  static const std::array<QPointF, 7> points{
      {{0, 0}, {0, 16.5}, {3.9, 12.8}, {6.6, 19}, {9.2, 17.9}, {6.6, 11.8}, {11.8, 11.8}}};
  return polygon(tip, points);
}

/// The crosshair the selection cursors are built on: 17 points wide,
/// centred on (8, 8), its hot spot.
static constexpr QPoint crosshairHotSpot{8, 8};

static void drawCrosshair(QPainter& painter) {
  QPainterPath path;
  const QPointF c = crosshairHotSpot;
  path.moveTo(c.x() - 8, c.y());
  path.lineTo(c.x() - 2, c.y());
  path.moveTo(c.x() + 2, c.y());
  path.lineTo(c.x() + 8, c.y());
  path.moveTo(c.x(), c.y() - 8);
  path.lineTo(c.x(), c.y() - 2);
  path.moveTo(c.x(), c.y() + 2);
  path.lineTo(c.x(), c.y() + 8);
  outlined(painter, path, 3, 1, Qt::FlatCap);
}

/// The pipette of the eyedropper cursors, its tip at (3, 21).
static void drawPipette(QPainter& painter) {
  QPainterPath body;
  body.moveTo(3, 21);
  body.lineTo(4, 17);
  body.lineTo(13, 8);
  body.lineTo(16, 11);
  body.lineTo(7, 20);
  body.closeSubpath();
  QPainterPath bulb;
  bulb.moveTo(12, 7);
  bulb.lineTo(15, 4);
  bulb.cubicTo(17, 2, 22, 7, 20, 9);
  bulb.lineTo(17, 12);
  bulb.closeSubpath();
  filledOutlined(painter, body.united(bulb), 2.5);
}

static const QCursor* makeEyedropper(int badgeKind) {
  return makeCursor(24, 24, {3, 21}, [badgeKind](QPainter& painter) {
    drawPipette(painter);
    if (badgeKind == 0)
      return;
    // The badge: a white oval in (12.5, 0.5, 11, 11) with a black plus or minus.
    const QRectF oval(12.5, 0.5, 11, 11);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(oval);
    painter.strokePath(badge(oval.center(), badgeKind > 0),
                       QPen(Qt::black, 1.8, Qt::SolidLine, Qt::FlatCap));
  });
}

const QCursor& CanvasCursors::blank() {
  static const QCursor* cursor = makeCursor(1, 1, {0, 0}, [](QPainter&) {});
  return *cursor;
}

const QCursor& CanvasCursors::eyedropper() {
  static const QCursor* cursor = makeEyedropper(0);
  return *cursor;
}

const QCursor& CanvasCursors::eyedropperAdd() {
  static const QCursor* cursor = makeEyedropper(1);
  return *cursor;
}

const QCursor& CanvasCursors::eyedropperRemove() {
  static const QCursor* cursor = makeEyedropper(-1);
  return *cursor;
}

static const QCursor* makeZoom(bool zoomOut) {
  return makeCursor(24, 24, {10, 10}, [zoomOut](QPainter& painter) {
    const QPointF lens(10.2, 10);
    QPainterPath frame;
    frame.addEllipse(lens, 7, 7);
    QPainterPath handle;
    handle.moveTo(lens + QPointF(5, 5));
    handle.lineTo(21, 21);
    painter.strokePath(frame, QPen(Qt::white, 4.5));
    painter.strokePath(handle, QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(lens, 5.8, 5.8);
    painter.strokePath(frame, QPen(Qt::black, 2));
    painter.strokePath(handle, QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(badge(lens, !zoomOut), QPen(Qt::black, 1.8, Qt::SolidLine, Qt::FlatCap));
  });
}

const QCursor& CanvasCursors::zoom(bool zoomOut) {
  static const QCursor* zoomIn = makeZoom(false);
  static const QCursor* out = makeZoom(true);
  return zoomOut ? *out : *zoomIn;
}

const QCursor& CanvasCursors::rotate() {
  // Two arcs chasing each other round the hot spot, each with an arrowhead.
  static const QCursor* cursor = makeCursor(24, 24, {12, 12}, [](QPainter& painter) {
    const QRectF ring(5, 5, 14, 14);
    QPainterPath arcs;
    arcs.arcMoveTo(ring, 110);
    arcs.arcTo(ring, 110, 130);
    arcs.arcMoveTo(ring, 290);
    arcs.arcTo(ring, 290, 130);
    QPainterPath heads;
    for (const double degrees : {240.0, 60.0}) {
      const QLineF along = QLineF::fromPolar(7, degrees).translated(12, 12);
      const QPointF end = along.p2();
      const QLineF tangent = QLineF::fromPolar(4, degrees + 90).translated(end);
      const QLineF across = QLineF::fromPolar(3, degrees).translated(end);
      const QPointF head[] = {tangent.p2(), end + (across.p2() - end), end - (across.p2() - end)};
      heads.addPolygon(QPolygonF(QList<QPointF>(std::begin(head), std::end(head))));
      heads.closeSubpath();
    }
    painter.strokePath(arcs, QPen(Qt::white, 4.5, Qt::SolidLine, Qt::FlatCap));
    painter.strokePath(heads, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(arcs, QPen(Qt::black, 1.8, Qt::SolidLine, Qt::FlatCap));
    painter.fillPath(heads, Qt::black);
  });
  return *cursor;
}

const QCursor& CanvasCursors::moveArrows() {
  static const QCursor* cursor = makeCursor(36, 36, {2, 2}, [](QPainter& painter) {
    const QPointF tip(2, 2);
    filledOutlined(painter, pointerArrow(tip), 2.2);
    // Four heads around c: shafts 1.5 wide, heads from 4 to 6.5 out, 4 wide.
    const QPointF c = tip + QPointF(14.5, 17.5);
    static const std::array<QPointF, 24> points{{
        {-0.75, -4}, {-2, -4}, {0, -6.5}, {2, -4},  {0.75, -4},  {0.75, -0.75},
        {4, -0.75},  {4, -2},  {6.5, 0},  {4, 2},   {4, 0.75},   {0.75, 0.75},
        {0.75, 4},   {2, 4},   {0, 6.5},  {-2, 4},  {-0.75, 4},  {-0.75, 0.75},
        {-4, 0.75},  {-4, 2},  {-6.5, 0}, {-4, -2}, {-4, -0.75}, {-0.75, -0.75},
    }};
    filledOutlined(painter, polygon(c, points), 1.6);
  });
  return *cursor;
}

/// The icon of a selection tool in `r`, on a grid of 18 × 18 units.
static void drawSelectionIcon(QPainter& painter, SelectionIcon icon, QRectF r) {
  const double u = r.width() / 18;
  const auto at = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
  const auto polyline = [&](QPainterPath& path, std::initializer_list<QPointF> points,
                            bool closed) {
    bool first = true;
    for (const QPointF& p : points) {
      if (first)
        path.moveTo(at(p.x(), p.y()));
      else
        path.lineTo(at(p.x(), p.y()));
      first = false;
    }
    if (closed)
      path.closeSubpath();
  };
  switch (icon) {
  case SelectionIcon::rectangleMarquee:
  case SelectionIcon::ellipseMarquee: {
    QPainterPath shape;
    const QRectF inner = r.adjusted(1.5 * u, 3 * u, -1.5 * u, -3 * u);
    if (icon == SelectionIcon::rectangleMarquee)
      shape.addRect(inner);
    else
      shape.addEllipse(r.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u));
    painter.strokePath(shape, QPen(Qt::white, 3.2));
    QPen dashed(Qt::black, 1.4, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({2, 1.2});
    painter.strokePath(shape, dashed);
    return;
  }
  case SelectionIcon::freehandLasso: {
    QPainterPath loop;
    loop.addEllipse(QRectF(at(1.5, 1.5), at(16.5, 11.5)));
    loop.moveTo(at(5, 10.5));
    loop.cubicTo(at(3, 13), at(7, 15), at(5, 17.5));
    outlined(painter, loop, 1.4 * u + 2, 1.4 * u);
    return;
  }
  case SelectionIcon::polygonalLasso: {
    QPainterPath path;
    polyline(path, {{1.2, 7}, {4, 2.4}, {11.8, 1.8}, {16.8, 5.2}, {15.6, 10.4}, {7, 11.6}}, true);
    polyline(path, {{8.9, 10.9}, {13.3, 10.5}, {11.6, 14.5}}, true);
    polyline(path, {{11.6, 14.5}, {12.9, 17.3}}, false);
    outlined(painter, path, 1.4 * u + 2, 1.4 * u);
    return;
  }
  case SelectionIcon::objectSelection: {
    QPainterPath brackets;
    polyline(brackets, {{2, 6}, {2, 2}, {6, 2}}, false);
    polyline(brackets, {{12, 2}, {16, 2}, {16, 6}}, false);
    polyline(brackets, {{16, 12}, {16, 16}, {12, 16}}, false);
    polyline(brackets, {{6, 16}, {2, 16}, {2, 12}}, false);
    outlined(painter, brackets, 1.6 * u + 2, 1.6 * u);
    QPainterPath pointer;
    polyline(pointer,
             {{7, 5}, {7, 14}, {9.6, 11.7}, {11.3, 15.3}, {13.2, 14.4}, {11.5, 10.9}, {14.5, 10.9}},
             true);
    filledOutlined(painter, pointer, 2);
    return;
  }
  }
}

const QCursor& CanvasCursors::selection(SelectionIcon icon, SelectionMode mode) {
  static std::array<std::array<const QCursor*, 3>, 5> cursors{};
  const QCursor*& cursor = cursors[static_cast<std::size_t>(icon)][static_cast<std::size_t>(mode)];
  if (!cursor)
    cursor = makeCursor(44, 36, crosshairHotSpot, [icon, mode](QPainter& painter) {
      drawCrosshair(painter);
      const QRectF r(crosshairHotSpot.x() + 7, crosshairHotSpot.y() + 7, 12, 12);
      drawSelectionIcon(painter, icon, r);
      if (mode != SelectionMode::replace)
        outlined(painter, badge({r.right() + 5, r.center().y()}, mode == SelectionMode::add), 3.2,
                 1.2);
    });
  return *cursor;
}

const QCursor& CanvasCursors::wand(SelectionMode mode) {
  static std::array<const QCursor*, 3> cursors{};
  const QCursor*& cursor = cursors[static_cast<std::size_t>(mode)];
  if (!cursor)
    cursor = makeCursor(34, 34, {7, 7}, [mode](QPainter& painter) {
      QPainterPath handle;
      handle.moveTo(13, 13);
      handle.lineTo(27, 27);
      QPainterPath star;
      const QPointF c(7, 7);
      for (const QPointF direction :
           {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)}) {
        star.moveTo(c + direction * 2.5);
        star.lineTo(c + direction * 6);
      }
      if (mode != SelectionMode::replace)
        star.addPath(badge({24, 12}, mode == SelectionMode::add));
      painter.strokePath(handle, QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
      painter.strokePath(star, QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
      painter.strokePath(handle, QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap));
      painter.strokePath(star, QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap));
    });
  return *cursor;
}

} // namespace velmora
