// Select ▸ Subject through the session on a 6000 × 4000 picture, from the call to the new
// selection in the document (composite, detection, mask brought to full size, outline, step),
// against the bare detection at the detector's working size (BM_SubjectDetectorInstances: the
// picture scaled down and GrabCut, which is what answers while no segmentation network is
// installed).
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SmartSelectionController.h"
#include "support/OneLayerSession.h"
#include "support/PixelHash.h"
#include "vision/SubjectDetector.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

using namespace velmora;

namespace {

constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;

/// A grainy grey backdrop with a saturated disc and a square standing on it.
QImage subjectPicture() {
  QImage image(pictureWidth, pictureHeight, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < pictureHeight; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < pictureWidth; ++x) {
      const std::size_t i = std::size_t(y) * pictureWidth + std::size_t(x);
      const int grain = int(bench::hashOf(i) % 17) - 8;
      row[4 * x] = std::uint8_t(170 + grain);
      row[4 * x + 1] = std::uint8_t(172 + grain);
      row[4 * x + 2] = std::uint8_t(168 + grain);
      row[4 * x + 3] = 255;
    }
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 210));
  painter.drawEllipse(QPointF(3000, 2100), 1100, 1100);
  painter.setBrush(QColor(210, 40, 30));
  painter.drawRect(QRectF(900, 900, 1200, 1500));
  return image;
}

void BM_SelectSubjectToSelection(benchmark::State& state) {
  bench::OneLayerSession subject(subjectPicture(), QStringLiteral("Picture"));
  EditorSession& session = subject.session;
  bool finished = false;
  QObject::connect(&session.smartSelection(), &SmartSelectionController::wandFinished,
                   [&] { finished = true; });
  double elements = 0;
  for (auto _ : state) {
    finished = false;
    // Every call composites a new picture, so the mask cache never answers.
    session.smartSelection().selectSubject(SelectionMode::replace);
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
BENCHMARK(BM_SelectSubjectToSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubjectDetectorInstances(benchmark::State& state) {
  const QImage picture = subjectPicture();
  int count = 0;
  for (auto _ : state) {
    const SubjectInstances found = SubjectDetector::shared().instances(picture);
    count = found.count;
    benchmark::DoNotOptimize(found.labels.data());
  }
  if (count == 0)
    state.SkipWithError("no subject found");
  state.counters["instances"] = count;
}
BENCHMARK(BM_SubjectDetectorInstances)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
