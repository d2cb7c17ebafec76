/*
 * Checks that a layer's effects, brought up to date piece by piece during a brush stroke, match
 * the same layer rendered in one go. The helpers build a layer, painted tiles and the committed
 * result, and fullRender makes the reference picture through LayerEffectsPass. Each test makes a
 * surface, feeds it updates with the tiles so far, then compares its picture, the rectangle it
 * rendered last or its render count. Rectangles are in layer or grid coordinates, while the
 * surface's image starts one margin further up and left, so pixel reads add the margin.
 */
#include "render/composite/LayerEffectsSurface.h"

#include "model/effects/LayerEffectsPass.h"
#include "model/effects/LayerEffectsRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;

namespace {

// The helpers write bytes in this format directly and copy rows at 4 bytes a pixel, so a format of
// another pixel size would break them.
constexpr QImage::Format rgbaFormat = QImage::Format_RGBA8888_Premultiplied;

/// The six effects, every blur narrow enough to be sampled exactly.
LayerEffects allSix() {
  LayerEffects e;
  e.stroke = StrokeEffect{std::nullopt, 2, 0.1, 0.2, 0.9, 0.8, false};
  e.shadow = ShadowEffect{std::nullopt, 120, 5, 6, 0, 0, 0, 0.7};
  e.colorOverlay = ColorOverlayEffect{std::nullopt, 0.2, 0.8, 0.3, 0.4};
  e.innerShadow = InnerShadowEffect{std::nullopt, 200, 7, 4, 0.3, 0, 0.2, 0.6};
  e.outerGlow = OuterGlowEffect{std::nullopt, 5, 1, 1, 0.4, 0.75};
  e.innerGlow = InnerGlowEffect{std::nullopt, 6, 1, 1, 1, 0.5};
  return e;
}

/// A layer with an opaque blob on transparency.
QImage baseLayer(int w, int h) {
  // The blob covers columns w/5 up to 3w/5 and rows h/4 up to 3h/4: at 200 × 160 that is 40 to 119
  // both ways. The clear space around it leaves room for the effects outside its edge.
  QImage image(w, h, rgbaFormat);
  image.fill(Qt::transparent);
  for (int y = h / 4; y < h * 3 / 4; ++y)
    for (int x = w / 5; x < w * 3 / 5; ++x) {
      uchar* d = image.scanLine(y) + 4 * x;
      d[0] = 40;
      d[1] = 90;
      d[2] = 200;
      d[3] = 255;
    }
  return image;
}

/// A painted tile: a solid square of `alpha` in one colour.
BrushPatch paintedTile(QRect rect, int alpha) {
  // The outer two pixels on every side stay transparent, so a 16 × 16 tile at (30, 30) has its
  // paint in the 12 × 12 square at (32, 32). Tests count on this inset when they predict the
  // changed area.
  QImage image(rect.size(), rgbaFormat);
  image.fill(Qt::transparent);
  for (int y = 2; y < rect.height() - 2; ++y)
    for (int x = 2; x < rect.width() - 2; ++x) {
      uchar* d = image.scanLine(y) + 4 * x;
      // Red equals alpha because the format is premultiplied: this is pure red at that opacity.
      d[0] = uchar(alpha);
      d[3] = uchar(alpha);
    }
  return {rect, PixelImage(image)};
}

/// The committed layer: the base with the tiles laid over it.
QImage committed(const QImage& base, const std::vector<BrushPatch>& tiles) {
  // Tiles replace the pixels beneath them, they are not blended: a tile's transparent border
  // clears the base there, and a later tile wins over an earlier one. Rows are copied without
  // clipping, so every tile must lie wholly inside the base.
  QImage out = base.copy();
  for (const BrushPatch& t : tiles)
    for (int y = 0; y < t.rect.height(); ++y)
      std::memcpy(out.scanLine(t.rect.y() + y) + 4 * t.rect.x(), t.image.image().constScanLine(y),
                  std::size_t(t.rect.width()) * 4);
  return out;
}

/// The layer rendered whole by the pass, padded by `margin`.
QImage fullRender(const QImage& layer, const LayerEffects& effects, int margin) {
  // The clear border gives outward effects room to spread and makes the result the same size as
  // the surface's image, so the two can be compared directly.
  QImage padded(layer.width() + 2 * margin, layer.height() + 2 * margin, rgbaFormat);
  padded.fill(Qt::transparent);
  for (int y = 0; y < layer.height(); ++y)
    std::memcpy(padded.scanLine(y + margin) + 4 * margin, layer.constScanLine(y),
                std::size_t(layer.width()) * 4);
  return LayerEffectsPass::render(padded, effects);
}

} // namespace

