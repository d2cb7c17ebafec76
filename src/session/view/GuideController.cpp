/*
 * Handles dragging the document's guides and snapping other drags to lines. A guide drag is held
 * by the transform controller: beginNewGuide or grabGuide sets it, moveGuideDrag updates its
 * position, and endGuideDrag turns it into at most one document edit, so the drag itself leaves
 * the document alone. The snap methods for layers, handles, points and selections gather lines
 * according to the tool settings, look for a near one on each axis and publish what they hit
 * through showSnapped.
 */
#include "session/view/GuideController.h"

#include "model/document/CanvasDocument.h"
#include "model/document/GuideRange.h"
#include "model/layers/LayerOrder.h"
#include "model/transform/GridLines.h"
#include "model/transform/RotatedCorners.h"
#include "model/transform/SnapMatch.h"
#include "model/transform/TransformDrag.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QHash>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

GuideController::GuideController(EditorSession& session) : QObject(&session), session_(session) {
  // Recording the open document now keeps a later change signal for the same document from looking
  // like a switch.
  if (session_.document())
    documentID_ = session_.document()->id;
  connect(&session_, &EditorSession::documentChanged, this, &GuideController::followDocument);
}

GuideController& GuideController::of(const EditorSession& session) {
  // This finds the controller because its constructor makes it a direct child of the session.
  auto* found = session.findChild<GuideController*>(QString(), Qt::FindDirectChildrenOnly);
  assert(found && "every session makes its guide controller");
  return *found;
}

// Acts only when another document, or none, takes the place of the recorded one. Edits to the same
// document keep its id and leave a running drag alone.
void GuideController::followDocument() {
  const std::optional<CanvasDocument>& document = session_.document();
  const std::optional<QUuid> shown = document ? std::optional(document->id) : std::nullopt;
  if (shown == documentID_)
    return;
  documentID_ = shown;
  cancelGuideDrag();
}

// ---- Guides ----

bool GuideController::canEditGuides() const {
  const AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const ImportController& imports = session_.imports();
  // Guides stay put while an import, an adjustment, a layer rename or other work is under way.
  // beginNewGuide and grabGuide ask this; moving or ending a drag that has already begun does not.
  return session_.document() && !session_.toolSettings().locksGuides() &&
         !session_.busyState().isProjectBusy() && !imports.isImporting() &&
         !imports.showsNewDocument() && !adjustments.levels() && !adjustments.hueSaturation() &&
         !adjustments.filterEdit() && !session_.layerSelection().renamingLayerID();
}

/// The item of `items` at the least `distanceOf` within `tolerance`; the earlier on a tie.
template <typename List, typename Distance>
static std::optional<typename List::value_type>
nearestWithin(const List& items, Distance distanceOf, double tolerance) {
  std::optional<typename List::value_type> best;
  double bestDistance = 0;
  for (const auto& item : items) {
    const double distance = distanceOf(item);
    // A distance exactly at the tolerance counts, while the negated test also skips one that is
    // not a number.
    if (!(distance <= tolerance))
      continue;
    if (!best || distance < bestDistance) {
      best = item;
      bestDistance = distance;
    }
  }
  return best;
}

/// The guides are drawn, hit and snapped to.
static bool guidesShown(const ToolSettingsController& tools) {
  return tools.guidesOn() && !tools.extrasHideGuides();
}

std::optional<CanvasGuide> GuideController::guideAt(QPointF viewPoint, double tolerance) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!guidesShown(tools) || tools.locksGuides() || !document)
    return std::nullopt;
  const CanvasViewport& viewport = session_.viewport().viewport();
  // Distances are compared in view points, so the reach on screen is the same at any zoom. With
  // the origin at x = 50 and a scale of 2, a vertical guide at 100 is drawn at 2 × 100 + 50 = 250,
  // and a pointer at 253 is 3 away.
  const QPointF origin = viewport.viewPoint({0, 0}, document->width, document->height);
  const double r = viewport.zoom / viewport.backingScale;
  return nearestWithin(
      session_.transform().displayedGuides(),
      [&](const CanvasGuide& guide) {
        const bool vertical = guide.axis == CanvasGuide::Axis::vertical;
        const double place = r * guide.position + (vertical ? origin.x() : origin.y());
        return std::abs((vertical ? viewPoint.x() : viewPoint.y()) - place);
      },
      tolerance);
}

