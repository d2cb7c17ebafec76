/*
 * Draws the editing marks that lie over the canvas picture, such as the grid, guides, transform
 * box, crop frame, selection outline and handles. The geometry methods read the session and answer
 * in view points, or with nothing when their mark does not apply, and the draw methods then return
 * early. Painting runs in device pixels, so view points are multiplied by the backing scale and
 * document points go through documentToDevice(). The marching ants alone keep a cache: painting
 * asks antsPath() for an outline, which may start a trace on the work pool, and the finished trace
 * asks for another paint.
 */
#include "canvas/TransformOverlay.h"

#include "canvas/CanvasWorkPool.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/LayerOrder.h"
#include "model/selection/MagicWandFailure.h"
#include "model/selection/TraceMaskPath.h"
#include "model/transform/GridLines.h"
#include "platform/PoolFuture.h"
#include "render/paint/BrushStroke.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/PixelMove.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace velmora {

/// The raster a simplified outline is traced from holds about this many pixels at most.
static constexpr double outlineRasterPixels = 40'000'000;

static QColor greyAlpha(double white, double alpha) {
  return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white),
                          static_cast<float>(white), static_cast<float>(alpha));
}

TransformOverlay::TransformOverlay(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  // Presses must reach the widget beneath, since this overlay only draws and has no input handling
  // of its own here.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("transformOverlay"));
  // The Camera Raw guides follow the filter edit.
  connect(&session_.adjustmentEdits(), &AdjustmentEditController::filterEditChanged, this,
          [this] { update(); });
}

TransformOverlay::~TransformOverlay() = default;

// Three sources in order: a running pixel move brings its own shifted outline, lifted pixels map
// the document's selection through their transform, and otherwise the stored path is returned as
// it is. The document's selection itself is not changed by either.
std::optional<QPainterPath> TransformOverlay::displayedSelectionPath(const EditorSession& session) {
  // Moving pixels carry the outline along, by the move's whole pixels.
  if (const std::shared_ptr<PixelMove>& move = session.selectionEdits().pixelMove())
    return move->movedSelection().path;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document || !document->selection)
    return std::nullopt;
  const QPainterPath& path = document->selection->path;
  // Lifted pixels carry the selection along while they are transformed.
  const std::optional<TransformEdit>& edit = session.transform().transformEdit();
  if (edit && edit->floating) {
    // The outline is taken back out of the original placement and put into the draft's. Qt applies
    // the left factor of a product first, so `back * to` undoes the old placement before the new
    // one applies. With a draft that is the original moved 10 pixels right, the outline moves 10
    // pixels right. A placement without an inverse leaves the path unmapped.
    const QTransform from = layerPlacementTransform(edit->floating->original, 1, 1);
    const QTransform to = layerPlacementTransform(edit->draft, 1, 1);
    bool invertible = false;
    const QTransform back = from.inverted(&invertible);
    if (invertible)
      return (back * to).map(path);
  }
  return path;
}

std::optional<QPainterPath> TransformOverlay::selectionEdgePath(const EditorSession& session) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!document || !document->selection)
    return std::nullopt;
  // Hidden edges are remembered as a copy of the selection and compared by value, so hiding holds
  // for that selection only: once the selection differs, its edges show again without any reset.
  const std::optional<DocumentSelection>& hidden = session.selectionEdits().hiddenSelectionEdges();
  if (hidden && *hidden == *document->selection)
    return std::nullopt;
  std::optional<QPainterPath> path = displayedSelectionPath(session);
  if (!path)
    return std::nullopt;
  // A path without area, such as one squeezed to a line, has no edge to draw and counts as no
  // selection edge.
  const QRectF bounds = path->boundingRect();
  if (path->isEmpty() || bounds.isNull() || bounds.isEmpty())
    return std::nullopt;
  return path;
}

std::optional<QTransform> TransformOverlay::documentToViewTransform() const {
  if (!session_.document())
    return std::nullopt;
  // Derived from the device transform rather than from the viewport directly, so it carries the
  // same rounded corner and the handles line up with the picture. With a backing scale of 2, a
  // corner on device pixel 21 lies at view point 10.5.
  const double backing = std::max(session_.viewport().viewport().backingScale, 1.0);
  return documentToDevice() * QTransform::fromScale(1 / backing, 1 / backing);
}

QTransform TransformOverlay::documentToDevice() const {
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const double width = document ? document->width : 0;
  const double height = document ? document->height : 0;
  const QPointF origin = viewport.viewPoint({0, 0}, width, height);
  // The canvas draws the document's corner on a whole device pixel.
  const double backing = std::max(viewport.backingScale, 1.0);
  // Only the corner is rounded, not the scale. At a backing scale of 1.5, an origin of 10.3 view
  // points is 15.45 device pixels and becomes 15. With a backing scale of 1 or more the scale
  // works out as the plain zoom, so zoom counts device pixels per document pixel.
  const double x = std::round(origin.x() * viewport.backingScale);
  const double y = std::round(origin.y() * viewport.backingScale);
  const double scale = viewport.zoom / viewport.backingScale * backing;
  return QTransform(scale, 0, 0, scale, x, y);
}

double TransformOverlay::deviceScale() const {
  const CanvasViewport& viewport = session_.viewport().viewport();
  // Before the widget's window has a native handle there is no real pixel ratio to ask for, and 2
  // stands in. The result decides how coarse the ants' outline may be: zoom 0.5 with backing scale
  // and ratio both 2 gives 0.5 device pixels per document pixel.
  const double window = this->window()->windowHandle() ? devicePixelRatioF() : 2;
  return viewport.zoom / viewport.backingScale * window;
}

// The widget area the ants can touch, empty when there are none. The bounds come from the full
// selection path, so no trace is started here, and the margin of 2 points takes in the pen's half
// width outside the path.
QRect TransformOverlay::antsRect() const {
  const std::optional<QPainterPath> path = selectionEdgePath(session_);
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!path || !toView)
    return {};
  return toView->mapRect(path->boundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

// ---- Geometry ----

TransformOverlay::Extras TransformOverlay::extras() const {
  // Gathers by value what the grid, guides, box, crop frame, snap lines and handles are drawn
  // from, including the view transform, so a zoom or scroll shows up as a difference too. The
  // ants, the lasso draft and the Camera Raw guides are not part of it. Guides hidden by their
  // settings are left out under the same test as in drawGuides().
  const ToolSettingsController& tools = session_.toolSettings();
  Extras extras;
  extras.tool = tools.tool();
  extras.geometry = transformOverlayGeometry();
  extras.crop = cropRectInView();
  if (tools.guidesOn() && !tools.extrasHideGuides())
    extras.guides = session_.transform().displayedGuides();
  extras.grid = tools.showsGrid();
  extras.layout = tools.layoutGrid();
  extras.appearance = tools.gridAppearance();
  const auto& snapped = session_.transform().snapGuides;
  extras.snapXs.assign(snapped.xs.begin(), snapped.xs.end());
  extras.snapYs.assign(snapped.ys.begin(), snapped.ys.end());
  extras.documentToView = documentToViewTransform();
  extras.gradientHandles = gradientHandlesInView();
  extras.progressiveHandles = progressiveHandlesInView();
  extras.rgbSplitCenter = rgbSplitCenterInView();
  extras.volumetricLight = volumetricLightInView();
  return extras;
}

std::optional<std::pair<QPointF, QPointF>> TransformOverlay::gradientHandlesInView() const {
  const std::shared_ptr<GradientEdit>& edit = session_.gradient().gradientEdit();
  if (!edit)
    return std::nullopt;
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!toView)
    return std::nullopt;
  return std::pair{toView->map(edit->start), toView->map(edit->end)};
}

std::optional<std::pair<QPointF, QPointF>> TransformOverlay::progressiveHandlesInView() const {
  // Both ends must be set; a progressive blur with only one of them shows no handles.
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::progressiveBlur || !edit->settings.progressiveStart ||
      !edit->settings.progressiveEnd)
    return std::nullopt;
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!toView)
    return std::nullopt;
  return std::pair{toView->map(*edit->settings.progressiveStart),
                   toView->map(*edit->settings.progressiveEnd)};
}

std::optional<QPointF> TransformOverlay::rgbSplitCenterInView() const {
  // The centre matters to the radial split only, so the straight split shows no mark even when a
  // centre is stored.
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::rgbSplit || !edit->settings.rgbSplitRadial ||
      !edit->settings.rgbSplitCenter)
    return std::nullopt;
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!toView)
    return std::nullopt;
  return toView->map(*edit->settings.rgbSplitCenter);
}

std::optional<QPointF> TransformOverlay::volumetricLightInView() const {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::volumetricLight || !edit->settings.volumetric.center)
    return std::nullopt;
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!toView)
    return std::nullopt;
  return toView->map(*edit->settings.volumetric.center);
}

// The box needs the move tool, and the transform controls switched on unless a persistent edit
// runs, which shows its box regardless. The choice then falls between the box of a group or of
// several targets and the box of the active layer alone.
std::optional<TransformOverlayGeometry> TransformOverlay::transformOverlayGeometry() const {
  if (session_.toolSettings().tool() != NavigationTool::move)
    return std::nullopt;
  const TransformController& transform = session_.transform();
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  if (!session_.toolSettings().showsTransformControls() && !(edit && edit->persistent))
    return std::nullopt;
  const std::optional<QTransform> toView = documentToViewTransform();
  if (!toView)
    return std::nullopt;
  // A group edit, or targets with no edit running, take one common box. Within it free corners win
  // over the draft's placement, because a box cannot show a distorted shape; without an edit the
  // box is the targets' bounds, and without bounds there is none.
  if ((edit && edit->group) || (!edit && transform.hasTransformTargets())) {
    if (edit && edit->corners)
      return TransformOverlayGeometry::corners(*edit->corners, *toView);
    if (edit)
      return TransformOverlayGeometry::box(edit->draft, *toView);
    const std::optional<LayerTransform> bounds = transform.transformTargetBounds();
    if (!bounds)
      return std::nullopt;
    return TransformOverlayGeometry::box(*bounds, *toView);
  }
  // The active layer gets a box only if it has pixels and is effectively visible. The document can
  // be read without a test here, because `toView` exists only when there is one.
  const ImageLayer* active = session_.layerSelection().activeLayer();
  if (!active || !active->asset || active->isGroup ||
      !LayerOrder::resolve(session_.document()->layers).visible.contains(active->id))
    return std::nullopt;
  // Free corners belong to the edited layer; if another layer is active, its plain box is shown
  // instead.
  if (edit && edit->layerID == active->id && edit->corners)
    return TransformOverlayGeometry::corners(*edit->corners, *toView);
  return TransformOverlayGeometry::box(transform.transformBox(*active), *toView);
}

