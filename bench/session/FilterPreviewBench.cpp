// The filter engine on a 6000 × 4000 layer: a settings change to its preview image for a
// Gaussian blur of σ 50 and for Reduce Noise, and the full-size Gaussian blur of the apply.
#include "model/layers/ImageLayer.h"
#include "render/filters/FilterJob.h"
#include "session/adjustments/FilterEdit.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

/// An opaque layer of varied colour covering a 6000 × 4000 canvas.
const ImageLayer& layer() {
  static const ImageLayer made = [] {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
      auto* row = image.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
        row[4 * x] = std::uint8_t(x / 24 + (h & 15));
        row[4 * x + 1] = std::uint8_t(y / 16 + (h >> 8 & 15));
        row[4 * x + 2] = std::uint8_t((x + y) / 40 + (h >> 16 & 15));
        row[4 * x + 3] = 255;
      }
    }
    ImageLayer layer = makeBlankLayer(QStringLiteral("Photo"), width, height);
    layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QStringLiteral("Photo"),
                                nullptr, std::nullopt};
    return layer;
  }();
  return made;
}

/// A slider change of an open edit: the preview request made and rendered.
void preview(benchmark::State& state, FilterKind kind, FilterSettings settings) {
  FilterEdit edit =
      FilterEdit::make(kind, layer(), std::nullopt, settings, std::nullopt, {width, height}, false);
  for (auto _ : state) {
    edit.settings = settings.sanitized();
    edit.growCanvasForMargin();
    const QImage image = renderFilterJob(edit.makePreviewJob());
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_FilterPreviewGaussianSigma50(benchmark::State& state) {
  FilterSettings settings;
  settings.radius = 50;
  preview(state, FilterKind::gaussianBlur, settings);
}
BENCHMARK(BM_FilterPreviewGaussianSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterPreviewReduceNoise(benchmark::State& state) {
  preview(state, FilterKind::reduceNoise, FilterSettings{});
}
BENCHMARK(BM_FilterPreviewReduceNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The apply's render: the whole layer, which reaches every canvas side.
void BM_FilterApplyGaussianSigma50(benchmark::State& state) {
  FilterJob job;
  job.image = layer().asset->image.image();
  job.settings.radius = 50;
  job.canvasSides = leftSide | rightSide | topSide | bottomSide;
  for (auto _ : state) {
    const QImage image = renderFilterJob(job);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterApplyGaussianSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