TEST(LayerEffectsSurfaceTest, FirstUpdateRendersTheWholeSurface) {
  const LayerEffects effects = allSix();
  auto surface = LayerEffectsSurface::make(QUuid::createUuid(), effects, {80, 60}, {0, 0, 80, 60});
  ASSERT_TRUE(surface);
  const int m = surface->margin();
  EXPECT_EQ(m, int(LayerEffectsRenderer::margin(effects)));
  const QImage base = baseLayer(80, 60);
  // No tiles, no mask and no mask stroke: the first update has to render the base alone, over
  // everything.
  surface->updateMaskStroke(PixelImage(base), {}, {}, std::nullopt);
  // The layer's corner is (0, 0), so the rendered area begins at -m and is m wider on each side.
  EXPECT_EQ(surface->lastRendered(), QRect(-m, -m, 80 + 2 * m, 60 + 2 * m));
  EXPECT_EQ(surface->image().image(), fullRender(base, effects, m));
}

TEST(LayerEffectsSurfaceTest, ALiveStrokeEqualsAFullRenderOfTheCommittedLayer) {
  const LayerEffects effects = allSix();
  const QSize grid(200, 160);
  auto surface = LayerEffectsSurface::make(QUuid::createUuid(), effects, grid, QRect({0, 0}, grid));
  ASSERT_TRUE(surface);
  const QImage base = baseLayer(200, 160);
  const PixelImage basePicture(base);
  std::vector<BrushPatch> tiles;
  // This update without paint takes the first, whole render. The later ones can then be held to
  // the area their own tile changes.
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  // Dabs in, at the edge of and beyond the blob, one tile repainted.
  tiles.push_back(paintedTile({30, 30, 16, 16}, 255));
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  const int reach = surface->effectReach();
  // A tile not seen before counts as changed over its whole rectangle, border included. Effects
  // can alter pixels up to the reach away, so the area grows by that much and is cut to the
  // surface.
  EXPECT_EQ(surface->lastRendered(),
            QRect(30 - reach, 30 - reach, 16 + 2 * reach, 16 + 2 * reach) &
                QRect(-surface->margin(), -surface->margin(), 200 + 2 * surface->margin(),
                      160 + 2 * surface->margin()));
  // The blob ends at column 119, so this half-transparent tile lies on clear ground and gets
  // effects of its own.
  tiles.push_back(paintedTile({150, 100, 16, 16}, 128));
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  // Painted over again, a tile changes inside its border only: only that
  // part's effects are made again.
  tiles[0] = paintedTile({30, 30, 16, 16}, 64);
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  // Both versions of the tile have the same clear border, so the difference starts at 30 + 2 = 32
  // and is 16 - 4 = 12 wide.
  EXPECT_EQ(surface->lastRendered(),
            QRect(32 - reach, 32 - reach, 12 + 2 * reach, 12 + 2 * reach) &
                QRect(-surface->margin(), -surface->margin(), 200 + 2 * surface->margin(),
                      160 + 2 * surface->margin()));
  // One render for the base, one for each of the two new tiles and one for the repaint.
  EXPECT_EQ(surface->renderCount(), 4);
  // Comparing the whole image also catches seams where a partly rendered area meets older pixels.
  EXPECT_EQ(surface->image().image(),
            fullRender(committed(base, tiles), effects, surface->margin()));
}

