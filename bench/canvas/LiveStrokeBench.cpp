// The canvas while a brush paints a 6,000 × 4,000 layer with a drop shadow: a 400-pixel stroke
// of 200 dabs drawn with the mouse, masked and unmasked, at fit and at 100 %, timed per whole
// frame (from the mouse event until the canvas shows the dab, the first frame, which makes the
// stroke and its live surface, included); the yardstick is that stroke on the layer without
// effects at fit, each row's frame budget 33 ms (30 frames a second); the same stroke painting
// the mask of such a layer without effects (the mask over the layer or placed apart), of an
// adjustment layer over it and of a folder around it at 25 %; strokes on such a layer without
// effects turned 30 degrees by its transform, on its pixels at fit and at 100 % and on its mask at
// 25 %; a keystroke in a text draft of a layer with a drop shadow on a 6,000 × 4,000 document;
// the move tool dragging that layer, timed per step of the drag until the canvas shows the layer
// where it was dragged; and a stroke at fit on a 3,000 × 2,000 layer in the middle of such a
// document, on its pixels and on its mask viewed alone, and on its pixels or on a layer filling
// the document under an Invert or a Gaussian blur adjustment layer; the same stroke with a
// 300- and a 1,000-pixel soft brush on the layer without effects at fit; and a 20-pixel brush on a
// 4,000 × 3,000 picture scaled down to 500 × 375 on a 2,400 × 1,800 canvas at fit, with and
// without a drop shadow, and on a 1,800 × 1,350 canvas.
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/CanvasDocument.h"
#include "render/paint/BrushStroke.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

using namespace velmora;

namespace {

constexpr int liveWidth = 6000;
constexpr int liveHeight = 4000;

void waitForLivePicture(const CanvasView& view) {
  // processEvents with a time limit never sleeps: the loop would keep busy
  // a core the canvas's workers need. It sleeps until the next event, as
  // the application's own loop does; a timer wakes it now and then, so a
  // state that changes without an event is seen too.
  if (view.isPictureReady())
    return;
  QTimer wake;
  wake.start(5);
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

PixelImage livePicture(bool opaque) {
  QImage image(liveWidth, liveHeight, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = opaque ? 0 : 300; y < (opaque ? liveHeight : liveHeight - 300); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = opaque ? 0 : 300; x < (opaque ? liveWidth : liveWidth - 300); ++x) {
      const unsigned r = x * 255 / liveWidth;
      const unsigned g = y * 255 / liveHeight;
      const unsigned b = opaque ? 230u : (x + y) / 40 % 256;
      row[x] = r | g << 8 | b << 16 | 255u << 24;
    }
  }
  return PixelImage(std::move(image));
}

LayerEffects dropShadow() {
  LayerEffects effects;
  effects.shadow = ShadowEffect{std::nullopt, 120, 20, 12, 0, 0, 0, 0.6};
  return effects;
}

/// The layer whose mask a mask stroke paints.
enum class MaskOwner {
  /// The painted layer itself.
  layer,
  /// An Invert adjustment layer over it, its mask covering the document.
  adjustment,
  /// A folder holding it, its mask covering the document.
  folder
};

/// A soft grey mask over the whole document.
LayerMask liveMask() {
  QImage grey(liveWidth, liveHeight, QImage::Format_Grayscale8);
  for (int y = 0; y < liveHeight; ++y)
    std::memset(grey.scanLine(y), 128 + (y * 127 / liveHeight), liveWidth);
  const PixelImage mask(grey);
  LayerMask layerMask;
  layerMask.asset = ImportedImage{mask, mask, QStringLiteral("Mask"), nullptr, {}};
  return layerMask;
}

/// A document of the benchmark's size holding its paper layer alone.
CanvasDocument paperDocument() {
  const PixelImage paper = livePicture(true);
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = liveWidth;
  document.height = liveHeight;
  document.layers.append(
      makePixelLayer(ImportedImage{paper, paper, QStringLiteral("Paper"), nullptr, {}}, 0, 0));
  return document;
}

/// A paper layer and a 6,000 × 4,000 layer with a drop shadow (none without
/// `effects`, and a soft mask when `masked`, moved 3 pixels right and 2 up
/// by a placement of its own when `maskPlacedApart`) turned by `rotation`
/// degrees, the latter active. With an `owner` other than the layer, the
/// soft mask is the adjustment layer's above it or the folder's around it
/// instead, and that one is active (`activeIndex`).
CanvasDocument liveDocument(bool masked, bool effects = true, MaskOwner owner = MaskOwner::layer,
                            bool maskPlacedApart = false, double rotation = 0) {
  const PixelImage paint = livePicture(false);
  CanvasDocument document = paperDocument();
  ImageLayer layer =
      makePixelLayer(ImportedImage{paint, paint, QStringLiteral("Paint"), nullptr, {}}, 0, 0);
  if (effects)
    layer.effects = dropShadow();
  layer.transform.rotation = rotation;
  if (owner == MaskOwner::folder) {
    ImageLayer folder = makeBlankLayer(QStringLiteral("Folder"), liveWidth, liveHeight);
    folder.isGroup = true;
    folder.mask = liveMask();
    layer.parentID = folder.id;
    document.layers.append(folder);
  } else if (masked && owner == MaskOwner::layer) {
    layer.mask = liveMask();
    if (maskPlacedApart) {
      LayerTransform placement = layer.transform;
      placement.origin += QPointF(3, -2);
      layer.mask->placement = placement;
    }
  }
  document.layers.append(layer);
  if (owner == MaskOwner::adjustment) {
    ImageLayer invert = makeBlankLayer(QStringLiteral("Invert"), liveWidth, liveHeight);
    LayerAdjustment adjustment;
    adjustment.kind = AdjustmentKind::invert;
    invert.adjustment = adjustment;
    invert.mask = liveMask();
    document.layers.append(invert);
  }
  return document;
}

/// An opaque picture of `width` × `height` ramping through red and green,
/// with blue bands.
QImage opaqueRamp(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = unsigned(x * 255 / width) | unsigned(y * 255 / height) << 8 |
               unsigned((x + y) / 40 % 256) << 16 | 255u << 24;
  }
  return image;
}

