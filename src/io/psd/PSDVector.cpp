#include "io/psd/PSDVector.h"

#include "io/import/ImageImportError.h"
#include "io/psd/PSDPathClipping.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "platform/Localization.h"
#include "render/filters/PlaneBitmap.h"
#include "render/shapes/ShapeDrawing.h"

#include <QPainter>
#include <QtEndian>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr double maxSide = 30000;
constexpr std::int64_t maxPixels = 200'000'000;
/// The pixels of a raster drawn between two reports of the share drawn: a
/// cancel stops a large drawing within it.
constexpr std::int64_t drawingBandPixels = 16'000'000;
/// The most of its image a stroke may cover to be drawn on small pages.
constexpr double sparseShare = 0.25;
/// How far a stroke's miter joins may reach, in pen widths.
constexpr double strokeMiterLimit = 10;
/// The columns of an edge's walk that cost the rasteriser what one row of
/// it costs.
constexpr double columnsPerRow = 64;

double bigEndianDouble(QByteArrayView block, std::int64_t offset) {
  const auto bits = qFromBigEndian<quint64>(block.data() + offset);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double vectorColorComponent(double x) {
  if (x > 1)
    return std::min(x, 255.0) / 255;
  return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

using Color = PSDVector::Color;

std::optional<Color> scannedColor(QByteArrayView block) {
  const std::optional<double> red = PSDVector::scannedDouble("Rd  ", block);
  const std::optional<double> green = PSDVector::scannedDouble("Grn ", block);
  const std::optional<double> blue = PSDVector::scannedDouble("Bl  ", block);
  if (!red || !green || !blue)
    return std::nullopt;
  return Color{vectorColorComponent(*red), vectorColorComponent(*green),
               vectorColorComponent(*blue)};
}

std::optional<QByteArrayView> block(const PSDVector::Blocks& blocks, const char* key) {
  if (const auto found = blocks.constFind(QLatin1String(key)); found != blocks.constEnd())
    return *found;
  return std::nullopt;
}

std::optional<QByteArrayView> pathBlock(const PSDVector::Blocks& blocks) {
  if (std::optional<QByteArrayView> found = block(blocks, "vmsk"))
    return found;
  return block(blocks, "vsms");
}

/// The smallest integral rectangle holding `rect`, standardised.
QRectF outwardRect(const QRectF& rect) {
  const QRectF r = rect.normalized();
  const double left = std::floor(r.left());
  const double top = std::floor(r.top());
  return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

constexpr std::int64_t recordSize = 26;
constexpr std::int64_t firstRecord = 8;

struct Knot {
  QPointF before, anchor, after;
};

QPointF pathPoint(QByteArrayView data, std::int64_t offset, double width, double height) {
  const double vertical = qint32(qFromBigEndian<quint32>(data.data() + offset)) / 16777216.0;
  const double horizontal = qint32(qFromBigEndian<quint32>(data.data() + offset + 4)) / 16777216.0;
  return QPointF(horizontal * width, vertical * height);
}

Knot knotAt(QByteArrayView data, std::int64_t offset, double width, double height) {
  return {pathPoint(data, offset, width, height), pathPoint(data, offset + 8, width, height),
          pathPoint(data, offset + 16, width, height)};
}

/// Calls `length(selector, count)` for length records and `knot(Knot)` for
/// the knots within each subpath's count, in record order.
template <typename Length, typename KnotFn>
void walkRecords(QByteArrayView data, double width, double height, Length&& length, KnotFn&& knot) {
  std::int64_t remaining = 0;
  for (std::int64_t offset = firstRecord; offset + recordSize <= data.size();
       offset += recordSize) {
    const std::uint16_t selector = qFromBigEndian<quint16>(data.data() + offset);
    const std::int64_t body = offset + 2;
    if (selector == 0 || selector == 3) {
      remaining = qint16(qFromBigEndian<quint16>(data.data() + body));
      if (!length(selector, remaining))
        return;
    } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
      if (remaining > 0) {
        knot(knotAt(data, body, width, height));
        --remaining;
      }
    }
  }
}

} // namespace

std::optional<std::int64_t> PSDVector::firstOffset(QByteArrayView key, QByteArrayView block,
                                                   std::int64_t from) {
  if (from < 0 || from > block.size())
    return std::nullopt;
  const qsizetype found = block.indexOf(key, from);
  if (found < 0)
    return std::nullopt;
  return found;
}

/// Where the value of the first `key` in `block` starts, when the key is
/// followed by the type tag `type` and `size` bytes of value.
static std::optional<std::int64_t> taggedValue(QByteArrayView key, QByteArrayView type,
                                               std::int64_t size, QByteArrayView block) {
  const std::optional<std::int64_t> at = PSDVector::firstOffset(key, block);
  if (!at)
    return std::nullopt;
  const std::int64_t start = *at + key.size();
  if (block.size() - start < 4 + size || block.sliced(start, 4) != type)
    return std::nullopt;
  return start + 4;
}

std::optional<bool> PSDVector::scannedBool(QByteArrayView key, QByteArrayView block) {
  const std::optional<std::int64_t> value = taggedValue(key, "bool", 1, block);
  return value ? std::optional<bool>(block[*value] != 0) : std::nullopt;
}

std::optional<double> PSDVector::scannedDouble(QByteArrayView key, QByteArrayView block) {
  const std::optional<std::int64_t> value = taggedValue(key, "doub", 8, block);
  return value ? std::optional<double>(bigEndianDouble(block, *value)) : std::nullopt;
}

std::optional<std::uint32_t> PSDVector::scannedLong(QByteArrayView key, QByteArrayView block) {
  const std::optional<std::int64_t> value = taggedValue(key, "long", 4, block);
  return value ? std::optional<std::uint32_t>(qFromBigEndian<quint32>(block.data() + *value))
               : std::nullopt;
}

std::optional<double> PSDVector::unitDouble(QByteArrayView block, std::int64_t from) {
  const std::optional<std::int64_t> at = firstOffset("UntF", block, from);
  if (!at || block.size() - *at < 16)
    return std::nullopt;
  return bigEndianDouble(block, *at + 8);
}

std::optional<PSDVector::Geometry> PSDVector::originShapeGeometry(QByteArrayView vogk) {
  Geometry geometry;
  const std::optional<std::uint32_t> type = scannedLong("keyOriginType", vogk);
  if (type == 1u || type == 2u)
    geometry.kind = ShapeKind::rectangle;
  else if (type == 5u)
    geometry.kind = ShapeKind::ellipse;
  else
    return std::nullopt;

  const std::int64_t box = firstOffset("keyOriginShapeBBox", vogk).value_or(0);
  const auto edge = [&](const char* key) -> std::optional<double> {
    const std::optional<std::int64_t> at = firstOffset(key, vogk, box);
    return at ? unitDouble(vogk, *at) : std::nullopt;
  };
  const std::optional<double> left = edge("Left");
  const std::optional<double> top = edge("Top ");
  const std::optional<double> right = edge("Rght");
  const std::optional<double> bottom = edge("Btom");
  if (!left || !top || !right || !bottom)
    return std::nullopt;
  const double w = *right - *left;
  const double h = *bottom - *top;
  if (!std::isfinite(*left) || !std::isfinite(*top) || !std::isfinite(w) || !std::isfinite(h) ||
      std::abs(w) < 1 || std::abs(h) < 1)
    return std::nullopt;
  geometry.rect = QRectF(*left, *top, w, h);

  if (geometry.kind == ShapeKind::rectangle) {
    if (const std::optional<std::int64_t> radii = firstOffset("keyOriginRRectRadii", vogk)) {
      std::vector<double> values;
      for (const char* corner : {"topLeft", "topRight", "bottomRight", "bottomLeft"}) {
        const std::optional<std::int64_t> at = firstOffset(corner, vogk, *radii);
        if (!at)
          continue;
        if (const std::optional<double> value = unitDouble(vogk, *at))
          values.push_back(*value);
      }
      if (values.size() == 4) {
        const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
        if (!(*largest - *smallest <= 0.5))
          return std::nullopt;
        geometry.cornerRadius = *largest;
      }
    }
  }
  return geometry;
}

std::optional<QPainterPath> PSDVector::vectorMaskPath(QByteArrayView data, double width,
                                                      double height) {
  if (data.size() < 8 || !(width > 0) || !(height > 0))
    return std::nullopt;
  QPainterPath path;
  bool closed = false;
  bool hasPoints = false;
  bool startsSubpath = true;
  Knot first, previous;
  // A closed subpath ends with the curve from its last knot back to its first.
  const auto close = [&] {
    if (!closed || !hasPoints)
      return;
    path.cubicTo(previous.after, first.before, first.anchor);
    path.closeSubpath();
  };
  walkRecords(
      data, width, height,
      [&](std::uint16_t selector, std::int64_t) {
        close();
        closed = selector == 0;
        hasPoints = false;
        startsSubpath = true;
        return true;
      },
      [&](const Knot& knot) {
        if (startsSubpath) {
          path.moveTo(knot.anchor);
          first = knot;
          startsSubpath = false;
        } else {
          path.cubicTo(previous.after, knot.before, knot.anchor);
        }
        hasPoints = true;
        previous = knot;
      });
  close();
  if (path.elementCount() == 0)
    return std::nullopt;
  return path;
}

std::optional<PSDVector::Geometry> PSDVector::pathRectangleGeometry(QByteArrayView data,
                                                                    double width, double height) {
  const std::optional<QPainterPath> path = vectorMaskPath(data, width, height);
  if (!path)
    return std::nullopt;
  int anchors = 0;
  bool curved = false;
  bool secondSubpath = false;
  walkRecords(
      data, width, height,
      [&](std::uint16_t, std::int64_t) {
        if (anchors > 0) {
          secondSubpath = true;
          return false;
        }
        return true;
      },
      [&](const Knot& knot) {
        ++anchors;
        const auto far = [&](QPointF control) {
          return std::hypot(control.x() - knot.anchor.x(), control.y() - knot.anchor.y()) > 0.5;
        };
        if (far(knot.before) || far(knot.after))
          curved = true;
      });
  if (secondSubpath || curved || anchors != 4)
    return std::nullopt;
  const QRectF box = path->boundingRect();
  if (!(box.width() >= 1) || !(box.height() >= 1))
    return std::nullopt;
  return Geometry{ShapeKind::rectangle, box, 0};
}

std::optional<std::pair<int, int>> PSDVector::imageSize(std::int64_t budget, double width,
                                                        double height) {
  if (!std::isfinite(width) || !std::isfinite(height))
    return std::nullopt;
  const std::int64_t limit = std::min(std::max(budget, std::int64_t(0)), maxPixels);
  if (std::abs(width) <= maxSide && std::abs(height) <= maxSide &&
      width * height <= double(limit)) {
    const std::int64_t w = std::max<std::int64_t>(std::int64_t(width), 1);
    const std::int64_t h = std::max<std::int64_t>(std::int64_t(height), 1);
    if (w * h <= limit)
      return std::pair(int(w), int(h));
  }
  throw ImageImportError::tooLarge();
}

std::optional<PSDVector::Geometry> PSDVector::shapeGeometry(const Blocks& blocks, double width,
                                                            double height) {
  if (const std::optional<QByteArrayView> vogk = block(blocks, "vogk"))
    if (std::optional<Geometry> geometry = originShapeGeometry(*vogk))
      return geometry;
  if (const std::optional<QByteArrayView> path = pathBlock(blocks))
    return pathRectangleGeometry(*path, width, height);
  return std::nullopt;
}

std::optional<PSDVector::LivePlan> PSDVector::planLive(const Blocks& blocks, double width,
                                                       double height) {
  const std::optional<QByteArrayView> vstk = block(blocks, "vstk");
  const std::optional<QByteArrayView> soco = block(blocks, "SoCo");
  std::optional<bool> fillEnabled = vstk ? scannedBool("fillEnabled", *vstk) : std::nullopt;
  if (!fillEnabled.value_or(soco.has_value()))
    return std::nullopt;
  const bool strokeEnabled = vstk ? scannedBool("strokeEnabled", *vstk).value_or(false) : false;
  if (!soco)
    return std::nullopt;
  const std::optional<Color> color = scannedColor(*soco);
  if (!color)
    return std::nullopt;
  const std::optional<Geometry> geometry = shapeGeometry(blocks, width, height);
  if (!geometry)
    return std::nullopt;

  const QRectF r = outwardRect(geometry->rect);
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()))
    return std::nullopt;
  const std::optional<std::pair<int, int>> size = imageSize(maxPixels, r.width(), r.height());
  if (!size)
    return std::nullopt;
  const auto [w, h] = *size;
  return LivePlan{*geometry, *color, strokeEnabled, QRectF(r.left(), r.top(), w, h)};
}