std::optional<QRectF> TransformOverlay::cropRectInView() const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || session_.toolSettings().tool() != NavigationTool::crop)
    return std::nullopt;
  const QRectF crop =
      session_.transform().cropRect().value_or(QRectF(0, 0, document->width, document->height));
  // The document was checked above, so the transform is there. It holds one scale and a shift
  // without rotation, which is why the size can be multiplied by m11 alone.
  const QTransform toView = *documentToViewTransform();
  return QRectF(toView.map(crop.topLeft()), crop.size() * toView.m11());
}

QList<QPointF> TransformOverlay::cropHandles() const {
  const std::optional<QRectF> crop = cropRectInView();
  if (!crop)
    return {};
  // Even positions are the corners and odd ones the edge middles. cropHandleRegions() and the
  // drawing of the frames depend on this numbering.
  QList<QPointF> handles;
  for (const auto& [u, v] : transformHandleUnitPoints)
    handles.append({crop->x() + u * crop->width(), crop->y() + v * crop->height()});
  return handles;
}

QList<std::pair<int, QRectF>> TransformOverlay::cropHandleRegions() const {
  const std::optional<QRectF> crop = cropRectInView();
  if (!crop)
    return {};
  const QRectF r = *crop;
  const QList<QPointF> h = cropHandles();
  const auto square = [](QPointF centre) {
    return QRectF(centre - QPointF(10, 10), QSizeF(20, 20));
  };
  // Edge strips are 20 points thick and run between the corner squares: a crop 100 points wide
  // gets strips 80 wide that start 10 in from the left. Below 20 points the strip shrinks to
  // nothing instead of turning negative. Corners come first in the list, so a search that stops at
  // its first match prefers them where regions overlap.
  const double wide = std::max(r.width() - 20, 0.0);
  const double tall = std::max(r.height() - 20, 0.0);
  return {
      {0, square(h[0])},
      {2, square(h[2])},
      {4, square(h[4])},
      {6, square(h[6])},
      {1, QRectF(r.left() + 10, h[1].y() - 10, wide, 20)},
      {5, QRectF(r.left() + 10, h[5].y() - 10, wide, 20)},
      {3, QRectF(h[3].x() - 10, r.top() + 10, 20, tall)},
      {7, QRectF(h[7].x() - 10, r.top() + 10, 20, tall)},
  };
}

// ---- Marching ants ----

double TransformOverlay::antsOutlineScale(double deviceScale) {
  // Rounds the scale up to a power of two, at most 1, so that small zoom changes keep using one
  // outline: 0.3 has a log2 of about -1.74, which rounds up to -1 and gives 0.5. The lower bound
  // keeps the logarithm finite at a scale of zero.
  const double scale = std::exp2(std::ceil(std::log2(std::max(deviceScale, 1.0 / 4096))));
  return std::min(scale, 1.0);
}

std::optional<double> TransformOverlay::antsLevelScale() const {
  if (!antsLevel_)
    return std::nullopt;
  return antsLevel_->second;
}

// Returns the outline to draw in document coordinates, or nothing while the first trace is still
// running. It is called from painting, so it never waits: it hands out what it has and starts at
// most one trace per call.
std::optional<QPainterPath> TransformOverlay::antsPath(const QPainterPath& path) {
  if (!antsSource_ || antsSource_->isEmpty() || !pathsIdentical(*antsSource_, path)) {
    // A different path makes every cached thing stale. Raising the generation turns away a trace
    // still running for the old path, and clearing the failure mark gives the new selection its
    // own try.
    antsSource_ = path;
    ++antsGeneration_;
    antsLevel_.reset();
    antsPendingStep_.reset();
    antsTraceFailed_ = false;
    antsSourceIsComplex_ = path.elementCount() > complexPathElements;
  }
  const std::optional<CanvasDocument>& document = session_.document();
  // The exact path is drawn when it is simple enough, or when one document pixel covers at least
  // one device pixel and a reduced outline would look coarse.
  const double device = deviceScale();
  if (!antsSourceIsComplex_ || device >= 1 || !document)
    return path;
  // An outline that could not be made is not traced again for this selection.
  if (antsTraceFailed_)
    return antsLevel_ ? antsLevel_->first : path;
  const double wanted = antsOutlineScale(device);
  // Comparing doubles for equality is sound here, since both values come from antsOutlineScale()
  // and are the same power of two for the same step. The pending step keeps repeated paints, which
  // the moving ants cause, from starting the same trace again.
  const bool made = antsLevel_ && antsLevel_->second == wanted;
  if (!made && antsPendingStep_ != wanted) {
    antsPendingStep_ = wanted;
    ++antsTraces_;
    // Each trace takes a new generation, so when the zoom passes several steps quickly only the
    // last trace started can deliver.
    const std::uint64_t generation = ++antsGeneration_;
    using Outline = std::optional<QPainterPath>;
    // The watcher belongs to the overlay: a result arriving after it is gone is dropped.
    auto* watcher = new QFutureWatcher<Outline>(this);
    // Connected before the future is set, so that an early finish is not missed. The slot runs on
    // the overlay's thread and may touch the cache without a lock. The watcher is released first,
    // which covers the early return for an outdated result as well.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, wanted] {
      watcher->deleteLater();
      if (generation != antsGeneration_ || antsPendingStep_ != wanted)
        return;
      antsPendingStep_.reset();
      Outline outline;
      // result() throws again whatever the job threw. Swallowing it leaves `outline` empty, so an
      // exception and a trace without a result both end as a failed trace.
      try {
        outline = watcher->result();
      } catch (...) {
      }
      if (outline)
        antsLevel_ = std::make_pair(std::move(*outline), wanted);
      else
        antsTraceFailed_ = true;
      update();
      emit antsOutlineArrived();
    });
    const QRectF canvas(0, 0, document->width, document->height);
    // The job captures copies only, never the overlay: the path, canvas and scale stay valid on
    // the pool's thread even if the selection changes or the overlay goes away meanwhile.
    watcher->setFuture(runOnPool(canvasWorkPool(), [path, canvas, wanted] {
      return simplifiedOutline(path, canvas, wanted);
    }));
  }
  // An outline of another scale is still in document coordinates, so it is drawn in the right
  // place, only finer or coarser, until the wanted one arrives. Without any, the ants are left out
  // of this paint.
  if (!antsLevel_)
    return std::nullopt;
  return antsLevel_->first;
}