/// A paper layer and a 3,000 × 2,000 layer without effects in its middle
/// (a pasted or moved layer: the brush's grid grows to the canvas around
/// it), with a soft mask when `masked`, the latter active.
CanvasDocument smallLayerDocument(bool masked) {
  constexpr int width = liveWidth / 2;
  constexpr int height = liveHeight / 2;
  QImage image = opaqueRamp(width, height);
  const PixelImage paint(std::move(image));
  CanvasDocument document = paperDocument();
  ImageLayer layer = makePixelLayer(
      ImportedImage{paint, paint, QStringLiteral("Pasted"), nullptr, {}}, width / 2, height / 2);
  if (masked) {
    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
      std::memset(grey.scanLine(y), 128 + (y * 127 / height), width);
    const PixelImage mask(grey);
    layer.mask = LayerMask();
    layer.mask->asset = ImportedImage{mask, mask, QStringLiteral("Mask"), nullptr, {}};
  }
  document.layers.append(layer);
  return document;
}

/// The picture scaled down on a mid-size canvas: 4,000 × 3,000 pixels shown
/// at 500 × 375, in the middle of a paper of `canvas`, with a drop shadow
/// when `effects` (the brush's grid, the canvas in the picture's pixels,
/// holds 64 times the canvas's pixels).
CanvasDocument scaledPictureDocument(QSize canvas, bool effects) {
  constexpr int width = 4000;
  constexpr int height = 3000;
  QImage image = opaqueRamp(width, height);
  QImage paperImage(canvas, QImage::Format_RGBA8888_Premultiplied);
  paperImage.fill(Qt::white);
  const PixelImage paper(std::move(paperImage));
  const PixelImage paint(std::move(image));
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = canvas.width();
  document.height = canvas.height();
  document.layers.append(
      makePixelLayer(ImportedImage{paper, paper, QStringLiteral("Paper"), nullptr, {}}, 0, 0));
  ImageLayer layer =
      makePixelLayer(ImportedImage{paint, paint, QStringLiteral("Scaled"), nullptr, {}}, 0, 0);
  layer.transform.size = QSizeF(500, 375);
  layer.transform.origin = QPointF((canvas.width() - 500) / 2, (canvas.height() - 375) / 2);
  if (effects)
    layer.effects = dropShadow();
  document.layers.append(layer);
  return document;
}

