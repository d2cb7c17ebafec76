// The Camera Raw Filter on a 6000 × 4000 picture: a develop through every
// stage, the change of exposure alone (a preview at full size, brightness
// measured before), the colour grid's pass over the picture divided by an
// all-core copy of its bytes (`x_memcpy`), the decoding of the colour tables
// and a 16-bit commit. The machine is shared, so its one-minute load is
// reported beside the figures, with the best call's wall time (`best_ms`) and
// CPU time of all threads (`cpu_ms`), and a checksum of the output bytes
// (`sum`) so that two builds can be seen to give the same picture.
#include "kernels/develop/ColorCubeKernels.h"
#include "render/cameraraw/CameraRawRender.h"
#include "render/cameraraw/CameraRawStages.h"
#include "render/filters/FilterJob.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <type_traits>

#include <sys/resource.h>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t bytes = std::size_t(width) * height * 4;

const QImage& photo() {
  static const QImage image = [] {
    QImage made(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(made.scanLine(y));
      for (int x = 0; x < width; ++x)
        row[x] = 0xff000000u | std::uint32_t((x * 3 + y) & 255) << 16 |
                 std::uint32_t((x * 7 + y * 13) & 255) << 8 | std::uint32_t((x ^ y) & 255);
    }
    return made;
  }();
  return image;
}

void report(benchmark::State& state) {
  static const double copy = bench::copySeconds(bytes, height, true);
  state.counters["copy_ms"] = copy * 1e3;
  state.counters["load1"] = bench::loadAverage();
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

/// A checksum of an 8-bit picture's bytes (the low 32 bits, exact in a
/// counter).
double checksumOf(const QImage& image) {
  std::uint64_t sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      sum = sum * 0x100000001b3u + row[x];
  }
  return double(sum & 0xffffffffu);
}

/// Runs `call` once per iteration and reports the best call's wall and CPU
/// milliseconds and the checksum of its last output (a call that returns
/// nothing has none); returns the mean wall seconds of a call.
template <typename Call> double timeCalls(benchmark::State& state, const Call& call) {
  double bestWall = 1e30, bestCpu = 1e30, total = 0;
  QImage last;
  for (auto _ : state) {
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<decltype(call())>)
      call();
    else
      last = call();
    benchmark::DoNotOptimize(last.constBits());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += wall;
    bestWall = std::min(bestWall, wall);
    bestCpu = std::min(bestCpu, processCpuSeconds() - cpu);
  }
  state.counters["best_ms"] = bestWall * 1e3;
  state.counters["cpu_ms"] = bestCpu * 1e3;
  if (!last.isNull())
    state.counters["sum"] = checksumOf(last);
  return total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

FilterJob developJob() {
  FilterJob job;
  job.kind = FilterKind::cameraRaw;
  job.image = photo();
  job.seed = 3;
  job.cameraRawBrightness = CameraRawTables::brightness(photo());
  return job;
}

/// Every stage: tone grid with the shadows model, the colour kernel (a
/// point colour), effects with grain, optics and detail, and geometry.
CameraRawSettings everyStage() {
  CameraRawSettings s;
  s.exposure = 0.4;
  s.temperature = 15;
  s.contrast = 20;
  s.highlights = -30;
  s.shadows = 40;
  s.whites = 10;
  s.blacks = -10;
  s.vibrance = 20;
  s.saturation = 5;
  s.curve.rgb = {{0, 0}, {0.5, 0.55}, {1, 1}};
  s.mixer.hue[2] = 20;
  s.mixer.points.push_back({30, 0.6, 0.5, 10, 10, 0, 30, 0.4, 0.4, false});
  s.grading.shadows = {220, 20, 0};
  s.texture = 10;
  s.clarity = 20;
  s.dehaze = 10;
  s.vignetteAmount = -20;
  s.grainAmount = 15;
  s.detail.sharpenAmount = 40;
  s.detail.noiseColor = 25;
  s.optics.enableLensProfile = true;
  s.optics.purpleAmount = 20;
  s.calibration.shadowTint = 10;
  s.calibration.redHue = 10;
  s.geometry.vertical = 10;
  return s;
}

