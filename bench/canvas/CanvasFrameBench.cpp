// Frames of the canvas over a 20-layer 6,000 × 4,000 document: a full redraw
// at fit zoom and at 100 %, a pan step at 100 %, the composite of the visible
// part, a stroke frame; the same document with three adjustment layers, its
// frames with the adjustment cache cold and warm; a 30,000 × 30,000 document
// of four layers (redraw time and peak memory); opening a 10,000 × 10,000
// JPEG until it is on the canvas at fit; and a pan step over the document
// with a Reduce Noise layer on top once its exact render is shown, with the
// exact renders a pan starts. Tiles are composited on the pool: every frame
// is timed until its picture is complete.
#include "canvas/AdjustmentCache.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/CanvasView.h"
#include "canvas/ExactAdjustments.h"
#include "io/import/ImageImporter.h"
#include "model/document/CanvasDocument.h"
#include "render/paint/BrushStroke.h"
#include "session/core/EditorSession.h"
#include "session/paint/PaintController.h"
#include "session/view/ViewportController.h"
#include "support/ColourAdjustedDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPixmap>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr int layerCount = 20;
const QSize viewSize(1400, 900);

/// A photo-sized picture with gradients and soft edges, tinted by `seed`.
PixelImage picture(int seed) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const unsigned alpha = seed == 0 ? 255u : 96u + ((x / 97 + y / 89 + seed) % 160);
      const unsigned r = (x * 255 / width + seed * 40) % 256 * alpha / 255;
      const unsigned g = (y * 255 / height + seed * 70) % 256 * alpha / 255;
      const unsigned b = ((x + y) / 40 + seed * 13) % 256 * alpha / 255;
      row[x] = r | g << 8 | b << 16 | alpha << 24;
    }
  }
  return PixelImage(std::move(image));
}

/// 20 full-size layers from four pictures, at various opacities and modes.
CanvasDocument benchmarkDocument() {
  static const PixelImage pictures[] = {picture(0), picture(1), picture(2), picture(3)};
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  for (int i = 0; i < layerCount; ++i) {
    const PixelImage& pixels = pictures[i == 0 ? 0 : 1 + i % 3];
    ImageLayer layer =
        makePixelLayer(ImportedImage{pixels, pixels, QStringLiteral("Layer"), nullptr, {}}, 0, 0);
    layer.opacity = i == 0 ? 1 : 0.6 + 0.02 * i;
    if (i % 5 == 4)
      layer.blendMode = LayerBlendMode::multiply;
    document.layers.append(layer);
  }
  return document;
}