TEST(LayerEffectsSurfaceTest, UnchangedTilesRenderNothing) {
  auto surface = LayerEffectsSurface::make(QUuid::createUuid(), allSix(), {40, 40}, {0, 0, 40, 40});
  ASSERT_TRUE(surface);
  const PixelImage base(baseLayer(40, 40));
  const std::vector<BrushPatch> tiles{paintedTile({8, 8, 8, 8}, 255)};
  surface->updateMaskStroke(base, tiles, {}, std::nullopt);
  const PixelImage shown = surface->image();
  // The same base and tiles again: the surface must find no difference, so the count stays at the
  // one render of the first update.
  surface->updateMaskStroke(base, tiles, {}, std::nullopt);
  EXPECT_EQ(surface->renderCount(), 1);
  EXPECT_EQ(surface->image(), shown);
}

// The layer fills the left 20 columns of a 40-wide grid and the mask covers just those. The tile
// spans columns 10 to 29, so part of it lies under the mask and part beyond it.
TEST(LayerEffectsSurfaceTest, TheMaskClipsTheLayerButNotPaintBeyondIt) {
  LayerEffects effects;
  // The overlay recolours what is there and adds no spread, so the alpha read back shows what the
  // mask let through.
  effects.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
  auto surface = LayerEffectsSurface::make(QUuid::createUuid(), effects, {40, 40}, {0, 0, 20, 40});
  ASSERT_TRUE(surface);
  QImage base(20, 40, rgbaFormat);
  base.fill(Qt::black);
  QImage mask(20, 40, QImage::Format_Grayscale8);
  mask.fill(0); // hides everything it covers
  QImage tileImage(20, 10, rgbaFormat);
  tileImage.fill(Qt::black);
  const std::vector<BrushPatch> tiles{{QRect(10, 0, 20, 10), PixelImage(tileImage)}};
  surface->updateMaskStroke(PixelImage(base), tiles, mask, std::nullopt);
  const QImage shown = surface->image().image();
  const int m = surface->margin();
  // Takes layer coordinates and adds the margin to reach the image's pixel.
  const auto alphaAt = [&](int x, int y) { return shown.pixelColor(x + m, y + m).alpha(); };
  EXPECT_EQ(alphaAt(5, 20), 0);   // the base, masked
  EXPECT_EQ(alphaAt(15, 5), 0);   // paint inside the mask's rectangle, masked
  EXPECT_EQ(alphaAt(25, 5), 255); // paint beyond it, shown
}