/// The index of the layer a stroke on `owner` paints in liveDocument.
qsizetype activeIndex(MaskOwner owner) {
  return owner == MaskOwner::adjustment ? 2 : 1;
}

/// The dabs of the stroke: 200, or VELMORA_BENCH_STROKE_DABS (at least 2)
/// for a shorter run of a slow build.
int strokeDabs() {
  const char* value = std::getenv("VELMORA_BENCH_STROKE_DABS");
  const int dabs = value ? std::atoi(value) : 200;
  return dabs >= 2 ? std::min(dabs, 200) : 200;
}

/// What a live stroke paints and how the canvas shows it.
struct StrokeRun {
  bool masked = false;
  /// The layer has its drop shadow.
  bool effects = true;
  /// The stroke paints the layer's mask rather than its pixels.
  bool onMask = false;
  /// The mask lies by a placement of its own, moved by whole pixels.
  bool maskPlacedApart = false;
  /// The zoom; 0 for the whole document fitted to the view.
  double zoom = 0;
  /// Whose mask a mask stroke paints.
  MaskOwner owner = MaskOwner::layer;
  /// The layer's turn by its transform, in degrees.
  double rotation = 0;
  /// The layer is smallLayerDocument's, smaller than the canvas.
  bool smallLayer = false;
  /// The mask is viewed alone while the stroke paints it.
  bool maskAlone = false;
  /// An adjustment layer of this kind over the whole document above the
  /// painted layer (a blur of radius 10).
  std::optional<AdjustmentKind> adjustmentAbove;
  /// The brush's diameter in document pixels and its hardness.
  double diameter = 40;
  double hardness = 0.8;
  /// The layer is scaledPictureDocument's on a canvas of this size, painted
  /// across the picture's middle.
  std::optional<QSize> scaledPictureCanvas;
};

/// `document` with the adjustment layer `run` puts above the painted layer.
void addAdjustmentAbove(CanvasDocument& document, const StrokeRun& run) {
  if (run.adjustmentAbove) {
    ImageLayer above = makeBlankLayer(QStringLiteral("Adjustment"), liveWidth, liveHeight);
    LayerAdjustment adjustment;
    adjustment.kind = *run.adjustmentAbove;
    if (adjustment.kind == AdjustmentKind::gaussianBlur)
      adjustment.blurRadius = 10;
    above.adjustment = adjustment;
    document.layers.insert(2, above);
  }
}

