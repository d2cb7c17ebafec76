/*
 * Checks how an edit painted on an 8-bit image is carried back into the 16-bit or half-float image
 * it was derived from. The merge tests make an 8-bit base from a deep image, change a few pixels
 * in a copy, and pass the copy, a snapshot holding the base, and the deep image to the merge.
 * Pixels that still equal the base keep their deep values, while changed ones take the 8-bit value
 * widened. The last tests cover the bounded cache in front of the merge, which matches images by
 * identity and not by content.
 */
#include "model/pixels/DeepMerge.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMergeCache.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 16-bit layer of 4 × 3 pixels, its 8-bit image as the raster base, and
/// an edit of that image.
struct Layer {
  // None of these colour values is a multiple of 257, so a pixel rebuilt from 8 bits cannot pass
  // for the original: 1000 lies between 3 × 257 = 771 and 4 × 257 = 1028.
  QImage deep = sixteenBitImage(4, 3, [](int x, int y) {
    return Pixel16{std::uint16_t(1000 + 997 * x + 3 * y), std::uint16_t(30001 + x),
                   std::uint16_t(50000 - y), 65535};
  });
  // Members are initialised in the order they are declared, so `base` must stay below `deep` and
  // above `raster`, which reads it.
  QImage base = makeEightBitCopy(deep);
  RasterSnapshot raster{4, 3, PixelImage(base), QRect(0, 0, 4, 3)};
};

} // namespace

// Writes through the non-const scanLine, which detaches a shared QImage first, so other copies of
// the image keep their pixels.
static void setPixel(QImage& image, int x, int y, Pixel8 p) {
  std::memcpy(image.scanLine(y) + 4 * x, p.data(), 4);
}

TEST(DeepMergeTest, KeepsDeepValuesOfUntouchedPixels) {
  Layer layer;
  QImage edited = layer.base.copy();
  setPixel(edited, 1, 0, {9, 9, 9, 255}); // changed colour
  // The colour bytes stay equal to the base, so only a comparison that includes alpha notices this
  // edit. The whole pixel then comes from the 8-bit side, with alpha 254 × 257 = 65278.
  Pixel8 alphaOnly = pixel8(layer.base, 2, 1);
  alphaOnly[3] = 254;
  setPixel(edited, 2, 1, alphaOnly);                // only alpha changed
  setPixel(edited, 3, 2, pixel8(layer.base, 3, 2)); // same bytes rewritten
  const auto merged = mergeEditIntoDeep(PixelImage(edited), &layer.raster, PixelImage(layer.deep));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->format(), QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool changed = (x == 1 && y == 0) || (x == 2 && y == 1);
      const Pixel8 e = pixel8(edited, x, y);
      // Multiplying by 257 maps 0…255 exactly onto 0…65535: 9 becomes 2313 and 255 becomes 65535.
      const Pixel16 expected = changed
                                   ? Pixel16{std::uint16_t(e[0] * 257), std::uint16_t(e[1] * 257),
                                             std::uint16_t(e[2] * 257), std::uint16_t(e[3] * 257)}
                                   : pixel16(layer.deep, x, y);
      EXPECT_EQ(pixel16(merged->image(), x, y), expected) << x << "," << y;
    }
  }
}

TEST(DeepMergeTest, HalfFloatDeepKeepsBrightPixels) {
  // Red at 2.5 is beyond what 8 bits can express, so the first pixel survives only if it is taken
  // from the deep image.
  const QImage deep = halfFloatImage(2, 1, [](int x, int) {
    return PixelF{2.5f, 0.5f, float(x), 1};
  });
  const QImage base = makeEightBitCopy(deep);
  QImage edited = base.copy();
  setPixel(edited, 1, 0, {51, 102, 0, 255});
  const RasterSnapshot raster{2, 1, PixelImage(base), QRect(0, 0, 2, 1)};
  const auto merged = mergeEditIntoDeep(PixelImage(edited), &raster, PixelImage(deep));
  ASSERT_TRUE(merged);
  EXPECT_TRUE(isFloatingPointImage(merged->image()));
  EXPECT_EQ(pixelF(merged->image(), 0, 0), pixelF(deep, 0, 0));
  // 51 / 255 is 0.2 and 102 / 255 is 0.4. Neither has an exact half-float form, so the expected
  // values take the same trip through half precision.
  EXPECT_EQ(pixelF(merged->image(), 1, 0),
            (PixelF{halfToFloat(floatToHalf(0.2f)), halfToFloat(floatToHalf(0.4f)), 0, 1}));
}

TEST(DeepMergeTest, BaseRectPlacesTheDeepPixels) {
  // The base covers the right 2 × 2 of a 3 × 2 bitmap; the strokes painted a
  // pixel outside it.
  const QImage deep = sixteenBitImage(2, 2, [](int x, int y) {
    return Pixel16{std::uint16_t(x + 2 * y + 5000), 0, 0, 65535};
  });
  const QImage base = makeEightBitCopy(deep);
  QImage edited(3, 2, QImage::Format_RGBA8888_Premultiplied);
  edited.fill(Qt::transparent);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      setPixel(edited, x + 1, y, pixel8(base, x, y));
  setPixel(edited, 0, 0, {10, 20, 30, 40});
  const RasterSnapshot raster{3, 2, PixelImage(base), QRect(1, 0, 2, 2)};
  const auto merged = mergeEditIntoDeep(PixelImage(edited), &raster, PixelImage(deep));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->image().size(), QSize(3, 2));
  // Outside the base there is nothing to compare with, so the edit itself is widened: 10 × 257 =
  // 2570, up to 40 × 257 = 10280.
  EXPECT_EQ(pixel16(merged->image(), 0, 0), (Pixel16{2570, 5140, 7710, 10280}));
  EXPECT_EQ(pixel16(merged->image(), 0, 1), (Pixel16{0, 0, 0, 0}));
  // Bitmap column 2 is base column 1, as the rectangle starts at x = 1. The deep red there is 1 +
  // 2 + 5000 = 5003.
  EXPECT_EQ(pixel16(merged->image(), 2, 1), pixel16(deep, 1, 1));
}

