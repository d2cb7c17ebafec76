// Drawing, committing, combining and refining the document's selection.
#include "session/selection/SelectionController.h"

#include "model/selection/MagicWandFailure.h"
#include "model/selection/NormalizedSelectionPath.h"
#include "model/selection/SelectionRegion.h"
#include "model/selection/ThresholdOutlinePath.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionWorkPool.h"
#include "session/tools/ToolSettingsController.h"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The widest band Expand and Contract take, in pixels.
constexpr double maxResizeDistance = 500;
/// The largest feather of a selection, in pixels.
constexpr double maxFeather = 250;
/// A lasso point closer than this to the last one is dropped, in pixels.
constexpr double minLassoStep = 0.25;

// Keeps NaN and infinite coordinates out of the drafts, where rounding and comparing them would
// give no usable outline.
bool isFiniteSelectionPoint(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

/// `point` rounded to whole pixels, halves away from zero.
QPointF rounded(QPointF point) {
  return QPointF(std::round(point.x()), std::round(point.y()));
}

bool isMarqueeKind(LassoKind kind) {
  return kind == LassoKind::rectangle || kind == LassoKind::ellipse;
}

// Gives the untranslated key; commitLassoDraft() passes it through localized(). The ellipse leaves
// the switch so that the function ends in a return for whatever value it is given.
const char* undoNameOf(LassoKind kind) {
  switch (kind) {
  case LassoKind::freehand:
    return VELMORA_TR_NOOP("Lasso");
  case LassoKind::polygonal:
    return VELMORA_TR_NOOP("Polygonal Lasso");
  case LassoKind::rectangle:
    return VELMORA_TR_NOOP("Rectangular Marquee");
  case LassoKind::ellipse:
    break;
  }
  return VELMORA_TR_NOOP("Elliptical Marquee");
}

/// A path that selects pixels: not empty, with bounds of some width and height.
bool hasArea(const QPainterPath& path) {
  // A path can have elements and still select nothing: a line from (0, 0) to (10, 0) has a box of
  // height 0 and counts as no area.
  if (path.isEmpty())
    return false;
  const QRectF box = path.boundingRect();
  return box.width() > 0 && box.height() > 0;
}

QPainterPath canvasPath(const CanvasDocument& document) {
  QPainterPath canvas;
  canvas.addRect(QRectF(0, 0, document.width, document.height));
  return canvas;
}

} // namespace

SelectionController::SelectionController(SessionCore& core, OpenEdits& opens,
                                         CanvasFeedback& feedback, BusyStateController& busy,
                                         ToolSettingsController& tools,
                                         SelectionEditController& edits, QObject* parent)
    : QObject(parent), core_(core), opens_(opens), feedback_(feedback), busy_(busy), tools_(tools),
      edits_(edits) {}

void SelectionController::sound() const {
  if (beep)
    beep();
}

bool SelectionController::canChangeSelection() const {
  return core_.canEditDocument();
}

bool SelectionController::hasNonEmptySelection() const {
  const std::optional<CanvasDocument>& document = core_.document();
  return document && document->selection && hasArea(document->selection->path);
}

void SelectionController::commitSelection(std::optional<DocumentSelection> selection,
                                          const QString& undoName) {
  // Shared last stage of the commands that replace the selection in one step. An equal selection
  // returns before the edit, so repeating a command adds no empty undo step. The comparison
  // dereferences the document, so canChangeSelection() has to be tested first and be false without
  // one.
  if (!canChangeSelection() || core_.document()->selection == selection)
    return;
  opens_.endOpacityEdit();
  core_.editDocument(undoName,
                     [&](CanvasDocument& document) { document.selection = std::move(selection); });
}

void SelectionController::deselect() {
  commitSelection(std::nullopt, localized("Deselect"));
}

void SelectionController::combineSelection(const QPainterPath& outline, SelectionMode mode,
                                           const QString& undoName) {
  if (!canChangeSelection())
    return;
  const CanvasDocument& document = *core_.document();
  const std::optional<DocumentSelection>& current = document.selection;
  // There is nothing to take away from without a selection, and the subtract case below
  // dereferences current.
  if (mode == SelectionMode::subtract && !current)
    return;
  QPainterPath combined;
  try {
    // The outline is clipped before it is combined, so parts beyond the canvas never enter the
    // selection. On a 100 by 100 canvas, a box from (-20, 10) to (50, 60) becomes (0, 10) to (50,
    // 60).
    const QPainterPath clipped = intersectSelectionPaths(outline, canvasPath(document));
    switch (mode) {
    case SelectionMode::replace:
      combined = clipped;
      break;
    case SelectionMode::add:
      // Without a selection, adding gives the same result as replacing.
      combined = current ? uniteSelectionPaths(current->path, clipped) : clipped;
      break;
    case SelectionMode::subtract:
      combined = subtractSelectionPaths(current->path, clipped);
      break;
    }
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  // The combined selection takes the antialiasing set in the tools and a feather of 0, whatever
  // the previous selection had. Subtracting everything goes through here as well and is not turned
  // into a deselect.
  commitSelection(
      DocumentSelection{normalizedSelectionPath(combined), tools_.selectionAntialiased(), 0},
      undoName);
}

// ---- Drafts ----

void SelectionController::beginLassoDraft(SelectionMode mode, QPointF point) {
  const NavigationTool tool = tools_.tool();
  // A draft cannot start while the outline of the selection is being moved, which
  // selectionMoveOrigin marks.
  if ((tool != NavigationTool::marquee && tool != NavigationTool::lasso) ||
      !core_.canEditDocument() || edits_.selectionMoveOrigin || !isFiniteSelectionPoint(point))
    return;
  LassoDraft draft;
  draft.mode = mode;
  if (tool == NavigationTool::marquee) {
    // A marquee starts on whole pixels so that its edges follow pixel borders, while a lasso keeps
    // the exact point.
    const QPointF anchor = rounded(point);
    draft.points = {anchor};
    draft.kind = tools_.marqueeKind();
    draft.anchor = anchor;
  } else {
    draft.points = {point};
    draft.kind = tools_.lassoKind();
  }
  edits_.setLassoDraft(std::move(draft));
}

void SelectionController::updateMarqueeDraft(bool square, QPointF point) {
  const std::optional<LassoDraft>& current = edits_.lassoDraft();
  if (!current || !isMarqueeKind(current->kind) || !current->anchor ||
      !isFiniteSelectionPoint(point))
    return;
  LassoDraft draft = *current;
  const QPointF anchor = *draft.anchor;
  // Worked example: with the anchor at (10, 10) and the pointer at (14.6, 7.2), dx is 5 and dy is
  // -3. With square set, the longer side wins and dy becomes -5, giving a box from (10, 5) to (15,
  // 10).
  double dx = std::round(point.x()) - anchor.x();
  double dy = std::round(point.y()) - anchor.y();
  if (square) {
    const double side = std::max(std::abs(dx), std::abs(dy));
    // The direction of the drag is kept, and 0 counts as positive: a square dragged straight up
    // opens to the right.
    dx = dx < 0 ? -side : side;
    dy = dy >= 0 ? side : -side;
  }
  const double left = std::min(anchor.x() + dx, anchor.x());
  const double top = std::min(anchor.y() + dy, anchor.y());
  const double right = left + std::abs(dx);
  const double bottom = top + std::abs(dy);
  // Four corners are stored even when a side is 0; commitLassoDraft() decides later whether the
  // box has area.
  draft.points = {QPointF(left, top), QPointF(right, top), QPointF(right, bottom),
                  QPointF(left, bottom)};
  edits_.setLassoDraft(std::move(draft));
}

void SelectionController::moveMarqueeAnchor(QPointF point) {
  const std::optional<LassoDraft>& current = edits_.lassoDraft();
  if (!current || !current->anchor || !isFiniteSelectionPoint(point))
    return;
  // Changes the anchor alone. The corners stay as they are until updateMarqueeDraft() builds the
  // box again from the new anchor.
  LassoDraft draft = *current;
  draft.anchor = point;
  edits_.setLassoDraft(std::move(draft));
}

void SelectionController::addLassoPoint(QPointF point) {
  const std::optional<LassoDraft>& current = edits_.lassoDraft();
  if (!current || !isFiniteSelectionPoint(point))
    return;
  // Measured from the last kept point, so slow movement adds up until it is long enough: a step of
  // (0.2, 0.1) is about 0.22 long and dropped, (0.2, 0.2) is about 0.28 and kept. constLast()
  // relies on a draft never being empty.
  const QPointF step = point - current->points.constLast();
  if (std::hypot(step.x(), step.y()) < minLassoStep)
    return;
  LassoDraft draft = *current;
  draft.points.append(point);
  edits_.setLassoDraft(std::move(draft));
}

void SelectionController::removeLastLassoPoint() {
  const std::optional<LassoDraft>& current = edits_.lassoDraft();
  if (!current)
    return;
  LassoDraft draft = *current;
  draft.points.removeLast();
  // Removing the start point ends the draft, which keeps the rule that an existing draft has at
  // least one point.
  if (draft.points.isEmpty())
    edits_.setLassoDraft(std::nullopt);
  else
    edits_.setLassoDraft(std::move(draft));
}

void SelectionController::cancelLassoDraft() {
  if (edits_.lassoDraft())
    edits_.setLassoDraft(std::nullopt);
}

void SelectionController::commitLassoDraft() {
  if (!edits_.lassoDraft())
    return;
  // A copy, not a reference, because the draft is cleared on the next line and its points, kind
  // and mode are still needed below.
  const LassoDraft draft = *edits_.lassoDraft();
  edits_.setLassoDraft(std::nullopt);
  QPainterPath outline;
  if (draft.kind == LassoKind::ellipse && draft.points.size() == 4) {
    outline.addEllipse(QPolygonF(draft.points).boundingRect());
  } else {
    outline.addPolygon(QPolygonF(draft.points));
    outline.closeSubpath();
  }
  // With the winding rule a loop that crosses itself in one turning direction stays filled, such
  // as the centre of a five-pointed star drawn in one stroke; the default odd-even rule would
  // leave a hole there.
  outline.setFillRule(Qt::WindingFill);
  const QRectF box = outline.boundingRect();
  // The box alone does not prove an area: two points (0, 0) and (10, 10) span a 10 by 10 box but
  // enclose nothing, hence the minimum of three points.
  if ((draft.kind == LassoKind::ellipse || draft.points.size() >= 3) && box.width() > 0 &&
      box.height() > 0) {
    combineSelection(outline, draft.mode, localized(undoNameOf(draft.kind)));
    return;
  }
  // A plain click leaves a draft of one point, which ends here: it clears the selection in replace
  // mode and changes nothing when adding or subtracting.
  if (draft.mode == SelectionMode::replace)
    deselect();
}

SelectionMode SelectionController::selectionModeForClick(bool shift, bool option) const {
  // A draft keeps the mode it started with, whatever keys are down now. Otherwise option outranks
  // shift, so both together subtract, and the tool's own choice comes last.
  if (const std::optional<LassoDraft>& draft = edits_.lassoDraft())
    return draft->mode;
  if (option)
    return SelectionMode::subtract;
  if (shift)
    return SelectionMode::add;
  return tools_.selectionModeChoice();
}

SelectionMode SelectionController::effectiveSelectionMode() const {
  // Same precedence as for a click, with the held mode stored in the tools taking the place of the
  // key arguments.
  if (const std::optional<LassoDraft>& draft = edits_.lassoDraft())
    return draft->mode;
  return tools_.heldSelectionMode().value_or(tools_.selectionModeChoice());
}

// ---- Commands on the whole selection ----

void SelectionController::selectAll() {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return;
  // The values are constant, so a second call on an unchanged document compares equal in
  // commitSelection() and records nothing.
  commitSelection(DocumentSelection{canvasPath(*document), true, 0}, localized("Select All"));
}

void SelectionController::inverseSelection() {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !document->selection || !canChangeSelection())
    return;
  const DocumentSelection& current = *document->selection;
  QPainterPath inverse;
  try {
    // The inverse is the canvas minus the current path. On a 100 by 100 canvas with the left 30
    // columns selected, columns 30 to 99 remain.
    inverse = normalizedSelectionPath(subtractSelectionPaths(canvasPath(*document), current.path));
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  // Nothing left is an empty selection: no pixel may be edited, as before
  // the canvas was inverted away, rather than all of them.
  if (!hasArea(inverse))
    inverse = QPainterPath();
  commitSelection(DocumentSelection{inverse, current.antialiased, current.feather},
                  localized("Inverse"));
}

void SelectionController::resizeSelection(const QString& undoName, double distance) {
  if (!canRefineSelection() || distance == 0 || !std::isfinite(distance) ||
      std::abs(distance) > maxResizeDistance)
    return;
  const CanvasDocument& document = *core_.document();
  const DocumentSelection& current = *document.selection;
  QPainterPathStroker stroker;
  // The stroke is centred on the outline, so its width is twice the distance in order to reach
  // that far on either side. For a distance of 10 the band is 20 wide, and an edge at x = 100
  // gives a band from 90 to 110.
  stroker.setWidth(2 * std::abs(distance));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setMiterLimit(10);
  QPainterPath resized;
  try {
    const QPainterPath band = stroker.createStroke(current.path);
    // Expanding adds the band and clips the result to the canvas, since the band may reach past
    // its edge. Contracting removes the band and can only shrink the path, so it needs no
    // clipping. A selection 30 wide contracted by 20 is covered by the band and leaves nothing.
    resized = distance > 0 ? intersectSelectionPaths(uniteSelectionPaths(current.path, band),
                                                     canvasPath(document))
                           : subtractSelectionPaths(current.path, band);
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  commitSelection(
      DocumentSelection{normalizedSelectionPath(resized), current.antialiased, current.feather},
      undoName);
}

void SelectionController::featherSelection(int amount) {
  if (!canRefineSelection() || amount < 1)
    return;
  const DocumentSelection& current = *core_.document()->selection;
  // Feathers combine by the root of their squares, as successive Gaussian blurs do: 30 on top of
  // 40 gives 50, not 70. Two of 200 would give about 283 and are held at 250. The path itself
  // stays unchanged.
  const double feather = std::min(std::hypot(double(amount), current.feather), maxFeather);
  commitSelection(DocumentSelection{current.path, current.antialiased, feather},
                  localized("Feather Selection"));
}

void SelectionController::applySelectionAmount(int amount) {
  using Operation = SelectionEditController::SelectionAmountOperation;
  const std::optional<Operation> operation = edits_.selectionAmountOperation();
  if (!operation)
    return;
  // Feather allows up to 250, the other two up to 500. An amount outside the range returns before
  // the dialog state is cleared, so the operation stays open.
  const int limit = *operation == Operation::feather ? int(maxFeather) : int(maxResizeDistance);
  if (amount < 1 || amount > limit)
    return;
  // The open dialog holds every edit back: close it first.
  edits_.setSelectionAmountOperation(std::nullopt);
  switch (*operation) {
  case Operation::feather:
    tools_.setSelectionFeatherAmount(amount);
    featherSelection(amount);
    break;
  case Operation::contract:
    tools_.setSelectionContractAmount(amount);
    // The negative sign selects the shrinking branch of resizeSelection().
    resizeSelection(localized("Contract Selection"), -amount);
    break;
  case Operation::expand:
    tools_.setSelectionExpandAmount(amount);
    resizeSelection(localized("Expand Selection"), amount);
    break;
  }
}

bool SelectionController::canRefineSelection() const {
  // The refining commands dereference the document and its selection after this test, so it has to
  // keep covering both.
  return hasNonEmptySelection() && core_.canEditDocument() && !edits_.lassoDraft();
}

bool SelectionController::selectionContains(QPointF point) const {
  // Also false while a lasso draft is open or editing is refused, even for a point inside the
  // outline.
  return canRefineSelection() && isFiniteSelectionPoint(point) &&
         core_.document()->selection->path.contains(point);
}

// ---- Selections from a layer's own pixels ----

namespace {

/// What tracing a layer's or a mask's pixels gave: the outline (none when
/// the image could not be read), or why it could not be made.
struct LoadedOutline {
  std::optional<QPainterPath> outline;
  std::optional<QString> failure;
};

// Runs on a worker. A MagicWandFailure is turned into text here, so the callback in loadOutline()
// receives it as a value and not as an exception.
LoadedOutline traceLoadedOutline(const QImage& image, ThresholdSide side) {
  LoadedOutline loaded;
  try {
    loaded.outline = thresholdOutlinePath(image, side);
  } catch (const MagicWandFailure& failure) {
    // The wand's advice (tolerance, contiguous) does not apply to a load.
    loaded.failure = failure.errorCase() == MagicWandFailure::Case::tooDetailed
                         ? localized("That outline has too many edges to become a selection.")
                         : failure.message();
  }
  return loaded;
}

} // namespace

void SelectionController::loadLayerSelection(const QUuid& layerID, SelectionMode mode) {
  // The layer stays null when editing is refused, so that case takes the same exit as a missing
  // layer, a folder or a layer without pixels.
  const ImageLayer* layer = core_.canEditDocument() ? core_.documentLayer(layerID) : nullptr;
  if (!layer || layer->isGroup || !layer->asset || layer->asset->image.isNull()) {
    sound();
    return;
  }
  const PixelImage& image = layer->asset->image;
  loadOutline(image.image(), false,
              layerPlacementTransform(layer->transform, image.width(), image.height()), mode,
              localized("Load Layer Selection"));
}

void SelectionController::loadMaskSelection(const QUuid& layerID, SelectionMode mode) {
  const ImageLayer* layer = core_.canEditDocument() ? core_.documentLayer(layerID) : nullptr;
  if (!layer || !layer->mask || layer->mask->asset.image.isNull())
    return;
  const PixelImage& image = layer->mask->asset.image;
  // A mask with a placement of its own is mapped by it, otherwise by the layer's transform.
  // value_or() returns a temporary, whose life the const reference extends to the end of the
  // function.
  const LayerTransform& placement = layer->mask->placement.value_or(layer->transform);
  loadOutline(image.image(), true,
              layerPlacementTransform(placement, image.width(), image.height()), mode,
              localized("Load Mask Selection"));
}

void SelectionController::loadOutline(const QImage& image, bool mask, const QTransform& placement,
                                      SelectionMode mode, const QString& undoName) {
  // A large, noisy layer has outlines of many edges: they are traced on a
  // worker while the project shows busy, and every way out clears it.
  busy_.setProjectBusy(true);
  const ThresholdSide side = mask ? ThresholdSide::darkGrey : ThresholdSide::opaqueAlpha;
  // The image is captured by value; QImage shares its data, so this is cheap and keeps the pixels
  // alive for the worker.
  const QFuture<LoadedOutline> traced =
      runOnPool(selectionWorkPool(), [image, side] { return traceLoadedOutline(image, side); });
  whenFinished(this, traced, [this, placement, mode, undoName](const QFuture<LoadedOutline>& done) {
    // Cleared before the returns below, so that a failure or an empty outline does not leave the
    // project busy.
    busy_.setProjectBusy(false);
    busy_.resumeProjectWaitersIfNotBusy();
    LoadedOutline loaded;
    try {
      loaded = done.result();
    } catch (...) {
      // An exception that traceLoadedOutline() did not turn into text, such as a failed
      // allocation, is reported with the memory message.
      loaded.failure = MagicWandFailure::messageFor(MagicWandFailure::Case::memory);
    }
    if (loaded.failure) {
      feedback_.reportError(*loaded.failure);
      return;
    }
    if (!loaded.outline || loaded.outline->isEmpty()) {
      sound();
      return;
    }
    // The outline is traced in image pixels and mapped into document space here;
    // combineSelection() then clips it to the canvas.
    QPainterPath placed = placement.map(*loaded.outline);
    placed.setFillRule(Qt::WindingFill);
    combineSelection(placed, mode, undoName);
  });
}

// ---- Moving the outline ----

bool SelectionController::beginSelectionMove() {
  if (edits_.selectionMoveOrigin || !hasNonEmptySelection() || !core_.canEditDocument())
    return false;
  // Opens an edit that endSelectionMove() closes, so a successful start has to be followed by that
  // call. The moves in between change the document inside this one step.
  core_.beginEdit(localized("Move Selection"));
  edits_.selectionMoveOrigin = core_.document()->selection;
  return true;
}

void SelectionController::moveSelection(double dx, double dy) {
  if (!edits_.selectionMoveOrigin || !core_.document() || !std::isfinite(dx) || !std::isfinite(dy))
    return;
  // Each move starts from the stored origin, so dx and dy are totals since the start and rounding
  // errors do not add up: 0.4, 0.8 and 1.2 place the outline at 0, 1 and 1. The path is not
  // clipped, so a part dragged off the canvas returns when it is dragged back.
  DocumentSelection moved = *edits_.selectionMoveOrigin;
  moved.path.translate(std::round(dx), std::round(dy));
  if (core_.document()->selection == moved)
    return;
  core_.modifyDocument([&](CanvasDocument& document) { document.selection = std::move(moved); });
}

void SelectionController::endSelectionMove() {
  if (!edits_.selectionMoveOrigin)
    return;
  edits_.selectionMoveOrigin.reset();
  core_.endEdit();
}

bool SelectionController::isMovingSelection() const {
  return edits_.selectionMoveOrigin.has_value();
}

void SelectionController::nudgeSelection(double dx, double dy) {
  // Runs a complete move as one step, and does nothing when another move is under way or there is
  // no selection with area.
  if (!beginSelectionMove())
    return;
  moveSelection(dx, dy);
  endSelectionMove();
}

} // namespace velmora
