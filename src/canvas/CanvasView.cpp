#include "canvas/CanvasView.h"

#include "canvas/AdjustmentCache.h"
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/CanvasLinesOverlay.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasRulerView.h"
#include "canvas/ExactAdjustments.h"
#include "canvas/InlineTextEditor.h"
#include "canvas/LayerAutoSelect.h"
#include "canvas/SampleRingOverlay.h"
#include "canvas/TransformOverlay.h"
#include "canvas/live/LiveStrokeSurface.h"
#include "canvas/live/TextDraftEffects.h"
#include "io/cmyk/CMYK.h"
#include "kernels/adjust/ColorCube.h"
#include "kernels/rows/RowBands.h"
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "render/composite/ScaledPictureCache.h"
#include "render/paint/BrushStroke.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QCursor>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTabletEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

/// Greys of the canvas, as white levels.
static QColor grey(double white, double alpha = 1) {
  return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white),
                          static_cast<float>(white), static_cast<float>(alpha));
}

/// The most tiles kept; beyond it the tiles outside the view are dropped.
static constexpr qsizetype tileBudget = 384;
/// The side of a checkerboard square, in view points.
static constexpr double checkerSide = 10;
/// How far one line of a wheel pans, in view points.
static constexpr double wheelLineStep = 12;
/// The interval of the marching ants' steps.
static constexpr int antsInterval = 120;
/// Changed regions whose composite at the view's scale holds up to this many
/// pixels are drawn again in place; larger ones make the whole picture anew.
static constexpr double largestRegionInPlace = 1'000'000;

/// The selection mode held keys choose: subtract with Alt, add with Shift.
static std::optional<SelectionMode> heldSelectionModeOf(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier)
    return SelectionMode::subtract;
  if (modifiers & Qt::ShiftModifier)
    return SelectionMode::add;
  return std::nullopt;
}

/// Tiles made on the pool, with the request they answer.
struct CanvasView::ComposedPicture {
  QHash<QPoint, QImage> tiles;
  double zoom = 0;
  std::uint64_t generation = 0;
  QUuid documentID;
  bool failed = false;
};

/// What a composite on the pool draws from.
struct CanvasView::CompositeInputs {
  CanvasDocument document;
  CompositeDisplay display;
  CanvasDrafts drafts;
  double zoom = 0;
  CanvasCaches caches;
  /// Keep the caches the caches point at alive while the composite runs.
  std::shared_ptr<AdjustmentCache> keep;
  std::shared_ptr<ScaledPictureCache> keepPictures;
  QByteArray cube;
  std::optional<ImageLayer> alone;

  /// The zoomed rectangle `area` composited, the proof over it; null when
  /// it cannot be made.
  QImage compose(QRect area) const;
};

/// The proof table of a viewport's state: the warning cube with both soft
/// proof and gamut warning on, the proof cube with proofing alone, the
/// marked cube with the warning alone; empty when neither is on, no
/// profile is set or its tables cannot be made.
static QByteArray proofCubeOf(const ViewportController& viewport) {
  const bool proof = viewport.proofsColors();
  const bool warning = viewport.showsGamutWarning();
  if ((!proof && !warning) || !viewport.proofProfile())
    return {};
  const std::optional<CMYK::ProofLookups> lookups = CMYK::proofLookups(*viewport.proofProfile());
  if (!lookups)
    return {};
  const QByteArray& cube = proof && warning ? lookups->warning
                           : proof          ? lookups->proof
                                            : lookups->marked;
  return cube.size() == CMYK::cubeBytes ? cube : QByteArray();
}

/// Lays the part of `picture` (the zoomed rectangle `area`) that shows the
/// page of a document of `documentSize` at `zoom` over white paper and
/// through the proof table `cube`.
static void proofRegion(QImage& picture, QRect area, double zoom, QSize documentSize,
                        const QByteArray& cube) {
  const QRect page(0, 0, static_cast<int>(std::lround(documentSize.width() * zoom)),
                   static_cast<int>(std::lround(documentSize.height() * zoom)));
  const QRect inside = page & area;
  if (inside.isEmpty() || picture.size() != area.size())
    return;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.bytesPerLine());
  std::uint8_t* at = picture.bits() + static_cast<std::size_t>(inside.y() - area.y()) * rowBytes +
                     static_cast<std::size_t>(inside.x() - area.x()) * 4;
  mapOverWhiteThroughCube(at, rowBytes, inside.width(), inside.height(),
                          reinterpret_cast<const float*>(cube.constData()), CMYK::cubeDimension);
}

/// Every pixel of the 32-bit `image` is opaque.
static bool isOpaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QRgb all = 0xff000000u;
    for (int x = 0; x < image.width(); ++x)
      all &= row[x];
    if ((all & 0xff000000u) != 0xff000000u)
      return false;
  }
  return true;
}

/// A tile in the window's own format, drawn without a conversion on every
/// frame: opaque RGB32 when every pixel is opaque (copied to the screen as
/// it is, with nothing drawn beneath it), else premultiplied ARGB32.
static QImage shownTile(QImage tile) {
  tile.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (isOpaque(tile))
    tile.reinterpretAsFormat(QImage::Format_RGB32);
  return tile;
}

/// The tile covers its whole square with opaque pixels.
static bool isOpaqueTile(const QImage& tile) {
  return tile.format() == QImage::Format_RGB32;
}

/// Cuts `picture` of the zoomed rectangle `area` (whole tiles) into tiles.
static QHash<QPoint, QImage> cutTiles(const QImage& picture, QRect area, int side) {
  QHash<QPoint, QImage> tiles;
  for (int y = 0; y < area.height(); y += side)
    for (int x = 0; x < area.width(); x += side)
      tiles.insert(QPoint((area.x() + x) / side, (area.y() + y) / side),
                   shownTile(picture.copy(x, y, side, side)));
  return tiles;
}

/// The document pixel that the device pixel `at` of a view at `zoom`
/// shows, when the view shows whole document pixels (zoom 1, or 2 and up,
/// where each device pixel shows the document pixel under its centre).
static int documentIndexAt(int at, double zoom) {
  return static_cast<int>(std::floor((at + 0.5) / zoom));
}

/// The first device pixel of a view at `zoom` (1, or 2 and up) that shows
/// the document pixel `index`.
static int deviceIndexOf(int index, double zoom) {
  int at = static_cast<int>(std::ceil(index * zoom - 0.5));
  while (documentIndexAt(at, zoom) < index)
    ++at;
  while (documentIndexAt(at - 1, zoom) >= index)
    --at;
  return at;
}

/// `at` divided by the tile side, rounded down.
static int tileIndexOf(int at) {
  return static_cast<int>(std::floor(static_cast<double>(at) / CanvasView::tileSide));
}

/// Where the pixels of a tile of one view come from in the tiles of a view
/// at another zoom: both show whole document pixels, so each pixel is the
/// same document pixel's composite. For each of the tile's columns and rows,
/// the device column or row of the other view; -1 beyond the document.
struct TileMapping {
  std::vector<int> columns;
  std::vector<int> rows;
};

/// The device pixels of one axis of tile `index` of a view at `zoom`, in a
/// view at `sourceZoom`, over a document `length` pixels long.
static std::vector<int> axisMapping(int index, double zoom, double sourceZoom, int length) {
  std::vector<int> mapped(std::size_t(CanvasView::tileSide), -1);
  for (int i = 0; i < CanvasView::tileSide; ++i) {
    const int pixel = documentIndexAt(index * CanvasView::tileSide + i, zoom);
    if (pixel >= 0 && pixel < length)
      mapped[std::size_t(i)] = deviceIndexOf(pixel, sourceZoom);
  }
  return mapped;
}

/// The tiles of `source` (at `sourceZoom`) hold every pixel tile `key` of a
/// view at `zoom` over a document of `documentSize` shows: how to copy them;
/// none when one is missing or could not be drawn.
static std::optional<TileMapping> mappingFrom(const QHash<QPoint, QImage>& source,
                                              double sourceZoom, QPoint key, double zoom,
                                              QSize documentSize) {
  TileMapping mapping{axisMapping(key.x(), zoom, sourceZoom, documentSize.width()),
                      axisMapping(key.y(), zoom, sourceZoom, documentSize.height())};
  const auto span = [](const std::vector<int>& mapped) {
    int first = -1, last = -1;
    for (const int at : mapped)
      if (at >= 0) {
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, at);
      }
    return std::pair{first, last};
  };
  const auto [left, right] = span(mapping.columns);
  const auto [top, bottom] = span(mapping.rows);
  if (left < 0 || top < 0)
    return mapping;
  for (int row = tileIndexOf(top); row <= tileIndexOf(bottom); ++row)
    for (int column = tileIndexOf(left); column <= tileIndexOf(right); ++column) {
      const auto tile = source.constFind(QPoint(column, row));
      if (tile == source.constEnd() || tile->isNull())
        return std::nullopt;
    }
  return mapping;
}

