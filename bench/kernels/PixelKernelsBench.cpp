// The pixel depth and alpha kernels and the guided filter on a 6000 × 4000
// image. Beside MPix/s each benchmark reports its time per run divided by the
// time of a plain memcpy moving the same bytes (read plus written), once on
// all cores in row bands (`x_memcpy_all`) and once on one thread
// (`x_memcpy_1`): memory-bound loops aim to stay within 2× of the former.
#include "kernels/adjust/GaussianBlur.h"
#include "kernels/adjust/GuidedFilter.h"
#include "kernels/deep/DeepPixelKernels.h"
#include "kernels/deep/DitherKernels.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// Times pixel kernels on hashed 8-bit, 16-bit and half-float images and relates each run to a
// plain copy of equal traffic. A benchmark prepares its buffers, then gives measure the bytes one
// run reads plus writes, an optional reset and the kernel call. Kernels that overwrite their input
// either get a reset that restores it from an untouched original, or run on with the result of the
// run before. Registration at the end goes through one macro, so the benchmarks share their unit
// and minimum time.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

/// Seconds to copy `traffic / 2` bytes (so `traffic` bytes are read and
/// written), on all cores in row bands or on one thread.
double memcpySeconds(std::size_t traffic, bool allCores) {
  return bench::copySeconds(traffic / 2, height, allCores);
}

/// Runs `kernel` per iteration (after `reset`, untimed) and reports the rates.
void measure(benchmark::State& state, std::size_t traffic, const std::function<void()>& reset,
             const std::function<void()>& kernel) {
  // Own sum of wall time: the counters rest on this, not on the library's timer, which picks the
  // iteration count.
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // An empty std::function tests false, so passing {} means no reset.
    if (reset)
      reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    kernel();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  // Both baselines are measured after the loop and move the same bytes; only the thread count
  // differs.
  state.counters["x_memcpy_all"] = perRun / memcpySeconds(traffic, true);
  state.counters["x_memcpy_1"] = perRun / memcpySeconds(traffic, false);
  // Recorded because x_memcpy_all depends on the machine; the standard lets this call return 0
  // when the count is unknown.
  state.counters["cores"] = double(std::thread::hardware_concurrency());
}

using bench::hashOf;

/// Premultiplied 8-bit pixels: mostly opaque, some transparent, some edges.
std::vector<std::uint8_t> eightBitPixels() {
  std::vector<std::uint8_t> buffer(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t h = hashOf(i);
    // The low three hash bits choose the kind of pixel: one value in eight is transparent, one
    // takes its alpha from the top byte, six are opaque.
    const std::uint8_t a = (h & 7) == 0 ? 0 : (h & 7) == 1 ? std::uint8_t(h >> 24) : 255;
    for (int c = 0; c < 3; ++c)
      buffer[4 * i + std::size_t(c)] = std::uint8_t(((h >> (8 * c)) & 0xff) * a / 255);
    // Colour was scaled by this alpha and rounded down, so it cannot exceed it: a colour byte of
    // 33 under alpha 100 becomes 3300 / 255 = 12, and alpha 0 leaves black.
    buffer[4 * i + 3] = a;
  }
  return buffer;
}

// The 16-bit counterpart, with the same shares of transparent, partial and opaque pixels. Colour
// comes from the hashes of i, i + 1 and i + 2, because one 32-bit hash is too short for three
// 16-bit channels.
std::vector<std::uint16_t> sixteenBitPixels() {
  std::vector<std::uint16_t> buffer(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t h = hashOf(i);
    const std::uint32_t a = (h & 7) == 0 ? 0 : (h & 7) == 1 ? (h >> 16) : 65535;
    // The product fits 32 bits unsigned: 65535 × 65535 = 4,294,836,225, just under the limit of
    // 4,294,967,295.
    for (int c = 0; c < 3; ++c)
      buffer[4 * i + std::size_t(c)] =
          std::uint16_t((hashOf(i + std::size_t(c)) & 0xffff) * a / 65535);
    buffer[4 * i + 3] = std::uint16_t(a);
  }
  return buffer;
}

