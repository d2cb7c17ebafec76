// The kernel families on a 6000 × 4000 plane: noise and grain, non-local
// means, bokeh, brush coverage and the camera-raw lookup. Beside MPix/s each
// benchmark reports its time per run divided by the time of a memcpy moving
// the same bytes (read plus written) on all cores in row bands
// (`x_memcpy_all`). OpenCV's denoiser and disc filter run on the same planes
// in opencv/ when OpenCV is installed.
#include "kernels/bokeh/BokehKernel.h"
#include "kernels/brush/BrushCoverage.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/denoise/NonlocalMeans.h"
#include "kernels/develop/ColorCubeKernels.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/noise/GrainParameters.h"
#include "kernels/noise/NoiseKernel.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;

using Clock = std::chrono::steady_clock;
using bench::hashOf;

/// Seconds (best of three) to copy `traffic / 2` bytes on all cores in row
/// bands, so that `traffic` bytes are read and written.
double memcpySeconds(std::size_t traffic) {
  return bench::copySeconds(traffic / 2, height);
}

void measure(benchmark::State& state, std::size_t traffic, const std::function<void()>& reset,
             const std::function<void()>& kernel) {
  double seconds = 0;
  for (auto _ : state) {
    if (reset) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    kernel();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  state.counters["x_memcpy_all"] = perRun / memcpySeconds(traffic);
}

/// Premultiplied half-float pixels of the whole plane, mostly opaque.
std::vector<std::uint16_t> halfPixels(std::size_t count) {
  std::vector<std::uint16_t> plane(4 * count);
  forEachRowBand(count, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t h = hashOf(i);
      const float a = (h & 15) == 0 ? 0.0f : 1.0f;
      for (int c = 0; c < 3; ++c)
        plane[4 * i + std::size_t(c)] = floatToHalf(a * float((h >> (8 * c)) & 0xff) / 255.0f);
      plane[4 * i + 3] = floatToHalf(a);
    }
  });
  return plane;
}

void BM_grain(benchmark::State& state) {
  const KernelRegion region{0, 0, width, height};
  const std::vector<std::uint16_t> input = halfPixels(pixels);
  std::vector<std::uint16_t> output(input.size());
  const RegionPlane<const std::uint16_t> in{input.data(), std::size_t(width) * 8, region};
  const RegionPlane<std::uint16_t> out{output.data(), std::size_t(width) * 8, region};
  GrainParameters grain;
  grain.strength = 20;
  grain.roughness = 0.4f;
  grain.size = 3;
  grain.detailSize = 1;
  grain.unitsPerPixel = 1;
  measure(state, 2 * input.size() * 2, nullptr, [&] {
    NoiseKernel::processRegion("add_grain", recordBytes(grain), in, out);
    benchmark::DoNotOptimize(output.data());
  });
  state.SetLabel("add_grain");
}
BENCHMARK(BM_grain)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Luminance of a flat grey with noise of σ 0.05, and opaque weights.
std::vector<float> noisyLuminance() {
  std::vector<float> plane(pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    plane[i] = 0.5f + 0.05f * (float(hashOf(i) & 0xffff) / 65535.0f - 0.5f) * 3.46f;
  return plane;
}

void BM_nonlocalMeans(benchmark::State& state) {
  const std::vector<float> values = noisyLuminance();
  const std::vector<float> weights(pixels, 1.0f);
  std::vector<float> out(pixels);
  const int search = int(state.range(0));
  const int patch = int(state.range(1));
  measure(state, 3 * pixels * 4, nullptr, [&] {
    if (nonlocalMeansDenoise(values.data(), weights.data(), out.data(), width, height, search,
                             patch, 0.05, 0.05) != 1)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_nonlocalMeans)
    ->ArgNames({"search", "patch"})
    ->Args({7, 2})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_bokeh(benchmark::State& state) {
  const BokehPlan plan = BokehKernel::plan(double(state.range(0)), std::uint32_t(state.range(1)),
                                           0.5f, 0, 0, width, height);
  // The gather over the plane itself (the plan's margin left out, so the
  // output is exactly the 6000 × 4000 plane).
  const KernelRegion region{0, 0, width, height};
  const KernelRegion inputRegion = region.grownBy(plan.reach);
  const std::vector<std::uint16_t> input =
      halfPixels(std::size_t(inputRegion.width * inputRegion.height));
  std::vector<std::uint16_t> output(4 * pixels);
  const RegionPlane<const std::uint16_t> in{input.data(), std::size_t(inputRegion.width) * 8,
                                            inputRegion};
  const RegionPlane<std::uint16_t> out{output.data(), std::size_t(width) * 8, region};
  measure(state, 2 * output.size() * 2, nullptr, [&] {
    BokehKernel::processRegion(recordBytes(plan.parameters), in, out);
    benchmark::DoNotOptimize(output.data());
  });
}
BENCHMARK(BM_bokeh)
    ->ArgNames({"radius", "shape"})
    ->Args({20, 0})
    ->Args({8, 0})
    ->Args({8, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

/// Coverage of every 256-pixel tile of the layer for one update of a soft
/// stroke crossing it: six committed segments and two in the tail.
void BM_brushCoverage(benchmark::State& state) {
  const int side = 256;
  const float hardness = float(state.range(0)) / 100.0f;
  std::vector<BrushCoverage::Tile> tiles;
  std::vector<std::vector<std::uint8_t>> bitmaps;
  std::vector<BrushCoverage::Job> jobs;
  for (int y = 0; y < height; y += side)
    for (int x = 0; x < width; x += side) {
      const int w = std::min(side, width - x), h = std::min(side, height - y);
      tiles.push_back(BrushCoverage::makeTile(w, h, false));
      bitmaps.emplace_back(std::size_t(w * h));
    }
  std::size_t i = 0;
  for (int y = 0; y < height; y += side)
    for (int x = 0; x < width; x += side, ++i)
      jobs.push_back({&tiles[i], x, y, tiles[i].width, tiles[i].height, bitmaps[i].data()});
  std::vector<BrushSegment> committed, tail;
  for (int k = 0; k < 8; ++k) {
    const float x0 = 200 + 700 * float(k), x1 = x0 + 700;
    const float y0 = k % 2 == 0 ? 400 : 3600, y1 = k % 2 == 0 ? 3600 : 400;
    BrushSegment s{{x0, y0, x1, y1}, {150, 180, 1, 1}};
    (k < 6 ? committed : tail).push_back(s);
  }
  measure(state, pixels * (4 + 4 + 1 + 1), nullptr, [&] {
    BrushCoverage::coverage(jobs, committed, tail, {}, 360, hardness, width, height);
    benchmark::DoNotOptimize(bitmaps.data());
  });
}
BENCHMARK(BM_brushCoverage)
    ->ArgName("hardness")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<float> curvedCube() {
  std::vector<float> cube(33 * 33 * 33 * 3);
  for (int r = 0; r < 33; ++r)
    for (int g = 0; g < 33; ++g)
      for (int b = 0; b < 33; ++b) {
        float* node = &cube[std::size_t(((r * 33 + g) * 33 + b) * 3)];
        node[0] = std::pow(float(r) / 32, 0.8f);
        node[1] = 0.2f * float(r) / 32 + 0.8f * std::sqrt(float(g) / 32);
        node[2] = float(b * b) / 1024;
      }
  return cube;
}

std::vector<std::uint8_t> eightBitPixels() {
  std::vector<std::uint8_t> buffer(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t h = hashOf(i);
    const std::uint8_t a = (h & 7) == 0 ? 0 : (h & 7) == 1 ? std::uint8_t(h >> 24) : 255;
    for (int c = 0; c < 3; ++c)
      buffer[4 * i + std::size_t(c)] = std::uint8_t(((h >> (8 * c)) & 0xff) * a / 255);
    buffer[4 * i + 3] = a;
  }
  return buffer;
}

/// range 0: the single-precision lookup with its close calls redone; 1: the
/// double-precision lookup of every pixel, for comparison.
void BM_cameraRawLookup(benchmark::State& state) {
  const std::vector<float> cube = curvedCube();
  const std::vector<std::uint8_t> source = eightBitPixels();
  std::vector<std::uint8_t> pixelsOut = source;
  const std::vector<std::uint8_t> everywhere(pixels, 1);
  const bool exact = state.range(0) == 1;
  measure(
      state, 2 * source.size(), [&] { pixelsOut = source; },
      [&] {
        if (exact)
          applyColorCubeMasked(pixelsOut.data(), source.data(), everywhere.data(), width, height,
                               std::size_t(width) * 4, cube.data(), 33);
        else
          applyColorCube(pixelsOut.data(), width, height, std::size_t(width) * 4, cube.data(), 33,
                         0);
        benchmark::DoNotOptimize(pixelsOut.data());
      });
  state.SetLabel(exact ? "applyColorCubeMasked, every pixel" : "applyColorCube");
}
BENCHMARK(BM_cameraRawLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
