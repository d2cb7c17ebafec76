// The camera-raw develop stages on a 6000 × 4000 photo-like image, each
// against a memcpy of the image on all cores in row bands (`x_memcpy_all`),
// and the whole chain of develop stages per frame. Beside the wall time of
// a call, `cpu_ms` is the processor time of all the process's threads in it
// (best call), which a shared machine disturbs less.
#include "kernels/adjust/AdjustmentColorKernels.h"
#include "kernels/develop/CameraRawCalibration.h"
#include "kernels/develop/CameraRawColor.h"
#include "kernels/develop/CameraRawEffects.h"
#include "kernels/develop/CameraRawOptics.h"
#include "kernels/develop/ColorCubeKernels.h"
#include "kernels/develop/DevelopDetail.h"
#include "kernels/develop/ImageStatistics.h"
#include "kernels/develop/LocalToneMapping.h"
#include "kernels/noise/GrainParameters.h"
#include "kernels/noise/NoiseKernel.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <sys/resource.h>
#include <vector>

using namespace velmora;

namespace {

// Times the camera-raw kernels by handing each to measure as a function that works in place on one
// shared synthetic image. The measuring loop restores that image before every timed call, so a
// kernel never sees its own earlier output. Input tables sit in function-local statics, built on
// first use and reused by later benchmarks. The small wrappers fix the settings of a stage, so
// that a stage timed alone and the whole chain can share them. These sizes give rows of 24,000
// bytes and an image of 96,000,000 bytes, and the calls below assume rows without padding.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t rowBytes = std::size_t(width) * 4;
constexpr std::size_t imageBytes = rowBytes * height;

using Clock = std::chrono::steady_clock;
using bench::hashOf;

/// Smooth colour fields with fine noise, opaque: a stand-in for a photo.
const std::vector<std::uint8_t>& photo() {
  // Built once, on the first call, and then only read. Each row writes its own bytes alone, so
  // rows can be filled in any order, and the noise depends only on the pixel index, so every run
  // gets the same picture.
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(imageBytes);
    forEachRow(height, [&](std::size_t y) {
      for (std::size_t x = 0; x < std::size_t(width); ++x) {
        const double u = double(x) / width, v = double(y) / height;
        const std::uint32_t n = hashOf(y * width + x);
        const double base[3] = {0.5 + 0.4 * std::sin(6 * u + 2 * v),
                                0.45 + 0.35 * std::sin(4 * v - 3 * u + 1),
                                0.4 + 0.4 * std::cos(5 * u * v + 2)};
        std::uint8_t* p = bytes.data() + y * rowBytes + 4 * x;
        // Each channel takes four bits of the hash, at bit 0, 8 or 16, and shifts them to -8..7:
        // bits of 15 add 7, bits of 0 take away 8. The clamp matters for the third channel, whose
        // base falls to 0 where the cosine is -1; a negative value must not reach the conversion
        // to a byte.
        for (int k = 0; k < 3; ++k)
          p[k] = std::uint8_t(
              std::clamp(base[k] * 255 + double(int(n >> (8 * k) & 15) - 8), 0.0, 255.0));
        p[3] = 255;
      }
    });
    return bytes;
  }();
  return image;
}

// Measured on the first call only, so all benchmarks of one run are divided by the same baseline.
// That first call comes after a timed loop has ended, never inside one.
double memcpySeconds() {
  static const double seconds = bench::copySeconds(imageBytes, height, true, 5);
  return seconds;
}

/// The processor time of all the process's threads so far.
double processSeconds() {
  // User and system time are added, each from whole seconds and microseconds. The count covers the
  // whole process, so only differences between two calls mean anything.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

/// Runs `kernel` on a fresh copy of the photo each iteration (the copy is
/// not timed), after one untimed run that maps the scratch planes, as a
/// live preview finds them.
void measure(benchmark::State& state, const std::function<void(std::uint8_t*)>& kernel) {
  std::vector<std::uint8_t> image(photo());
  // This run also builds whatever static tables the kernel asks for, which keeps their
  // construction out of the measured calls.
  kernel(image.data());
  double seconds = 0, bestCpu = 1e9;
  for (auto _ : state) {
    // The pause keeps the copy out of the library's own time; the counters below use separate
    // clocks started after it. The copy is needed because the kernel overwrites its input, and a
    // second pass over developed pixels would measure a different picture.
    state.PauseTiming();
    std::memcpy(image.data(), photo().data(), imageBytes);
    state.ResumeTiming();
    // The processor time is read outside the two wall clock readings, so the cost of asking for it
    // does not enter the wall time.
    const double cpu = processSeconds();
    const auto start = Clock::now();
    kernel(image.data());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    bestCpu = std::min(bestCpu, processSeconds() - cpu);
  }
  // The wall time is the mean of all iterations, while the processor time is that of the cheapest
  // one, so the two counters need not come from the same call. A mean of 48 ms against a copy of
  // 12 ms gives x_memcpy_all = 4.
  const double perRun = seconds / double(state.iterations());
  state.counters["ms"] = perRun * 1e3;
  state.counters["cpu_ms"] = bestCpu * 1e3;
  state.counters["x_memcpy_all"] = perRun / memcpySeconds();
}

using Curve = std::array<float, 256>;

// Samples a power curve at 256 even steps, input and output both in 0..1. A gamma of 1 is the
// identity, and one below 1 brightens: with 0.9, entry 64 goes from 0.251 to about 0.288.
Curve curveOf(double gamma) {
  Curve curve;
  for (int i = 0; i < 256; ++i)
    curve[std::size_t(i)] = float(std::pow(i / 255.0, gamma));
  return curve;
}

// Builds a cube of 33 nodes a side, three floats a node, 107,811 floats in all. Blue runs fastest
// and red slowest, so node (r, g, b) starts at 3 * ((r * 33 + g) * 33 + b). With warm = 0.03 red
// node 16 becomes 0.515, red node 32 is held at 1 and blue node 32 becomes 0.97.
std::vector<float> cubeOf(double warm) {
  std::vector<float> cube;
  for (int r = 0; r < 33; ++r)
    for (int g = 0; g < 33; ++g)
      for (int b = 0; b < 33; ++b) {
        cube.push_back(float(std::min(1.0, r / 32.0 * (1 + warm))));
        cube.push_back(float(g / 32.0));
        cube.push_back(float(b / 32.0 * (1 - warm)));
      }
  return cube;
}

// Owns the arrays whose bare pointers colorStage passes on, so it has to outlive those calls;
// colorInputs keeps it in a static for that reason.
struct ColorInputs {
  Curve master = curveOf(0.9), red = curveOf(1.0), green = curveOf(1.05), blue = curveOf(0.95);
  std::vector<float> points;
  std::vector<float> first = cubeOf(0.03), second = cubeOf(-0.02);
  ColorInputs() {
    // The eight point colours of the mixer, spread around the hue circle.
    for (int k = 0; k < 8; ++k) {
      // Only the first of the nine floats differs between points: k / 8 runs from 0 to 0.875, so
      // point 3 has 0.375.
      const float p[9] = {k / 8.0f, 0.5f, 0.5f, 0.2f, 0.3f, -0.1f, 0.1f, 0.8f, 0.8f};
      points.insert(points.end(), p, p + 9);
    }
  }
};

const ColorInputs& colorInputs() {
  static const ColorInputs inputs;
  return inputs;
}

// Lays the tables one after another, each 17 * 17 * 17 nodes of three bytes, 14,739 bytes. Table k
// scales the identity by 0.5 + k / 20: in table 0 the top node is 127, table 10 is the identity,
// and the cap at 255 keeps a larger factor from overflowing the byte.
const std::vector<std::uint8_t>& vignetteTables() {
  static const std::vector<std::uint8_t> tables = [] {
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < cameraRawVignetteTableCount; ++k)
      for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
          for (int b = 0; b < 17; ++b)
            for (int c : {r, g, b})
              bytes.push_back(std::uint8_t(std::min(255.0, c * 255.0 / 16 * (0.5 + k / 20.0))));
    return bytes;
  }();
  return tables;
}

void shadowTint(std::uint8_t* image) {
  applyShadowTint(image, width, height, rowBytes, 6, 40);
}

// The literal 8 and 33 describe the point count and the cube side that ColorInputs builds, and
// must change together with it.
void colorStage(std::uint8_t* image, double refine) {
  const ColorInputs& c = colorInputs();
  applyCameraRawColor(image, width, height, rowBytes, c.master.data(), c.red.data(), c.green.data(),
                      c.blue.data(), refine, c.points.data(), 8, -1, c.first.data(),
                      c.second.data(), 33);
}

