// Perspective warp of a 6,000 × 4,000 layer at full resolution, against a
// plain copy of the same number of output bytes.
#include "model/transform/PerspectiveWarp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace velmora;

namespace {

PixelImage layerImage() {
  QImage image(6000, 4000, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      row[x * 4 + 0] = uchar(x);
      row[x * 4 + 1] = uchar(y);
      row[x * 4 + 2] = uchar(x ^ y);
      row[x * 4 + 3] = 255;
    }
  }
  return PixelImage(image);
}

// A trapezoid over the same box as the layer: every output pixel is sampled.
const DistortQuad trapezoid{QPointF(0, 0), QPointF(6000, 0), QPointF(5000, 4000),
                            QPointF(1000, 4000)};

void BM_PerspectiveWarp(benchmark::State& state) {
  const PixelImage image = layerImage();
  PerspectiveWarpOptions options;
  options.fullResolution = true;
  for (auto _ : state) {
    WarpedImage warped = perspectiveWarp(image, LayerTransform{}, trapezoid, options);
    benchmark::DoNotOptimize(warped.image.image().constBits());
  }
  state.SetBytesProcessed(state.iterations() * 6000LL * 4000 * 4);
}
BENCHMARK(BM_PerspectiveWarp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyOfTheOutputBytes(benchmark::State& state) {
  const std::vector<unsigned char> from(6000ULL * 4000 * 4, 7);
  std::vector<unsigned char> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_CopyOfTheOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
