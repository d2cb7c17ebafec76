// A magic wand click and a Color Range fuzziness change through the session, on a 6000 × 4000
// layer of the blob picture: from the call to the new selection in the document, the worker's
// sample, fill, outline and the step included. Compare the wand with BM_openCVFloodFill plus
// BM_openCVFindContours (kernels benchmark, same picture and tolerance), and the fuzziness change
// with BM_colorRangeMaskAndContours (the bare mask and outline kernels).
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/BlobMask.h"
#include "support/OneLayerSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

using namespace velmora;
using velmora::bench::blobHeight;
using velmora::bench::blobWidth;
using velmora::bench::hashOf;
using velmora::bench::inBlob;

namespace {

/// Dark blobs on a light, slightly grainy ground, opaque, as the kernels' benchmark draws it.
QImage blobPicture() {
  QImage image(blobWidth, blobHeight, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < blobHeight; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < blobWidth; ++x) {
      const std::size_t i = std::size_t(y) * blobWidth + std::size_t(x);
      const std::uint8_t v = inBlob(x, y) ? 30 : std::uint8_t(200 + hashOf(i) % 8);
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

void BM_WandClickToSelection(benchmark::State& state) {
  bench::OneLayerSession blobs(blobPicture(), QStringLiteral("Blobs"));
  EditorSession& session = blobs.session;
  WandSettings settings;
  settings.tolerance = 10;
  settings.sampleSize = WandSettings::SampleSize::threeByThree;
  settings.contiguous = state.range(0) == 1;
  session.toolSettings().setWandSettings(settings);
  bool finished = false;
  QObject::connect(&session.smartSelection(), &SmartSelectionController::wandFinished,
                   [&] { finished = true; });
  double elements = 0;
  for (auto _ : state) {
    finished = false;
    session.smartSelection().magicWand({0, 0}, SelectionMode::replace);
    while (!finished)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    if (!session.document()->selection) {
      state.SkipWithError("nothing was selected");
      break;
    }
    elements = session.document()->selection->path.elementCount();
    session.selection().deselect();
    state.ResumeTiming();
  }
  state.counters["path_elements"] = elements;
}
BENCHMARK(BM_WandClickToSelection)
    ->ArgName("contiguous")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ColorRangeFuzzinessToLiveSelection(benchmark::State& state) {
  bench::OneLayerSession blobs(blobPicture(), QStringLiteral("Blobs"));
  EditorSession& session = blobs.session;
  ColorRangeController& range = session.colorRangeSelection();
  range.beginColorRange();
  while (!session.selectionEdits().colorRange())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ColorRangeEdit& edit = *session.selectionEdits().colorRange();
  // The ground's colour, as a click would pick it.
  edit.setInclude({203, 203, 203});
  bool applied = false;
  QObject::connect(&range, &ColorRangeController::colorRangeResultApplied, [&] { applied = true; });
  int fuzziness = 4;
  for (auto _ : state) {
    applied = false;
    fuzziness = fuzziness == 4 ? 5 : 4;
    edit.setFuzziness(fuzziness);
    range.updateColorRangePreview();
    while (!applied)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (!session.document()->selection || edit.error())
    state.SkipWithError("no live selection");
  else
    state.counters["path_elements"] = session.document()->selection->path.elementCount();
}
BENCHMARK(BM_ColorRangeFuzzinessToLiveSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
