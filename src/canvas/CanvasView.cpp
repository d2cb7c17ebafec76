#include "canvas/CanvasView.h"

#include "canvas/AdjustmentCache.h"
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasLinesOverlay.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasRulerView.h"
#include "canvas/ExactAdjustments.h"
#include "canvas/InlineTextEditor.h"
#include "canvas/SampleRingOverlay.h"
#include "canvas/TransformOverlay.h"
#include "canvas/live/KeptPaintedMask.h"
#include "canvas/live/LivePlacedMask.h"
#include "canvas/live/LiveStrokeSurface.h"
#include "canvas/live/TextDraftEffects.h"
#include "canvas/tools/FilterHandleToolHandler.h"
#include "canvas/tools/NavigationToolHandler.h"
#include "canvas/tools/PaintToolHandler.h"
#include "canvas/tools/SamplingToolHandler.h"
#include "canvas/tools/SelectionToolHandler.h"
#include "canvas/tools/TransformToolHandler.h"
#include "io/cmyk/CMYK.h"
#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/composite/ScaledPictureCache.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTabletEvent>
#include <QTimer>

#include <cmath>
#include <optional>
#include <utility>

namespace velmora {

/// Greys of the canvas, as white levels.
static QColor grey(double white, double alpha = 1) {
  return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white),
                          static_cast<float>(white), static_cast<float>(alpha));
}

/// The side of a checkerboard square, in view points.
static constexpr double checkerSide = 10;
/// The interval of the marching ants' steps.
static constexpr int antsInterval = 120;
/// Changed regions whose composite at the view's scale holds up to this many
/// pixels are drawn again in place; larger ones make the whole picture anew.
static constexpr double largestRegionInPlace = 1'000'000;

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

CanvasView::CanvasView(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), adjustmentCache_(std::make_shared<AdjustmentCache>()),
      pictureCache_(std::make_shared<ScaledPictureCache>()), exact_(new ExactAdjustments(this)),
      signatureMemo_(std::make_unique<CompositeSignatureMemo>()),
      strokeSurface_(std::make_unique<LiveStrokeSurface>()),
      textEffects_(std::make_unique<TextDraftEffects>()),
      paintedMask_(std::make_unique<KeptPaintedMask>()),
      placedMask_(std::make_unique<LivePlacedMask>(canvasMaskSide)) {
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
      if (!isVisible() || QApplication::activeModalWidget())
        return;
      // An open text takes the typing on.
      if (inlineTextEditor_ && inlineTextEditor_->isVisible())
        inlineTextEditor_->setFocus(Qt::OtherFocusReason);
      else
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
    pointer_->samplingTools().endColorSample();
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

/// `now` and `before` differ in their drafts alone (and in the brush's
/// outline, which a dab advances and the picture does not show).
static bool samePictureBut(const CanvasDisplayState& now, const CanvasDisplayState& before) {
  CanvasDisplayState probe = now;
  probe.drafts = before.drafts;
  probe.brushRevision = before.brushRevision;
  // The layer a stroke just begun shows as before away from its first dab.
  if (probe.layers.size() == before.layers.size())
    for (qsizetype i = 0; i < probe.layers.size(); ++i)
      if (now.showsBegunStrokeOver(now.layers[i], before.layers[i], before))
        probe.layers[i].effects = before.layers[i].effects;
  return probe == before;
}

void CanvasView::refreshPicture() {
  // A finished stroke hands its live effects to the previews before they are asked.
  if (strokeSurface_->surface())
    draftsNow();
  requestEffectsPreviews(
      session_,
      [view = QPointer<CanvasView>(this)] {
        if (view)
          view->refreshPicture();
      },
      &signatureMemo_->order());
  CanvasDisplayState state = CanvasDisplayState::of(session_, &signatureMemo_->order());
  const bool proofChanged = updateCaches();
  // A live effects surface still awaiting its whole render shows its exact
  // part alone (updated just now for these drafts), the preview elsewhere.
  if (const LayerEffectsSurface* surface = strokeSurface_->surface();
      surface && state.drafts.stroke && surface->layerID() == state.drafts.stroke->layer.id &&
      !surface->isComplete())
    state.drafts.strokeEffectsExact = surface->exactArea();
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
               (state.drafts.isRetypedText(displayedState_->drafts) ||
                state.drafts.isRepaintedStroke(displayedState_->drafts)) &&
               samePictureBut(state, *displayedState_)) {
      // Typing or a dab: the changed pixels are composited again and laid
      // into the tiles, which keep showing the rest.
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

/// Whether two displays print the same signature of the same layers: the
/// same placements, blend modes, pictures (by their images' serials) and
/// effects previews.
static bool sameSignatureDisplay(const CompositeDisplay& a, const CompositeDisplay& b) {
  if (a.transforms != b.transforms || a.maskPlacements != b.maskPlacements ||
      a.blendModes != b.blendModes || a.maskImages != b.maskImages ||
      a.maskMaxSide != b.maskMaxSide || a.effectsFromPreviews != b.effectsFromPreviews ||
      a.images.size() != b.images.size() || a.effectsPreviews.size() != b.effectsPreviews.size())
    return false;
  for (auto it = a.images.constBegin(); it != a.images.constEnd(); ++it) {
    const auto other = b.images.constFind(it.key());
    if (other == b.images.constEnd() || it->has_value() != other->has_value())
      return false;
    if (*it && ((*it)->image != (*other)->image || (*it)->deep != (*other)->deep))
      return false;
  }
  for (auto it = a.effectsPreviews.constBegin(); it != a.effectsPreviews.constEnd(); ++it) {
    const auto other = b.effectsPreviews.constFind(it.key());
    if (other == b.effectsPreviews.constEnd() || it->image != other->image ||
        it->inset != other->inset || it->placement != other->placement)
      return false;
  }
  return true;
}

bool CanvasView::updateCaches() {
  QByteArray cube = proofCubeOf(session_.viewport());
  const bool proofChanged =
      cube.size() != proofCube_.size() ||
      (!cube.isEmpty() && cube.constData() != proofCube_.constData() && cube != proofCube_);
  proofCube_ = std::move(cube);
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document) {
    lastSignature_.reset();
    caches_.signature = {};
    caches_.exact.clear();
    adjustmentCache_->prune({});
    pictureCache_->clear();
    return proofChanged;
  }
  const CompositeDisplay display = compositeDisplayOf(session_);
  const CanvasDrafts drafts = draftsNow();
  // Drafts show in a signature only through transient entries: without
  // them it follows the layers, the size and the display alone.
  const bool drafted = !drafts.isEmpty();
  CompositeSignature signature;
  // The adjustment layers drawn with nothing transient beneath: they keep
  // their cached pictures.
  QSet<QUuid> keeping;
  if (!drafted && lastSignature_ && lastSignature_->width == document->width &&
      lastSignature_->height == document->height && lastSignature_->layers == document->layers &&
      sameSignatureDisplay(lastSignature_->display, display)) {
    signature = lastSignature_->signature;
    keeping = lastSignature_->keeping;
  } else {
    signature = CompositeSignature::of(*document, 1, display, &drafts, {}, signatureMemo_.get());
    // The exact marker set below never makes an entry transient.
    const qsizetype transient = signature.firstTransient(&testedSignatureEntries_);
    keeping = QSet<QUuid>(signature.order.cbegin(), signature.order.cbegin() + transient);
    if (drafted)
      lastSignature_.reset();
    else
      lastSignature_ = {document->width, document->height, document->layers,
                        display,         signature,        keeping};
  }
  exact_->request(*document, signature, display);
  caches_.exact = exact_->current();
  // The marker tells a composite with an exact render from a live one.
  for (auto it = caches_.exact.constBegin(); it != caches_.exact.constEnd(); ++it) {
    QStringList& entries = signature.layers[it.key()];
    if (!entries.isEmpty() && entries.back() == QLatin1String("live"))
      entries.back() = QStringLiteral("exact");
  }
  adjustmentCache_->prune(keeping);
  caches_.signature = std::move(signature);
  return proofChanged;
}

CanvasView::SignatureWork CanvasView::signatureWork() const {
  return {signatureMemo_->printedParts(), testedSignatureEntries_,
          signatureMemo_->order().resolutions(), wholeComposites_};
}

CanvasDrafts CanvasView::draftsNow() const {
  CanvasDrafts drafts = CanvasDrafts::of(session_);
  strokeSurface_->update(drafts, session_);
  paintedMask_->update(drafts, session_);
  placedMask_->update(drafts);
  textEffects_->update(drafts, session_);
  return drafts;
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

void CanvasView::wheelEvent(QWheelEvent* event) {
  pointer_->navigationTools().wheel(event);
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
      pointer_->navigationTools().magnify(gesture->value(), gesture->position());
    if (gesture->gestureType() == Qt::ZoomNativeGesture ||
        gesture->gestureType() == Qt::BeginNativeGesture ||
        gesture->gestureType() == Qt::EndNativeGesture) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && session_.document()) {
    pointer_->navigationTools().middlePress(event);
    return;
  }
  if (event->button() == Qt::RightButton) {
    // Outside a painting tool the press goes on to the widget.
    if (!pointer_->paintTools().pressBrushTip(event))
      QWidget::mousePressEvent(event);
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
    pointer_->navigationTools().middleDrag(event->position());
    event->accept();
    return;
  }
  if (brushTipDrag_) {
    pointer_->paintTools().dragBrushTip(event);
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
  pointer_->filterHandles().hover(at, modifiers);
  const NavigationTool tool = session_.toolSettings().tool();
  if (!spaceHeld_ && !isSampling())
    if (CanvasToolHandler* handler = pointer_->handlerFor(tool))
      handler->hover(at, modifiers);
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
  session_.toolSettings().setHeldSelectionMode(
      SelectionToolHandler::heldSelectionModeOf(modifiers));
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

bool CanvasView::isEyedropperActive() const {
  const NavigationTool tool = session_.toolSettings().tool();
  const bool paintsWithAlt = tool == NavigationTool::brush || tool == NavigationTool::spotHealing ||
                             tool == NavigationTool::gradient;
  // A stroke or a gradient handle being dragged keeps its drag through Alt.
  return tool == NavigationTool::eyedropper ||
         (optionHeld_ && paintsWithAlt && !session_.paint().brushStroke &&
          !pointer_->gradientDrag() && !middlePanPoint_ && !middleZoom_);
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
    wanted = pointer_->samplingTools().samplingCursor();
  else if (session_.toolSettings().hueTargeting())
    wanted = QCursor(Qt::SizeHorCursor);
  else
    wanted = toolCursor(at);
  if (!testAttribute(Qt::WA_SetCursor) || !sameCursor(cursor(), wanted))
    setCursor(wanted);
}

QCursor CanvasView::toolCursor(const PointerAt& at) const {
  const NavigationTool tool = session_.toolSettings().tool();
  if (const CanvasToolHandler* handler = pointer_->handlerFor(tool))
    if (std::optional<QCursor> cursor = handler->cursor(at.position, at.modifiers))
      return *cursor;
  return currentToolCursor();
}

QCursor CanvasView::currentToolCursor() const {
  const double ratio = devicePixelRatioF();
  switch (session_.toolSettings().tool()) {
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

void CanvasView::updateBrushCursor() {
  pointer_->paintTools().updateBrushCursor();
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