TEST(LayerEffectsSurfaceTest, AMaskStrokeReadsItsCoverage) {
  LayerEffects effects;
  effects.outerGlow = OuterGlowEffect{std::nullopt, 2, 0, 1, 0, 1};
  auto surface = LayerEffectsSurface::make(QUuid::createUuid(), effects, {30, 30}, {0, 0, 30, 30});
  ASSERT_TRUE(surface);
  QImage base(30, 30, rgbaFormat);
  base.fill(Qt::black);
  // The mask shows the left half only.
  const auto coverage = [](const QRect& region) {
    QImage grey(region.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x)
        grey.scanLine(y)[x] = region.x() + x < 15 ? 255 : 0;
    return grey;
  };
  QImage tile(4, 4, QImage::Format_Grayscale8);
  tile.fill(255);
  // The patches are in the mask's own coordinates. The transform carries them into the layer, here
  // 20 pixels right and down.
  LayerEffectsSurface::MaskStroke stroke{
      {{QRect(0, 0, 4, 4), PixelImage(tile)}}, QTransform::fromTranslate(20, 20), coverage};
  surface->updateMaskStroke(PixelImage(base), {}, {}, stroke);
  const QImage shown = surface->image().image();
  const int m = surface->margin();
  EXPECT_EQ(shown.pixelColor(5 + m, 5 + m).alpha(), 255);
  // Column 25 is hidden by the mask and too far from the visible edge at 15 for the narrow glow to
  // reach.
  EXPECT_EQ(shown.pixelColor(25 + m, 5 + m), QColor(0, 0, 0, 0));
  // A new tile object marks the pixels where it differs from the one
  // before, mapped and grown by one; one that differs nowhere marks nothing.
  QImage same(4, 4, QImage::Format_Grayscale8);
  same.fill(255);
  stroke.patches = {{QRect(0, 0, 4, 4), PixelImage(same)}};
  surface->updateMaskStroke(PixelImage(base), {}, {}, stroke);
  EXPECT_EQ(surface->renderCount(), 1);
  QImage again = same.copy();
  // One pixel differs, at (2, 1) in the tile. Mapped by (20, 20) it is (22, 21), and grown by one
  // on each side it becomes the 3 × 3 square at (21, 20) that the last check starts from.
  again.scanLine(1)[2] = 0;
  stroke.patches = {{QRect(0, 0, 4, 4), PixelImage(again)}};
  surface->updateMaskStroke(PixelImage(base), {}, {}, stroke);
  const int r = std::max(surface->effectReach(), m);
  EXPECT_EQ(surface->lastRendered(),
            QRect(21 - r, 20 - r, 3 + 2 * r, 3 + 2 * r) & QRect(-m, -m, 30 + 2 * m, 30 + 2 * m));
}

TEST(LayerEffectsSurfaceTest, AFrameGrownByThePaintKeepsItsPictureAndRendersTheChange) {
  // A layer set inside a larger grid is kept over the frame its commit
  // gives it; paint reaching past the frame grows it, the picture so far
  // carried over: the result is a full render of the committed layer over
  // the grown frame.
  const LayerEffects effects = allSix();
  const QRect source(60, 50, 80, 60);
  auto surface =
      LayerEffectsSurface::make(QUuid::createUuid(), effects, {400, 300}, source, source);
  ASSERT_TRUE(surface);
  const QImage base = baseLayer(source.width(), source.height());
  const PixelImage basePicture(base);
  std::vector<BrushPatch> tiles{paintedTile({70, 60, 16, 16}, 255)};
  // The first update renders the frame with the tile already in it, so there is a finished picture
  // to carry over when the frame grows.
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  const int m = surface->margin();
  EXPECT_EQ(surface->image().width(), source.width() + 2 * m) << "the frame, not the grid";

  tiles.push_back(paintedTile({130, 100, 24, 20}, 200));
  // The second tile's paint without its two-pixel border: 130 + 2, 100 + 2, 24 - 4 and 20 - 4.
  // Joined with the source this gives a 92 × 68 frame at (60, 50).
  const QRect grown = source | QRect(132, 102, 20, 16);
  EXPECT_FALSE(surface->grownTo(QRect(61, 50, 80, 60))) << "a frame that drops part of it";
  // Growing hands back another surface, which takes the old one's place. Its render count is read
  // afterwards, so the check below measures the next update alone.
  surface = surface->grownTo(grown);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->frame(), grown);
  const int renders = surface->renderCount();
  surface->updateMaskStroke(basePicture, tiles, {}, std::nullopt);
  EXPECT_EQ(surface->renderCount(), renders + 1);
  const int reach = std::max(surface->effectReach(), m);
  // The new tile counts whole, though its border passes the grown frame. The changed area is cut
  // to the frame plus the margin.
  EXPECT_EQ(surface->lastRendered(),
            QRect(130 - reach, 100 - reach, 24 + 2 * reach, 20 + 2 * reach) &
                grown.adjusted(-m, -m, m, m));

  // The expected layer is built by hand at the grown size, with the base set at the source's
  // offset inside the frame.
  QImage layer(grown.size(), rgbaFormat);
  layer.fill(Qt::transparent);
  for (int y = 0; y < base.height(); ++y)
    std::memcpy(layer.scanLine(source.y() - grown.y() + y) + 4 * (source.x() - grown.x()),
                base.constScanLine(y), std::size_t(base.width()) * 4);
  // Copies of the tiles are moved from grid to frame coordinates: the second goes from (130, 100)
  // to (70, 50). It then ends at (94, 70), beyond the 92 × 68 frame, so committed() cannot take
  // it.
  std::vector<BrushPatch> inFrame = tiles;
  for (BrushPatch& tile : inFrame)
    tile.rect.translate(-grown.topLeft());
  // The tile beyond is transparent past the frame, which ends where its paint does.
  QImage painted = committed(layer, {inFrame[0]});
  const QImage& beyond = inFrame[1].image.image();
  for (int y = 0; y < beyond.height(); ++y)
    for (int x = 0; x < beyond.width(); ++x) {
      const QPoint at = inFrame[1].rect.topLeft() + QPoint(x, y);
      // Each pixel is copied alone and those outside the frame are dropped, since a whole-row copy
      // would write past the image.
      if (QRect(QPoint(0, 0), grown.size()).contains(at))
        std::memcpy(painted.scanLine(at.y()) + 4 * at.x(), beyond.constScanLine(y) + 4 * x, 4);
    }
  EXPECT_EQ(surface->image().image(), fullRender(painted, effects, m));
}

