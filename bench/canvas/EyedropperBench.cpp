// The eyedropper over the 20-layer 6,000 × 4,000 benchmark document: each
// step of a drag samples the displayed composite at the pointer (only that
// pixel's region is composited) and makes it the foreground colour, with the
// sample ring following; and the session's sample alone. A 60 Hz frame
// (16.7 ms) is the yardstick: a sample should take at most a quarter of it.
#include "canvas/SampleRingOverlay.h"
#include "session/color/ColorPickerController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/ShownCanvas.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

/// The shown benchmark canvas, the eyedropper chosen.
struct EyedropperCanvas : bench::ShownCanvas {
  EyedropperCanvas() { session.toolSettings().selectTool(NavigationTool::eyedropper); }
};

EyedropperCanvas& canvas() {
  static EyedropperCanvas* shared = new EyedropperCanvas();
  return *shared;
}

/// One drag step of the eyedropper: the sample, the new foreground colour
/// and the ring moved, until the step's event has been handled.
void BM_EyedropperDragStep(benchmark::State& state) {
  EyedropperCanvas& c = canvas();
  c.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    // Across the view, so that every step lands on another pixel.
    const QPointF at(100 + (step * 37) % 1200, 100 + (step * 23) % 700);
    c.mouse(QEvent::MouseMove, at, Qt::LeftButton);
    ++step;
  }
  c.mouse(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::NoButton);
  if (!c.view.sampleRing().isHidden())
    state.SkipWithError("the ring stayed after the release");
}
BENCHMARK(BM_EyedropperDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The session's sample of one pixel of the displayed composite.
void BM_SampleDocumentColor(benchmark::State& state) {
  EyedropperCanvas& c = canvas();
  int step = 0;
  for (auto _ : state) {
    const QPointF at((step * 1237) % bench::width + 0.5, (step * 811) % bench::height + 0.5);
    benchmark::DoNotOptimize(c.session.colorPicking().sampleDocumentColor(at));
    ++step;
  }
}
BENCHMARK(BM_SampleDocumentColor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
