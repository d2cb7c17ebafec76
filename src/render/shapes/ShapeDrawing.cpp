#include "render/shapes/ShapeDrawing.h"

#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "render/composite/DrawingContext.h"

#include <QColor>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <span>

namespace velmora {

/// The most smoothing a continuous corner takes.
static constexpr double maximumSmoothing = 0.6;
/// A dashed line with more dash periods than this within its clip is drawn
/// solid, so a hair-thin width never builds millions of dashes.
static constexpr double maximumDashPeriods = 1'000'000;

static bool isFinitePoint(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

static bool isFiniteRect(const QRectF& r) {
  return isFinitePoint(r.topLeft()) && isFinitePoint(r.bottomRight());
}

QPainterPath shapePath(bool smoothing, ShapeKind kind, const QRectF& rect, double cornerRadius) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const QRectF r = rect.normalized();
  if (r.isEmpty() || !isFiniteRect(r))
    return path;
  if (kind == ShapeKind::ellipse) {
    path.addEllipse(r);
    return path;
  }
  const double half = std::min(r.width(), r.height()) / 2;
  const double radius =
      std::isnan(cornerRadius) ? 0.0 : std::min(std::max(cornerRadius, 0.0), half);
  if (!(radius > 0)) {
    path.addRect(r);
    return path;
  }
  if (kind != ShapeKind::rectangle || !smoothing) {
    path.addRoundedRect(r, radius, radius);
    return path;
  }
  return continuousCornerPath(r, radius);
}

QPainterPath continuousCornerPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const QRectF r = rect.normalized();
  if (r.isEmpty() || !isFiniteRect(r) || !(radius > 0) || !std::isfinite(radius))
    return path;
  const double pi = std::numbers::pi;
  double s = std::min(r.width(), r.height()) / (2 * radius) - 1;
  if (!(s > 0)) {
    path.addRoundedRect(r, radius, radius);
    return path;
  }
  s = std::min(s, maximumSmoothing);
  const double p = radius * (1 + s);
  const double arcSection = std::numbers::sqrt2 * radius * std::sin((1 - s) * pi / 4);
  const double t = std::tan(s * pi / 8);
  const double c = radius * t * std::cos(s * pi / 4);
  const double d = radius * t * std::sin(s * pi / 4);
  const double b = (p - arcSection - c - d) / 3;
  const double a = 2 * b;

  // One corner in its own frame: the vertex at the origin, the incoming side
  // along −x, the outgoing side along +y (y grows downwards).
  QPainterPath corner;
  corner.moveTo(-p, 0);
  corner.cubicTo(-p + a, 0, -p + a + b, 0, -p + a + b + c, d);
  // The arc about (−r, r) from s·π/4 − π/2 to −s·π/4, the angle growing
  // clockwise on screen; Qt counts degrees the other way round.
  const double startDegrees = -(s * pi / 4 - pi / 2) * 180 / pi;
  const double sweepDegrees = -(1 - s) * 90;
  corner.arcTo(QRectF(-2 * radius, 0, 2 * radius, 2 * radius), startDegrees, sweepDegrees);
  corner.cubicTo(0, p - a - b, 0, p - a, 0, p);

  struct Placement {
    QPointF vertex;
    double cos;
    double sin;
  };
  const Placement placements[] = {
      {{r.right(), r.top()}, 1, 0},
      {{r.right(), r.bottom()}, 0, 1},
      {{r.left(), r.bottom()}, -1, 0},
      {{r.left(), r.top()}, 0, -1},
  };
  for (const Placement& at : placements) {
    // (x, y) → (x cos θ − y sin θ, x sin θ + y cos θ) + vertex.
    const QTransform map(at.cos, at.sin, -at.sin, at.cos, at.vertex.x(), at.vertex.y());
    const QPainterPath placed = map.map(corner);
    if (path.isEmpty())
      path = placed;
    else
      path.connectPath(placed);
  }
  path.closeSubpath();
  path.setFillRule(Qt::WindingFill);
  return path;
}

/// The dash lengths of `style` in line widths, on then off; empty for solid.
static std::span<const double> dashLengths(ShapeLineStyle style) {
  static constexpr double dotted[] = {1, 1};
  static constexpr double dashed[] = {3, 2};
  static constexpr double longDash[] = {7, 2};
  switch (style) {
  case ShapeLineStyle::solid:
    return {};
  case ShapeLineStyle::dotted:
    return dotted;
  case ShapeLineStyle::dashed:
    return dashed;
  case ShapeLineStyle::longDash:
    return longDash;
  }
  return {};
}