/// Runs the event loop until the view's composite is shown, sleeping while
/// no event is due: a main thread polling in a loop would take one of the
/// cores the pool composites on.
void waitForPicture(const CanvasView& view) {
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

/// CPU time of every thread of the process so far, in milliseconds.
double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
         (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

/// The CPU time of all threads per iteration (`cpuMs` summed over the
/// iterations) as the benchmark's counter, beside its wall time.
void setCpuCounter(benchmark::State& state, double cpuMs) {
  state.counters["cpu_ms"] =
      cpuMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

struct Canvas {
  Canvas() : view(session) {
    session.setDocument(benchmarkDocument());
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    waitForPicture(view); // the composite, made once
  }
  EditorSession session;
  CanvasView view;
};

/// Made on first use; gone before the application object.
std::unique_ptr<Canvas> sharedCanvas;

Canvas& canvas() {
  if (!sharedCanvas)
    sharedCanvas = std::make_unique<Canvas>();
  return *sharedCanvas;
}

/// A frame with no tile kept: every visible tile is cut from the composite.
void fullFrame(benchmark::State& state, double zoom) {
  Canvas& c = canvas();
  c.session.viewport().setZoom(zoom);
  CanvasViewport viewport = c.session.viewport().viewport();
  for (auto _ : state) {
    // A zoom change drops the tiles; setting it back makes the view draw anew.
    viewport.zoom = zoom * 1.0001;
    c.session.viewport().setViewport(viewport);
    waitForPicture(c.view);
    c.view.grab();
    QElapsedTimer timer;
    timer.start();
    viewport.zoom = zoom;
    c.session.viewport().setViewport(viewport);
    waitForPicture(c.view);
    benchmark::DoNotOptimize(c.view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}

void BM_CanvasFrameAtFit(benchmark::State& state) {
  Canvas& c = canvas();
  c.session.viewport().zoomToFit();
  fullFrame(state, c.session.viewport().viewport().zoom);
  state.SetLabel(QString::number(c.session.viewport().viewport().zoom, 'f', 3).toStdString());
}
BENCHMARK(BM_CanvasFrameAtFit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CanvasFrameAtActualPixels(benchmark::State& state) {
  fullFrame(state, 1);
}
BENCHMARK(BM_CanvasFrameAtActualPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

/// One 40-point pan of `view` over `session`, until its picture is complete.
double panStep(EditorSession& session, CanvasView& view, int& steps, int& direction) {
  CanvasViewport viewport = session.viewport().viewport();
  viewport.pan += QSizeF(40 * direction, 24 * direction);
  if (++steps % 40 == 0)
    direction = -direction;
  QElapsedTimer timer;
  timer.start();
  session.viewport().setViewport(viewport);
  waitForPicture(view);
  benchmark::DoNotOptimize(view.grab());
  return timer.nsecsElapsed() / 1e9;
}

/// One 40-point pan at 100 %: the tiles already made are kept.
void BM_CanvasPanStepAtActualPixels(benchmark::State& state) {
  Canvas& c = canvas();
  c.session.viewport().setZoom(1);
  waitForPicture(c.view);
  c.view.grab();
  int direction = 1;
  int steps = 0;
  for (auto _ : state)
    state.SetIterationTime(panStep(c.session, c.view, steps, direction));
}
BENCHMARK(BM_CanvasPanStepAtActualPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Opening the document in a shown canvas: the time the main thread spends
/// in the refresh and the first frame (the composite is made on the pool
/// meanwhile); the time until the composite is shown is the second counter.
void BM_CanvasOpenOnTheMainThread(benchmark::State& state) {
  EditorSession session;
  CanvasView view(session);
  view.resize(viewSize);
  view.show();
  view.syncViewportToBounds();
  CanvasDocument document = benchmarkDocument();
  double shownAfter = 0;
  for (auto _ : state) {
    document.id = QUuid::createUuid();
    QElapsedTimer timer;
    timer.start();
    session.setDocument(document);
    benchmark::DoNotOptimize(view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    waitForPicture(view);
    shownAfter += timer.nsecsElapsed() / 1e6;
  }
  state.counters["shown_ms"] =
      benchmark::Counter(shownAfter / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CanvasOpenOnTheMainThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

/// The composite of what the view shows at fit, made after a change of
/// every layer: the part of the work that runs on the pool.
void BM_CanvasCompositeOfTheVisiblePartAtFit(benchmark::State& state) {
  const CanvasDocument document = benchmarkDocument();
  const double zoom =
      std::min(viewSize.width() / double(width), viewSize.height() / double(height));
  const QRect visible(0, 0, int(std::ceil(width * zoom)), int(std::ceil(height * zoom)));
  for (auto _ : state)
    benchmark::DoNotOptimize(drawViewRegion(document, visible, zoom).constBits());
}
BENCHMARK(BM_CanvasCompositeOfTheVisiblePartAtFit)->Unit(benchmark::kMillisecond);

/// A 256 × 256 tile of the view at 100 %, as a pan uncovers it.
void BM_CanvasCompositeOfATileAtActualPixels(benchmark::State& state) {
  const CanvasDocument document = benchmarkDocument();
  for (auto _ : state)
    benchmark::DoNotOptimize(drawViewRegion(document, QRect(2816, 1792, 256, 256), 1).constBits());
}
BENCHMARK(BM_CanvasCompositeOfATileAtActualPixels)->Unit(benchmark::kMillisecond);

/// The benchmark document with an adjustment layer of each of three kinds
/// (Hue/Saturation, Levels, Exposure) above layer 4, 9 and 14.
CanvasDocument adjustedDocument() {
  CanvasDocument document = benchmarkDocument();
  const AdjustmentKind kinds[] = {AdjustmentKind::hsv, AdjustmentKind::levels,
                                  AdjustmentKind::exposure};
  int at = 15;
  for (const AdjustmentKind kind : {kinds[2], kinds[1], kinds[0]}) {
    ImageLayer layer = makeBlankLayer(QStringLiteral("Adjustment"), width, height);
    LayerAdjustment adjustment;
    adjustment.kind = kind;
    if (kind == AdjustmentKind::exposure)
      adjustment.exposureSettings = ExposureSettings{0.5, 0, 1};
    layer.adjustment = adjustment;
    document.layers.insert(at, layer);
    at -= 5;
  }
  return document;
}

struct AdjustedCanvas {
  AdjustedCanvas() : view(session) {
    session.setDocument(adjustedDocument());
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    waitForPicture(view);
  }
  EditorSession session;
  CanvasView view;
};

std::unique_ptr<AdjustedCanvas> sharedAdjusted;

AdjustedCanvas& adjusted() {
  if (!sharedAdjusted)
    sharedAdjusted = std::make_unique<AdjustedCanvas>();
  return *sharedAdjusted;
}

/// A layer opacity between 0.5 and 0.9 not given before in this process, so
/// no repetition of a redraw benchmark finds the document as an earlier one
/// left it (a repeated opacity would redraw nothing, or find kept composites).
double freshOpacity() {
  static int given = 0;
  return 0.5 + 0.4 * double(++given % 1000) / 1000.0;
}

/// A full redraw of the adjusted document at `zoom`: the opacity of the top
/// layer changes (above every adjustment layer), so every visible tile is
/// composited again; with a cold cache the kept composites are dropped first.
void adjustedRedraw(benchmark::State& state, double zoom, bool warm) {
  AdjustedCanvas& c = adjusted();
  c.session.viewport().setZoom(zoom);
  waitForPicture(c.view);
  c.view.grab();
  double cpu = 0;
  for (auto _ : state) {
    CanvasDocument document = *c.session.document();
    document.layers.editLast().opacity = freshOpacity();
    if (!warm)
      c.view.adjustmentCache().clear();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuMs();
    c.session.setDocument(document);
    waitForPicture(c.view);
    benchmark::DoNotOptimize(c.view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    cpu += processCpuMs() - cpuBefore;
  }
  setCpuCounter(state, cpu);
}

void BM_AdjustedRedrawAtFitCold(benchmark::State& state) {
  AdjustedCanvas& c = adjusted();
  c.session.viewport().zoomToFit();
  adjustedRedraw(state, c.session.viewport().viewport().zoom, false);
}
BENCHMARK(BM_AdjustedRedrawAtFitCold)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdjustedRedrawAtFitWarm(benchmark::State& state) {
  AdjustedCanvas& c = adjusted();
  c.session.viewport().zoomToFit();
  adjustedRedraw(state, c.session.viewport().viewport().zoom, true);
}
BENCHMARK(BM_AdjustedRedrawAtFitWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdjustedRedrawAtActualPixelsCold(benchmark::State& state) {
  adjustedRedraw(state, 1, false);
}
BENCHMARK(BM_AdjustedRedrawAtActualPixelsCold)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdjustedRedrawAtActualPixelsWarm(benchmark::State& state) {
  adjustedRedraw(state, 1, true);
}
BENCHMARK(BM_AdjustedRedrawAtActualPixelsWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The benchmark document with one adjustment layer of each colour kind on top.
struct ColourAdjustedCanvas {
  ColourAdjustedCanvas() : view(session) {
    session.setDocument(bench::withColourAdjustments(benchmarkDocument()));
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    waitForPicture(view);
  }
  EditorSession session;
  CanvasView view;
};

/// Dropped by the main before the application object goes.
std::unique_ptr<ColourAdjustedCanvas> sharedColourAdjusted;

/// A full redraw at fit of the document with every colour adjustment: the
/// opacity of the bottom layer changes, so nothing kept beneath an
/// adjustment layer can be reused.
void BM_ColourAdjustedRedrawAtFit(benchmark::State& state) {
  if (!sharedColourAdjusted)
    sharedColourAdjusted = std::make_unique<ColourAdjustedCanvas>();
  ColourAdjustedCanvas& c = *sharedColourAdjusted;
  c.session.viewport().zoomToFit();
  waitForPicture(c.view);
  c.view.grab();
  double cpu = 0;
  for (auto _ : state) {
    CanvasDocument document = *c.session.document();
    document.layers.edit(0).opacity = freshOpacity();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuMs();
    c.session.setDocument(document);
    waitForPicture(c.view);
    benchmark::DoNotOptimize(c.view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    cpu += processCpuMs() - cpuBefore;
  }
  setCpuCounter(state, cpu);
}
BENCHMARK(BM_ColourAdjustedRedrawAtFit)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A 40-point pan of the adjusted document at `zoom`.
void adjustedPan(benchmark::State& state, double zoom) {
  AdjustedCanvas& c = adjusted();
  c.session.viewport().setZoom(zoom);
  waitForPicture(c.view);
  c.view.grab();
  int direction = 1;
  int steps = 0;
  for (auto _ : state)
    state.SetIterationTime(panStep(c.session, c.view, steps, direction));
}

void BM_AdjustedPanStepAtActualPixels(benchmark::State& state) {
  adjustedPan(state, 1);
}
BENCHMARK(BM_AdjustedPanStepAtActualPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdjustedPanStepAtFit(benchmark::State& state) {
  AdjustedCanvas& c = adjusted();
  c.session.viewport().zoomToFit();
  adjustedPan(state, c.session.viewport().viewport().zoom);
}
BENCHMARK(BM_AdjustedPanStepAtFit)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The benchmark document with a Reduce Noise layer on top.
CanvasDocument reduceNoiseDocument() {
  CanvasDocument document = benchmarkDocument();
  ImageLayer layer = makeBlankLayer(QStringLiteral("Reduce Noise"), width, height);
  LayerAdjustment adjustment;
  adjustment.kind = AdjustmentKind::reduceNoise;
  adjustment.filterLayerSettings = FilterLayerSettings{};
  adjustment.filterLayerSettings->reduceNoise = ReduceNoiseLayerSettings{40, 50, 30};
  layer.adjustment = adjustment;
  document.layers.append(layer);
  return document;
}

struct ReduceNoiseCanvas {
  ReduceNoiseCanvas() : view(session) {
    session.setDocument(reduceNoiseDocument());
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    session.viewport().setZoom(1);
    waitForPicture(view);
  }
  /// Runs the event loop until the exact render is kept and shown.
  void waitForExactRender() {
    while (view.exactAdjustments().keptCount() == 0)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    waitForPicture(view);
  }
  EditorSession session;
  CanvasView view;
};

/// A 40-point pan at 100 % of the document with a Reduce Noise layer on
/// top, once its exact render is shown (compare BM_CanvasPanStepAtActualPixels,
/// the same pan without that layer).
void BM_ReduceNoisePanStepAfterExactRender(benchmark::State& state) {
  ReduceNoiseCanvas c;
  c.waitForExactRender();
  c.view.grab();
  const int started = c.view.exactAdjustments().startedCount();
  int direction = 1;
  int steps = 0;
  for (auto _ : state)
    state.SetIterationTime(panStep(c.session, c.view, steps, direction));
  state.counters["exact_jobs_started"] = c.view.exactAdjustments().startedCount() - started;
}
BENCHMARK(BM_ReduceNoisePanStepAfterExactRender)->UseManualTime()->Unit(benchmark::kMillisecond);

/// 20 pan steps at 100 % over the document with a Reduce Noise layer, from
/// its opening, with the settle delay passing after each: the exact renders
/// started (one is the aim: the picture beneath never changes).
void BM_ReduceNoiseExactJobsDuringTwentyPanSteps(benchmark::State& state) {
  for (auto _ : state) {
    ReduceNoiseCanvas c;
    int direction = 1;
    int steps = 0;
    double panned = 0;
    for (int step = 0; step < 20; ++step) {
      panned += panStep(c.session, c.view, steps, direction);
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 2 * ExactAdjustments::settleDelay)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    c.waitForExactRender();
    state.SetIterationTime(panned);
    state.counters["exact_jobs_started"] = c.view.exactAdjustments().startedCount();
  }
}
BENCHMARK(BM_ReduceNoiseExactJobsDuringTwentyPanSteps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// Peak resident memory of the process so far, in MiB.
double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

/// A 30,000 × 30,000 document of four 15,000 × 15,000 layers, one in each
/// quarter: a redraw at `zoom` (the view's tiles all made again, timed until
/// the picture is complete), with the peak memory of the process and the
/// layers' own pixels as counters.
void hugeRedraw(benchmark::State& state, bool fit) {
  constexpr int side = 30000;
  constexpr int quarter = side / 2;
  const double before = peakMiB();
  double layersMiB = 0;
  double cpu = 0;
  {
    EditorSession session;
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = side;
    document.height = side;
    for (int i = 0; i < 4; ++i) {
      QImage pixels(quarter, quarter, QImage::Format_RGBA8888_Premultiplied);
      pixels.fill(QColor::fromHsv(i * 80, 200, 220));
      layersMiB += double(pixels.sizeInBytes()) / (1 << 20);
      const PixelImage image(std::move(pixels));
      ImageLayer layer =
          makePixelLayer(ImportedImage{image, image, QStringLiteral("Layer"), nullptr, {}},
                         (i % 2) * quarter, (i / 2) * quarter);
      document.layers.append(layer);
    }
    CanvasView view(session);
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    session.setDocument(document);
    if (fit)
      session.viewport().zoomToFit();
    else
      session.viewport().setZoom(1);
    waitForPicture(view);
    view.grab();
    CanvasViewport viewport = session.viewport().viewport();
    const double zoom = viewport.zoom;
    for (auto _ : state) {
      // A zoom change drops the tiles; setting it back makes the view draw anew.
      viewport.zoom = zoom * 1.0001;
      session.viewport().setViewport(viewport);
      waitForPicture(view);
      view.grab();
      viewport.zoom = zoom;
      QElapsedTimer timer;
      timer.start();
      const double cpuBefore = processCpuMs();
      session.viewport().setViewport(viewport);
      waitForPicture(view);
      benchmark::DoNotOptimize(view.grab());
      state.SetIterationTime(timer.nsecsElapsed() / 1e9);
      cpu += processCpuMs() - cpuBefore;
    }
  }
  setCpuCounter(state, cpu);
  state.counters["layers_MiB"] = layersMiB;
  state.counters["peak_MiB"] = peakMiB();
  state.counters["peak_before_MiB"] = before;
}

void BM_HugeDocumentRedrawAtFit(benchmark::State& state) {
  hugeRedraw(state, true);
}
BENCHMARK(BM_HugeDocumentRedrawAtFit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_HugeDocumentRedrawAtActualPixels(benchmark::State& state) {
  hugeRedraw(state, false);
}
BENCHMARK(BM_HugeDocumentRedrawAtActualPixels)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

/// The CPU time of every thread of the process so far, in milliseconds.
double processCPUMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
         (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

/// A 10,000 × 10,000 JPEG opened as a new user opens it: decoded, made a
/// document and shown at fit until its picture is on the canvas; the decode
/// alone (with the thumbnail and halved copies made while decoding) is the
/// second counter, the CPU time of all threads the third. With
/// VELMORA_BENCH_FILES set, the file is written there as open10k.jpg, so
/// that scripts/bench-peers.py times djpeg on the same bytes.
void BM_OpenLargeJPEGUntilShownAtFit(benchmark::State& state) {
  QTemporaryDir folder;
  const QByteArray filesFolder = qgetenv("VELMORA_BENCH_FILES");
  const QString path = filesFolder.isEmpty()
                           ? folder.filePath(QStringLiteral("large.jpg"))
                           : QString::fromLocal8Bit(filesFolder) + QStringLiteral("/open10k.jpg");
  {
    QImage photo(10000, 10000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
      for (int x = 0; x < photo.width(); ++x)
        row[x] = qRgb(x / 40 % 256, y / 40 % 256, (x + y) / 80 % 256);
    }
    photo.save(path, "JPEG", 90);
  }
  double decodeMs = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    EditorSession session;
    CanvasView view(session);
    view.resize(viewSize);
    view.show();
    view.syncViewportToBounds();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCPUMs();
    // As the import of a picture to be shown decodes it (ImportController).
    const ImportedImage asset =
        ImageImporter::shared().decodeImage(path, false, std::int64_t(200'000'000), true).asset;
    decodeMs += timer.nsecsElapsed() / 1e6;
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = asset.image.width();
    document.height = asset.image.height();
    document.layers.append(makePixelLayer(asset, 0, 0));
    session.setDocument(document);
    session.viewport().zoomToFit();
    waitForPicture(view);
    benchmark::DoNotOptimize(view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    cpuMs += processCPUMs() - cpuBefore;
  }
  state.counters["decode_ms"] = decodeMs / double(state.iterations());
  state.counters["cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_OpenLargeJPEGUntilShownAtFit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// A frame while a brush stroke paints a 64 × 64 tile of one full-size
/// layer at 100 %: the stroke's part of the composite redrawn and the tiles
/// it touches cut again.
void BM_CanvasStrokeFrameAtActualPixels(benchmark::State& state) {
  Canvas& c = canvas();
  c.session.viewport().setZoom(1);
  c.view.grab();
  const ImageLayer& layer = c.session.document()->layers[10];
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = layer;
  stroke->width = width;
  stroke->height = height;
  stroke->sourceRect = QRect(0, 0, width, height);
  stroke->paintTransform = layer.transform;
  QImage paint(64, 64, QImage::Format_RGBA8888_Premultiplied);
  paint.fill(Qt::darkGreen);
  c.session.paint().brushStroke = stroke;
  int step = 0;
  for (auto _ : state) {
    const QRect tile(2800 + step % 12 * 64, 1800 + step / 12 % 6 * 64, 64, 64);
    ++step;
    QElapsedTimer timer;
    timer.start();
    stroke->tiles.emplace(std::int64_t(stroke->tiles.size()),
                          BrushStroke::Tile{tile, {}, PixelImage(paint.copy()), {}});
    c.view.refreshFromSession();
    waitForPicture(c.view);
    benchmark::DoNotOptimize(c.view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  c.session.paint().brushStroke.reset();
  c.view.refreshFromSession();
  waitForPicture(c.view);
}
BENCHMARK(BM_CanvasStrokeFrameAtActualPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sharedCanvas.reset();
  sharedAdjusted.reset();
  sharedColourAdjusted.reset();
  return 0;
}
