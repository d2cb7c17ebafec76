// Random access to the frames of animated GIFs, and whole decodes.
#include "io/gif/GIFDecoder.h"
#include "io/gif/GIFFrameCompositor.h"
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

/// 60 frames of 40 × 40 pixels at shifting places on a 3,000 × 3,000 screen,
/// each over the ones before: a screen too large to keep between calls.
static const QByteArray& largeScreenDeltas() {
  static const QByteArray data = [] {
    std::vector<GIFTestFrame> frames;
    for (int i = 0; i < 60; ++i) {
      GIFTestFrame frame = solidGIFFrame({(i * 397) % 2960, (i * 211) % 2960, 40, 40}, 0);
      for (size_t p = 0; p < frame.pixels.size(); ++p)
        frame.pixels[p] = static_cast<unsigned char>((p / 3 + size_t(i)) % 4);
      frame.transparentIndex = 3;
      frame.disposal = 1;
      frames.push_back(frame);
    }
    return makeGIF(3000, 3000, basicGIFPalette(), frames);
  }();
  return data;
}

/// Frames 0 … 59 of the large screen in order, from a fresh reader.
static void BM_GIFLargeScreenForward(benchmark::State& state) {
  for (auto _ : state) {
    GIFFrameCompositor compositor(largeScreenDeltas());
    for (int k = 0; k < compositor.frameCount(); ++k)
      benchmark::DoNotOptimize(compositor.frame(k));
    state.counters["decodes"] = compositor.decodedFrameCount();
  }
}
BENCHMARK(BM_GIFLargeScreenForward)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Frames 59 … 0 of the large screen, from a fresh reader.
static void BM_GIFLargeScreenBackward(benchmark::State& state) {
  for (auto _ : state) {
    GIFFrameCompositor compositor(largeScreenDeltas());
    for (int k = compositor.frameCount() - 1; k >= 0; --k)
      benchmark::DoNotOptimize(compositor.frame(k));
    state.counters["decodes"] = compositor.decodedFrameCount();
  }
}
BENCHMARK(BM_GIFLargeScreenBackward)->Unit(benchmark::kMillisecond)->UseRealTime();

