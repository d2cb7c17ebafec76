// The canvas while a stroke paints a layer with effects or its mask: the layer is shown from its
// live effects surface, and shows the pixels a full composite of the committed result shows,
// during the stroke and after it.
#include "CanvasFixtures.h"
#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/CanvasWorkPool.h"
#include "canvas/live/LiveStrokeSurface.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/RasterSnapshot.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/composite/TiledLayerRenderer.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr QRect liveLayerRect(20, 15, 40, 30);

/// A grey mask of the layer's size: white at its border (so it shows the
/// layer beyond its pixels), darker bands inside.
ImportedImage bandedMask() {
  QImage grey(liveLayerRect.size(), QImage::Format_Grayscale8);
  grey.fill(255);
  for (int y = 4; y < grey.height() - 4; ++y)
    for (int x = 4; x < grey.width() - 4; ++x)
      grey.scanLine(y)[x] = std::uint8_t(40 + (x * 5) % 200);
  const PixelImage pixels(grey);
  return {pixels, pixels, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
}

PixelImage filledTile(QSize size, QRgb color, QImage::Format format) {
  QImage pixels(size, format);
  pixels.fill(QColor::fromRgba(color));
  return PixelImage(pixels);
}

/// `image` with `tiles` laid over it, each replacing the pixels under it.
PixelImage withTiles(const PixelImage& image, const std::vector<BrushPatch>& tiles) {
  QImage pixels = image.image().copy();
  for (const BrushPatch& tile : tiles) {
    const QImage from = tile.image.image().convertToFormat(pixels.format());
    for (int y = 0; y < tile.rect.height(); ++y)
      for (int x = 0; x < tile.rect.width(); ++x)
        pixels.setPixel(tile.rect.x() + x, tile.rect.y() + y, from.pixel(x, y));
  }
  return PixelImage(pixels);
}

/// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

/// A stroke painting `layer` (its pixels, or its mask with `onMask`) over
/// the layer's own grid, placed as what it paints.
std::shared_ptr<BrushStroke> strokeOver(const ImageLayer& layer, QSize grid, bool onMask) {
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = layer;
  stroke->isMask = onMask;
  stroke->width = grid.width();
  stroke->height = grid.height();
  stroke->sourceRect = QRect(QPoint(0, 0), grid);
  stroke->paintTransform =
      onMask && layer.mask && layer.mask->placement ? *layer.mask->placement : layer.transform;
  return stroke;
}

/// Hands `stroke` to the canvas and lays `painted` into it one tile after
/// the other, as a brush paints them, with a frame after each.
void paintLive(EditorSession& session, ShownCanvas& shown,
               const std::shared_ptr<BrushStroke>& stroke, const std::vector<BrushPatch>& painted) {
  session.paint().brushStroke = stroke;
  for (const BrushPatch& tile : painted) {
    stroke->tiles.emplace(std::int64_t(stroke->tiles.size()),
                          BrushStroke::Tile{tile.rect, {}, tile.image, {}});
    session.viewport().refreshCanvasPreview();
    shown.frame();
  }
}

/// Ends a mask stroke as its commit does: the second layer's mask becomes
/// `painted`.
void commitMask(EditorSession& session, const PixelImage& painted) {
  CanvasDocument committed = *session.document();
  committed.layers.edit(1).mask->asset = {painted, painted, QStringLiteral("Layer Mask"), nullptr,
                                          std::nullopt};
  session.paint().brushStroke.reset();
  session.setDocument(committed);
}

constexpr QRect smallLayerRect(301, 199, 600, 400);
constexpr QSize smallLayerPage(1200, 800);

/// A 1,200 × 800 document whose white paper holds a 600 × 400 layer set off
/// whole blocks (a ramp of colours and alphas), with a ramp mask when
/// `masked` (of `maskSize` pixels stretched over the layer, when given),
/// with its pixels kept as a snapshot of an earlier stroke when `snapshot`,
/// turned `rotation` degrees about its centre.
CanvasDocument smallLayerDocument(bool masked, bool snapshot, QSize maskSize = {},
                                  double rotation = 0,
                                  std::optional<AdjustmentKind> above = std::nullopt) {
  const QRect& rect = smallLayerRect;
  ImageLayer layer = layerOf("painted", rect, blue);
  layer.transform.rotation = rotation;
  layer.asset = assetOf(rect.width(), rect.height(), [](int x, int y) {
    const int alpha = 120 + (x + 2 * y) % 136;
    return qRgba((x * 5 % 256) * alpha / 255, (y * 3 % 256) * alpha / 255, alpha / 2, alpha);
  });
  if (snapshot) {
    const QRect source(QPoint(0, 0), rect.size());
    layer.asset = makeSnapshotAsset(
        RasterSnapshot::build(
            *layer.asset,
            {{QRect(540, 160, 60, 60),
              filledTile({60, 60}, green, QImage::Format_RGBA8888_Premultiplied)}},
            false, source, source, 0),
        QStringLiteral("Picture"));
  }
  if (masked) {
    // Its thumbnail made as a committed mask's is, so that the grey it has
    // beyond its pixels stays that of the mask the stroke commits.
    LayerMask mask = rampMask(maskSize.isEmpty() ? rect.size() : maskSize);
    const QRect source(QPoint(0, 0), maskSize.isEmpty() ? rect.size() : maskSize);
    mask.asset = makeSnapshotAsset(RasterSnapshot::build(mask.asset, {}, true, source, source, 1),
                                   QStringLiteral("Layer Mask"));
    layer.mask = mask;
  }
  const ImageLayer paper = layerOf("paper", QRect(QPoint(0, 0), smallLayerPage), 0xffffffff);
  if (!above)
    return documentOf(smallLayerPage.width(), smallLayerPage.height(), {paper, layer});
  ImageLayer adjustment = layerOf("adjustment", QRect(QPoint(0, 0), smallLayerPage), 0);
  adjustment.asset.reset();
  adjustment.adjustment = LayerAdjustment();
  adjustment.adjustment->kind = *above;
  if (*above == AdjustmentKind::curves) {
    CurvesSettings curves;
    curves.channels[0] = {{0, 0}, {120, 170}, {255, 255}};
    adjustment.adjustment->curves = curves;
  } else if (*above == AdjustmentKind::gaussianBlur) {
    adjustment.adjustment->blurRadius = 12;
  }
  return documentOf(smallLayerPage.width(), smallLayerPage.height(), {paper, layer, adjustment});
}

/// Chooses the brush (a soft, half-transparent red tip) on the second
/// layer, on its mask with `onMask`.
void chooseBrush(EditorSession& session, bool onMask) {
  const QUuid id = session.document()->layers[1].id;
  session.layerSelection().setActiveLayerID(id);
  session.layerSelection().setSelectedLayerIDs({id});
  session.layerSelection().setMaskSelected(onMask);
  session.toolSettings().setTool(NavigationTool::brush);
  BrushSettings brush = session.toolSettings().brushSettings();
  brush.diameter = 30;
  brush.hardness = 0.3;
  brush.opacity = 0.8;
  brush.red = 0.9;
  brush.green = brush.blue = 0.1;
  brush.smoothing = 0;
  session.toolSettings().setBrushSettings(brush);
}

/// `document` with the running stroke committed as the brush's release
/// commits it: the layer's pixels (or its mask) and placement.
CanvasDocument committedNow(const CanvasDocument& document, const BrushStroke& stroke) {
  const BrushStroke::CommitResult result = stroke.commit();
  CanvasDocument committed = document;
  ImageLayer& layer = committed.layers.edit(1);
  if (stroke.isMask) {
    layer.mask->asset = result.asset;
    if (result.bounds != stroke.sourceRect)
      layer.mask->placement = result.placement;
  } else {
    layer.asset = result.asset;
    layer.transform = result.placement;
  }
  return committed;
}

/// How a canvas shows the second layer of a document while a brush paints it.
struct SmallLayerStroke {
  const char* name;
  /// The zoom; 0 for the document fitted to the view.
  double zoom;
  bool onMask = false;
  bool maskAlone = false;
  bool snapshot = false;
  /// The mask's own pixel size, stretched over the layer; none for the layer's.
  QSize maskSize = {};
  /// Where the stroke starts; none for inside the layer (a mask's stroke) or
  /// across its right edge (the layer's).
  std::optional<double> strokeLeft = std::nullopt;
  /// The layer's turn by its transform, in degrees.
  double rotation = 0;
  /// An adjustment layer above the painted one, over the whole page.
  std::optional<AdjustmentKind> above = std::nullopt;
};

/// Paints `run` with the real brush from inside the layer out across its
/// right edge and along beyond it (a mask within the layer), and checks the canvas at three points
/// of the stroke against a canvas showing the document with the stroke so far committed, and after
/// the release against the committed document.
void checkSmallLayerStroke(const SmallLayerStroke& run) {
  const CanvasDocument document =
      smallLayerDocument(run.onMask, run.snapshot, run.maskSize, run.rotation, run.above);
  const std::uint64_t wholeDrawings = maskStrokeWholeDrawings();
  const std::uint64_t windows = TiledLayerRenderer::maskWindowCount();
  int frames = 0;
  EditorSession session;
  session.setDocument(document);
  chooseBrush(session, run.onMask);
  session.layerSelection().setViewsMaskAlone(run.maskAlone);
  const QSize viewSize(240, 180);
  ShownCanvas shown(session, viewSize);
  const auto zoomed = [&](EditorSession& at) {
    if (run.zoom > 0)
      at.viewport().setZoom(run.zoom);
    else
      at.viewport().zoomToFit();
  };
  zoomed(session);
  const QImage before = shown.frame();

  // A mask's stroke stays within the brush's tiles that lie on the layer.
  const double left = run.strokeLeft.value_or(run.onMask ? 560 : 820);
  std::vector<QPointF> points;
  for (int i = 0; i <= 24; ++i)
    points.push_back(QPointF(left + 6.0 * i, 370 + (i < 12 ? 2.0 * i : 24 + 0.5 * (i - 12))));
  const std::set<int> checked = {4, 13, 24};
  for (int i = 0; i < int(points.size()); ++i) {
    if (i == 0)
      session.paint().beginStroke(points[0], std::nullopt);
    else
      session.paint().continueStroke(points[std::size_t(i)], std::nullopt);
    session.viewport().refreshCanvasPreview();
    const QImage live = shown.frame();
    ++frames;
    if (!checked.contains(i))
      continue;
    SCOPED_TRACE(i);
    const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke;
    ASSERT_TRUE(stroke);
    ASSERT_EQ(stroke->isMask, run.onMask);
    const QSize grid(stroke->width, stroke->height);
    if (!run.onMask) {
      if (run.rotation == 0)
        ASSERT_EQ(grid, smallLayerPage) << "the brush grows its grid to the canvas";
      else
        ASSERT_NE(stroke->sourceRect, QRect(QPoint(0, 0), grid)) << "the grid reaches the canvas";
    }
    if (!run.maskAlone) {
      // The frame was drawn in pieces over the reduced copies of the layer
      // (or its mask): the tiled drawing takes the stroke as the canvas
      // hands it over, so the canvas never lays out the stroke's pixels at
      // full resolution.
      const double zoom = session.viewport().viewport().zoom;
      QImage page(int(std::ceil(smallLayerPage.width() * zoom)),
                  int(std::ceil(smallLayerPage.height() * zoom)),
                  QImage::Format_RGBA8888_Premultiplied);
      page.fill(Qt::transparent);
      DrawingContext context(page, QTransform::fromScale(zoom, zoom));
      if (run.onMask) {
        // The brush's mask grid covers the canvas; a mask that follows its
        // layer is drawn on the layer's own grid.
        std::vector<BrushPatch> tiles = stroke->displayTiles();
        for (BrushPatch& tile : tiles)
          tile.rect.translate(-stroke->sourceRect.topLeft());
        const QRect own(QPoint(0, 0), stroke->sourceRect.size());
        EXPECT_TRUE(TiledLayerRenderer::drawMaskStroke(
            context, own.size(), tiles, stroke->layer.mask->asset.image, own,
            document.layers[1].transform, stroke->maskBackgroundByte(), [](DrawingContext&) {}))
            << "drawn in pieces";
      } else {
        const ImportedImage& stored = *stroke->layer.asset;
        EXPECT_TRUE(TiledLayerRenderer::drawLayer(
            context, grid, stroke->displayTiles(), stored.image, stored.raster, stroke->sourceRect,
            stroke->paintTransform, BlendKernelMode::normal, PixelImage(), 0, 1))
            << "drawn in pieces";
      }
    }
    const CanvasDocument committed = committedNow(document, *stroke);
    if (run.maskAlone) {
      // The mask alone as the canvas draws it during the stroke, beside the
      // committed mask alone: the view settles a still picture into an
      // exact render, which a stroke's frames never wait for.
      const double zoom = session.viewport().viewport().zoom;
      const QRect zoomedPage(0, 0, int(std::ceil(smallLayerPage.width() * zoom)),
                             int(std::ceil(smallLayerPage.height() * zoom)));
      const CanvasDrafts drafts = CanvasDrafts::of(session);
      const QImage painting =
          drawMaskAloneRegion(*session.document(), session.document()->layers[1], zoomedPage, zoom,
                              CompositeDisplay(), &drafts);
      const QImage mask = drawMaskAloneRegion(committed, committed.layers[1], zoomedPage, zoom,
                                              CompositeDisplay(), nullptr);
      ASSERT_FALSE(painting.isNull());
      ASSERT_FALSE(mask.isNull());
      EXPECT_GT(
          largestDifference(painting, drawMaskAloneRegion(document, document.layers[1], zoomedPage,
                                                          zoom, CompositeDisplay(), nullptr)),
          0)
          << "the paint is in view";
      EXPECT_LE(largestDifference(painting, mask), 1);
      continue;
    }
    EditorSession expected;
    expected.setDocument(committed);
    chooseBrush(expected, run.onMask);
    ShownCanvas expectedShown(expected, viewSize);
    zoomed(expected);
    EXPECT_LE(largestDifference(live, expectedShown.frame()), 1);
  }
  if (run.snapshot) {
    const ImportedImage& stored = *document.layers[1].asset;
    EXPECT_FALSE(stored.image.isMaterialized() || stored.raster->isMaterialized())
        << "the layer is drawn from its snapshot, never from its whole picture";
  }
  if (run.onMask) {
    EXPECT_EQ(maskStrokeWholeDrawings(), wholeDrawings)
        << "the mask is drawn in pieces around the dabs, never through its whole visible part";
    EXPECT_LT(TiledLayerRenderer::maskWindowCount() - windows, std::uint64_t(frames))
        << "windows of the committed mask are laid out again only when its frame grows";
  }
  ASSERT_TRUE(session.paint().endStroke());
  ASSERT_FALSE(session.paint().brushStroke);
  session.viewport().refreshCanvasPreview();
  const QImage after = shown.frame();
  EXPECT_GT(largestDifference(before, after), 0) << "the paint is in view";
  // The canvas left by the stroke shows what one drawing the committed
  // document afresh shows.
  EditorSession fresh;
  fresh.setDocument(*session.document());
  chooseBrush(fresh, run.onMask);
  fresh.layerSelection().setViewsMaskAlone(run.maskAlone);
  ShownCanvas freshShown(fresh, viewSize);
  zoomed(fresh);
  EXPECT_LE(largestDifference(after, freshShown.frame()), 1) << "after the release";
}

} // namespace

