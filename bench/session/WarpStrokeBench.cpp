// Smudge and liquify strokes on a 6,000 × 4,000 layer.
#include "model/tools/BrushSettings.h"
#include "render/paint/BrushStroke.h"
#include "session/transform/WarpStroke.h"

#include <benchmark/benchmark.h>

#include <QImage>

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

} // namespace