std::optional<double> GuideController::documentCoordinate(CanvasGuide::Axis axis,
                                                          QPointF viewPoint) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  const QPointF point =
      session_.viewport().viewport().documentPoint(viewPoint, document->width, document->height);
  return axis == CanvasGuide::Axis::vertical ? point.x() : point.y();
}

void GuideController::beginNewGuide(CanvasGuide::Axis axis, double position) {
  if (!canEditGuides())
    return;
  // A project holds at most so many guides; one more could not be saved.
  if (session_.document()->guides.size() >= guideCountLimit) {
    if (beep)
      beep();
    return;
  }
  session_.toolSettings().setGuidesVisible(true);
  // The same id goes into the document when endGuideDrag adds the guide.
  const QUuid id = QUuid::createUuid();
  // Snapping comes first and the range check last, so a line snapped to cannot put the guide out
  // of range.
  const double snapped = guidePositionInRange(snappedGuidePosition(axis, std::nullopt, position));
  session_.transform().setGuideDrag(GuideDrag{id, axis, snapped, true, std::nullopt});
  session_.viewport().requestCanvasPreview();
}

bool GuideController::grabGuide(QPointF viewPoint) {
  if (!canEditGuides())
    return false;
  const std::optional<CanvasGuide> guide = guideAt(viewPoint, guideHitPoints);
  if (!guide)
    return false;
  // The starting position is kept as the drag's original, so endGuideDrag can tell a guide that
  // was moved from one that was merely clicked.
  session_.transform().setGuideDrag(
      GuideDrag{guide->id, guide->axis, guide->position, false, guide->position});
  session_.viewport().requestCanvasPreview();
  return true;
}

void GuideController::moveGuideDrag(double position) {
  TransformController& transform = session_.transform();
  std::optional<GuideDrag> drag = transform.guideDrag();
  if (!drag)
    return;
  // The guide's own id is left out of the candidates; otherwise it could snap to its own line and
  // stick there on small moves.
  drag->position = guidePositionInRange(snappedGuidePosition(drag->axis, drag->id, position));
  transform.setGuideDrag(std::move(drag));
  session_.viewport().requestCanvasPreview();
}

void GuideController::endGuideDrag(bool removing) {
  TransformController& transform = session_.transform();
  const std::optional<GuideDrag> drag = transform.guideDrag();
  if (!drag)
    return;
  // The drag is cleared before the outcome is decided, so it is over even when no edit follows.
  // `drag` is a copy and still holds the values the edits below need.
  transform.setGuideDrag(std::nullopt);
  const auto hasGuide = [&](const CanvasDocument& document) {
    return std::any_of(document.guides.cbegin(), document.guides.cend(),
                       [&](const CanvasGuide& guide) { return guide.id == drag->id; });
  };
  // A new guide is added, an existing one is moved or deleted. A new guide dropped for removal
  // matches no branch, as it was never in the document.
  if (!removing && drag->isNew) {
    // The limit is checked again: the document may have changed under the drag.
    const std::optional<CanvasDocument>& document = session_.document();
    if (document && document->guides.size() >= guideCountLimit) {
      if (beep)
        beep();
    } else if (document) {
      session_.editDocument(localized("New Guide"), [&](CanvasDocument& changed) {
        changed.guides.append(CanvasGuide{drag->id, drag->axis, drag->position});
      });
    }
  } else if (!removing) {
    // A guide put back exactly where it was makes no edit, nor does one that left the document
    // during the drag.
    if (!drag->original || *drag->original != drag->position) {
      const std::optional<CanvasDocument>& document = session_.document();
      if (document && hasGuide(*document))
        session_.editDocument(localized("Move Guide"), [&](CanvasDocument& changed) {
          for (CanvasGuide& guide : changed.guides)
            if (guide.id == drag->id) {
              guide.position = drag->position;
              break;
            }
        });
    }
  } else if (!drag->isNew) {
    const std::optional<CanvasDocument>& document = session_.document();
    if (document && hasGuide(*document))
      session_.editDocument(localized("Delete Guide"), [&](CanvasDocument& changed) {
        changed.guides.removeIf([&](const CanvasGuide& guide) { return guide.id == drag->id; });
      });
  }
  session_.viewport().requestCanvasPreview();
}