// Makes a lighter outline in steps: fill the path into a grey raster, shrink that to the wanted
// scale, turn it into a mask, trace the mask's edge and map the result back to the document. It
// uses its arguments alone and so can run on a pool thread. No value means it could not be made;
// an empty path is a valid result.
std::optional<QPainterPath> TransformOverlay::simplifiedOutline(const QPainterPath& path,
                                                                QRectF canvas, double scale) {
  // Parts outside the canvas are cut off. If nothing is left inside, the caller takes the missing
  // value as a failure and falls back to the full path.
  const QRectF inside = path.boundingRect() & canvas;
  if (inside.isEmpty() || !(scale > 0))
    return std::nullopt;
  // Widens the area to whole document pixels: edges at 10.4 and 20.2 give a left of 10 and a width
  // of 11.
  const double left = std::floor(inside.left());
  const double top = std::floor(inside.top());
  const double width = std::ceil(inside.right()) - left;
  const double height = std::ceil(inside.bottom()) - top;
  if (width < 1 || height < 1)
    return std::nullopt;
  // Neither the raster nor the mask may pass the pixel budget: a scale
  // that would is coarsened to fit it.
  const double fitting = std::sqrt(outlineRasterPixels / (width * height));
  // For an area of 10000 × 16000 the fitting scale is 0.5. With a wanted scale of 0.25 the raster
  // is then 5000 × 8000, the full 40 million pixels, and the mask 2500 × 4000. A wanted scale of 1
  // would be cut to 0.5. Drawing finer than the mask lets the reduction average real coverage.
  const double level = std::min(scale, fitting);
  const double rasterScale = std::min(std::max(level, fitting), 1.0);
  const auto side = [](double length) { return std::max(1, static_cast<int>(std::ceil(length))); };

  QImage raster(side(width * rasterScale), side(height * rasterScale), QImage::Format_Grayscale8);
  if (raster.isNull())
    return std::nullopt;
  raster.fill(0);
  {
    // The inner block ends the painter before the raster is read below; an image should not be
    // read while a painter is still active on it.
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transform set last applies first: document points are shifted to the area's corner and
    // then scaled.
    painter.scale(rasterScale, rasterScale);
    painter.translate(-left, -top);
    QPainterPath filled = path;
    // Set on a copy, so the caller's path keeps its own rule. With winding fill, overlapping parts
    // that run the same way join instead of cancelling each other, and a hole stays open only
    // where it runs the opposite way.
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, Qt::white);
  }
  const QImage reduced = raster.scaled(side(level * width), side(level * height),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (reduced.isNull())
    return std::nullopt;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(reduced.width()) *
                                 static_cast<std::size_t>(reduced.height()));
  for (int y = 0; y < reduced.height(); ++y) {
    // Rows are fetched one by one because QImage pads each scan line to a multiple of four bytes,
    // while the mask is packed without gaps.
    const uchar* row = reduced.constScanLine(y);
    std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * reduced.width();
    // Any grey above zero counts as selected, not just half or more, so thin strips that the
    // reduction turned faint keep their outline.
    for (int x = 0; x < reduced.width(); ++x)
      out[x] = row[x] != 0 ? 255 : 0;
  }
  std::optional<QPainterPath> traced;
  try {
    traced = traceMaskPath(mask, reduced.width(), reduced.height());
  } catch (const MagicWandFailure&) {
    return std::nullopt;
  }
  // A raster without covered pixels has an empty outline.
  if (!traced)
    return QPainterPath();
  // Mask pixels are scaled up first and then moved to the area's corner: at level 0.25 with left
  // at 10, mask column 5 lies at document x 5 × 4 + 10 = 30.
  QTransform toDocument;
  toDocument.translate(left, top);
  toDocument.scale(1 / level, 1 / level);
  return toDocument.map(*traced);
}

// ---- Drawing ----

