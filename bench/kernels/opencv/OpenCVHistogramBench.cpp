// OpenCV's calcHist of the three colour channels of a 6000 × 4000 RGBA picture (the pixels of
// LevelsBench), 256 bins each, for comparison with the Levels histogram. Built only when OpenCV
// is installed (scripts/bench.sh installs it).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

void BM_openCVCalcHistRGB(benchmark::State& state) {
  cv::Mat image(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<std::uint32_t>(y);
    for (int x = 0; x < width; ++x)
      row[x] = 0xff000000u | std::uint32_t((x * 3 + y) & 255) << 16 |
               std::uint32_t((x * 7 + y * 13) & 255) << 8 | std::uint32_t(x & 255);
  }
  const int bins = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[3];
  for (auto _ : state) {
    for (int channel = 0; channel < 3; ++channel) {
      const int channels[] = {channel};
      cv::calcHist(&image, 1, channels, cv::Mat(), hist[channel], 1, &bins, ranges);
    }
    benchmark::DoNotOptimize(hist[2].data);
  }
  state.counters["threads"] = cv::getNumThreads();
}

} // namespace

BENCHMARK(BM_openCVCalcHistRGB)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
