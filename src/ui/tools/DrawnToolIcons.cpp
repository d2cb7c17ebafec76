/*
 * Draws four tool icons with QPainter and computes the dither pattern that one of them needs. The
 * lasso and the selection icon place their points through gridPoint, which scales both axes by the
 * frame's width, while the clone stamp uses fractions of width and height and so stretches with
 * the frame. The gradient icon takes its cells from gradientIconPattern, which computes them once
 * and then shares them. Each painter changes pen, brush, hints and clip only between save and
 * restore.
 */
#include "ui/tools/DrawnToolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

/// A point of the 18-unit grid of `frame`: one unit is the frame's width ÷ 18
/// in both directions, so a frame of another height is not filled.
QPointF gridPoint(const QRectF& frame, double x, double y) {
  const double unit = frame.width() / 18;
  return frame.topLeft() + QPointF(x * unit, y * unit);
}

// The width is given in grid units, so strokes thicken with the frame: 1.4 units on a 36-point
// frame make a 2.8-point pen.
QPen iconPen(const QRectF& frame, double units, const QColor& ink) {
  QPen pen(ink, units * frame.width() / 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

// Adds no closing point: drawPolygon closes the shape itself and drawPolyline leaves it open, so
// one helper serves both.
QPolygonF gridPolygon(const QRectF& frame, std::initializer_list<QPointF> points) {
  QPolygonF polygon;
  for (const QPointF& point : points)
    polygon << gridPoint(frame, point.x(), point.y());
  return polygon;
}

} // namespace

void paintPolygonalLassoToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(iconPen(frame, 1.4, ink));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(
      gridPolygon(frame, {{1.2, 7}, {4, 2.4}, {11.8, 1.8}, {16.8, 5.2}, {15.6, 10.4}, {7, 11.6}}));
  painter.drawPolygon(gridPolygon(frame, {{8.9, 10.9}, {13.3, 10.5}, {11.6, 14.5}}));
  // Starts at the triangle's lowest corner, (11.6, 14.5), so the two strokes meet there.
  painter.drawPolyline(gridPolygon(frame, {{11.6, 14.5}, {12.9, 17.3}}));
  painter.restore();
}

void paintObjectSelectionToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(iconPen(frame, 1.6, ink));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(gridPolygon(frame, {{2, 6}, {2, 2}, {6, 2}}));
  painter.drawPolyline(gridPolygon(frame, {{12, 2}, {16, 2}, {16, 6}}));
  painter.drawPolyline(gridPolygon(frame, {{16, 12}, {16, 16}, {12, 16}}));
  painter.drawPolyline(gridPolygon(frame, {{6, 16}, {2, 16}, {2, 12}}));
  QPainterPath arrow;
  arrow.setFillRule(Qt::WindingFill);
  arrow.addPolygon(gridPolygon(
      frame,
      {{7, 5}, {7, 14}, {9.6, 11.7}, {11.3, 15.3}, {13.2, 14.4}, {11.5, 10.9}, {14.5, 10.9}}));
  arrow.closeSubpath();
  // fillPath uses no pen, so the arrow gets no 1.6-unit stroke around it.
  painter.fillPath(arrow, ink);
  painter.restore();
}

void paintCloneStampToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink) {
  const double w = frame.width();
  const double h = frame.height();
  const auto at = [&](double x, double y, double width, double height) {
    return QRectF(frame.left() + x * w, frame.top() + y * h, width * w, height * h);
  };
  QPainterPath stamp;
  // The stem starts at 0.28 of the height, inside the knob that ends at 0.32, and runs to 0.56,
  // past the body's top at 0.54. The default odd-even rule would leave these overlaps as holes.
  stamp.setFillRule(Qt::WindingFill);
  stamp.addEllipse(at(0.33, 0.02, 0.34, 0.30));
  stamp.addRect(at(0.43, 0.28, 0.14, 0.28));
  // Both radii come from the width, so the corners stay circular in a frame that is not square.
  stamp.addRoundedRect(at(0.12, 0.54, 0.76, 0.22), 0.08 * w, 0.08 * w);
  stamp.addRect(at(0.06, 0.82, 0.88, 0.12));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(stamp, ink);
  painter.restore();
}

const GradientIconPattern& gradientIconPattern() {
  static const GradientIconPattern pattern = [] {
    std::array<std::array<double, 16>, 16> values{};
    for (auto& row : values)
      for (int column = 0; column < 16; ++column)
        row[column] = column / 15.0;
    GradientIconPattern cells{};
    for (int row = 0; row < 16; ++row)
      for (int column = 0; column < 16; ++column) {
        const double value = values[row][column];
        // A value of 0.6 sets the cell and passes on 0.6 − 1 = −0.4, which darkens its neighbours'
        // values; 0.4 leaves it clear and passes on +0.4.
        const bool set = value >= 0.5;
        cells[row][column] = set;
        const double error = set ? value - 1 : value;
        // Shares that would fall outside the grid are dropped, and without these column and row
        // tests the writes would leave the array.
        if (column < 15)
          values[row][column + 1] += error * 7 / 16;
        if (row == 15)
          continue;
        if (column > 0)
          values[row + 1][column - 1] += error * 3 / 16;
        values[row + 1][column] += error * 5 / 16;
        if (column < 15)
          values[row + 1][column + 1] += error * 1 / 16;
      }
    return cells;
  }();
  return pattern;
}

void paintGradientToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink) {
  const QRectF inset = frame.adjusted(1, 1, -1, -1);
  if (inset.width() <= 0 || inset.height() <= 0)
    return;
  QPainterPath outline;
  outline.addRoundedRect(inset, 3.5, 3.5);
  const double side = inset.width() / 16;
  QPainterPath cells;
  const GradientIconPattern& pattern = gradientIconPattern();
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column)
      if (pattern[row][column])
        cells.addRect(QRectF(inset.left() + side * column, inset.top() + side * row, side, side));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The clip cuts the corner cells to the rounded outline. It still holds while the outline is
  // stroked, so only the inner half of the 1.4-point line shows.
  painter.setClipPath(outline, Qt::IntersectClip);
  painter.fillPath(cells, ink);
  painter.setPen(QPen(ink, 1.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  painter.restore();
}

} // namespace velmora