TEST(CanvasLiveStrokeTest, AStrokeOnALayerSmallerThanTheCanvasShowsTheCommittedLayer) {
  // The brush grows its grid to the canvas; below half size the canvas
  // draws the layer framed as the commit will frame it, the paint's cells
  // halved apart, also where the paint reaches past the layer: the pixels
  // are those of the committed layer, at every point of the stroke.
  // Turned by its transform, the layer is framed and halved as the commit
  // frames it too, and the cells reach the device pixels the committed
  // layer reaches around its frame. Under an adjustment layer, what the
  // changed cells reach through it is composited again.
  const SmallLayerStroke cases[] = {
      {"at fit", 0},
      {"a quarter", 0.25},
      {"at fit, kept as a snapshot", 0, false, false, true},
      {"a quarter, kept as a snapshot", 0.25, false, false, true},
      {"turned, at fit", 0, false, false, false, {}, std::nullopt, 30},
      {"turned, a quarter, kept as a snapshot", 0.25, false, false, true, {}, std::nullopt, 30},
      {.name = "under Curves, at fit", .zoom = 0, .above = AdjustmentKind::curves},
      {.name = "under a blur, a quarter", .zoom = 0.25, .above = AdjustmentKind::gaussianBlur}};
  for (const SmallLayerStroke& c : cases) {
    SCOPED_TRACE(c.name);
    checkSmallLayerStroke(c);
  }
}

/// A 4,000 × 3,000 picture (bands of colours and alphas) scaled down to
/// 500 × 375 on a 2,400 × 1,800 page of white paper: the brush's grid, the
/// canvas in the picture's own pixels, holds 276 megapixels.
CanvasDocument scaledPictureDocument(bool shadowed) {
  constexpr QSize pixels(4000, 3000);
  QImage picture(pixels, QImage::Format_RGBA8888_Premultiplied);
  std::vector<std::uint32_t> row(std::size_t(pixels.width()));
  for (int y = 0; y < pixels.height(); ++y) {
    if (y % 64 == 0)
      for (int x = 0; x < pixels.width(); ++x) {
        const std::uint32_t alpha = 110 + std::uint32_t(x / 50 + y / 40) % 146;
        row[std::size_t(x)] = (std::uint32_t(x * 255 / pixels.width()) * alpha / 255) |
                              (std::uint32_t(y * 255 / pixels.height()) * alpha / 255) << 8 |
                              (alpha / 3) << 16 | alpha << 24;
      }
    std::memcpy(picture.scanLine(y), row.data(), row.size() * 4);
  }
  ImageLayer layer = pixelLayer("picture", std::nullopt, 1000, 700, 500, 375);
  layer.asset = ImportedImage{PixelImage(picture), PixelImage(picture), QStringLiteral("Picture"),
                              nullptr, std::nullopt};
  if (shadowed) {
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, 120, 40, 24, 0, 0, 0, 0.7};
    layer.effects = effects;
  }
  const ImageLayer paper = layerOf("paper", QRect(0, 0, 2400, 1800), 0xffffffff);
  return documentOf(2400, 1800, {paper, layer});
}

TEST(CanvasLiveStrokeTest, AStrokesFirstFrameShowsTheCommittedLayerAndRedrawsAroundItsDab) {
  // The brush's first dab on a layer covering the canvas: the canvas shows
  // what it shows for the dab committed, outside the dab to the pixel, and
  // where the layer is drawn before the stroke as its strokes draw it, only
  // the part around the dab is composited again; at a quarter or an eighth
  // the whole layer is drawn again. Away from the dab the committed layer
  // shows as the layer did before the stroke, at every zoom and offset.
  struct Case {
    const char* name;
    /// The zoom; 0 for the document fitted to the view.
    double zoom;
    /// The layer's pixels are kept as a snapshot of an earlier stroke.
    bool snapshot = false;
    /// The layer reaches past the canvas, its corner moved off whole
    /// reduced pixels.
    bool offLattice = false;
    /// Only the part around the dab is composited again.
    bool aroundTheDabAlone = true;
  };
  const Case cases[] = {{"at fit", 0},
                        {"a third", 1.0 / 3},
                        {"three tenths", 0.3},
                        {"two thirds", 2.0 / 3},
                        {"100 %", 1},
                        {"150 %", 1.5},
                        {"a quarter", 0.25, false, false, false},
                        {"just over a quarter", 0.26, false, false, false},
                        {"a third, kept as a snapshot", 1.0 / 3, true},
                        {"a quarter, kept as a snapshot", 0.25, true, false, false},
                        {"a third, off the reduced pixels", 1.0 / 3, false, true},
                        {"a quarter, off the reduced pixels", 0.25, false, true, false},
                        {"an eighth, off the reduced pixels", 0.125, false, true, false}};
  const QSize viewSize(480, 360);
  const QPointF dab(561, 373);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect layerRect = c.offLattice ? QRect(QPoint(-3, -1), smallLayerPage + QSize(6, 3))
                                         : QRect(QPoint(), smallLayerPage);
    const QRect source(QPoint(0, 0), layerRect.size());
    ImageLayer layer = layerOf("painted", layerRect, blue);
    const ImportedImage pixels = assetOf(source.width(), source.height(), [](int x, int y) {
      const int alpha = 120 + (x + 2 * y) % 136;
      return qRgba((x * 5 % 256) * alpha / 255, (y * 3 % 256) * alpha / 255, alpha / 2, alpha);
    });
    layer.asset = pixels;
    if (c.snapshot)
      layer.asset = makeSnapshotAsset(
          RasterSnapshot::build(
              pixels,
              {{QRect(540, 160, 60, 60),
                filledTile({60, 60}, green, QImage::Format_RGBA8888_Premultiplied)}},
              false, source, source, 0),
          QStringLiteral("Picture"));
    const ImageLayer paper = layerOf("paper", QRect(QPoint(0, 0), smallLayerPage), 0xffffffff);
    const CanvasDocument document =
        documentOf(smallLayerPage.width(), smallLayerPage.height(), {paper, layer});
    const auto zoomed = [&](EditorSession& at) {
      if (c.zoom > 0)
        at.viewport().setZoom(c.zoom);
      else
        at.viewport().zoomToFit();
    };
    EditorSession session;
    session.setDocument(document);
    chooseBrush(session, false);
    ShownCanvas shown(session, viewSize);
    zoomed(session);
    const QImage before = shown.frame();
    shown.view.takeComposedArea();

    // The press, as the brush tool makes it.
    session.paint().beginStroke(dab, std::nullopt);
    session.viewport().refreshCanvasPreview();
    const QImage live = shown.frame();
    const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke;
    ASSERT_TRUE(stroke);
    ASSERT_FALSE(stroke->tiles.empty());
    ASSERT_EQ(stroke->sourceRect, QRect(0, 0, stroke->width, stroke->height))
        << "the brush paints on the layer's own grid";
    const double zoom = session.viewport().viewport().zoom;
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    const QRect picture = QRect(origin, QSize(int(std::ceil(smallLayerPage.width() * zoom)),
                                              int(std::ceil(smallLayerPage.height() * zoom)))) &
                          QRect(QPoint(), viewSize);
    const QRect composed = shown.view.takeComposedArea().boundingRect();

    EditorSession expected;
    expected.setDocument(committedNow(document, *stroke));
    chooseBrush(expected, false);
    ShownCanvas expectedShown(expected, viewSize);
    zoomed(expected);
    const QImage committed = expectedShown.frame();
    // The device pixels the dab's tiles reach, and a pixel more.
    QRectF painted;
    for (const BrushPatch& tile : stroke->displayTiles())
      painted |= QRectF(tile.rect.translated(layerRect.topLeft()));
    const QRect dabPixels =
        QRectF(origin.x() + painted.x() * zoom - 2, origin.y() + painted.y() * zoom - 2,
               painted.width() * zoom + 4, painted.height() * zoom + 4)
            .toAlignedRect();
    if (c.aroundTheDabAlone) {
      // The tiles the dab painted, zoomed, and the reach of their resampling.
      const QRect around = QRectF(painted.x() * zoom - 48, painted.y() * zoom - 48,
                                  painted.width() * zoom + 96, painted.height() * zoom + 96)
                               .toAlignedRect();
      EXPECT_TRUE(around.contains(composed))
          << "the first frame composites the part around the dab, not the picture: "
          << composed.width() << " × " << composed.height() << " at " << composed.x() << ", "
          << composed.y();
    }
    int outside = 0, changed = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
      for (int x = picture.left(); x <= picture.right(); ++x)
        if (!dabPixels.contains(x, y)) {
          outside += live.pixel(x, y) != committed.pixel(x, y);
          changed += before.pixel(x, y) != committed.pixel(x, y);
        }
    EXPECT_EQ(outside, 0) << "pixels away from the dab unlike the committed layer";
    EXPECT_EQ(changed, 0) << "pixels away from the dab changed by the commit";
    EXPECT_LE(largestDifference(live.copy(picture), committed.copy(picture)), 1);
    EXPECT_GT(largestDifference(before.copy(dabPixels), live.copy(dabPixels)), 0)
        << "the dab is shown";
    session.paint().cancelStroke();
  }
}