// Half-float pixels whose colour can run past alpha: 65535 / 32768 is almost 2, so an opaque pixel
// may hold values up to about twice white, which 8-bit and 16-bit data cannot.
std::vector<std::uint16_t> halfFloatPixels() {
  std::vector<std::uint16_t> buffer(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t h = hashOf(i);
    const float a = (h & 7) == 0 ? 0.0f : (h & 7) == 1 ? float(h >> 24) / 255.0f : 1.0f;
    for (int c = 0; c < 3; ++c)
      buffer[4 * i + std::size_t(c)] =
          floatToHalf(float(hashOf(i + std::size_t(c)) & 0xffff) / 32768.0f * a);
    buffer[4 * i + 3] = floatToHalf(a);
  }
  return buffer;
}

// Strides and image sizes in bytes: 24,000 and 48,000 a row, 96 MB and 192 MB an image. The
// traffic sums below are built from them.
constexpr std::size_t row8 = 4 * std::size_t(width);
constexpr std::size_t row16 = 8 * std::size_t(width);
constexpr std::size_t bytes8 = 4 * pixels;
constexpr std::size_t bytes16 = 8 * pixels;

void BM_clampColorToAlpha(benchmark::State& state) {
  auto image = eightBitPixels();
  // Runs in place without a reset, so later runs see the output of earlier ones. The generated
  // pixels already have no colour above alpha.
  measure(state, 2 * bytes8, {}, [&] { clampColorToAlpha(image.data(), pixels); });
}

void BM_opaqueBounds(benchmark::State& state) {
  auto image = eightBitPixels();
  std::fill(image.begin(), image.end(), 0); // worst case: every row scanned in full
  // The image is only read, so it counts once. DoNotOptimize keeps the otherwise unused result,
  // and with it the call, from being dropped.
  measure(state, bytes8, {},
          [&] { benchmark::DoNotOptimize(opaqueBounds(image.data(), width, height, row8)); });
}

void BM_unpremultiplyToOpaque(benchmark::State& state) {
  const auto original = eightBitPixels();
  // The kernel writes over its input, so each run starts from a fresh copy. Assigning a vector of
  // equal size reuses the storage, and the data pointer stays put.
  auto image = original;
  measure(
      state, 2 * bytes8, [&] { image = original; },
      [&] { unpremultiplyToOpaque(image.data(), row8, width, height); });
}

void BM_extractAlphaPlane(benchmark::State& state) {
  const auto image = eightBitPixels();
  std::vector<std::uint8_t> plane(pixels);
  // Four bytes read and one written a pixel, 120 MB in all.
  measure(state, bytes8 + pixels, {},
          [&] { extractAlphaPlane(image.data(), row8, plane.data(), width, width, height); });
}

void BM_reapplyAlphaPlane(benchmark::State& state) {
  auto image = eightBitPixels();
  std::vector<std::uint8_t> plane(pixels, 200);
  // The image counts twice, as it is read and written in place; the alpha plane is only read.
  measure(state, 2 * bytes8 + pixels, {},
          [&] { reapplyAlphaPlane(image.data(), row8, plane.data(), width, width, height); });
}

void BM_splitAlphaPlaneSixteenBit(benchmark::State& state) {
  const auto original = sixteenBitPixels();
  auto image = original;
  std::vector<std::uint16_t> plane(pixels);
  // The plane holds two bytes a pixel, hence 2 * pixels beside the image read and written: 432 MB.
  measure(
      state, 2 * bytes16 + 2 * pixels, [&] { image = original; },
      [&] { splitAlphaPlaneSixteenBit(image.data(), row16, plane.data(), width, height); });
}

