// The canvas while the brush paints a layer under an adjustment layer: each frame composites
// only the pixels the stroke's changed tiles reach through the adjustments above it (grown by the
// margin a blur reads around each pixel), laid into the tiles shown, and shows the pixels a full
// composite of the committed result shows, during the stroke and after the pen lifts.
#include "CanvasFixtures.h"
#include "canvas/CanvasLayerStack.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/RasterSnapshot.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/paint/BrushStroke.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int adjustedPageWidth = 1800;
constexpr int adjustedPageHeight = 1200;

/// An opaque layer over the whole page whose colours ramp across it, so
/// that a blur or a shift of it shows.
ImageLayer rampedPageLayer() {
  QImage pixels(adjustedPageWidth, adjustedPageHeight, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < adjustedPageHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels.scanLine(y));
    for (int x = 0; x < adjustedPageWidth; ++x)
      row[x] = std::uint32_t(x * 255 / adjustedPageWidth) |
               std::uint32_t((y * 7 + x * 3) % 256) << 8 |
               std::uint32_t(60 + (x / 16 + y / 16) % 2 * 120) << 16 | 0xff000000u;
  }
  ImageLayer layer =
      pixelLayer("painted", std::nullopt, 0, 0, adjustedPageWidth, adjustedPageHeight);
  layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"),
                              nullptr, std::nullopt};
  return layer;
}

LayerAdjustment adjustmentAboveOf(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  if (kind == AdjustmentKind::curves) {
    CurvesSettings curves;
    curves.channels[0] = {{0, 0}, {120, 170}, {255, 255}};
    adjustment.curves = curves;
  } else if (kind == AdjustmentKind::gaussianBlur) {
    adjustment.blurRadius = 12;
  }
  return adjustment;
}

/// The stroke's painted tiles now: rectangle and picture serial.
std::vector<std::pair<QRect, std::uint64_t>> paintedTilesOf(const BrushStroke& stroke) {
  std::vector<std::pair<QRect, std::uint64_t>> tiles;
  for (const auto& [key, tile] : stroke.tiles)
    tiles.emplace_back(tile.rect, tile.image.serial());
  return tiles;
}

/// The largest difference of one channel between two pictures of one size.
int largestLevelDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      largest = std::max(
          {largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
           std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
  }
  return largest;
}

/// The view tiles (zoomed rectangles of CanvasView::tileSide) that `zoomed` touches.
QRegion tilesTouching(const QRectF& zoomed) {
  constexpr int side = CanvasView::tileSide;
  const int left = int(std::floor(zoomed.left() / side));
  const int top = int(std::floor(zoomed.top() / side));
  const int right = int(std::floor(zoomed.right() / side));
  const int bottom = int(std::floor(zoomed.bottom() / side));
  return QRegion(
      QRect(left * side, top * side, (right - left + 1) * side, (bottom - top + 1) * side));
}

} // namespace

