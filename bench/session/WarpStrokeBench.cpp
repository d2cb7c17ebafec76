// Smudge and liquify strokes on a 6,000 × 4,000 layer: the stroke alone, and through the
// session's press and drags.
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "model/tools/NavigationTool.h"
#include "render/paint/BrushStroke.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <random>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

PixelImage noiseLayer() {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  std::mt19937 random(5);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < width * 4; ++x)
      row[x] = (x & 3) == 3 ? 255 : std::uint8_t(random() % 256);
  }
  return PixelImage(image);
}

ImageLayer layerOf(const PixelImage& image) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  ImportedImage asset;
  asset.image = image;
  layer.asset = asset;
  layer.transform.size = QSizeF(width, height);
  return layer;
}

void pressToFirstDab(benchmark::State& state, BlurToolMode mode) {
  const PixelImage image = noiseLayer();
  const ImageLayer layer = layerOf(image);
  BrushSettings settings;
  settings.diameter = 200;
  settings.hardness = 0.5;
  for (auto _ : state) {
    WarpStroke stroke(layer, image, std::nullopt, layer.transform, mode, settings, width, height);
    stroke.addPoint({3000, 2000});
    stroke.addPoint({3006, 2000});
    benchmark::DoNotOptimize(stroke.displayStroke());
  }
}

void BM_LiquifyPressToFirstDab(benchmark::State& state) {
  pressToFirstDab(state, BlurToolMode::liquify);
}
BENCHMARK(BM_LiquifyPressToFirstDab)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmudgePressToFirstDab(benchmark::State& state) {
  pressToFirstDab(state, BlurToolMode::smudge);
}
BENCHMARK(BM_SmudgePressToFirstDab)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A session on one 6,000 × 4,000 layer with the blur tool in `mode` and a
/// 200-pixel tip; its preferences are kept in a file of its own.
struct StrokeSession {
  explicit StrokeSession(BlurToolMode mode)
      : session(std::make_unique<QSettings>(folder.filePath("tools.ini"), QSettings::IniFormat),
                true) {
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = width;
    document.height = height;
    document.layers = {layerOf(noiseLayer())};
    session.setDocument(document);
    const QUuid id = document.layers[0].id;
    session.layerSelection().selectLayers({id}, id);
    ToolSettingsController& tools = session.toolSettings();
    tools.setTool(NavigationTool::blur);
    tools.setBlurMode(mode);
    BrushSettings settings = tools.brushSettings();
    settings.diameter = 200;
    settings.hardness = 0.5;
    settings.opacity = 1;
    tools.setBrushSettings(settings);
  }
  QTemporaryDir folder;
  EditorSession session;
};

/// A 200-pixel drag through the session's press, drag and release, the
/// pointer reporting every 2 pixels: only the drags are timed, and the dabs
/// they lay are counted (items a second), to hold against the bare dabs of
/// bench/kernels/WarpBench.cpp.
void strokeThroughSession(benchmark::State& state, BlurToolMode mode) {
  StrokeSession s(mode);
  PaintController& paint = s.session.paint();
  std::int64_t dabs = 0;
  double y = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    y = y > 3000 ? 1000 : y + 7;
    paint.beginStroke({1000, y}, std::nullopt);
    state.ResumeTiming();
    for (int x = 1002; x <= 1200; x += 2)
      paint.continueStroke({double(x), y}, std::nullopt);
    state.PauseTiming();
    dabs += paint.warpStroke ? std::int64_t(paint.warpStroke->points.size()) : 0;
    paint.cancelStroke();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(dabs);
}

void BM_LiquifyStroke200ThroughSession(benchmark::State& state) {
  strokeThroughSession(state, BlurToolMode::liquify);
}
BENCHMARK(BM_LiquifyStroke200ThroughSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmudgeStroke200ThroughSession(benchmark::State& state) {
  strokeThroughSession(state, BlurToolMode::smudge);
}
BENCHMARK(BM_SmudgeStroke200ThroughSession)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Press to the first dab shown, through the session: the press, a first
/// drag of 6 pixels and the raster the canvas draws for it.
void pressThroughSession(benchmark::State& state, BlurToolMode mode) {
  StrokeSession s(mode);
  PaintController& paint = s.session.paint();
  for (auto _ : state) {
    paint.beginStroke({3000, 2000}, std::nullopt);
    paint.continueStroke({3006, 2000}, std::nullopt);
    if (paint.warpStroke)
      benchmark::DoNotOptimize(paint.warpStroke->displayStroke());
    state.PauseTiming();
    paint.cancelStroke();
    state.ResumeTiming();
  }
}

void BM_LiquifyPressToFirstDabShown(benchmark::State& state) {
  pressThroughSession(state, BlurToolMode::liquify);
}
BENCHMARK(BM_LiquifyPressToFirstDabShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmudgePressToFirstDabShown(benchmark::State& state) {
  pressThroughSession(state, BlurToolMode::smudge);
}
BENCHMARK(BM_SmudgePressToFirstDabShown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
