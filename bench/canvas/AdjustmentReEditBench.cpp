// Reopening the top adjustment layer (Exposure) of the 20-layer 6,000 × 4,000 benchmark document
// until its editor is open, beside the export raster of the same document made the same way; and
// a change of the reopened settings until the canvas at fit shows it.
#include "canvas/CanvasView.h"
#include "io/encoders/ImageExporter.h"
#include "model/document/CanvasDocument.h"
#include "model/project/ProjectSnapshot.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/view/ViewportController.h"
#include "support/TwentyLayerDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

/// The benchmark document with an Exposure layer on top.
CanvasDocument reEditDocument() {
  CanvasDocument document = bench::sharedDocument();
  ImageLayer top = makeBlankLayer(QStringLiteral("Exposure"), bench::width, bench::height);
  LayerAdjustment exposure;
  exposure.kind = AdjustmentKind::exposure;
  exposure.exposureSettings = ExposureSettings{0.5, 0, 1};
  top.adjustment = exposure;
  document.layers.append(top);
  return document;
}

void waitForPicture(const CanvasView& view) {
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// A 1,400 × 900 canvas at fit over the document.
struct ReEditCanvas {
  ReEditCanvas() : view(session) {
    session.setDocument(reEditDocument());
    top = session.document()->layers.back().id;
    view.resize(1400, 900);
    view.show();
    view.syncViewportToBounds();
    session.viewport().zoomToFit();
    waitForPicture(view);
  }
  /// Asks to reopen the top layer and runs the event loop until it is open.
  void reopen() {
    AdjustmentEditController& edits = session.adjustmentEdits();
    edits.requestAdjustmentEdit(top);
    while (!edits.adjustmentOriginal() && edits.adjustmentEditingID())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EditorSession session;
  CanvasView view;
  QUuid top;
};

void BM_ReEditOpenTopAdjustmentLayer(benchmark::State& state) {
  ReEditCanvas c; // made and gone within the run, before the application object
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    c.reopen();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (!c.session.adjustmentEdits().filterEdit())
      state.SkipWithError("the editor did not open");
    c.session.adjustmentEdits().endAdjustmentEditing(false);
    waitForPicture(c.view);
  }
}
BENCHMARK(BM_ReEditOpenTopAdjustmentLayer)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The yardstick: the whole document's export raster, queued on the
/// exporter and waited for as the re-edit waits for its input.
void BM_ReEditExportRasterOfTheDocument(benchmark::State& state) {
  ReEditCanvas c; // made and gone within the run, before the application object
  const ProjectSnapshot snapshot = *c.session.projectSnapshots().makeProjectSnapshot();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const ExportRaster raster =
        ImageExporter::shared()
            .run([&] { return ImageExporter::makeRaster(snapshot, false, false); })
            .result();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    benchmark::DoNotOptimize(raster.image.image().constBits());
  }
}
BENCHMARK(BM_ReEditExportRasterOfTheDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReEditChangeUntilShownAtFit(benchmark::State& state) {
  ReEditCanvas c; // made and gone within the run, before the application object
  c.reopen();
  AdjustmentEditController& edits = c.session.adjustmentEdits();
  if (!edits.filterEdit()) {
    state.SkipWithError("the editor did not open");
    return;
  }
  waitForPicture(c.view);
  double exposure = 0.5;
  for (auto _ : state) {
    exposure = exposure == 0.5 ? 1.0 : 0.5;
    QElapsedTimer timer;
    timer.start();
    edits.filterEdit()->settings.exposure.exposure = exposure;
    edits.previewAdjustmentEdit(true);
    waitForPicture(c.view);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  edits.endAdjustmentEditing(false);
  waitForPicture(c.view);
}
BENCHMARK(BM_ReEditChangeUntilShownAtFit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
