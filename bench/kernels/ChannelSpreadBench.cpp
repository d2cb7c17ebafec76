// Split Channels' kernel on a 6000 × 4000 image: one premultiplied RGBA8 picture
// read, four grey pictures written. Beside MPix/s it reports the time per run
// divided by that of a banded memcpy moving the same bytes (`x_memcpy`).
#include "kernels/planes/ChannelSpread.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;

/// Seconds of the fastest of three banded copies of `bytes` bytes.
double memcpySeconds(std::size_t bytes) {
  return bench::copySeconds(bytes, height);
}

void BM_SpreadChannels(benchmark::State& state) {
  std::vector<std::uint8_t> source(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const auto a = std::uint8_t(i * 7);
    source[4 * i + 0] = std::uint8_t(std::min<int>(a, int(i % 251)));
    source[4 * i + 1] = std::uint8_t(std::min<int>(a, int(i % 13) * 19));
    source[4 * i + 2] = std::uint8_t(a / 2);
    source[4 * i + 3] = a;
  }
  std::array<std::vector<std::uint8_t>, spreadChannelCount> channels;
  std::array<std::uint8_t*, spreadChannelCount> rows{};
  for (std::size_t c = 0; c < channels.size(); ++c) {
    channels[c].assign(4 * pixels, 0);
    rows[c] = channels[c].data();
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    spreadChannels(source.data(), 4 * width, rows, 4 * width, width, height);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(rows[0][0]);
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  // 4 bytes read and 16 written a pixel: a copy of 10 bytes a pixel moves as many.
  state.counters["x_memcpy"] = perRun / memcpySeconds(10 * pixels);
}

} // namespace

BENCHMARK(BM_SpreadChannels)->Unit(benchmark::kMillisecond)->UseRealTime();
