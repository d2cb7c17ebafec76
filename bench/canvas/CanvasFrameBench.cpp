// Frames of the canvas over a 20-layer 6,000 × 4,000 document: a full redraw
// at fit zoom and at 100 %, a pan step at 100 %, and the composite the frames
// are cut from (made once per document change, then redrawn only where
// layers change).
#include "canvas/CanvasPicture.h"
#include "canvas/CanvasView.h"
#include "model/CanvasDocument.h"
#include "session/BrushStroke.h"
#include "session/EditorSession.h"
#include "session/PaintController.h"
#include "session/ViewportController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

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

/// Runs the event loop until the view's composite is shown.
void waitForPicture(const CanvasView& view) {
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    c.view.grab();
    viewport.zoom = zoom;
    c.session.viewport().setViewport(viewport);
    QElapsedTimer timer;
    timer.start();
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

/// One 40-point pan at 100 %: the tiles already made are kept.
void BM_CanvasPanStepAtActualPixels(benchmark::State& state) {
  Canvas& c = canvas();
  c.session.viewport().setZoom(1);
  c.view.grab();
  int direction = 1;
  int steps = 0;
  for (auto _ : state) {
    CanvasViewport viewport = c.session.viewport().viewport();
    viewport.pan += QSizeF(40 * direction, 24 * direction);
    if (++steps % 40 == 0)
      direction = -direction;
    QElapsedTimer timer;
    timer.start();
    c.session.viewport().setViewport(viewport);
    benchmark::DoNotOptimize(c.view.grab());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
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

/// The whole composite the frames are cut from, after a change of every layer.
void BM_CanvasCompositeOfTheDocument(benchmark::State& state) {
  const CanvasDocument document = benchmarkDocument();
  CanvasPicture picture;
  for (auto _ : state) {
    picture.update(document);
    benchmark::DoNotOptimize(picture.image().constBits());
  }
}
BENCHMARK(BM_CanvasCompositeOfTheDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

/// A 200 × 200 change of one layer: the composite and its halved copies
/// redrawn there.
void BM_CanvasCompositeOfAChangedRegion(benchmark::State& state) {
  const CanvasDocument document = benchmarkDocument();
  CanvasPicture picture;
  picture.update(document);
  picture.renderTile(QRect(0, 0, 256, 256), 0.1);
  for (auto _ : state) {
    picture.update(document, {}, QRect(2900, 1900, 200, 200));
    benchmark::DoNotOptimize(picture.image().constBits());
  }
}
BENCHMARK(BM_CanvasCompositeOfAChangedRegion)->Unit(benchmark::kMillisecond);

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
    stroke->tiles.push_back({tile, PixelImage(paint.copy())});
    c.view.refreshFromSession();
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
  return 0;
}
