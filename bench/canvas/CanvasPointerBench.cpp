// Presses on the canvas over the 20-layer 6,000 × 4,000 benchmark document:
// a hand press and its first drag step until the canvas has repainted, a
// move-tool press that picks the layer under the pointer, and zoom-tool
// clicks until the zoomed picture is shown (from 100 %, whose pixels the
// 200 % view reuses, and from 50 %, which composites the view anew). A 60 Hz
// frame (16.7 ms) is the yardstick.
#include "canvas/CanvasPointer.h"
#include "model/document/CanvasDocument.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/ShownCanvas.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

/// The shown benchmark canvas, repainted whenever its picture settles.
struct PressCanvas : bench::ShownCanvas {
  PressCanvas() { view.repaint(); }
  void settle() {
    waitForPicture();
    view.repaint();
  }
};

/// Made on first use and kept until the process ends (the main drops the
/// application first).
PressCanvas& canvas() {
  static PressCanvas* shared = new PressCanvas();
  return *shared;
}

/// A hand press, its first 10-point drag step and the repaint that shows it.
void BM_PressToFirstRepaint(benchmark::State& state) {
  PressCanvas& c = canvas();
  c.session.toolSettings().selectTool(NavigationTool::hand);
  const QPointF at(700, 450);
  for (auto _ : state) {
    c.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    c.mouse(QEvent::MouseMove, at + QPointF(10, 0), Qt::LeftButton);
    c.view.repaint();
    c.mouse(QEvent::MouseButtonRelease, at + QPointF(10, 0), Qt::NoButton);
    state.PauseTiming();
    // Back where it was, the picture settled.
    c.mouse(QEvent::MouseButtonPress, at + QPointF(10, 0), Qt::LeftButton);
    c.mouse(QEvent::MouseMove, at, Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    c.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PressToFirstRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A move-tool press with automatic layer pick choosing the top layer.
void BM_MovePressSelectingALayer(benchmark::State& state) {
  PressCanvas& c = canvas();
  c.session.toolSettings().selectTool(NavigationTool::move);
  c.session.toolSettings().setTransformAutoSelect(true);
  const CanvasDocument& document = *c.session.document();
  const QUuid bottom = document.layers.front().id;
  const QPointF at(700, 450);
  for (auto _ : state) {
    state.PauseTiming();
    c.session.layerSelection().selectLayers({bottom}, bottom);
    state.ResumeTiming();
    c.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    c.view.repaint();
  }
  if (c.session.layerSelection().activeLayerID() == bottom)
    state.SkipWithError("the press picked no layer");
}
BENCHMARK(BM_MovePressSelectingALayer)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A zoom-tool click (×2, then ×½ to come back) until the zoomed picture shows.
void BM_ZoomClick(benchmark::State& state) {
  PressCanvas& c = canvas();
  c.session.toolSettings().selectTool(NavigationTool::zoom);
  const QPointF at(700, 450);
  for (auto _ : state) {
    c.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    c.settle();
    state.PauseTiming();
    c.session.viewport().setZoom(1, at);
    c.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZoomClick)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A zoom-tool click from 50 % to 100 % until the picture shows: the tiles
/// held at 50 % hold no whole document pixels, so the view is composited
/// anew at 100 %.
void BM_ZoomClickFromHalf(benchmark::State& state) {
  PressCanvas& c = canvas();
  c.session.toolSettings().selectTool(NavigationTool::zoom);
  const QPointF at(700, 450);
  c.session.viewport().setZoom(0.5, at);
  c.settle();
  for (auto _ : state) {
    c.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    c.settle();
    state.PauseTiming();
    c.session.viewport().setZoom(0.5, at);
    c.settle();
    state.ResumeTiming();
  }
  c.session.viewport().setZoom(1, at);
  c.settle();
}
BENCHMARK(BM_ZoomClickFromHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
