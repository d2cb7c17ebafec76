// The blend-mode kernels on a 6,000 × 4,000 layer over a backdrop of the same
// size. Beside MPix/s each benchmark reports its time per run divided by the
// time of a plain memcpy moving the same bytes (source and backdrop read,
// backdrop written), both on all cores in row bands (`x_memcpy`; `x_memcpy_best` for the best
// run), and the best run's wall and processor time of all threads (`best_ms`, `cpu_ms`).
#include "kernels/blend/BlendModeKernels.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"
#include "support/ProcessTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;

using Clock = std::chrono::steady_clock;

using bench::hashOf;

/// Premultiplied pixels of `Sample`, colours spread over the whole range:
/// mostly opaque, some transparent, some translucent; or all opaque, as a
/// photo is.
template <typename Sample> std::vector<Sample> layerPixels(std::uint32_t seed, bool opaque) {
  constexpr std::uint32_t maximum = (1u << (8 * sizeof(Sample))) - 1u;
  std::vector<Sample> buffer(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t h = hashOf(i ^ seed);
    const std::uint32_t a = opaque         ? maximum
                            : (h & 7) == 0 ? 0
                            : (h & 7) == 1 ? (h >> 16) & maximum
                                           : maximum;
    for (int c = 0; c < 3; ++c)
      buffer[4 * i + std::size_t(c)] =
          Sample(std::uint64_t(hashOf(i + std::size_t(c) + seed) & maximum) * a / maximum);
    buffer[4 * i + 3] = Sample(a);
  }
  return buffer;
}

/// Seconds of the best of three copies of `bytes` bytes on all cores in row
/// bands.
double memcpySeconds(std::size_t bytes) {
  return bench::copySeconds(bytes, height);
}

/// range(0): the mode; range(1): 8 or 16 bits a channel; range(2): the
/// layer opacity in percent; range(3): which pictures are opaque: 0 neither
/// (both have transparent and translucent pixels too), 1 the backdrop (a
/// layer over a photo), 2 both (a photo blended with a copy of itself).
void BM_blendRegion(benchmark::State& state) {
  const auto mode = static_cast<BlendKernelMode>(state.range(0));
  const bool deep = state.range(1) == 16;
  const float opacity = float(state.range(2)) / 100.0f;
  const bool opaqueBackdrop = state.range(3) >= 1;
  const bool opaqueSource = state.range(3) == 2;
  const ResampleLayout layout = deep ? ResampleLayout::rgba16 : ResampleLayout::rgba8;
  const std::size_t rowBytes = (deep ? 8 : 4) * std::size_t(width);
  std::vector<std::uint8_t> source, backdrop;
  if (deep) {
    const auto s = layerPixels<std::uint16_t>(1, opaqueSource);
    const auto b = layerPixels<std::uint16_t>(2, opaqueBackdrop);
    source.assign(reinterpret_cast<const std::uint8_t*>(s.data()),
                  reinterpret_cast<const std::uint8_t*>(s.data() + s.size()));
    backdrop.assign(reinterpret_cast<const std::uint8_t*>(b.data()),
                    reinterpret_cast<const std::uint8_t*>(b.data() + b.size()));
  } else {
    source = layerPixels<std::uint8_t>(1, opaqueSource);
    backdrop = layerPixels<std::uint8_t>(2, opaqueBackdrop);
  }
  // The blends are branch-free, so blending the same backdrop again and
  // again costs the same as blending a fresh one.
  double seconds = 0, best = 1e9, bestCpu = 1e9;
  for (auto _ : state) {
    const double cpu = bench::processCpuSeconds();
    const auto start = Clock::now();
    blendRegion(mode, layout, source.data(), rowBytes, backdrop.data(), rowBytes, width, height,
                opacity, nullptr, 0);
    const double run = std::chrono::duration<double>(Clock::now() - start).count();
    bestCpu = std::min(bestCpu, bench::processCpuSeconds() - cpu);
    seconds += run;
    best = std::min(best, run);
    benchmark::DoNotOptimize(backdrop.data());
  }
  const double perRun = seconds / double(state.iterations());
  // Source and backdrop read, backdrop written: a copy of 1.5 images moves
  // the same bytes.
  const double copy = memcpySeconds(3 * source.size() / 2);
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  state.counters["x_memcpy"] = perRun / copy;
  state.counters["x_memcpy_best"] = best / copy;
  state.counters["best_ms"] = best * 1e3;
  state.counters["cpu_ms"] = bestCpu * 1e3;
}

} // namespace

BENCHMARK(BM_blendRegion)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime()
    ->ArgNames({"mode", "bits", "opacity", "opaque"})
    ->ArgsProduct({{int(BlendKernelMode::normal), int(BlendKernelMode::multiply),
                    int(BlendKernelMode::screen), int(BlendKernelMode::darken),
                    int(BlendKernelMode::overlay), int(BlendKernelMode::softLight),
                    int(BlendKernelMode::hardLight), int(BlendKernelMode::colorDodge),
                    int(BlendKernelMode::colorBurn), int(BlendKernelMode::hue)},
                   {8},
                   {100, 60},
                   {0}})
    ->ArgsProduct(
        {{int(BlendKernelMode::softLight), int(BlendKernelMode::hue)}, {8}, {100}, {1, 2}})
    ->Args({int(BlendKernelMode::normal), 16, 100, 0})
    ->Args({int(BlendKernelMode::softLight), 16, 100, 0})
    ->Args({int(BlendKernelMode::hue), 16, 100, 0});