/// Copies a tile's pixels out of the tiles of `source` as `mapping` says,
/// transparent beyond the document; null when it cannot be allocated.
static QImage copiedTile(const QHash<QPoint, QImage>& source, const TileMapping& mapping) {
  constexpr int side = CanvasView::tileSide;
  QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
  if (tile.isNull())
    return {};
  tile.fill(Qt::transparent);
  // The columns inside the document are one run; each reads one source
  // tile column (its slot) at an offset.
  int first = side, last = -1;
  for (int x = 0; x < side; ++x)
    if (mapping.columns[std::size_t(x)] >= 0) {
      first = std::min(first, x);
      last = x;
    }
  if (first > last)
    return shownTile(std::move(tile));
  const int firstTileColumn = tileIndexOf(mapping.columns[std::size_t(first)]);
  const int lastTileColumn = tileIndexOf(mapping.columns[std::size_t(last)]);
  std::vector<int> slot(static_cast<std::size_t>(side));
  std::vector<int> offset(static_cast<std::size_t>(side));
  for (int x = first; x <= last; ++x) {
    const int column = mapping.columns[std::size_t(x)];
    const int tileColumn = tileIndexOf(column);
    slot[std::size_t(x)] = tileColumn - firstTileColumn;
    offset[std::size_t(x)] = column - tileColumn * side;
  }
  std::vector<const QRgb*> from(std::size_t(lastTileColumn - firstTileColumn + 1));
  for (int y = 0; y < side; ++y) {
    const int sourceRow = mapping.rows[std::size_t(y)];
    if (sourceRow < 0)
      continue;
    const int tileRow = tileIndexOf(sourceRow);
    // Both 32-bit layouts keep a pixel in the same four bytes.
    for (std::size_t k = 0; k < from.size(); ++k)
      from[k] =
          reinterpret_cast<const QRgb*>(source.constFind(QPoint(firstTileColumn + int(k), tileRow))
                                            ->constScanLine(sourceRow - tileRow * side));
    auto* to = reinterpret_cast<QRgb*>(tile.scanLine(y));
    for (int x = first; x <= last; ++x)
      to[x] = from[std::size_t(slot[std::size_t(x)])][offset[std::size_t(x)]];
  }
  return shownTile(std::move(tile));
}

QImage CanvasView::CompositeInputs::compose(QRect area) const {
  QImage picture = alone ? drawMaskAloneRegion(document, *alone, area, zoom, display, &drafts)
                         : drawViewRegion(document, area, zoom, display, &drafts, &caches);
  if (!picture.isNull() && !cube.isEmpty())
    proofRegion(picture, area, zoom, QSize(document.width, document.height), cube);
  return picture;
}

CanvasView::CanvasView(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), adjustmentCache_(std::make_shared<AdjustmentCache>()),
      pictureCache_(std::make_shared<ScaledPictureCache>()), exact_(new ExactAdjustments(this)),
      strokeSurface_(std::make_unique<LiveStrokeSurface>()),
      textEffects_(std::make_unique<TextDraftEffects>()) {
  caches_.adjustments = adjustmentCache_.get();
  caches_.pictures = pictureCache_.get();
  exact_->setDocumentSource([this] { return session_.document(); });
  // A new exact render changes the picture without a change of the session.
  connect(exact_, &ExactAdjustments::rendered, this, [this] {
    updateCaches();
    if (displayedState_)
      requestComposite(*displayedState_);
  });
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("editorCanvas"));
  setAccessibleName(localized("Canvas"));
  setMinimumSize(64, 64);
  lines_ = new CanvasLinesOverlay(this);
  lines_->drawLines = [this](QPainter& painter, QRect dirty) { drawLines(painter, dirty); };
  transformOverlay_ = new TransformOverlay(session_, this);
  brushCursor_ = new BrushCursorOverlay(this);
  sampleRing_ = new SampleRingOverlay(this);
  pointer_ = std::make_unique<CanvasPointer>(*this);

  ViewportController& viewport = session_.viewport();
  viewport.refreshCanvasPreview = [view = QPointer<CanvasView>(this)] {
    if (!view)
      return;
    view->refreshFromSession();
    view->repaint();
  };
  const auto refresh = [this] { refreshFromSession(); };
  connect(&session_, &EditorSession::documentChanged, this, refresh);
  connect(&viewport, &ViewportController::viewportChanged, this, refresh);
  connect(&viewport, &ViewportController::brushRevisionChanged, this, refresh);
  connect(&viewport, &ViewportController::showsPixelGridChanged, this, refresh);
  connect(&viewport, &ViewportController::canvasOnlyChanged, this, [this] { update(); });
  connect(&session_.gifTimelines(), &GIFTimelineController::gifTimelinesByLayerIDChanged, this,
          refresh);
  connect(&session_.opacityBlend(), &OpacityBlendController::blendPreviewChanged, this, refresh);
  connect(&session_.transform(), &TransformController::transformEditChanged, this, refresh);
  connect(&session_.transform(), &TransformController::cropRectChanged, this, refresh);
  ToolSettingsController& tools = session_.toolSettings();
  for (const auto signal :
       {&ToolSettingsController::toolChanged, &ToolSettingsController::cloneSourceChanged,
        &ToolSettingsController::hueSampleModeChanged, &ToolSettingsController::hueTargetingChanged,
        &ToolSettingsController::marqueeKindChanged, &ToolSettingsController::lassoKindChanged,
        &ToolSettingsController::wandModeChanged,
        &ToolSettingsController::selectionModeChoiceChanged,
        &ToolSettingsController::heldSelectionModeChanged,
        // The brush outline, and the shape draft's colour and line width.
        &ToolSettingsController::brushSettingsChanged,
        &ToolSettingsController::shapeLineWidthChanged})
    connect(&tools, signal, this, refresh);
  connect(&session_.selectionEdits(), &SelectionEditController::hiddenSelectionEdgesChanged, this,
          refresh);
  connect(&session_.selectionEdits(), &SelectionEditController::colorRangeChanged, this, refresh);
  // The pipette shows the Color Range edit's mode, held or chosen.
  connect(&session_.selectionEdits(), &SelectionEditController::colorRangeChanged, this, [this] {
    if (const std::shared_ptr<ColorRangeEdit>& edit = session_.selectionEdits().colorRange()) {
      connect(edit.get(), &ColorRangeEdit::heldChanged, this, &CanvasView::resetCursor);
      connect(edit.get(), &ColorRangeEdit::sampleModeChanged, this, &CanvasView::resetCursor);
    }
  });
  // What the overlay draws: guides, the grid, the transform box, the lasso being drawn.
  connect(&session_.transform(), &TransformController::guideDragChanged, this, refresh);
  connect(&session_.layerSelection(), &LayerSelectionController::selectedLayerIDsChanged, this,
          refresh);
  connect(&session_.layerSelection(), &LayerSelectionController::isMaskSelectedChanged, this,
          refresh);
  // The mask viewed alone replaces the whole picture.
  connect(&session_.layerSelection(), &LayerSelectionController::viewsMaskAloneChanged, this,
          refresh);
  for (const auto signal :
       {&ToolSettingsController::showsGridChanged, &ToolSettingsController::layoutGridChanged,
        &ToolSettingsController::gridAppearanceChanged, &ToolSettingsController::guidesOnChanged,
        &ToolSettingsController::extrasHideGuidesChanged,
        &ToolSettingsController::showsTransformControlsChanged})
    connect(&tools, signal, this, refresh);
  connect(&session_.selectionEdits(), &SelectionEditController::lassoDraftChanged,
          transformOverlay_, qOverload<>(&QWidget::update));
  connect(&session_.colorPicking(), &ColorPickerController::colorPickerChanged, this, refresh);
  // The open filter's points drawn over the picture.
  connect(&session_.adjustmentEdits(), &AdjustmentEditController::filterEditChanged, this, refresh);
  // The drafts drawn over the layers: strokes advance the brush revision.
  connect(&session_.textDrafts(), &TextDraftController::textDraftChanged, this, refresh);
  connect(&session_.textDrafts(), &TextDraftController::shapeDraftChanged, this, refresh);
  connect(&session_.layerSelection(), &LayerSelectionController::activeLayerIDChanged, this,
          refresh);
  connect(&viewport, &ViewportController::canvasFocusRequestChanged, this, [this] {
    const int request = session_.viewport().canvasFocusRequest();
    if (request == lastFocusRequest_)
      return;
    lastFocusRequest_ = request;
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && !QApplication::activeModalWidget())
        setFocus(Qt::OtherFocusReason);
    });
  });
  lastFocusRequest_ = viewport.canvasFocusRequest();
  refreshFromSession();
}

CanvasView::~CanvasView() = default;

void CanvasView::refreshFromSession() {
  const bool hadDocument = displayedDocument_;
  refreshPicture();
  const bool hasDocument = session_.document().has_value();
  displayedDocument_ = hasDocument;
  const NavigationTool tool = session_.toolSettings().tool();
  bool trackingChanged = hadDocument != hasDocument || displayedTool_ != tool;
  displayedTool_ = tool;
  const bool picking = isSampling();
  const bool targeting = session_.toolSettings().hueTargeting();
  if (picking != displayedPicking_ || targeting != displayedTargeting_) {
    displayedPicking_ = picking;
    displayedTargeting_ = targeting;
    trackingChanged = true;
    // The sampling gesture ends with the state that began it.
    endColorSample();
  }
  if (trackingChanged)
    updateHoverTracking();
  resetCursor();
  updateBrushCursor();
  updateMarchingAnts();
  // A changed outline is drawn again where it was and where it is.
  std::optional<QPainterPath> antsPath = TransformOverlay::selectionEdgePath(session_);
  const QRect ants = transformOverlay_->antsRect();
  const bool samePath = antsPath.has_value() == antsPath_.has_value() &&
                        (!antsPath || pathsIdentical(*antsPath, *antsPath_));
  if (ants != antsRect_ || !samePath) {
    transformOverlay_->update(antsRect_);
    transformOverlay_->update(ants);
    antsRect_ = ants;
    antsPath_ = std::move(antsPath);
  }
  // The grid, guides, crop frame and transform box are drawn again when they change.
  TransformOverlay::Extras extras = transformOverlay_->extras();
  if (extras != overlayExtras_) {
    transformOverlay_->update();
    overlayExtras_ = std::move(extras);
  }
  redrawRulers();
  syncInlineTextEditor();
}

/// `now` and `before` differ in their drafts alone.
static bool samePictureBut(const CanvasDisplayState& now, const CanvasDisplayState& before) {
  CanvasDisplayState probe = now;
  probe.drafts = before.drafts;
  return probe == before;
}

/// The zoomed rectangle whose tiles a change of the document rectangle
/// `region` reaches at `zoom`: reduced tiles resample a few pixels around
/// each of theirs.
static QRectF zoomedReach(QRect region, double zoom) {
  return QRectF(region.x() * zoom, region.y() * zoom, region.width() * zoom, region.height() * zoom)
      .adjusted(-16, -16, 16, 16);
}

void CanvasView::refreshPicture() {
  // A finished stroke hands its live effects to the previews before they are asked.
  if (strokeSurface_->surface())
    draftsNow();
  requestEffectsPreviews(session_, [view = QPointer<CanvasView>(this)] {
    if (view)
      view->refreshPicture();
  });
  CanvasDisplayState state = CanvasDisplayState::of(session_);
  const bool proofChanged = updateCaches();
  if (!proofChanged && displayedState_ && *displayedState_ == state)
    return;
  const bool sameView = displayedState_ && displayedState_->viewport == state.viewport &&
                        displayedState_->pixelGrid == state.pixelGrid;
  if (proofChanged && state.documentID) {
    tiles_.clear();
    staleTiles_.clear();
    sourceTiles_.clear();
    ++tileGeneration_;
    requestComposite(state);
  } else if (displayedState_ && displayedState_->hasSamePicture(state)) {
    update();
    // A pan or zoom uncovers tiles: they are composited on the pool.
    displayedState_ = std::move(state);
    fillTiles();
    return;
  } else {
    std::optional<QRectF> region;
    if (displayedState_ && !pictureStale_ && pictureDocumentID_ && state.size)
      region = state.changedRegion(*displayedState_);
    const QRect pixels =
        region ? region->toAlignedRect() & QRect(QPoint(0, 0), *state.size) : QRect();
    const double scale = compositeScaleAt(state.viewport.zoom);
    if (!region || static_cast<double>(pixels.width()) * pixels.height() * scale * scale >
                       largestRegionInPlace) {
      requestComposite(state);
    } else if (sameView && !filling_ && !compositing_ &&
               state.drafts.isRetypedText(displayedState_->drafts) &&
               samePictureBut(state, *displayedState_)) {
      // Typing: the changed pixels are composited again and laid into the
      // tiles, which keep showing the rest.
      displayedState_ = std::move(state);
      patchTiles(pixels);
      return;
    } else {
      // The tiles it touches are composited again on the pool.
      dropTiles(pixels);
      if (sameView && !pixels.isEmpty())
        update(viewRectOf(pixels).adjusted(-8, -8, 8, 8));
      else if (!sameView)
        update();
      displayedState_ = std::move(state);
      fillTiles();
      return;
    }
  }
  displayedState_ = std::move(state);
}

bool CanvasView::updateCaches() {
  QByteArray cube = proofCubeOf(session_.viewport());
  const bool proofChanged =
      cube.size() != proofCube_.size() ||
      (!cube.isEmpty() && cube.constData() != proofCube_.constData() && cube != proofCube_);
  proofCube_ = std::move(cube);
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document) {
    caches_.signature = {};
    caches_.exact.clear();
    adjustmentCache_->prune({});
    pictureCache_->clear();
    return proofChanged;
  }
  const CompositeDisplay display = compositeDisplayOf(session_);
  const CanvasDrafts drafts = draftsNow();
  CompositeSignature signature = CompositeSignature::of(*document, 1, display, &drafts);
  exact_->request(*document, signature, display);
  caches_.exact = exact_->current();
  // The marker tells a composite with an exact render from a live one.
  for (auto it = caches_.exact.constBegin(); it != caches_.exact.constEnd(); ++it) {
    QStringList& entries = signature.layers[it.key()];
    if (!entries.isEmpty() && entries.back() == QLatin1String("live"))
      entries.back() = QStringLiteral("exact");
  }
  // Only the adjustment layers drawn, with nothing transient beneath, keep theirs.
  QSet<QUuid> keeping;
  QStringList beneath;
  for (const QUuid& id : signature.order) {
    beneath += signature.layers.value(id);
    if (CompositeSignature::isTransient(beneath))
      break;
    keeping.insert(id);
  }
  adjustmentCache_->prune(keeping);
  caches_.signature = std::move(signature);
  return proofChanged;
}

CanvasDrafts CanvasView::draftsNow() const {
  CanvasDrafts drafts = CanvasDrafts::of(session_);
  strokeSurface_->update(drafts, session_);
  textEffects_->update(drafts, session_);
  return drafts;
}

void CanvasView::requestComposite(const CanvasDisplayState& state) {
  pictureStale_ = true;
  ++pictureGeneration_;
  sourceTiles_.clear();
  // The picture of another document is not shown while this one is made,
  // and the pictures of its layers are let go.
  if (!state.documentID || pictureDocumentID_ != state.documentID) {
    if (pictureDocumentID_)
      pictureCache_->clear();
    pictureDocumentID_.reset();
    tiles_.clear();
    staleTiles_.clear();
    ++tileGeneration_;
  }
  update();
  startComposite();
}

QRect CanvasView::visibleTiles() const {
  const double scale = std::max(session_.viewport().viewport().backingScale, 1.0);
  const QRect bounds = QRectF(QPointF(0, 0), QSizeF(size()) * scale).toAlignedRect();
  const QRect zoomed = bounds.translated(-documentOriginInDevicePixels());
  const auto down = [](int at) {
    return static_cast<int>(std::floor(static_cast<double>(at) / tileSide)) * tileSide;
  };
  const QPoint first(down(zoomed.left()), down(zoomed.top()));
  const QPoint last(down(zoomed.right()) + tileSide - 1, down(zoomed.bottom()) + tileSide - 1);
  // Only tiles that show some of the document.
  const double zoom = session_.viewport().viewport().zoom;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || !(zoom > 0))
    return {};
  const QRect page(0, 0, static_cast<int>(std::ceil(document->width * zoom)),
                   static_cast<int>(std::ceil(document->height * zoom)));
  const QRect shown = page & QRect(first, last);
  if (shown.isEmpty())
    return {};
  return QRect(QPoint(down(shown.left()), down(shown.top())),
               QPoint(down(shown.right()) + tileSide - 1, down(shown.bottom()) + tileSide - 1));
}

CanvasView::CompositeInputs CanvasView::compositeInputs() const {
  return {*session_.document(),
          compositeDisplayOf(session_),
          draftsNow(),
          session_.viewport().viewport().zoom,
          caches_,
          adjustmentCache_,
          pictureCache_,
          proofCube_,
          session_.pixelCommit().maskAloneImage()};
}

void CanvasView::startComposite() {
  if (compositing_)
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document) {
    pictureDocumentID_.reset();
    tiles_.clear();
    staleTiles_.clear();
    sourceTiles_.clear();
    ++tileGeneration_;
    pictureStale_ = false;
    return;
  }
  compositing_ = true;
  // The watcher belongs to the view: its result is dropped if the view goes first.
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    compositeFinished(composed);
  });
  watcher->setFuture(
      runOnPool(*QThreadPool::globalInstance(), [inputs = compositeInputs(), area = visibleTiles(),
                                                 generation = pictureGeneration_] {
        ComposedPicture composed;
        composed.generation = generation;
        composed.documentID = inputs.document.id;
        composed.zoom = inputs.zoom;
        if (area.isEmpty())
          return composed;
        try {
          const QImage picture = inputs.compose(area);
          if (picture.isNull()) {
            composed.failed = true;
            return composed;
          }
          composed.tiles = cutTiles(picture, area, tileSide);
        } catch (...) {
          // Tiles that cannot be made are composited again on their own.
          composed.failed = true;
        }
        return composed;
      }));
}

void CanvasView::compositeFinished(ComposedPicture& composed) {
  compositing_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  const bool latest = composed.generation == pictureGeneration_;
  // A superseded picture of the same document is still newer than the one shown.
  const bool fits = document && document->id == composed.documentID;
  if (latest || fits) {
    staleTiles_.clear();
    sourceTiles_.clear();
    if (composed.zoom == session_.viewport().viewport().zoom)
      tiles_ = std::move(composed.tiles);
    else
      tiles_.clear();
    ++tileGeneration_;
    tileZoom_ = session_.viewport().viewport().zoom;
    pictureDocumentID_ = composed.documentID;
    update();
  }
  if (latest) {
    pictureStale_ = false;
    // The view may have moved meanwhile.
    fillTiles();
  } else {
    startComposite();
  }
}

void CanvasView::keepTilesOfZoom(double zoom) {
  if (tileZoom_ == zoom)
    return;
  // Tiles of the picture shown that show whole document pixels stay at hand
  // for the next zoom that does.
  if (!pictureStale_ && !tiles_.isEmpty() && tileZoom_ > 0 && compositeScaleAt(tileZoom_) == 1) {
    sourceTiles_ = std::move(tiles_);
    sourceZoom_ = tileZoom_;
  }
  tiles_.clear();
  staleTiles_.clear();
  ++tileGeneration_;
  tileZoom_ = zoom;
}