// Needs no document edit to put things back, because a drag does not write to the document before
// it ends.
void GuideController::cancelGuideDrag() {
  TransformController& transform = session_.transform();
  if (!transform.guideDrag())
    return;
  transform.setGuideDrag(std::nullopt);
  session_.viewport().requestCanvasPreview();
}

void GuideController::clearGuides() {
  const std::optional<CanvasDocument>& document = session_.document();
  // Returning early on an empty list avoids an edit that would change nothing.
  if (!document || document->guides.isEmpty())
    return;
  session_.editDocument(localized("Clear Guides"),
                        [](CanvasDocument& changed) { changed.guides.clear(); });
  session_.viewport().requestCanvasPreview();
}

// ---- Snapping ----

double GuideController::tolerance(double points) const {
  // Converts a distance on screen to document pixels: 6 points are 3 pixels at a scale of 2 and 12
  // at a scale of 0.5. The floor keeps a scale of zero or nearly so from making the result
  // infinite or huge.
  const CanvasViewport& viewport = session_.viewport().viewport();
  return points / std::max(viewport.zoom / viewport.backingScale, 0.0001);
}

/// Calls `visit` with the turned bounds of every layer with pixels not in
/// `excluded`, hidden ones too, in drawing order, where the canvas shows it.
template <typename Visit>
static void forEachLayerBounds(const EditorSession& session, const CanvasDocument& document,
                               const QSet<QUuid>& excluded, Visit&& visit) {
  const LayerList& layers = document.layers;
  // The resolved order lists ids, so a map from id to index saves searching the layer list for
  // each one.
  QHash<QUuid, qsizetype> indexByID;
  indexByID.reserve(layers.size());
  for (qsizetype i = 0; i < layers.size(); ++i)
    indexByID.insert(layers[i].id, i);
  for (const QUuid& id : LayerOrder::resolve(layers).order) {
    const ImageLayer& layer = layers[indexByID.value(id)];
    if (!layer.asset || layer.isGroup || excluded.contains(layer.id))
      continue;
    const LayerTransform shown = displayedTransform(session, layer);
    // A turned layer offers the sides of its upright bounding box: one of 100 × 50 turned by 90
    // degrees gives sides 50 apart in x and 100 apart in y.
    visit(boundingBox(rotatedCorners(QRectF(shown.origin, shown.size), shown.rotation)));
  }
}

