// OpenCV's flood fill and contour tracing on the blob picture of
// BM_magicWand and BM_traceMaskContours, for comparison in the same run.
// floodFill takes 1 or 3 channels, so it fills the RGB of the picture (our
// wand compares all four bytes) from the same corner with the same fixed
// tolerance, 4-connected, into a mask only. findContours traces the same
// mask with outer boundaries and holes (RETR_CCOMP), corners only
// (CHAIN_APPROX_SIMPLE). Built only when OpenCV is installed.
#include "support/BlobMask.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace {

using velmora::bench::blobHeight;
using velmora::bench::blobWidth;
using velmora::bench::hashOf;
using velmora::bench::inBlob;

void BM_openCVFloodFill(benchmark::State& state) {
  cv::Mat image(blobHeight, blobWidth, CV_8UC3);
  for (int y = 0; y < blobHeight; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < blobWidth; ++x) {
      const std::size_t i = std::size_t(y) * blobWidth + std::size_t(x);
      const std::uint8_t v = inBlob(x, y) ? 30 : std::uint8_t(200 + hashOf(i) % 8);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  cv::Mat mask(blobHeight + 2, blobWidth + 2, CV_8UC1);
  int filled = 0;
  for (auto _ : state) {
    mask.setTo(0);
    filled = cv::floodFill(image, mask, cv::Point(0, 0), cv::Scalar(), nullptr,
                           cv::Scalar(10, 10, 10), cv::Scalar(10, 10, 10),
                           4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
  }
  state.counters["selected"] = filled;
  state.counters["threads"] = cv::getNumThreads();
}

void BM_openCVFindContours(benchmark::State& state) {
  cv::Mat mask(blobHeight, blobWidth, CV_8UC1);
  for (int y = 0; y < blobHeight; ++y) {
    auto* row = mask.ptr<std::uint8_t>(y);
    for (int x = 0; x < blobWidth; ++x)
      row[x] = inBlob(x, y) ? 0 : 255;
  }
  std::size_t loops = 0;
  for (auto _ : state) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(mask, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    loops = contours.size();
    benchmark::DoNotOptimize(contours.data());
  }
  state.counters["loops"] = double(loops);
}

} // namespace

BENCHMARK(BM_openCVFloodFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openCVFindContours)->Unit(benchmark::kMillisecond);
