// OpenCV reducing the resampler benchmark's 6,000 × 4,000 noise photograph in
// the same run: area averaging (its reduction of choice) and Lanczos-4. Built
// only when OpenCV is installed.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

void resizeBench(benchmark::State& state, int interpolation) {
  cv::Mat photo(4000, 6000, CV_8UC4);
  cv::randu(photo, cv::Scalar::all(0), cv::Scalar::all(256));
  const double scale = double(state.range(0)) / 1000.0;
  const cv::Size size(int(6000 * scale + 0.5), int(4000 * scale + 0.5));
  cv::Mat reduced;
  for (auto _ : state) {
    cv::resize(photo, reduced, size, 0, 0, interpolation);
    benchmark::DoNotOptimize(reduced.data);
  }
}

void BM_OpenCVResizeArea(benchmark::State& state) {
  resizeBench(state, cv::INTER_AREA);
}
BENCHMARK(BM_OpenCVResizeArea)
    ->Arg(500)
    ->Arg(333)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_OpenCVResizeLanczos4(benchmark::State& state) {
  resizeBench(state, cv::INTER_LANCZOS4);
}
BENCHMARK(BM_OpenCVResizeLanczos4)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
