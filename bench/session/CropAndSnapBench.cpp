// What a drag on the canvas pays for snapping, and what applying a crop costs.
//
// Snapping: the lines of a 1,000-layer document collected as every drag event
// collects them, and a layer box moved against them with the grid and guides
// shown, as the move tool does on each event.
//
// Crop: the crop of a 20-layer 6,000 × 4,000 document applied through the
// session (snapshot, canvas resize on its worker, the rebuilt document as one
// "Crop" step), beside a copy of all of its pixels spread over every core. A
// crop moves layers, it copies no pixel, so it should stay well under that
// copy. The layers share one image to keep the benchmark's memory small; the
// crop reads no pixels, and the copy moves the bytes of all twenty.
#include "kernels/rows/RowBands.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <cstring>
#include <random>

using namespace velmora;

namespace {

ImageLayer layerOf(const PixelImage& image, QPointF origin, QSizeF size) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Layer");
  ImportedImage asset;
  asset.image = image;
  asset.thumbnail = image;
  layer.asset = asset;
  layer.transform.origin = origin;
  layer.transform.size = size;
  return layer;
}

/// 1,000 small layers scattered over a 6,000 × 4,000 canvas, some turned,
/// with 100 guides.
CanvasDocument scatteredDocument() {
  QImage pixels(64, 64, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::red);
  const PixelImage image(pixels);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, 6000), y(0, 4000), side(20, 800);
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 6000;
  document.height = 4000;
  for (int i = 0; i < 1000; ++i) {
    ImageLayer layer = layerOf(image, {x(random), y(random)}, {side(random), side(random)});
    layer.transform.rotation = i % 7 == 0 ? 30 : 0;
    document.layers.append(layer);
  }
  for (int i = 0; i < 100; ++i)
    document.guides.append({QUuid::createUuid(),
                            i % 2 ? CanvasGuide::Axis::vertical : CanvasGuide::Axis::horizontal,
                            i * 37.5});
  return document;
}

struct SnapSession {
  EditorSession session;
  SnapSession() {
    session.setDocument(scatteredDocument());
    ToolSettingsController& tools = session.toolSettings();
    tools.setSnapEnabled(true);
    tools.setSnapToLayers(true);
    tools.setSnapToGuides(true);
    tools.setSnapToGrid(true);
    tools.setShowsGrid(true);
    CanvasViewport viewport;
    viewport.viewSize = {1600, 1000};
    viewport.zoom = 0.25;
    session.viewport().setViewport(viewport);
  }
};

void BM_SnapLinesOf1000Layers(benchmark::State& state) {
  SnapSession s;
  for (auto _ : state) {
    const SnapLineLists lines = GuideController::of(s.session).snapLines({}, true);
    benchmark::DoNotOptimize(lines.xs.constData());
  }
}
BENCHMARK(BM_SnapLinesOf1000Layers)->Unit(benchmark::kMicrosecond);

void BM_BoxMoveSnapPerDragEvent(benchmark::State& state) {
  SnapSession s;
  GuideController& guides = GuideController::of(s.session);
  const QUuid moving = s.session.document()->layers[500].id;
  LayerTransform box = s.session.document()->layers[500].transform;
  const double reach = guides.tolerance(GuideController::snapPoints);
  double step = 0;
  for (auto _ : state) {
    box.origin.rx() += (step += 1.5) > 3000 ? -3000 : 1.5;
    const LayerTransform snapped = guides.snapMovedTransform(box, {moving}, reach);
    benchmark::DoNotOptimize(snapped.origin.x());
  }
}
BENCHMARK(BM_BoxMoveSnapPerDragEvent)->Unit(benchmark::kMicrosecond);

constexpr int cropWidth = 6000;
constexpr int cropHeight = 4000;
constexpr int cropLayers = 20;

PixelImage noiseImage() {
  QImage image(cropWidth, cropHeight, QImage::Format_RGBA8888_Premultiplied);
  std::mt19937 random(5);
  for (int y = 0; y < cropHeight; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < cropWidth * 4; ++x)
      row[x] = (x & 3) == 3 ? 255 : std::uint8_t(random() % 256);
  }
  return PixelImage(image);
}

/// The event loop the crop's result comes back through.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "velmora_bench_session";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)application;
}

void BM_CropCommit20Layers6000x4000(benchmark::State& state) {
  ensureApplication();
  const PixelImage image = noiseImage();
  EditorSession session;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = cropWidth;
  document.height = cropHeight;
  for (int i = 0; i < cropLayers; ++i)
    document.layers.append(layerOf(image, {0, 0}, {cropWidth, cropHeight}));
  session.setDocument(document);
  session.toolSettings().selectTool(NavigationTool::crop);
  for (auto _ : state) {
    session.transform().setCropRect(QRectF(1000, 500, 4000, 3000));
    bool finished = false;
    CropController::of(session).commitCrop([&](bool) { finished = true; });
    while (!finished)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    benchmark::DoNotOptimize(session.document()->width);
    state.PauseTiming();
    session.undoRedo().undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CropCommit20Layers6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllCoreCopyOfItsPixels(benchmark::State& state) {
  const PixelImage image = noiseImage();
  const std::uint8_t* from = image.image().constBits();
  const std::size_t rowBytes = std::size_t(cropWidth) * 4;
  std::vector<std::uint8_t> to(rowBytes * cropHeight);
  for (auto _ : state) {
    // Every layer's bytes once, in row bands over the shared pool.
    forEachRowBand(std::size_t(cropHeight) * cropLayers, [&](std::size_t first, std::size_t end) {
      for (std::size_t row = first; row < end; ++row) {
        const std::size_t y = row % cropHeight;
        std::memcpy(to.data() + y * rowBytes, from + y * rowBytes, rowBytes);
      }
    });
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(rowBytes) * cropHeight * cropLayers);
}
BENCHMARK(BM_AllCoreCopyOfItsPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