/// The part [lo, hi] of the axis u ∈ [0, length] whose points `origin` +
/// `dir`·u lie within `box`; none when the axis misses it.
static std::optional<std::pair<double, double>> axisWithin(QPointF origin, QPointF dir,
                                                           double length, const QRectF& box) {
  double lo = 0;
  double hi = length;
  const auto narrow = [&](double position, double step, double min, double max) {
    if (step == 0)
      return position >= min && position <= max;
    double enter = (min - position) / step;
    double leave = (max - position) / step;
    if (enter > leave)
      std::swap(enter, leave);
    lo = std::max(lo, enter);
    hi = std::min(hi, leave);
    return lo <= hi;
  };
  if (!narrow(origin.x(), dir.x(), box.left(), box.right()) ||
      !narrow(origin.y(), dir.y(), box.top(), box.bottom()))
    return std::nullopt;
  return std::pair(lo, hi);
}

ShapeLineArea shapeLinePath(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end,
                            double width, const std::optional<QRectF>& clip) {
  if (!(width > 0) || !std::isfinite(width) || !isFinitePoint(start) || !isFinitePoint(end))
    return {};
  const double w = width;
  const QPointF delta = end - start;
  const double length0 = std::hypot(delta.x(), delta.y());
  if (!std::isfinite(length0))
    return {};
  const QPointF dir = length0 > 0 ? delta / length0 : QPointF(1, 0);
  // The axis begins w/2 before `start`; position u is the point origin + dir·u.
  const QPointF origin = start - dir * (w / 2);
  const double total = length0 + w;
  const auto at = [&](double u) { return origin + dir * u; };

  // Only the stretch of the axis that can reach the clip is built.
  double first = 0;
  double last = total;
  if (clip) {
    const QRectF reach = clip->normalized().adjusted(-w, -w, w, w);
    const auto within = axisWithin(origin, dir, total, reach);
    if (!within)
      return {};
    first = within->first;
    last = within->second;
  }

  ShapeLineArea area;
  area.stroke.setFillRule(Qt::WindingFill);
  area.dots.setFillRule(Qt::WindingFill);
  QPainterPath segments;
  const auto addDot = [&](QPointF centre) { area.dots.addEllipse(centre, w / 2, w / 2); };
  std::span<const double> dashes = dashLengths(style);
  if (!dashes.empty() && (last - first) / (w * 2) > maximumDashPeriods)
    dashes = {}; // finer than anything a bitmap can show: drawn solid
  const bool round = cap == ShapeLineCap::round;

  if (dashes.empty()) {
    if (!round) {
      segments.moveTo(at(0));
      segments.lineTo(at(total));
    } else if (length0 > 0) {
      segments.moveTo(start);
      segments.lineTo(end);
    } else {
      addDot(start);
    }
  } else {
    double period = 0;
    for (double dash : dashes)
      period += dash * w;
    // Whole periods before the clip are skipped, not walked.
    const double skipped = std::floor(first / period);
    double u = skipped > 0 ? skipped * period : 0;
    std::size_t i = 0;
    while (u < total && u <= last) {
      const double v = std::min(u + dashes[i % dashes.size()] * w, total);
      if (i % 2 == 0 && v >= first) {
        if (!round) {
          segments.moveTo(at(u));
          segments.lineTo(at(v));
        } else if ((v - w / 2) - (u + w / 2) > 0.001) {
          segments.moveTo(at(u + w / 2));
          segments.lineTo(at(v - w / 2));
        } else {
          addDot(at((u + v) / 2));
        }
      }
      ++i;
      u = v;
    }
  }
  if (!segments.isEmpty()) {
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(round ? Qt::RoundCap : Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    area.stroke = stroker.createStroke(segments);
    area.stroke.setFillRule(Qt::WindingFill);
  }
  return area;
}

void drawShapeLine(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end, double width,
                   const QColor& color, DrawingContext& context) {
  const ShapeLineArea area =
      shapeLinePath(style, cap, start, end, width, context.clipBoundingBox());
  if (!area.stroke.isEmpty())
    context.fillPath(area.stroke, color);
  if (!area.dots.isEmpty())
    context.fillPath(area.dots, color);
}

double shapeLinePadding(ShapeLineCap cap, QPointF start, QPointF end, double width) {
  const double half = width / 2;
  const QPointF delta = end - start;
  const double length0 = std::hypot(delta.x(), delta.y());
  if (cap != ShapeLineCap::square || !(length0 > 0))
    return half;
  const double reach = half * (std::abs(delta.x()) + std::abs(delta.y())) / length0;
  return half + std::ceil(reach - half - 0.0001);
}

/// A channel of the shape colour: within 0 … 1, NaN as 0.
static float channel(double value) {
  return std::isnan(value) ? 0.0f : float(std::clamp(value, 0.0, 1.0));
}

/// How many rows at the top and at the bottom of a bitmap that `outline`
/// fills can hold partly covered pixels: the rows a rectangle's corners
/// reach (p = r·(1 + s) ≤ 1.6 r for smoothed corners, r for round ones, 0
/// for square ones); every row for an ellipse. The rows between are covered
/// whole, the outline's sides lying on pixel edges.
static int partialRows(const ShapeOutline& outline, int width, int height) {
  if (outline.kind != ShapeKind::rectangle)
    return height;
  const double half = std::min(width, height) / 2.0;
  const double radius =
      std::isnan(outline.cornerRadius) ? 0.0 : std::min(std::max(outline.cornerRadius, 0.0), half);
  if (!(radius > 0))
    return 0;
  const double reach = outline.smoothing ? std::min(radius * (1 + maximumSmoothing), half) : radius;
  return std::min(int(std::ceil(reach)) + 1, height);
}

/// The pixel an opaque fill of `color` leaves in `format`, as the drawing
/// context makes it.
static std::uint32_t solidPixel(const QColor& color, QImage::Format format) {
  QImage one(1, 1, format);
  if (one.isNull())
    throw ExportError::render();
  one.fill(0);
  DrawingContext context(one);
  context.fill(color);
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, one.constBits(), sizeof pixel);
  return pixel;
}