TEST(CanvasLiveStrokeTest, AStrokesFirstFrameOnALargeLayerWithEffectsRedrawsAroundItsDab) {
  // While the live surface of a large layer with a drop shadow awaits its
  // whole render, the first frame shows the part the dab reaches from it
  // and the effects preview elsewhere, as before the stroke: only the part
  // around the dab is composited again, and the rest of the picture stays
  // as it was shown; so too for a picture scaled down on a larger canvas,
  // whose brush grid is the canvas in the picture's pixels.
  struct Case {
    const char* name;
    /// The zoom; 0 for the document fitted to the view.
    double zoom;
    /// The document's size, and where the layer's pixels lie on it.
    QSize page;
    QRect placed;
  };
  const QSize pixelSize(2100, 2000);
  const QRect whole(QPoint(), pixelSize);
  const Case cases[] = {
      {"at fit", 0, pixelSize, whole},
      {"a third", 1.0 / 3, pixelSize, whole},
      {"100 %", 1, pixelSize, whole},
      {"scaled down on a larger canvas, at fit", 0, {1600, 1200}, QRect(500, 350, 525, 500)}};
  const QSize viewSize(480, 360);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = layerOf("shadowed", c.placed, blue);
    layer.asset = assetOf(pixelSize.width(), pixelSize.height(), [](int x, int y) {
      const int alpha = (x / 40 + y / 40) % 3 == 0 ? 0 : 120 + (x + 2 * y) % 136;
      return qRgba((x * 5 % 256) * alpha / 255, (y * 3 % 256) * alpha / 255, alpha / 2, alpha);
    });
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, 90, 10, 4, 0, 0, 0, 0.8};
    layer.effects = effects;
    const ImageLayer paper = layerOf("paper", QRect(QPoint(), c.page), 0xffffffff);
    EditorSession session;
    session.setDocument(documentOf(c.page.width(), c.page.height(), {paper, layer}));
    chooseBrush(session, false);
    ShownCanvas shown(session, viewSize);
    if (c.zoom > 0)
      session.viewport().setZoom(c.zoom);
    else
      session.viewport().zoomToFit();
    shown.frame();
    // The layer is shown with its effects preview before the stroke, as a
    // user sees it.
    const EffectsPreviewCache& previews = session.effects().effectsPreviews();
    ASSERT_TRUE(waitUntil([&] { return previews.cachedResult(layer.id).has_value(); }));
    const QImage before = shown.frame();
    shown.view.takeComposedArea();
    const double zoom = session.viewport().viewport().zoom;
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    const QRect visible = QRectF(-origin.x() / zoom, -origin.y() / zoom, viewSize.width() / zoom,
                                 viewSize.height() / zoom)
                              .toAlignedRect() &
                          c.placed;
    ASSERT_FALSE(visible.isEmpty());

    session.paint().beginStroke(QPointF(visible.center()), std::nullopt);
    session.viewport().refreshCanvasPreview();
    const QImage live = shown.frame();
    const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke;
    ASSERT_TRUE(stroke);
    const LayerEffectsSurface* surface = shown.view.liveStrokeSurface().surface();
    ASSERT_TRUE(surface);
    ASSERT_FALSE(surface->isComplete()) << "the whole render is made apart";
    // The part the surface holds, in document pixels.
    const QRectF exact =
        layerPlacementTransform(stroke->paintTransform, stroke->width, stroke->height)
            .mapRect(QRectF(surface->exactArea()));
    const QRect composed = shown.view.takeComposedArea().boundingRect();
    const QRect around = QRectF(exact.x() * zoom - 48, exact.y() * zoom - 48,
                                exact.width() * zoom + 96, exact.height() * zoom + 96)
                             .toAlignedRect();
    EXPECT_TRUE(around.contains(composed))
        << "the first frame composites the part around the dab, not the picture: "
        << composed.width() << " × " << composed.height() << " at " << composed.x() << ", "
        << composed.y();
    const QRect exactPixels =
        QRectF(origin.x() + exact.x() * zoom - 2, origin.y() + exact.y() * zoom - 2,
               exact.width() * zoom + 4, exact.height() * zoom + 4)
            .toAlignedRect();
    int changedOutside = 0;
    for (int y = 0; y < viewSize.height(); ++y)
      for (int x = 0; x < viewSize.width(); ++x)
        if (!exactPixels.contains(x, y) && live.pixel(x, y) != before.pixel(x, y))
          ++changedOutside;
    EXPECT_EQ(changedOutside, 0) << "pixels away from the dab changed";
    const QRect dabPixels = exactPixels & QRect(QPoint(), viewSize);
    EXPECT_GT(largestDifference(before.copy(dabPixels), live.copy(dabPixels)), 0)
        << "the dab is shown";
    session.paint().cancelStroke();
    canvasWorkPool().waitForDone();
  }
}

