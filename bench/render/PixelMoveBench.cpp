// Moving a 3000 × 2000 selection of a 6000 × 4000 layer: the lift of the selected pixels, the
// redraw of the raster at a new offset and the commit of the moved raster to a new asset, each
// divided by an all-core copy of the layer's bytes (`x_memcpy`), and the pixels Copy takes from
// the same selection. The machine is shared, so its one-minute load is reported beside the
// figures.
#include "model/layers/ImageLayer.h"
#include "model/selection/DocumentSelection.h"
#include "render/paint/BrushCommit.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/SelectedPixels.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainterPath>

#include <chrono>

using namespace velmora;

namespace {

constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;
constexpr std::size_t layerBytes = std::size_t(layerWidth) * layerHeight * 4;

using Clock = std::chrono::steady_clock;

const ImageLayer& sharedLayer() {
  static const ImageLayer layer = [] {
    QImage image(layerWidth, layerHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < layerHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < layerWidth; ++x)
        row[x] = 0xff000000u | std::uint32_t((x * 7 + y * 13) & 255) << 8 | std::uint32_t(x & 255);
    }
    ImportedImage asset{PixelImage(image), PixelImage(image.scaled(96, 64)),
                        QStringLiteral("Layer"), nullptr, std::nullopt};
    return makePixelLayer(asset, 0, 0);
  }();
  return layer;
}

const DocumentSelection& selection() {
  static const DocumentSelection made = [] {
    QPainterPath path;
    path.addRect(QRectF(1500, 1000, 3000, 2000));
    return DocumentSelection{path, false, 0};
  }();
  return made;
}

std::unique_ptr<BrushStroke> makeRaster() {
  auto raster = std::make_unique<BrushStroke>(sharedLayer(), false, BrushSettings{}, false, false,
                                              double(layerWidth), double(layerHeight));
  raster->pixelLimit = std::int64_t(layerWidth) * layerHeight * 4;
  raster->selectionClip = selection().clip(layerWidth, layerHeight);
  return raster;
}

double copySeconds() {
  static const double seconds = bench::copySeconds(layerBytes, layerHeight, true);
  return seconds;
}

void report(benchmark::State& state, double seconds) {
  const double perRun = seconds / double(state.iterations());
  state.counters["ms"] = perRun * 1e3;
  state.counters["x_memcpy"] = perRun / copySeconds();
  state.counters["load1"] = bench::loadAverage();
}

void BM_PixelMoveLift(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    std::unique_ptr<BrushStroke> raster = makeRaster();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(raster->liftSelection());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, seconds);
}
BENCHMARK(BM_PixelMoveLift)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One redraw at a new offset after the move has been drawn at another.
void BM_PixelMoveRedraw(benchmark::State& state) {
  std::unique_ptr<BrushStroke> raster = makeRaster();
  raster->liftSelection();
  raster->moveLifted(false, 200, 100);
  double seconds = 0;
  int step = 0;
  for (auto _ : state) {
    ++step;
    const auto start = Clock::now();
    raster->moveLifted(false, 200 + step % 2, 100);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, seconds);
}
BENCHMARK(BM_PixelMoveRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixelMoveCommit(benchmark::State& state) {
  std::unique_ptr<BrushStroke> raster = makeRaster();
  raster->liftSelection();
  raster->moveLifted(false, 200, 100);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const BrushCommit::Output output = BrushCommit::render(raster->commitInput());
    benchmark::DoNotOptimize(output.asset.image.width());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, seconds);
}
BENCHMARK(BM_PixelMoveCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

/// What Copy renders before it returns (the PNG is made only when pasted elsewhere).
void BM_CopySelectedPixels(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::optional<SelectedPixels> copied =
        selectedPixelsImage(sharedLayer(), selection(), layerWidth, layerHeight, false);
    benchmark::DoNotOptimize(copied->image.constBits());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, seconds);
}
BENCHMARK(BM_CopySelectedPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