void TransformOverlay::paintEvent(QPaintEvent* event) {
  if (!session_.document())
    return;
  QPainter painter(this);
  // Everything is drawn in device pixels.
  const double ratio = devicePixelRatioF();
  // Undoes the scaling Qt applies for the screen, so one painter unit is one device pixel: at a
  // ratio of 2 the painter is halved. The event's rectangle is in view points and is multiplied by
  // the same ratio.
  painter.scale(1 / ratio, 1 / ratio);
  const QRectF area(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio);
  // Later calls paint over earlier ones, so the grid lies lowest and the handles on top. The crop
  // frame and the transform box exclude each other by tool.
  drawLayoutGrid(painter, area);
  drawGuides(painter);
  if (session_.toolSettings().tool() == NavigationTool::crop)
    drawCropOverlay(painter);
  else
    drawTransformBox(painter);
  drawMarchingAnts(painter);
  drawLassoDraft(painter);
  drawCameraRawGuides(painter);
  drawSnapLines(painter);
  drawGradientHandles(painter);
  drawFilterHandles(painter);
}

/// Device pixels per view point.
static double backingOf(const EditorSession& session) {
  return std::max(session.viewport().viewport().backingScale, 1.0);
}

/// The colour of the layout grid's preset, at full opacity.
static QColor gridColor(const GridAppearance& appearance) {
  using Preset = GridAppearance::Preset;
  switch (appearance.preset) {
  case Preset::lightGray:
    return QColor::fromRgbF(0.7f, 0.7f, 0.7f);
  case Preset::lightBlue:
    return QColor::fromRgbF(0.29f, 0.78f, 1.0f);
  case Preset::lightRed:
    return QColor::fromRgbF(1.0f, 0.4f, 0.4f);
  case Preset::green:
    return QColor::fromRgbF(0.25f, 0.8f, 0.25f);
  case Preset::mediumBlue:
    return QColor::fromRgbF(0.2f, 0.4f, 1.0f);
  case Preset::yellow:
    return QColor::fromRgbF(1, 1, 0);
  case Preset::magenta:
    return QColor::fromRgbF(1, 0, 1);
  case Preset::cyan:
    return QColor::fromRgbF(0, 1, 1);
  case Preset::black:
    return QColor::fromRgbF(0, 0, 0);
  case Preset::custom:
    break;
  }
  // Only the custom preset leaves the switch. Its parts are clamped, so a red of 1.2 is drawn as
  // 1.
  const PaletteColor& custom = appearance.customColor;
  return QColor::fromRgbF(static_cast<float>(std::clamp(custom.red, 0.0, 1.0)),
                          static_cast<float>(std::clamp(custom.green, 0.0, 1.0)),
                          static_cast<float>(std::clamp(custom.blue, 0.0, 1.0)));
}

void TransformOverlay::drawLayoutGrid(QPainter& painter, QRectF deviceArea) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!tools.showsGrid() || !document)
    return;
  const LayoutGrid& grid = tools.layoutGrid();
  // Zero or negative values are turned away before the division by `subdivisions` and before any
  // lines are asked for.
  if (grid.spacing <= 0 || grid.subdivisions <= 0)
    return;
  const GridAppearance& appearance = tools.gridAppearance();
  const QTransform toDevice = documentToDevice();
  const double backing = backingOf(session_);
  const double zoom = toDevice.m11();
  const double opacity = std::clamp(appearance.opacity, 1, 100) / 100.0;
  // Only the lines the dirty area shows, each one device pixel wide.
  const QRectF page = toDevice.mapRect(QRectF(0, 0, document->width, document->height)) &
                      deviceArea.adjusted(-1, -1, 1, 1);
  // The zoom test guards the divisions by `zoom` that turn the dirty area back into document
  // ranges.
  if (page.isEmpty() || !(zoom > 0))
    return;
  QColor color = gridColor(appearance);
  const auto pen = [&](double alpha, QList<qreal> dashes) {
    QColor shade = color;
    shade.setAlphaF(static_cast<float>(alpha));
    QPen line(shade, 1, dashes.isEmpty() ? Qt::SolidLine : Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths are in pen widths (one device pixel): view points × backing.
    if (!dashes.isEmpty()) {
      for (qreal& length : dashes)
        length *= backing;
      line.setDashPattern(dashes);
    }
    return line;
  };
  // Lines closer than a device pixel cover the page.
  if (grid.spacing * zoom < 1) {
    // With a spacing of 8 and a zoom of 0.1 the lines would stand 0.8 pixels apart, so one fill in
    // the line colour replaces them and no lines are computed.
    painter.fillRect(page, pen(opacity, {}).color());
    return;
  }
  // The document ranges the page shows, along x and y.
  const double x0 = (page.left() - toDevice.dx()) / zoom;
  const double x1 = (page.right() - toDevice.dx()) / zoom;
  const double y0 = (page.top() - toDevice.dy()) / zoom;
  const double y1 = (page.bottom() - toDevice.dy()) / zoom;
  QPainterPath major;
  QPainterPath minor;
  // Each line covers the whole device pixel its position rounds to.
  const auto addX = [&](QPainterPath& path, double x) {
    // The added half puts the pen on the middle of a pixel. At zoom 1.5 with no shift, x = 7 lies
    // at 10.5, rounds to 11 and is drawn at 11.5, which fills the pixel from 11 to 12.
    const double at = std::round(zoom * x + toDevice.dx()) + 0.5;
    if (at < page.left() || at > page.right())
      return;
    path.moveTo(at, page.top());
    path.lineTo(at, page.bottom());
  };
  const auto addY = [&](QPainterPath& path, double y) {
    const double at = std::round(zoom * y + toDevice.dy()) + 0.5;
    if (at < page.top() || at > page.bottom())
      return;
    path.moveTo(page.left(), at);
    path.lineTo(page.right(), at);
  };
  // Only the lines of the part shown: a pixel of slack for the rounding.
  const double spacing = grid.spacing;
  for (const double x : gridLinesBetween(grid.spacing, 1, document->width, x0 - 1, x1 + 1))
    addX(major, x);
  for (const double y : gridLinesBetween(grid.spacing, 1, document->height, y0 - 1, y1 + 1))
    addY(major, y);
  // Subdivisions only when they stand at least 4 view points apart.
  const double step = spacing / grid.subdivisions;
  // With a spacing of 64 and 4 subdivisions the step is 16; at zoom 0.5 and a backing scale of 2
  // that is 16 × 0.5 / 2 = 4 view points, just enough to be shown.
  if (step * zoom / backing >= 4) {
    const auto isMajor = [&](double position) {
      return std::abs(std::fmod(position, spacing)) < 0.001;
    };
    for (const double x :
         gridLinesBetween(grid.spacing, grid.subdivisions, document->width, x0 - 1, x1 + 1))
      if (!isMajor(x))
        addX(minor, x);
    for (const double y :
         gridLinesBetween(grid.spacing, grid.subdivisions, document->height, y0 - 1, y1 + 1))
      if (!isMajor(y))
        addY(minor, y);
    // Minor lines go first so that major ones lie over them, and they take 28/45 of the grid's
    // opacity: a grid at 45 percent has minor lines at 28 percent.
    painter.strokePath(minor, pen(opacity * 28 / 45, {1, 2}));
  }
  using Style = GridAppearance::Style;
  const QList<qreal> majorDashes = appearance.style == Style::dashedLines ? QList<qreal>{4, 3}
                                   : appearance.style == Style::dots      ? QList<qreal>{1, 2}
                                                                          : QList<qreal>{};
  painter.strokePath(major, pen(opacity, majorDashes));
}

