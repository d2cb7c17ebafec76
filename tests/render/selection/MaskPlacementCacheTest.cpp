#include "render/selection/MaskPlacementCache.h"

#include "model/layers/MaskAssets.h"
#include "render/composite/DownsampleCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace velmora;

namespace {

LayerTransform box(double x, double y, double w, double h, double rotation = 0, bool flipX = false,
                   bool flipY = false) {
  LayerTransform t;
  t.origin = {x, y};
  t.size = {w, h};
  t.rotation = rotation;
  t.flipX = flipX;
  t.flipY = flipY;
  return t;
}

/// A mask whose every pixel differs from its neighbours.
LayerMask patternMask(int width, int height) {
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x)
      row[x] = uchar((x * 37 + y * 101) % 256);
  }
  LayerMask mask;
  mask.asset = makeMaskAsset(image);
  return mask;
}

} // namespace

TEST(MaskPlacementCacheTest, PlacedImageReturnsTheMaskItselfWhenItLiesOverTheLayer) {
  LayerMask mask = patternMask(6, 4);
  const LayerTransform layer = box(10, 10, 60, 40);
  MaskPlacementCache cache;
  EXPECT_EQ(placedMaskImage(mask, std::nullopt, layer, 60, 40, std::nullopt, cache),
            mask.asset.image);
  LayerTransform resampled = layer;
  resampled.sampling = LayerSampling::nearest;
  EXPECT_EQ(placedMaskImage(mask, resampled, layer, 60, 40, std::nullopt, cache), mask.asset.image);
  EXPECT_EQ(placedMaskImage(mask, box(0, 0, 5, 5), layer, 0, 40, std::nullopt, cache),
            mask.asset.image);
  mask.isEnabled = false;
  EXPECT_TRUE(placedMaskImage(mask, std::nullopt, layer, 60, 40, std::nullopt, cache).isNull());
  EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(MaskPlacementCacheTest, TurnedAndFlippedMasksMapBackToTheSamePixels) {
  // A 6 × 4 mask over a 6 × 4 layer at the same centre. Laid out turned and
  // flipped, then laid back by the inverse placement, every pixel returns.
  const LayerMask mask = patternMask(6, 4);
  const LayerTransform layer = box(0, 0, 6, 4);
  struct Case {
    const char* name;
    LayerTransform placement; // where the mask lies
    LayerTransform grid;      // the layer grid it is rendered into, at the same centre
    int width, height;
  };
  const Case cases[] = {
      {"half turn with both flips is the identity", box(0, 0, 6, 4, 180, true, true), layer, 6, 4},
      {"half turn", box(0, 0, 6, 4, 180), layer, 6, 4},
      {"mirrored", box(0, 0, 6, 4, 0, true), layer, 6, 4},
      {"quarter turn flipped", box(0, 0, 6, 4, 90, false, true), box(1, -1, 4, 6), 4, 6},
      {"three quarter turn mirrored", box(0, 0, 6, 4, -90, true), box(1, -1, 4, 6), 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskPlacementCache cache;
    const PixelImage there =
        placedMaskImage(mask, c.placement, c.grid, c.width, c.height, std::nullopt, cache);
    ASSERT_FALSE(there.isNull());
    ASSERT_EQ(there.image().size(), QSize(c.width, c.height));
    // Back: the rendered grid, lying where it was drawn, into the mask's own
    // grid at the mask's placement.
    const PixelImage back =
        renderPlacedMask(there, c.grid, c.placement, 6, 4, 0, DownsampleCache::shared());
    EXPECT_EQ(back.image(), mask.asset.image.image());
  }
}

TEST(MaskPlacementCacheTest, BorderValueFillsWhereTheMaskDoesNotReach) {
  // A small white mask with a black rim covers the left half of the layer:
  // the rest takes its border value 0; an all-white mask's border is 1.
  QImage rimmed(8, 8, QImage::Format_Grayscale8);
  rimmed.fill(0);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x)
      rimmed.scanLine(y)[x] = 255;
  LayerMask dark;
  dark.asset = makeMaskAsset(rimmed);
  EXPECT_EQ(maskBorderValue(dark.asset.thumbnail), 0);
  QImage white(8, 8, QImage::Format_Grayscale8);
  white.fill(255);
  LayerMask light;
  light.asset = makeMaskAsset(white);
  EXPECT_EQ(maskBorderValue(light.asset.thumbnail), 1);

  MaskPlacementCache cache;
  const LayerTransform layer = box(0, 0, 16, 8);
  const QImage a =
      placedMaskImage(dark, box(0, 0, 8, 8), layer, 16, 8, std::nullopt, cache).image();
  const QImage b =
      placedMaskImage(light, box(0, 0, 8, 8), layer, 16, 8, std::nullopt, cache).image();
  EXPECT_EQ(a.constScanLine(4)[15], 0);
  EXPECT_EQ(b.constScanLine(4)[15], 255);
  EXPECT_EQ(b.constScanLine(4)[2], 255);
}

TEST(MaskPlacementCacheTest, APartLaidAgainWhereAChangeReachesMatchesTheWholeRender) {
  // A mask changed over a rectangle: laying again only the part of the
  // grid its change reaches, through the halved copy read and the
  // resampler's kernel, gives the render of the changed mask, whether the
  // mask is moved by a fraction, laid at a third of its size (read from a
  // halved copy), enlarged or turned.
  struct Case {
    const char* name;
    LayerTransform placement;
    QSize grid;
  };
  const LayerTransform layer = box(10, 10, 301, 211);
  const Case cases[] = {{"moved by a fraction", box(12.5, 8.75, 301, 211), {301, 211}},
                        {"laid at a third", box(13, 8, 301, 211), {101, 71}},
                        {"enlarged", box(40, 30, 150, 100), {301, 211}},
                        {"turned", box(14, 6, 301, 211, 20), {151, 106}}};
  const QRect changes[] = {{100, 80, 20, 12}, {0, 0, 7, 9}, {290, 200, 11, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerMask before = patternMask(301, 211);
    DownsampleCache beforeCopies;
    QImage laid = renderPlacedMask(before.asset.image, c.placement, layer, c.grid.width(),
                                   c.grid.height(), 20, beforeCopies)
                      .image()
                      .copy();
    for (const QRect& changed : changes) {
      SCOPED_TRACE(changed.x());
      QImage pixels = before.asset.image.image().copy();
      for (int y = changed.top(); y <= changed.bottom(); ++y)
        std::memset(pixels.scanLine(y) + changed.x(), 250, std::size_t(changed.width()));
      const PixelImage after(pixels);
      DownsampleCache copies;
      const QImage whole =
          renderPlacedMask(after, c.placement, layer, c.grid.width(), c.grid.height(), 20, copies)
              .image();
      const QRect reach = placedMaskReach(QSize(301, 211), c.placement, layer, c.grid, changed);
      QImage part = laid.copy();
      renderPlacedMaskPart(part, reach, after, c.placement, layer, 20, copies);
      int largest = 0;
      for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
          largest = std::max(
              largest, std::abs(int(part.constScanLine(y)[x]) - int(whole.constScanLine(y)[x])));
      EXPECT_LE(largest, 1);
      EXPECT_LT(std::int64_t(reach.width()) * reach.height(),
                std::int64_t(c.grid.width()) * c.grid.height() / 4)
          << "only the part the change reaches is laid again";
    }
  }
}

TEST(MaskBorderValueTest, RingMean) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<int> values; // row by row
    double expected;
  };
  const Case cases[] = {
      {"all white", 2, 2, {255, 255, 255, 255}, 1},
      {"all black", 2, 2, {0, 0, 0, 0}, 0},
      // Ring of 8 around one centre pixel: four 255 and four 0 average 127.5.
      {"mean exactly 127.5", 3, 3, {255, 0, 255, 0, 0, 0, 255, 0, 255}, 1},
      {"mean just below", 3, 3, {255, 0, 255, 0, 255, 0, 254, 0, 255}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.width, c.height, QImage::Format_Grayscale8);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        image.scanLine(y)[x] = uchar(c.values[size_t(y * c.width + x)]);
    EXPECT_EQ(maskBorderValue(PixelImage(image)), c.expected);
  }
  EXPECT_EQ(maskBorderValue(PixelImage()), 1);
}

TEST(MaskPlacementCacheTest, BoundedByEntriesAndPixels) {
  const LayerMask mask = patternMask(4, 4);
  const LayerTransform layer = box(0, 0, 10, 10);
  // At most 3 entries and 300 pixels.
  MaskPlacementCache cache(3, 300);
  const auto render = [&](double x, int w, int h) {
    return cache.image(mask.asset.image, box(x, 0, 4, 4), layer, w, h, mask.asset.thumbnail);
  };
  render(1, 10, 10);
  render(2, 10, 10);
  render(3, 10, 10);
  render(1, 10, 10); // a hit: the first entry is now the newest
  render(4, 10, 10); // the fourth evicts the least recently used, entry 2
  EXPECT_EQ(cache.entryCount(), 3u);
  EXPECT_TRUE(cache.holds(mask.asset.image, box(1, 0, 4, 4), layer, 10, 10));
  EXPECT_FALSE(cache.holds(mask.asset.image, box(2, 0, 4, 4), layer, 10, 10));

  // A render over the pixel limit is returned but not kept.
  const PixelImage large = render(5, 20, 20);
  EXPECT_EQ(large.image().size(), QSize(20, 20));
  EXPECT_EQ(cache.entryCount(), 3u);

  // Two renders of 200 pixels: only the newer stays.
  render(6, 20, 10);
  render(7, 20, 10);
  EXPECT_EQ(cache.entryCount(), 1u);
  EXPECT_TRUE(cache.holds(mask.asset.image, box(7, 0, 4, 4), layer, 20, 10));

  // The key is the mask object: an equal copy is another key.
  const LayerMask twin = patternMask(4, 4);
  EXPECT_FALSE(cache.holds(twin.asset.image, box(7, 0, 4, 4), layer, 20, 10));
}