SnapLineLists GuideController::snapLines(const QSet<QUuid>& excluded, bool includeCenters) const {
  SnapLineLists lines;
  const ToolSettingsController& tools = session_.toolSettings();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!tools.snapEnabled() || !document)
    return lines;
  const double w = document->width, h = document->height;
  // The order of the sources matters where nearestLine picks: of two equally near lines it keeps
  // the earlier, so document bounds win over layers, layers over the grid and the grid over
  // guides.
  if (tools.snapToDocumentBounds()) {
    lines.xs << 0 << w;
    lines.ys << 0 << h;
    if (includeCenters) {
      lines.xs << w * 0.5;
      lines.ys << h * 0.5;
    }
  }
  if (tools.snapToLayers())
    forEachLayerBounds(session_, *document, excluded, [&](const QRectF& box) {
      // Layer lines are rounded to whole pixels: a box from 10.4 to 20.9 gives 10, 16 for its
      // centre of 15.65, and 21. The document's centre above is not rounded, so a width of 101
      // gives 50.5.
      lines.xs << std::round(box.left());
      if (includeCenters)
        lines.xs << std::round((box.left() + box.right()) * 0.5);
      lines.xs << std::round(box.right());
      lines.ys << std::round(box.top());
      if (includeCenters)
        lines.ys << std::round((box.top() + box.bottom()) * 0.5);
      lines.ys << std::round(box.bottom());
    });
  // The grid, like the guides below, attracts only while it is shown, so nothing snaps to a line
  // the user has turned off.
  if (tools.snapToGrid() && tools.showsGrid()) {
    const LayoutGrid& grid = tools.layoutGrid();
    lines.xs << gridLines(grid.spacing, grid.subdivisions, w);
    lines.ys << gridLines(grid.spacing, grid.subdivisions, h);
  }
  if (tools.snapToGuides() && guidesShown(tools))
    for (const CanvasGuide& guide : session_.transform().displayedGuides())
      (guide.axis == CanvasGuide::Axis::vertical ? lines.xs : lines.ys) << guide.position;
  return lines;
}

/// The line of `lines` nearest `value` within `tolerance`; the earlier on a tie.
static std::optional<double> nearestLine(double value, const QList<double>& lines,
                                         double tolerance) {
  return nearestWithin(
      lines, [value](double line) { return std::abs(line - value); }, tolerance);
}

// Works on one axis, always offers centres, and returns `position` unchanged when no line is near.
// Unlike the other snap methods it leaves the published snap lines alone.
double GuideController::snappedGuidePosition(CanvasGuide::Axis axis, std::optional<QUuid> excluded,
                                             double position) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!tools.snapEnabled() || !document)
    return position;
  const bool vertical = axis == CanvasGuide::Axis::vertical;
  const double length = vertical ? document->width : document->height;
  QList<double> candidates;
  // Here the grid comes first, then guides, document bounds and layers, which settles ties in that
  // order, not in the order of snapLines.
  if (tools.snapToGrid() && tools.showsGrid())
    candidates << gridLines(tools.layoutGrid().spacing, tools.layoutGrid().subdivisions, length);
  // With `excluded` empty the id test is true for each guide, so a new guide can snap to any on
  // its axis.
  if (tools.snapToGuides() && guidesShown(tools))
    for (const CanvasGuide& guide : session_.transform().displayedGuides())
      if (guide.axis == axis && guide.id != excluded)
        candidates << guide.position;
  if (tools.snapToDocumentBounds())
    candidates << 0 << length * 0.5 << length;
  if (tools.snapToLayers())
    forEachLayerBounds(session_, *document, {}, [&](const QRectF& box) {
      const double low = vertical ? box.left() : box.top();
      const double high = vertical ? box.right() : box.bottom();
      candidates << std::round(low) << std::round((low + high) * 0.5) << std::round(high);
    });
  return nearestLine(position, candidates, tolerance(snapPoints)).value_or(position);
}

// Replaces what was shown before. Snap methods that give up early call it with two empty values,
// so lines from the previous pointer position do not linger.
void GuideController::showSnapped(std::optional<double> x, std::optional<double> y) {
  TransformController::SnapLines& shown = session_.transform().snapGuides;
  shown.xs.clear();
  shown.ys.clear();
  if (x)
    shown.xs << *x;
  if (y)
    shown.ys << *y;
}

LayerTransform GuideController::snapMovedTransform(const LayerTransform& placement,
                                                   const QSet<QUuid>& moving, double tolerance) {
  if (!session_.toolSettings().snapEnabled()) {
    showSnapped(std::nullopt, std::nullopt);
    return placement;
  }
  // The layers being moved are left out; their own edges would otherwise be among the targets.
  const SnapLineLists lines = snapLines(moving, true);
  const QRectF box =
      boundingBox(rotatedCorners(QRectF(placement.origin, placement.size), placement.rotation));
  // Both sides and the centre of the bounds compete for a line. With a left side at 98 and a line
  // at 100, an offset of 2 puts that side on the line.
  const std::optional<SnapMatch> x = closestSnapDelta(
      {box.left(), (box.left() + box.right()) * 0.5, box.right()}, lines.xs, tolerance);
  const std::optional<SnapMatch> y = closestSnapDelta(
      {box.top(), (box.top() + box.bottom()) * 0.5, box.bottom()}, lines.ys, tolerance);
  showSnapped(x ? std::optional(x->target) : std::nullopt,
              y ? std::optional(y->target) : std::nullopt);
  LayerTransform snapped = placement;
  // Shifting the origin moves the turned bounds by the same amount, so the match found for the box
  // holds for the layer; size and rotation stay as they were.
  snapped.origin += QPointF(x ? x->offset : 0, y ? y->offset : 0);
  return snapped;
}

// Returns a corrected pointer, not a transform: resizing with it, under the same ratio, shift and
// option flags, brings the moving edge to the line.
QPointF GuideController::snapResizeHandlePoint(const TransformDrag& drag, bool ratioLocked,
                                               bool shift, bool option, const QSet<QUuid>& resized,
                                               QPointF pointer, double tolerance) {
  // Whole turns such as 360 or −720 count as unturned. At other angles snapping is skipped, as the
  // code below works on upright edges.
  const bool turned = std::fmod(drag.original.rotation, 360.0) != 0;
  if (!session_.toolSettings().snapEnabled() ||
      drag.mode.kind != TransformDrag::Mode::Kind::resize || drag.mode.handle < 0 ||
      drag.mode.handle > 7 || turned) {
    showSnapped(std::nullopt, std::nullopt);
    return pointer;
  }
  const SnapLineLists lines = snapLines(resized, true);
  const auto [ux, uy] = transformHandleUnitPoints[drag.mode.handle];
  // Where the handle itself would be, keeping the gap between it and the press. With the handle at
  // 200, a press at 203 and the pointer now at 253, it is at 250.
  const QPointF h = pointer + drag.original.unitPoint(ux, uy) - drag.start;
  // Runs the real resize for a trial pointer, so ratio locking and the modifiers are already in
  // the edges measured below.
  const auto boxAt = [&](QPointF at) {
    const LayerTransform placed = drag.resize(ratioLocked, shift, option, at);
    return QRectF(placed.origin, placed.size);
  };
  const QRectF q = boxAt(pointer);

  // Which edge moves on each axis, and the line it would land on.
  struct Candidate {
    bool lowEdge = true;
    double line = 0;
    double distance = 0;
  };
  std::optional<Candidate> cx, cy;
  // A unit coordinate of 0.5 is the middle of a side, whose handle does not drive this axis.
  if (ux != 0.5) {
    // The moving edge is the one nearer the handle, not the one `ux` names, which still holds if
    // the drag has carried the handle past the opposite side.
    const bool left = std::abs(h.x() - q.left()) <= std::abs(h.x() - q.right());
    const double edge = left ? q.left() : q.right();
    if (const std::optional<double> line = nearestLine(edge, lines.xs, tolerance))
      cx = Candidate{left, *line, std::abs(*line - edge)};
  }
  if (uy != 0.5) {
    const bool top = std::abs(h.y() - q.top()) <= std::abs(h.y() - q.bottom());
    const double edge = top ? q.top() : q.bottom();
    if (const std::optional<double> line = nearestLine(edge, lines.ys, tolerance))
      cy = Candidate{top, *line, std::abs(*line - edge)};
  }
  // Shift inverts the ratio lock: the resize is proportional when exactly one of the two is set.
  const bool proportional = ratioLocked != shift;
  if (proportional && cx && cy) {
    // With the ratio kept, width and height depend on each other and two lines cannot in general
    // both be met, so the nearer one stays; on a tie it is the vertical line.
    if (cy->distance < cx->distance)
      cx.reset();
    else
      cy.reset();
  }

  QPointF adjusted = pointer;
  if (cx) {
    // Measures how far the edge travels when the pointer moves one pixel, then scales the
    // correction by it. An edge at 195 that moves 0.5 a pixel needs (200 − 195) ÷ 0.5 = 10 more
    // pixels to reach a line at 200.
    const double e0 = cx->lowEdge ? boxAt(adjusted).left() : boxAt(adjusted).right();
    const QRectF moved = boxAt(adjusted + QPointF(1, 0));
    const double e1 = cx->lowEdge ? moved.left() : moved.right();
    // An edge that hardly responds would make the division throw the pointer far away, so the
    // pointer is then left as it is.
    if (std::abs(e1 - e0) > 0.01)
      adjusted.rx() += (cx->line - e0) / (e1 - e0);
  }
  if (cy) {
    // Starts from the pointer as already corrected in x, so the box measured here includes that
    // change.
    const double e0 = cy->lowEdge ? boxAt(adjusted).top() : boxAt(adjusted).bottom();
    const QRectF moved = boxAt(adjusted + QPointF(0, 1));
    const double e1 = cy->lowEdge ? moved.top() : moved.bottom();
    if (std::abs(e1 - e0) > 0.01)
      adjusted.ry() += (cy->line - e0) / (e1 - e0);
  }
  showSnapped(cx ? std::optional(cx->line) : std::nullopt,
              cy ? std::optional(cy->line) : std::nullopt);
  return adjusted;
}

QPointF GuideController::snapPoint(QPointF point, double tolerance) {
  if (!session_.toolSettings().snapEnabled()) {
    showSnapped(std::nullopt, std::nullopt);
    return point;
  }
  // No layer is left out, and centres are not offered: a point snaps to edges, grid lines and
  // guides.
  const SnapLineLists lines = snapLines({}, false);
  // The axes are matched separately, so a point can snap in x and keep its own y.
  const std::optional<double> x = nearestLine(point.x(), lines.xs, tolerance);
  const std::optional<double> y = nearestLine(point.y(), lines.ys, tolerance);
  showSnapped(x, y);
  return {x.value_or(point.x()), y.value_or(point.y())};
}

QPointF GuideController::snapSelectionMove(QPointF offset, bool snapsX, bool snapsY,
                                           double tolerance) {
  const std::optional<DocumentSelection>& origin = session_.selectionEdits().selectionMoveOrigin;
  if (!session_.toolSettings().snapEnabled() || !origin) {
    showSnapped(std::nullopt, std::nullopt);
    return offset;
  }
  // The offset counts from the selection as the move began, not from the last step, so rounding it
  // does not build up error. With snapping off or no move origin, it is returned above without
  // rounding.
  const QPointF rounded(std::round(offset.x()), std::round(offset.y()));
  const QRectF box = origin->path.boundingRect().translated(rounded);
  SnapLineLists lines = snapLines({}, false);
  // An axis that may not snap loses its lines, finds no match and keeps the rounded offset.
  if (!snapsX)
    lines.xs.clear();
  if (!snapsY)
    lines.ys.clear();
  const std::optional<SnapMatch> x = closestSnapDelta(
      {box.left(), (box.left() + box.right()) * 0.5, box.right()}, lines.xs, tolerance);
  const std::optional<SnapMatch> y = closestSnapDelta(
      {box.top(), (box.top() + box.bottom()) * 0.5, box.bottom()}, lines.ys, tolerance);
  showSnapped(x ? std::optional(x->target) : std::nullopt,
              y ? std::optional(y->target) : std::nullopt);
  // An offset of 10.4 rounds to 10 and puts a left side that began at 30 at 40; a line at 42 then
  // adds 2, for a result of 12.
  return rounded + QPointF(x ? x->offset : 0, y ? y->offset : 0);
}

} // namespace velmora