/// A 400-pixel stroke of 200 dabs across the middle of the layer, drawn
/// with the mouse as a user draws it: a press where the stroke starts and a
/// move for each dab after it, each reaching the brush tool through the
/// canvas's own event handling; each iteration is one whole stroke
/// (cancelled at the end, so the layer stays as it was). A frame runs from
/// the event until the canvas shows the dab: the tool's step (the session's
/// change and what the canvas does at once on it, the live effects surface's
/// update among it) and the composite. The time is the mean frame, the
/// first included; `first_frame_ms` is the press's frame (the stroke and
/// its live surface are made there; `first_step_ms` its step),
/// `slowest_frame_ms` the slowest frame,
/// `step_ms` and `composite_ms` the two parts of the frames after the first.
void liveStroke(benchmark::State& state, const StrokeRun& run) {
  EditorSession session;
  CanvasDocument document =
      run.scaledPictureCanvas ? scaledPictureDocument(*run.scaledPictureCanvas, run.effects)
      : run.smallLayer
          ? smallLayerDocument(run.masked)
          : liveDocument(run.masked, run.effects, run.owner, run.maskPlacedApart, run.rotation);
  addAdjustmentAbove(document, run);
  session.setDocument(document);
  const QUuid layerID = session.document()->layers[activeIndex(run.owner)].id;
  session.layerSelection().setActiveLayerID(layerID);
  session.layerSelection().setSelectedLayerIDs({layerID});
  session.layerSelection().setMaskSelected(run.onMask);
  session.layerSelection().setViewsMaskAlone(run.maskAlone);
  session.toolSettings().setTool(NavigationTool::brush);
  BrushSettings brush = session.toolSettings().brushSettings();
  brush.diameter = run.diameter;
  brush.hardness = run.hardness;
  brush.opacity = 1;
  brush.red = 0.9;
  brush.green = brush.blue = 0.1;
  brush.smoothing = 0;
  session.toolSettings().setBrushSettings(brush);
  CanvasView view(session);
  view.resize(1400, 900);
  view.show();
  view.syncViewportToBounds();
  if (run.zoom > 0)
    session.viewport().setZoom(run.zoom);
  else
    session.viewport().zoomToFit();
  // The stroke starts once the layer is shown as the user sees it before
  // painting: with its effects preview, when it has effects.
  const ImageLayer* painted = session.document()->layer(layerID);
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  while (!view.isPictureReady() ||
         (painted && painted->effects && !painted->effects->activeOnly().isEmpty() &&
          !previews.cachedResult(layerID)))
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  view.grab();
  const QPointF start = run.scaledPictureCanvas
                            ? QPointF(run.scaledPictureCanvas->width() / 2.0 - 200,
                                      run.scaledPictureCanvas->height() / 2.0 - 40)
                            : QPointF(2800, 2000);
  const QSizeF documentSize(session.document()->width, session.document()->height);
  // The mouse at document point `at`, through the canvas's own handler.
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const QPointF v =
        session.viewport().viewport().viewPoint(at, documentSize.width(), documentSize.height());
    QMouseEvent event(type, v, view.mapToGlobal(v), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  };
  double firstFrames = 0;
  double firstSteps = 0;
  double slowest = 0;
  double steps = 0;
  double composites = 0;
  double frameTotal = 0;
  std::int64_t frames = 0;
  std::int64_t laterFrames = 0;
  for (auto _ : state) {
    double spent = 0;
    const int dabs = strokeDabs();
    QPointF at = start;
    for (int dab = 0; dab < dabs; ++dab) {
      at = start + QPointF(2.0 * dab, 0.4 * dab);
      QElapsedTimer timer;
      timer.start();
      if (dab == 0) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke;
        if (!stroke || stroke->isMask != run.onMask) {
          state.SkipWithError("the stroke does not paint what was asked");
          return;
        }
      } else {
        mouse(QEvent::MouseMove, at, Qt::LeftButton);
      }
      const qint64 stepped = timer.nsecsElapsed();
      waitForLivePicture(view);
      benchmark::DoNotOptimize(view.grab());
      const double seconds = double(timer.nsecsElapsed()) / 1e9;
      spent += seconds;
      slowest = std::max(slowest, seconds);
      ++frames;
      if (dab == 0) {
        firstFrames += seconds;
        firstSteps += double(stepped) / 1e9;
        continue;
      }
      steps += double(stepped) / 1e9;
      composites += seconds - double(stepped) / 1e9;
      ++laterFrames;
    }
    // The stroke is dropped before the release, which then commits nothing.
    session.paint().cancelStroke();
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    view.refreshFromSession();
    waitForLivePicture(view);
    frameTotal += spent;
    state.SetIterationTime(spent / dabs);
  }
  const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["first_frame_ms"] = firstFrames * 1e3 / iterations;
  state.counters["first_step_ms"] = firstSteps * 1e3 / iterations;
  state.counters["slowest_frame_ms"] = slowest * 1e3;
  state.counters["frame_ms"] = frames > 0 ? frameTotal * 1e3 / double(frames) : 0;
  state.counters["step_ms"] = laterFrames > 0 ? steps * 1e3 / double(laterFrames) : 0;
  state.counters["composite_ms"] = laterFrames > 0 ? composites * 1e3 / double(laterFrames) : 0;
  state.counters["diameter"] = run.diameter;
  state.counters["zoom"] = session.viewport().viewport().zoom;
  state.counters["dabs"] = strokeDabs();
}