PSDVector::Live PSDVector::drawLive(const LivePlan& plan) {
  const PixelImage rendered = renderShapeBitmap(
      int(plan.bounds.width()), int(plan.bounds.height()), plan.color.red, plan.color.green,
      plan.color.blue, ShapeOutline{plan.geometry.kind, plan.geometry.cornerRadius, false});
  if (rendered.isNull())
    throw ExportError::render();
  Live result;
  result.style.kind = plan.geometry.kind;
  result.style.red = plan.color.red;
  result.style.green = plan.color.green;
  result.style.blue = plan.color.blue;
  result.style.cornerRadius = plan.geometry.cornerRadius;
  result.bounds = plan.bounds;
  result.image = rendered.image();
  if (plan.strokeEnabled)
    result.notes.append(
        localized("The Photoshop stroke isn’t supported on shape layers and was omitted."));
  return result;
}

namespace {

/// Calls `segment(left, top, right, bottom)` with the box of each segment of
/// `path`, from the end point before it (its control points bound a curve).
template <typename Segment> void forEachSegmentBox(const QPainterPath& path, Segment&& segment) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo())
      continue;
    const QPainterPath::Element from = path.elementAt(i - 1);
    double top = std::min(from.y, e.y), bottom = std::max(from.y, e.y);
    double left = std::min(from.x, e.x), right = std::max(from.x, e.x);
    if (e.isCurveTo()) {
      for (int k = 1; k <= 2 && i + k < path.elementCount(); ++k) {
        const QPainterPath::Element control = path.elementAt(i + k);
        top = std::min(top, control.y);
        bottom = std::max(bottom, control.y);
        left = std::min(left, control.x);
        right = std::max(right, control.x);
      }
      i += 2;
    }
    segment(left, top, right, bottom);
  }
}