void CanvasView::fillTiles() {
  if (filling_ || compositing_)
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || pictureDocumentID_ != document->id)
    return;
  const double zoom = session_.viewport().viewport().zoom;
  keepTilesOfZoom(zoom);
  const QRect area = visibleTiles();
  if (area.isEmpty())
    return;
  // Missing tiles whose pixels the tiles of another zoom hold are copied
  // from them first; the rest are composited once those are shown.
  QHash<QPoint, TileMapping> copied;
  if (!sourceTiles_.isEmpty() && sourceZoom_ != zoom && compositeScaleAt(zoom) == 1) {
    const QSize documentSize(document->width, document->height);
    for (int row = area.top() / tileSide; row <= area.bottom() / tileSide; ++row)
      for (int column = area.left() / tileSide; column <= area.right() / tileSide; ++column)
        if (!tiles_.contains({column, row}))
          if (std::optional<TileMapping> mapping =
                  mappingFrom(sourceTiles_, sourceZoom_, {column, row}, zoom, documentSize))
            copied.insert({column, row}, std::move(*mapping));
  }
  // The missing tiles of each row are composited together.
  QList<QRect> rows;
  for (int row = area.top() / tileSide; row <= area.bottom() / tileSide && copied.isEmpty();
       ++row) {
    int first = area.right() / tileSide + 1;
    int last = area.left() / tileSide - 1;
    for (int column = area.left() / tileSide; column <= area.right() / tileSide; ++column)
      if (!tiles_.contains({column, row})) {
        first = std::min(first, column);
        last = std::max(last, column);
      }
    if (first <= last)
      rows.append(QRect(first * tileSide, row * tileSide, (last - first + 1) * tileSide, tileSide));
  }
  if (rows.isEmpty() && copied.isEmpty())
    return;
  filling_ = true;
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    tilesFilled(composed);
  });
  watcher->setFuture(runOnPool(*QThreadPool::globalInstance(), [inputs = compositeInputs(), rows,
                                                                copied, source = sourceTiles_,
                                                                generation = tileGeneration_] {
    ComposedPicture composed;
    composed.generation = generation;
    composed.documentID = inputs.document.id;
    composed.zoom = inputs.zoom;
    // One band a tile; a tile that cannot be made says so.
    const QList<QPoint> keys = copied.keys();
    std::vector<QImage> made(std::size_t(keys.size()));
    try {
      forEachBand(std::size_t(keys.size()), int(keys.size()),
                  [&](int, std::size_t first, std::size_t end) {
                    for (std::size_t i = first; i < end; ++i)
                      made[i] = copiedTile(source, *copied.constFind(keys[qsizetype(i)]));
                  });
    } catch (...) {
      made.assign(made.size(), QImage());
    }
    for (qsizetype i = 0; i < keys.size(); ++i)
      composed.tiles.insert(keys[i], std::move(made[std::size_t(i)]));
    for (const QRect& missing : rows) {
      QImage picture;
      try {
        picture = inputs.compose(missing);
      } catch (...) {
        picture = QImage();
      }
      if (picture.isNull()) {
        // A part that cannot be drawn says so.
        for (int x = 0; x < missing.width(); x += tileSide)
          composed.tiles.insert(QPoint((missing.x() + x) / tileSide, missing.y() / tileSide),
                                QImage());
        continue;
      }
      composed.tiles.insert(cutTiles(picture, missing, tileSide));
    }
    return composed;
  }));
}

void CanvasView::tilesFilled(ComposedPicture& composed) {
  filling_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  if (composed.generation == tileGeneration_ && composed.zoom == tileZoom_ && document &&
      document->id == composed.documentID && pictureDocumentID_ == composed.documentID) {
    for (auto it = composed.tiles.constBegin(); it != composed.tiles.constEnd(); ++it) {
      staleTiles_.remove(it.key());
      if (!tiles_.contains(it.key()))
        tiles_.insert(it.key(), *it);
    }
    update();
  }
  // What is still missing (the view moved, or the tiles were dropped meanwhile).
  fillTiles();
}

QRect CanvasView::viewRectOf(QRect documentRect) const {
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const double width = document ? document->width : 0;
  const double height = document ? document->height : 0;
  const QPointF topLeft = viewport.viewPoint(documentRect.topLeft(), width, height);
  const QPointF bottomRight =
      viewport.viewPoint(documentRect.bottomRight() + QPoint(1, 1), width, height);
  return QRectF(topLeft, bottomRight).toAlignedRect();
}

void CanvasView::scheduleViewportSync() {
  QTimer::singleShot(0, this, [this] { syncViewportToBounds(); });
}

void CanvasView::syncViewportToBounds() {
  const double scale = std::max(devicePixelRatioF(), 1.0);
  const QSizeF bounds = size();
  CanvasViewport viewport = session_.viewport().viewport();
  if (viewport.viewSize.width() == bounds.width() &&
      viewport.viewSize.height() == bounds.height() && viewport.backingScale == scale)
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  viewport.resize(document ? document->width : 0, document ? document->height : 0, !document,
                  bounds, scale);
  session_.viewport().setViewport(viewport);
  update();
}

QPoint CanvasView::documentOriginInDevicePixels() const {
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const double width = document ? document->width : 0;
  const double height = document ? document->height : 0;
  const QPointF origin = viewport.viewPoint({0, 0}, width, height);
  return {static_cast<int>(std::lround(origin.x() * viewport.backingScale)),
          static_cast<int>(std::lround(origin.y() * viewport.backingScale))};
}

void CanvasView::paintEvent(QPaintEvent* event) {
  const double scale = std::max(devicePixelRatioF(), 1.0);
  if (session_.viewport().viewport().backingScale != scale)
    scheduleViewportSync();
  QPainter painter(this);
  // Everything below is drawn in device pixels.
  painter.scale(1 / scale, 1 / scale);
  const QRect dirty =
      QRectF(event->rect().topLeft() * scale, event->rect().size() * scale).toAlignedRect();
  const QRect bounds = QRectF(QPointF(0, 0), QSizeF(size()) * scale).toAlignedRect();
  const QColor backdrop = session_.viewport().canvasOnly() ? QColor(Qt::black) : grey(0.105);

  const std::optional<CanvasDocument>& document = session_.document();
  // Until the composite of this document is ready, only the backdrop shows.
  if (!document || pictureDocumentID_ != document->id) {
    painter.fillRect(dirty, backdrop);
    return;
  }
  const CanvasViewport& viewport = session_.viewport().viewport();
  const double zoom = viewport.zoom;
  const QPoint origin = documentOriginInDevicePixels();
  const QRect documentPage(origin, QSize(static_cast<int>(std::lround(document->width * zoom)),
                                         static_cast<int>(std::lround(document->height * zoom))));
  // The page covers the crop rectangle too while one reaches beyond the document.
  QRect page = documentPage;
  if (const std::optional<QRectF> shown = renderBounds()) {
    const QRectF zoomed(shown->x() * zoom, shown->y() * zoom, shown->width() * zoom,
                        shown->height() * zoom);
    if (std::isfinite(zoomed.width()) && std::isfinite(zoomed.height()))
      page |= zoomed.translated(origin).toAlignedRect();
  }
  // The page's checkerboard covers its part of the view: the backdrop and
  // the shadow are drawn only around it.
  const QRect visible = page & bounds & dirty;
  const QRegion around = QRegion(dirty) - visible;
  for (const QRect& part : around)
    painter.fillRect(part, backdrop);
  if (visible.isEmpty())
    return;

  // The page's shadow: offset 3 points down, softened over 14 points.
  if (!around.isEmpty()) {
    painter.save();
    painter.setClipRegion(around);
    const QRectF shadow = QRectF(page).translated(0, 3 * scale);
    constexpr int shadowSteps = 7;
    for (int step = shadowSteps; step >= 1; --step) {
      const double spread = 14 * scale * step / shadowSteps;
      painter.fillRect(shadow.adjusted(-spread, -spread, spread, spread),
                       QColor(0, 0, 0, static_cast<int>(0.35 * 255 / shadowSteps)));
    }
    painter.restore();
  }

  painter.save();
  painter.setClipRect(visible);
  // The checkerboard: squares of 10 points from the page's top-left corner,
  // the lighter one first, as one patterned fill, wherever no opaque tile
  // covers the page.
  const double square = checkerSide * scale;
  if (checker_.isNull() || checkerScale_ != scale) {
    const int side = static_cast<int>(std::lround(2 * square));
    checker_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    checker_.fill(grey(0.3));
    QPainter pattern(&checker_);
    const QColor light = grey(0.35);
    pattern.fillRect(QRectF(0, 0, square, square), light);
    pattern.fillRect(QRectF(square, square, square, square), light);
    checkerScale_ = scale;
  }
  QBrush checker(checker_);
  checker.setTransform(QTransform::fromTranslate(page.left(), page.top()));
  for (const QRect& part : QRegion(visible) - opaqueTiles(documentPage & visible))
    painter.fillRect(part, checker);
  drawDocument(painter, documentPage & visible);
  painter.restore();

  painter.setPen(QPen(grey(1, 0.13), 1));
  painter.drawRect(QRectF(page).adjusted(0.5, 0.5, -0.5, -0.5));
  if (textBoxRect_)
    if (const std::optional<QTransform> toView = transformOverlay_->documentToViewTransform()) {
      // The type tool's rubber band, one view point wide.
      painter.save();
      painter.resetTransform();
      QPen band(palette().color(QPalette::Highlight), 1);
      painter.setPen(band);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(toView->mapRect(*textBoxRect_));
      painter.restore();
    }
  if (drawFailed_) {
    painter.setPen(grey(0.85));
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(font);
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextWordWrap,
                     localized("This part of the picture cannot be drawn."));
  }
}