// These amounts differ from the single-effect benchmarks, which use 40 or -40, so their times do
// not simply add up to this one.
CameraRawEffectsSettings allEffects() {
  CameraRawEffectsSettings s;
  s.texture = 30, s.clarity = 25, s.dehaze = 20, s.glow = 30, s.glowSpread = 50;
  s.vignetteAmount = -30, s.vignetteFeather = 50, s.vignetteHighlights = 30;
  return s;
}

void effects(std::uint8_t* image, const CameraRawEffectsSettings& s) {
  applyCameraRawEffects(image, width, height, rowBytes, s);
}

// Leaves distortion at its default; that correction has a benchmark of its own.
CameraRawOpticsParameters lensOptics() {
  CameraRawOpticsParameters s;
  s.removeChromaticAberration = true;
  s.purpleAmount = 50, s.purpleHueLow = 260, s.purpleHueHigh = 320;
  s.greenAmount = 30, s.greenHueLow = 80, s.greenHueHigh = 160;
  s.vignetteAmount = -30, s.vignetteMidpoint = 50;
  return s;
}

// The 17 is the number of nodes a side in vignetteTables, and the size passed before it is in
// bytes.
void optics(std::uint8_t* image, const CameraRawOpticsParameters& s) {
  const auto& tables = vignetteTables();
  applyCameraRawOptics(image, width, height, rowBytes, s, tables.data(), tables.size(), 17);
}

void BM_shadowTint(benchmark::State& state) {
  measure(state, shadowTint);
}

void BM_colorStage(benchmark::State& state) {
  measure(state, [](std::uint8_t* image) { colorStage(image, 0.2); });
}

/// Without the saturation refinement, as most develops run it (the
/// vectorised path on machines that have it).
void BM_colorStageUnrefined(benchmark::State& state) {
  measure(state, [](std::uint8_t* image) { colorStage(image, 0); });
}

void BM_effects(benchmark::State& state, CameraRawEffectsSettings s) {
  measure(state, [s](std::uint8_t* image) { effects(image, s); });
}

void BM_optics(benchmark::State& state, CameraRawOpticsParameters s) {
  measure(state, [s](std::uint8_t* image) { optics(image, s); });
}

// Starts from default settings and lets the setter change what is to be timed. The parameter is a
// plain function pointer, so the setter must be a lambda without captures; the pointer's type also
// fixes what auto means in it.
CameraRawEffectsSettings only(void (*set)(CameraRawEffectsSettings&)) {
  CameraRawEffectsSettings s;
  set(s);
  return s;
}

/// Moderate sharpening with colour noise reduction, as a preview runs them.
DevelopDetailSettings detailSettings() {
  DevelopDetailSettings s;
  s.sharpenAmount = 40, s.sharpenRadius = 40, s.sharpenDetail = 25;
  s.noiseColor = 25, s.noiseColorDetail = 50, s.noiseColorSmoothness = 50;
  return s;
}

/// A local tone table of 8 key rows and 16 base columns: a gentle lift of
/// the shadows that fades toward the highlights.
const std::vector<float>& toneTable() {
  static const std::vector<float> table = [] {
    constexpr int rows = 8, columns = 16;
    // Three planes of 128 values follow one another, each stored row by row.
    std::vector<float> values(3 * rows * columns);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const std::size_t at = std::size_t(r * columns + c);
        // Falls evenly from 0.4 in column 0 to 0 in column 15, with about 0.267 in column 5, and
        // is the same in every row. The other two planes are constant.
        values[at] = 0.4f * float(columns - 1 - c) / (columns - 1);
        values[rows * columns + at] = -0.1f;
        values[2 * rows * columns + at] = 0.1f;
      }
    return values;
  }();
  return table;
}

