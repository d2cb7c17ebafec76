/*
 * Plays a brush stroke on a layer mask frame by frame through one KeptPaintedMask and checks each
 * picture it puts into the drafts. Each frame adds or replaces a tile, hands a copy of the stroke
 * to update, and compares the result with a mask rebuilt from the original pixels and the tiles so
 * far. From the second frame on it also checks that the previous picture is unchanged and that the
 * shared DownsampleCache already holds the new picture's halved copies. A final update without a
 * stroke must drop the kept picture.
 */
#include "canvas/live/KeptPaintedMask.h"

#include "../CanvasFixtures.h"
#include "canvas/CanvasDrafts.h"
#include "model/adjustments/LayerAdjustment.h"
#include "render/composite/DownsampleCache.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

PixelImage greyTile(QSize size, int value) {
  QImage grey(size, QImage::Format_Grayscale8);
  grey.fill(value);
  return PixelImage(grey);
}

/// `image` with `tiles` laid over it.
QImage greyWithTiles(const QImage& image, const std::vector<BrushPatch>& tiles) {
  // The deep copy keeps the source mask untouched, so each frame can be rebuilt from the same
  // original. Tiles must lie wholly inside the image, as nothing clips them.
  QImage pixels = image.copy();
  for (const BrushPatch& tile : tiles)
    for (int y = 0; y < tile.rect.height(); ++y)
      for (int x = 0; x < tile.rect.width(); ++x)
        pixels.scanLine(tile.rect.y() + y)[tile.rect.x() + x] =
            tile.image.image().constScanLine(y)[x];
  return pixels;
}

// Loops over the size of `a` only, so `b` must be at least as large.
int largestGreyDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      largest = std::max(largest, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
  return largest;
}

} // namespace

TEST(KeptPaintedMaskTest, EachFrameWritesTheChangedTilesAndCarriesTheHalvedCopies) {
  // A stroke on the mask of a folder or an adjustment layer, frame after
  // frame: each picture handed out is the whole painted mask (laid out over
  // the layer when the mask lies apart), the pictures handed out before
  // keep their pixels, and the halved copies a composite made are carried
  // to the next picture.
  struct Case {
    const char* name;
    bool folder;
    /// The mask's own placement; none for the layer's.
    std::optional<LayerTransform> maskPlacement;
  };
  // The size leaves narrow remainders beside a 256-pixel tile, 77 columns and 1 row, and both
  // sides are odd, so halving does not divide evenly.
  const QRect layerRect(40, 30, 333, 257);
  // Against the layer at (40, 30), the placements shift the mask by (3, -2), then by (2.5, -1.25),
  // and last shrink it to 0.4 of its size: 333 becomes 133.2 and 257 becomes 102.8.
  const Case cases[] = {
      {"a folder's mask", true, std::nullopt},
      {"an adjustment layer's mask", false, std::nullopt},
      {"a mask apart by whole pixels", false, placement(43, 28, 333, 257)},
      {"a mask apart by a fraction", false, placement(42.5, 28.75, 333, 257)},
      {"a mask drawn smaller than its pixels", false, placement(40, 30, 133.2, 102.8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerMask mask = rampMask(layerRect.size());
    mask.placement = c.maskPlacement;
    ImageLayer layer = c.folder ? folderLayer("folder")
                                : pixelLayer("adjustment", std::nullopt, layerRect.x(),
                                             layerRect.y(), layerRect.width(), layerRect.height());
    layer.transform =
        placement(layerRect.x(), layerRect.y(), layerRect.width(), layerRect.height());
    if (!c.folder) {
      layer.asset.reset();
      layer.adjustment = LayerAdjustment();
    }
    layer.mask = mask;
    EditorSession session;
    session.setDocument(documentOf(500, 400, {layer}));

    auto stroke = std::make_shared<BrushStroke>();
    stroke->layer = layer;
    stroke->isMask = true;
    stroke->width = layerRect.width();
    stroke->height = layerRect.height();
    stroke->sourceRect = QRect(QPoint(0, 0), layerRect.size());
    // The stroke paints in the mask's own placement when it has one, which may differ from the
    // layer's.
    stroke->paintTransform = c.maskPlacement.value_or(layer.transform);
    // The last frame uses key 0 again, so its 170 replaces the first tile's 0 while the tiles
    // under keys 1 and 2 stay. The bottom row left of x = 256 is never painted and must keep the
    // ramp.
    const std::vector<std::pair<std::int64_t, BrushPatch>> frames = {
        {0, {QRect(0, 0, 256, 256), greyTile({256, 256}, 0)}},
        {1, {QRect(256, 0, 77, 256), greyTile({77, 256}, 90)}},
        {2, {QRect(256, 256, 77, 1), greyTile({77, 1}, 255)}},
        {0, {QRect(0, 0, 256, 256), greyTile({256, 256}, 170)}}};

    // Lives across all frames of a case, while the drafts are made anew for each one; what carries
    // over is held here or in the shared cache.
    KeptPaintedMask kept;
    std::vector<BrushPatch> painted;
    PixelImage earlier;
    QImage earlierPixels;
    int frame = 0;
    for (const auto& [key, patch] : frames) {
      SCOPED_TRACE(frame++);
      stroke->tiles[key] = BrushStroke::Tile{patch.rect, {}, patch.image, {}};
      CanvasDrafts drafts;
      // The draft gets its own copy, so tiles added to `stroke` in later frames do not change what
      // this frame was given.
      drafts.stroke = std::make_shared<const BrushStroke>(*stroke);
      kept.update(drafts, session);
      ASSERT_FALSE(drafts.strokeMask.isNull());
      // Holds even for a mask that lies apart, since the picture is already laid out over the
      // layer.
      EXPECT_EQ(drafts.strokeMaskPlacement, layer.transform);
      painted.clear();
      for (const auto& [k, tile] : stroke->tiles)
        painted.push_back({tile.rect, tile.image});
      PixelImage whole(greyWithTiles(mask.asset.image.image(), painted));
      // A mask with its own placement is resampled onto the layer's pixels for the reference,
      // through a cache of its own so that nothing kept in the shared one can influence it.
      if (c.maskPlacement) {
        DownsampleCache fresh;
        whole = renderPlacedMask(whole, *c.maskPlacement, layer.transform, layerRect.width(),
                                 layerRect.height(), 255, fresh);
      }
      const QImage shown = drafts.strokeMask.image();
      ASSERT_EQ(shown.size(), layerRect.size());
      EXPECT_EQ(largestGreyDifference(shown, whole.image()), 0) << "the whole mask, exactly";
      // The trace line has already raised `frame`, so it is 1 during the first pass, when there is
      // no earlier picture to compare and no halved copies to carry.
      if (frame > 1) {
        EXPECT_EQ(earlier.image(), earlierPixels) << "a picture handed out is never written again";
        // Must come before the loop below, which asks the shared cache for these levels itself and
        // could fill them in. The loop then checks that the carried levels equal ones computed
        // from scratch, so parts under changed tiles may not be stale.
        EXPECT_EQ(DownsampleCache::shared().cachedLevels(drafts.strokeMask), 3)
            << "the halved copies are carried";
        DownsampleCache fresh;
        for (int level = 1; level <= 3; ++level)
          EXPECT_EQ(DownsampleCache::shared().imageAtLevel(drafts.strokeMask, level).image.image(),
                    fresh.imageAtLevel(drafts.strokeMask, level).image.image())
              << level;
      }
      // The composite of this frame, drawn at an eighth.
      DownsampleCache::shared().imageAtLevel(drafts.strokeMask, 3);
      earlier = drafts.strokeMask;
      // A deep copy, because a plain QImage copy would share the pixels and a write into the
      // earlier picture could then go unnoticed.
      earlierPixels = earlier.image().copy();
    }
    // Drafts without a stroke stand for the end of painting.
    CanvasDrafts ended;
    kept.update(ended, session);
    EXPECT_TRUE(ended.strokeMask.isNull());
    EXPECT_TRUE(kept.picture().isNull()) << "the kept mask goes with the stroke";
  }
}
