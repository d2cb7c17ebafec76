// Levels on a 6000 × 4000 layer: one preview render per settings change (the whole layer through
// the Levels table), divided by an all-core copy of its bytes (`x_memcpy`), and the alpha-weighted
// histogram of the same pixels, whose time OpenCVHistogramBench's calcHist of the three channels
// is compared with. The machine is shared, so its one-minute load is reported beside the figures.
#include "render/adjustments/LevelsJob.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QImage>

using namespace velmora;

namespace {

constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;
constexpr std::size_t layerBytes = std::size_t(layerWidth) * layerHeight * 4;

const QImage& layerImage() {
  static const QImage image = [] {
    QImage made(layerWidth, layerHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < layerHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(made.scanLine(y));
      for (int x = 0; x < layerWidth; ++x)
        row[x] = 0xff000000u | std::uint32_t((x * 3 + y) & 255) << 16 |
                 std::uint32_t((x * 7 + y * 13) & 255) << 8 | std::uint32_t(x & 255);
    }
    return made;
  }();
  return image;
}

double copySeconds() {
  static const double seconds = bench::copySeconds(layerBytes, layerHeight, true);
  return seconds;
}

/// The all-core copy's milliseconds and the load, beside each figure.
void report(benchmark::State& state) {
  state.counters["copy_ms"] = copySeconds() * 1e3;
  state.counters["load1"] = bench::loadAverage();
}

/// One preview: a new settings value each run, as a drag sends.
void BM_LevelsPreview(benchmark::State& state) {
  LevelsJob job{layerImage(), LevelsSettings{}, std::nullopt, {}};
  int step = 0;
  for (auto _ : state) {
    job.settings.ranges[0].black = 10 + step % 40;
    job.settings.ranges[1].gamma = 1.2;
    ++step;
    benchmark::DoNotOptimize(applyLevels(job).constBits());
  }
  report(state);
}
BENCHMARK(BM_LevelsPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_LevelsHistogram(benchmark::State& state) {
  const LevelsJob job{layerImage(), LevelsSettings{}, std::nullopt, {}};
  for (auto _ : state)
    benchmark::DoNotOptimize(levelsHistogram(job));
  report(state);
}
BENCHMARK(BM_LevelsHistogram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace
