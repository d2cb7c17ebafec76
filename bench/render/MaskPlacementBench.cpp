// A 6,000 × 4,000 mask turned by 30° into its layer's grid, against a plain
// copy of the same number of output bytes.
#include "render/composite/DownsampleCache.h"
#include "render/selection/MaskPlacementCache.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace velmora;

namespace {

// Squares of 16 pixels alternate between 40 and 255: (0, 0) is 40, (16, 0) is 255 and (16, 16) is
// 40 again.
PixelImage maskImage() {
  QImage image(6000, 4000, QImage::Format_Grayscale8);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x)
      row[x] = uchar((x / 16 + y / 16) % 2 ? 255 : 40);
  }
  return PixelImage(image);
}

void BM_MaskRotation(benchmark::State& state) {
  const PixelImage mask = maskImage();
  LayerTransform layer;
  layer.size = {6000, 4000};
  // Copied from the layer, so the two placements differ in rotation alone.
  LayerTransform turned = layer;
  turned.rotation = 30;
  // Lives outside the loop, so whatever it caches carries over between runs.
  DownsampleCache downsample;
  for (auto _ : state) {
    PixelImage placed = renderPlacedMask(mask, turned, layer, 6000, 4000, 0, downsample);
    benchmark::DoNotOptimize(placed.image().constBits());
  }
  // One byte per output pixel, 24,000,000 a run, the same count as the copy below, so the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * 6000LL * 4000);
}
BENCHMARK(BM_MaskRotation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyOfTheMaskBytes(benchmark::State& state) {
  // Both buffers are filled before the loop, so the copy is not charged for first touching their
  // memory.
  const std::vector<unsigned char> from(6000ULL * 4000, 7);
  std::vector<unsigned char> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_CopyOfTheMaskBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
