// A stroke on a 6,000 × 4,000 layer turned 30 degrees by its transform, redrawn over a whole
// 1,400 × 900 view after each of its dabs (a full repaint, as a scroll or a zoom during the
// stroke asks for), at fit (scale 0.2) and at 100 % over the layer's middle: drawn in pieces
// (the base from its kept pictures, the cells around the dabs apart) against making the part of
// the painted grid the view shows and resampling it whole, as the canvas did for a turned layer.
#include "model/tools/BrushPatch.h"
#include "model/transform/LayerTransform.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/ScaledPictureCache.h"
#include "render/composite/TiledLayerRenderer.h"

#include <benchmark/benchmark.h>

#include <QPolygonF>

#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr QSize view(1400, 900);

PixelImage layerPicture() {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = uchar(x * 255 / width);
      row[4 * x + 1] = uchar(y * 255 / height);
      row[4 * x + 2] = uchar((x + y) / 40);
      row[4 * x + 3] = 255;
    }
  }
  return PixelImage(std::move(image));
}

PixelImage dab() {
  QImage image(40, 40, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(230, 25, 25));
  return PixelImage(std::move(image));
}

/// The view's map of the document: the whole document at fit, else the
/// layer's middle at 100 %.
QTransform viewOf(bool fit) {
  if (fit)
    return QTransform::fromScale(0.2, 0.2) * QTransform::fromTranslate(100, 50);
  return QTransform::fromTranslate(-(3000 - view.width() / 2), -(2000 - view.height() / 2));
}

/// The part of the grid the view shows, with room for the resampler and the
/// halvings, laid out whole: the layer's pixels and the dabs over them.
PixelImage visiblePart(const PixelImage& layer, const std::vector<BrushPatch>& patches,
                       const QTransform& gridToDevice, int margin, QRect& area) {
  const QRectF reach = gridToDevice.inverted()
                           .map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(view))))
                           .boundingRect()
                           .adjusted(-margin, -margin, margin, margin);
  area = reach.toAlignedRect() & QRect(0, 0, width, height);
  QImage part = layer.image().copy(area);
  for (const BrushPatch& patch : patches) {
    const QRect inside = patch.rect & area;
    for (int y = inside.top(); y <= inside.bottom() && !inside.isEmpty(); ++y)
      std::memcpy(part.scanLine(y - area.y()) + std::size_t(inside.x() - area.x()) * 4,
                  patch.image.image().constScanLine(y - patch.rect.y()) +
                      std::size_t(inside.x() - patch.rect.x()) * 4,
                  std::size_t(inside.width()) * 4);
  }
  return PixelImage(std::move(part));
}

/// Each iteration is one dab more of a stroke across the layer's middle and
/// one full repaint of the view, timed.
void turnedStroke(benchmark::State& state, bool fit, bool inPieces) {
  static const PixelImage layer = layerPicture();
  const PixelImage paint = dab();
  LayerTransform placement;
  placement.origin = QPointF(0, 0);
  placement.size = QSizeF(width, height);
  placement.rotation = 30;
  const QTransform toDevice = viewOf(fit);
  const QTransform gridToDevice = layerPlacementTransform(placement, width, height) * toDevice;
  const int margin = TiledLayerRenderer::marginForLevel(
      TiledLayerRenderer::levelFor(gridToDevice, placement.sampling));
  ScaledPictureCache pictures;
  QImage target(view, QImage::Format_RGBA8888_Premultiplied);
  std::vector<BrushPatch> patches;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    patches.push_back({QRect(2800 + 2 * (step % 200), 2000 + (step % 200) * 2 / 5, 40, 40), paint});
    ++step;
    target.fill(Qt::white);
    state.ResumeTiming();
    DrawingContext context(target, toDevice);
    context.setPictureCache(&pictures);
    if (inPieces) {
      TiledLayerRenderer::drawLayer(context, QSize(width, height), patches, layer, nullptr,
                                    QRect(0, 0, width, height), placement, BlendKernelMode::normal,
                                    PixelImage(), 0, 1);
    } else {
      QRect area;
      const PixelImage part = visiblePart(layer, patches, gridToDevice, margin, area);
      context.drawImage(part,
                        QTransform::fromTranslate(area.x(), area.y()) *
                            layerPlacementTransform(placement, width, height),
                        placement.sampling, 1, BlendKernelMode::normal);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_TurnedStrokeViewInPiecesAtFit(benchmark::State& state) {
  turnedStroke(state, true, true);
}
void BM_TurnedStrokeViewWholeAtFit(benchmark::State& state) {
  turnedStroke(state, true, false);
}
void BM_TurnedStrokeViewInPiecesAt100(benchmark::State& state) {
  turnedStroke(state, false, true);
}
void BM_TurnedStrokeViewWholeAt100(benchmark::State& state) {
  turnedStroke(state, false, false);
}
BENCHMARK(BM_TurnedStrokeViewInPiecesAtFit)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TurnedStrokeViewWholeAtFit)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TurnedStrokeViewInPiecesAt100)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TurnedStrokeViewWholeAt100)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