void BM_reapplyAlphaPlaneSixteenBit(benchmark::State& state) {
  auto image = sixteenBitPixels();
  std::vector<std::uint16_t> plane(pixels, 40000);
  measure(state, 2 * bytes16 + 2 * pixels, {},
          [&] { reapplyAlphaPlaneSixteenBit(image.data(), row16, plane.data(), width, height); });
}

void BM_splitAlphaPlaneHalfFloat(benchmark::State& state) {
  const auto original = halfFloatPixels();
  auto image = original;
  std::vector<float> plane(pixels);
  // Here the plane is float, so it adds four bytes a pixel, not two.
  measure(
      state, 2 * bytes16 + 4 * pixels, [&] { image = original; },
      [&] { splitAlphaPlaneHalfFloat(image.data(), row16, plane.data(), width, height); });
}

void BM_reapplyAlphaPlaneHalfFloat(benchmark::State& state) {
  const auto original = halfFloatPixels();
  auto image = original;
  // A constant plane: the alpha handed back is the same 0.75 for all pixels, whatever alpha the
  // image had.
  std::vector<float> plane(pixels, 0.75f);
  measure(
      state, 2 * bytes16 + 4 * pixels, [&] { image = original; },
      [&] { reapplyAlphaPlaneHalfFloat(image.data(), row16, plane.data(), width, height); });
}

void BM_convertSixteenToEightBitDithered(benchmark::State& state) {
  const auto deep = sixteenBitPixels();
  std::vector<std::uint8_t> out(bytes8);
  // Source and result are separate buffers, so no reset is needed and each is counted once.
  measure(state, bytes16 + bytes8, {}, [&] {
    convertSixteenToEightBitDithered(deep.data(), row16, out.data(), row8, width, height);
  });
}

void BM_makeDitheredEightBitLevel(benchmark::State& state) {
  const auto deep = sixteenBitPixels();
  std::vector<std::uint8_t> out(bytes8);
  measure(state, bytes16 + bytes8, {}, [&] {
    makeDitheredEightBitLevel(deep.data(), row16, out.data(), row8, width, height, 1, -1);
  });
}

void BM_rebuildSixteenBitFromEightBitPasses(benchmark::State& state) {
  const auto deep = sixteenBitPixels();
  // Four 8-bit versions of the same deep image, one for each offset below. They must outlive the
  // timed runs, since passes keeps only pointers to them.
  std::vector<std::vector<std::uint8_t>> levels(4, std::vector<std::uint8_t>(bytes8));
  const int offsets[4] = {0, 1, 2, 4};
  for (int i = 0; i < 4; ++i)
    makeDitheredEightBitLevel(deep.data(), row16, levels[std::size_t(i)].data(), row8, width,
                              height, offsets[i], -1);
  EightBitPasses passes;
  passes.pass0 = levels[0].data();
  passes.rowBytes = row8;
  // Raised pass p uses level p + 1 for all three channels, so raised[2] points three times at the
  // level made with offset 4. Nine pointers thus share three buffers.
  for (int p = 0; p < 3; ++p)
    for (int c = 0; c < 3; ++c)
      passes.raised[p][c] = levels[std::size_t(p + 1)].data();
  std::vector<std::uint16_t> out(4 * pixels);
  // The four level buffers are counted once each, however many pointers lead to them: 384 MB for
  // the deep input and output plus 384 MB for the levels.
  measure(state, 2 * bytes16 + 4 * bytes8, {}, [&] {
    rebuildSixteenBitFromEightBitPasses(deep.data(), row16, passes, out.data(), row16, width,
                                        height, false);
  });
}