void TransformOverlay::drawGuides(QPainter& painter) const {
  const ToolSettingsController& tools = session_.toolSettings();
  if (!tools.guidesOn() || tools.extrasHideGuides() || !session_.document())
    return;
  const QList<CanvasGuide> guides = session_.transform().displayedGuides();
  if (guides.isEmpty())
    return;
  const QTransform toDevice = documentToDevice();
  // The view's far edges in device pixels, matching the painter's scale.
  const double right = width() * devicePixelRatioF();
  const double bottom = height() * devicePixelRatioF();
  // Guides cross the whole view, beyond the canvas.
  QPainterPath lines;
  for (const CanvasGuide& guide : guides) {
    if (guide.axis == CanvasGuide::Axis::vertical) {
      const double x = toDevice.m11() * guide.position + toDevice.dx();
      lines.moveTo(x, 0);
      lines.lineTo(x, bottom);
    } else {
      const double y = toDevice.m22() * guide.position + toDevice.dy();
      lines.moveTo(0, y);
      lines.lineTo(right, y);
    }
  }
  painter.strokePath(lines, QPen(QColor::fromRgbF(0, 1, 1, 0.9f), 1));
}

/// Lines of odd device width are centred on pixel middles to stay crisp when antialiased.
static void alignToPixels(QPainter& painter, double backing) {
  // A pen one pixel wide on a whole coordinate would smear over two pixels, so it is moved by half
  // a pixel; a pen two wide already fills whole pixels. A backing scale of 1.5 rounds to 2 and
  // gets no shift. The shift stays on the painter, so callers wrap it in save() and restore().
  if (static_cast<long long>(std::lround(backing)) % 2 == 1)
    painter.translate(0.5, 0.5);
}