QRegion CanvasView::opaqueTiles(QRect area) const {
  QRegion covered;
  if (area.isEmpty() || tileZoom_ != session_.viewport().viewport().zoom)
    return covered;
  const QPoint origin = documentOriginInDevicePixels();
  const QRect zoomed = area.translated(-origin);
  auto index = [](int zoomedCoordinate) {
    return static_cast<int>(std::floor(static_cast<double>(zoomedCoordinate) / tileSide));
  };
  for (int row = index(zoomed.top()); row <= index(zoomed.bottom()); ++row)
    for (int column = index(zoomed.left()); column <= index(zoomed.right()); ++column) {
      const QPoint key(column, row);
      const QImage* tile = nullptr;
      if (const auto kept = tiles_.constFind(key); kept != tiles_.constEnd())
        tile = &*kept;
      else if (const auto stale = staleTiles_.constFind(key); stale != staleTiles_.constEnd())
        tile = &*stale;
      if (tile && isOpaqueTile(*tile))
        covered +=
            QRect(origin + QPoint(column * tileSide, row * tileSide), QSize(tileSide, tileSide)) &
            area;
    }
  return covered;
}

void CanvasView::drawDocument(QPainter& painter, QRect area) {
  drawFailed_ = false;
  if (area.isEmpty())
    return;
  const double zoom = session_.viewport().viewport().zoom;
  keepTilesOfZoom(zoom);
  const QPoint origin = documentOriginInDevicePixels();
  const QRect zoomed = area.translated(-origin);
  auto index = [](int zoomedCoordinate) {
    return static_cast<int>(std::floor(static_cast<double>(zoomedCoordinate) / tileSide));
  };
  const int firstColumn = index(zoomed.left());
  const int lastColumn = index(zoomed.right());
  const int firstRow = index(zoomed.top());
  const int lastRow = index(zoomed.bottom());
  if (tiles_.size() > tileBudget) {
    const QRect kept(QPoint(firstColumn, firstRow), QPoint(lastColumn, lastRow));
    for (auto it = tiles_.begin(); it != tiles_.end();)
      it = kept.contains(it.key()) ? std::next(it) : tiles_.erase(it);
  }
  bool missing = false;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const auto tile = tiles_.constFind({column, row});
      if (tile == tiles_.constEnd()) {
        missing = true;
        // A dropped tile shows its old picture until the new one arrives.
        if (const auto stale = staleTiles_.constFind({column, row});
            stale != staleTiles_.constEnd())
          painter.drawImage(origin + QPoint(column * tileSide, row * tileSide), *stale);
        continue;
      }
      if (tile->isNull()) {
        drawFailed_ = true;
        continue;
      }
      painter.drawImage(origin + QPoint(column * tileSide, row * tileSide), *tile);
    }
  // Missing tiles are composited on the pool, never while painting.
  if (missing)
    fillTiles();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QWidget* overlay : {static_cast<QWidget*>(lines_), static_cast<QWidget*>(transformOverlay_),
                           static_cast<QWidget*>(brushCursor_)})
    overlay->setGeometry(rect());
  scheduleViewportSync();
}

void CanvasView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  scheduleViewportSync();
  updateMarchingAnts();
}

void CanvasView::hideEvent(QHideEvent* event) {
  abandonTransientState();
  QWidget::hideEvent(event);
  updateMarchingAnts();
}

void CanvasView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ScreenChangeInternal)
    scheduleViewportSync();
}

void CanvasView::panBy(QPointF offset) {
  CanvasViewport viewport = session_.viewport().viewport();
  viewport.pan += QSizeF(offset.x(), offset.y());
  viewport.followsFit = false;
  session_.viewport().setViewport(viewport);
}

bool CanvasView::navigationBlocked() const {
  return session_.transform().guideDrag() || session_.paint().brushStroke ||
         session_.paint().warpStroke;
}

void CanvasView::wheelEvent(QWheelEvent* event) {
  // Scrolling is never passed on, even when it does nothing.
  event->accept();
  if (!session_.document() || navigationBlocked())
    return;
  // Trackpads and smooth-scrolling mice report pixels; wheels report eighths
  // of a degree, 120 a notch.
  const bool precise = !event->pixelDelta().isNull();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
    // Zoom about the pointer: e^(0.015 per point, or per degree of a wheel),
    // away from the user (or fingers up) zooming in whatever the scrolling
    // direction setting. Some platforms turn an Alt-wheel sideways.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 8;
    double along = delta.y() != 0 ? delta.y() : delta.x();
    if (event->inverted())
      along = -along;
    const double zoom = session_.viewport().viewport().zoom;
    session_.viewport().setZoom(zoom * std::exp(0.015 * along), event->position());
    updateBrushCursor();
    return;
  }
  // Pan by the pixels a trackpad reports, or by 12 points a line of the wheel.
  QPointF offset = precise ? QPointF(event->pixelDelta())
                           : QPointF(event->angleDelta()) / 120.0 *
                                 QApplication::wheelScrollLines() * wheelLineStep;
  // Shift turns a plain wheel sideways.
  if (modifiers & Qt::ShiftModifier && offset.x() == 0)
    offset = QPointF(offset.y(), 0);
  panBy(offset);
  updateBrushCursor();
  redrawRulers();
}

void CanvasView::magnify(double magnification, QPointF at) {
  if (!session_.document() || navigationBlocked() || !std::isfinite(magnification))
    return;
  const double zoom = session_.viewport().viewport().zoom;
  session_.viewport().setZoom(zoom * (1 + magnification), at);
  updateBrushCursor();
}

bool CanvasView::event(QEvent* event) {
  // Tab steps the tool's mode here instead of moving the keyboard focus on.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    // Magnify gestures are never passed on.
    if (gesture->gestureType() == Qt::ZoomNativeGesture)
      magnify(gesture->value(), gesture->position());
    if (gesture->gestureType() == Qt::ZoomNativeGesture ||
        gesture->gestureType() == Qt::BeginNativeGesture ||
        gesture->gestureType() == Qt::EndNativeGesture) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void CanvasView::middlePress(QMouseEvent* event) {
  const QPointF at = event->position();
  // Ctrl (Command) or Meta (Control) scrub the zoom; otherwise the hand pans.
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
    middleZoom_ = MiddleZoom{at, session_.viewport().viewport().zoom, at.y(), true};
    setCursor(CanvasCursors::zoom(false, devicePixelRatioF()));
  } else {
    middlePanPoint_ = at;
    setCursor(Qt::ClosedHandCursor);
  }
  if (isBrushTool(session_.toolSettings().tool()))
    updateBrushCursor();
  event->accept();
}

void CanvasView::middleDrag(QPointF at) {
  if (!middleZoom_) {
    panBy(at - *middlePanPoint_);
    middlePanPoint_ = at;
    redrawRulers();
    return;
  }
  MiddleZoom& scrub = *middleZoom_;
  if (at.y() != scrub.lastY) {
    const bool zoomingIn = at.y() < scrub.lastY;
    if (zoomingIn != scrub.zoomingIn)
      setCursor(CanvasCursors::zoom(!zoomingIn, devicePixelRatioF()));
    scrub.lastY = at.y();
    scrub.zoomingIn = zoomingIn;
  }
  // 100 points up double the zoom of the press, 100 down halve it.
  session_.viewport().setZoom(scrub.zoom * std::exp2((scrub.start.y() - at.y()) / 100),
                              scrub.start);
}

void CanvasView::secondaryPress(QMouseEvent* event) {
  const NavigationTool tool = session_.toolSettings().tool();
  if (!isBrushTool(tool) || session_.paint().brushStroke || session_.paint().warpStroke ||
      spaceHeld_) {
    QWidget::mousePressEvent(event);
    return;
  }
  const BrushSettings& brush = session_.toolSettings().brushSettings();
  const QPointF at = event->position();
  brushTipDrag_ = BrushTipDrag{at, brush.diameter, brush.hardness,
                               (event->modifiers() & Qt::ShiftModifier) != 0};
  brushPointer_ = at;
  updateBrushCursor();
  event->accept();
}

void CanvasView::secondaryDrag(QMouseEvent* event) {
  BrushTipDrag& drag = *brushTipDrag_;
  drag.hardnessShown = event->modifiers() & Qt::ShiftModifier;
  // Only horizontal travel counts.
  const double dx = event->position().x() - drag.start.x();
  BrushSettings brush = session_.toolSettings().brushSettings();
  if (drag.hardnessShown) {
    // 200 points cover the whole range.
    const double hardness = drag.hardness + dx / 200;
    brush.hardness = !(hardness > 0) ? 0 : std::min(hardness, 1.0);
    brush.diameter = drag.diameter;
  } else {
    // The radius follows the pointer: a point of travel is two points of diameter.
    const CanvasViewport& viewport = session_.viewport().viewport();
    const double scale = std::max(viewport.zoom / viewport.backingScale, 0.0001);
    const double diameter = std::round(drag.diameter + 2 * dx / scale);
    brush.diameter = std::clamp(std::isfinite(diameter) ? diameter : drag.diameter, 1.0, 2000.0);
    brush.hardness = drag.hardness;
  }
  session_.toolSettings().setBrushSettings(brush);
  // The outline stays centred on the press.
  brushPointer_ = drag.start;
  updateBrushCursor();
  event->accept();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && session_.document()) {
    middlePress(event);
    return;
  }
  if (event->button() == Qt::RightButton) {
    secondaryPress(event);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    pointer_->press({event->position(), event->modifiers(), std::nullopt, 1});
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pointer_->press({event->position(), event->modifiers(), std::nullopt, 2});
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void CanvasView::tabletEvent(QTabletEvent* event) {
  // The pen tip goes the mouse's road with its pressure. The events are
  // accepted, so the same pen strokes never come again as mouse events; the
  // pen's side buttons are left to arrive as mouse buttons.
  const CanvasPointer::Sample sample{event->position(), event->modifiers(), event->pressure(), 1};
  switch (event->type()) {
  case QEvent::TabletPress:
    if (event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    pointer_->press(sample);
    break;
  case QEvent::TabletMove:
    if (pointer_->isDown()) {
      pointer_->drag(sample);
    } else if (hasMouseTracking()) {
      hover(event->position(), event->modifiers());
    }
    break;
  case QEvent::TabletRelease:
    if (event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    pointer_->release(sample);
    break;
  default:
    event->ignore();
    return;
  }
  event->accept();
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
  abandonTransientState(event->reason());
  QWidget::focusOutEvent(event);
}

void CanvasView::abandonTransientState(Qt::FocusReason reason) {
  // A drag whose keyboard went elsewhere ends where it is.
  pointer_->abandon();
  brushPointer_.reset();
  spaceHeld_ = false;
  panPhysicalKey_.reset();
  // Another window or a popup only borrows the keyboard: drafts wait for it.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    if (session_.textDrafts().shapeDraft())
      session_.textDrafts().cancelShapeDraft();
    SelectionEditController& edits = session_.selectionEdits();
    if (edits.lassoDraft() && edits.lassoDraft()->kind != LassoKind::polygonal)
      edits.setLassoDraft(std::nullopt);
  }
  updateBrushCursor();
  resetCursor();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (middlePanPoint_ || middleZoom_) {
    middleDrag(event->position());
    event->accept();
    return;
  }
  if (brushTipDrag_) {
    secondaryDrag(event);
    return;
  }
  if (pointer_->isDown() && (event->buttons() & Qt::LeftButton)) {
    pointer_->drag({event->position(), event->modifiers(), std::nullopt, 1});
    event->accept();
    return;
  }
  hover(event->position(), event->modifiers());
  QWidget::mouseMoveEvent(event);
}

void CanvasView::hover(QPointF at, Qt::KeyboardModifiers modifiers) {
  optionHeld_ = modifiers & Qt::AltModifier;
  brushPointer_ = at;
  // The Camera Raw Filter's readout follows the pointer.
  const std::shared_ptr<FilterEdit>& filter = session_.adjustmentEdits().filterEdit();
  if (const std::optional<CanvasDocument>& document = session_.document();
      document && filter && filter->kind == FilterKind::cameraRaw)
    session_.filters().updateCameraRawReadout(
        session_.viewport().viewport().documentPoint(at, document->width, document->height));
  const NavigationTool tool = session_.toolSettings().tool();
  if (!spaceHeld_ && !isSampling() && isSelectionTool(tool)) {
    session_.toolSettings().setHeldSelectionMode(heldSelectionModeOf(modifiers));
    // A polygonal lasso's rubber band follows the pointer between clicks.
    SelectionEditController& edits = session_.selectionEdits();
    const std::optional<CanvasDocument>& document = session_.document();
    if (document && edits.lassoDraft() && edits.lassoDraft()->kind == LassoKind::polygonal) {
      LassoDraft draft = *edits.lassoDraft();
      draft.cursor =
          session_.viewport().viewport().documentPoint(at, document->width, document->height);
      edits.setLassoDraft(std::move(draft));
    }
  }
  updateBrushCursor();
  // The cursor is taken where the event says the pointer is, for its keys.
  if (isSelectionTool(tool) || tool == NavigationTool::crop || tool == NavigationTool::move ||
      isBrushTool(tool))
    resetCursorFor({at, modifiers});
}

void CanvasView::leaveEvent(QEvent* event) {
  // The Camera Raw Filter's readout shows nothing once the pointer is off the picture.
  session_.filters().clearCameraRawReadout();
  brushPointer_.reset();
  updateBrushCursor();
  QWidget::leaveEvent(event);
}

void CanvasView::followModifiers(Qt::KeyboardModifiers modifiers) {
  // Alt may turn a painting tool into the eyedropper: the sampling state,
  // the pointer tracking, the cursor and the outline follow.
  optionHeld_ = modifiers & Qt::AltModifier;
  session_.toolSettings().setHeldSelectionMode(heldSelectionModeOf(modifiers));
  // An open Color Range edit: Alt leaves a colour out (with Shift too), Shift adds one.
  if (const std::shared_ptr<ColorRangeEdit>& edit = session_.selectionEdits().colorRange())
    edit->setHeld(modifiers & Qt::AltModifier     ? std::optional(HueSampleMode::remove)
                  : modifiers & Qt::ShiftModifier ? std::optional(HueSampleMode::add)
                                                  : std::nullopt);
  // A crop drag and a marquee being drawn take the keys without a pointer move.
  pointer_->modifiersChanged(modifiers);
  refreshFromSession();
  // The move tool's cursor follows the keys at once where the pointer rests.
  if (session_.toolSettings().tool() == NavigationTool::move)
    resetCursorFor({pointerNow().position, modifiers});
}

/// The modifiers held once the modifier key of `event`, when it is one, is
/// pressed or released: the event's own modifiers show the state before or
/// after it depending on the platform.
static Qt::KeyboardModifiers heldAfter(const QKeyEvent& event) {
  Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool pressed = event.type() == QEvent::KeyPress;
  switch (event.key()) {
  case Qt::Key_Shift:
    modifiers.setFlag(Qt::ShiftModifier, pressed);
    break;
  case Qt::Key_Control:
    modifiers.setFlag(Qt::ControlModifier, pressed);
    break;
  case Qt::Key_Alt:
    modifiers.setFlag(Qt::AltModifier, pressed);
    break;
  case Qt::Key_Meta:
    modifiers.setFlag(Qt::MetaModifier, pressed);
    break;
  default:
    break;
  }
  return modifiers;
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
  followModifiers(heldAfter(*event));
  if (keyHandler && keyHandler(*event)) {
    event->accept();
    return;
  }
  // Passed up to the window.
  QWidget::keyPressEvent(event);
}

static bool isMarqueeDraft(const std::optional<LassoDraft>& draft) {
  return draft && (draft->kind == LassoKind::rectangle || draft->kind == LassoKind::ellipse);
}

void CanvasView::holdTemporaryHand(const QKeyEvent& physical) {
  panPhysicalKey_ = PhysicalKey{physical.key(), physical.nativeScanCode()};
  spaceHeld_ = true;
  // A marquee being drawn moves with the drag instead.
  if (isMarqueeDraft(session_.selectionEdits().lassoDraft()))
    return;
  updateBrushCursor();
  applyCursorNow();
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
  followModifiers(heldAfter(*event));
  // The key held for the temporary hand lets it go, whatever it was
  // translated to when it went down; a held key's repeats do not.
  const bool handKey = panPhysicalKey_ && !event->isAutoRepeat() &&
                       event->key() == panPhysicalKey_->key &&
                       (panPhysicalKey_->scanCode == 0 || event->nativeScanCode() == 0 ||
                        event->nativeScanCode() == panPhysicalKey_->scanCode);
  if (!handKey) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  panPhysicalKey_.reset();
  spaceHeld_ = false;
  event->accept();
  if (isMarqueeDraft(session_.selectionEdits().lassoDraft()))
    return;
  updateBrushCursor();
  applyCursorNow();
}

void CanvasView::applyCursorNow() {
  // A widget's cursor shows whenever the pointer is over it: setting it is
  // applying it, and a drag's own cursor wins inside resetCursor.
  resetCursor();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if ((middlePanPoint_ || middleZoom_) && event->button() == Qt::MiddleButton) {
    middlePanPoint_.reset();
    middleZoom_.reset();
    // The tool's cursor returns, for the keys held now.
    resetCursor();
    updateBrushCursor();
    event->accept();
    return;
  }
  if (brushTipDrag_ && event->button() == Qt::RightButton) {
    brushTipDrag_.reset();
    brushPointer_ = event->position();
    updateBrushCursor();
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && pointer_->isDown()) {
    pointer_->release({event->position(), event->modifiers(), std::nullopt, 1});
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

std::optional<QRectF> CanvasView::renderBounds() const {
  return CanvasDisplayState::renderBoundsOf(session_);
}

void CanvasView::dropTiles(QRect region) {
  const QRectF zoomed = zoomedReach(region, tileZoom_);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const QRectF area(it.key() * tileSide, QSizeF(tileSide, tileSide));
    if (!area.intersects(zoomed)) {
      ++it;
      continue;
    }
    if (!it->isNull())
      staleTiles_.insert(it.key(), *it);
    it = tiles_.erase(it);
  }
  sourceTiles_.clear();
  ++tileGeneration_;
}

void CanvasView::patchTiles(QRect region) {
  if (region.isEmpty())
    return;
  patchRegion_ |= region;
  // The picture changed: tiles of another zoom no longer show it.
  sourceTiles_.clear();
  startPatch();
}

void CanvasView::startPatch() {
  if (patching_ || patchRegion_.isEmpty())
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  const double zoom = session_.viewport().viewport().zoom;
  if (!document || pictureDocumentID_ != document->id || tileZoom_ != zoom) {
    // The tiles are gone or of another picture: made anew when shown.
    patchRegion_ = QRect();
    return;
  }
  const QRect region = patchRegion_;
  const QRect zoomed = zoomedReach(region, zoom).toAlignedRect();
  patchRegion_ = QRect();
  patching_ = true;
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, region, zoomed] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    patchFinished(composed, region, zoomed);
  });
  watcher->setFuture(runOnPool(*QThreadPool::globalInstance(), [inputs = compositeInputs(), zoomed,
                                                                generation = tileGeneration_] {
    ComposedPicture composed;
    composed.generation = generation;
    composed.documentID = inputs.document.id;
    composed.zoom = inputs.zoom;
    QImage picture;
    try {
      picture = inputs.compose(zoomed);
    } catch (...) {
      picture = QImage();
    }
    if (!picture.isNull() && picture.size() == zoomed.size())
      composed.tiles.insert(QPoint(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    composed.failed = composed.tiles.isEmpty();
    return composed;
  }));
}

void CanvasView::patchFinished(ComposedPicture& composed, QRect region, QRect zoomed) {
  patching_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  const bool fits = document && document->id == composed.documentID &&
                    pictureDocumentID_ == composed.documentID && composed.zoom == tileZoom_;
  if (!fits || composed.generation != tileGeneration_ || composed.failed) {
    // The tiles changed meanwhile, or the part could not be made: the
    // tiles it reaches are made anew.
    if (fits)
      dropTiles(region);
    startPatch();
    fillTiles();
    return;
  }
  const QImage& picture = composed.tiles.constBegin().value();
  const auto down = [](int at) { return int(std::floor(double(at) / tileSide)); };
  for (int row = down(zoomed.top()); row <= down(zoomed.bottom()); ++row)
    for (int column = down(zoomed.left()); column <= down(zoomed.right()); ++column) {
      const auto found = tiles_.find({column, row});
      if (found == tiles_.end() || found->isNull())
        continue;
      const QRect area(column * tileSide, row * tileSide, tileSide, tileSide);
      const QRect part = area & zoomed;
      QImage tile = *found;
      if (tile.format() == QImage::Format_RGB32)
        tile.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
      if (tile.format() != QImage::Format_ARGB32_Premultiplied || tile.size() != area.size()) {
        tiles_.erase(found);
        continue;
      }
      const std::size_t bytes = std::size_t(part.width()) * 4;
      for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(tile.scanLine(y - area.top()) + std::size_t(part.left() - area.left()) * 4,
                    picture.constScanLine(y - zoomed.top()) +
                        std::size_t(part.left() - zoomed.left()) * 4,
                    bytes);
      *found = shownTile(std::move(tile));
    }
  const double scale = std::max(session_.viewport().viewport().backingScale, 1.0);
  const QRectF device(zoomed.translated(documentOriginInDevicePixels()));
  update(QRectF(device.topLeft() / scale, device.size() / scale)
             .toAlignedRect()
             .adjusted(-1, -1, 1, 1));
  // What changed meanwhile, and the tiles still missing.
  startPatch();
  fillTiles();
}

bool CanvasView::isEyedropperActive() const {
  const NavigationTool tool = session_.toolSettings().tool();
  const bool paintsWithAlt = tool == NavigationTool::brush || tool == NavigationTool::spotHealing ||
                             tool == NavigationTool::gradient;
  return tool == NavigationTool::eyedropper ||
         (optionHeld_ && paintsWithAlt && !session_.paint().brushStroke && !middlePanPoint_ &&
          !middleZoom_);
}

bool CanvasView::isSampling() const {
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  const std::shared_ptr<LevelsEdit>& levels = session_.adjustmentEdits().levels();
  const std::shared_ptr<FilterEdit>& filter = session_.adjustmentEdits().filterEdit();
  // A dialog's colour is not sampled from the canvas.
  return isEyedropperActive() || (picker && !picker->target.as<ColorPickerTarget::Dialog>()) ||
         session_.toolSettings().hueSampleMode() || (levels && levels->sampleMode) ||
         session_.selectionEdits().colorRange() ||
         (filter && (filter->samplesWhiteBalance || filter->samplesPointColor ||
                     filter->samplesDefringe || filter->drawingCameraRawGeometryGuide));
}

void CanvasView::beginColorSample(QPointF v) {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  ColorPickerController& picking = session_.colorPicking();
  ToolSettingsController& tools = session_.toolSettings();
  const QPointF d =
      session_.viewport().viewport().documentPoint(v, document->width, document->height);
  if (picking.colorPicker()) {
    picking.sampleIntoColorPicker(d);
  } else if (!session_.busyState().isProjectBusy() && !session_.paint().brushStroke) {
    if (const std::optional<PaletteColor> color = picking.sampleDocumentColor(d))
      tools.setBrushColor(*color);
  }
  const std::shared_ptr<ColorPickerState>& picker = picking.colorPicker();
  const BrushSettings& brush = tools.brushSettings();
  sampleRing_->setGeometry(QRectF(v.x() - 58, v.y() - 58, 116, 116).toRect());
  sampleRing_->setOriginal(samplingOriginal_);
  sampleRing_->setSampled(picker ? picker->pickedColor()
                                 : PaletteColor{brush.red, brush.green, brush.blue});
  sampleRing_->setVisible(session_.viewport().showsSampleRing());
  sampleRing_->raise();
  sampleRing_->update();
}

void CanvasView::endColorSample() {
  samplingColor_ = false;
  sampleRing_->hide();
}

void CanvasView::updateHoverTracking() {
  const NavigationTool tool = session_.toolSettings().tool();
  // The crop handles' resize cursors follow the pointer too.
  setMouseTracking(session_.document() &&
                   (isSampling() || tool == NavigationTool::move || isBrushTool(tool) ||
                    isSelectionTool(tool) || tool == NavigationTool::crop));
}

/// Two cursors look the same: the same shape and, for drawn ones, the same image.
static bool sameCursor(const QCursor& a, const QCursor& b) {
  if (a.shape() != b.shape())
    return false;
  return a.shape() != Qt::BitmapCursor ||
         (a.pixmap().cacheKey() == b.pixmap().cacheKey() && a.hotSpot() == b.hotSpot());
}

CanvasView::PointerAt CanvasView::pointerNow() const {
  PointerAt now{std::nullopt, QGuiApplication::queryKeyboardModifiers()};
  if (window() && window()->windowHandle()) {
    const QPointF at = mapFromGlobal(QCursor::pos(screen()));
    if (QRectF(rect()).contains(at))
      now.position = at;
  }
  return now;
}

void CanvasView::resetCursor() {
  // Only the move tool's own cursor reads where the pointer is, and the
  // system is asked only then.
  if (session_.toolSettings().tool() == NavigationTool::move && !pointer_->dragCursor() &&
      !spaceHeld_)
    resetCursorFor(pointerNow());
  else
    resetCursorFor({brushPointer_, QGuiApplication::keyboardModifiers()});
}

void CanvasView::resetCursorFor(const PointerAt& at) {
  if (!session_.document()) {
    unsetCursor();
    return;
  }
  // A pan keeps its closed hand, a zoom scrub its magnifier, until it ends.
  if (middlePanPoint_ || middleZoom_)
    return;
  QCursor wanted;
  if (const std::optional<QCursor>& locked = pointer_->dragCursor())
    wanted = *locked;
  else if (spaceHeld_)
    wanted = QCursor(Qt::OpenHandCursor);
  else if (isSampling())
    wanted = samplingCursor();
  else if (session_.toolSettings().hueTargeting())
    wanted = QCursor(Qt::SizeHorCursor);
  else
    wanted = toolCursor(at);
  if (!testAttribute(Qt::WA_SetCursor) || !sameCursor(cursor(), wanted))
    setCursor(wanted);
}

QCursor CanvasView::toolCursor(const PointerAt& at) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  if (isSelectionTool(tool))
    return selectionToolCursor(QGuiApplication::keyboardModifiers());
  // The clone stamp's tip shows its source instead of the pointer.
  if (tool == NavigationTool::cloneStamp && tools.cloneSource() && !optionHeld_)
    return CanvasCursors::blank(devicePixelRatioF());
  if (tool == NavigationTool::crop && brushPointer_) {
    // Over a crop handle, the resize arrows of its direction; corners first.
    static constexpr Qt::CursorShape resize[] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (const auto& [index, area] : transformOverlay_->cropHandleRegions())
      if ((area & QRectF(rect())).contains(*brushPointer_))
        return QCursor(resize[index]);
  }
  if (tool == NavigationTool::move && at.position)
    return moveToolCursor(*at.position, at.modifiers);
  return currentToolCursor();
}

QCursor CanvasView::moveToolCursor(QPointF at, Qt::KeyboardModifiers held) const {
  // While the project is busy a press would do nothing.
  if (session_.busyState().isProjectBusy() || session_.imports().isImporting())
    return QCursor(Qt::ArrowCursor);
  if (const std::optional<QCursor> handle = transformHandleCursor(at, held))
    return *handle;
  // Over a guide that can be grabbed, the arrows it moves along.
  if (GuideController::of(session_).canEditGuides())
    if (const std::optional<CanvasGuide> guide =
            GuideController::of(session_).guideAt(at, GuideController::guideHitPoints))
      return QCursor(guide->axis == CanvasGuide::Axis::vertical ? Qt::SizeHorCursor
                                                                : Qt::SizeVerCursor);
  // Where a press would move nothing, the plain arrow.
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || !autoSelectTarget(session_, held & Qt::ControlModifier, held & Qt::ShiftModifier,
                                     session_.viewport().viewport().documentPoint(
                                         at, document->width, document->height)))
    return QCursor(Qt::ArrowCursor);
  // Alt copies what the drag moves.
  const double ratio = devicePixelRatioF();
  return held & Qt::AltModifier ? CanvasCursors::duplicate(ratio)
                                : CanvasCursors::moveArrows(ratio);
}

std::optional<QCursor> CanvasView::transformHandleCursor(QPointF at,
                                                         Qt::KeyboardModifiers held) const {
  const std::optional<TransformOverlayGeometry> geometry =
      transformOverlay_->transformOverlayGeometry();
  if (!geometry)
    return std::nullopt;
  const std::optional<TransformDrag::Mode> hit = geometry->hitTest(at);
  if (!hit)
    return std::nullopt;
  if (hit->kind == TransformDrag::Mode::Kind::rotate)
    return CanvasCursors::rotate(devicePixelRatioF());
  // A corner of a distortion, or one Ctrl would distort, moves freely.
  const std::optional<TransformEdit>& edit = session_.transform().transformEdit();
  if ((edit && edit->corners) || held & Qt::ControlModifier)
    return CanvasCursors::distort(devicePixelRatioF());
  return geometry->resizeCursor(hit->handle);
}

QCursor CanvasView::samplingCursor() const {
  const double ratio = devicePixelRatioF();
  // An open Color Range edit shows what the next click does.
  if (const std::shared_ptr<ColorRangeEdit>& edit = session_.selectionEdits().colorRange()) {
    switch (edit->effectiveMode()) {
    case HueSampleMode::add:
      return CanvasCursors::eyedropperAdd(ratio);
    case HueSampleMode::remove:
      return CanvasCursors::eyedropperRemove(ratio);
    case HueSampleMode::replace:
      break;
    }
  }
  return CanvasCursors::eyedropper(ratio);
}

