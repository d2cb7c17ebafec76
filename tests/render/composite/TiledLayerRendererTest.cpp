#include "render/composite/TiledLayerRenderer.h"

#include "model/pixels/ImportedImage.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/ScaledPictureCache.h"
#include "render/composite/TiledPieceCache.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <tuple>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A busy picture: neighbouring pixels differ, some are half transparent.
PixelImage busyImage(int w, int h, int seed) {
  return PixelImage(eightBitImage(w, h, [seed](int x, int y) {
    const std::uint8_t a = (x + y + seed) % 5 == 0 ? 128 : 255;
    const auto c = [a](int v) { return std::uint8_t(v % 256 * a / 255); };
    return Pixel8{c(x * 13 + seed * 40), c(y * 7 + x), c(seed * 90 + y * 3), a};
  }));
}

ImportedImage assetOf(const PixelImage& image) {
  return {image, image, QStringLiteral("Layer"), nullptr, std::nullopt};
}

/// Stacks two strokes: the second partly over the first, some paint past
/// the base's edge and across the 1024-pixel cell border.
std::shared_ptr<const RasterSnapshot> paintedSnapshot(QRect baseRect, QSize size) {
  const ImportedImage layer = assetOf(busyImage(baseRect.width(), baseRect.height(), 1));
  const auto first = RasterSnapshot::build(
      layer,
      {{QRect(16, 16, 64, 64), busyImage(64, 64, 2)},
       {QRect(1000, 40, 64, 64), busyImage(64, 64, 3)},
       {QRect(size.width() - 30, size.height() - 30, 64, 64), busyImage(64, 64, 4)}},
      false, baseRect, QRect(QPoint(0, 0), size), 0);
  ImportedImage painted = assetOf(makeSnapshotImage(first));
  painted.raster = first;
  return RasterSnapshot::build(painted, {{QRect(48, 48, 64, 64), busyImage(64, 64, 5)}}, false,
                               QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), size), 0);
}

/// The largest difference of any channel between two 8-bit pictures.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Pixel8 p = pixel8(a, x, y), q = pixel8(b, x, y);
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(int(p[std::size_t(c)]) - int(q[std::size_t(c)]));
        worst = std::max(worst, d);
      }
    }
  return worst;
}

QImage blankTarget(QSize size) {
  QImage target(size, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  return target;
}

/// A small grey ramp, left to right, stretched over the layer as its mask.
PixelImage rampMask() {
  QImage grey(11, 3, QImage::Format_Grayscale8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x)
      grey.scanLine(y)[x] = std::uint8_t(x * 25);
  return PixelImage(grey);
}

/// The largest difference between a live stroke of `patches` over `layer`,
/// drawn at `scale`, and the snapshot those patches commit.
int liveAgainstCommitted(QSize canvas, double scale, QSize grid,
                         const std::vector<BrushPatch>& patches, const ImportedImage& layer,
                         const QRect& source, const LayerTransform& where) {
  QImage live = blankTarget(canvas);
  {
    DrawingContext context(live, QTransform::fromScale(scale, scale));
    EXPECT_TRUE(TiledLayerRenderer::drawLayer(context, grid, patches, layer.image, nullptr, source,
                                              where, BlendKernelMode::normal, PixelImage(), 0, 1));
  }
  const auto committed = RasterSnapshot::build(layer, patches, false, source, source, 0);
  QImage after = blankTarget(canvas);
  {
    DrawingContext context(after, QTransform::fromScale(scale, scale));
    TiledLayerRenderer::drawRaster(context, committed, where, BlendKernelMode::normal, PixelImage(),
                                   0, 1);
  }
  return largestDifference(live, after);
}

} // namespace

TEST(TiledLayerRendererTest, DrawsExactlyAsItsMaterialisedBitmap) {
  struct Case {
    const char* name;
    QRect baseRect;
    double scale;
    double rotation;
    LayerSampling sampling;
    float opacity;
    bool masked;
    int tolerance;
  };
  const Case cases[] = {
      {"100 %", QRect(0, 0, 1100, 260), 1, 0, LayerSampling::smooth, 1, false, 0},
      {"100 % at half opacity through a mask", QRect(0, 0, 1100, 260), 1, 0, LayerSampling::smooth,
       0.5f, true, 0},
      {"level 1", QRect(0, 0, 1100, 260), 0.4, 0, LayerSampling::smooth, 1, false, 0},
      {"level 2", QRect(0, 0, 1100, 260), 0.2, 0, LayerSampling::high, 1, false, 0},
      {"level 3", QRect(0, 0, 1100, 260), 0.1, 0, LayerSampling::smooth, 1, false, 0},
      {"patches past a base set inside", QRect(8, 16, 900, 200), 0.2, 0, LayerSampling::smooth, 1,
       false, 0},
      // The base fills only the upper part: it lands along the top edge,
      // where a map that turned the raster upside down would not put it.
      {"a base along the top, reduced", QRect(0, 0, 1000, 90), 0.4, 0, LayerSampling::smooth, 1,
       false, 0},
      {"a base along the top at full size", QRect(40, 0, 1000, 90), 1, 0, LayerSampling::smooth, 1,
       false, 0},
      {"rotated at 100 %", QRect(0, 0, 1100, 260), 1, 30, LayerSampling::smooth, 1, false, 0},
      {"rotated and reduced", QRect(0, 0, 1100, 260), 0.3, 200, LayerSampling::high, 1, false, 0},
      {"rotated, nearest", QRect(0, 0, 1100, 260), 0.7, 90, LayerSampling::nearest, 1, false, 0},
  };
  const QSize size(1100, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto raster = paintedSnapshot(c.baseRect, size);
    LayerTransform where = placement(30, 20, size.width(), size.height(), c.rotation);
    where.sampling = c.sampling;
    const PixelImage mask = c.masked ? rampMask() : PixelImage();
    const QSize canvas(int(1200 * c.scale) + 40, int(1200 * c.scale) + 40);
    QImage tiled = blankTarget(canvas);
    {
      DrawingContext context(tiled, QTransform::fromScale(c.scale, c.scale));
      TiledLayerRenderer::drawRaster(context, raster, where, BlendKernelMode::normal, mask, 0,
                                     c.opacity);
    }
    EXPECT_FALSE(raster->isMaterialized());
    QImage whole = blankTarget(canvas);
    {
      DrawingContext context(whole, QTransform::fromScale(c.scale, c.scale));
      context.drawImage(PixelImage(raster->materializedImage()),
                        layerPlacementTransform(where, size.width(), size.height()), c.sampling,
                        c.opacity, BlendKernelMode::normal, {mask, 0});
    }
    EXPECT_LE(largestDifference(tiled, whole), c.tolerance);
  }
}

