// The develop pipeline's statistics, local tone and detail stages on a
// 6,000 × 4,000 photo-like image. Beside MPix/s each benchmark reports its
// time per run divided by that of a memcpy of the image on all cores in row
// bands (`x_memcpy`). The image is restored between runs, outside the timing,
// and a first run goes untimed.
#include "kernels/denoise/DenoiseHook.h"
#include "kernels/denoise/NonlocalMeans.h"
#include "kernels/develop/DevelopDetail.h"
#include "kernels/develop/ImageStatistics.h"
#include "kernels/develop/LocalToneMapping.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;
constexpr std::size_t rowBytes = 4 * std::size_t(width);

using Clock = std::chrono::steady_clock;

/// Opaque smooth gradients with hard edges and a little noise, as a photo
/// has; the border is transparent.
const std::vector<std::uint8_t>& photo() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> buffer(4 * pixels);
    forEachRow(height, [&](std::size_t y) {
      for (std::size_t x = 0; x < std::size_t(width); ++x) {
        std::uint8_t* p = buffer.data() + 4 * (y * width + x);
        const std::uint32_t h = bench::hashOf(y * width + x);
        const int noise = int(h % 13) - 6;
        const bool edge = ((x / 300) + (y / 250)) % 2 == 0;
        const int base = int(40 + 160 * x / width) + (edge ? 30 : -20);
        p[0] = std::uint8_t(std::clamp(base + noise, 0, 255));
        p[1] = std::uint8_t(std::clamp(int(60 + 150 * y / height) + noise, 0, 255));
        p[2] = std::uint8_t(std::clamp(255 - base + noise / 2, 0, 255));
        p[3] = x < 4 || y < 4 ? 0 : 255;
        if (p[3] == 0)
          p[0] = p[1] = p[2] = 0;
      }
    });
    return buffer;
  }();
  return image;
}

/// Seconds of the best of three copies of the image on all cores in row
/// bands.
double memcpySeconds() {
  static const double seconds = bench::copySeconds(4 * pixels, height);
  return seconds;
}

/// Times `stage` on a fresh copy of the photo per run.
template <typename Stage> void timeStage(benchmark::State& state, const Stage& stage) {
  std::vector<std::uint8_t> image = photo();
  // One run first, untimed, so the scratch planes' pages are mapped.
  stage(image.data());
  double seconds = 0;
  for (auto _ : state) {
    std::memcpy(image.data(), photo().data(), image.size());
    const auto start = Clock::now();
    stage(image.data());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    benchmark::DoNotOptimize(image.data());
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  state.counters["x_memcpy"] = perRun / memcpySeconds();
}

void BM_measureBrightness(benchmark::State& state) {
  timeStage(state, [](std::uint8_t* image) {
    double result[3];
    measureBrightness(image, width, height, rowBytes, result);
    benchmark::DoNotOptimize(result);
  });
}

void BM_accumulateScopes(benchmark::State& state) {
  const int stride = int(state.range(0));
  timeStage(state, [stride](std::uint8_t* image) {
    std::vector<double> histograms(768, 0.0), vectorscope(64 * 64, 0.0);
    accumulateScopes(image, width, height, rowBytes, stride, histograms.data(), vectorscope.data(),
                     64);
    benchmark::DoNotOptimize(histograms.data());
  });
}

void BM_showClippingOverlay(benchmark::State& state) {
  timeStage(state, [](std::uint8_t* image) {
    showClippingOverlay(image, width, height, rowBytes, true, true);
  });
}

void BM_applyLocalToneTable(benchmark::State& state) {
  constexpr int columns = 16, rows = 9;
  std::vector<float> table;
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        table.push_back(float(std::sin(0.4 * c + 0.3 * r + k)) * (k == 0 ? 0.8f : 0.3f));
  timeStage(state, [&](std::uint8_t* image) {
    applyLocalToneTable(image, width, height, rowBytes, table.data(), table.size(), columns, rows,
                        -4.0f, 0.5f, -8.0f, 0.75f);
  });
}

/// range(0): 0 sharpening, 1 colour noise, 2 luminance noise (through the
/// installed hook, as the callers run it), 3 luminance noise on the
/// kernel's own bands (no hook), 4 all three through the hook.
void BM_applyDetailKernel(benchmark::State& state) {
  DevelopDetailSettings s;
  const int variant = int(state.range(0));
  if (variant == 0 || variant == 4) {
    s.sharpenAmount = 40;
    s.sharpenRadius = 40;
    s.sharpenDetail = 25;
    s.sharpenMasking = 20;
  }
  if (variant == 1 || variant == 4) {
    s.noiseColor = 25;
    s.noiseColorDetail = 50;
    s.noiseColorSmoothness = 50;
  }
  if (variant >= 2) {
    s.noiseLuminance = 30;
    s.noiseLuminanceDetail = 50;
  }
  installDenoiseHook();
  const DenoiseFunction hook = denoiseHook.load();
  if (variant == 3)
    denoiseHook.store(nullptr);
  timeStage(state,
            [&](std::uint8_t* image) { applyDetailKernel(image, width, height, rowBytes, s); });
  denoiseHook.store(hook);
}

void BM_showSharpenMask(benchmark::State& state) {
  timeStage(state, [](std::uint8_t* image) {
    showSharpenMask(image, width, height, rowBytes, 40, 25, 20, 1);
  });
}

} // namespace

BENCHMARK(BM_measureBrightness)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_accumulateScopes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->ArgName("stride")
    ->Arg(1)
    ->Arg(8);
BENCHMARK(BM_showClippingOverlay)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_applyLocalToneTable)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_applyDetailKernel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->ArgName("variant")
    ->DenseRange(0, 4);
BENCHMARK(BM_showSharpenMask)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