void BM_mergeChangedPixelsIntoSixteenBit(benchmark::State& state) {
  auto deep = sixteenBitPixels();
  const auto reference = eightBitPixels();
  auto edited = reference;
  // A step of 28 bytes lands on the first channel of every seventh pixel. Flipping the lowest bit
  // always makes a difference of exactly one, 254 for 255 or 1 for 0, and cannot wrap.
  for (std::size_t i = 0; i < edited.size(); i += 4 * 7)
    edited[i] ^= 1; // one pixel in seven changed
  // Only deep is written, so edited and reference keep the same differing pixels for every run.
  measure(state, 2 * bytes16 + 2 * bytes8, {}, [&] {
    mergeChangedPixelsIntoSixteenBit(deep.data(), row16, edited.data(), reference.data(), row8,
                                     width, height);
  });
}

void BM_mergeChangedPixelsIntoHalfFloat(benchmark::State& state) {
  auto deep = halfFloatPixels();
  const auto reference = eightBitPixels();
  auto edited = reference;
  // The same pattern as in the 16-bit merge: one channel of every seventh pixel, off by one.
  for (std::size_t i = 0; i < edited.size(); i += 4 * 7)
    edited[i] ^= 1;
  measure(state, 2 * bytes16 + 2 * bytes8, {}, [&] {
    mergeChangedPixelsIntoHalfFloat(deep.data(), row16, edited.data(), reference.data(), row8,
                                    width, height);
  });
}

void BM_splitHalfFloatToSixteenBitAndGain(benchmark::State& state) {
  const auto half = halfFloatPixels();
  std::vector<std::uint16_t> out(4 * pixels);
  std::vector<float> gain(pixels);
  // One half-float image read, one 16-bit image written, and a float gain for each pixel: 480 MB.
  measure(state, 2 * bytes16 + 4 * pixels, {}, [&] {
    splitHalfFloatToSixteenBitAndGain(half.data(), row16, out.data(), row16, gain.data(), width,
                                      height);
  });
}

void BM_joinSixteenBitAndGainToHalfFloat(benchmark::State& state) {
  const auto deep = sixteenBitPixels();
  // One gain for the whole image, above 1 so that the joined values can pass the 16-bit range's
  // white.
  std::vector<float> gain(pixels, 1.5f);
  std::vector<std::uint16_t> out(4 * pixels);
  measure(state, 2 * bytes16 + 4 * pixels, {}, [&] {
    joinSixteenBitAndGainToHalfFloat(deep.data(), row16, gain.data(), out.data(), row16, width,
                                     height);
  });
}

void BM_applyColorCubeSixteenBit(benchmark::State& state) {
  const int n = 33;
  // Four floats a node, so 33 × 33 × 33 nodes take 143,748 floats, about 575 KB. The cube is small
  // beside the image and is left out of the traffic.
  std::vector<float> cube(4 * std::size_t(n * n * n));
  for (std::size_t i = 0; i < cube.size(); ++i)
    cube[i] = float(hashOf(i) & 0xffff) / 65535.0f;
  const auto original = sixteenBitPixels();
  auto image = original;
  measure(
      state, 2 * bytes16, [&] { image = original; },
      [&] { applyColorCubeSixteenBit(image.data(), row16, width, height, cube.data(), n); });
}

void BM_maxStraightColorValue(benchmark::State& state) {
  const auto half = halfFloatPixels();
  measure(state, bytes16, {}, [&] {
    // A pure read: the kernel's only product is the returned value, which has to be consumed.
    benchmark::DoNotOptimize(maxStraightColorValue(half.data(), row16, width, height));
  });
}

void BM_applyExposureHalfFloat(benchmark::State& state) {
  const auto original = halfFloatPixels();
  auto image = original;
  // The result lands in the input image, so without the reset each run would adjust what the one
  // before had adjusted.
  measure(
      state, 2 * bytes16, [&] { image = original; },
      [&] { applyExposureHalfFloat(image.data(), row16, width, height, 2.0f, 0.01f, 1 / 1.2f); });
}