TEST(TiledLayerRendererTest, DrawsAsItsPictureAtWholeReductionsOnAndOffTheReducedLattice) {
  // At 1/4 or 1/8 the reduced copy lies at its own scale: placed off whole
  // reduced pixels it is still resampled, as the full picture drawn through
  // its reduced copy is, and copied where it lies on them.
  struct Case {
    const char* name;
    double scale;
    QPointF origin;
    bool masked;
  };
  const Case cases[] = {
      {"1/4 on the lattice", 0.25, {8, 16}, false},
      {"1/4 off the lattice", 0.25, {3, 5}, false},
      {"1/4 off the lattice through a mask", 0.25, {3, 5}, true},
      {"1/8 on the lattice", 0.125, {8, 16}, false},
      {"1/8 off the lattice", 0.125, {3, 5}, false},
      {"1/2 on the lattice", 0.5, {8, 16}, false},
      {"1/2 off the lattice", 0.5, {3, 5}, false},
      {"1/3 on the lattice", 1.0 / 3, {8, 16}, false},
      {"1/3 off the lattice", 1.0 / 3, {3, 5}, false},
  };
  const QSize size(1100, 300);
  const auto raster = paintedSnapshot(QRect(0, 0, 1100, 260), size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerTransform where = placement(c.origin.x(), c.origin.y(), size.width(), size.height());
    const PixelImage mask = c.masked ? rampMask() : PixelImage();
    const QSize canvas(int(1200 * c.scale) + 8, int(400 * c.scale) + 8);
    QImage tiled = blankTarget(canvas);
    {
      DrawingContext context(tiled, QTransform::fromScale(c.scale, c.scale));
      TiledLayerRenderer::drawRaster(context, raster, where, BlendKernelMode::normal, mask, 0, 1);
    }
    QImage whole = blankTarget(canvas);
    {
      DrawingContext context(whole, QTransform::fromScale(c.scale, c.scale));
      context.drawImage(PixelImage(raster->materializedImage()),
                        layerPlacementTransform(where, size.width(), size.height()), where.sampling,
                        1, BlendKernelMode::normal, {mask, 0});
    }
    EXPECT_EQ(largestDifference(tiled, whole), 0);
  }
}

TEST(TiledLayerRendererTest, ARedrawBlendsTheKeptWindowPictureAndMaskCoverage) {
  const QSize size(1100, 300);
  const auto raster = paintedSnapshot(QRect(0, 0, 1100, 260), size);
  const LayerTransform where = placement(30.5, 20.25, size.width(), size.height());
  const PixelImage mask = rampMask();
  const auto draw = [&](const std::shared_ptr<const RasterSnapshot>& shown, float opacity,
                        ScaledPictureCache* cache) {
    QImage target = blankTarget(QSize(300, 110));
    DrawingContext context(target, QTransform::fromScale(0.27, 0.27));
    context.setPictureCache(cache);
    TiledLayerRenderer::drawRaster(context, shown, where, BlendKernelMode::normal, mask, 30,
                                   opacity);
    return target;
  };
  ScaledPictureCache cache;
  EXPECT_EQ(draw(raster, 1, &cache), draw(raster, 1, nullptr));
  EXPECT_EQ(cache.storeCount(), 2) << "the window's picture and the mask's coverage";
  EXPECT_EQ(draw(raster, 0.6f, &cache), draw(raster, 0.6f, nullptr));
  EXPECT_EQ(cache.storeCount(), 2);
  EXPECT_EQ(cache.hitCount(), 2);
  EXPECT_FALSE(raster->isMaterialized());

  // Painted again: a new snapshot, whose window is laid out and resampled;
  // the mask's coverage is kept.
  ImportedImage painted = assetOf(makeSnapshotImage(raster));
  painted.raster = raster;
  const auto repainted =
      RasterSnapshot::build(painted, {{QRect(200, 100, 64, 64), busyImage(64, 64, 9)}}, false,
                            QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), size), 0);
  EXPECT_EQ(draw(repainted, 0.6f, &cache), draw(repainted, 0.6f, nullptr));
  EXPECT_EQ(cache.storeCount(), 3);
  EXPECT_EQ(cache.hitCount(), 3);
}

