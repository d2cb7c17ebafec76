// The filter engine on a 6000 × 4000 layer: a settings change to its preview image for a
// Gaussian blur of σ 20 and σ 50 and for Reduce Noise, and the full-size Gaussian blur of the
// apply; and the RGB Split preview of a 2 MP photo as its dialog opens it.
#include "model/layers/ImageLayer.h"
#include "render/filters/FilterJob.h"
#include "session/adjustments/FilterEdit.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

/// An opaque layer of varied colour covering a canvas of its size.
ImageLayer variedLayer(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t hash = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
      row[4 * x] = std::uint8_t(x / 24 + (hash & 15));
      row[4 * x + 1] = std::uint8_t(y / 16 + (hash >> 8 & 15));
      row[4 * x + 2] = std::uint8_t((x + y) / 40 + (hash >> 16 & 15));
      row[4 * x + 3] = 255;
    }
  }
  ImageLayer layer = makeBlankLayer(QStringLiteral("Photo"), w, h);
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QStringLiteral("Photo"),
                              nullptr, std::nullopt};
  return layer;
}

/// The 6000 × 4000 layer.
const ImageLayer& layer() {
  static const ImageLayer made = variedLayer(width, height);
  return made;
}

/// A slider change of an open edit: the preview request made and rendered.
void preview(benchmark::State& state, FilterKind kind, FilterSettings settings,
             const ImageLayer& photo = layer()) {
  const QImage& image = photo.asset->image.image();
  FilterEdit edit = FilterEdit::make(kind, photo, std::nullopt, settings, std::nullopt,
                                     QSizeF(image.size()), false);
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

void BM_FilterPreviewGaussianSigma20(benchmark::State& state) {
  FilterSettings settings;
  settings.radius = 20;
  preview(state, FilterKind::gaussianBlur, settings);
}
BENCHMARK(BM_FilterPreviewGaussianSigma20)->Unit(benchmark::kMillisecond)->UseRealTime();

/// RGB Split as its dialog opens on a 2 MP photo (1732 × 1155, previewed at
/// full size): centred on the photo, reaching half its diagonal.
void BM_FilterPreviewRGBSplit2MP(benchmark::State& state) {
  static const ImageLayer photo = variedLayer(1732, 1155);
  FilterSettings settings;
  settings.rgbSplitCenter = QPointF(1732 / 2.0, 1155 / 2.0);
  settings.rgbSplitReach = 0.5 * std::hypot(1732.0, 1155.0);
  preview(state, FilterKind::rgbSplit, settings, photo);
}
BENCHMARK(BM_FilterPreviewRGBSplit2MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterPreviewReduceNoise(benchmark::State& state) {
  preview(state, FilterKind::reduceNoise, FilterSettings{});
}
BENCHMARK(BM_FilterPreviewReduceNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The apply's render: the whole layer, which reaches every canvas side.
/// Each σ first renders for a while untimed, so that the first one measured
/// is as warm as the one after it, and runs long enough for several
/// iterations even when one takes over a second.
void BM_FilterApplyGaussian(benchmark::State& state) {
  FilterJob job;
  job.image = layer().asset->image.image();
  job.settings.radius = double(state.range(0));
  job.canvasSides = leftSide | rightSide | topSide | bottomSide;
  for (auto _ : state) {
    const QImage image = renderFilterJob(job);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterApplyGaussian)
    ->ArgName("sigma")
    ->Arg(20)
    ->Arg(50)
    ->MinWarmUpTime(1.0)
    ->MinTime(4.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