void BM_guidedFilter(benchmark::State& state) {
  GreyPlane mask(pixels);
  GreyPlane guide(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    mask[i] = float(hashOf(i) & 0xff) / 255.0f;
    // Shifted by one, so the guide is the mask's own noise moved a pixel to the left rather than
    // an identical plane.
    guide[i] = float(hashOf(i + 1) & 0xff) / 255.0f;
  }
  // Two float planes in, one out. The first call maps the scratch (rings
  // of rows, about 20 MB of fresh pages at this size) and its 96 MB output;
  // later calls take both back from the plane pool, as repeated refinements
  // do.
  if (state.range(0) == 1)
    benchmark::DoNotOptimize(guidedFilter(mask, guide, width, height, 16, 0.0001f));
  // With warm at 0 nothing has run before this in the function, so the cost of mapping pages can
  // fall into the first timed run; with 1 it has been paid above.
  measure(state, 3 * 4 * pixels, {},
          [&] { benchmark::DoNotOptimize(guidedFilter(mask, guide, width, height, 16, 0.0001f)); });
}

void BM_gaussianBlurToGrey(benchmark::State& state) {
  const double sigma = double(state.range(0));
  std::vector<float> original(pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    original[i] = float(hashOf(i) & 0xff) / 255.0f;
  // Working copy that the blur overwrites; the reset below refills it so that a run never blurs an
  // already blurred plane.
  std::vector<float> plane = original;
  std::vector<std::uint8_t> grey(pixels);
  // One float plane read and written per pass, one grey plane written.
  measure(
      state, 3 * 4 * pixels + pixels, [&] { plane = original; },
      [&] {
        gaussianBlurToGrey(plane.data(), width, height, sigma, grey.data(), width, 0, height);
      });
}

} // namespace

// Ends without a semicolon so that a use can append further settings, such as ->Arg(5), to the
// same chain.
#define VELMORA_PIXEL_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->MinTime(0.5)

VELMORA_PIXEL_BENCH(BM_clampColorToAlpha);
VELMORA_PIXEL_BENCH(BM_opaqueBounds);
VELMORA_PIXEL_BENCH(BM_unpremultiplyToOpaque);
VELMORA_PIXEL_BENCH(BM_extractAlphaPlane);
VELMORA_PIXEL_BENCH(BM_reapplyAlphaPlane);
VELMORA_PIXEL_BENCH(BM_splitAlphaPlaneSixteenBit);
VELMORA_PIXEL_BENCH(BM_reapplyAlphaPlaneSixteenBit);
VELMORA_PIXEL_BENCH(BM_splitAlphaPlaneHalfFloat);
VELMORA_PIXEL_BENCH(BM_reapplyAlphaPlaneHalfFloat);
VELMORA_PIXEL_BENCH(BM_convertSixteenToEightBitDithered);
VELMORA_PIXEL_BENCH(BM_makeDitheredEightBitLevel);
VELMORA_PIXEL_BENCH(BM_rebuildSixteenBitFromEightBitPasses);
VELMORA_PIXEL_BENCH(BM_mergeChangedPixelsIntoSixteenBit);
VELMORA_PIXEL_BENCH(BM_mergeChangedPixelsIntoHalfFloat);
VELMORA_PIXEL_BENCH(BM_splitHalfFloatToSixteenBitAndGain);
VELMORA_PIXEL_BENCH(BM_joinSixteenBitAndGainToHalfFloat);
VELMORA_PIXEL_BENCH(BM_applyColorCubeSixteenBit);
VELMORA_PIXEL_BENCH(BM_maxStraightColorValue);
VELMORA_PIXEL_BENCH(BM_applyExposureHalfFloat);
// Two widths, a small and a large sigma, show whether the time grows with the blur.
VELMORA_PIXEL_BENCH(BM_gaussianBlurToGrey)->ArgName("sigma")->Arg(5)->Arg(50);
// The argument is read as a flag: 1 makes one untimed call before measuring.
VELMORA_PIXEL_BENCH(BM_guidedFilter)->ArgName("warm")->Arg(0)->Arg(1);