/// Each stroke benchmark runs once, timed by its frames.
void oneTimedStroke(benchmark::internal::Benchmark* run) {
  run->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

/// The yardstick: the stroke on the layer without its drop shadow at fit,
/// where a frame changes nothing but the dab's cells.
void BM_LiveStrokeYardstickWithoutEffectsAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false});
}
void BM_LiveStrokeCompositeUnmaskedAtFit(benchmark::State& state) {
  liveStroke(state, {.masked = false});
}
void BM_LiveStrokeCompositeMaskedAtFit(benchmark::State& state) {
  liveStroke(state, {.masked = true});
}
void BM_LiveStrokeCompositeUnmaskedAt100(benchmark::State& state) {
  liveStroke(state, {.masked = false, .zoom = 1});
}
void BM_LiveStrokeCompositeMaskedAt100(benchmark::State& state) {
  liveStroke(state, {.masked = true, .zoom = 1});
}
/// The stroke painting the mask of the layer, without its drop shadow, at
/// 25 %: the layer is shown through the mask as painted.
void BM_MaskStrokeCompositeWithoutEffectsAt25(benchmark::State& state) {
  liveStroke(state, {.masked = true, .effects = false, .onMask = true, .zoom = 0.25});
}
/// The stroke painting the mask of an Invert adjustment layer over the
/// layer (without its drop shadow) at 25 %: the adjustment acts through
/// the mask as painted.
void BM_MaskStrokeCompositeOnAnAdjustmentAt25(benchmark::State& state) {
  liveStroke(state, {.masked = true,
                     .effects = false,
                     .onMask = true,
                     .zoom = 0.25,
                     .owner = MaskOwner::adjustment});
}
/// The stroke painting the mask of a folder holding the layer (without its
/// drop shadow) at 25 %: the folder's contents show through the mask as
/// painted.
void BM_MaskStrokeCompositeOnAFolderAt25(benchmark::State& state) {
  liveStroke(
      state,
      {.masked = true, .effects = false, .onMask = true, .zoom = 0.25, .owner = MaskOwner::folder});
}
/// The stroke painting the layer's mask placed apart from the layer: the
/// layer is shown through the mask as painted, laid into the layer's grid.
void BM_PlacedMaskStrokeCompositeWithoutEffectsAt25(benchmark::State& state) {
  liveStroke(
      state,
      {.masked = true, .effects = false, .onMask = true, .maskPlacedApart = true, .zoom = 0.25});
}
/// The stroke painting the pixels of the layer, without its drop shadow,
/// turned 30 degrees by its transform: at fit and at 100 %.
void BM_TurnedLiveStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .rotation = 30});
}
void BM_TurnedLiveStrokeCompositeAt100(benchmark::State& state) {
  liveStroke(state, {.effects = false, .zoom = 1, .rotation = 30});
}
/// The stroke painting the mask of that turned layer at 25 %.
void BM_TurnedMaskStrokeCompositeAt25(benchmark::State& state) {
  liveStroke(state,
             {.masked = true, .effects = false, .onMask = true, .zoom = 0.25, .rotation = 30});
}
/// The stroke painting a 3,000 × 2,000 layer in the middle of the
/// 6,000 × 4,000 document, at fit: the layer does not fill the brush's grid.
void BM_SmallLayerStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .smallLayer = true});
}
/// The stroke painting that layer's mask while the mask is viewed alone, at fit.
void BM_SmallLayerMaskAloneStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(
      state,
      {.masked = true, .effects = false, .onMask = true, .smallLayer = true, .maskAlone = true});
}
/// The stroke painting a 4,000 × 3,000 picture scaled down to 500 × 375 in
/// the middle of a 2,400 × 1,800 canvas, at fit, with and without its drop
/// shadow; and the plain picture on a 1,800 × 1,350 canvas, whose grid is
/// within the size of an image.
void BM_ScaledPictureStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .diameter = 20, .scaledPictureCanvas = QSize(2400, 1800)});
}
void BM_ScaledPictureShadowStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = true, .diameter = 20, .scaledPictureCanvas = QSize(2400, 1800)});
}
void BM_ScaledPictureOnASmallerCanvasStrokeCompositeAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .diameter = 20, .scaledPictureCanvas = QSize(1800, 1350)});
}
BENCHMARK(BM_LiveStrokeYardstickWithoutEffectsAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_ScaledPictureStrokeCompositeAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_ScaledPictureShadowStrokeCompositeAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_ScaledPictureOnASmallerCanvasStrokeCompositeAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_SmallLayerStrokeCompositeAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_SmallLayerMaskAloneStrokeCompositeAtFit)->Apply(oneTimedStroke);
/// The stroke painting the pixels of a 3,000 × 2,000 layer (without its
/// drop shadow) in the middle of the 6,000 × 4,000 document at fit, with an
/// Invert adjustment layer above it, and with a Gaussian blur above it,
/// which reads around each pixel; and the same on the layer filling the
/// document.
void BM_LiveStrokeWithAnAdjustmentAboveAtFit(benchmark::State& state) {
  liveStroke(state,
             {.effects = false, .smallLayer = true, .adjustmentAbove = AdjustmentKind::invert});
}
void BM_LiveStrokeWithABlurAboveAtFit(benchmark::State& state) {
  liveStroke(
      state,
      {.effects = false, .smallLayer = true, .adjustmentAbove = AdjustmentKind::gaussianBlur});
}
void BM_LiveStrokeFillingTheCanvasWithAnAdjustmentAboveAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .adjustmentAbove = AdjustmentKind::invert});
}
void BM_LiveStrokeFillingTheCanvasWithABlurAboveAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .adjustmentAbove = AdjustmentKind::gaussianBlur});
}
BENCHMARK(BM_LiveStrokeWithAnAdjustmentAboveAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeWithABlurAboveAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeFillingTheCanvasWithAnAdjustmentAboveAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeFillingTheCanvasWithABlurAboveAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeCompositeUnmaskedAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeCompositeMaskedAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeCompositeUnmaskedAt100)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStrokeCompositeMaskedAt100)->Apply(oneTimedStroke);
BENCHMARK(BM_MaskStrokeCompositeWithoutEffectsAt25)->Apply(oneTimedStroke);
BENCHMARK(BM_MaskStrokeCompositeOnAnAdjustmentAt25)->Apply(oneTimedStroke);
BENCHMARK(BM_MaskStrokeCompositeOnAFolderAt25)->Apply(oneTimedStroke);
BENCHMARK(BM_PlacedMaskStrokeCompositeWithoutEffectsAt25)->Apply(oneTimedStroke);
BENCHMARK(BM_TurnedLiveStrokeCompositeAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_TurnedLiveStrokeCompositeAt100)->Apply(oneTimedStroke);
BENCHMARK(BM_TurnedMaskStrokeCompositeAt25)->Apply(oneTimedStroke);

