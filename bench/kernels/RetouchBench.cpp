// The retouching, selection and filter kernels on 6000 × 4000 images: the
// magic wand and mask outlines on a picture of blobs (OpenCV's floodFill and
// findContours run on the same picture in OpenCVSelectionBench.cpp), colour
// range, Add Noise, dither and scanlines with their time divided by a memcpy
// of the same traffic (`x_memcpy_all` on all cores, `x_memcpy_1` on one), and
// content-aware fill of a 300 × 300 hole in a 4000 × 3000 picture with the
// memory it takes (`peak_MB`: growth of the process's peak resident size
// during the first run; run that benchmark alone for a clean figure).
#include "kernels/retouch/AddNoise.h"
#include "kernels/retouch/ColorRangeMask.h"
#include "kernels/retouch/ContentAwareFill.h"
#include "kernels/retouch/DitherFilter.h"
#include "kernels/retouch/MagicWand.h"
#include "kernels/retouch/MaskContours.h"
#include "kernels/retouch/ScanlineFilter.h"
#include "kernels/retouch/SpotHealing.h"
#include "kernels/rows/RowBands.h"
#include "support/BlobMask.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::bench::blobHeight;
using velmora::bench::blobWidth;
using velmora::bench::hashOf;
using velmora::bench::inBlob;

namespace {

constexpr int width = blobWidth;
constexpr int height = blobHeight;
constexpr std::size_t pixels = std::size_t(width) * height;
constexpr std::size_t rowBytes = 4 * std::size_t(width);

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

/// Seconds to copy `traffic / 2` bytes, on all cores in row bands or on one thread.
double memcpySeconds(std::size_t traffic, bool allCores) {
  return bench::copySeconds(traffic / 2, height, allCores);
}

/// Runs `kernel` per iteration (after an untimed `reset`) and reports rates;
/// `traffic` is the bytes a kernel reads and writes, for the memcpy ratios.
void measure(benchmark::State& state, std::size_t traffic, const std::function<void()>& reset,
             const std::function<void()>& kernel) {
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (reset)
      reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    kernel();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  if (traffic > 0) {
    state.counters["x_memcpy_all"] = perRun / memcpySeconds(traffic, true);
    state.counters["x_memcpy_1"] = perRun / memcpySeconds(traffic, false);
  }
  state.counters["cores"] = double(std::thread::hardware_concurrency());
}

/// The blob picture as opaque RGBA: dark blobs on a light, slightly grainy ground.
std::vector<std::uint8_t> blobPicture() {
  std::vector<std::uint8_t> image(4 * pixels);
  forEachRowBand(height, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y)
      for (std::size_t x = 0; x < std::size_t(width); ++x) {
        const std::size_t i = y * std::size_t(width) + x;
        const std::uint8_t v = inBlob(int(x), int(y)) ? 30 : std::uint8_t(200 + hashOf(i) % 8);
        image[4 * i] = image[4 * i + 1] = image[4 * i + 2] = v;
        image[4 * i + 3] = 255;
      }
  });
  return image;
}

/// A photograph-like opaque picture: smooth light, edges and grain.
std::vector<std::uint8_t> photo(int w, int h) {
  std::vector<std::uint8_t> image(4 * std::size_t(w) * std::size_t(h));
  forEachRowBand(std::size_t(h), [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y)
      for (std::size_t x = 0; x < std::size_t(w); ++x) {
        const std::size_t i = y * std::size_t(w) + x;
        const double fx = double(x) / w;
        const double fy = double(y) / h;
        const double wave = std::sin(fx * 40 + std::sin(fy * 9) * 3) * 30;
        const int grain = int(hashOf(i) % 13) - 6;
        const bool edge = (x / 180 + y / 140) % 2 == 0;
        const int r = int(110 + 80 * fx + wave) + grain + (edge ? 25 : 0);
        const int g = int(90 + 60 * fy) + grain;
        const int b = int(140 - 50 * fx + wave * 0.5) + grain;
        image[4 * i] = std::uint8_t(std::clamp(r, 0, 255));
        image[4 * i + 1] = std::uint8_t(std::clamp(g, 0, 255));
        image[4 * i + 2] = std::uint8_t(std::clamp(b, 0, 255));
        image[4 * i + 3] = 255;
      }
  });
  return image;
}

void BM_magicWand(benchmark::State& state) {
  const auto image = blobPicture();
  std::vector<std::uint8_t> mask(pixels);
  const MagicWandQuery query{0, 0, 1, 10, state.range(0) == 1};
  std::int64_t selected = 0;
  measure(state, 0, {}, [&] {
    selected = magicWandMask(image.data(), width, height, rowBytes, query, mask.data());
  });
  state.counters["selected"] = double(selected);
}