/// The develop chain in the order the camera-raw render runs it on one
/// frame: brightness measurement, shadow tint, profile cube, local tone
/// mapping, tone cube, colour stage, effects, optics and detail.
void BM_developChain(benchmark::State& state) {
  static const std::vector<float> profile = cubeOf(0.01), tone = cubeOf(-0.01);
  // The stages run as one kernel, so the reported time is for the whole frame, and each stage
  // works on what the one before left in the image. The cubes are static, which lets the lambda
  // use them without a capture.
  measure(state, [](std::uint8_t* image) {
    double brightness[3];
    measureBrightness(image, width, height, rowBytes, brightness);
    benchmark::DoNotOptimize(brightness);
    shadowTint(image);
    applyColorCube(image, width, height, rowBytes, profile.data(), 33, 0);
    const std::vector<float>& table = toneTable();
    // The 16 and 8 are the columns and rows of toneTable and have to match it.
    applyLocalToneTable(image, width, height, rowBytes, table.data(), table.size(), 16, 8, 13.0f,
                        1.1f, 13.0f, 0.5f);
    applyColorCube(image, width, height, rowBytes, tone.data(), 33, 0);
    colorStage(image, 0.2);
    effects(image, allEffects());
    optics(image, lensOptics());
    applyDetailKernel(image, width, height, rowBytes, detailSettings());
  });
}

/// Film grain as the camera-raw develop adds it at full size (amount 15,
/// size 25, roughness 50), straight on the bytes.
void BM_grain(benchmark::State& state) {
  GrainParameters record;
  // Comes to about 13.39. The size below comes to 5.375 and the detail size to about 1.88, so its
  // lower limit of 0.5 does not take effect here.
  record.strength = float(0.15 * 0.35 * 255);
  record.roughness = 0.5f;
  record.size = float(25.0 / 100 * 19.5 + 0.5);
  record.detailSize = std::max(record.size * 0.35f, 0.5f);
  record.seed = 3;
  // The kernel takes its parameters as raw bytes. The lambda holds its own copy of the record, so
  // the bytes stay valid for every call that measure makes.
  measure(state, [record](std::uint8_t* image) {
    NoiseKernel::addGrainRGBA8(std::as_bytes(std::span(&record, 1)), image, rowBytes,
                               KernelRegion{0, -height, width, height});
  });
}

void BM_brightness(benchmark::State& state) {
  measure(state, [](std::uint8_t* image) {
    double brightness[3];
    measureBrightness(image, width, height, rowBytes, brightness);
    // Nothing else reads the result, so this keeps the compiler from dropping the measurement.
    benchmark::DoNotOptimize(brightness);
  });
}

void BM_localTone(benchmark::State& state) {
  measure(state, [](std::uint8_t* image) {
    const std::vector<float>& table = toneTable();
    applyLocalToneTable(image, width, height, rowBytes, table.data(), table.size(), 16, 8, 13.0f,
                        1.1f, 13.0f, 0.5f);
  });
}

void BM_colorCube(benchmark::State& state) {
  static const std::vector<float> cube = cubeOf(0.01);
  measure(state, [](std::uint8_t* image) {
    applyColorCube(image, width, height, rowBytes, cube.data(), 33, 0);
  });
}

void BM_detail(benchmark::State& state) {
  measure(state, [](std::uint8_t* image) {
    applyDetailKernel(image, width, height, rowBytes, detailSettings());
  });
}

} // namespace

// Wall time decides how many iterations the library runs, here and below, because the calling
// thread's processor time would miss work done on other threads.
BENCHMARK(BM_shadowTint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_colorStage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_colorStageUnrefined)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_effects, texture, only([](auto& s) { s.texture = 40; }))
    -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_effects, clarity, only([](auto& s) { s.clarity = 40; }))
    -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_effects, dehaze, only([](auto& s) { s.dehaze = 40; }))
    -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_effects, glow, only([](auto& s) { s.glow = 40; }))
    -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_effects, vignette,
                  only([](auto& s) { s.vignetteAmount = -40, s.vignetteFeather = 50; }))
    -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_effects, all, allEffects())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_optics, lens, lensOptics())->Unit(benchmark::kMillisecond)->UseRealTime();
// The settings come from a lambda called on the spot, since the helper used for the effects
// accepts only effects settings.
BENCHMARK_CAPTURE(BM_optics, distortion,
                  [] {
                    CameraRawOpticsParameters s;
                    s.distortion = 0.1;
                    return s;
                  }())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_brightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_localTone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_colorCube)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_detail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_grain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_developChain)->Unit(benchmark::kMillisecond)->UseRealTime();
