// Shape layers drawn again at a new size: the re-render of a 6000 × 4000 rounded rectangle after a
// transform (bitmap and thumbnail), divided by an all-core copy of its 96 MB (`x_memcpy`), and the
// 2048-pixel preview a transform drag of it shows. The machine is shared, so its one-minute load
// is reported beside the figures.
#include "model/document/Thumbnail.h"
#include "model/layers/ImageLayer.h"
#include "render/shapes/ShapeDrawing.h"
#include "render/shapes/ShapeLayers.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace velmora;

namespace {

constexpr int targetWidth = 6000;
constexpr int targetHeight = 4000;
using Clock = std::chrono::steady_clock;
constexpr std::size_t targetBytes = std::size_t(targetWidth) * targetHeight * 4;

double copySeconds() {
  static const double seconds = bench::copySeconds(targetBytes, targetHeight);
  return seconds;
}

/// A live rounded rectangle shape layer of 3000 × 2000 pixels, radius 40,
/// placed at 6000 × 4000 as a transform leaves it.
ImageLayer resizedShape(bool smoothing) {
  LayerShapeStyle style;
  style.red = 0.2;
  style.green = 0.5;
  style.blue = 0.9;
  style.cornerRadius = 40;
  if (smoothing)
    style.smoothing = true;
  const PixelImage image =
      renderShapeBitmap(3000, 2000, style.red, style.green, style.blue,
                        ShapeOutline{ShapeKind::rectangle, style.cornerRadius, smoothing});
  ImageLayer layer = makePixelLayer(
      ImportedImage{image, image, QStringLiteral("Rectangle 1"), nullptr, std::nullopt}, 0, 0);
  layer.shape = LayerShape{style, image};
  layer.transform.size = QSizeF(targetWidth, targetHeight);
  return layer;
}

/// Arg 0: round corners; 1: smoothed corners.
void BM_ShapeRefreshAfterTransform(benchmark::State& state) {
  const ImageLayer resized = resizedShape(state.range(0) == 1);
  double seconds = 0;
  for (auto _ : state) {
    ImageLayer layer = resized;
    const auto start = Clock::now();
    const bool rendered = refreshShapeLayer(layer);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!rendered)
      state.SkipWithError("not rendered");
    benchmark::DoNotOptimize(layer.asset->image.image().constBits());
  }
  const double perRun =
      seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ms"] = perRun * 1e3;
  state.counters["x_memcpy"] = perRun / copySeconds();
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_ShapeRefreshAfterTransform)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The preview a drag shows at each new size: rendered anew every time.
void BM_ShapeTransformPreview(benchmark::State& state) {
  const ImageLayer resized = resizedShape(false);
  LayerTransform shown = resized.transform;
  for (auto _ : state) {
    ShapePreviewCache cache;
    const PixelImage preview = shapeTransformPreview(resized, shown, cache);
    if (preview.isNull() || preview.width() != 2048)
      state.SkipWithError("no preview");
    benchmark::DoNotOptimize(preview.image().constBits());
  }
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_ShapeTransformPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

/// The bitmap alone (Arg 1: the thumbnail of it alone).
void BM_ShapeBitmapParts(benchmark::State& state) {
  const PixelImage made = renderShapeBitmap(targetWidth, targetHeight, 0.2, 0.5, 0.9,
                                            ShapeOutline{ShapeKind::rectangle, 40, false});
  for (auto _ : state) {
    if (state.range(0) == 0) {
      const PixelImage image = renderShapeBitmap(targetWidth, targetHeight, 0.2, 0.5, 0.9,
                                                 ShapeOutline{ShapeKind::rectangle, 40, false});
      benchmark::DoNotOptimize(image.image().constBits());
    } else {
      const QImage thumbnail = makeThumbnail(made.image());
      benchmark::DoNotOptimize(thumbnail.constBits());
    }
  }
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_ShapeBitmapParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