void BM_CameraRawDevelopAllStages(benchmark::State& state) {
  FilterJob job = developJob();
  job.settings.cameraRaw = everyStage();
  CameraRawTables::tables();
  timeCalls(state, [&] { return renderCameraRaw(job); });
  report(state);
}
BENCHMARK(BM_CameraRawDevelopAllStages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

/// Each stage on its own, to see where a develop spends its time.
const bool stagesRegistered = [] {
  const std::pair<const char*, void (*)(CameraRawSettings&)> stages[] = {
      {"tone grid", [](CameraRawSettings& s) { s.exposure = 0.4, s.contrast = 20; }},
      {"shadows model", [](CameraRawSettings& s) { s.shadows = 40; }},
      {"colour kernel",
       [](CameraRawSettings& s) {
         s.mixer.points.push_back({30, 0.6, 0.5, 10, 10, 0, 30, 0.4, 0.4, false});
       }},
      {"effects", [](CameraRawSettings& s) { s.clarity = 20, s.texture = 10, s.dehaze = 10; }},
      {"grain", [](CameraRawSettings& s) { s.grainAmount = 15; }},
      {"optics",
       [](CameraRawSettings& s) {
         s.optics.enableLensProfile = true;
         s.optics.purpleAmount = 20;
       }},
      {"detail",
       [](CameraRawSettings& s) {
         s.detail.sharpenAmount = 40;
         s.detail.noiseColor = 25;
       }},
      {"calibration", [](CameraRawSettings& s) { s.calibration.shadowTint = 10; }},
      {"geometry", [](CameraRawSettings& s) { s.geometry.vertical = 10; }},
  };
  for (const auto& [name, set] : stages)
    benchmark::RegisterBenchmark((std::string("BM_CameraRawStage/") + name).c_str(),
                                 [set = set](benchmark::State& state) {
                                   FilterJob job = developJob();
                                   set(job.settings.cameraRaw);
                                   CameraRawTables::tables();
                                   timeCalls(state, [&] { return renderCameraRaw(job); });
                                   report(state);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  return true;
}();

/// A full-size preview of a 24-MP layer, the brightness measured once before.
void BM_CameraRawExposureChange(benchmark::State& state) {
  FilterJob job = developJob();
  CameraRawTables::tables();
  int step = 0;
  timeCalls(state, [&] {
    job.settings.cameraRaw.exposure = 0.1 + 0.05 * (step++ % 20);
    return renderCameraRaw(job);
  });
  job.settings.cameraRaw.exposure = 0.5; // the checksum of one fixed step
  state.counters["sum"] = checksumOf(renderCameraRaw(job));
  report(state);
}
BENCHMARK(BM_CameraRawExposureChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

/// The grid pass alone, in place over a copy of the picture.
void BM_CameraRawGridPass(benchmark::State& state) {
  CameraRawSettings s;
  s.exposure = 0.5;
  s.temperature = 20;
  const std::optional<CameraRawTables::ColorGrid> grid = CameraRawTables::bakeGrid(
      CameraRawTables::stages(CameraRawTables::developStagePairs(s, std::nullopt, {})));
  QImage pixels = photo().copy();
  const double seconds = timeCalls(state, [&] {
    applyColorCube(pixels.bits(), width, height, std::size_t(pixels.bytesPerLine()), grid->data(),
                   CameraRawTables::gridSize, 0);
  });
  report(state);
  state.counters["x_memcpy"] = seconds / (state.counters["copy_ms"] / 1e3);
  state.counters["best_x_memcpy"] = state.counters["best_ms"] / state.counters["copy_ms"];
}
BENCHMARK(BM_CameraRawGridPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

/// Reading and decoding the shipped colour tables, as their first use does.
void BM_CameraRawTableLoad(benchmark::State& state) {
  for (auto _ : state) {
    QFile file(QStringLiteral(":/cameraraw/CameraRawTables.bin"));
    file.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(CameraRawTables::decodeColorTables(file.readAll()));
  }
  report(state);
}
BENCHMARK(BM_CameraRawTableLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

/// A 16-bit commit of an exposure change: ten dithered 8-bit develops.
void BM_CameraRawSixteenBitCommit(benchmark::State& state) {
  static const QImage deep = photo().convertToFormat(QImage::Format_RGBA64_Premultiplied);
  FilterJob job = developJob();
  job.image = deep;
  job.settings.cameraRaw.exposure = 0.5;
  job.settings.cameraRaw.contrast = 10;
  CameraRawTables::tables();
  for (auto _ : state)
    benchmark::DoNotOptimize(renderFilterJob(job).constBits());
  report(state);
}
BENCHMARK(BM_CameraRawSixteenBitCommit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
