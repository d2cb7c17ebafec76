// The Camera Raw Filter's develop panel over a 6,000 × 4,000 layer: the main thread's share of one
// value of a slider drag (the write, the preview request and the panel's update, the render
// itself excluded), and one redraw of the histogram and of the vectorscope.
#include "model/document/CanvasDocument.h"
#include "platform/WorkerPools.h"
#include "render/cameraraw/CameraRawScopes.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/cameraraw/CameraRawScopeArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

/// A layer-sized picture of smooth colour ramps.
PixelImage picture() {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const unsigned r = unsigned(x) * 255 / width;
      const unsigned g = unsigned(y) * 255 / height;
      const unsigned b = unsigned(x + y) / 40 % 256;
      row[x] = r | g << 8 | b << 16 | 255u << 24;
    }
  }
  return PixelImage(std::move(image));
}

CanvasDocument rawDocument() {
  const PixelImage pixels = picture();
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Layer");
  layer.asset = ImportedImage{pixels, pixels, layer.name, nullptr, std::nullopt};
  layer.transform.size = {double(width), double(height)};
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.layers = {layer};
  return document;
}

/// The panel over an open Camera Raw edit whose renders return at once.
struct RawDesk {
  RawDesk() {
    session.setDocument(rawDocument());
    const QUuid id = session.document()->layers[0].id;
    session.layerSelection().selectLayers({id}, id);
    session.filters().renderer = [](const FilterJob& job) { return job.image; };
    session.filters().beginFilter(FilterKind::cameraRaw);
    settle();
    panel = std::make_unique<CameraRawControls>(session);
    panel->resize(392, 900);
    panel->show();
    QApplication::processEvents();
  }
  ~RawDesk() {
    panel.reset();
    drainWorkerPools();
  }
  void settle() {
    const auto busy = [this] {
      const FilterEdit* edit = session.adjustmentEdits().filterEdit().get();
      return edit && (edit->preparing || edit->pending);
    };
    while (busy())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }
  EditorSession session;
  std::unique_ptr<CameraRawControls> panel;
};

/// The processor time the calling thread has used, in seconds.
double threadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// One reported value of a drag of the Exposure slider, as the slider hands
/// it on: the rounded write, the preview request, the panel's update.
void BM_CameraRawSliderValue(benchmark::State& state) {
  RawDesk desk;
  CameraRawSliderRow& exposure = *desk.panel->row(QStringLiteral("exposure"));
  double value = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    value = value >= 2 ? -2 : value + 0.0137;
    QElapsedTimer timer;
    const double cpuBefore = threadCPUSeconds();
    timer.start();
    exposure.slider().onChange(value);
    QCoreApplication::sendPostedEvents();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    cpuSeconds += threadCPUSeconds() - cpuBefore;
    desk.settle();
  }
  // The main thread's own processor time per value, without the waits of a busy machine.
  state.counters["cpu_ms"] = benchmark::Counter(
      cpuSeconds * 1e3 / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}
BENCHMARK(BM_CameraRawSliderValue)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The scope of the 24-megapixel picture, as a preview render measures it.
CameraRawScope measuredScope() {
  QImage image = picture().image();
  image = image.scaled(2048, 1365);
  std::optional<CameraRawScope> scope = measureCameraRawScope(image);
  return scope ? *scope : CameraRawScope{};
}

/// One redraw of the scope surface (392 × 110 points at 2 pixels a point).
void scopeRedraw(benchmark::State& state, CameraRawScopeMode mode, const CameraRawScope& scope) {
  QImage surface(784, 220, QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(2);
  const std::optional<CameraRawScope> shown = scope;
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    QPainter painter(&surface);
    CameraRawScopeArea::paintScope(painter, shown, mode, QSizeF(392, 110));
    painter.end();
    benchmark::DoNotOptimize(surface.constBits());
  }
}

void BM_HistogramRedraw(benchmark::State& state) {
  scopeRedraw(state, CameraRawScopeMode::histogram, measuredScope());
}
BENCHMARK(BM_HistogramRedraw)->Unit(benchmark::kMillisecond);

void BM_VectorscopeRedraw(benchmark::State& state) {
  scopeRedraw(state, CameraRawScopeMode::vectorscope, measuredScope());
}
BENCHMARK(BM_VectorscopeRedraw)->Unit(benchmark::kMillisecond);

/// The vectorscope's worst case: every one of its 4,096 cells filled.
void BM_VectorscopeRedrawFull(benchmark::State& state) {
  CameraRawScope full;
  for (std::size_t i = 0; i < full.vectorscope.size(); ++i)
    full.vectorscope[i] = double(i % 97 + 1);
  scopeRedraw(state, CameraRawScopeMode::vectorscope, full);
}
BENCHMARK(BM_VectorscopeRedrawFull)->Unit(benchmark::kMillisecond);

} // namespace
