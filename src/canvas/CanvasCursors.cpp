/*
 * Builds mouse cursors by painting vector shapes onto transparent pixmaps. The public functions
 * each pick an id, a size, a hot spot and a drawing callback and pass them, directly or through a
 * small helper, to makeCursor, which returns a cached cursor or runs the callback and stores the
 * result. The drawing helpers lay a wide contrasting stroke first and the main shape over it, so
 * the order of strokes matters. The cursor cache and the installed symbol painter are shared
 * static state with no locking. The symbol painter is consulted while a selection cursor is being
 * drawn, so replacing it leaves cached cursors as they are.
 */
#include "canvas/CanvasCursors.h"

#include <QCursor>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace velmora {

/// The cursors by what they show; the selection and wand tables follow.
enum CursorID : int {
  // The values are half of makeCursor's cache key, so two cursors with the same value would share
  // one picture. A new single cursor belongs before selectionID: appended after wandID it would
  // take 29, which is also wandID plus mode 1.
  blankID,
  eyedropperID,
  eyedropperAddID,
  eyedropperRemoveID,
  zoomInID,
  zoomOutID,
  rotateID,
  moveArrowsID,
  movePixelsID,
  moveSelectionID,
  handSelectionID,
  duplicateID,
  distortID,
  /// 15 cursors: icon × 3 + mode.
  selectionID,
  /// 3 cursors, by mode.
  wandID = selectionID + 15,
};

/// The ratio a cursor is drawn at: finite, from 1 to 8, in hundredths.
static int ratioKey(double ratio) {
  // Infinity is caught here as well as NaN, so it counts as 1 and not as 8.
  if (!std::isfinite(ratio) || ratio < 1)
    return 100;
  // Clamping comes before rounding, which keeps the key between 100 and 800. A ratio of 1.333
  // becomes 133.
  return static_cast<int>(std::lround(std::min(ratio, 8.0) * 100));
}

// Holding the painter inside the function constructs it on first use, whatever the order of static
// initialisation. It starts empty, which drawOutlinedSymbol tests for, and the returned reference
// lets the setter replace it.
static CanvasCursors::SymbolPainter& symbolPainter() {
  static CanvasCursors::SymbolPainter painter;
  return painter;
}

void CanvasCursors::setSymbolPainter(SymbolPainter painter) {
  symbolPainter() = std::move(painter);
}

/// The cursor `id` of `width` × `height` points at `ratio`, drawn by `draw`
/// in top-left-origin point coordinates the first time, with the hot spot
/// `hot` in points. Kept for the life of the process.
static QCursor makeCursor(int id, double ratio, int width, int height, QPoint hot,
                          const std::function<void(QPainter&)>& draw) {
  // Size, hot spot and drawing are not part of the key, so an id must come with the same ones on
  // each call. Anything else that changes the picture needs an id of its own.
  static QHash<std::pair<int, int>, QCursor> cursors;
  const int key = ratioKey(ratio);
  const auto found = cursors.constFind({id, key});
  if (found != cursors.constEnd())
    return *found;
  // The scale comes from the key and not from the ratio passed in, so ratios sharing a key, such
  // as 1.333 and 1.334, get the same picture whichever is asked for first.
  const double scale = key / 100.0;
  // Rounding up keeps the last partial pixel: 24 points at 1.33 are 31.92 pixels, so the pixmap
  // gets 32.
  QPixmap pixmap(static_cast<int>(std::ceil(width * scale)),
                 static_cast<int>(std::ceil(height * scale)));
  // Set before the painter opens, this makes the painter work in points, so the callbacks need no
  // scaling of their own.
  pixmap.setDevicePixelRatio(scale);
  // A new pixmap's contents are undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // Painting has to end before the pixmap is handed to the cursor.
  painter.end();
  const QCursor cursor(pixmap, hot.x(), hot.y());
  cursors.insert({id, key}, cursor);
  return cursor;
}