TEST(CanvasLiveStrokeTest, AStrokeOnAPictureScaledDownOnAMidSizeCanvasShowsTheCommittedLayer) {
  // The brush's grid is far beyond the size of an image, but the canvas never
  // lays it out: the layer is drawn in pieces around the dabs, and its drop
  // shadow from a live picture of the pixels the commit keeps. At fit, from
  // inside the picture out across its right edge, each frame checked shows
  // what the composite of the stroke so far committed shows.
  struct Case {
    const char* name;
    bool shadowed;
  };
  const Case cases[] = {{"plain", false}, {"with a drop shadow", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasDocument document = scaledPictureDocument(c.shadowed);
    const std::uint64_t wholeDrawings = pixelStrokeWholeDrawings();
    EditorSession session;
    session.setDocument(document);
    chooseBrush(session, false);
    BrushSettings brush = session.toolSettings().brushSettings();
    brush.diameter = 20;
    session.toolSettings().setBrushSettings(brush);
    ShownCanvas shown(session, {480, 360});
    session.viewport().zoomToFit();
    const QImage before = shown.frame();
    const double zoom = session.viewport().viewport().zoom;
    const QSize seen(int(2400 * zoom), int(1800 * zoom));
    // The committed composite of the page, as the view shows it.
    const auto composite = [&](const CanvasDocument& committed) {
      return drawViewRegion(committed, QRect(QPoint(0, 0), seen), zoom)
          .convertToFormat(QImage::Format_ARGB32);
    };

    // Across the picture's right edge and on beyond it.
    const std::set<int> checked = {1, 2};
    for (int i = 0; i <= 2; ++i) {
      const QPointF at(1480 + 20.0 * i, 880 + 6.0 * i);
      if (i == 0)
        session.paint().beginStroke(at, std::nullopt);
      else
        session.paint().continueStroke(at, std::nullopt);
      session.viewport().refreshCanvasPreview();
      const QImage live = shown.frame();
      if (!checked.contains(i))
        continue;
      SCOPED_TRACE(i);
      const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke;
      ASSERT_TRUE(stroke);
      ASSERT_EQ(QSize(stroke->width, stroke->height), QSize(19200, 14400))
          << "the grid is the canvas in the picture's pixels";
      // The page's corner pixels are partly backdrop on the view.
      const QRect inside(QPoint(3, 3), seen - QSize(6, 6));
      const QPoint origin = shown.view.documentOriginInDevicePixels();
      EXPECT_LE(largestDifference(live.copy(inside.translated(origin)),
                                  composite(committedNow(document, *stroke)).copy(inside)),
                1);
    }
    EXPECT_EQ(pixelStrokeWholeDrawings(), wholeDrawings)
        << "the stroke is drawn in pieces, never through its grid's full-resolution pixels";

    ASSERT_TRUE(session.paint().endStroke());
    session.viewport().refreshCanvasPreview();
    const QImage after = shown.frame();
    EXPECT_GT(largestDifference(before, after), 0) << "the paint is in view";
    const ImageLayer& painted = session.document()->layers[1];
    ASSERT_TRUE(painted.asset);
    EXPECT_GT(painted.asset->image.width(), 4000) << "the paint reaches past the picture";
    if (c.shadowed) {
      // The live picture handed to the effects previews covers the layer's
      // new pixels and the shadow's margin, not the grid.
      const std::optional<EffectsPreviewCache::Result> preview =
          session.effects().effectsPreviews().cachedResult(painted.id);
      ASSERT_TRUE(preview);
      const int margin = int(LayerEffectsRenderer::margin(*painted.effects));
      EXPECT_EQ(QSize(preview->image.width(), preview->image.height()),
                QSize(painted.asset->image.width() + 2 * margin,
                      painted.asset->image.height() + 2 * margin));
    }
  }
}

TEST(CanvasLiveStrokeTest, AMaskStrokeOnALayerSmallerThanTheCanvasShowsTheCommittedMask) {
  // Painting the mask of that layer, through the composite and with the
  // mask viewed alone, and of the layer turned: the pixels are those of the committed mask.
  // A mask smaller than its layer is stretched over it, and the commit
  // lays it out 1 : 1 (each pixel taking the stored one under its centre);
  // a stroke going past the mask's rectangle grows the committed mask by
  // the brush's tiles, halved from its new corner.
  constexpr QSize stretched(450, 310);
  const SmallLayerStroke cases[] = {
      {"at fit", 0, true},
      {"a quarter", 0.25, true},
      {"viewed alone, at fit", 0, true, true},
      {"viewed alone, a quarter", 0.25, true, true},
      {"stretched, a quarter", 0.25, true, false, false, stretched},
      {"stretched, 100 %", 1, true, false, false, stretched},
      {"past the left edge, viewed alone, a quarter", 0.25, true, true, false, {}, 250},
      {"turned, a quarter", 0.25, true, false, false, {}, std::nullopt, 30}};
  for (const SmallLayerStroke& c : cases) {
    SCOPED_TRACE(c.name);
    checkSmallLayerStroke(c);
  }
}

TEST(CanvasLiveStrokeTest, AStrokeOnALayerWithEffectsShowsTheCommittedCompositeDuringAndAfter) {
  struct Case {
    const char* name;
    bool masked;
    bool paintsMask;
    /// The mask lies by a placement of its own, moved by this much.
    QPointF maskOffset;
  };
  const Case cases[] = {
      {"pixels of an unmasked layer", false, false, {}},
      {"pixels of a masked layer", true, false, {}},
      {"the mask in the layer's grid", true, true, {}},
      {"a mask placed apart by whole pixels", true, true, {3, -2}},
      {"a mask placed apart by a fraction of a pixel", true, true, {2.5, -1.25}},
      {"pixels of a layer whose mask is placed apart by a fraction", true, false, {2.5, -1.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer layer = layerOf("shadowed", liveLayerRect, blue);
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, 90, 3, 1, 0, 0, 0, 0.8};
    effects.stroke = StrokeEffect{std::nullopt, 1, 1, 0, 0, 1, false};
    layer.effects = effects;
    if (c.masked) {
      LayerMask mask;
      mask.asset = bandedMask();
      if (!c.maskOffset.isNull())
        mask.placement =
            placement(liveLayerRect.x() + c.maskOffset.x(), liveLayerRect.y() + c.maskOffset.y(),
                      liveLayerRect.width(), liveLayerRect.height());
      layer.mask = mask;
    }
    const ImageLayer paper = layerOf("paper", {0, 0, 80, 60}, 0xffffffff);
    session.setDocument(documentOf(80, 60, {paper, layer}));
    ShownCanvas shown(session, {200, 150});
    session.viewport().setZoom(1);
    shown.frame();
    const QPoint origin = shown.view.documentOriginInDevicePixels();

    const auto stroke = strokeOver(layer, liveLayerRect.size(), c.paintsMask);
    const QImage::Format format =
        c.paintsMask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
    const std::vector<BrushPatch> painted = {
        {QRect(2, 3, 8, 8), filledTile({8, 8}, c.paintsMask ? 0xff000000 : green, format)},
        {QRect(26, 12, 6, 10), filledTile({6, 10}, c.paintsMask ? 0xffffffff : clear, format)}};
    session.paint().brushStroke = stroke;
    session.viewport().refreshCanvasPreview();
    shown.frame();
    paintLive(session, shown, stroke, painted);
    const QImage live = shown.frame().copy(QRect(origin, QSize(80, 60)));

    CanvasDocument committed = *session.document();
    ImageLayer& edited = committed.layers.edit(1);
    if (c.paintsMask) {
      const PixelImage mask = withTiles(layer.mask->asset.image, painted);
      edited.mask->asset = {mask, mask, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
    } else {
      const PixelImage pixels = withTiles(layer.asset->image, painted);
      edited.asset = ImportedImage{pixels, pixels, QStringLiteral("Picture"), nullptr, {}};
    }
    const QImage composite =
        drawLayerStack(committed, {0, 0, 80, 60}).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(composite.isNull());
    EXPECT_LE(largestDifference(live, composite), 1) << "during the stroke";

    // The painting tool installs the result and ends the stroke: the last
    // live picture stands in for the layer's preview at once.
    session.paint().brushStroke.reset();
    session.setDocument(committed);
    EXPECT_TRUE(session.effects().effectsPreviews().cachedResult(layer.id));
    const QImage after = shown.frame().copy(QRect(origin, QSize(80, 60)));
    EXPECT_LE(largestDifference(after, composite), 1) << "after it";
  }
}

TEST(CanvasLiveStrokeTest, APlainStrokeShownSmallShowsTheCommittedLayer) {
  // Below half size the canvas draws the stroke's layer from reduced copies
  // with the painted cells halved apart: the pixels are those the committed
  // layer shows, also where the layer sits off whole device pixels. A layer
  // turned by its transform is drawn so too, each device pixel taken from
  // the painted cell that holds its centre's preimage or from the rest.
  struct Case {
    const char* name;
    double zoom;
    double rotation = 0;
    /// The layer's pixels are kept as a snapshot of earlier strokes.
    bool snapshot = false;
  };
  const Case cases[] = {{"a quarter", 0.25},
                        {"an eighth", 0.125},
                        {"two fifths", 0.4},
                        {"turned, 100 %", 1, 30},
                        {"turned, half size", 0.5, 30},
                        {"turned, a quarter", 0.25, 30},
                        {"turned, an eighth", 0.125, 30},
                        {"turned, three tenths", 0.3, 30},
                        {"turned, 100 %, kept as a snapshot", 1, 30, true},
                        {"turned, a quarter, kept as a snapshot", 0.25, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turned, the layer lies inside a larger document, wholly in view.
    const bool turned = c.rotation != 0;
    const QRect layerRect = turned ? QRect(101, 93, 300, 220) : QRect(21, 13, 300, 220);
    const QSize page = turned ? QSize(500, 400) : QSize(340, 250);
    EditorSession session;
    ImageLayer layer = layerOf("painted", layerRect, blue);
    layer.transform.rotation = c.rotation;
    layer.asset = assetOf(layerRect.width(), layerRect.height(), [](int x, int y) {
      const int alpha = 80 + (x * 7 + y * 3) % 176;
      return qRgba((x * 5 % 256) * alpha / 255, (y * 9 % 256) * alpha / 255, alpha / 2, alpha);
    });
    if (c.snapshot) {
      const QRect source(QPoint(0, 0), layerRect.size());
      layer.asset = makeSnapshotAsset(
          RasterSnapshot::build(
              *layer.asset,
              {{QRect(5, 5, 30, 30),
                filledTile({30, 30}, green, QImage::Format_RGBA8888_Premultiplied)}},
              false, source, source, 0),
          QStringLiteral("Picture"));
    }
    const ImageLayer paper = layerOf("paper", QRect(QPoint(0, 0), page), 0xffffffff);
    session.setDocument(documentOf(page.width(), page.height(), {paper, layer}));
    ShownCanvas shown(session, turned ? QSize(520, 420) : QSize(200, 150));
    session.viewport().setZoom(c.zoom);
    shown.frame();
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    const QSize seen(int(std::ceil(page.width() * c.zoom)), int(std::ceil(page.height() * c.zoom)));

    const auto stroke = strokeOver(layer, layerRect.size(), false);
    const std::vector<BrushPatch> painted = {
        {QRect(40, 30, 64, 64), filledTile({64, 64}, 0x80402000, QImage::Format_RGBA8888)},
        {QRect(260, 190, 40, 30), filledTile({40, 30}, green, QImage::Format_RGBA8888)}};
    const QImage before = shown.frame().copy(QRect(origin, seen));
    paintLive(session, shown, stroke, painted);
    const QImage live = shown.frame().copy(QRect(origin, seen));
    if (c.snapshot)
      EXPECT_FALSE(layer.asset->image.isMaterialized())
          << "the layer is drawn from its snapshot, never from its full picture";

    // The stroke commits a snapshot of the layer's pixels and the tiles.
    CanvasDocument committed = *session.document();
    const QRect source(QPoint(0, 0), layerRect.size());
    committed.layers.edit(1).asset = makeSnapshotAsset(
        RasterSnapshot::build(*layer.asset, stroke->displayTiles(), false, source, source, 0),
        QStringLiteral("Picture"));
    session.paint().brushStroke.reset();
    session.setDocument(committed);
    const QImage after = shown.frame().copy(QRect(origin, seen));
    EXPECT_GT(largestDifference(before, after), 0) << "the paint is in view";
    // Turned, a piece and the whole are resampled by maps that differ by
    // their offset: their taps' weights may round a level apart.
    EXPECT_LE(largestDifference(live, after), turned ? 1 : 0);
  }
}

TEST(CanvasLiveStrokeTest, AMaskStrokeOnALayerWithoutEffectsShowsTheCommittedLayer) {
  // The canvas shows the layer through the stored mask away from the dabs
  // and through the painted cells near them, or, for a mask placed apart
  // and shown small or moved by a fraction of a pixel, through the painted
  // mask laid into the layer's grid: the pixels are those of the layer
  // through the committed mask, during the stroke and after it.
  struct Case {
    const char* name;
    double zoom;
    /// The mask lies by a placement of its own, moved by this much.
    QPointF maskOffset;
    /// The layer's pixels are kept as a snapshot of earlier strokes.
    bool snapshot = false;
    /// The layer (and its mask with it) is turned by its transform.
    double rotation = 0;
  };
  const Case cases[] = {
      {"the mask in the layer's grid", 1, {}},
      {"a mask placed apart by whole pixels", 1, {3, -2}},
      {"two thirds", 2.0 / 3, {}},
      {"a layer kept as a snapshot", 1, {}, true},
      {"a quarter", 0.25, {}},
      {"an eighth", 0.125, {}},
      {"three tenths", 0.3, {}},
      {"a quarter, the layer kept as a snapshot", 0.25, {}, true},
      {"a mask placed apart by whole pixels, a quarter", 0.25, {3, -2}},
      {"a mask placed apart by whole pixels, an eighth", 0.125, {3, -2}},
      {"a mask placed apart, a quarter, the layer kept as a snapshot", 0.25, {3, -2}, true},
      {"a mask placed apart by a fraction of a pixel, a quarter", 0.25, {2.5, -1.25}},
      {"a mask placed apart by a fraction of a pixel", 1, {2.5, -1.25}},
      {"a mask placed apart by a fraction of a pixel, two thirds", 2.0 / 3, {2.5, -1.25}},
      {"turned, 100 %", 1, {}, false, 30},
      {"turned, half size", 0.5, {}, false, 30},
      {"turned, a quarter", 0.25, {}, false, 30},
      {"turned, an eighth", 0.125, {}, false, 30},
      {"turned, three tenths", 0.3, {}, false, 30},
      {"turned, 100 %, the layer kept as a snapshot", 1, {}, true, 30},
      {"turned, a quarter, the layer kept as a snapshot", 0.25, {}, true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer layer = layerOf("masked", liveLayerRect, blue);
    layer.transform.rotation = c.rotation;
    layer.asset = assetOf(liveLayerRect.width(), liveLayerRect.height(),
                          [](int x, int y) { return qRgba(x * 6 % 256, y * 8 % 256, 90, 255); });
    if (c.snapshot) {
      const QRect source(QPoint(0, 0), liveLayerRect.size());
      layer.asset = makeSnapshotAsset(
          RasterSnapshot::build(
              *layer.asset,
              {{QRect(5, 5, 6, 6),
                filledTile({6, 6}, green, QImage::Format_RGBA8888_Premultiplied)}},
              false, source, source, 0),
          QStringLiteral("Picture"));
    }
    LayerMask mask;
    mask.asset = bandedMask();
    if (!c.maskOffset.isNull())
      mask.placement =
          placement(liveLayerRect.x() + c.maskOffset.x(), liveLayerRect.y() + c.maskOffset.y(),
                    liveLayerRect.width(), liveLayerRect.height());
    layer.mask = mask;
    const ImageLayer paper = layerOf("paper", {0, 0, 80, 60}, 0xffffffff);
    session.setDocument(documentOf(80, 60, {paper, layer}));
    ShownCanvas shown(session, {200, 150});
    session.viewport().setZoom(c.zoom);
    shown.frame();
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    const QSize seen(int(std::ceil(80 * c.zoom)), int(std::ceil(60 * c.zoom)));

    const auto stroke = strokeOver(layer, liveLayerRect.size(), true);
    const std::vector<BrushPatch> painted = {
        {QRect(2, 3, 8, 8), filledTile({8, 8}, 0xff000000, QImage::Format_Grayscale8)},
        {QRect(26, 12, 6, 10), filledTile({6, 10}, 0xff808080, QImage::Format_Grayscale8)}};
    paintLive(session, shown, stroke, painted);
    const QImage live = shown.frame().copy(QRect(origin, seen));
    if (c.snapshot)
      EXPECT_FALSE(layer.asset->image.isMaterialized())
          << "the layer is drawn from its snapshot, never from its full picture";

    commitMask(session, withTiles(layer.mask->asset.image, painted));
    const QImage after = shown.frame().copy(QRect(origin, seen));
    EXPECT_LE(largestDifference(live, after), 1);
  }
}

TEST(CanvasLiveStrokeTest, AMaskStrokeOnALargeLayerShownSmallShowsTheCommittedLayer) {
  // A layer larger than the view, shown below half size: the painted cells
  // are halved apart and the rest of the mask drawn from its reduced
  // copies; turned, each device pixel takes the cell that holds its
  // centre's preimage, or the rest. Either way the pixels are those of the
  // layer through the committed mask, including the cells along the mask's
  // odd edges and across the view's.
  struct Case {
    const char* name;
    double zoom;
    double rotation;
    /// The layer's pixels are kept as a snapshot of earlier strokes.
    bool snapshot = false;
  };
  const Case cases[] = {{"a quarter", 0.25, 0},
                        {"an eighth", 0.125, 0},
                        {"a quarter, the layer turned", 0.25, 30},
                        {"three tenths, the layer turned", 0.3, 30},
                        {"a quarter, the layer turned and kept as a snapshot", 0.25, 30, true}};
  const QRect layerRect(150, 100, 1001, 701);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer layer = layerOf("masked", layerRect, blue);
    layer.transform.rotation = c.rotation;
    layer.asset = assetOf(layerRect.width(), layerRect.height(),
                          [](int x, int y) { return qRgba(x * 6 % 256, y * 8 % 256, 90, 255); });
    if (c.snapshot) {
      const QRect source(QPoint(0, 0), layerRect.size());
      layer.asset =
          makeSnapshotAsset(RasterSnapshot::build(*layer.asset, {}, false, source, source, 0),
                            QStringLiteral("Picture"));
    }
    LayerMask mask = rampMask(layerRect.size());
    const PixelImage stored = mask.asset.image;
    layer.mask = mask;
    const ImageLayer paper = layerOf("paper", {0, 0, 2000, 1500}, 0xffffffff);
    session.setDocument(documentOf(2000, 1500, {paper, layer}));
    ShownCanvas shown(session, {200, 150});
    session.viewport().setZoom(c.zoom);
    const QImage before = shown.frame();

    const auto stroke = strokeOver(layer, layerRect.size(), true);
    // Across a cell border, on the mask's right and bottom edges, and
    // inside it.
    const std::vector<BrushPatch> painted = {
        {QRect(480, 300, 64, 90), filledTile({64, 90}, 0xff000000, QImage::Format_Grayscale8)},
        {QRect(960, 660, 41, 41), filledTile({41, 41}, 0xff202020, QImage::Format_Grayscale8)},
        {QRect(700, 500, 30, 30), filledTile({30, 30}, 0xffffffff, QImage::Format_Grayscale8)},
        {QRect(100, 120, 50, 40), filledTile({50, 40}, 0xff808080, QImage::Format_Grayscale8)}};
    paintLive(session, shown, stroke, painted);
    const QImage live = shown.frame();
    if (c.snapshot)
      EXPECT_FALSE(layer.asset->image.isMaterialized())
          << "the layer is drawn from its snapshot, never from its full picture";

    commitMask(session, withTiles(stored, painted));
    const QImage after = shown.frame();
    EXPECT_GT(largestDifference(before, after), 0) << "the paint is in view";
    EXPECT_LE(largestDifference(live, after), 1);
  }
}

TEST(CanvasLiveStrokeTest, AMaskStrokeOnAFolderOrAnAdjustmentLayerShowsTheCommittedComposite) {
  // The canvas keeps the mask being painted from frame to frame and writes
  // only the tiles each frame changed (one tile painted twice), laying out
  // again only what they reach when the mask lies apart from the layer:
  // the pixels are those of the committed mask, at every zoom, including
  // the cells along the mask's odd edges.
  struct Case {
    const char* name;
    bool folder;
    double zoom;
    /// The mask lies by a placement of its own, moved by this much.
    QPointF maskOffset;
  };
  const Case cases[] = {
      {"a folder at full size", true, 1, {}},
      {"a folder at half size", true, 0.5, {}},
      {"a folder at a quarter", true, 0.25, {}},
      {"a folder at an eighth", true, 0.125, {}},
      {"a folder at two thirds", true, 2.0 / 3, {}},
      {"an adjustment at full size", false, 1, {}},
      {"an adjustment at a quarter", false, 0.25, {}},
      {"an adjustment at three tenths", false, 0.3, {}},
      {"an adjustment, its mask apart by whole pixels", false, 1, {3, -2}},
      {"an adjustment at a quarter, its mask apart", false, 0.25, {3, -2}},
      {"an adjustment at two thirds, its mask apart by a fraction", false, 2.0 / 3, {2.5, -1.25}},
      {"an adjustment at an eighth, its mask apart by a fraction", false, 0.125, {2.5, -1.25}}};
  const QRect layerRect(40, 30, 501, 301);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerMask mask = rampMask(layerRect.size());
    const PixelImage stored = mask.asset.image;
    if (!c.maskOffset.isNull())
      mask.placement = placement(layerRect.x() + c.maskOffset.x(), layerRect.y() + c.maskOffset.y(),
                                 layerRect.width(), layerRect.height());
    ImageLayer paper = layerOf("paper", {0, 0, 600, 400}, 0xffffffff);
    paper.asset = assetOf(
        600, 400, [](int x, int y) { return qRgba(x * 3 % 256, y * 7 % 256, (x + y) % 256, 255); });
    ImageLayer masked;
    LayerList layers{paper};
    if (c.folder) {
      masked = folderLayer("folder");
      masked.transform =
          placement(layerRect.x(), layerRect.y(), layerRect.width(), layerRect.height());
      ImageLayer inside = layerOf("inside", layerRect, blue);
      inside.asset = assetOf(layerRect.width(), layerRect.height(),
                             [](int x, int y) { return qRgba(90, x * 6 % 256, y * 8 % 256, 255); });
      inside.parentID = masked.id;
      masked.mask = mask;
      layers.push_back(masked);
      layers.push_back(inside);
    } else {
      masked = pixelLayer("invert", std::nullopt, layerRect.x(), layerRect.y(), layerRect.width(),
                          layerRect.height());
      masked.asset.reset();
      LayerAdjustment adjustment;
      adjustment.kind = AdjustmentKind::invert;
      masked.adjustment = adjustment;
      masked.mask = mask;
      layers.push_back(masked);
    }
    EditorSession session;
    session.setDocument(documentOf(600, 400, layers));
    ShownCanvas shown(session, {320, 240});
    session.viewport().setZoom(c.zoom);
    const QImage before = shown.frame();

    const auto stroke = strokeOver(masked, layerRect.size(), true);
    // Inside the part seen at full size, across the mask's right and bottom
    // edges, and the first cell painted again.
    struct Painted {
      std::int64_t key;
      BrushPatch patch;
    };
    const std::vector<Painted> frames = {
        {0, {QRect(100, 60, 64, 90), filledTile({64, 90}, 0xff000000, QImage::Format_Grayscale8)}},
        {1, {QRect(20, 150, 41, 41), filledTile({41, 41}, 0xff202020, QImage::Format_Grayscale8)}},
        {2, {QRect(460, 260, 41, 41), filledTile({41, 41}, 0xffffffff, QImage::Format_Grayscale8)}},
        {3, {QRect(200, 10, 50, 40), filledTile({50, 40}, 0xff808080, QImage::Format_Grayscale8)}},
        {0, {QRect(100, 60, 64, 90), filledTile({64, 90}, 0xff404040, QImage::Format_Grayscale8)}}};
    session.paint().brushStroke = stroke;
    std::map<std::int64_t, BrushPatch> laid;
    for (const Painted& painted : frames) {
      stroke->tiles[painted.key] =
          BrushStroke::Tile{painted.patch.rect, {}, painted.patch.image, {}};
      laid[painted.key] = painted.patch;
      session.viewport().refreshCanvasPreview();
      shown.frame();
    }
    const QImage live = shown.frame();

    // The commit: the painted mask, laid into the layer's grid when it lay
    // apart.
    std::vector<BrushPatch> tiles;
    for (const auto& [key, patch] : laid)
      tiles.push_back(patch);
    PixelImage committedMask = withTiles(stored, tiles);
    CanvasDocument committed = *session.document();
    ImageLayer& edited = committed.layers.edit(1);
    if (mask.placement)
      committedMask =
          renderPlacedMask(committedMask, *mask.placement, edited.transform, layerRect.width(),
                           layerRect.height(), 255, DownsampleCache::shared());
    edited.mask->asset = {committedMask, committedMask, QStringLiteral("Layer Mask"), nullptr,
                          std::nullopt};
    edited.mask->placement.reset();
    session.paint().brushStroke.reset();
    session.setDocument(committed);
    const QImage after = shown.frame();
    EXPECT_GT(largestDifference(before, after), 0) << "the paint is in view";
    EXPECT_LE(largestDifference(live, after), 1);
  }
}

TEST(CanvasLiveStrokeTest, AMaskStrokeOnACanvasWideGridShowsTheCommittedLayer) {
  // A fill or a gradient paints a mask that follows its layer on a grid
  // grown to the canvas; its commit keeps the painted grid over the tiles
  // made, placed apart, and the canvas lays it into the layer's grid. The
  // canvas during the stroke draws the part over the layer, its cells
  // halved from the layer's corner: the pixels are those of the commit.
  struct Case {
    const char* name;
    double zoom;
  };
  const Case cases[] = {{"full size", 1},         {"half size", 0.5},   {"two thirds", 2.0 / 3},
                        {"three quarters", 0.75}, {"0.45", 0.45},       {"0.3", 0.3},
                        {"0.26", 0.26},           {"1.5", 1.5},         {"a quarter", 0.25},
                        {"an eighth", 0.125},     {"three tenths", 0.3}};
  const QRect layerRect(151, 99, 601, 401);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer layer = layerOf("masked", layerRect, blue);
    layer.asset = assetOf(layerRect.width(), layerRect.height(),
                          [](int x, int y) { return qRgba(x * 6 % 256, y * 8 % 256, 90, 255); });
    LayerMask mask = rampMask(layerRect.size());
    layer.mask = mask;
    const ImageLayer paper = layerOf("paper", {0, 0, 1000, 700}, 0xffffffff);
    session.setDocument(documentOf(1000, 700, {paper, layer}));
    ShownCanvas shown(session, {320, 240});
    session.viewport().setZoom(c.zoom);
    shown.frame();

    const auto stroke =
        std::make_shared<BrushStroke>(layer, true, BrushSettings{}, false, true, 1000, 700);
    ASSERT_EQ(stroke->sourceRect, layerRect) << "the grid is the canvas";
    // Across the layer's top-left corner, inside it, across its right edge
    // and beside it.
    const std::vector<BrushPatch> painted = {
        {QRect(0, 0, 256, 256), filledTile({256, 256}, 0xff000000, QImage::Format_Grayscale8)},
        {QRect(256, 256, 256, 256), filledTile({256, 256}, 0xff606060, QImage::Format_Grayscale8)},
        {QRect(512, 256, 256, 256), filledTile({256, 256}, 0xffd0d0d0, QImage::Format_Grayscale8)},
        {QRect(768, 0, 232, 256), filledTile({232, 256}, 0xff000000, QImage::Format_Grayscale8)}};
    QRect allocated = stroke->sourceRect;
    for (const BrushPatch& tile : painted)
      allocated |= tile.rect;
    stroke->allocatedBounds = allocated;
    paintLive(session, shown, stroke, painted);
    const QImage live = shown.frame();

    // The commit: the painted grid over the tiles and the layer, placed
    // apart from the layer.
    const BrushStroke::CommitResult result = stroke->commit();
    ASSERT_NE(result.bounds, stroke->sourceRect);
    CanvasDocument committed = *session.document();
    committed.layers.edit(1).mask->asset = result.asset;
    committed.layers.edit(1).mask->placement = result.placement;
    session.paint().brushStroke.reset();
    session.setDocument(committed);
    const QImage after = shown.frame();
    EXPECT_LE(largestDifference(live, after), 1);
  }
}

TEST(CanvasLiveStrokeTest, AMaskPlacedApartFollowsTheStrokeFrameByFrame) {
  // The canvas keeps the mask as painted laid into the layer's grid and lays
  // again only what each frame's dabs reach: after every frame the picture
  // is the layer through the mask committed with the dabs so far, also where
  // the mask is laid at the canvas's mask side, smaller than the layer, and
  // where a dab is painted over again, and where the stroke's grid reaches
  // beyond the stored mask (a brush's grid covers the canvas).
  struct Case {
    const char* name;
    QRect layerRect;
    double zoom;
    QPointF maskOffset;
    /// Where the stored mask lies in a grid larger by 7 × 5 pixels.
    QPoint inGrid;
  };
  const Case cases[] = {
      {"an eighth, moved by a fraction of a pixel", {21, 13, 300, 220}, 0.125, {2.5, -1.25}},
      {"a quarter, laid at the mask side", {10, 20, 2601, 161}, 0.25, {3, -2}},
      {"the whole size, laid at the mask side", {10, 20, 2601, 161}, 1, {2.5, -1.25}},
      {"a grid larger than the mask, a quarter", {21, 13, 300, 220}, 0.25, {2.5, -1.25}, {3, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect& rect = c.layerRect;
    const QSize documentSize(rect.right() + 20, rect.bottom() + 20);
    ImageLayer layer = layerOf("masked", rect, blue);
    layer.asset = assetOf(rect.width(), rect.height(),
                          [](int x, int y) { return qRgba(x * 6 % 256, y * 8 % 256, 90, 255); });
    LayerMask mask = rampMask(rect.size());
    const PixelImage stored = mask.asset.image;
    mask.placement = placement(rect.x() + c.maskOffset.x(), rect.y() + c.maskOffset.y(),
                               rect.width(), rect.height());
    layer.mask = mask;
    const ImageLayer paper = layerOf("paper", QRect(QPoint(0, 0), documentSize), 0xffffffff);
    const CanvasDocument document =
        documentOf(documentSize.width(), documentSize.height(), {paper, layer});
    EditorSession session;
    session.setDocument(document);
    ShownCanvas shown(session, {200, 150});
    session.viewport().setZoom(c.zoom);
    shown.frame();

    const auto stroke = strokeOver(layer, rect.size(), true);
    if (!c.inGrid.isNull()) {
      stroke->width += 7;
      stroke->height += 5;
      stroke->sourceRect.moveTopLeft(c.inGrid);
      stroke->paintTransform.origin -= QPointF(c.inGrid);
      stroke->paintTransform.size += QSizeF(7, 5);
    }
    session.paint().brushStroke = stroke;
    // Apart, touching, over the mask's right edge, and the first painted again.
    const std::vector<BrushPatch> painted = {
        {QRect(40, 30, 24, 20), filledTile({24, 20}, 0xff000000, QImage::Format_Grayscale8)},
        {QRect(60, 44, 16, 16), filledTile({16, 16}, 0xffffffff, QImage::Format_Grayscale8)},
        {QRect(rect.width() - 12, 100, 12, 30),
         filledTile({12, 30}, 0xff303030, QImage::Format_Grayscale8)},
        {QRect(40, 30, 24, 20), filledTile({24, 20}, 0xffa0a0a0, QImage::Format_Grayscale8)}};
    std::vector<BrushPatch> sofarTiles;
    for (std::size_t k = 0; k < painted.size(); ++k) {
      SCOPED_TRACE(k);
      const BrushPatch& tile = painted[k];
      // A dab painted over again replaces its tile, as the brush does.
      const std::int64_t key = k == 3 ? 0 : std::int64_t(k);
      stroke->tiles.insert_or_assign(
          key, BrushStroke::Tile{tile.rect.translated(c.inGrid), {}, tile.image, {}});
      if (k == 3)
        sofarTiles[0] = tile;
      else
        sofarTiles.push_back(tile);
      session.viewport().refreshCanvasPreview();
      const QImage live = shown.frame();

      CanvasDocument committed = document;
      const PixelImage sofar = withTiles(stored, sofarTiles);
      committed.layers.edit(1).mask->asset = {sofar, sofar, QStringLiteral("Layer Mask"), nullptr,
                                              std::nullopt};
      EditorSession expected;
      expected.setDocument(committed);
      ShownCanvas expectedShown(expected, {200, 150});
      expected.viewport().setZoom(c.zoom);
      EXPECT_LE(largestDifference(live, expectedShown.frame()), 1);
    }
  }
}

TEST(CanvasLiveStrokeTest, AMaskGrownPastItsStoredPixelsShowsWhatTheCommitLays) {
  // A stroke's grid covers more than the stored mask; a tile beyond it makes
  // the commit keep the whole grown rectangle, placed apart from the layer
  // (also for a mask that followed the layer) and laid into the layer's grid
  // at the canvas's mask side. After every frame, those that grow the mask
  // and those within it, the picture is the layer through what commit()
  // gives for the tiles so far.
  struct Case {
    const char* name;
    QRect layerRect;
    double zoom;
    /// None for a mask that follows the layer.
    std::optional<QPointF> maskOffset;
  };
  const Case cases[] = {
      {"placed apart, the whole size", {21, 13, 300, 220}, 1, QPointF(2.5, -1.25)},
      {"placed apart, a quarter", {21, 13, 300, 220}, 0.25, QPointF(3, -2)},
      {"placed apart, an eighth", {21, 13, 300, 220}, 0.125, QPointF(2.5, -1.25)},
      {"following a wide layer, the whole size", {10, 20, 2601, 161}, 1, std::nullopt},
      {"following a wide layer, a half", {10, 20, 2601, 161}, 0.5, std::nullopt},
      {"following a wide layer, a quarter", {10, 20, 2601, 161}, 0.25, std::nullopt},
      {"following a wide layer, 3/10", {10, 20, 2601, 161}, 0.3, std::nullopt}};
  // Where the stored mask lies in a grid larger by 7 × 5 pixels.
  const QPoint inGrid(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect& rect = c.layerRect;
    const QSize documentSize(rect.right() + 20, rect.bottom() + 20);
    ImageLayer layer = layerOf("masked", rect, blue);
    layer.asset = assetOf(rect.width(), rect.height(),
                          [](int x, int y) { return qRgba(x * 6 % 256, y * 8 % 256, 90, 255); });
    LayerMask mask = rampMask(rect.size());
    const PixelImage stored = mask.asset.image;
    if (c.maskOffset)
      mask.placement = placement(rect.x() + c.maskOffset->x(), rect.y() + c.maskOffset->y(),
                                 rect.width(), rect.height());
    layer.mask = mask;
    const ImageLayer paper = layerOf("paper", QRect(QPoint(0, 0), documentSize), 0xffffffff);
    const CanvasDocument document =
        documentOf(documentSize.width(), documentSize.height(), {paper, layer});
    EditorSession session;
    session.setDocument(document);
    ShownCanvas shown(session, {200, 150});
    session.viewport().setZoom(c.zoom);
    shown.frame();

    const auto stroke = strokeOver(layer, rect.size(), true);
    stroke->width += 7;
    stroke->height += 5;
    stroke->sourceRect.moveTopLeft(inGrid);
    stroke->paintTransform.origin -= QPointF(inGrid);
    stroke->paintTransform.size += QSizeF(7, 5);
    stroke->pixelToDocument =
        layerPlacementTransform(stroke->paintTransform, stroke->width, stroke->height);
    session.paint().brushStroke = stroke;
    const int right = stroke->width;
    const int middle = rect.width() / 2;
    // Within the mask; past its top (the grid grows); within again; past its
    // left and bottom; past its right; the first tile beyond painted again.
    const std::vector<std::pair<std::int64_t, BrushPatch>> painted = {
        {0, {QRect(40, 30, 24, 20), filledTile({24, 20}, 0xff000000, QImage::Format_Grayscale8)}},
        {1,
         {QRect(middle - 20, 0, 40, 120),
          filledTile({40, 120}, 0xff202020, QImage::Format_Grayscale8)}},
        {2, {QRect(60, 44, 16, 16), filledTile({16, 16}, 0xffffffff, QImage::Format_Grayscale8)}},
        {3,
         {QRect(0, stroke->height - 40, 30, 40),
          filledTile({30, 40}, 0xff505050, QImage::Format_Grayscale8)}},
        {4,
         {QRect(right - 10, 60, 10, 50),
          filledTile({10, 50}, 0xff303030, QImage::Format_Grayscale8)}},
        {1,
         {QRect(middle - 20, 0, 40, 120),
          filledTile({40, 120}, 0xffa0a0a0, QImage::Format_Grayscale8)}}};
    for (std::size_t k = 0; k < painted.size(); ++k) {
      SCOPED_TRACE(k);
      const auto& [key, tile] = painted[k];
      stroke->tiles.insert_or_assign(key, BrushStroke::Tile{tile.rect, {}, tile.image, {}});
      // The brush's bounds: the stored mask and every tile made.
      stroke->allocatedBounds = stroke->allocatedBounds.value_or(stroke->sourceRect) | tile.rect;
      session.viewport().refreshCanvasPreview();
      const QImage live = shown.frame();

      const BrushStroke::CommitResult result = stroke->commit();
      CanvasDocument committed = document;
      LayerMask& committedMask = *committed.layers.edit(1).mask;
      committedMask.asset = result.asset;
      if (committedMask.placement || result.bounds != stroke->sourceRect)
        committedMask.placement = result.placement;
      EditorSession expected;
      expected.setDocument(committed);
      ShownCanvas expectedShown(expected, {200, 150});
      expected.viewport().setZoom(c.zoom);
      EXPECT_LE(largestDifference(live, expectedShown.frame()), 1);
    }
  }
}

TEST(CanvasLiveStrokeTest, AStrokeOnALargeLayerWithEffectsShowsItsFirstDabBeforeTheWholeSurface) {
  // The live surface of a large layer is rendered whole on the canvas's
  // pool: the first frames show what the dabs reach as the committed layer
  // shows it (the effects preview around it), and once the whole render is
  // taken in the whole view does; the stroke's end hands the whole surface
  // to the previews.
  EditorSession session;
  const QRect rect(0, 0, 2100, 2000);
  ImageLayer layer = layerOf("shadowed", rect, blue);
  LayerEffects effects;
  effects.shadow = ShadowEffect{std::nullopt, 90, 10, 4, 0, 0, 0, 0.8};
  layer.effects = effects;
  const ImageLayer paper = layerOf("paper", rect, 0xffffffff);
  session.setDocument(documentOf(rect.width(), rect.height(), {paper, layer}));
  ShownCanvas shown(session, {200, 150});
  session.viewport().setZoom(1);
  shown.frame();
  // The layer is shown with its effects preview before the stroke, as a
  // user sees it.
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  ASSERT_TRUE(waitUntil([&] { return previews.cachedResult(layer.id).has_value(); }));
  shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const QRect visible = QRect(-origin, QSize(200, 150)) & rect;
  ASSERT_FALSE(visible.isEmpty());
  const QPoint dab = visible.center();

  const auto stroke = strokeOver(layer, rect.size(), false);
  const std::vector<BrushPatch> first = {
      {QRect(dab - QPoint(20, 10), QSize(12, 12)),
       filledTile({12, 12}, green, QImage::Format_RGBA8888_Premultiplied)}};
  paintLive(session, shown, stroke, first);
  const LiveStrokeSurface& live = shown.view.liveStrokeSurface();
  ASSERT_TRUE(live.surface());
  EXPECT_FALSE(live.surface()->isComplete()) << "the first frame renders what the dab reaches";
  const auto committedComposite = [&](const std::vector<BrushPatch>& painted) {
    CanvasDocument committed = *session.document();
    const PixelImage pixels = withTiles(layer.asset->image, painted);
    committed.layers.edit(1).asset =
        ImportedImage{pixels, pixels, QStringLiteral("Picture"), nullptr, {}};
    return drawLayerStack(committed, visible).convertToFormat(QImage::Format_ARGB32);
  };
  const QRect aroundDab = first[0].rect.adjusted(-4, -4, 4, 4);
  const QImage firstFrame = shown.frame().copy(aroundDab.translated(origin));
  EXPECT_LE(largestDifference(firstFrame, committedComposite(first).copy(
                                              aroundDab.translated(-visible.topLeft()))),
            1);

  // The whole render done, the next frames take it in: the whole view shows
  // the committed layer.
  canvasWorkPool().waitForDone();
  std::vector<BrushPatch> painted = first;
  for (int step = 1; step <= 2; ++step) {
    painted.push_back({QRect(dab + QPoint(8 * step, 0), QSize(12, 12)),
                       filledTile({12, 12}, green, QImage::Format_RGBA8888_Premultiplied)});
    paintLive(session, shown, stroke, {painted.back()});
  }
  ASSERT_TRUE(live.surface());
  EXPECT_TRUE(live.surface()->isComplete());
  const QImage whole = shown.frame().copy(QRect(origin + visible.topLeft(), visible.size()));
  EXPECT_LE(largestDifference(whole, committedComposite(painted)), 1);
}
