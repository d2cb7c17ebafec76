// Image ▸ Invert of a 12-megapixel layer, everywhere and inside a feathered ellipse, and the
// outline of the opaque pixels of a noisy layer of the same size as Select ▸ Layer's Pixels
// traces it.
#include "model/selection/DocumentSelection.h"
#include "model/selection/ThresholdOutlinePath.h"
#include "render/adjustments/PixelInvert.h"

#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;

const QImage& photo() {
  static const QImage image = [] {
    QImage made(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
      uchar* row = made.scanLine(y);
      for (int x = 0; x < width; ++x) {
        row[4 * x] = uchar(x * 255 / width);
        row[4 * x + 1] = uchar(y * 255 / height);
        row[4 * x + 2] = uchar((x + y) & 255);
        row[4 * x + 3] = 255;
      }
    }
    return made;
  }();
  return image;
}

void BM_InvertWholeLayer(benchmark::State& state) {
  const PixelInvert::Job job{photo(), false, QTransform(), std::nullopt};
  for (auto _ : state)
    benchmark::DoNotOptimize(PixelInvert::run(job).constBits());
}
BENCHMARK(BM_InvertWholeLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InvertInsideFeatheredEllipse(benchmark::State& state) {
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(500, 400, 3000, 2200));
  const DocumentSelection selection{ellipse, true, 20};
  for (auto _ : state) {
    const PixelInvert::Job job{photo(), false, QTransform(), selection.clip(width, height)};
    benchmark::DoNotOptimize(PixelInvert::run(job).constBits());
  }
}
BENCHMARK(BM_InvertInsideFeatheredEllipse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TraceOpaquePixelsOfNoisyLayer(benchmark::State& state) {
  // Alpha noise in blocks of 4 × 4 pixels: about half the blocks in, in
  // many small islands.
  static const QImage noisy = [] {
    QImage made(width, height, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 random(7);
    std::vector<uchar> blocks(std::size_t(width / 4) * (height / 4));
    for (uchar& block : blocks)
      block = uchar(random() & 255);
    for (int y = 0; y < height; ++y) {
      uchar* row = made.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const uchar alpha = blocks[std::size_t(y / 4) * (width / 4) + x / 4];
        row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = alpha;
        row[4 * x + 3] = alpha;
      }
    }
    return made;
  }();
  for (auto _ : state)
    benchmark::DoNotOptimize(thresholdOutlinePath(noisy, ThresholdSide::opaqueAlpha));
}
BENCHMARK(BM_TraceOpaquePixelsOfNoisyLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