TEST(LayerEffectsSurfaceTest, TooLargeOrEmptyGridsGetNoSurface) {
  // A zero side leaves nothing to render, and 10000 × 9000 is 90 million pixels. Callers must
  // expect an empty result from make.
  EXPECT_FALSE(LayerEffectsSurface::make(QUuid(), allSix(), {0, 10}, {}));
  EXPECT_FALSE(LayerEffectsSurface::make(QUuid(), allSix(), {10000, 9000}, {}));
}

TEST(LayerEffectsSurfaceTest, ASurfaceCompletedByItsWholeRenderEqualsOneRenderedWhole) {
  // A surface whose whole render is made apart renders only the change's
  // reach at each update (the strips between keeping the exact pixels one
  // rectangle); completed by the whole render of the layer as it was, it
  // holds, pixel for pixel, what a surface rendered whole at its first
  // update holds after the same updates.
  struct Case {
    const char* name;
    bool masked;
    /// Each update's tiles, the earlier ones kept.
    std::vector<std::vector<BrushPatch>> dabs;
    /// Updates made before the whole render is taken in.
    std::size_t before;
  };
  const std::vector<Case> cases{
      {"a stroke across the blob",
       false,
       {{paintedTile({30, 30, 16, 16}, 255)},
        {paintedTile({46, 36, 16, 16}, 200)},
        {paintedTile({62, 42, 16, 16}, 128)}},
       2},
      {"dabs at opposite corners, the edges reached",
       false,
       {{paintedTile({0, 0, 16, 16}, 255)}, {paintedTile({184, 144, 16, 16}, 255)}},
       2},
      {"through a mask",
       true,
       {{paintedTile({90, 60, 16, 16}, 255)}, {paintedTile({100, 76, 16, 16}, 90)}},
       1},
      {"taken in before the first dab", false, {{paintedTile({120, 80, 16, 16}, 255)}}, 0},
  };
  const LayerEffects effects = allSix();
  const QSize grid(200, 160);
  const QImage base = baseLayer(200, 160);
  const PixelImage basePicture(base);
  // Rows run from 60 to 219, each with its own value, so a mask read one row off would change the
  // picture.
  QImage grey(grid, QImage::Format_Grayscale8);
  for (int y = 0; y < grid.height(); ++y)
    std::memset(grey.scanLine(y), 60 + y, std::size_t(grid.width()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage mask = c.masked ? grey : QImage();
    // Both surfaces get the same updates. The first renders everything at its first update and is
    // the reference for the deferred one.
    auto whole = LayerEffectsSurface::make(QUuid::createUuid(), effects, grid, QRect({0, 0}, grid));
    auto deferred = LayerEffectsSurface::makeDeferred(QUuid::createUuid(), effects, grid,
                                                      QRect({0, 0}, grid), QRect({0, 0}, grid));
    ASSERT_TRUE(whole && deferred);
    EXPECT_FALSE(deferred->isComplete());
    EXPECT_EQ(deferred->wholeArea(), QRect({0, 0}, grid)
                                         .adjusted(-deferred->margin(), -deferred->margin(),
                                                   deferred->margin(), deferred->margin()));
    // Takes the base and mask without any tiles: the layer as it was before the stroke. The
    // deferred surface must keep its own newer pixels when it takes this in.
    const auto wholeRender = [&] {
      return LayerEffectsSurface::wholeRender(basePicture, mask, QRect({0, 0}, grid), effects,
                                              deferred->wholeArea());
    };
    std::vector<BrushPatch> tiles;
    for (std::size_t i = 0; i < c.dabs.size(); ++i) {
      // With before at 2 and three dabs, the whole render arrives just ahead of the third. Where
      // before equals the number of dabs, the loop never gets here and the render is taken in
      // after it.
      if (i == c.before)
        ASSERT_TRUE(deferred->complete(wholeRender()));
      // Tiles pile up from update to update, because each update is given the full list of the
      // stroke and not just the latest dab.
      tiles.insert(tiles.end(), c.dabs[i].begin(), c.dabs[i].end());
      whole->updateMaskStroke(basePicture, tiles, mask, std::nullopt);
      deferred->updateMaskStroke(basePicture, tiles, mask, std::nullopt);
      if (deferred->isComplete())
        continue;
      // Meanwhile the pixels rendered are right, and cover the paint.
      const QRect exact = deferred->exactArea();
      for (const BrushPatch& tile : tiles)
        EXPECT_TRUE(exact.contains(tile.rect));
      const QRect inImage = exact.translated(deferred->margin(), deferred->margin());
      // Only the exact area is compared: outside it the deferred surface still lacks the effects
      // that the whole render will bring.
      EXPECT_EQ(deferred->image().image().copy(inImage), whole->image().image().copy(inImage));
    }
    if (!deferred->isComplete())
      ASSERT_TRUE(deferred->complete(wholeRender()));
    EXPECT_TRUE(deferred->isComplete());
    EXPECT_FALSE(deferred->complete(wholeRender())) << "completed once";
    // Once completed, the exact area is the whole area, margins included.
    EXPECT_EQ(deferred->exactArea(), deferred->wholeArea());
    EXPECT_EQ(deferred->image().image(), whole->image().image());
  }
}

// The whole render must match the surface's image in size, 40 plus two margins a side. A 10 × 10
// picture and a null one are both refused, and the surface goes on waiting.
TEST(LayerEffectsSurfaceTest, AWholeRenderOfAnotherSizeDoesNotCompleteASurface) {
  auto surface = LayerEffectsSurface::makeDeferred(QUuid::createUuid(), allSix(), {40, 40},
                                                   {0, 0, 40, 40}, {0, 0, 40, 40});
  ASSERT_TRUE(surface);
  surface->updateMaskStroke(PixelImage(baseLayer(40, 40)), {}, {}, std::nullopt);
  EXPECT_FALSE(surface->image().isNull());
  EXPECT_TRUE(surface->exactArea().isEmpty()) << "nothing painted, nothing rendered";
  QImage small(10, 10, rgbaFormat);
  small.fill(Qt::transparent);
  EXPECT_FALSE(surface->complete(PixelImage(small)));
  EXPECT_FALSE(surface->complete(PixelImage()));
  EXPECT_FALSE(surface->isComplete());
  EXPECT_FALSE(surface->grownTo(QRect(0, 0, 50, 50))) << "not while its whole render is awaited";
}
