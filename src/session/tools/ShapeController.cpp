/*
 * Turns a drag with the shape tool into a pixel layer that also records its shape. The draft is
 * kept by the drafts service: a press stores one with a fixed anchor, each move copies it, works
 * out the new end and rectangle and stores it again, and the commit takes it out before any check.
 * The commit then renders the bitmap, describes a line's ends as fractions of the layer and
 * inserts the layer under one edit group. Existing shape layers are served too, by rendering them
 * again at an index or by previewing them from a cache that the transform controller holds.
 */
#include "session/tools/ShapeController.h"

#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/shapes/ShapeDrawing.h"
#include "render/shapes/ShapeLayers.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include <QSet>

#include <cmath>
#include <new>
#include <numbers>

namespace velmora {

static bool isFinitePoint(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

/// The point with each coordinate rounded to a whole pixel, halves away from zero.
static QPointF wholePixels(QPointF point) {
  return {std::round(point.x()), std::round(point.y())};
}

/// The fraction of half a line's width: moving a line by it puts an odd
/// width's edges on pixel edges.
static double halfWidthFraction(double width) {
  // A width of 3 gives 1.5 − 1 = 0.5 and a width of 4 gives 0. An infinite width makes this NaN,
  // which the next line turns into 0.
  const double f = width / 2 - std::floor(width / 2);
  return std::isfinite(f) ? f : 0;
}

ShapeController::ShapeController(const Services& services, QObject* parent)
    : QObject(parent), s_(services) {}

QString ShapeController::tooLargeMessage() {
  return localized("That shape is too large. A shape can cover up to %1 megapixels.").arg(200);
}

QString ShapeController::kindTitle(ShapeKind kind) {
  switch (kind) {
  case ShapeKind::rectangle:
    return localized("Rectangle");
  case ShapeKind::ellipse:
    return localized("Ellipse");
  case ShapeKind::line:
    return localized("Line");
  }
  return {};
}

void ShapeController::beginShapeDraft(QPointF position) {
  if (s_.tools.tool() != NavigationTool::shape || s_.opens.transformEdit() ||
      !s_.core.canBeginEdit() || !isFinitePoint(position))
    return;
  const ShapeKind kind = s_.tools.shapeKind();
  const bool rectangle = kind == ShapeKind::rectangle;
  ShapeDraft draft;
  draft.kind = kind;
  // Later updates measure from this anchor, so rounding it once keeps the sides of rectangles and
  // ellipses whole.
  draft.anchor = wholePixels(position);
  // A press without a drag leaves this rectangle without size, and the commit then makes no
  // rectangle or ellipse.
  draft.rect = QRectF(draft.anchor, QSizeF(0, 0));
  draft.cornerRadius = rectangle ? s_.tools.shapeCornerRadius() : 0;
  draft.smoothing = rectangle && s_.tools.shapeSmoothing();
  draft.lineStyle = s_.tools.shapeLineStyle();
  draft.lineCap = s_.tools.shapeLineCap();
  s_.drafts.setShapeDraft(std::move(draft));
}

void ShapeController::updateShapeDraft(bool constrain, bool fromCentre, QPointF position) {
  const std::optional<ShapeDraft>& current = s_.drafts.shapeDraft();
  if (!current || !isFinitePoint(position))
    return;
  // A copy, because `current` refers to the stored draft, which must keep its old value until the
  // setter compares the two.
  ShapeDraft draft = *current;
  const QPointF anchor = draft.anchor;
  double dx = 0;
  double dy = 0;
  if (draft.kind == ShapeKind::line && constrain) {
    // The direction snaps to the nearest eighth of a turn while the length stays. A drag of (10,
    // 6) points at about 31°, which rounds to 45°; its length of 11.66 then puts the end at (8, 8)
    // from the anchor.
    const double step = std::numbers::pi / 4;
    const double angle =
        std::round(std::atan2(position.y() - anchor.y(), position.x() - anchor.x()) / step) * step;
    const double length = std::hypot(position.x() - anchor.x(), position.y() - anchor.y());
    const QPointF end(std::round(anchor.x() + length * std::cos(angle)),
                      std::round(anchor.y() + length * std::sin(angle)));
    draft.end = end;
    dx = end.x() - anchor.x();
    dy = end.y() - anchor.y();
  } else {
    const QPointF to = wholePixels(position);
    dx = to.x() - anchor.x();
    dy = to.y() - anchor.y();
    if (draft.kind != ShapeKind::line && constrain) {
      // The longer side decides and each direction keeps its sign: (10, -4) becomes (10, -10). A
      // zero offset counts as positive, so a drag straight down also grows to the right.
      const double side = std::max(std::abs(dx), std::abs(dy));
      dx = std::copysign(side, dx);
      dy = std::copysign(side, dy);
    }
    if (draft.kind == ShapeKind::line)
      draft.end = to;
  }
  // The anchor becomes the centre, so an offset of (10, 4) gives a 20 by 8 rectangle. A line's
  // `end` is not affected, and its commit builds the rectangle from the ends instead.
  if (fromCentre)
    draft.rect = QRectF(anchor.x() - std::abs(dx), anchor.y() - std::abs(dy), 2 * std::abs(dx),
                        2 * std::abs(dy));
  else
    draft.rect = QRectF(std::min(anchor.x() + dx, anchor.x()),
                        std::min(anchor.y() + dy, anchor.y()), std::abs(dx), std::abs(dy));
  s_.drafts.setShapeDraft(std::move(draft));
}

void ShapeController::cancelShapeDraft() {
  s_.drafts.cancelShapeDraft();
}

std::optional<std::pair<QPointF, QPointF>> ShapeController::shapeDraftLine() const {
  const std::optional<ShapeDraft>& draft = s_.drafts.shapeDraft();
  if (!draft)
    return std::nullopt;
  // The width is the tool's current one, not one stored in the draft, so a change during the drag
  // shows at the next call.
  return draft->line(s_.tools.shapeLineWidth());
}

QString ShapeController::nextShapeLayerName(ShapeKind kind) const {
  QSet<QString> names;
  if (const std::optional<CanvasDocument>& document = s_.core.document())
    for (const ImageLayer& layer : document->layers)
      names.insert(layer.name);
  const QString title = kindTitle(kind);
  // Gaps are filled: with "Rectangle 1" and "Rectangle 3" taken, the result is "Rectangle 2".
  for (qsizetype n = 1;; ++n) {
    const QString candidate = localized("%1 %2").arg(title).arg(n);
    if (!names.contains(candidate))
      return candidate;
  }
}

/// `point` as a fraction of `rect`'s width and height; 0.5 along a side of
/// no length.
static QPointF fractionIn(QPointF point, const QRectF& rect) {
  return {rect.width() > 0 ? (point.x() - rect.left()) / rect.width() : 0.5,
          rect.height() > 0 ? (point.y() - rect.top()) / rect.height() : 0.5};
}

void ShapeController::commitShapeDraft() {
  if (!s_.drafts.shapeDraft())
    return;
  // Copied first, since the next line empties the stored draft. Clearing it before the checks
  // means that no return below can leave it open.
  const ShapeDraft draft = *s_.drafts.shapeDraft();
  s_.drafts.setShapeDraft(std::nullopt);
  const double width = s_.tools.shapeLineWidth();
  const bool line = draft.kind == ShapeKind::line;

  QRectF rect = draft.rect;
  QPointF start;
  QPointF end;
  if (line) {
    // The same shift as in `ShapeDraft::line`, so the layer lands where the draft was drawn.
    const QPointF shift(halfWidthFraction(width), halfWidthFraction(width));
    start = draft.anchor + shift;
    // A line that was never dragged has no end and starts and stops at its anchor.
    end = draft.end.value_or(draft.anchor) + shift;
    // The box around the two ends alone has no height for a horizontal line; the padding widens it
    // on all four sides.
    const double pad = shapeLinePadding(draft.lineCap, start, end, width);
    rect = QRectF(start, end).normalized().adjusted(-pad, -pad, pad, pad);
  }
  // The comparisons are written negated so that a NaN side is refused as well.
  if (s_.opens.transformEdit() || !s_.core.canBeginEdit() || !s_.core.document() ||
      !(rect.width() >= 1) || !(rect.height() >= 1) || !isFinitePoint(rect.topLeft()))
    return;
  // Each side is checked as a double first, because converting one that is too large or infinite
  // to an integer is undefined.
  if (!(rect.width() <= double(shapePixelLimit)) || !(rect.height() <= double(shapePixelLimit)) ||
      !fitsShapePixelLimit(std::int64_t(rect.width()), std::int64_t(rect.height()))) {
    s_.feedback.reportError(tooLargeMessage());
    return;
  }
  const int pixelWidth = int(rect.width());
  const int pixelHeight = int(rect.height());
  // Fractions keep the ends independent of the layer's size. With a left edge at 9 and a width of
  // 24, a start at x = 10.5 is stored as 0.0625; multiplied by the width again it is 1.5, its
  // place within the bitmap.
  const QPointF startFraction = fractionIn(start, rect);
  const QPointF endFraction = fractionIn(end, rect);
  const BrushSettings& brush = s_.tools.brushSettings();

  PixelImage image;
  if (line) {
    const QPointF from(startFraction.x() * rect.width(), startFraction.y() * rect.height());
    const QPointF to(endFraction.x() * rect.width(), endFraction.y() * rect.height());
    // The stroke is drawn at least one pixel wide, while the style below records the width as set.
    image = renderShapeBitmap(
        pixelWidth, pixelHeight, brush.red, brush.green, brush.blue,
        ShapeLine{draft.lineStyle, draft.lineCap, from, to, std::max(width, 1.0)});
  } else {
    image = renderShapeBitmap(pixelWidth, pixelHeight, brush.red, brush.green, brush.blue,
                              ShapeOutline{draft.kind, draft.cornerRadius, draft.smoothing});
  }
  if (image.isNull()) {
    s_.feedback.reportError(ExportError::render().message());
    return;
  }

  LayerShapeStyle style;
  style.kind = draft.kind;
  style.red = brush.red;
  style.green = brush.green;
  style.blue = brush.blue;
  style.cornerRadius = draft.cornerRadius;
  if (draft.smoothing)
    style.smoothing = true;
  if (line) {
    style.lineWidth = width;
    style.start = startFraction;
    style.end = endFraction;
    // A solid line leaves the field unset.
    if (draft.lineStyle != ShapeLineStyle::solid)
      style.lineStyle = draft.lineStyle;
    if (draft.lineCap == ShapeLineCap::square)
      style.lineCap = ShapeLineCap::square;
  }
  const QString name = nextShapeLayerName(draft.kind);
  PixelImage thumbnail;
  try {
    // Nothing in the document has changed yet, so a failure here can simply return.
    thumbnail = PixelImage(makeThumbnail(image.image()));
  } catch (const UserError&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  ImageLayer layer = makePixelLayer(ImportedImage{image, thumbnail, name, nullptr, std::nullopt},
                                    rect.x(), rect.y());
  layer.name = name;
  layer.shape = LayerShape{style, image};
  layer.text.reset();
  const ImageLayer* active = s_.layers.activeLayer();
  if (active)
    layer.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  const std::optional<QUuid> activeID = s_.layers.activeLayerID();
  // Read before the layer is moved into the list, to make it active afterwards.
  const QUuid id = layer.id;
  const QString undoName = kindTitle(draft.kind);
  const CanvasDocument& current = *s_.core.document();
  const qsizetype at = activeID ? current.indexOfLayer(*activeID) : -1;
  // The new list is built beside the document, so the limits are checked before anything changes.
  // Without an active layer the new one goes to the end.
  LayerList result = current.layers;
  result.insert(at >= 0 ? at + 1 : result.size(), std::move(layer));
  if (refusedByProjectLimits(s_.feedback, result, undoName))
    return;
  s_.opens.endOpacityEdit();
  // Open until the method returns, so the insertion and the change of active layer both happen
  // within it.
  const EditGroup group(s_.core, undoName);
  s_.core.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(result); });
  s_.layers.setActiveLayerID(id);
}

void ShapeController::refreshShapeLayer(qsizetype index) {
  const std::optional<CanvasDocument>& document = s_.core.document();
  if (!document || index < 0 || index >= document->layers.size())
    return;
  // Rendering works on a copy; when the free function of the same name returns false, the document
  // is not modified.
  ImageLayer layer = document->layers[index];
  if (!velmora::refreshShapeLayer(layer))
    return;
  s_.core.modifyDocument(
      [&](CanvasDocument& changed) { changed.layers.edit(index) = std::move(layer); });
}

PixelImage ShapeController::renderShapeLayer(const ImageLayer& layer,
                                             const LayerTransform& transform) {
  ShapePreviewCache& cache = s_.transform.shapeTransformPreviewCache;
  if (!s_.opens.transformEdit()) {
    if (!cache.isEmpty())
      cache.clear();
    return {};
  }
  return shapeTransformPreview(layer, transform, cache);
}

} // namespace velmora
