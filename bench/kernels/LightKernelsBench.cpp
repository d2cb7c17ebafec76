// The finishing, dispersion, rim-light, volumetric-light and lens kernels on
// a 6000 × 4000 plane, each against a memcpy moving the same bytes on all
// cores in row bands (`x_memcpy_all`).
#include "kernels/deep/HalfFloat.h"
#include "kernels/dispersion/DispersionKernel.h"
#include "kernels/finishing/FinishingKernel.h"
#include "kernels/lens/LensDistortion.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/light/RimLightKernel.h"
#include "kernels/light/VolumetricLightKernel.h"
#include "kernels/rows/RowBands.h"
#include "support/CopyBaseline.h"
#include "support/PixelHash.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

// Fills synthetic image planes from hashes, hands them to the kernels as strided views of a
// region, and turns wall-clock time into library counters. A benchmark builds its inputs, output
// and parameters first, then passes measure a closure that runs the kernel once and the number of
// bytes one run moves. The views carry raw pointers into vectors local to the benchmark, so those
// vectors must stay alive and keep their size until measure returns. Results go to a buffer apart
// from the inputs, so runs repeat on the same data without a reset.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = std::size_t(width) * height;
constexpr KernelRegion region{0, 0, width, height};

using Clock = std::chrono::steady_clock;
using bench::hashOf;

// A copy reads and writes every byte it moves, so only half the traffic is copied: 384 MB of
// traffic becomes a 192 MB copy.
double memcpySeconds(std::size_t traffic) {
  return bench::copySeconds(traffic / 2, height);
}

// Sums the time around the kernel calls alone; the copy baseline runs after the loop and so stays
// out of it. A wrong traffic count would skew x_memcpy_all but leave MPix/s untouched.
void measure(benchmark::State& state, std::size_t traffic, const std::function<void()>& kernel) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    kernel();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perRun = seconds / double(state.iterations());
  state.counters["MPix/s"] = double(pixels) / perRun / 1e6;
  state.counters["x_memcpy_all"] = perRun / memcpySeconds(traffic);
}

// Premultiplied RGBA in floats or, for another T, in half floats. Roughly alphaShare of the pixels
// get alpha 1 and the rest 0.5: at 0.9, low hash bytes 0 to 229 give 1, since 230 / 255 is already
// above 0.9. Bands write separate index ranges, so they need no lock.
template <typename T> std::vector<T> plane(float alphaShare) {
  std::vector<T> values(4 * pixels);
  forEachRowBand(pixels, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t h = hashOf(i);
      const float a = float(h & 0xff) / 255.0f < alphaShare ? 1.0f : 0.5f;
      for (int c = 0; c < 4; ++c) {
        // Scaling by alpha keeps colour at or below it: a hash byte of 255 with alpha 0.5 stores
        // 0.5.
        const float v = c == 3 ? a : a * float((h >> (8 * c)) & 0xff) / 255.0f;
        if constexpr (std::is_same_v<T, float>)
          values[4 * i + std::size_t(c)] = v;
        else
          values[4 * i + std::size_t(c)] = floatToHalf(v);
      }
    }
  });
  return values;
}

