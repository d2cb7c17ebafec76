// OpenCV's counterparts of the non-local means and bokeh benchmarks, on
// planes of the same size in the same run: fastNlMeansDenoisingColored with
// a 5 × 5 template and a 15 × 15 search window (patch 2, search 7), and
// filter2D of a four-channel float plane with the round disc kernel of
// radius 20 (41 × 41 taps, edges replicated; OpenCV filters in the frequency
// domain at that size); and remap with the lens-correction map, made outside
// the timing or inside it. Built only when OpenCV is installed.
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdint>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

using velmora::bench::hashOf;

void BM_openCVNonlocalMeansColored(benchmark::State& state) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < 3 * width; ++x)
      row[x] =
          std::uint8_t(128 + int(hashOf(std::size_t(y) * 3 * width + std::size_t(x)) % 45) - 22);
  }
  cv::Mat out;
  const float h = float(state.range(0));
  for (auto _ : state) {
    cv::fastNlMeansDenoisingColored(image, out, h, h, 5, 15);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = cv::getNumThreads();
}
BENCHMARK(BM_openCVNonlocalMeansColored)
    ->ArgName("h")
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_openCVDiscFilter2D(benchmark::State& state) {
  const int radius = int(state.range(0));
  cv::Mat plane(height, width, CV_32FC4);
  for (int y = 0; y < height; ++y) {
    auto* row = plane.ptr<float>(y);
    for (int x = 0; x < 4 * width; ++x)
      row[x] = float(hashOf(std::size_t(y) * 4 * width + std::size_t(x)) & 0xff) / 255.0f;
  }
  cv::Mat kernel(2 * radius + 1, 2 * radius + 1, CV_32F);
  float total = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const float w = std::hypot(float(dx), float(dy)) <= float(radius) ? 1.0f : 0.0f;
      kernel.at<float>(dy + radius, dx + radius) = w;
      total += w;
    }
  kernel /= total;
  cv::Mat out;
  for (auto _ : state) {
    cv::filter2D(plane, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = cv::getNumThreads();
}
BENCHMARK(BM_openCVDiscFilter2D)
    ->ArgName("radius")
    ->Arg(20)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

/// remap of an 8-bit RGBA layer through the lens-correction map of k = 0.2
/// (bilinear, transparent outside), as BM_lensDistortion. With map_timed 0
/// the map is made once, outside the timing (remap alone); with 1 every
/// iteration makes it first, in row bands on OpenCV's threads, as the lens
/// correction works out its positions inside its own call.
void BM_openCVRemapLens(benchmark::State& state) {
  cv::Mat image(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < 4 * width; ++x)
      row[x] = std::uint8_t(hashOf(std::size_t(y) * 4 * width + std::size_t(x)));
  }
  cv::Mat map(height, width, CV_32FC2);
  const double a = width / 2.0, b = height / 2.0, r2 = a * a + b * b;
  const auto makeMap = [&] {
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        auto* row = map.ptr<cv::Vec2f>(y);
        for (int x = 0; x < width; ++x) {
          const double dx = x + 0.5 - a, dy = y + 0.5 - b;
          const double g = 1 - 0.2 * (dx * dx + dy * dy) / r2;
          row[x] = cv::Vec2f(float(dx * g + a - 0.5), float(dy * g + b - 0.5));
        }
      }
    });
  };
  const bool mapTimed = state.range(0) == 1;
  makeMap();
  cv::Mat out;
  for (auto _ : state) {
    if (mapTimed)
      makeMap();
    cv::remap(image, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = cv::getNumThreads();
}
BENCHMARK(BM_openCVRemapLens)
    ->ArgName("map_timed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