PixelImage renderShapeBitmap(int width, int height, double red, double green, double blue,
                             const std::variant<ShapeOutline, ShapeLine>& shape) {
  if (width < 1 || height < 1)
    return {};
  try {
    QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
      return {};
    const QColor color = QColor::fromRgbF(channel(red), channel(green), channel(blue));
    const auto* outline = std::get_if<ShapeOutline>(&shape);
    const QRectF whole(0, 0, width, height);
    const QPainterPath path =
        outline ? shapePath(outline->smoothing, outline->kind, whole, outline->cornerRadius)
                : QPainterPath();
    // Rows [0, lo) and [hi, height) are drawn through the path; the rows
    // between are filled whole.
    const int lo = outline ? partialRows(*outline, width, height) : height;
    const int hi = std::max(height - lo, lo);
    const QImage::Format format = bitmap.format();
    const std::uint32_t solid = outline ? solidPixel(color, format) : 0;
    // Each band clears and draws its own rows through a bitmap over them, so
    // no two threads touch one QImage.
    uchar* bits = bitmap.bits();
    const qsizetype rowBytes = bitmap.bytesPerLine();
    const auto drawRows = [&](int first, int end) {
      if (first >= end)
        return;
      uchar* rows = bits + qsizetype(first) * rowBytes;
      std::memset(rows, 0, std::size_t(end - first) * std::size_t(rowBytes));
      QImage band(rows, width, end - first, rowBytes, format);
      DrawingContext context(band, QTransform::fromTranslate(0, -double(first)));
      if (const auto* line = std::get_if<ShapeLine>(&shape))
        drawShapeLine(line->style, line->cap, line->start, line->end, line->width, color, context);
      else
        context.fillPath(path, color);
    };
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      const int a = int(first);
      const int b = int(end);
      drawRows(a, std::min(b, lo));
      for (int y = std::max(a, lo); y < std::min(b, hi); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + qsizetype(y) * rowBytes);
        std::fill_n(row, width, solid);
      }
      drawRows(std::max(a, hi), b);
    });
    return PixelImage(std::move(bitmap));
  } catch (const ExportError&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

} // namespace velmora