/// The app's own stroke with a large soft brush (300 and 1,000 pixels,
/// hardness 0) on the layer without effects, at fit.
void BM_LiveStroke300PxSoftBrushAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .diameter = 300, .hardness = 0});
}
void BM_LiveStroke1000PxSoftBrushAtFit(benchmark::State& state) {
  liveStroke(state, {.effects = false, .diameter = 1000, .hardness = 0});
}
BENCHMARK(BM_LiveStroke300PxSoftBrushAtFit)->Apply(oneTimedStroke);
BENCHMARK(BM_LiveStroke1000PxSoftBrushAtFit)->Apply(oneTimedStroke);

/// A text layer with a drop shadow over a 6,000 × 4,000 paper, shown at
/// fit in a 1,400 × 900 view, its 5,200 × 3,200 box reopened for typing.
class ShadowedTextTyping {
public:
  /// Sets the document up; false (with the error given to `state`) when it
  /// cannot be.
  bool setUp(benchmark::State& state) {
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = liveWidth;
    document.height = liveHeight;
    const PixelImage paper = livePicture(true);
    document.layers.append(
        makePixelLayer(ImportedImage{paper, paper, QStringLiteral("Paper"), nullptr, {}}, 0, 0));
    session_.setDocument(document);
    view_.resize(1400, 900);
    view_.show();
    view_.syncViewportToBounds();
    session_.viewport().zoomToFit();
    waitForLivePicture(view_);
    TextDraftController& texts = session_.textDrafts();
    texts.beginTextBox(QRectF(400, 400, 5200, 3200));
    TextDraft draft = *texts.textDraft();
    draft.style.fontName = QStringLiteral("DejaVuSans");
    draft.style.fontSize = 96;
    QString content;
    while (content.size() < 600)
      content += QStringLiteral("velmora types text on the canvas ");
    draft.style.content = content;
    texts.setTextDraft(draft);
    if (!texts.commitTextDraft()) {
      state.SkipWithError("the text was not committed");
      return false;
    }
    CanvasDocument typed = *session_.document();
    const qsizetype last = typed.layers.size() - 1;
    typed.layers.edit(last).effects = dropShadow();
    textID_ = typed.layers[last].id;
    session_.setDocument(typed);
    session_.layerSelection().setActiveLayerID(textID_);
    session_.layerSelection().setSelectedLayerIDs({textID_});
    return true;
  }

