// The CPU layer effects render of a large layer: the cost per padded pixel
// should not depend on the effect sizes.
#include "model/effects/LayerEffectsRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

using namespace velmora;

namespace {

/// An opaque ellipse with antialiased edges on a transparent 4000 × 3000 layer.
QImage layerImage() {
  QImage image(4000, 3000, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const double u = (x + 0.5 - 2000) / 1800;
      const double v = (y + 0.5 - 1500) / 1350;
      // One minus the normalised radius, times the shorter semi-axis, approximates the distance
      // inside the edge in pixels; the clamp makes that a ramp about one pixel wide. At radius
      // 0.9996 it gives 0.54, so alpha is 138.
      const double inside = std::clamp((1 - std::sqrt(u * u + v * v)) * 1350, 0.0, 1.0);
      const int alpha = int(inside * 255 + 0.5);
      // The format is premultiplied, so each colour is scaled by alpha: at alpha 138, 200 becomes
      // 108.
      row[x * 4 + 0] = uchar(200 * alpha / 255);
      row[x * 4 + 1] = uchar(120 * alpha / 255);
      row[x * 4 + 2] = uchar(40 * alpha / 255);
      row[x * 4 + 3] = uchar(alpha);
    }
  }
  return image;
}

/// The process's peak resident memory in bytes since the last reset.
long long peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number follows the six-character label and is in kB; stoll skips the blanks before it and
  // stops at the unit. Without such a line the result is 0.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoll(line.substr(6)) * 1024;
  return 0;
}

long long residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stoll(line.substr(6)) * 1024;
  return 0;
}

void resetPeakResident() {
  // Writing 5 sets the peak back to the current resident size. The temporary stream closes within
  // this statement, so the reset precedes the render.
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_StrokeShadowGlow(benchmark::State& state) {
  static const QImage image = layerImage();
  const double size = double(state.range(0));
  LayerEffects effects;
  effects.stroke = StrokeEffect{std::nullopt, size, 1, 1, 1, 1, false};
  effects.shadow = ShadowEffect{std::nullopt, 120, 20, size, 0, 0, 0, 0.6};
  effects.outerGlow = OuterGlowEffect{std::nullopt, size, 1, 1, 0.5, 0.75};
  long long extraPeak = 0;
  double pixels = 0;
  for (auto _ : state) {
    // Read before the render, with the source image already resident, so the difference counts
    // only the growth.
    const long long before = residentBytes();
    resetPeakResident();
    LayerEffectsRender render = LayerEffectsRenderer::render(image, {}, effects);
    benchmark::DoNotOptimize(render);
    extraPeak = std::max(extraPeak, peakResidentBytes() - before);
    pixels = double(render.image.width()) * render.image.height();
  }
  state.counters["margin"] = LayerEffectsRenderer::margin(effects);
  state.counters["canvasMPix"] = pixels / 1e6;
  state.counters["peakMB"] = double(extraPeak) / 1e6;
  // Inverting the rate gives seconds per 1e9 pixels, which is nanoseconds per pixel: 20 million
  // pixels over 10 iterations in 1 s give 0.2, inverted 5.
  state.counters["nsPerPixel"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_StrokeShadowGlow)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