TEST(CanvasAdjustedStrokeTest, EachFrameUnderAnAdjustmentCompositesWhatTheChangedTilesReach) {
  struct Case {
    const char* name;
    AdjustmentKind kind;
    /// The zoom; 0 for the page fitted to the view.
    double zoom;
  };
  const Case cases[] = {
      {"Curves, at fit", AdjustmentKind::curves, 0},
      {"a Gaussian blur, at fit", AdjustmentKind::gaussianBlur, 0},
      {"a Gaussian blur, at 25 %", AdjustmentKind::gaussianBlur, 0.25},
  };
  const ImageLayer painted = rampedPageLayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer adjustment =
        pixelLayer("adjustment", std::nullopt, 0, 0, adjustedPageWidth, adjustedPageHeight);
    adjustment.asset.reset();
    adjustment.adjustment = adjustmentAboveOf(c.kind);
    session.setDocument(documentOf(adjustedPageWidth, adjustedPageHeight, {painted, adjustment}));
    session.layerSelection().setActiveLayerID(painted.id);
    session.layerSelection().setSelectedLayerIDs({painted.id});
    session.toolSettings().setTool(NavigationTool::brush);
    BrushSettings brush = session.toolSettings().brushSettings();
    brush.diameter = 40;
    brush.hardness = 0.8;
    brush.opacity = 1;
    brush.red = 0.9;
    brush.green = brush.blue = 0.1;
    brush.smoothing = 0;
    session.toolSettings().setBrushSettings(brush);
    ShownCanvas shown(session, {720, 480});
    if (c.zoom > 0)
      session.viewport().setZoom(c.zoom);
    else
      session.viewport().zoomToFit();
    shown.frame();
    const double zoom = session.viewport().viewport().zoom;
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    // Inside the page's edge, where its resampling leaves the picture
    // partly transparent and the view lays it over the backdrop.
    const QRect seen = QRect(0, 0, int(adjustedPageWidth * zoom), int(adjustedPageHeight * zoom))
                           .adjusted(3, 3, -3, -3);
    const QRegion visible = tilesTouching(QRectF(seen));
    const double scale = compositeScaleAt(zoom);
    const double reach = (adjustmentMargin(*adjustment.adjustment, scale) + 1) / scale;
    if (c.kind == AdjustmentKind::gaussianBlur)
      EXPECT_GT(reach, 30) << "the blur reads well beyond a pixel";

    PaintController& paint = session.paint();
    const QPointF start(800, 520);
    paint.beginStroke(start, std::nullopt);
    ASSERT_TRUE(paint.brushStroke);
    shown.view.refreshFromSession();
    shown.frame();
    // Across one stroke tile's edge and into the next.
    for (int dab = 1; dab <= 3; ++dab) {
      SCOPED_TRACE(dab);
      const auto before = paintedTilesOf(*paint.brushStroke);
      shown.view.takeComposedArea();
      paint.continueStroke(start + QPointF(80.0 * dab, 10.0 * dab), std::nullopt);
      shown.view.refreshFromSession();
      const QImage live = shown.frame().copy(seen.translated(origin));
      const BrushStroke& stroke = *paint.brushStroke;
      QRectF changed;
      for (const QRect& tile : changedStrokeTiles(before, paintedTilesOf(stroke)))
        changed |= stroke.pixelToDocument.mapRect(QRectF(tile));
      ASSERT_FALSE(changed.isEmpty());
      const auto zoomed = [&](const QRectF& r) {
        return QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom);
      };
      // What the dabs changed, grown by what the adjustment reads around
      // it, and the few pixels the resampling of the layers reaches.
      const double around = reach + 6;
      const QRegion reached = tilesTouching(
          zoomed(changed.adjusted(-around, -around, around, around)).adjusted(-17, -17, 17, 17));
      const QRegion composed = shown.view.takeComposedArea();
      EXPECT_TRUE(composed.subtracted(reached).isEmpty())
          << "composited beyond the reach of the change";
      // Only the pixels the change reaches, laid into the tiles shown, not
      // the whole tiles around them.
      const QRect pixelsReached = zoomed(changed.adjusted(-around, -around, around, around))
                                      .toAlignedRect()
                                      .adjusted(-17, -17, 17, 17);
      EXPECT_TRUE(composed.subtracted(QRegion(pixelsReached)).isEmpty())
          << "composited whole tiles beyond the pixels the change reaches";
      EXPECT_TRUE(QRegion(zoomed(changed).toAlignedRect()).subtracted(composed).isEmpty())
          << "a pixel the dabs changed was not composited again";
      // A view that composites the whole picture afresh over the same
      // drafts shows the very pixels the patched tiles show.
      {
        ShownCanvas fresh(session, {720, 480});
        EXPECT_EQ(largestLevelDifference(live, fresh.frame().copy(seen.translated(origin))), 0)
            << "the tiles patched frame by frame differ from the picture composited whole";
      }
      EXPECT_FALSE(visible.subtracted(composed).isEmpty()) << "the whole view was composited";

      // The committed layer is its pixels with the tiles laid over them.
      if (dab == 2) {
        CanvasDocument committed = *session.document();
        const QRect source(0, 0, adjustedPageWidth, adjustedPageHeight);
        committed.layers.edit(0).asset = makeSnapshotAsset(
            RasterSnapshot::build(*painted.asset, stroke.displayTiles(), false, source, source, 0),
            QStringLiteral("Picture"));
        const QImage whole =
            drawViewRegion(committed, seen, zoom).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(whole.isNull());
        EXPECT_LE(largestLevelDifference(live, whole), 1) << "during the stroke";
      }
    }

    const QImage last = shown.frame().copy(seen.translated(origin));
    ASSERT_TRUE(paint.endStroke());
    shown.view.refreshFromSession();
    const QImage after = shown.frame().copy(seen.translated(origin));
    const QImage whole =
        drawViewRegion(*session.document(), seen, zoom).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(whole.isNull());
    EXPECT_GT(largestLevelDifference(
                  whole, drawViewRegion(documentOf(adjustedPageWidth, adjustedPageHeight,
                                                   {painted, adjustment}),
                                        seen, zoom)
                             .convertToFormat(QImage::Format_ARGB32)),
              50)
        << "the stroke shows";
    EXPECT_LE(largestLevelDifference(last, whole), 1) << "the last frame of the stroke";
    EXPECT_LE(largestLevelDifference(after, whole), 1) << "after the pen lifts";
  }
}
