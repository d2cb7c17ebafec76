// The filter renderers on a 6000 × 4000 layer, each full-size render divided by an all-core copy
// of the layer's bytes (`x_memcpy`), and a slider change of the light filters at the 2048-pixel
// preview with their caches warm. The subject is a fixed disc and the depth a fixed ramp, so the
// figures are the renderers' own, not the vision models'. The machine is shared, so its one-minute
// load is reported beside the figures.
#include "render/filters/FilterJob.h"
#include "render/filters/SceneAnalysis.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace velmora;

namespace {

constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;
constexpr std::size_t layerBytes = std::size_t(layerWidth) * layerHeight * 4;

QImage picture(int w, int h) {
  QImage made(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(made.scanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = 0xff000000u | std::uint32_t((x * 3 + y) & 255) << 16 |
               std::uint32_t((x * 7 + y * 13) & 255) << 8 | std::uint32_t(x & 255);
  }
  QPainter painter(&made);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 250, 235));
  painter.drawEllipse(QPointF(w * 0.75, h * 0.2), w * 0.05, w * 0.05);
  return made;
}

const QImage& layerImage() {
  static const QImage image = picture(layerWidth, layerHeight);
  return image;
}

const QImage& previewImage() {
  static const QImage image = picture(2048, 1365);
  return image;
}

void installAnalysis() {
  static const bool installed = [] {
    SceneAnalysis analysis;
    analysis.subjectMask = [](const PixelImage& p) {
      QImage mask(p.width(), p.height(), QImage::Format_Grayscale8);
      mask.fill(0);
      QPainter painter(&mask);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.drawEllipse(
          QRectF(p.width() * 0.3, p.height() * 0.3, p.width() * 0.3, p.height() * 0.7));
      return mask;
    };
    analysis.subjectOutline = [analysis](const PixelImage& p) {
      return std::optional<QImage>(analysis.subjectMask(p));
    };
    analysis.depthMap = [](const PixelImage&) {
      DepthMap d;
      d.width = 640;
      d.height = 427;
      for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
          d.values.push_back(float(y) / (d.height - 1));
      return std::optional<DepthMap>(d);
    };
    installSceneAnalysis(analysis);
    return true;
  }();
  (void)installed;
}

double copySeconds() {
  static const double seconds = bench::copySeconds(layerBytes, layerHeight, true);
  return seconds;
}

void report(benchmark::State& state, double seconds) {
  state.counters["copy_ms"] = copySeconds() * 1e3;
  state.counters["x_memcpy"] = seconds / copySeconds();
  state.counters["load1"] = bench::loadAverage();
}

/// One full-size render of `kind` with its standard settings (a wider
/// split, a longer beam).
void BM_FullSize(benchmark::State& state) {
  installAnalysis();
  FilterJob job;
  job.kind = FilterKind(state.range(0));
  job.image = layerImage();
  job.source = PixelImage(layerImage());
  job.settings.volumetric.length = 60;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(renderFilterJob(job).constBits());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.SetLabel(title(job.kind).toStdString());
  report(state, total / runs);
}
BENCHMARK(BM_FullSize)
    ->Arg(int(FilterKind::dither))
    ->Arg(int(FilterKind::scanlines))
    ->Arg(int(FilterKind::progressiveBlur))
    ->Arg(int(FilterKind::rgbSplit))
    ->Arg(int(FilterKind::lensEffects))
    ->Arg(int(FilterKind::rimLight))
    ->Arg(int(FilterKind::volumetricLight))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

/// A slider change at the 2048-pixel preview, the caches warm from the
/// render before: volumetric light's distance, rim light's strength.
void BM_PreviewSliderChange(benchmark::State& state) {
  installAnalysis();
  FilterJob job;
  job.kind = FilterKind(state.range(0));
  job.image = previewImage();
  job.source = PixelImage(previewImage());
  job.settings.volumetric.length = 60;
  renderFilterJob(job);
  int step = 0;
  for (auto _ : state) {
    ++step;
    job.settings.volumetric.distance = 20 + step % 50;
    job.settings.rimLight.lights[0].strength = 40 + step % 50;
    benchmark::DoNotOptimize(renderFilterJob(job).constBits());
  }
  state.SetLabel(title(job.kind).toStdString());
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_PreviewSliderChange)
    ->Arg(int(FilterKind::volumetricLight))
    ->Arg(int(FilterKind::rimLight))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