TEST(TiledLayerRendererTest, OnlyTheClipIsDrawnAndLargeClipsGoInBands) {
  const auto raster = paintedSnapshot(QRect(0, 0, 1100, 260), QSize(1100, 300));
  const LayerTransform where = placement(0, 0, 1100, 300);
  QImage reference = blankTarget(QSize(1100, 300));
  {
    DrawingContext context(reference);
    context.drawImage(PixelImage(raster->materializedImage()),
                      layerPlacementTransform(where, 1100, 300), where.sampling, 1,
                      BlendKernelMode::normal);
  }
  QImage clipped = blankTarget(QSize(1100, 300));
  {
    DrawingContext context(clipped);
    context.clipToDeviceRect(QRect(10, 20, 300, 40));
    TiledLayerRenderer::drawRaster(context, raster, where, BlendKernelMode::normal, {}, 0, 1);
  }
  EXPECT_EQ(pixel8(clipped, 9, 30), (Pixel8{0, 0, 0, 0}));
  EXPECT_EQ(pixel8(clipped, 50, 60), (Pixel8{0, 0, 0, 0}));
  EXPECT_EQ(clipped.copy(10, 20, 300, 40), reference.copy(10, 20, 300, 40));
  // A layer drawn 16 times enlarged: far more window than one band holds.
  QImage enlarged = blankTarget(QSize(1100, 1000));
  QImage direct = blankTarget(QSize(1100, 1000));
  const QTransform zoom = QTransform::fromScale(16, 16) * QTransform::fromTranslate(-600, -300);
  {
    DrawingContext context(enlarged, zoom);
    TiledLayerRenderer::drawRaster(context, raster, where, BlendKernelMode::normal, {}, 0, 1);
    DrawingContext other(direct, zoom);
    other.drawImage(PixelImage(raster->materializedImage()),
                    layerPlacementTransform(where, 1100, 300), where.sampling, 1,
                    BlendKernelMode::normal);
  }
  EXPECT_EQ(largestDifference(enlarged, direct), 0);
}

TEST(TiledLayerRendererTest, DirtyRegionsSnapToTheLevelGridInsideTheirCells) {
  // One rectangle across the cell border at x = 1024 (origin (3, 0)), unit 4.
  const std::vector<QRect> regions = TiledLayerRenderer::dirtyRegions(
      {QRect(1000, 10, 40, 20)}, std::nullopt, 8, 1024, 4, QPoint(3, 0));
  ASSERT_EQ(regions.size(), 2u);
  for (const QRect& r : regions) {
    EXPECT_EQ((r.x() - 3) % 4, 0);
    EXPECT_EQ(r.width() % 4, 0);
    EXPECT_EQ(r.height() % 4, 0);
  }
  EXPECT_FALSE(regions[0].intersects(regions[1]));
  // Outside the visible rectangle: nothing.
  EXPECT_TRUE(TiledLayerRenderer::dirtyRegions({QRect(1000, 10, 40, 20)}, QRectF(0, 500, 10, 10), 8,
                                               256, 1, QPoint(0, 0))
                  .empty());
  struct Level {
    int level;
    int margin;
  };
  for (const Level l : {Level{0, 8}, Level{1, 32}, Level{3, 128}})
    EXPECT_EQ(TiledLayerRenderer::marginForLevel(l.level), l.margin);
}

TEST(TiledLayerRendererTest, PieceCacheKeepsTheNewestAndEvictsTheLeastRecentlyUsed) {
  TiledPieceCache cache(5000);
  std::vector<std::shared_ptr<const RasterSnapshot>> rasters;
  for (int i = 0; i < 3; ++i)
    rasters.push_back(RasterSnapshot::build(assetOf(busyImage(64, 64, i)),
                                            {{QRect(10, 10, 20, 20), busyImage(20, 20, 9)}}, false,
                                            QRect(0, 0, 64, 64), QRect(0, 0, 64, 64), 0));
  // One level-0 piece: the patch grown by the margin (8) into its region,
  // rendered grown by the margin again, within the picture: (0, 0, 46, 46).
  const std::vector<TiledPiece> pieces = cache.pieces(rasters[0], 0);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].interior, QRect(2, 2, 36, 36));
  EXPECT_EQ(pieces[0].region, QRect(0, 0, 46, 46));
  EXPECT_EQ(cache.cachedPixels(), 46 * 46);
  cache.pieces(rasters[1], 0);
  cache.pieces(rasters[0], 0); // raster 1 is now the least recently used
  cache.pieces(rasters[2], 0);
  EXPECT_TRUE(cache.holds(rasters[0].get(), 0));
  EXPECT_FALSE(cache.holds(rasters[1].get(), 0));
  EXPECT_TRUE(cache.holds(rasters[2].get(), 0));
  // An entry above the budget alone is kept.
  TiledPieceCache tiny(10);
  tiny.pieces(rasters[0], 0);
  EXPECT_TRUE(tiny.holds(rasters[0].get(), 0));
  // No patches: an entry without pieces.
  const auto plain = RasterSnapshot::build(assetOf(busyImage(8, 8, 1)), {}, false,
                                           QRect(0, 0, 8, 8), QRect(0, 0, 8, 8), 0);
  EXPECT_TRUE(cache.pieces(plain, 2).empty());
  EXPECT_TRUE(cache.holds(plain.get(), 2));
}

TEST(TiledLayerRendererTest, CompositeDrawsSnapshotLayersWithoutTheirFullBitmap) {
  const auto raster = paintedSnapshot(QRect(0, 0, 1100, 260), QSize(1100, 300));
  ImageLayer layer = pixelLayer("Painted", std::nullopt, 0, 0, 1100, 300);
  ImportedImage asset = assetOf(makeSnapshotImage(raster));
  asset.raster = raster;
  layer.asset = asset;
  layer.opacity = 0.75;
  QImage target = blankTarget(QSize(550, 150));
  {
    DrawingContext context(target, QTransform::fromScale(0.5, 0.5));
    renderDocumentComposite(testDocument({layer}, 1100, 300), context);
  }
  EXPECT_FALSE(raster->isMaterialized());
  EXPECT_FALSE(asset.image.isMaterialized());
  ImageLayer plain = layer;
  plain.asset = assetOf(PixelImage(raster->materializedImage()));
  QImage reference = blankTarget(QSize(550, 150));
  {
    DrawingContext context(reference, QTransform::fromScale(0.5, 0.5));
    renderDocumentComposite(testDocument({plain}, 1100, 300), context);
  }
  EXPECT_EQ(largestDifference(target, reference), 0);
}