  /// Opens the text for typing, the caret after its 300th letter, and waits
  /// until the canvas shows it; the editor, or null (with the error given
  /// to `state`).
  InlineTextEditor* open(benchmark::State& state) {
    TextDraftController& texts = session_.textDrafts();
    texts.beginEditingActiveText();
    if (!texts.textDraft() || !texts.textDraft()->layerID) {
      state.SkipWithError("no draft of the text layer");
      return nullptr;
    }
    TextDraft editing = *texts.textDraft();
    editing.selection = {300, 0};
    texts.setTextDraft(editing);
    QCoreApplication::processEvents();
    waitForLivePicture(view_);
    InlineTextEditor* editor = view_.inlineTextEditor();
    if (!editor)
      state.SkipWithError("no text editor");
    return editor;
  }

  /// Closes the text without a change and waits until the canvas shows it.
  void close() {
    session_.textDrafts().cancelTextDraft();
    QCoreApplication::processEvents();
    waitForLivePicture(view_);
  }

  /// Types `x` (or Backspace) into `editor`; the milliseconds the key's own
  /// handling took and those until the canvas showed the text typed.
  std::pair<double, double> key(InlineTextEditor& editor, bool insert) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent key(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                  insert ? QStringLiteral("x") : QString());
    QCoreApplication::sendEvent(&editor, &key);
    const qint64 afterKey = timer.nsecsElapsed();
    waitForLivePicture(view_);
    const qint64 afterPicture = timer.nsecsElapsed();
    // The view paints what the canvas asked it to show again (the changed
    // tiles), as it does on screen, most often already while the picture
    // was awaited; a key never repaints the whole view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const qint64 shown = timer.nsecsElapsed();
    return {double(afterKey) / 1e6, double(afterPicture - afterKey + (shown - afterPicture)) / 1e6};
  }

private:
  EditorSession session_;
  CanvasView view_{session_};
  QUuid textID_;
};

/// Where a keystroke's time goes: the key's handling (the text's render and
/// the session's refresh) and the wait for the canvas's picture (with the
/// view's paints of what changed).
void reportKeystrokes(benchmark::State& state, double keyed, double composed) {
  const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["key_ms"] = keyed / iterations;
  state.counters["picture_ms"] = composed / iterations;
}