QCursor CanvasView::currentToolCursor() const {
  const double ratio = devicePixelRatioF();
  switch (session_.toolSettings().tool()) {
  case NavigationTool::hand:
    return QCursor(Qt::OpenHandCursor);
  case NavigationTool::zoom:
    // A scrub shows the way it zooms.
    if (const auto& scrub = pointer_->zoomDrag(); scrub && scrub->moved)
      return CanvasCursors::zoom(!scrub->zoomingIn, ratio);
    return CanvasCursors::zoom(optionHeld_, ratio);
  case NavigationTool::type:
    return QCursor(Qt::IBeamCursor);
  case NavigationTool::idle:
    return QCursor(Qt::ArrowCursor);
  case NavigationTool::move:
    // Alt duplicates what the drag moves.
    return optionHeld_ ? CanvasCursors::duplicate(ratio) : CanvasCursors::moveArrows(ratio);
  case NavigationTool::eyedropper:
    return CanvasCursors::eyedropper(ratio);
  default:
    return QCursor(Qt::CrossCursor);
  }
}

QCursor CanvasView::selectionToolCursor(Qt::KeyboardModifiers modifiers) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const double ratio = devicePixelRatioF();
  SelectionMode mode = tools.heldSelectionMode().value_or(tools.selectionModeChoice());
  if (modifiers & Qt::ShiftModifier)
    mode = SelectionMode::add;
  else if (modifiers & Qt::AltModifier)
    mode = SelectionMode::subtract;
  // Over the selection a press moves its outline, or with Ctrl its pixels
  // (Ctrl-Alt a copy of them).
  const bool command = modifiers & Qt::ControlModifier;
  const std::optional<CanvasDocument>& document = session_.document();
  if ((command || mode == SelectionMode::replace) && document && document->selection &&
      brushPointer_ && !session_.selectionEdits().lassoDraft()) {
    const QPointF at = session_.viewport().viewport().documentPoint(*brushPointer_, document->width,
                                                                    document->height);
    if (document->selection->path.contains(at)) {
      if (!command)
        return CanvasCursors::moveSelection(ratio);
      return modifiers & Qt::AltModifier ? CanvasCursors::duplicate(ratio)
                                         : CanvasCursors::movePixels(ratio);
    }
  }
  switch (tools.tool()) {
  case NavigationTool::marquee:
    return CanvasCursors::selection(tools.marqueeKind() == LassoKind::ellipse
                                        ? SelectionIcon::ellipseMarquee
                                        : SelectionIcon::rectangleMarquee,
                                    mode, ratio);
  case NavigationTool::lasso:
    return CanvasCursors::selection(tools.lassoKind() == LassoKind::polygonal
                                        ? SelectionIcon::polygonalLasso
                                        : SelectionIcon::freehandLasso,
                                    mode, ratio);
  default:
    return tools.wandMode() == WandMode::object
               ? CanvasCursors::selection(SelectionIcon::objectSelection, mode, ratio)
               : CanvasCursors::wand(mode, ratio);
  }
}

void CanvasView::updateBrushCursor() {
  const NavigationTool tool = session_.toolSettings().tool();
  // Space and a middle-button pan or zoom turn the press into navigation.
  const bool shows =
      isBrushTool(tool) && !spaceHeld_ && !isSampling() && !middlePanPoint_ && !middleZoom_;
  const std::optional<QPointF> pointer = shows ? brushPointer_ : std::nullopt;
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const BrushSettings& brush = session_.toolSettings().brushSettings();

  std::optional<QPointF> marker;
  std::optional<QPointF> sample;
  if (pointer && tool == NavigationTool::cloneStamp && document) {
    const QPointF at = viewport.documentPoint(*pointer, document->width, document->height);
    sample = session_.paint().cloneSamplePoint(at);
    if (sample)
      marker = viewport.viewPoint(*sample, document->width, document->height);
  }
  BrushCursorOverlay::Shape shape;
  shape.previewOpacity = brush.opacity;
  if (pointer) {
    // A running stroke keeps the tip it started with.
    const std::shared_ptr<BrushStroke>& stroke = session_.paint().brushStroke;
    const double diameter = stroke ? stroke->settings.diameter : brush.diameter;
    const double side = std::max(diameter * viewport.zoom / viewport.backingScale, 1.0);
    shape.circle = QRectF(pointer->x() - side / 2, pointer->y() - side / 2, side, side);
    if (brushTipDrag_ && brushTipDrag_->hardnessShown)
      shape.hardness = brush.hardness;
    // Inside the circle the clone stamp shows what it would copy, until a
    // stroke runs or Alt asks for a new source.
    if (sample && !stroke && !optionHeld_) {
      shape.preview = clonePreview(*document, *sample, brush.diameter);
      shape.tip = cloneTipMask(brush.diameter, brush.hardness);
    }
  }
  brushCursor_->setShape(std::move(shape));
  brushCursor_->setMarker(marker);
}

bool CanvasView::marchingAntsRun() const {
  return antsTimer_ && antsTimer_->isActive();
}

void CanvasView::updateMarchingAnts() {
  const bool run = isVisible() && TransformOverlay::selectionEdgePath(session_).has_value();
  if (!run) {
    delete antsTimer_;
    antsTimer_ = nullptr;
    return;
  }
  if (antsTimer_)
    return;
  antsTimer_ = new QTimer(this);
  antsTimer_->setInterval(antsInterval);
  connect(antsTimer_, &QTimer::timeout, this, [this] {
    transformOverlay_->setAntsPhase(std::fmod(transformOverlay_->antsPhase() + 1, 8));
    transformOverlay_->update(transformOverlay_->antsRect());
  });
  antsTimer_->start();
}

void CanvasView::redrawRulers() {
  if (!isVisible())
    return;
  for (CanvasRulerView* ruler : window()->findChildren<CanvasRulerView*>())
    ruler->update();
}

void CanvasView::drawLines(QPainter& painter, QRect dirty) {
  const std::optional<CanvasDocument>& document = session_.document();
  const CanvasViewport& viewport = session_.viewport().viewport();
  if (!document || !session_.viewport().showsPixelGrid() || viewport.zoom < 8)
    return;
  const double s = viewport.zoom / viewport.backingScale;
  const QPointF o = viewport.viewPoint({0, 0}, document->width, document->height);
  const QRectF bounds = renderBounds().value_or(QRectF());
  const QRectF shown =
      QRectF(o + bounds.topLeft() * s, bounds.size() * s) & QRectF(rect()) & QRectF(dirty);
  // The lines stay inside the document even when the render bounds reach beyond it.
  const QRectF v = shown & QRectF(o, QSizeF(document->width * s, document->height * s));
  if (v.isNull() || v.isEmpty())
    return;
  // One device pixel wide, on the pixel boundaries, as one path filled once.
  const double w = 1 / viewport.backingScale;
  QPainterPath grid;
  grid.setFillRule(Qt::WindingFill);
  const auto first = [&](double from, double origin) {
    return static_cast<long long>(std::ceil((from - origin) / s));
  };
  const auto last = [&](double to, double origin) {
    return static_cast<long long>(std::floor((to - origin) / s));
  };
  for (long long i = first(v.left(), o.x()); i <= last(v.right(), o.x()); ++i)
    grid.addRect(QRectF(o.x() + static_cast<double>(i) * s - w / 2, v.top(), w, v.height()));
  for (long long j = first(v.top(), o.y()); j <= last(v.bottom(), o.y()); ++j)
    grid.addRect(QRectF(v.left(), o.y() + static_cast<double>(j) * s - w / 2, v.width(), w));
  painter.fillPath(grid, QColor::fromRgbF(0.55f, 0.55f, 0.55f, 0.45f));
}

void CanvasView::syncInlineTextEditor() {
  const std::optional<TextDraft>& draft = session_.textDrafts().textDraft();
  if (!draft || !session_.document()) {
    if (inlineTextEditor_) {
      const bool hadKeyboard = inlineTextEditor_->hasFocus();
      InlineTextEditor* editor = inlineTextEditor_;
      inlineTextEditor_ = nullptr;
      editor->hide();
      editor->deleteLater();
      update();
      if (hadKeyboard)
        setFocus(Qt::OtherFocusReason);
    }
    return;
  }
  if (!inlineTextEditor_) {
    inlineTextEditor_ = new InlineTextEditor(*this, session_);
    if (textEditorCreated)
      textEditorCreated(*inlineTextEditor_);
    update();
  }
  inlineTextEditor_->sync(*draft);
}

} // namespace velmora