/// 4,096 one-pixel frames on the largest screen accepted, 30,000 × 6,666:
/// the whole decode, thumbnails included.
static void BM_GIFDecode4096FramesLargestScreen(benchmark::State& state) {
  static const QByteArray data = [] {
    std::vector<GIFTestFrame> frames;
    for (int i = 0; i < 4096; ++i)
      frames.push_back(solidGIFFrame({(i * 7919) % 30000, (i * 104729) % 6666, 1, 1}, i % 3));
    return makeGIF(30000, 6666, basicGIFPalette(), frames);
  }();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeGIF(data));
}
BENCHMARK(BM_GIFDecode4096FramesLargestScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

/// 30 frames that each redraw 2,400 × 2,400 pixels of a 3,000 × 3,000 screen,
/// with transparency and every disposal: too large for patches, so random
/// access goes through packed restart points.
static const QByteArray& largeScreenLargeChanges() {
  static const QByteArray data = [] {
    std::vector<GIFTestFrame> frames;
    for (int i = 0; i < 30; ++i) {
      GIFTestFrame frame = solidGIFFrame({(i * 37) % 600, (i * 53) % 600, 2400, 2400}, 0);
      for (size_t p = 0; p < frame.pixels.size(); ++p)
        frame.pixels[p] = static_cast<unsigned char>((p / 5 + p / 2400 + size_t(i)) % 4);
      frame.transparentIndex = i % 4;
      frame.disposal = i % 4;
      frames.push_back(frame);
    }
    return makeGIF(3000, 3000, basicGIFPalette(), frames);
  }();
  return data;
}

/// Frames 0 … 29 of the large changes in order, from a fresh reader.
static void BM_GIFLargeChangesForward(benchmark::State& state) {
  for (auto _ : state) {
    GIFFrameCompositor compositor(largeScreenLargeChanges());
    for (int k = 0; k < compositor.frameCount(); ++k)
      benchmark::DoNotOptimize(compositor.frame(k));
    state.counters["decodes"] = compositor.decodedFrameCount();
  }
}
BENCHMARK(BM_GIFLargeChangesForward)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Frames 29 … 0 of the large changes, after a reader went through them once
/// (as a decode leaves it).
static void BM_GIFLargeChangesBackward(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GIFFrameCompositor compositor(largeScreenLargeChanges());
    for (int k = 0; k < compositor.frameCount(); ++k)
      compositor.compose(k);
    compositor.releaseLargeCanvas();
    const int before = compositor.decodedFrameCount();
    state.ResumeTiming();
    for (int k = compositor.frameCount() - 1; k >= 0; --k)
      benchmark::DoNotOptimize(compositor.frame(k));
    state.counters["decodes"] = compositor.decodedFrameCount() - before;
    state.counters["restart MiB"] = double(compositor.restartBytes()) / (1 << 20);
  }
}
BENCHMARK(BM_GIFLargeChangesBackward)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One interlaced 65,535 × 65,535 frame of 4.3 billion pixels on a 4 × 2
/// screen: half the stream is passed over to reach row 1.
static void BM_GIFInterlacedGiantFrame(benchmark::State& state) {
  static const QByteArray data = gifWithImageData(
      {4, 2}, {0, 0, 65535, 65535}, true, 2, gifRunOfOneColor(2, 1, std::int64_t(65535) * 65535));
  for (auto _ : state) {
    GIFFrameCompositor compositor(data);
    benchmark::DoNotOptimize(compositor.frame(0));
    state.counters["codes"] = double(compositor.decodedCodeCount());
  }
  state.counters["file MB"] = double(data.size()) / 1e6;
}
BENCHMARK(BM_GIFInterlacedGiantFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

/// 4,096 frames that each redraw the whole 1,000 × 1,000 screen: a plain
/// background with a square that moves a little each frame (about 7 MB).
static const QByteArray& fullScreenFrames() {
  static const QByteArray data = [] {
    std::vector<GIFTestFrame> frames;
    frames.reserve(4096);
    for (int i = 0; i < 4096; ++i) {
      GIFTestFrame frame =
          solidGIFFrame({0, 0, 1000, 1000}, static_cast<unsigned char>(i / 512 % 3));
      const int left = (i * 7) % 900;
      const int top = (i * 3) % 900;
      for (int y = top; y < top + 100; ++y)
        for (int x = left; x < left + 100; ++x)
          frame.pixels[size_t(y) * 1000 + size_t(x)] = 3;
      frames.push_back(std::move(frame));
    }
    return makeGIF(1000, 1000, basicGIFPalette(), frames);
  }();
  return data;
}

/// The whole decode of 4,096 full-screen frames: every frame composed and
/// its thumbnail made. The rate counts the frames' pixels.
static void BM_GIFDecode4096FullFrames(benchmark::State& state) {
  const QByteArray& data = fullScreenFrames();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeGIF(data));
  state.counters["MP/s"] =
      benchmark::Counter(4096.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file MB"] = double(data.size()) / 1e6;
}
BENCHMARK(BM_GIFDecode4096FullFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

/// One 14,142 × 14,142 frame of one colour (about 200 megapixels from a file
/// of 77 KB).
static const QByteArray& oneColourGiant() {
  static const QByteArray data =
      gifWithImageData({14142, 14142}, {0, 0, 14142, 14142}, false, 2,
                       gifRunOfOneColor(2, 1, std::int64_t(14142) * 14142));
  return data;
}

/// The whole decode of the one-colour giant frame.
static void BM_GIFDecodeOneColourGiant(benchmark::State& state) {
  const QByteArray& data = oneColourGiant();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeGIF(data));
  state.counters["file KB"] = double(data.size()) / 1e3;
}
BENCHMARK(BM_GIFDecodeOneColourGiant)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Its picture alone, without the thumbnail: a fresh screen drawn once.
static void BM_GIFComposeOneColourGiant(benchmark::State& state) {
  const QByteArray& data = oneColourGiant();
  for (auto _ : state) {
    GIFFrameCompositor compositor(data);
    benchmark::DoNotOptimize(compositor.compose(0).constBits());
  }
}
BENCHMARK(BM_GIFComposeOneColourGiant)->Unit(benchmark::kMillisecond)->UseRealTime();
