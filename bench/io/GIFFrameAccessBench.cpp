// Random access to the last frame of a 500-frame animated GIF.
#include "io/GIFDecoder.h"
#include "io/GIFFrameCompositor.h"
#include "support/GIFTestFile.h"

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::testing;

/// 500 frames on a 400 × 300 screen, each a 120 × 90 patch with transparent
/// pixels drawn over the frames before it, as optimised animations are stored:
/// only frame 0 can be drawn without the frames before it.
static const QByteArray& animation() {
  static const QByteArray data = [] {
    std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 400, 300}, 3)};
    for (int i = 1; i < 500; ++i) {
      GIFTestFrame frame = solidGIFFrame({(i * 37) % 280, (i * 23) % 210, 120, 90}, 0);
      for (size_t p = 0; p < frame.pixels.size(); ++p)
        frame.pixels[p] = static_cast<unsigned char>((p / 7 + size_t(i)) % 4);
      frame.transparentIndex = i % 4;
      frame.disposal = 1;
      frames.push_back(frame);
    }
    return makeGIF(400, 300, basicGIFPalette(), frames);
  }();
  return data;
}

/// A reader opened on the file that has drawn nothing yet.
static void BM_GIFFrame499Cold(benchmark::State& state) {
  for (auto _ : state) {
    GIFFrameCompositor compositor(animation());
    benchmark::DoNotOptimize(compositor.frame(499));
  }
}
BENCHMARK(BM_GIFFrame499Cold)->Unit(benchmark::kMillisecond);

/// The reader a decode leaves behind with the source (it drew every frame for
/// the thumbnails).
static void BM_GIFFrame499AfterDecode(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GIFFrameCompositor compositor(animation());
    for (int k = 0; k < compositor.frameCount(); ++k)
      compositor.compose(k);
    compositor.frame(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(compositor.frame(499));
  }
}
BENCHMARK(BM_GIFFrame499AfterDecode)->Unit(benchmark::kMillisecond);

/// Frame 499 again right after it was drawn.
static void BM_GIFFrame499WarmRepeat(benchmark::State& state) {
  GIFFrameCompositor compositor(animation());
  compositor.frame(499);
  for (auto _ : state)
    benchmark::DoNotOptimize(compositor.frame(499));
}
BENCHMARK(BM_GIFFrame499WarmRepeat)->Unit(benchmark::kMillisecond);

/// Frame 499 after frame 0, once the reader has been through the file.
static void BM_GIFFrame499WarmAfterFrame0(benchmark::State& state) {
  GIFFrameCompositor compositor(animation());
  compositor.frame(499);
  for (auto _ : state) {
    state.PauseTiming();
    compositor.frame(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(compositor.frame(499));
  }
}
BENCHMARK(BM_GIFFrame499WarmAfterFrame0)->Unit(benchmark::kMillisecond);

/// The whole decode: indexing, drawing every frame and its thumbnail.
static void BM_GIFDecode500Frames(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeGIF(animation()));
}
BENCHMARK(BM_GIFDecode500Frames)->Unit(benchmark::kMillisecond);