/// The work the rasteriser is charged for each edge of `path` (a fill's,
/// or a stroke's path already cut to the canvas), in rows of an image
/// `rows` high and `columns` wide: the rows the edge may span, and the
/// columns it may span counted `columnsPerRow` to a row. `edges` are the
/// outline edges each edge of the path makes (a stroke's outline has two
/// sides and two ends a segment, and a join's wedge two more edges), each
/// reaching at most `reach` beyond the segment (the miter limit's reach is
/// within the segment's neighbours' quadrilaterals).
double edgeWorkOf(const QPainterPath& path, double rows, double columns, int edges, double reach) {
  if (edges == 0)
    return 0;
  double total = 0;
  forEachSegmentBox(path, [&](double left, double top, double right, double bottom) {
    total += edges * (std::min(rows, bottom - top + reach) +
                      std::min(columns, right - left + reach) / columnsPerRow);
  });
  return total;
}

/// The box of what the stroke of `path` may draw on `canvas`: each segment's
/// stroke lies within `reach` of the segment's box, its joins included, so
/// a segment whose box so grown misses the canvas draws nothing there.
/// Empty when no segment reaches the canvas.
QRectF strokeCoverOf(const QPainterPath& path, const QRectF& canvas, double reach) {
  QRectF cover;
  forEachSegmentBox(path, [&](double left, double top, double right, double bottom) {
    const QRectF near =
        QRectF(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach))
            .intersected(canvas);
    if (!near.isEmpty())
      cover = cover.isEmpty() ? near : cover.united(near);
  });
  return cover;
}

/// The outline of a simple shape, as a path of the file would give it.
QPainterPath geometryPath(const PSDVector::Geometry& geometry) {
  const QRectF rect = geometry.rect.normalized();
  QPainterPath path;
  if (geometry.kind == ShapeKind::ellipse)
    path.addEllipse(rect);
  else if (geometry.cornerRadius > 0)
    path.addRoundedRect(rect, geometry.cornerRadius, geometry.cornerRadius);
  else
    path.addRect(rect);
  return path;
}

} // namespace

std::optional<PSDVector::RasterPlan> PSDVector::planRaster(const Blocks& blocks, double width,
                                                           double height,
                                                           const std::optional<Geometry>& shape) {
  std::optional<QPainterPath> path;
  if (const std::optional<QByteArrayView> pathData = pathBlock(blocks))
    path = vectorMaskPath(*pathData, width, height);
  if (!path && shape)
    path = geometryPath(*shape);
  if (!path)
    return std::nullopt;

  std::optional<Color> fillColor;
  if (const std::optional<QByteArrayView> soco = block(blocks, "SoCo"))
    fillColor = scannedColor(*soco);
  bool fillEnabled = fillColor.has_value();
  bool strokeEnabled = false;
  std::optional<Color> strokeColor;
  double strokeWidth = 1;
  if (const std::optional<QByteArrayView> vstk = block(blocks, "vstk")) {
    fillEnabled = scannedBool("fillEnabled", *vstk).value_or(fillColor.has_value());
    strokeEnabled = scannedBool("strokeEnabled", *vstk).value_or(false);
    strokeColor = scannedColor(*vstk);
    if (const std::optional<std::int64_t> at = firstOffset("strokeStyleLineWidth", *vstk))
      strokeWidth = unitDouble(*vstk, *at).value_or(1);
  }
  const bool fills = fillColor && fillEnabled;

  QRectF area;
  bool drawsStroke = false;
  const auto strokeArea = [&] {
    if (!(strokeWidth >= 0 && strokeWidth <= maxSide))
      throw ImageImportError::tooLarge();
    const double grow = std::ceil(strokeWidth / 2 + 1);
    drawsStroke = strokeColor.has_value();
    return path->boundingRect().adjusted(-grow, -grow, grow, grow);
  };
  if (fills) {
    if (!std::isfinite(strokeWidth))
      return std::nullopt;
    area = strokeEnabled ? strokeArea() : path->boundingRect();
  } else {
    if (!strokeEnabled || !strokeColor || !std::isfinite(strokeWidth))
      return std::nullopt;
    area = strokeArea();
  }

  const QRectF whole = outwardRect(area);
  if (!std::isfinite(whole.left()) || !std::isfinite(whole.top()) ||
      !std::isfinite(whole.width()) || !std::isfinite(whole.height()))
    return std::nullopt;
  // What lies off the canvas is not drawn: a wide stroke costs no more than
  // the canvas it covers.
  const QRectF canvas(0, 0, std::ceil(width), std::ceil(height));
  const QRectF onCanvas = whole.intersected(canvas);
  if (onCanvas.isEmpty())
    return std::nullopt;

  RasterPlan plan;
  plan.whole = whole;
  plan.reachesPastCanvas = onCanvas != whole;
  if (fills)
    plan.fill = fillColor;
  if (strokeEnabled && drawsStroke) {
    plan.stroke = strokeColor;
    // Every canvas pixel lies within `across` of every point of the path,
    // so a pen more than twice that wide covers the canvas as it would at
    // any greater width: its edges and its cut miters stay off the canvas.
    const QRectF reach = path->boundingRect().united(QRectF(0, 0, width, height));
    const double across = std::hypot(reach.width(), reach.height());
    plan.penWidth = std::isfinite(across) ? std::min(strokeWidth, 2 * across + 4) : strokeWidth;
  }
  // What lies far off the canvas is cut before it is drawn, and the image
  // holds only what the fill and the stroke left may draw on the canvas: a
  // stroke around the canvas, wholly off it, costs nothing.
  QRectF cover;
  if (plan.fill) {
    plan.path = PSDPathClipping::filledPart(*path, canvas);
    cover = path->boundingRect().intersected(canvas);
  }
  if (plan.stroke) {
    const double reach = PSDPathClipping::strokeReach(plan.penWidth, strokeMiterLimit);
    plan.strokePath = PSDPathClipping::strokedPart(*path, canvas, reach);
    const QRectF stroked = strokeCoverOf(plan.strokePath, canvas, reach);
    if (!stroked.isEmpty())
      cover = cover.isEmpty() ? stroked : cover.united(stroked);
  }
  if (cover.isEmpty())
    return std::nullopt;
  const QRectF r = onCanvas.intersected(outwardRect(cover));
  if (r.isEmpty())
    return std::nullopt;
  const std::optional<std::pair<int, int>> size = imageSize(maxPixels, r.width(), r.height());
  if (!size)
    return std::nullopt;
  const auto [w, h] = *size;
  plan.bounds = QRectF(r.left(), r.top(), w, h);
  // Each edge drawn is walked whole in every band: the work is charged for
  // the edges left.
  const double work =
      edgeWorkOf(plan.path, h, w, 1, 1) + edgeWorkOf(plan.strokePath, h, w, 6, plan.penWidth + 1);
  plan.edgeRows = work < 9.0e18 ? std::int64_t(work) : INT64_MAX;
  return plan;
}

namespace {

void unmapBitmap(void* mapping) {
  const auto* held = static_cast<const std::pair<void*, std::size_t>*>(mapping);
  munmap(held->first, held->second);
  delete held;
}

/// A transparent premultiplied RGBA bitmap of `size` on fresh small pages,
/// none of them mapped until written: a stroke or fill that reaches a small
/// part of a large image costs the memory of that part. Throws
/// ExportError::render when the memory cannot be had.
QImage sparseBitmap(QSize size) {
  const std::size_t stride = std::size_t(size.width()) * 4;
  const std::size_t bytes = stride * std::size_t(size.height());
  if (size.isEmpty() || stride > std::size_t(std::numeric_limits<int>::max()))
    throw ExportError::render();
  auto* held = new std::pair<void*, std::size_t>(nullptr, bytes);
  held->first = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (held->first == MAP_FAILED) {
    delete held;
    throw ExportError::render();
  }
  // Huge pages would map two megabytes for a row's edge pixel.
  madvise(held->first, bytes, MADV_NOHUGEPAGE);
  QImage image(static_cast<uchar*>(held->first), size.width(), size.height(), qsizetype(stride),
               QImage::Format_RGBA8888_Premultiplied, unmapBitmap, held);
  if (image.isNull()) {
    unmapBitmap(held);
    throw ExportError::render();
  }
  return image;
}

} // namespace

