// A distortion of a 6,000 × 4,000 layer committed through the session: the corners dragged
// into a trapezoid, then Return, which warps the pixels at full resolution, trims them and
// records the "Distort" step. OpenCV's warpPerspective with Lanczos-4 on the same quad is
// timed beside it in the kernels' OpenCV benchmarks.
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <random>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

CanvasDocument noiseDocument() {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  std::mt19937 random(5);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < width * 4; ++x)
      row[x] = (x & 3) == 3 ? 255 : std::uint8_t(random() % 256);
  }
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Layer");
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = asset.image;
  layer.asset = asset;
  layer.transform.size = QSizeF(width, height);
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.layers = {layer};
  return document;
}

void BM_DistortCommit(benchmark::State& state) {
  EditorSession session;
  session.setDocument(noiseDocument());
  const QUuid layerID = session.document()->layers[0].id;
  session.layerSelection().selectLayers({layerID}, layerID);
  TransformController& transform = session.transform();
  for (auto _ : state) {
    state.PauseTiming();
    transform.beginTransform(true);
    transform.beginDistort();
    transform.setDistortCorners(
        {QPointF(0, 0), QPointF(6000, 0), QPointF(5000, 4000), QPointF(1000, 4000)});
    state.ResumeTiming();
    transform.commitTransform();
    benchmark::DoNotOptimize(session.document()->layers[0].asset->image.serial());
    state.PauseTiming();
    session.undoRedo().undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DistortCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
