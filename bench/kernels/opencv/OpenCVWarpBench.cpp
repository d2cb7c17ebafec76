// OpenCV's remap through the maps of the warp benchmarks, in the same run:
// the perspective trapezoid of RGBA pixels and the 30° turn of a grey mask
// (bilinear, and Lanczos-4 for a filter of the resampler's class), and the
// liquify dab over a four-float RGBA layer (bilinear, edges held, as the
// dab samples). The maps are made once, outside the timing, and one untimed
// remap first makes and touches the output, as the benchmarks of our warps
// do. Built only when OpenCV is installed.
#include "kernels/WarpMaps.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

using namespace velmora::bench;

namespace {

constexpr int width = warpWidth;
constexpr int height = warpHeight;

cv::Mat noise(int type) {
  cv::Mat image(height, width, type);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(type == CV_32FC4 ? 1 : 256));
  return image;
}

template <typename Source> cv::Mat mapOf(const Source& source) {
  cv::Mat map(height, width, CV_32FC2);
  for (int y = 0; y < height; ++y) {
    auto* row = map.ptr<cv::Vec2f>(y);
    for (int x = 0; x < width; ++x)
      source(x, y, row[x][0], row[x][1]);
  }
  return map;
}

void remapBench(benchmark::State& state, const cv::Mat& image, const cv::Mat& map, int borderMode,
                const cv::Scalar& outside) {
  const int interpolation = state.range(0) == 1 ? cv::INTER_LANCZOS4 : cv::INTER_LINEAR;
  cv::Mat out;
  cv::remap(image, out, map, cv::noArray(), interpolation, borderMode, outside);
  for (auto _ : state) {
    cv::remap(image, out, map, cv::noArray(), interpolation, borderMode, outside);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  state.SetLabel(interpolation == cv::INTER_LINEAR ? "bilinear" : "lanczos4");
}

void BM_openCVRemapPerspectiveRGBA(benchmark::State& state) {
  const velmora::WarpMap warp = trapezoidMap();
  const cv::Mat map =
      mapOf([&](int x, int y, float& sx, float& sy) { mapCentre(warp, x, y, sx, sy); });
  remapBench(state, noise(CV_8UC4), map, cv::BORDER_CONSTANT, cv::Scalar::all(0));
}
BENCHMARK(BM_openCVRemapPerspectiveRGBA)
    ->ArgName("lanczos")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_openCVRemapMaskTurn30(benchmark::State& state) {
  const velmora::WarpMap warp = turnMap();
  const cv::Mat map =
      mapOf([&](int x, int y, float& sx, float& sy) { mapCentre(warp, x, y, sx, sy); });
  remapBench(state, noise(CV_8UC1), map, cv::BORDER_CONSTANT, cv::Scalar::all(255));
}
BENCHMARK(BM_openCVRemapMaskTurn30)
    ->ArgName("lanczos")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_openCVRemapLiquifyDab(benchmark::State& state) {
  const cv::Mat map = mapOf(&LiquifyDab::source);
  remapBench(state, noise(CV_32FC4), map, cv::BORDER_REPLICATE, cv::Scalar::all(0));
}
BENCHMARK(BM_openCVRemapLiquifyDab)
    ->ArgName("lanczos")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace
