// One slider step in the dither and scanlines sections of the filter dialog, the render left
// out (the renderer hands the picture back at once): the write-back, the session's store and
// the dialog's redraw. Counts the widgets made over the run, which should be none.
#include "model/document/CanvasDocument.h"
#include "platform/WorkerPools.h"
#include "render/filters/FilterJob.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "support/LayerFixtures.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QApplication>
#include <QSlider>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

namespace {

void sliderStep(benchmark::State& state, FilterKind kind, const char* label) {
  EditorSession session;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 1600;
  document.height = 1200;
  document.layers = {pixelLayer("A", std::nullopt, 0, 0, 1600, 1200)};
  session.setDocument(document);
  session.layerSelection().selectLayers({idOf("A")}, idOf("A"));
  session.filters().renderer = [](const FilterJob& job) { return job.image; };
  session.filters().beginFilter(kind);
  if (!session.adjustmentEdits().filterEdit()) {
    state.SkipWithError("the filter did not start");
    return;
  }
  FilterSheet sheet(session);
  QSlider* slider = nullptr;
  for (FilterSliderRow* row : sheet.rows())
    if (row->objectName() == QLatin1String(label))
      slider = row->slider();
  if (!slider) {
    state.SkipWithError("no such row");
    return;
  }
  QApplication::processEvents();
  const qsizetype widgetsBefore = QApplication::allWidgets().size();
  int step = 0;
  for (auto _ : state) {
    step = (step + 37) % FilterSliderRow::sliderSteps;
    slider->setValue(step);
  }
  state.counters["widgets_made"] = double(QApplication::allWidgets().size() - widgetsBefore);
  drainWorkerPools();
}

void BM_DitherDensityStep(benchmark::State& state) {
  sliderStep(state, FilterKind::dither, "Density");
}
BENCHMARK(BM_DitherDensityStep)->Unit(benchmark::kMicrosecond);

void BM_ScanlinesGlowStep(benchmark::State& state) {
  sliderStep(state, FilterKind::scanlines, "Glow");
}
BENCHMARK(BM_ScanlinesGlowStep)->Unit(benchmark::kMicrosecond);

} // namespace