/// The keys after the first typed into the text of a layer with a drop
/// shadow: from the key reaching the canvas's text editor until the canvas
/// shows the text typed.
void BM_TextKeystrokeWithDropShadow(benchmark::State& state) {
  ShadowedTextTyping typing;
  if (!typing.setUp(state))
    return;
  InlineTextEditor* editor = typing.open(state);
  if (!editor)
    return;
  // The first key is the next row's.
  typing.key(*editor, true);
  bool insert = false;
  double keyed = 0;
  double composed = 0;
  for (auto _ : state) {
    const auto [key, picture] = typing.key(*editor, insert);
    state.SetIterationTime((key + picture) / 1e3);
    keyed += key;
    composed += picture;
    insert = !insert;
  }
  reportKeystrokes(state, keyed, composed);
}
BENCHMARK(BM_TextKeystrokeWithDropShadow)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The first key typed into that text once it is opened for typing, each
/// iteration on the text opened anew. A user's first key comes a moment
/// after the text shows: the key is typed 150 ms after the canvas showed
/// it, the event loop running meanwhile.
void BM_TextFirstKeystrokeWithDropShadow(benchmark::State& state) {
  ShadowedTextTyping typing;
  if (!typing.setUp(state))
    return;
  double keyed = 0;
  double composed = 0;
  for (auto _ : state) {
    InlineTextEditor* editor = typing.open(state);
    if (!editor)
      return;
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 150)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto [key, picture] = typing.key(*editor, true);
    state.SetIterationTime((key + picture) / 1e3);
    keyed += key;
    composed += picture;
    typing.close();
  }
  reportKeystrokes(state, keyed, composed);
}
BENCHMARK(BM_TextFirstKeystrokeWithDropShadow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

/// The move tool dragging the 6,000 × 4,000 layer with a drop shadow over
/// its paper at fit, its effects shown from their preview: each iteration
/// is one drag of 20 steps of 6 view points (to the right, and back on the
/// next iteration), its time the mean of the steps, each from the pointer's
/// move until the canvas shows the layer there.
void BM_MoveDragOfALayerWithDropShadow(benchmark::State& state) {
  EditorSession session;
  session.setDocument(liveDocument(false));
  const QUuid layerID = session.document()->layers[1].id;
  const LayerTransform original = session.document()->layers[1].transform;
  session.layerSelection().setActiveLayerID(layerID);
  session.layerSelection().setSelectedLayerIDs({layerID});
  session.toolSettings().setTool(NavigationTool::move);
  CanvasView view(session);
  view.resize(1400, 900);
  view.show();
  view.syncViewportToBounds();
  session.viewport().zoomToFit();
  // The drag starts once the layer's effects preview is shown.
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  while (!previews.cachedResult(layerID) || !view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  view.repaint();
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  };
  constexpr int steps = 20;
  QPointF at(700, 450);
  double direction = 1;
  double slowest = 0;
  for (auto _ : state) {
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    double spent = 0;
    for (int step = 1; step <= steps; ++step) {
      QElapsedTimer timer;
      timer.start();
      mouse(QEvent::MouseMove, at + QPointF(direction * 6 * step, 0), Qt::LeftButton);
      waitForLivePicture(view);
      view.repaint();
      const double seconds = double(timer.nsecsElapsed()) / 1e9;
      spent += seconds;
      slowest = std::max(slowest, seconds);
    }
    at += QPointF(direction * 6 * steps, 0);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    direction = -direction;
    waitForLivePicture(view);
    view.repaint();
    state.SetIterationTime(spent / steps);
  }
  state.counters["slowest_ms"] = slowest * 1e3;
  state.counters["zoom"] = session.viewport().viewport().zoom;
  if (session.document()->layers[1].transform == original && state.iterations() % 2 == 1)
    state.SkipWithError("the drag moved no layer");
}
BENCHMARK(BM_MoveDragOfALayerWithDropShadow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