TEST(DeepMergeTest, MissingInputsAndFailures) {
  Layer layer;
  const PixelImage image(layer.base.copy());
  const PixelImage deep(layer.deep);
  EXPECT_FALSE(mergeEditIntoDeep(image, &layer.raster, std::nullopt));
  // Without a snapshot, or with one that has no base, no edit can be told apart, and the deep
  // image itself is handed back.
  EXPECT_EQ(mergeEditIntoDeep(image, nullptr, deep), deep);
  const RasterSnapshot noBase{4, 3, std::nullopt, QRect(0, 0, 4, 3)};
  EXPECT_EQ(mergeEditIntoDeep(image, &noBase, deep), deep);
  const RasterSnapshot wider{5, 3, PixelImage(layer.base), QRect(0, 0, 4, 3)};
  // The snapshot is 5 pixels wide and the edited image 4. The plain merge throws on this, while
  // the cached one returns an empty result.
  EXPECT_THROW(mergeEditIntoDeep(image, &wider, deep), ExportError);
  EXPECT_FALSE(cachedMergeEditIntoDeep(image, &wider, deep));
}

TEST(DeepMergeTest, FloatDeepForPreviews) {
  Layer layer;
  const PixelImage image(layer.base.copy());
  // The float variant gives no result for a 16-bit deep image; it needs a floating-point one.
  EXPECT_FALSE(mergeEditIntoFloatDeep(image, &layer.raster, PixelImage(layer.deep), QSize(4, 3)));
  const QImage half = renderToHalfFloatContext(layer.deep);
  const auto same = mergeEditIntoFloatDeep(image, &layer.raster, PixelImage(half), QSize(4, 3));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->image().size(), QSize(4, 3));
  const auto doubled = mergeEditIntoFloatDeep(image, &layer.raster, PixelImage(half), QSize(8, 6));
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->format(), QImage::Format_RGBA16FPx4_Premultiplied);
  EXPECT_EQ(doubled->image().size(), QSize(8, 6));
  // At double size, pixel (7, 5) falls on source pixel (7 / 2, 5 / 2) = (3, 2).
  EXPECT_EQ(pixelF(doubled->image(), 7, 5), pixelF(same->image(), 3, 2));
}

TEST(DeepMergeTest, CacheIsBoundedAndKeyedByIdentity) {
  DeepMergeCache cache;
  const PixelImage merged(QImage(1, 1, QImage::Format_RGBA64_Premultiplied));
  std::vector<PixelImage> images;
  for (int i = 0; i < 7; ++i) {
    images.emplace_back(QImage(1, 1, QImage::Format_RGBA8888_Premultiplied));
    cache.insert(images.back(), merged);
  }
  EXPECT_EQ(cache.size(), DeepMergeCache::capacity);
  // Seven inserts push out only the first entry; the loop below finds the other six.
  EXPECT_FALSE(cache.find(images[0]));
  for (int i = 1; i < 7; ++i)
    EXPECT_EQ(cache.find(images[std::size_t(i)]), merged) << i;
  // A pixel-identical image is another image.
  EXPECT_FALSE(cache.find(PixelImage(images[1].image().copy())));
  cache.insert(PixelImage(), merged);
  EXPECT_FALSE(cache.find(PixelImage()));
}

TEST(DeepMergeTest, CachedMergeReturnsTheSameImageUntilPushedOut) {
  Layer layer;
  const PixelImage deep(layer.deep);
  std::vector<PixelImage> edits;
  for (int i = 0; i < 7; ++i) {
    QImage edited = layer.base.copy();
    setPixel(edited, i % 4, 0, {std::uint8_t(i), 0, 0, 255});
    edits.emplace_back(edited);
  }
  const auto first = cachedMergeEditIntoDeep(edits[0], &layer.raster, deep);
  ASSERT_TRUE(first);
  EXPECT_EQ(cachedMergeEditIntoDeep(edits[0], &layer.raster, deep), first);
  // A missing snapshot or deep image decides the result even though a merge for this edit is
  // already cached.
  EXPECT_EQ(cachedMergeEditIntoDeep(edits[0], nullptr, deep), deep);
  EXPECT_FALSE(cachedMergeEditIntoDeep(edits[0], &layer.raster, std::nullopt));
  for (int i = 1; i < 7; ++i)
    ASSERT_TRUE(cachedMergeEditIntoDeep(edits[std::size_t(i)], &layer.raster, deep));
  const auto again = cachedMergeEditIntoDeep(edits[0], &layer.raster, deep);
  ASSERT_TRUE(again);
  // The six other edits have displaced the first result, so the merge runs again and yields a new
  // image with equal pixels. `first` remains usable because the caller still holds it.
  EXPECT_FALSE(again == first);
  EXPECT_EQ(again->image(), first->image());
}