/// Draws `glyph` white at `count` offsets on a circle of `radius` around
/// its place, then black in its place: a dark glyph with a light outline.
static void ringed(QPainter& painter, int count, double radius,
                   const std::function<void(QPainter&, const QColor&)>& glyph) {
  // Twelve copies stand 30 degrees apart. The save and restore inside the loop keep each offset
  // relative to the original place; without them the translations would add up. The glyph must use
  // the colour it is given, as it is called once more in black.
  for (int k = 0; k < count; ++k) {
    const double angle = 2 * M_PI * k / count;
    painter.save();
    painter.translate(radius * std::cos(angle), radius * std::sin(angle));
    glyph(painter, Qt::white);
    painter.restore();
  }
  glyph(painter, Qt::black);
}

/// Strokes `path` white at `under` points and then black at `over` points.
static void outlined(QPainter& painter, const QPainterPath& path, double under, double over,
                     Qt::PenCapStyle cap = Qt::RoundCap) {
  // The white rim is half the difference of the widths on each side: 3 under 1 leaves 1 point.
  // Stroking the whole path in white first keeps the rim of one segment from covering the black of
  // another where they meet.
  painter.strokePath(path, QPen(Qt::white, under, Qt::SolidLine, cap, Qt::RoundJoin));
  painter.strokePath(path, QPen(Qt::black, over, Qt::SolidLine, cap, Qt::RoundJoin));
}