std::optional<PSDVector::Raster> PSDVector::drawRaster(const RasterPlan& plan,
                                                       const std::function<void(double)>& drawn) {
  const QRectF& r = plan.bounds;
  const QSize size(int(r.width()), int(r.height()));
  // A stroke alone that covers a small part of its image maps only the
  // small pages it reaches; a fill, or a stroke over most of the image, is
  // drawn on fresh huge pages, which read as transparent until written.
  const double covered = plan.stroke ? (plan.penWidth + 2) * plan.strokePath.length() : 0;
  const bool sparse = !plan.fill && covered < sparseShare * double(plan.pixels());
  bool zeroed = false;
  QImage image = sparse ? sparseBitmap(size)
                        : makePlaneBitmap(size, QImage::Format_RGBA8888_Premultiplied, &zeroed);
  const int height = image.height();
  const std::size_t stride = std::size_t(image.bytesPerLine());
  uchar* const bits = image.bits();
  QPainterPath filled = plan.path;
  filled.setFillRule(Qt::WindingFill);
  // Colours are sRGB: the file's generic RGB has no counterpart here.
  const auto color = [](const Color& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
  };
  QPen pen;
  if (plan.stroke) {
    pen = QPen(color(*plan.stroke));
    pen.setWidthF(plan.penWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(strokeMiterLimit);
    pen.setCapStyle(Qt::FlatCap);
  }
  // Band by band, each band a bitmap over its own rows: the rasteriser
  // leaves the rows outside it alone, and the bands together draw what one
  // pass over the whole image draws.
  const int bandRows = int(std::clamp<std::int64_t>(
      std::max<std::int64_t>(drawingBandPixels / std::max(image.width(), 1), 64), 1, height));
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    uchar* const first = bits + std::size_t(top) * stride;
    if (!sparse && !zeroed)
      forEachRow(std::size_t(rows),
                 [&](std::size_t y) { std::memset(first + y * stride, 0, stride); });
    QImage band(first, image.width(), rows, qsizetype(stride), image.format());
    {
      QPainter painter(&band);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(-r.left(), -(r.top() + top));
      if (plan.fill)
        painter.fillPath(filled, color(*plan.fill));
      if (plan.stroke)
        painter.strokePath(plan.strokePath, pen);
    }
    if (drawn)
      drawn(double(top + rows) / height);
  }
  return Raster{std::move(image), r, plan.reachesPastCanvas};
}

} // namespace velmora
