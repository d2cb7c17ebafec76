// The resampler reducing a 6,000 × 4,000 photograph, against copying its bytes.
#include "kernels/resample/Resampler.h"
#include "kernels/rows/RowBands.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace velmora;

static constexpr int photoWidth = 6000;
static constexpr int photoHeight = 4000;

/// Opaque noise: no shortcut for flat areas.
static const std::vector<std::uint8_t>& photo() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> bytes(size_t(photoWidth) * photoHeight * 4);
    std::mt19937 random(5);
    for (size_t p = 0; p < bytes.size(); p += 4) {
      const std::uint32_t bits = random();
      std::memcpy(&bytes[p], &bits, 3);
      bytes[p + 3] = 255;
    }
    return bytes;
  }();
  return pixels;
}

/// The floor: one plain copy of the source bytes, in the same row bands as
/// the resampler, so both get every core.
static void BM_CopyPhotoBytes(benchmark::State& state) {
  const auto& source = photo();
  std::vector<std::uint8_t> target(source.size());
  const std::size_t rowBytes = std::size_t(photoWidth) * 4;
  for (auto _ : state) {
    forEachRow(photoHeight, [&](std::size_t y) {
      std::memcpy(target.data() + y * rowBytes, source.data() + y * rowBytes, rowBytes);
    });
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyPhotoBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

/// The other floor: reading the source bytes once, in the same row bands,
/// as any reduction must (the reduced target is a quarter of the source).
static void BM_ReadPhotoBytes(benchmark::State& state) {
  const auto& source = photo();
  const std::size_t rowBytes = std::size_t(photoWidth) * 4;
  std::vector<std::uint64_t> sums(photoHeight);
  for (auto _ : state) {
    forEachRow(photoHeight, [&](std::size_t y) {
      const std::uint8_t* row = source.data() + y * rowBytes;
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < rowBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + i, 8);
        sum += word;
      }
      sums[y] = sum;
    });
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReadPhotoBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

/// The photograph reduced to `range(0)` thousandths of its size, 8-bit RGBA.
/// The CPU column is that of every thread of the process.
static void BM_ResamplePhoto(benchmark::State& state) {
  const auto& source = photo();
  const double scale = double(state.range(0)) / 1000.0;
  const int width = int(photoWidth * scale + 0.5);
  const int height = int(photoHeight * scale + 0.5);
  std::vector<std::uint8_t> target(size_t(width) * height * 4);
  for (auto _ : state) {
    resample(ResampleLayout::rgba8, {source.data(), photoWidth, photoHeight, photoWidth * 4u},
             {target.data(), width, height, size_t(width) * 4});
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_ResamplePhoto)
    ->Arg(500)
    ->Arg(333)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

/// A float grey plane of the photograph's size reduced by 2.9, as the light
/// filters do.
static void BM_ResampleGreyPlane(benchmark::State& state) {
  std::vector<float> plane(size_t(photoWidth) * photoHeight, 0.5f);
  const int width = 2048;
  const int height = 1365;
  std::vector<float> target(size_t(width) * height);
  for (auto _ : state) {
    resample(ResampleLayout::greyFloat, {plane.data(), photoWidth, photoHeight, photoWidth * 4u},
             {target.data(), width, height, size_t(width) * 4});
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_ResampleGreyPlane)->Unit(benchmark::kMillisecond)->UseRealTime();