void TransformOverlay::drawGradientHandles(QPainter& painter) const {
  const std::optional<std::pair<QPointF, QPointF>> handles = gradientHandlesInView();
  if (!handles)
    return;
  const std::shared_ptr<GradientEdit>& edit = session_.gradient().gradientEdit();
  // An edit on a mask asks for the mask's pair of colours, so the end marks match what is being
  // painted.
  const bool mask = edit && edit->raster && edit->raster->isMask;
  const std::array<QColor, 2> colors = session_.gradient().gradientColors(mask);
  const double backing = backingOf(session_);
  const QPointF start = handles->first * backing;
  const QPointF end = handles->second * backing;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A white line on a dark one shows on any picture.
  painter.setPen(QPen(greyAlpha(0, 0.7), 3 * backing, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(start, end);
  painter.setPen(QPen(Qt::white, backing, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(start, end);
  const double radius = 5 * backing;
  for (int i = 0; i < 2; ++i) {
    const QPointF at = i == 0 ? start : end;
    // The end marks show their colour at full opacity, since a transparent gradient end would
    // otherwise leave an empty ring.
    QColor fill = colors[std::size_t(i)];
    fill.setAlphaF(1);
    painter.setPen(QPen(Qt::black, 3 * backing));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
    painter.setPen(QPen(Qt::white, 1.5 * backing));
    painter.setBrush(fill);
    painter.drawEllipse(at, radius, radius);
  }
  painter.restore();
}

void TransformOverlay::drawFilterHandles(QPainter& painter) const {
  const std::optional<std::pair<QPointF, QPointF>> line = progressiveHandlesInView();
  // A filter edit has one kind, so at most one of the two centres exists, and never together with
  // the progressive line.
  std::optional<QPointF> center = rgbSplitCenterInView();
  if (!center)
    center = volumetricLightInView();
  if (!line && !center)
    return;
  const double backing = backingOf(session_);
  const double radius = 5 * backing;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Each mark is drawn white over a wider dark one, to show on any picture.
  const auto stroke = [&](const std::function<void()>& draw) {
    // `draw` runs twice, once per pen, and takes the brush set before the call. The white pen is
    // half as wide as the dark one, which leaves a dark rim of 0.75 view points on each side.
    painter.setPen(QPen(greyAlpha(0, 0.7), 3 * backing, Qt::SolidLine, Qt::RoundCap));
    draw();
    painter.setPen(QPen(Qt::white, 1.5 * backing, Qt::SolidLine, Qt::RoundCap));
    draw();
  };
  if (line) {
    const QPointF start = line->first * backing;
    const QPointF end = line->second * backing;
    painter.setBrush(Qt::NoBrush);
    stroke([&] { painter.drawLine(start, end); });
    stroke([&] { painter.drawEllipse(end, radius, radius); });
    // The start is filled and the end is hollow, so the direction of the blur line can be read
    // from its marks.
    painter.setBrush(Qt::white);
    stroke([&] { painter.drawEllipse(start, radius, radius); });
  }
  if (center) {
    const QPointF at = *center * backing;
    const double arm = 2 * radius;
    painter.setBrush(Qt::NoBrush);
    stroke([&] {
      painter.drawEllipse(at, radius, radius);
      painter.drawLine(at - QPointF(arm, 0), at + QPointF(arm, 0));
      painter.drawLine(at - QPointF(0, arm), at + QPointF(0, arm));
    });
  }
  painter.restore();
}

void TransformOverlay::drawCropOverlay(QPainter& painter) const {
  const std::optional<QRectF> crop = cropRectInView();
  if (!crop)
    return;
  const double backing = backingOf(session_);
  const QTransform toDevice = QTransform::fromScale(backing, backing);
  const QRectF r = toDevice.mapRect(*crop);
  // Everything outside the crop is darkened.
  QPainterPath shade;
  // With the odd-even rule the crop area is enclosed by both rectangles and stays clear, while the
  // rest is enclosed once and gets the shade.
  shade.setFillRule(Qt::OddEvenFill);
  shade.addRect(QRectF(QPointF(0, 0), QSizeF(size()) * devicePixelRatioF()));
  shade.addRect(r);
  painter.fillPath(shade, greyAlpha(0, 0.6));
  painter.save();
  alignToPixels(painter, backing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, backing));
  painter.drawRect(r);
  QPainterPath thirds;
  for (const double part : {1.0 / 3, 2.0 / 3}) {
    thirds.moveTo(r.left() + r.width() * part, r.top());
    thirds.lineTo(r.left() + r.width() * part, r.bottom());
    thirds.moveTo(r.left(), r.top() + r.height() * part);
    thirds.lineTo(r.right(), r.top() + r.height() * part);
  }
  painter.strokePath(thirds, QPen(greyAlpha(1, 0.4), backing));
  painter.setPen(QPen(Qt::black, backing));
  painter.setBrush(Qt::white);
  const double side = 8 * backing;
  // Handles come after the frame and the thirds, so their white squares cover the lines.
  // cropHandles() answers in view points, hence the mapping for each one.
  for (const QPointF handle : cropHandles())
    painter.drawRect(QRectF(toDevice.map(handle) - QPointF(side, side) / 2, QSizeF(side, side)));
  painter.restore();
}

void TransformOverlay::drawTransformBox(QPainter& painter) const {
  const std::optional<TransformOverlayGeometry> geometry = transformOverlayGeometry();
  // The frame below reads fixed positions in the list, so anything but eight handles is not drawn.
  if (!geometry || geometry->handles.size() != 8)
    return;
  const double backing = backingOf(session_);
  const QTransform toDevice = QTransform::fromScale(backing, backing);
  QList<QPointF> handles;
  for (const QPointF handle : geometry->handles)
    handles.append(toDevice.map(handle));
  const QColor accent = palette().color(QPalette::Highlight);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  alignToPixels(painter, backing);
  QPainterPath frame;
  // The even handles are the corners; joining them in order gives the outline even when the box is
  // turned or its corners were moved freely.
  frame.moveTo(handles[0]);
  frame.lineTo(handles[2]);
  frame.lineTo(handles[4]);
  frame.lineTo(handles[6]);
  frame.closeSubpath();
  const QPointF knob = toDevice.map(geometry->rotationHandle);
  // The stem to the rotation knob starts at handle 1, the middle of an edge, and belongs to the
  // same path so that it is stroked along with the frame.
  if (geometry->showsRotation) {
    frame.moveTo(handles[1]);
    frame.lineTo(knob);
  }
  painter.strokePath(frame, QPen(accent, backing));
  painter.setPen(QPen(accent, backing));
  painter.setBrush(Qt::white);
  const double side = 7 * backing;
  for (const QPointF handle : handles)
    painter.drawRect(QRectF(handle - QPointF(side, side) / 2, QSizeF(side, side)));
  if (geometry->showsRotation)
    painter.drawEllipse(knob, 4 * backing, 4 * backing);
  painter.restore();
}

// Not const like the other draw methods, because antsPath() updates the cache and may start a
// trace. When it has no outline yet, nothing is drawn, and the finished trace asks for a new
// paint.
void TransformOverlay::drawMarchingAnts(QPainter& painter) {
  const std::optional<QPainterPath> selection = selectionEdgePath(session_);
  if (!selection)
    return;
  const std::optional<QPainterPath> outline = antsPath(*selection);
  if (!outline)
    return;
  const QPainterPath inDevice = documentToDevice().map(*outline);
  // One view point wide; dash lengths and phase are in pen widths, so in view points.
  const double backing = backingOf(session_);
  // A solid white line under black dashes makes the gaps white, so the ants show on dark and light
  // pictures. The pattern repeats every 8 view points, so moving the phase by 8 gives the same
  // image.
  painter.strokePath(inDevice, QPen(Qt::white, backing));
  QPen dashes(Qt::black, backing, Qt::CustomDashLine, Qt::FlatCap);
  dashes.setDashPattern({4, 4});
  dashes.setDashOffset(antsPhase_);
  painter.strokePath(inDevice, dashes);
}

void TransformOverlay::drawLassoDraft(QPainter& painter) const {
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (!draft || !session_.document())
    return;
  const QTransform toDevice = documentToDevice();
  QList<QPointF> points;
  for (const QPointF point : draft->points)
    points.append(toDevice.map(point));
  // The polygon's loose segment follows the pointer. The cursor is added to the local list only,
  // so the draft's own points stay as they were clicked.
  if (draft->kind == LassoKind::polygonal && draft->cursor)
    points.append(toDevice.map(*draft->cursor));
  if (points.isEmpty())
    return;
  QPainterPath outline;
  if (draft->kind == LassoKind::ellipse && points.size() == 4) {
    QRectF box(points[0], points[0]);
    for (const QPointF point : points)
      box = box.united(QRectF(point, point));
    outline.addEllipse(box);
  } else {
    outline.moveTo(points[0]);
    for (qsizetype i = 1; i < points.size(); ++i)
      outline.lineTo(points[i]);
    // Only the rectangle is closed here; freehand and polygonal drafts stay open while they are
    // being drawn.
    if (draft->kind == LassoKind::rectangle)
      outline.closeSubpath();
  }
  const double backing = backingOf(session_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  alignToPixels(painter, backing);
  painter.strokePath(outline, QPen(greyAlpha(0, 0.8), 2 * backing));
  painter.strokePath(outline, QPen(Qt::white, backing));
  if (draft->kind == LassoKind::polygonal) {
    // Where a click closes the polygon.
    const double side = 8 * backing;
    painter.setPen(QPen(Qt::black, backing));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(points[0] - QPointF(side, side) / 2, QSizeF(side, side)));
  }
  painter.restore();
}

void TransformOverlay::drawCameraRawGuides(QPainter& painter) const {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  // The guides show only while the edit is in its guide drawing mode, not for the whole Camera Raw
  // edit.
  if (!edit || edit->kind != FilterKind::cameraRaw || !edit->drawingCameraRawGeometryGuide)
    return;
  const double w = edit->previewSource.width();
  const double h = edit->previewSource.height();
  if (w <= 0 || h <= 0)
    return;
  // Guides are kept in unit coordinates of the preview source.
  const QTransform toDevice = edit->previewMapping * documentToDevice();
  // A unit point is first scaled to preview pixels, then mapped to the document and on to the
  // device: (0.5, 0.5) in an 800 × 600 preview is (400, 300) before the mapping. An empty preview
  // has returned above, as it gives no size to scale by.
  const auto device = [&](double x, double y) { return toDevice.map(QPointF(x * w, y * h)); };
  QPainterPath stored;
  for (const CameraRawGeometryGuide& guide : edit->settings.cameraRaw.geometry.guides) {
    stored.moveTo(device(guide.startX, guide.startY));
    stored.lineTo(device(guide.endX, guide.endY));
  }
  QPainterPath drawing;
  if (const std::optional<CameraRawGuideDraft>& draft = edit->cameraRawGuideDraft) {
    drawing.moveTo(device(draft->start.x(), draft->start.y()));
    drawing.lineTo(device(draft->end.x(), draft->end.y()));
  }
  const double backing = backingOf(session_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Stored guides are yellow and the one being dragged is white and painted last, so it stays
  // visible where they cross. Without a draft its path is empty and strokes nothing.
  for (const auto& [path, ink] :
       {std::pair{&stored, QColor(255, 214, 10)}, {&drawing, QColor(Qt::white)}}) {
    painter.strokePath(*path, QPen(greyAlpha(0, 0.7), 3 * backing, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(*path, QPen(ink, 1.5 * backing, Qt::SolidLine, Qt::RoundCap));
  }
  painter.restore();
}

void TransformOverlay::drawSnapLines(QPainter& painter) const {
  const TransformController::SnapLines& snaps = session_.transform().snapGuides;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || (snaps.xs.isEmpty() && snaps.ys.isEmpty()))
    return;
  const QTransform toDevice = documentToDevice();
  // Snap lines span the canvas only.
  QPainterPath lines;
  // Snap positions are document coordinates, mapped at both ends of the canvas. Either list may be
  // empty, in which case only the other direction is drawn.
  for (const double x : snaps.xs) {
    lines.moveTo(toDevice.map(QPointF(x, 0)));
    lines.lineTo(toDevice.map(QPointF(x, document->height)));
  }
  for (const double y : snaps.ys) {
    lines.moveTo(toDevice.map(QPointF(0, y)));
    lines.lineTo(toDevice.map(QPointF(document->width, y)));
  }
  painter.strokePath(lines, QPen(palette().color(QPalette::Highlight), backingOf(session_)));
}

} // namespace velmora
