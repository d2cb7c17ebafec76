// Gradients over a 6000 × 4000 layer, linear and radial: the preview redraw of the raster after a
// handle moves and the commit of the finished raster to a new asset, each divided by an all-core
// copy of the layer's bytes (`x_memcpy`). Content-aware fill of a 300 × 300 hole in a 6000 × 4000
// picture through the filter's renderer beside the bare synthesis kernel on the same pixels, with
// the growth of the peak resident size of each (run the two alone for clean memory figures). The
// machine is shared, so its one-minute load is reported beside the figures.
#include "kernels/retouch/ContentAwareFill.h"
#include "model/layers/ImageLayer.h"
#include "render/filters/ContentFill.h"
#include "render/paint/BrushCommit.h"
#include "render/paint/BrushStroke.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

using namespace velmora;

namespace {

constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;
constexpr std::size_t layerBytes = std::size_t(layerWidth) * layerHeight * 4;

using Clock = std::chrono::steady_clock;

/// An opaque, varied 6000 × 4000 picture.
const QImage& sharedPicture() {
  static const QImage pixels = [] {
    QImage image(layerWidth, layerHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < layerHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < layerWidth; ++x) {
        const double wave = std::sin(x * 0.01 + std::sin(y * 0.002) * 3) * 40;
        const auto r = std::uint32_t(std::clamp(110 + int(wave) + (x * 7 + y * 13) % 11, 0, 255));
        const auto g = std::uint32_t(90 + (y * 60) / layerHeight);
        const auto b = std::uint32_t(140 - (x * 50) / layerWidth);
        row[x] = 0xff000000u | (b << 16) | (g << 8) | r;
      }
    }
    return image;
  }();
  return pixels;
}

const ImageLayer& sharedLayer() {
  static const ImageLayer layer = [] {
    const QImage& pixels = sharedPicture();
    ImportedImage asset{PixelImage(pixels), PixelImage(pixels.scaled(96, 64)),
                        QStringLiteral("Layer"), nullptr, std::nullopt};
    return makePixelLayer(asset, 0, 0);
  }();
  return layer;
}

double residentField(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string word;
  while (in >> word)
    if (word == key) {
      double value = 0;
      in >> value;
      return value / 1024; // MiB
    }
  return 0;
}

/// Hands freed memory back and resets the peak resident size to the current one.
void resetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double copySeconds() {
  static const double seconds = bench::copySeconds(layerBytes, layerHeight, true);
  return seconds;
}

std::unique_ptr<BrushStroke> makeRaster() {
  return std::make_unique<BrushStroke>(sharedLayer(), false, BrushSettings{}, false, true,
                                       double(layerWidth), double(layerHeight));
}

/// Paints the gradient with its end handle `step` pixels along.
void paint(BrushStroke& raster, bool radial, int step) {
  const std::array<QColor, 2> colors{QColor(255, 40, 0), QColor(0, 80, 255, 90)};
  const QPointF start(1200, 900);
  const QPointF end(4800 + step % 7, 3100 - step % 5);
  raster.paintGradient(false,
                       radial ? GradientSettings::Shape::radial : GradientSettings::Shape::linear,
                       colors, 0.85, start, end);
}

/// Writes a gradient run's time per run, against the layer copy, with the load.
void report(benchmark::State& state, bool radial, double seconds) {
  const double perRun = seconds / double(state.iterations());
  state.SetLabel(radial ? "radial" : "linear");
  state.counters["ms"] = perRun * 1e3;
  state.counters["x_memcpy"] = perRun / copySeconds();
  state.counters["load1"] = bench::loadAverage();
}

/// The preview redraw after a handle moved: every tile redrawn from its base.
void BM_GradientPreview(benchmark::State& state) {
  const bool radial = state.range(0) == 1;
  std::unique_ptr<BrushStroke> raster = makeRaster();
  paint(*raster, radial, 0); // the tiles are made by the first drawing
  double seconds = 0;
  int step = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    paint(*raster, radial, step++);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, radial, seconds);
}
BENCHMARK(BM_GradientPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The commit of a painted raster: the worker's new asset from the layer and the tiles.
void BM_GradientCommit(benchmark::State& state) {
  const bool radial = state.range(0) == 1;
  std::unique_ptr<BrushStroke> raster = makeRaster();
  paint(*raster, radial, 0);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const BrushCommit::Output output = BrushCommit::render(raster->commitInput());
    benchmark::DoNotOptimize(output.asset.image.width());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  report(state, radial, seconds);
}
BENCHMARK(BM_GradientCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const QRect hole(2850, 1850, 300, 300);

/// Content-aware fill through the filter's renderer, the layer selected around a hole.
void BM_ContentFill(benchmark::State& state) {
  ContentFill::Job job;
  job.image = PixelImage(sharedPicture());
  QImage coverage(hole.size(), QImage::Format_Grayscale8);
  coverage.fill(255);
  job.selection = SelectionClip{hole, coverage};
  job.seed = 42;
  double seconds = 0;
  double grown = -1;
  for (auto _ : state) {
    resetPeakMemory();
    const double before = residentField("VmRSS:");
    const auto start = Clock::now();
    const QImage filled = ContentFill::fill(job);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (grown < 0)
      grown = residentField("VmHWM:") - before;
    benchmark::DoNotOptimize(filled.constBits());
  }
  state.counters["ms"] = seconds / double(state.iterations()) * 1e3;
  state.counters["peak_MB"] = grown;
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_ContentFill)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The bare kernel on the same pixels, in place: with argument 0 alone (a
/// copy of the picture and an image-sized mask made beforehand, outside the
/// figures), with 1 together with making those two buffers, as a caller that
/// keeps its layer must.
void BM_ContentFillKernel(benchmark::State& state) {
  const bool buffers = state.range(0) == 1;
  const QImage& picture = sharedPicture();
  const auto makeMask = [] {
    std::vector<std::uint8_t> mask(std::size_t(layerWidth) * layerHeight, 0);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
      std::memset(mask.data() + std::size_t(y) * layerWidth + hole.left(), 255, 300);
    return mask;
  };
  double seconds = 0;
  double grown = -1;
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> mask;
    if (!buffers) {
      pixels.assign(picture.constBits(), picture.constBits() + layerBytes);
      mask = makeMask();
    }
    resetPeakMemory();
    const double before = residentField("VmRSS:");
    const auto start = Clock::now();
    if (buffers) {
      pixels.assign(picture.constBits(), picture.constBits() + layerBytes);
      mask = makeMask();
    }
    synthesizeFill(pixels.data(), std::size_t(layerWidth) * 4, mask.data(), std::size_t(layerWidth),
                   layerWidth, layerHeight, 42);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (grown < 0)
      grown = residentField("VmHWM:") - before;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(buffers ? "with buffers" : "alone");
  state.counters["ms"] = seconds / double(state.iterations()) * 1e3;
  state.counters["peak_MB"] = grown;
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_ContentFillKernel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