TEST(TiledLayerRendererTest, ALiveStrokeDrawsAsItsFlattenedPictureWithoutTheBasesBitmap) {
  struct Case {
    const char* name;
    double scale;
    float opacity;
    bool masked;
    /// The layer's pixels as a snapshot (drawn without its full bitmap).
    bool fromRaster;
    int tolerance;
    /// The tiles in another format than the pieces': converted as they
    /// are laid, over the layer's pixels laid beneath them too.
    bool convertedTiles = false;
  };
  const Case cases[] = {
      {"100 %", 1, 1, false, false, 0},
      {"100 % at half opacity through a mask", 1, 0.5f, true, false, 0},
      {"from a snapshot", 1, 1, false, true, 0},
      {"enlarged through a mask", 1.5, 1, true, false, 0},
      {"exactly half", 0.5, 1, false, true, 0},
      {"100 % under converted tiles", 1, 1, false, false, 0, true},
      {"from a snapshot under converted tiles", 1, 1, false, true, 0, true},
      {"exactly half under converted tiles", 0.5, 1, false, true, 0, true},
  };
  // Half-transparent paint lies over half-transparent pixels, across the
  // 256-pixel cells. (A base that stops inside the grid is drawn with its
  // own edges, as the committed layer is: its edge pixels are not those of
  // the flattened grid.)
  const QSize grid(1100, 300);
  const QRect source(0, 0, 1100, 300);
  const std::vector<BrushPatch> tiles = {{QRect(16, 30, 64, 64), busyImage(64, 64, 2)},
                                         {QRect(600, 100, 300, 40), busyImage(300, 40, 3)},
                                         {QRect(1040, 0, 60, 24), busyImage(60, 24, 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BrushPatch> patches = tiles;
    if (c.convertedTiles)
      for (BrushPatch& patch : patches)
        patch.image =
            PixelImage(patch.image.image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const PixelImage layerPixels = busyImage(source.width(), source.height(), 1);
    std::shared_ptr<const RasterSnapshot> raster;
    PixelImage base = layerPixels;
    if (c.fromRaster) {
      raster =
          RasterSnapshot::build(assetOf(layerPixels), {}, false, QRect(QPoint(0, 0), source.size()),
                                QRect(QPoint(0, 0), source.size()), 0);
      base = makeSnapshotImage(raster);
    }
    // The picture the stroke shows: the layer's pixels, the tiles over them.
    QImage flat = blankTarget(grid);
    {
      QPainter painter(&flat);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(source.topLeft(), layerPixels.image());
      for (const BrushPatch& patch : patches)
        painter.drawImage(patch.rect.topLeft(), patch.image.image());
    }
    const LayerTransform where = placement(30, 20, grid.width(), grid.height());
    const PixelImage mask = c.masked ? rampMask() : PixelImage();
    const QSize canvas(int(1200 * c.scale) + 40, int(1200 * c.scale) + 40);
    QImage live = blankTarget(canvas);
    {
      DrawingContext context(live, QTransform::fromScale(c.scale, c.scale));
      EXPECT_TRUE(TiledLayerRenderer::drawLayer(context, grid, patches, base, raster, source, where,
                                                BlendKernelMode::normal, mask, 0, c.opacity));
    }
    if (raster)
      EXPECT_FALSE(raster->isMaterialized());
    QImage whole = blankTarget(canvas);
    {
      DrawingContext context(whole, QTransform::fromScale(c.scale, c.scale));
      context.drawImage(PixelImage(flat),
                        layerPlacementTransform(where, grid.width(), grid.height()), where.sampling,
                        c.opacity, BlendKernelMode::normal, {mask, 0});
    }
    EXPECT_LE(largestDifference(live, whole), c.tolerance);
  }
}

TEST(TiledLayerRendererTest, ALiveStrokeDrawnSmallDrawsAsItsCommittedSnapshot) {
  // Below half size the pieces are halved to the level drawn and the base
  // is drawn in windows from its reduced copies, as the snapshot the stroke
  // commits is drawn: the same pixels, at any offset of the layer on the
  // device pixels and along the grid's odd edges.
  struct Case {
    const char* name;
    double scale;
    bool masked;
    /// The layer's pixels are a snapshot already (with patches of its own).
    bool fromRaster;
  };
  const Case cases[] = {
      {"level 1", 0.4, false, false},
      {"level 2, the layer half a device pixel off", 0.25, false, false},
      {"level 3 through a mask", 0.11, true, false},
      {"level 2 from a snapshot", 0.2, false, true},
      {"three quarters, half a device pixel off", 0.75, false, false},
  };
  const QSize grid(1101, 299);
  const std::vector<BrushPatch> patches = {{QRect(16, 30, 64, 64), busyImage(64, 64, 2)},
                                           {QRect(600, 100, 300, 40), busyImage(300, 40, 3)},
                                           {QRect(1041, 0, 60, 24), busyImage(60, 24, 4)},
                                           {QRect(500, 250, 90, 49), busyImage(90, 49, 5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedImage layer = assetOf(busyImage(grid.width(), grid.height(), 1));
    if (c.fromRaster) {
      const auto earlier =
          RasterSnapshot::build(layer, {{QRect(40, 20, 100, 100), busyImage(100, 100, 6)}}, false,
                                QRect(QPoint(0, 0), grid), QRect(QPoint(0, 0), grid), 0);
      layer = assetOf(makeSnapshotImage(earlier));
      layer.raster = earlier;
    }
    const QRect source(QPoint(0, 0), grid);
    const auto committed = RasterSnapshot::build(layer, patches, false, source, source, 0);
    const LayerTransform where = placement(30, 20, grid.width(), grid.height());
    const PixelImage mask = c.masked ? rampMask() : PixelImage();
    const QSize canvas(int(1200 * c.scale) + 40, int(1200 * c.scale) + 40);
    QImage live = blankTarget(canvas);
    {
      DrawingContext context(live, QTransform::fromScale(c.scale, c.scale));
      EXPECT_TRUE(TiledLayerRenderer::drawLayer(context, grid, patches, layer.image, layer.raster,
                                                source, where, BlendKernelMode::normal, mask, 0,
                                                1));
    }
    if (layer.raster)
      EXPECT_FALSE(layer.raster->isMaterialized());
    QImage after = blankTarget(canvas);
    {
      DrawingContext context(after, QTransform::fromScale(c.scale, c.scale));
      TiledLayerRenderer::drawRaster(context, committed, where, BlendKernelMode::normal, mask, 0,
                                     1);
    }
    EXPECT_EQ(largestDifference(live, after), 0);
  }
}

TEST(TiledLayerRendererTest, ALiveStrokeDrawnTurnedDrawsAsItsCommittedSnapshot) {
  // Off the device's axes each device pixel takes the piece whose interior
  // holds its centre's preimage, else the base: the pixels are those of the
  // committed snapshot drawn turned, across the cell borders, along the
  // grid's odd edges (where paint reaches past them) and at every level.
  struct Case {
    const char* name;
    double scale;
    double rotation;
    /// The view's horizontal shear (the device's x grows by it times y).
    double shear = 0;
    bool flipped = false;
    bool masked = false;
    /// The layer's pixels are a snapshot already (with patches of its own).
    bool fromRaster = false;
    /// The grid reaches past the layer's pixels (as a stroke's grid covers
    /// the canvas), some paint beyond them.
    bool inset = false;
    /// The layer has no pixels of its own: the paint alone is committed.
    bool empty = false;
  };
  const Case cases[] = {
      {"turned, 100 %", 1, 30},
      {"turned, 100 %, the grid past the layer", 1, 30, 0, false, false, false, true},
      {"turned, three fifths, the grid past a snapshot", 0.6, 30, 0, false, false, true, true},
      {"turned, half size from a snapshot", 0.5, 30, 0, false, false, true},
      {"turned, a quarter through a mask", 0.25, 30, 0, false, true},
      {"turned, an eighth", 0.125, 30},
      {"turned, three tenths", 0.3, 30},
      {"skewed, 100 %", 1, 0, 0.35},
      {"skewed and turned, two fifths", 0.4, -20, 0.35},
      {"skewed, pixel centres on the cells' edges", 1, 0, 1},
      {"mirrored, a quarter", 0.25, 0, 0, true},
      {"turned, a quarter, the grid past the layer", 0.25, 30, 0, false, false, false, true},
      {"turned, an eighth, the grid past a snapshot", 0.125, 30, 0, false, false, true, true},
      {"skewed and turned, two fifths, the grid past the layer", 0.4, -20, 0.35, false, false,
       false, true},
      {"mirrored, a quarter, the grid past the layer", 0.25, 0, 0, true, false, false, true},
      {"turned, a quarter, the paint on a layer without pixels", 0.25, 30, 0, false, false, false,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inset, the layer's 1101 × 299 pixels lie at (37, 23) of the grid and
    // two patches reach past them, one only partly opaque there.
    const QPoint at = c.inset ? QPoint(37, 23) : QPoint();
    const QSize grid = c.inset ? QSize(1230, 400) : QSize(1101, 299);
    const QRect source(at, QSize(1101, 299));
    std::vector<BrushPatch> patches = {
        {QRect(16, 30, 64, 64).translated(at), busyImage(64, 64, 2)},
        {QRect(600, 100, 300, 40).translated(at), busyImage(300, 40, 3)},
        {QRect(1041, 0, 60, 24).translated(at), busyImage(60, 24, 4)},
        {QRect(500, 250, 90, 49).translated(at), busyImage(90, 49, 5)}};
    if (c.inset) {
      QImage faint = busyImage(70, 50, 6).image();
      for (int y = 0; y < faint.height(); ++y)
        if (y < 20)
          std::memset(faint.scanLine(y), 0, std::size_t(faint.bytesPerLine()));
      patches.push_back({QRect(1120, 300, 70, 50), PixelImage(faint)});
      patches.push_back({QRect(5, 2, 40, 40), busyImage(40, 40, 7)});
    }
    ImportedImage layer =
        c.empty ? ImportedImage() : assetOf(busyImage(source.width(), source.height(), 1));
    if (c.fromRaster) {
      const QRect own(QPoint(0, 0), source.size());
      const auto earlier = RasterSnapshot::build(
          layer, {{QRect(40, 20, 100, 100), busyImage(100, 100, 6)}}, false, own, own, 0);
      layer = assetOf(makeSnapshotImage(earlier));
      layer.raster = earlier;
    }
    LayerTransform where = placement(200, 300, grid.width(), grid.height(), c.rotation);
    where.flipX = c.flipped;
    // The commit frames the layer's pixels and the opaque paint beyond them.
    QRect frame = c.empty ? QRect() : source;
    for (const BrushPatch& patch : patches) {
      const QImage& pixels = patch.image.image();
      for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
          if (qAlpha(pixels.pixel(x, y)) > 0)
            frame |= QRect(patch.rect.topLeft() + QPoint(x, y), QSize(1, 1));
    }
    const auto committed = RasterSnapshot::build(layer, patches, false, source, frame, 0);
    const LayerTransform committedAt = LayerTransform::fromUnitAffine(
        QTransform::fromScale(frame.width(), frame.height()) *
            QTransform::fromTranslate(frame.x(), frame.y()) *
            layerPlacementTransform(where, grid.width(), grid.height()),
        where);
    const PixelImage mask = c.masked ? rampMask() : PixelImage();
    const QTransform view =
        QTransform(1, 0, c.shear, 1, 0, 0) * QTransform::fromScale(c.scale, c.scale);
    const QSize canvas(int(2000 * c.scale) + 40, int(1000 * c.scale) + 40);
    QImage live = blankTarget(canvas);
    {
      DrawingContext context(live, view);
      EXPECT_TRUE(TiledLayerRenderer::drawLayer(context, grid, patches, layer.image, layer.raster,
                                                source, where, BlendKernelMode::normal, mask, 0,
                                                1));
    }
    if (layer.raster)
      EXPECT_FALSE(layer.raster->isMaterialized());
    QImage after = blankTarget(canvas);
    {
      DrawingContext context(after, view);
      TiledLayerRenderer::drawRaster(context, committed, committedAt, BlendKernelMode::normal, mask,
                                     0, 1);
    }
    EXPECT_GT(largestDifference(after, blankTarget(canvas)), 0) << "the layer is in view";
    EXPECT_LE(largestDifference(live, after), 1);
  }
}

TEST(TiledLayerRendererTest, EachFrameOfAStrokeShowsItsLatestPaint) {
  // The frames of a stroke draw the same layer again and again while its
  // tiles change: a tile repainted in place, a tile added beside the
  // others. Each frame shows the pixels of the snapshot the stroke would
  // commit then, never a cell as an earlier frame had it.
  const QSize grid(700, 300);
  const QRect source(QPoint(0, 0), grid);
  const ImportedImage layer = assetOf(busyImage(grid.width(), grid.height(), 1));
  const LayerTransform where = placement(100, 150, grid.width(), grid.height(), 30);
  const std::vector<std::vector<BrushPatch>> frames = {
      {{QRect(250, 100, 64, 64), busyImage(64, 64, 2)}},
      {{QRect(250, 100, 64, 64), busyImage(64, 64, 3)}},
      {{QRect(250, 100, 64, 64), busyImage(64, 64, 3)},
       {QRect(314, 100, 64, 64), busyImage(64, 64, 4)}},
      {{QRect(250, 100, 64, 64), busyImage(64, 64, 5)},
       {QRect(314, 100, 64, 64), busyImage(64, 64, 4)}}};
  for (const double scale : {1.0, 0.25}) {
    SCOPED_TRACE(scale);
    const QSize canvas(int(900 * scale) + 20, int(750 * scale) + 20);
    ScaledPictureCache pictures;
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
      SCOPED_TRACE(frame);
      const std::vector<BrushPatch>& patches = frames[frame];
      QImage live = blankTarget(canvas);
      for (int pass = 0; pass < 2; ++pass) {
        DrawingContext context(live, QTransform::fromScale(scale, scale));
        context.setPictureCache(&pictures);
        live.fill(Qt::transparent);
        EXPECT_TRUE(TiledLayerRenderer::drawLayer(context, grid, patches, layer.image, nullptr,
                                                  source, where, BlendKernelMode::normal,
                                                  PixelImage(), 0, 1));
      }
      const auto committed = RasterSnapshot::build(layer, patches, false, source, source, 0);
      QImage after = blankTarget(canvas);
      {
        DrawingContext context(after, QTransform::fromScale(scale, scale));
        TiledLayerRenderer::drawRaster(context, committed, where, BlendKernelMode::normal,
                                       PixelImage(), 0, 1);
      }
      EXPECT_LE(largestDifference(live, after), 1);
    }
  }
}

TEST(TiledLayerRendererTest, ALiveStrokeDrawnInPerspectiveIsLeftToTheCaller) {
  // In perspective the level drawn changes across the grid: the caller
  // draws the stroke otherwise, and nothing is drawn here.
  const std::vector<BrushPatch> patches = {{QRect(0, 0, 8, 8), busyImage(8, 8, 2)}};
  QTransform perspective;
  perspective.setMatrix(1, 0, 0.002, 0, 1, 0.001, 0, 0, 1);
  QImage target = blankTarget({64, 64});
  DrawingContext context(target, perspective);
  EXPECT_FALSE(TiledLayerRenderer::drawLayer(
      context, {16, 16}, patches, busyImage(16, 16, 1), nullptr, QRect(0, 0, 16, 16),
      placement(10, 10, 16, 16), BlendKernelMode::normal, PixelImage(), 0, 1));
  EXPECT_EQ(target, blankTarget({64, 64})) << "nothing drawn";
}

namespace {

/// A grey picture whose neighbouring pixels differ.
PixelImage greyRamp(int w, int h, int seed) {
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grey.scanLine(y)[x] = std::uint8_t((x * 11 + y * 5 + seed * 70) % 256);
  return PixelImage(grey);
}

} // namespace

TEST(TiledLayerRendererTest, AMaskStrokeShowsTheLayerThroughTheCommittedMask) {
  // The layer is drawn through the stored mask away from the dabs and
  // through the painted cells near them: the pixels are those of the layer
  // drawn through the mask the stroke commits, the stored mask with the
  // patches laid over it in the stroke's grid. Below half size the cells
  // are halved as the whole committed mask is, up to its odd edges. Turned
  // or skewed, each device pixel takes the cell whose interior holds its
  // centre's preimage. Below half size a stored mask set inside its grid
  // is committed framed by its rectangle grown by the patches, halved from
  // that frame's corner. A stored mask stretched over its rectangle is
  // committed laid out 1 : 1, each pixel taking the stored pixel under its
  // centre.
  struct Case {
    const char* name;
    /// Where the mask's grid lies against the layer's, in whole pixels.
    QPoint shift;
    /// Where the stored mask lies in the grid.
    QRect source;
    double scale;
    bool tiled;
    double rotation = 0;
    /// The view's horizontal shear (the device's x grows by it times y).
    double shear = 0;
    int tolerance = 0;
    /// The stored mask's own size, stretched over its rectangle; none for
    /// the rectangle's.
    QSize own = {};
  };
  const QSize size(300, 80);
  const Case cases[] = {
      {"the mask in the layer's grid", {0, 0}, {0, 0, 300, 80}, 1, true},
      {"the mask in the layer's grid, drawn at three quarters",
       {0, 0},
       {0, 0, 300, 80},
       0.75,
       true},
      {"a mask shifted by whole pixels, set inside its grid", {3, -2}, {5, 4, 290, 70}, 1.5, true},
      {"level 1", {0, 0}, {0, 0, 300, 80}, 0.4, true},
      {"level 2, half a device pixel off", {0, 0}, {0, 0, 300, 80}, 0.25, true},
      {"level 3, an odd side padded on the way", {0, 0}, {0, 0, 300, 80}, 0.11, true},
      {"level 2, a mask shifted by whole pixels", {3, -2}, {0, 0, 300, 80}, 0.2, true},
      {"reduced, a mask set inside its grid", {0, 0}, {5, 4, 290, 70}, 0.25, true},
      {"level 1, a mask set inside its grid, shifted", {3, -2}, {7, 3, 250, 60}, 0.4, true},
      {"a stretched mask", {0, 0}, {0, 0, 300, 80}, 1, true, 0, 0, 0, {170, 47}},
      {"a stretched mask, a quarter", {0, 0}, {0, 0, 300, 80}, 0.25, true, 0, 0, 0, {170, 47}},
      {"a stretched mask set inside its grid, an eighth",
       {0, 0},
       {5, 4, 290, 70},
       0.125,
       true,
       0,
       0,
       0,
       {97, 33}},
      {"turned, a quarter, a stretched mask",
       {0, 0},
       {0, 0, 300, 80},
       0.25,
       true,
       30,
       0,
       1,
       {170, 47}},
      {"turned", {0, 0}, {0, 0, 300, 80}, 1, true, 30, 0, 1},
      {"turned, a mask set inside its grid", {0, 0}, {5, 4, 290, 70}, 1, true, 30, 0, 1},
      {"turned, half size", {0, 0}, {0, 0, 300, 80}, 0.5, true, 30, 0, 1},
      {"turned, a quarter, a mask shifted", {3, -2}, {0, 0, 300, 80}, 0.25, true, 30, 0, 1},
      {"turned, an eighth", {0, 0}, {0, 0, 300, 80}, 0.125, true, 30, 0, 1},
      {"turned, three tenths", {0, 0}, {0, 0, 300, 80}, 0.3, true, 30, 0, 1},
      {"skewed", {0, 0}, {0, 0, 300, 80}, 1, true, 0, 0.35, 1},
      {"skewed, a quarter", {0, 0}, {0, 0, 300, 80}, 0.25, true, 0, 0.35, 1},
      {"skewed, pixel centres on the cells' edges", {0, 0}, {0, 0, 300, 80}, 1, true, 0, 1, 1},
  };
  const PixelImage layer = busyImage(size.width(), size.height(), 3);
  const LayerTransform straightAt = placement(10, 12, size.width(), size.height());
  const std::uint8_t background = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize own = c.own.isEmpty() ? c.source.size() : c.own;
    const PixelImage stored = greyRamp(own.width(), own.height(), 1);
    // Turned, the layer lies lower, wholly in view.
    const double down = c.rotation != 0 ? 60 : 0;
    LayerTransform layerAt = straightAt;
    layerAt.origin.ry() += down;
    layerAt.rotation = c.rotation;
    const LayerTransform gridAt = placement(10 + c.shift.x(), 12 + down + c.shift.y(), size.width(),
                                            size.height(), c.rotation);
    const QTransform view =
        QTransform(1, 0, c.shear, 1, 0, 0) * QTransform::fromScale(c.scale, c.scale);
    // One patch crosses the 256-pixel cell border, one reaches past the grid.
    const std::vector<BrushPatch> patches = {{QRect(20, 10, 30, 24), greyRamp(30, 24, 2)},
                                             {QRect(240, 30, 40, 20), greyRamp(40, 20, 3)},
                                             {QRect(285, 70, 30, 20), greyRamp(30, 20, 4)}};
    // The committed mask's rectangle in the grid.
    const QRect gridRect(QPoint(0, 0), size);
    QRect frame = gridRect;
    if (c.scale < 0.5 && c.source != gridRect) {
      frame = c.source;
      for (const BrushPatch& patch : patches)
        frame |= patch.rect & gridRect;
    }
    QImage committed(frame.size(), QImage::Format_Grayscale8);
    committed.fill(QColor(background, background, background));
    const QImage& from = stored.image();
    for (int y = 0; y < c.source.height(); ++y)
      for (int x = 0; x < c.source.width(); ++x)
        committed.scanLine(c.source.y() - frame.y() + y)[c.source.x() - frame.x() + x] =
            from.constScanLine(
                int((y + 0.5) * own.height() /
                    c.source.height()))[int((x + 0.5) * own.width() / c.source.width())];
    {
      QPainter painter(&committed);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      for (const BrushPatch& patch : patches)
        painter.drawImage(patch.rect.topLeft() - frame.topLeft(), patch.image.image());
    }
    const auto drawContent = [&](DrawingContext& context) {
      context.drawImage(layer, layerPlacementTransform(layerAt, size.width(), size.height()),
                        layerAt.sampling, 1, BlendKernelMode::normal);
    };
    const QSize canvas(int(440 * c.scale), int(240 * c.scale));
    QImage live = blankTarget(canvas);
    bool drawn = false;
    {
      DrawingContext context(live, view);
      drawn = TiledLayerRenderer::drawMaskStroke(context, size, patches, stored, c.source, gridAt,
                                                 background, drawContent);
    }
    EXPECT_EQ(drawn, c.tiled);
    if (!c.tiled) {
      EXPECT_EQ(live, blankTarget(canvas)) << "nothing drawn";
      continue;
    }
    QImage whole = blankTarget(canvas);
    {
      DrawingContext context(whole, view);
      if (c.shift.isNull() && frame == gridRect) {
        // The committed layer as the composite draws it.
        drawLayerInContext(LayerBlendMode::normal, context, nullptr, layerAt, layer,
                           PixelImage(committed), background, 1);
      } else {
        context.clipToMask(PixelImage(committed),
                           QTransform::fromTranslate(frame.x(), frame.y()) *
                               layerPlacementTransform(gridAt, size.width(), size.height()),
                           gridAt.sampling, background);
        drawContent(context);
      }
    }
    EXPECT_GT(largestDifference(whole, blankTarget(canvas)), 0) << "the layer is in view";
    EXPECT_LE(largestDifference(live, whole), c.tolerance);
  }
}

TEST(TiledLayerRendererTest, ACellRepaintedInPartIsMadeAgainAroundTheDabAlone) {
  // A dab repaints a small part of a tile from one frame to the next: the
  // piece of each cell it touches is made again only around the dab, halved
  // and laid into the piece made before. Each frame still draws, pixel for
  // pixel, as the snapshot the stroke would commit then, at every level,
  // the dabs in a cell's middle, across a cell border and at the grid's edge.
  const QSize grid(1101, 299);
  const QRect source(QPoint(0, 0), grid);
  const ImportedImage layer = assetOf(busyImage(grid.width(), grid.height(), 1));
  const LayerTransform where = placement(30, 20, grid.width(), grid.height());
  const QRect tile(240, 40, 256, 256);
  // Each frame repaints a square of the tile: (x, y, side) in the tile.
  const std::vector<QRect> dabs = {
      {100, 100, 20, 20}, {110, 104, 20, 20}, {4, 120, 30, 30}, {200, 226, 30, 30}, {60, 60, 8, 8}};
  for (const double scale : {1.0, 0.4, 0.2, 0.1}) {
    SCOPED_TRACE(scale);
    const QSize canvas(int(1200 * scale) + 40, int(400 * scale) + 40);
    QImage painted = busyImage(tile.width(), tile.height(), 2).image().copy();
    const std::uint64_t repaintedBefore = TiledLayerRenderer::repaintedPieces();
    for (std::size_t frame = 0; frame <= dabs.size(); ++frame) {
      SCOPED_TRACE(frame);
      if (frame > 0) {
        const QRect dab = dabs[frame - 1];
        for (int y = dab.top(); y <= dab.bottom(); ++y)
          for (int x = dab.left(); x <= dab.right(); ++x)
            std::memcpy(painted.scanLine(y) + 4 * x,
                        Pixel8{std::uint8_t(30 * frame), 20, 200, 255}.data(), 4);
      }
      // Each frame's tile is a new picture, as a dab makes it.
      const std::vector<BrushPatch> patches = {{tile, PixelImage(painted.copy())}};
      EXPECT_EQ(liveAgainstCommitted(canvas, scale, grid, patches, layer, source, where), 0);
    }
    EXPECT_GT(TiledLayerRenderer::repaintedPieces(), repaintedBefore)
        << "the later frames repaint their pieces in part";
  }
}

TEST(TiledLayerRendererTest, TheCellsALargeDabRepaintsShareOneRenderAndDrawAsTheSnapshot) {
  // A large dab moves over six brush tiles from one frame to the next, as a
  // broad soft brush does: the cells it covers are made again from one
  // render halved once, those made before taking only what the dab reaches.
  // Each frame still draws, pixel for pixel, as the snapshot the stroke
  // would commit then, at every level, the dab in the middle of the grid and
  // over its edge.
  const QSize grid(1301, 662);
  const QRect source(QPoint(0, 0), grid);
  const ImportedImage layer = assetOf(busyImage(grid.width(), grid.height(), 1));
  const LayerTransform where = placement(30, 20, grid.width(), grid.height());
  std::vector<QRect> tiles;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      tiles.emplace_back(300 + 256 * i, 150 + 256 * j, 256, 256);
  // Each frame's dab, in grid pixels; the lower tiles end at the grid's
  // bottom edge, which the last dab reaches past.
  const std::vector<QRect> dabs = {
      {330, 170, 500, 420}, {352, 178, 500, 420}, {374, 186, 500, 420}, {600, 400, 460, 300}};
  for (const double scale : {1.0, 0.4, 0.2, 0.1}) {
    SCOPED_TRACE(scale);
    const QSize canvas(int(1400 * scale) + 40, int(900 * scale) + 40);
    std::vector<BrushPatch> patches;
    for (std::size_t t = 0; t < tiles.size(); ++t)
      patches.push_back({tiles[t], busyImage(256, 256, int(t) + 2)});
    const std::uint64_t togetherBefore = TiledLayerRenderer::piecesMadeTogether();
    for (std::size_t frame = 0; frame <= dabs.size(); ++frame) {
      SCOPED_TRACE(frame);
      if (frame > 0) {
        // The tiles the dab reaches get new pictures; the others keep theirs.
        const QRect dab = dabs[frame - 1];
        for (BrushPatch& patch : patches) {
          const QRect part = patch.rect & dab;
          if (part.isEmpty())
            continue;
          QImage painted = patch.image.image().copy();
          for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
              std::memcpy(
                  painted.scanLine(y - patch.rect.y()) + 4 * (x - patch.rect.x()),
                  Pixel8{std::uint8_t(40 * frame + x % 7), std::uint8_t(y % 11), 200, 255}.data(),
                  4);
          patch.image = PixelImage(std::move(painted));
        }
      }
      EXPECT_EQ(liveAgainstCommitted(canvas, scale, grid, patches, layer, source, where), 0);
    }
    EXPECT_GT(TiledLayerRenderer::piecesMadeTogether(), togetherBefore)
        << "the cells the dab covers share a render";
  }
}