/// Strokes `path` white at `under` points, then fills it black.
static void filledOutlined(QPainter& painter, const QPainterPath& path, double under) {
  // The stroke straddles the edge and the fill then covers its inner half, so a width of 2.5 shows
  // as a rim of 1.25 points outside the shape.
  painter.strokePath(path, QPen(Qt::white, under, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(path, Qt::black);
}

/// A plus (with `vertical`) or minus badge centred on `centre`, ±3 points.
static QPainterPath badge(QPointF centre, bool vertical) {
  // The path holds bare lines, so callers have to stroke it; filling it would show nothing.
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
  // The span must hold at least one point, as front() is undefined on an empty one.
  path.moveTo(origin + points.front());
  for (const QPointF& point : points.subspan(1))
    path.lineTo(origin + point);
  path.closeSubpath();
  return path;
}

/// The pointer arrow outline with its tip at `tip`.
static QPainterPath pointerArrow(QPointF tip) {
  // The first point is (0, 0), which puts the tip exactly where the caller asks; the arrow extends
  // 11.8 points right of it and 19 below.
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
  // Each arm stops 2 points short of the centre, which leaves the spot being aimed at uncovered.
  path.moveTo(c.x() - 8, c.y());
  path.lineTo(c.x() - 2, c.y());
  path.moveTo(c.x() + 2, c.y());
  path.lineTo(c.x() + 8, c.y());
  path.moveTo(c.x(), c.y() - 8);
  path.lineTo(c.x(), c.y() - 2);
  path.moveTo(c.x(), c.y() + 2);
  path.lineTo(c.x(), c.y() + 8);
  // Flat caps keep that gap open; round ones on the 3-point white pen would reach 1.5 points into
  // it from either side.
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
  // The body's edge from (13, 8) to (16, 11) lies on the bulb's closing edge. Uniting the shapes
  // removes that shared line, so the outline runs round the pipette as a whole.
  filledOutlined(painter, body.united(bulb), 2.5);
}

// The sign of `badgeKind` chooses the badge: 0 draws none, 1 a plus and -1 a minus. The hot spot
// is the pipette's tip in each case.
static QCursor makeEyedropper(int id, int badgeKind, double ratio) {
  return makeCursor(id, ratio, 24, 24, {3, 21}, [badgeKind](QPainter& painter) {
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

QCursor CanvasCursors::blank(double ratio) {
  // The callback draws nothing, so the pixmap keeps the transparent fill from makeCursor.
  return makeCursor(blankID, ratio, 1, 1, {0, 0}, [](QPainter&) {});
}

QCursor CanvasCursors::eyedropper(double ratio) {
  return makeEyedropper(eyedropperID, 0, ratio);
}

QCursor CanvasCursors::eyedropperAdd(double ratio) {
  return makeEyedropper(eyedropperAddID, 1, ratio);
}

QCursor CanvasCursors::eyedropperRemove(double ratio) {
  return makeEyedropper(eyedropperRemoveID, -1, ratio);
}

QCursor CanvasCursors::zoom(bool zoomOut, double ratio) {
  return makeCursor(
      zoomOut ? zoomOutID : zoomInID, ratio, 24, 24, {10, 10}, [zoomOut](QPainter& painter) {
        const QPointF lens(10.2, 10);
        QPainterPath frame;
        frame.addEllipse(lens, 7, 7);
        QPainterPath handle;
        // An offset of (5, 5) is about 7.07 points from the lens centre, so the handle starts on
        // the frame of radius 7.
        handle.moveTo(lens + QPointF(5, 5));
        handle.lineTo(21, 21);
        painter.strokePath(frame, QPen(Qt::white, 4.5));
        painter.strokePath(handle, QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The white disc backs the badge. At radius 5.8 it overlaps the frame's white stroke,
        // which reaches in to 4.75, so no gap shows between them.
        painter.drawEllipse(lens, 5.8, 5.8);
        painter.strokePath(frame, QPen(Qt::black, 2));
        painter.strokePath(handle, QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(badge(lens, !zoomOut), QPen(Qt::black, 1.8, Qt::SolidLine, Qt::FlatCap));
      });
}

QCursor CanvasCursors::rotate(double ratio) {
  // Two arcs chasing each other round the hot spot, each with an arrowhead.
  return makeCursor(rotateID, ratio, 24, 24, {12, 12}, [](QPainter& painter) {
    const QRectF ring(5, 5, 14, 14);
    QPainterPath arcs;
    // Angles run counterclockwise from three o'clock. The arcs sweep 130 degrees from 110 and 290
    // and so end at 240 and 60, where the loop below puts the heads. arcMoveTo starts a separate
    // subpath, without which a line would join the two arcs.
    arcs.arcMoveTo(ring, 110);
    arcs.arcTo(ring, 110, 130);
    arcs.arcMoveTo(ring, 290);
    arcs.arcTo(ring, 290, 130);
    QPainterPath heads;
    for (const double degrees : {240.0, 60.0}) {
      const QLineF along = QLineF::fromPolar(7, degrees).translated(12, 12);
      const QPointF end = along.p2();
      // Adding 90 degrees gives the direction in which the arc is travelling at its end. The
      // head's point lies 4 points ahead that way, and its base reaches 3 points to either side
      // along the radius.
      const QLineF tangent = QLineF::fromPolar(4, degrees + 90).translated(end);
      const QLineF across = QLineF::fromPolar(3, degrees).translated(end);
      const QPointF head[] = {tangent.p2(), end + (across.p2() - end), end - (across.p2() - end)};
      heads.addPolygon(QPolygonF(QList<QPointF>(std::begin(head), std::end(head))));
      // Closing the triangle lets the white stroke follow its third side too.
      heads.closeSubpath();
    }
    painter.strokePath(arcs, QPen(Qt::white, 4.5, Qt::SolidLine, Qt::FlatCap));
    painter.strokePath(heads, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(arcs, QPen(Qt::black, 1.8, Qt::SolidLine, Qt::FlatCap));
    painter.fillPath(heads, Qt::black);
  });
}

QCursor CanvasCursors::moveArrows(double ratio) {
  return makeCursor(moveArrowsID, ratio, 36, 36, {2, 2}, [](QPainter& painter) {
    const QPointF tip(2, 2);
    filledOutlined(painter, pointerArrow(tip), 2.2);
    // Four heads around c: shafts 1.5 wide, heads from 4 to 6.5 out, 4 wide.
    const QPointF c = tip + QPointF(14.5, 17.5);
    // The points run clockwise in four groups of six, each the previous group turned by 90
    // degrees, so a change to one head has to be repeated in the others. Around c at (16.5, 19.5)
    // the shape ends at (23, 26), inside the 36-point square.
    static const std::array<QPointF, 24> points{{
        {-0.75, -4}, {-2, -4}, {0, -6.5}, {2, -4},  {0.75, -4},  {0.75, -0.75},
        {4, -0.75},  {4, -2},  {6.5, 0},  {4, 2},   {4, 0.75},   {0.75, 0.75},
        {0.75, 4},   {2, 4},   {0, 6.5},  {-2, 4},  {-0.75, 4},  {-0.75, 0.75},
        {-4, 0.75},  {-4, 2},  {-6.5, 0}, {-4, -2}, {-4, -0.75}, {-0.75, -0.75},
    }};
    filledOutlined(painter, polygon(c, points), 1.6);
  });
}

/// The installed symbol `name` in `r`, white at eight offsets around it and
/// black on top; false, drawing nothing, without a drawing of it.
static bool drawOutlinedSymbol(QPainter& painter, const char* name, const QRectF& r) {
  const CanvasCursors::SymbolPainter& symbol = symbolPainter();
  if (!symbol)
    return false;
  const QString symbolName = QString::fromLatin1(name);
  // The diagonal steps of 0.7 are about 1 point long, like the straight ones, which keeps the rim
  // even.
  static constexpr QPointF offsets[] = {{-1, 0},      {1, 0},     {0, -1},     {0, 1},
                                        {-0.7, -0.7}, {0.7, 0.7}, {-0.7, 0.7}, {0.7, -0.7}};
  // An unknown name is refused at the first offset, before anything is drawn, so the caller can
  // still draw its own glyph instead.
  for (const QPointF& offset : offsets)
    if (!symbol(painter, symbolName, r.translated(offset), Qt::white))
      return false;
  return symbol(painter, symbolName, r, Qt::black);
}

/// The icon of a selection tool in `r`, on a grid of 18 × 18 units.
static void drawSelectionIcon(QPainter& painter, SelectionIcon icon, QRectF r) {
  // The polygonal lasso and object selection have no symbol name and go straight to the paths
  // below. The other icons reach them when the symbol cannot be drawn.
  const char* symbol = icon == SelectionIcon::freehandLasso      ? "lasso"
                       : icon == SelectionIcon::rectangleMarquee ? "rectangle.dashed"
                       : icon == SelectionIcon::ellipseMarquee   ? "circle.dashed"
                                                                 : nullptr;
  if (symbol && drawOutlinedSymbol(painter, symbol, r))
    return;
  const double u = r.width() / 18;
  // For the 12-point square at (15, 15), u is 2/3 and at(9, 9) gives (21, 21), its centre.
  const auto at = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
  const auto polyline = [&](QPainterPath& path, std::initializer_list<QPointF> points,
                            bool closed) {
    // Starting with moveTo opens a new subpath, so several calls can add to one path that is then
    // outlined in a single pass.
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
  // An icon without a case here would draw nothing, leaving the crosshair and mode badge alone.
  switch (icon) {
  case SelectionIcon::rectangleMarquee:
  case SelectionIcon::ellipseMarquee: {
    QPainterPath shape;
    // The larger inset above and below makes the rectangle wider than tall, 10 × 8 points in a
    // 12-point square; the ellipse is inset equally and stays round.
    const QRectF inner = r.adjusted(1.5 * u, 3 * u, -1.5 * u, -3 * u);
    if (icon == SelectionIcon::rectangleMarquee)
      shape.addRect(inner);
    else
      shape.addEllipse(r.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u));
    // The white line is solid, so the gaps between the black dashes stay visible on dark pictures.
    painter.strokePath(shape, QPen(Qt::white, 3.2));
    QPen dashed(Qt::black, 1.4, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths are multiples of the pen width: 2.8 points on and 1.68 off at 1.4.
    dashed.setDashPattern({2, 1.2});
    painter.strokePath(shape, dashed);
    return;
  }
  case SelectionIcon::freehandLasso: {
    QPainterPath loop;
    loop.addEllipse(QRectF(at(1.5, 1.5), at(16.5, 11.5)));
    loop.moveTo(at(5, 10.5));
    loop.cubicTo(at(3, 13), at(7, 15), at(5, 17.5));
    // The stroke width scales with the icon but the extra 2 does not, so the white rim stays 1
    // point wide at any size.
    outlined(painter, loop, 1.4 * u + 2, 1.4 * u);
    return;
  }
  case SelectionIcon::polygonalLasso: {
    QPainterPath path;
    polyline(path, {{1.2, 7}, {4, 2.4}, {11.8, 1.8}, {16.8, 5.2}, {15.6, 10.4}, {7, 11.6}}, true);
    polyline(path, {{8.9, 10.9}, {13.3, 10.5}, {11.6, 14.5}}, true);
    // The open tail starts at (11.6, 14.5), the lowest corner of the small triangle before it; the
    // two must move together.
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
    // Drawn after the brackets, so its white rim separates it from the lower right one, which it
    // nearly touches.
    filledOutlined(painter, pointer, 2);
    return;
  }
  }
}

QCursor CanvasCursors::selection(SelectionIcon icon, SelectionMode mode, double ratio) {
  // selectionID is 13, so objectSelection, with value 4, starts at 25 and its modes end at 27,
  // just below wandID. A sixth icon or a fourth mode needs a larger table, or its ids would run
  // into others.
  const int id = selectionID + static_cast<int>(icon) * 3 + static_cast<int>(mode);
  return makeCursor(id, ratio, 44, 36, crosshairHotSpot, [icon, mode](QPainter& painter) {
    drawCrosshair(painter);
    // The icon's square runs from (15, 15) to (27, 27), clear of the crosshair, and the badge is
    // centred at (32, 21), inside the 44 × 36 area.
    const QRectF r(crosshairHotSpot.x() + 7, crosshairHotSpot.y() + 7, 12, 12);
    drawSelectionIcon(painter, icon, r);
    if (mode != SelectionMode::replace)
      outlined(painter, badge({r.right() + 5, r.center().y()}, mode == SelectionMode::add), 3.2,
               1.2);
  });
}

QCursor CanvasCursors::wand(SelectionMode mode, double ratio) {
  return makeCursor(wandID + static_cast<int>(mode), ratio, 34, 34, {7, 7},
                    [mode](QPainter& painter) {
                      QPainterPath handle;
                      handle.moveTo(13, 13);
                      handle.lineTo(27, 27);
                      QPainterPath star;
                      const QPointF c(7, 7);
                      // Four rays run from 2.5 to 6 points out, leaving the hot spot at their
                      // centre open.
                      for (const QPointF direction :
                           {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)}) {
                        star.moveTo(c + direction * 2.5);
                        star.lineTo(c + direction * 6);
                      }
                      // The badge joins the star's path to share its two strokes. A mode that is
                      // neither replace nor add gets the minus.
                      if (mode != SelectionMode::replace)
                        star.addPath(badge({24, 12}, mode == SelectionMode::add));
                      // Both white strokes come before both black ones; otherwise the star's rim
                      // could cover part of the black handle.
                      painter.strokePath(handle, QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
                      painter.strokePath(star, QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
                      painter.strokePath(handle, QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap));
                      painter.strokePath(star, QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap));
                    });
}

/// The tip of the arrow of the move cursors, also their hot spot.
static constexpr QPoint arrowTip{2, 2};

/// The arrow of the move cursors: black with a white outline.
static void drawArrow(QPainter& painter) {
  // With the tip 2 points in from the corner, the white rim of 1.1 points is not cut off by the
  // edge of the pixmap.
  filledOutlined(painter, pointerArrow(arrowTip), 2.2);
}

/// Scissors in the 11 × 11 square at `origin`, stroked in `ink`.
static void drawScissors(QPainter& painter, QPointF origin, const QColor& ink) {
  // The drawing uses a single colour and leaves the outline to ringed, which repeats it in white
  // around its place before the black one.
  QPainterPath blades;
  blades.moveTo(origin + QPointF(4.4, 6.8));
  blades.lineTo(origin + QPointF(8.6, 0.6));
  blades.moveTo(origin + QPointF(6.6, 6.8));
  blades.lineTo(origin + QPointF(2.4, 0.6));
  QPainterPath rings;
  rings.addEllipse(origin + QPointF(3.2, 8.6), 1.9, 1.9);
  rings.addEllipse(origin + QPointF(7.8, 8.6), 1.9, 1.9);
  painter.strokePath(blades, QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
  painter.strokePath(rings, QPen(ink, 1.3));
}

/// The 8 × 6 dashed rectangle of the selection-moving cursors at `origin`.
static void drawSelectionBadge(QPainter& painter, QPointF origin) {
  QPainterPath frame;
  frame.addRect(QRectF(origin, QSizeF(8, 6)));
  painter.strokePath(frame, QPen(Qt::white, 2.5));
  QPen dashed(Qt::black, 1, Qt::CustomDashLine, Qt::FlatCap);
  dashed.setDashPattern({2, 1.5});
  painter.strokePath(frame, dashed);
}

QCursor CanvasCursors::movePixels(double ratio) {
  return makeCursor(movePixelsID, ratio, 36, 36, arrowTip, [](QPainter& painter) {
    drawArrow(painter);
    const QPointF origin = QPointF(arrowTip) + QPointF(9, 12);
    // The lambda may capture `origin` by reference because ringed calls it before returning and
    // does not store it.
    ringed(painter, 12, 1.2, [&](QPainter& p, const QColor& ink) { drawScissors(p, origin, ink); });
  });
}

QCursor CanvasCursors::moveSelection(double ratio) {
  return makeCursor(moveSelectionID, ratio, 36, 36, arrowTip, [](QPainter& painter) {
    drawArrow(painter);
    drawSelectionBadge(painter, QPointF(arrowTip) + QPointF(9.5, 13.5));
  });
}

QCursor CanvasCursors::handSelection(double ratio) {
  // The pointing hand, its fingertip on the hot spot.
  static constexpr QPoint fingertip{8, 2};
  return makeCursor(handSelectionID, ratio, 36, 36, fingertip, [](QPainter& painter) {
    QPainterPath hand;
    // The fingers and palm overlap. The default odd-even rule would turn places covered twice into
    // holes.
    hand.setFillRule(Qt::WindingFill);
    // The finger spans x from 6.4 to 9.6 and starts at y 2, which centres its tip on the hot spot
    // (8, 2).
    hand.addRoundedRect(QRectF(6.4, 2, 3.2, 11), 1.6, 1.6);
    hand.addRoundedRect(QRectF(9.4, 7.5, 3, 6), 1.5, 1.5);
    hand.addRoundedRect(QRectF(12.2, 8.2, 3, 6), 1.5, 1.5);
    hand.addRoundedRect(QRectF(3, 10, 3.8, 6), 1.9, 1.9);
    hand.addRoundedRect(QRectF(5, 10.5, 10.2, 9), 3, 3);
    // Merging the rectangles removes the edges inside the hand, so the stroke below traces its
    // outer contour.
    const QPainterPath outline = hand.simplified();
    // Here the colours are reversed: a white hand with a black rim, of which 1.3 points show
    // outside the fill.
    painter.strokePath(outline, QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(outline, Qt::white);
    drawSelectionBadge(painter, QPointF(fingertip) + QPointF(11.5, 14.5));
  });
}

/// One arrow of the duplicate and distort cursors: the arrow moved by
/// `offset` along both axes, its soft shadow, its outline and its fill.
struct ArrowLayer {
  double offset;
  QColor fill;
  QColor stroke;
};

static QCursor makeArrowCursor(int id, double ratio, std::initializer_list<ArrowLayer> layers) {
  // An initializer list does not own its elements, so the callback captures a vector that holds
  // copies of them.
  const std::vector<ArrowLayer> copies(layers);
  return makeCursor(id, ratio, 28, 32, {4, 3}, [copies](QPainter& painter) {
    // Each layer is finished, shadow included, before the next begins, so the last one in the list
    // lies on top.
    for (const ArrowLayer& layer : copies) {
      // Offset 0 puts the tip on the hot spot (4, 3). Offset 5 puts it at (9, 8), and that arrow
      // reaches y 27, leaving room for its stroke and shadow in the 32-point height.
      const QPainterPath arrow = pointerArrow(QPointF(layer.offset + 4, layer.offset + 3));
      // The shadow falls a point below the outline only.
      painter.strokePath(arrow.translated(0, 1), QPen(QColor(0, 0, 0, 89), 2.2 + 1.5, Qt::SolidLine,
                                                      Qt::RoundCap, Qt::RoundJoin));
      painter.strokePath(arrow,
                         QPen(layer.stroke, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.fillPath(arrow, layer.fill);
    }
  });
}

QCursor CanvasCursors::duplicate(double ratio) {
  // Listed back to front: the white arrow is shifted by 5, and the black one over it carries the
  // hot spot.
  return makeArrowCursor(duplicateID, ratio,
                         {{5, Qt::white, Qt::black}, {0, Qt::black, Qt::white}});
}

QCursor CanvasCursors::distort(double ratio) {
  return makeArrowCursor(distortID, ratio, {{0, Qt::white, Qt::black}});
}

} // namespace velmora
