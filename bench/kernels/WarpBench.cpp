// The warp kernel on a 6,000 × 4,000 layer: a perspective trapezoid of RGBA
// pixels and a 30° turn of a grey mask, each against copying its output bytes.
#include "kernels/Resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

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

/// The inverse of the map taking the unit square onto the trapezoid (0, 0),
/// (6000, 0), (5000, 4000), (1000, 4000), composed with the source's pixel
/// scale: target pixels to source pixels.
WarpMap trapezoidMap() {
  // Forward: x = (a u + b v + c) / w, y = (d u + e v + f) / w, w = g u + h v + 1.
  const double x0 = 0, y0 = 0, x1 = 6000, y1 = 0, x2 = 5000, y2 = 4000, x3 = 1000, y3 = 4000;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
  const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  // Inverse of [[a b c] [d e f] [g h 1]] by the adjugate, then scaled to pixels.
  double m[9] = {e - f * h,     c * h - b,     b * f - c * e, f * g - d,    a - c * g,
                 c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
  // The adjugate carries the determinant's sign: points inside need w > 0.
  if (m[6] * 3000 + m[7] * 2000 + m[8] < 0)
    for (double& v : m)
      v = -v;
  return {{m[0] * width, m[1] * width, m[2] * width, m[3] * height, m[4] * height, m[5] * height,
           m[6], m[7], m[8]}};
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
  const double t = 30 * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
  // About the centre: source = R(−30°) (target − centre) + centre.
  const double cx = width / 2.0, cy = height / 2.0;
  const WarpMap map{{c, s, cx - c * cx - s * cy, -s, c, cy + s * cx - c * cy, 0, 0, 1}};
  WarpOptions options;
  options.outside = 255;
  for (auto _ : state) {
    warp(ResampleLayout::grey8, {source.data(), width, height, size_t(width)},
         {target.data(), width, height, size_t(width)}, map, options);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(target.size()));
}
BENCHMARK(BM_WarpMaskTurn30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyRGBAOutputBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> from(size_t(width) * height * 4, 7);
  std::vector<std::uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_CopyRGBAOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyMaskOutputBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> from(size_t(width) * height, 7);
  std::vector<std::uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_CopyMaskOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
