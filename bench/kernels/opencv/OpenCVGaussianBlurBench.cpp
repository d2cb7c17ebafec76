// OpenCV's Gaussian blur of the plane that BM_gaussianBlurToGrey blurs, for
// comparison in the same run: a sampled kernel of about 8σ + 1 taps, edges
// replicated. `bytes:0` blurs the float plane into floats (OpenCV runs that on
// one thread); `bytes:1` blurs the plane as 8-bit values into 8-bit values,
// OpenCV's fixed-point path on all cores, its fastest; `bytes:4` blurs four
// 8-bit channels, the filter engine's Gaussian blur of an RGBA layer. Built only when OpenCV
// is installed (scripts/bench.sh installs it).
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

using velmora::bench::hashOf;

void BM_openCVGaussianBlur(benchmark::State& state) {
  const double sigma = double(state.range(0));
  cv::Mat plane(height, width, CV_32F);
  for (int y = 0; y < height; ++y) {
    auto* row = plane.ptr<float>(y);
    for (int x = 0; x < width; ++x)
      row[x] = float(hashOf(std::size_t(y) * width + std::size_t(x)) & 0xff) / 255.0f;
  }
  if (state.range(1) == 1)
    plane.convertTo(plane, CV_8U, 255.0);
  if (state.range(1) == 4) {
    cv::Mat bytes;
    plane.convertTo(bytes, CV_8U, 255.0);
    const cv::Mat channels[] = {bytes, bytes, bytes, bytes};
    cv::merge(channels, 4, plane);
  }
  cv::Mat blurred(height, width, plane.type());
  for (auto _ : state) {
    cv::GaussianBlur(plane, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(blurred.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = cv::getNumThreads();
}

/// Four 8-bit channels of `width` × `height` blurred at σ `hundredths` / 100: the Gaussian blur
/// filter's preview of a 6000 × 4000 layer at σ 20 (2048 × 1365, where σ 20 becomes 6.83), the
/// same preview at the full σ, and the full-size apply.
void BM_openCVGaussianBlurRGBA(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const double sigma = double(state.range(2)) / 100;
  cv::Mat rgba(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y) {
    auto* row = rgba.ptr<std::uint8_t>(y);
    for (int i = 0; i < 4 * w; ++i)
      row[i] = std::uint8_t(hashOf(std::size_t(y) * 4 * std::size_t(w) + std::size_t(i)));
  }
  cv::Mat blurred(h, w, CV_8UC4);
  cv::GaussianBlur(rgba, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  for (auto _ : state) {
    cv::GaussianBlur(rgba, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(blurred.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = cv::getNumThreads();
}

} // namespace

BENCHMARK(BM_openCVGaussianBlurRGBA)
    ->ArgNames({"width", "height", "sigmaX100"})
    ->Args({2048, 1365, 683})
    ->Args({2048, 1365, 2000})
    ->Args({6000, 4000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

BENCHMARK(BM_openCVGaussianBlur)
    ->ArgNames({"sigma", "bytes"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({50, 1})
    ->Args({50, 4})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();
