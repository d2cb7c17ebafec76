// The eyedropper over the 20-layer 6,000 × 4,000 benchmark document: each
// step of a drag samples the displayed composite at the pointer (only that
// pixel's region is composited) and makes it the foreground colour, with the
// sample ring following; and the session's sample alone. A 60 Hz frame
// (16.7 ms) is the yardstick: a sample should take at most a quarter of it.
#include "canvas/CanvasView.h"
#include "canvas/SampleRingOverlay.h"
#include "model/document/CanvasDocument.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/TwentyLayerDocument.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

/// A shown 1,400 × 900 canvas over the benchmark document at 100 %, the eyedropper chosen.
struct EyedropperCanvas {
  EyedropperCanvas() : view(session) {
    session.setDocument(bench::sharedDocument());
    view.resize(1400, 900);
    view.show();
    while (session.viewport().viewport().viewSize != QSizeF(1400, 900))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    session.viewport().setZoom(1);
    while (!view.isPictureReady())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    session.toolSettings().selectTool(NavigationTool::eyedropper);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }
  EditorSession session;
  CanvasView view;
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
