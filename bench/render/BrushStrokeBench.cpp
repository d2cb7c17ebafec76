// A 5,000-dab stroke of a 300-pixel soft brush over a 6000 × 4000 layer, on both coverage paths:
// the time per dab while painting, the time from the last sample to the committed asset, and the
// peak memory the stroke takes per touched tile beside the bytes of the tiles' own planes; and the
// bare stamp of the same tip into a coverage plane beside it. The machine is shared, so its
// one-minute load is reported beside the figures.
#include "kernels/brush/BrushDabs.h"
#include "model/layers/ImageLayer.h"
#include "render/paint/BrushCommit.h"
#include "render/paint/BrushStroke.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;
constexpr int dabCount = 5000;
constexpr double diameter = 300;
constexpr double sampleStep = 25; // document pixels between pointer samples

const ImageLayer& sharedLayer() {
  static const ImageLayer layer = [] {
    QImage pixels(layerWidth, layerHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < layerHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels.scanLine(y));
      for (int x = 0; x < layerWidth; ++x)
        row[x] = 0xff000000u | std::uint32_t((x * 13 + y * 7) & 0xffffff);
    }
    ImportedImage asset{PixelImage(pixels), PixelImage(pixels.scaled(96, 64)),
                        QStringLiteral("Layer"), nullptr, std::nullopt};
    return makePixelLayer(asset, 0, 0);
  }();
  return layer;
}

/// Pointer samples every `sampleStep` along a serpentine whose length puts
/// exactly `dabCount` dabs at the brush's spacing.
std::vector<QPointF> serpentine(double spacing) {
  const double length = spacing * (dabCount - 1);
  std::vector<QPointF> points;
  double travelled = 0;
  double y = 400;
  bool rightward = true;
  QPointF at(300, y);
  points.push_back(at);
  while (travelled < length) {
    const QPointF target = rightward ? QPointF(5700, y) : QPointF(300, y);
    while (travelled < length && at != target) {
      const double left = std::hypot(target.x() - at.x(), target.y() - at.y());
      const double step = std::min({sampleStep, left, length - travelled});
      at += (target - at) * (step / left);
      travelled += step;
      points.push_back(at);
    }
    y += 450;
    rightward = !rightward;
    const QPointF down(at.x(), y);
    while (travelled < length && at != down) {
      const double step = std::min({sampleStep, down.y() - at.y(), length - travelled});
      at.ry() += step;
      travelled += step;
      points.push_back(at);
    }
  }
  return points;
}

double procField(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string word;
  while (in >> word)
    if (word == key) {
      double value = 0;
      in >> value;
      return value;
    }
  return 0;
}

/// Hands memory freed earlier (by the previous iteration) back to the system,
/// so that the stroke's pages all count as growth, then resets the peak
/// resident size to the current one.
void resetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void paintStroke(benchmark::State& state, bool usesGPU) {
  const ImageLayer& layer = sharedLayer();
  BrushSettings settings;
  settings.diameter = diameter;
  settings.hardness = 0;
  settings.opacity = 1;
  double paintSeconds = 0;
  double commitSeconds = 0;
  double peakPerTile = 0;
  double planesPerTile = 0;
  for (auto _ : state) {
    // As the brush tool makes it (a pixel stroke; a mask stroke would span the canvas).
    auto stroke = std::make_unique<BrushStroke>(layer, false, settings, usesGPU, true,
                                                double(layerWidth), double(layerHeight));
    const std::vector<QPointF> points = serpentine(stroke->depositionSpacing());
    resetPeakMemory();
    const double residentBefore = procField("/proc/self/status", "VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    for (const QPointF p : points)
      stroke->addPoint(p, 1);
    const auto lastSample = std::chrono::steady_clock::now();
    stroke->finishPath();
    const BrushStroke::CommitResult result = stroke->commit();
    benchmark::DoNotOptimize(result.asset.image.serial());
    const auto committed = std::chrono::steady_clock::now();
    paintSeconds += std::chrono::duration<double>(lastSample - start).count();
    commitSeconds += std::chrono::duration<double>(committed - lastSample).count();
    const double peak = procField("/proc/self/status", "VmHWM:");
    const double tiles = double(stroke->tiles.size());
    peakPerTile = (peak - residentBefore) * 1024 / tiles;
    double planes = 0;
    for (const auto& [key, tile] : stroke->tiles) {
      const double pixels = double(tile.rect.width()) * tile.rect.height();
      planes += pixels * 4 * 2 + pixels; // base, picture, coverage
      if (usesGPU)
        planes += pixels * 4 + pixels; // accumulated density and preview
    }
    planesPerTile = planes / tiles;
    state.counters["tiles"] = tiles;
  }
  const double iterations = double(state.iterations());
  state.counters["dabs_per_s"] = dabCount * iterations / paintSeconds;
  state.counters["us_per_dab"] = paintSeconds / iterations / dabCount * 1e6;
  state.counters["commit_ms"] = commitSeconds / iterations * 1e3;
  state.counters["peak_KiB_per_tile"] = peakPerTile / 1024;
  state.counters["planes_KiB_per_tile"] = planesPerTile / 1024;
  state.counters["peak_over_planes"] = peakPerTile / planesPerTile;
  state.counters["load1"] = bench::loadAverage();
}

void BM_BrushStrokeDabs(benchmark::State& state) {
  paintStroke(state, false);
}
BENCHMARK(BM_BrushStrokeDabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

/// The bare stamp under the stroke: the same 300-pixel soft tip laid by
/// `stampTipIntoCoverage` (screen) along a row of a coverage plane at the
/// stroke's spacing, with no tiles, tails or composite: what the stroke
/// would reach if stamping were all it did.
void BM_BrushDabStamp(benchmark::State& state) {
  const int side = int(std::ceil(diameter));
  const std::array<float, brushFalloffStops> stops = brushFalloffProfile();
  std::vector<std::uint8_t> tip(std::size_t(side) * std::size_t(side));
  renderBrushTip(tip.data(), std::size_t(side), side, 0, stops);
  constexpr int planeWidth = 4096;
  const int planeHeight = side;
  std::vector<std::uint8_t> plane(std::size_t(planeWidth) * std::size_t(planeHeight), 0);
  const int step = std::max(1, int(std::lround(diameter * 0.025)));
  int x = 0;
  std::int64_t dabs = 0;
  for (auto _ : state) {
    stampTipIntoCoverage(plane.data(), std::size_t(planeWidth), x, 0, x + side, side, tip.data(),
                         std::size_t(side), x, 0, false);
    x += step;
    if (x + side > planeWidth) {
      x = 0;
      std::fill(plane.begin(), plane.end(), std::uint8_t(0));
    }
    ++dabs;
  }
  benchmark::DoNotOptimize(plane.data());
  state.counters["dabs_per_s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_BrushDabStamp)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BrushStrokeSegments(benchmark::State& state) {
  paintStroke(state, true);
}
BENCHMARK(BM_BrushStrokeSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

/// The background road for the same raster: the flat asset rendered from the
/// layer's pixels and the painted tiles.
void BM_BrushStrokeBackgroundRender(benchmark::State& state) {
  BrushSettings settings;
  settings.diameter = diameter;
  settings.hardness = 0;
  BrushStroke stroke(sharedLayer(), false, settings, false, false, layerWidth, layerHeight);
  for (const QPointF p : serpentine(stroke.depositionSpacing()))
    stroke.addPoint(p, 1);
  stroke.finishPath();
  const BrushCommit::Input input = stroke.commitInput();
  for (auto _ : state) {
    const BrushCommit::Output output = BrushCommit::render(input);
    benchmark::DoNotOptimize(output.asset.image.serial());
  }
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_BrushStrokeBackgroundRender)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