void BM_finishing(benchmark::State& state) {
  const auto image = plane<std::uint16_t>(0.9f);
  const auto blurred = plane<std::uint16_t>(0.8f);
  std::vector<std::uint16_t> out(image.size());
  const bool tonal = state.range(0) == 1;
  const float colour[3] = {0.1f, 0.05f, 0.2f};
  FinishingParameters p =
      *FinishingKernel::vignetteParameters(60, colour, 40, 20, 50, 30, 0, 0, width, height);
  // Set on top of the vignette's values, so one record serves both passes.
  p.shadows = 40;
  p.midtones = 100;
  const std::vector<RegionPlane<const std::uint16_t>> inputs{
      {image.data(), std::size_t(width) * 8, region},
      {blurred.data(), std::size_t(width) * 8, region}};
  const RegionPlane<std::uint16_t> output{out.data(), std::size_t(width) * 8, region};
  // The tonal pass is charged for both inputs and the output, 3 × 192 MB; the vignette for one
  // input and the output, although it is handed the same two views.
  measure(state, (tonal ? 3 : 2) * out.size() * 2, [&] {
    FinishingKernel::processRegion(tonal ? "tonal" : "vignette", recordBytes(p), inputs, output);
    benchmark::DoNotOptimize(out.data());
  });
  state.SetLabel(tonal ? "tonalContrast" : "vignette");
}
BENCHMARK(BM_finishing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_dispersion(benchmark::State& state) {
  DispersionParameters p;
  p.direction[0] = 1;
  p.distance = 12;
  p.spectral = std::uint32_t(state.range(0));
  p.smear = 1;
  // The input reaches past the output's edges by a margin wider than the distance of 12, so its
  // stride must come from the grown width, not from width.
  const auto grown = region.grownBy(14);
  const auto image = [&] {
    std::vector<std::uint16_t> v(4 * std::size_t(grown.width * grown.height));
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = floatToHalf(float(hashOf(i) & 0xff) / 255.0f);
    return v;
  }();
  std::vector<std::uint16_t> out(4 * pixels);
  const RegionPlane<const std::uint16_t> in{image.data(), std::size_t(grown.width) * 8, grown};
  const RegionPlane<std::uint16_t> output{out.data(), std::size_t(width) * 8, region};
  // Traffic counts the input at the output's size, leaving the margin out.
  measure(state, 2 * out.size() * 2, [&] {
    DispersionKernel::processRegion("disperse", recordBytes(p), in, output);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_dispersion)
    ->ArgName("spectral")
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_rimLight(benchmark::State& state) {
  const bool combine = state.range(0) == 1;
  // Two planes stand in for the eight inputs, so the run fits in memory.
  const std::vector<float> image = plane<float>(0.5f);
  const std::vector<float> masks = plane<float>(0.8f);
  // The views for k = 1 and up share the masks buffer, which works because they are read-only.
  std::vector<RegionPlane<const float>> inputs;
  for (int k = 0; k < (combine ? 2 : 8); ++k)
    inputs.push_back({(k == 0 ? image : masks).data(), std::size_t(width) * 16, region});
  std::vector<float> out(4 * pixels);
  RimLightParameters p;
  p.direction[0] = 0.6f;
  // With the other two components this makes a unit vector: 0.36 + 0.2304 + 0.4096 = 1.
  p.direction[1] = 0.48f;
  p.direction[2] = 0.64f;
  p.color[0] = p.color[1] = p.color[2] = 1;
  p.width = 12;
  p.reach = 6;
  p.detailScale = 3;
  p.choke = 0.4f;
  // Replaces the whole record, so none of the settings above reach the combine run.
  if (combine)
    p = RimLightKernel::combineParameters();
  const RegionPlane<float> output{out.data(), std::size_t(width) * 16, region};
  // Each view counts as a full plane even where views share memory: 9 × 384 MB for eight inputs, 3
  // × 384 MB for two.
  measure(state, (inputs.size() + 1) * out.size() * 4, [&] {
    RimLightKernel::processRegion(recordBytes(p), inputs, output);
    benchmark::DoNotOptimize(out.data());
  });
  state.SetLabel(combine ? "rimCombine" : "rimLight");
}
// Iterations(1) fixes a single run in place of the library's search for a count.
BENCHMARK(BM_rimLight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_volumetricCombine(benchmark::State& state) {
  const std::vector<float> image = plane<float>(0.7f);
  const std::vector<float> masks = plane<float>(0.9f);
  std::vector<RegionPlane<const float>> inputs;
  for (int k = 0; k < 6; ++k)
    inputs.push_back({(k == 0 ? image : masks).data(), std::size_t(width) * 16, region});
  std::vector<float> out(4 * pixels);
  const float rgb[3] = {1, 0.9f, 0.7f};
  VolumetricLightParameters p =
      VolumetricLightKernel::parameters(rgb, 60, 10, 50, 40, 30, 3000, 3500, 6000);
  // The arguments above include the width, 6000, but not the height, so it is filled in here.
  p.height = height;
  const RegionPlane<float> output{out.data(), std::size_t(width) * 16, region};
  // Six input views and one output.
  measure(state, 7 * out.size() * 4, [&] {
    VolumetricLightKernel::processRegion(recordBytes(p), inputs, output, region, true);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_volumetricCombine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// The lens correction of an 8-bit layer; opencv/ runs OpenCV's remap with
/// the same map in the same run.
void BM_lensDistortion(benchmark::State& state) {
  std::vector<std::uint8_t> source(4 * pixels);
  // The cast keeps the low byte of each hash, so alpha varies as randomly as colour.
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = std::uint8_t(hashOf(i));
  std::vector<std::uint8_t> out(source.size());
  measure(state, 2 * out.size(), [&] {
    correctLensDistortion(source.data(), out.data(), width, height, std::size_t(width) * 4, 0.2);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_lensDistortion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
