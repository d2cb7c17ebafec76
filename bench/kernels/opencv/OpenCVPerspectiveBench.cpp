// OpenCV's warpPerspective with Lanczos-4 of a 6,000 × 4,000 RGBA picture onto the trapezoid
// the distort commit benchmark uses, into the same box: the reference for that commit, warmed
// by one untimed warp and timed over several.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

void BM_OpenCVWarpPerspectiveLanczos4(benchmark::State& state) {
  cv::Mat image(4000, 6000, CV_8UC4);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(256));
  const cv::Point2f from[] = {{0, 0}, {6000, 0}, {6000, 4000}, {0, 4000}};
  const cv::Point2f to[] = {{0, 0}, {6000, 0}, {5000, 4000}, {1000, 4000}};
  const cv::Mat matrix = cv::getPerspectiveTransform(from, to);
  cv::Mat warped(4000, 6000, CV_8UC4);
  // One untimed warp first touches the output, as the distort commit's is.
  cv::warpPerspective(image, warped, matrix, warped.size(), cv::INTER_LANCZOS4, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
  for (auto _ : state) {
    cv::warpPerspective(image, warped, matrix, warped.size(), cv::INTER_LANCZOS4,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    benchmark::DoNotOptimize(warped.data);
  }
}
BENCHMARK(BM_OpenCVWarpPerspectiveLanczos4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace
