// The warp kernels on a 6,000 × 4,000 layer, each against copying its output
// bytes: the resampler's warp (a perspective trapezoid of RGBA pixels and a
// 30° turn of a grey mask) and a liquify dab of the stroke's warp surface
// covering the whole layer, and the 200-pixel dabs of a liquify and a
// smudge stroke. opencv/ runs OpenCV's remap with the same maps
// in the same run.
#include "kernels/WarpMaps.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/resample/Resampler.h"
#include "kernels/rows/RowBands.h"
#include "kernels/warp/WarpSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

constexpr int width = warpWidth;
constexpr int height = warpHeight;

std::vector<std::uint8_t> noise(size_t bytes, bool rgba) {
  std::vector<std::uint8_t> pixels(bytes);
  std::mt19937 random(11);
  for (size_t i = 0; i < bytes; ++i)
    pixels[i] = std::uint8_t(random());
  if (rgba)
    for (size_t p = 3; p < bytes; p += 4)
      pixels[p] = 255;
  return pixels;
}

void BM_WarpPerspectiveRGBA(benchmark::State& state) {
  const std::vector<std::uint8_t> source = noise(size_t(width) * height * 4, true);
  std::vector<std::uint8_t> target(source.size());
  const WarpMap map = trapezoidMap();
  for (auto _ : state) {
    warp(ResampleLayout::rgba8, {source.data(), width, height, size_t(width) * 4},
         {target.data(), width, height, size_t(width) * 4}, map);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(target.size()));
}
BENCHMARK(BM_WarpPerspectiveRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpMaskTurn30(benchmark::State& state) {
  const std::vector<std::uint8_t> source = noise(size_t(width) * height, false);
  std::vector<std::uint8_t> target(source.size());
  WarpOptions options;
  options.outside = 255;
  for (auto _ : state) {
    warp(ResampleLayout::grey8, {source.data(), width, height, size_t(width)},
         {target.data(), width, height, size_t(width)}, turnMap(), options);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(target.size()));
}
BENCHMARK(BM_WarpMaskTurn30)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The view at fit drawing a layer's quarter copy (1,500 × 1,000 RGBA
/// pixels of a 6,000 × 4,000 layer) reduced 1.25 onto 1,200 × 800 device
/// pixels, at a fraction of a pixel off: the canvas's usual warp, which
/// keeps the axes.
void BM_WarpStraightQuarterAtFit(benchmark::State& state) {
  constexpr int quarterWidth = width / 4, quarterHeight = height / 4;
  const std::vector<std::uint8_t> source = noise(size_t(quarterWidth) * quarterHeight * 4, true);
  constexpr int targetWidth = 1200, targetHeight = 800;
  std::vector<std::uint8_t> target(size_t(targetWidth) * targetHeight * 4);
  const WarpMap map{{1.25, 0, 0.3, 0, 1.25, 0.45, 0, 0, 1}};
  for (auto _ : state) {
    warp(ResampleLayout::rgba8,
         {source.data(), quarterWidth, quarterHeight, size_t(quarterWidth) * 4},
         {target.data(), targetWidth, targetHeight, size_t(targetWidth) * 4}, map);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(target.size()));
}
BENCHMARK(BM_WarpStraightQuarterAtFit)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One liquify dab over the whole layer (`LiquifyDab`) on a half-float
/// surface: the offsets of the area copied aside, then every pixel's offset
/// moved and its colour sampled from the untouched layer. A first dab,
/// untimed, makes the untouched layer and the offsets; every timed dab does
/// the same work.
void BM_LiquifyDab(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = noise(size_t(width) * height * 4, false);
  std::vector<std::uint16_t> layer(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    layer[i] = floatToHalf(float(bytes[i]) / 255.0f);
  auto surface = WarpSurface::make(reinterpret_cast<const std::uint8_t*>(layer.data()), width,
                                   height, size_t(width) * 8, WarpSurface::Depth::halfFloat);
  if (!surface) {
    state.SkipWithError("no warp surface");
    return;
  }
  using D = LiquifyDab;
  surface->stamp(D::radius, D::previousX, D::previousY, D::x, D::y, D::diameter, D::hardness,
                 D::strength);
  for (auto _ : state)
    surface->stamp(D::radius, D::previousX, D::previousY, D::x, D::y, D::diameter, D::hardness,
                   D::strength);
  state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 16);
}
BENCHMARK(BM_LiquifyDab)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The dabs of a 200-pixel liquify or smudge stroke on an 8-bit 6,000 ×
/// 4,000 surface, bare: one iteration is one dab, moving along a row as a
/// stroke's run of dabs does (5 pixels apart for a liquify, 2.5 % of the
/// tip; 1 pixel for a smudge), turning back at the ends. The session's
/// stroke (bench/session) is measured against these dabs a second.
struct StrokeDabs {
  static constexpr int radius = 100;
  static constexpr float diameter = 200, hardness = 0.5f, strength = 1.0f;
};

/// The surface reads `layer`, which must outlive it.
std::optional<WarpSurface> eightBitSurface(const std::vector<std::uint8_t>& layer) {
  return WarpSurface::make(layer.data(), width, height, size_t(width) * 4,
                           WarpSurface::Depth::eight);
}

/// One dab an iteration along row 2,000 of an 8-bit noise layer, from
/// x = 1,000 in steps of `step` pixels, turning back at 1,000 and 5,000:
/// `start(surface, x, step)` before the first, then `dab(surface, x, next)`
/// for each.
template <class Start, class Dab>
void strokeDabsBench(benchmark::State& state, double step, Start start, Dab dab) {
  const std::vector<std::uint8_t> layer = noise(size_t(width) * height * 4, true);
  auto surface = eightBitSurface(layer);
  if (!surface) {
    state.SkipWithError("no warp surface");
    return;
  }
  double x = 1000;
  start(*surface, x, step);
  for (auto _ : state) {
    if (x + step > 5000 || x + step < 1000)
      step = -step;
    dab(*surface, x, x + step);
    x += step;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LiquifyDab200(benchmark::State& state) {
  using D = StrokeDabs;
  strokeDabsBench(
      state, 5,
      [](WarpSurface& surface, double x, double step) {
        surface.stamp(D::radius, x - step, 2000, x, 2000, D::diameter, D::hardness, D::strength);
      },
      [](WarpSurface& surface, double x, double next) {
        surface.stamp(D::radius, x, 2000, next, 2000, D::diameter, D::hardness, D::strength);
      });
}
BENCHMARK(BM_LiquifyDab200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SmudgeDab200(benchmark::State& state) {
  using D = StrokeDabs;
  strokeDabsBench(
      state, 1, [](WarpSurface& surface, double x, double) { surface.pickUp(D::radius, x, 2000); },
      [](WarpSurface& surface, double, double next) {
        surface.smudge(D::radius, next, 2000, D::diameter, D::hardness, D::strength);
      });
}
BENCHMARK(BM_SmudgeDab200)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// Copies of `bytes` bytes on all cores in row bands, as every kernel here
/// runs.
void copyBench(benchmark::State& state, std::size_t bytes) {
  const std::vector<std::uint8_t> from(bytes, 7);
  std::vector<std::uint8_t> to(from.size());
  const std::size_t rowBytes = bytes / height;
  for (auto _ : state) {
    forEachRowBand(height, [&](std::size_t first, std::size_t end) {
      std::memcpy(to.data() + first * rowBytes, from.data() + first * rowBytes,
                  (end - first) * rowBytes);
    });
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}

void BM_CopyRGBAOutputBytes(benchmark::State& state) {
  copyBench(state, size_t(width) * height * 4);
}
BENCHMARK(BM_CopyRGBAOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyMaskOutputBytes(benchmark::State& state) {
  copyBench(state, size_t(width) * height);
}
BENCHMARK(BM_CopyMaskOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFloatRGBAOutputBytes(benchmark::State& state) {
  copyBench(state, size_t(width) * height * 16);
}
BENCHMARK(BM_CopyFloatRGBAOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