void BM_traceMaskContours(benchmark::State& state) {
  std::vector<std::uint8_t> mask(pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      mask[std::size_t(y) * width + std::size_t(x)] = inBlob(x, y) ? 0 : 255;
  std::size_t loops = 0;
  std::size_t points = 0;
  measure(state, 0, {}, [&] {
    const MaskContours contours = traceMaskContours(mask.data(), width, height);
    loops = contours.loopLengths.size();
    points = contours.points.size();
  });
  state.counters["loops"] = double(loops);
  state.counters["points"] = double(points);
}

/// The bare kernels behind a Color Range change on the blob picture: the
/// mask of the ground's colour and its outline (compare with the session's
/// BM_ColorRangeFuzzinessToLiveSelection).
void BM_colorRangeMaskAndContours(benchmark::State& state) {
  const auto image = blobPicture();
  std::vector<std::uint8_t> mask(pixels);
  const std::uint8_t include[3] = {203, 203, 203};
  std::size_t points = 0;
  measure(state, 0, {}, [&] {
    colorRangeMask(image.data(), width, height, rowBytes, {include, 1}, {}, 4, false, mask.data());
    points = traceMaskContours(mask.data(), width, height).points.size();
  });
  state.counters["points"] = double(points);
}

void BM_colorRangeMask(benchmark::State& state) {
  const auto image = blobPicture();
  std::vector<std::uint8_t> mask(pixels);
  const std::uint8_t include[6] = {30, 30, 30, 203, 203, 203};
  measure(state, 5 * pixels, {}, [&] {
    colorRangeMask(image.data(), width, height, rowBytes, {include, 2}, {}, 4, false, mask.data());
  });
}

void BM_addNoise(benchmark::State& state) {
  auto image = photo(width, height);
  const AddNoiseSettings settings{state.range(0) == 1, false, 7, 0, 0, 25.0f};
  measure(state, 8 * pixels, {},
          [&] { addNoise(image.data(), width, height, rowBytes, settings); });
}

void BM_ditherImage(benchmark::State& state) {
  const auto original = photo(width, height);
  auto image = original;
  DitherParams params;
  params.style = DitherStyle(state.range(0));
  params.sourceColors = state.range(1) == 1;
  params.cellSize = 8;
  params.angle = 0.5f;
  measure(
      state, 8 * pixels, [&] { std::memcpy(image.data(), original.data(), original.size()); },
      [&] { ditherImage(image.data(), width, height, rowBytes, params); });
}

void BM_renderScanlines(benchmark::State& state) {
  const auto original = photo(width, height);
  auto image = original;
  ScanlineParams params;
  params.lineSpacing = 8;
  params.displace = float(state.range(0));
  params.smoothness = 0.5f;
  params.dots = 0.3f;
  params.split = 2;
  measure(
      state, 8 * pixels, [&] { std::memcpy(image.data(), original.data(), original.size()); },
      [&] { renderScanlines(image.data(), width, height, rowBytes, params); });
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_synthesizeFill(benchmark::State& state) {
  constexpr int w = 4000;
  constexpr int h = 3000;
  const auto original = photo(w, h);
  auto image = original;
  std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
  for (int y = 1350; y < 1650; ++y)
    std::fill_n(mask.begin() + std::ptrdiff_t(y) * w + 1850, 300, 255);
  const double before = peakResidentMegabytes();
  double grown = -1;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.data(), original.data(), original.size());
    state.ResumeTiming();
    synthesizeFill(image.data(), 4 * std::size_t(w), mask.data(), std::size_t(w), w, h, 42);
    if (grown < 0)
      grown = peakResidentMegabytes() - before;
  }
  state.counters["peak_MB"] = grown;
  state.counters["image_MB"] = double(original.size()) / (1 << 20);
}

void BM_healSpot(benchmark::State& state) {
  // A stroke's working bitmap: a 60-pixel spot grown by 3.2 × (60 + 32).
  constexpr int size = 650;
  const auto original = photo(size, size);
  auto image = original;
  std::vector<std::uint8_t> mask(std::size_t(size) * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x - 325) * (x - 325) + (y - 325) * (y - 325) <= 30 * 30)
        mask[std::size_t(y) * size + std::size_t(x)] = 255;
  const auto mode = SpotHealingMode(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.data(), original.data(), original.size());
    state.ResumeTiming();
    healSpot(image.data(), mask.data(), size, size, 4 * std::size_t(size), mode, 9, 1.0f);
  }
}

} // namespace

BENCHMARK(BM_magicWand)->ArgName("contiguous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_traceMaskContours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorRangeMaskAndContours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorRangeMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_addNoise)->ArgName("gaussian")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ditherImage)
    ->ArgNames({"style", "source"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_renderScanlines)->ArgName("displace")->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_synthesizeFill)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_healSpot)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
