/*
 * Checks that pruning the cache drops results of layers no longer listed and refits the preview
 * side limit to the number of layers.
 */
#include "session/EffectsPreviewCache.h"

#include "PixelFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

TEST(EffectsPreviewCacheTest, PruneDropsGoneLayersAndFitsTheSideLimitToTheLayerCount) {
  const ImageLayer kept = pixelLayer("Kept", eightBitAsset(2, 2));
  const ImageLayer gone = pixelLayer("Gone", eightBitAsset(2, 2));
  EffectsPreviewCache cache;
  EXPECT_EQ(cache.sideLimit(), 1536);
  cache.storeResult({filledImage(2, 2, Qt::red), 3, std::nullopt}, kept.id);
  cache.storeResult({filledImage(2, 2, Qt::blue), 0, std::nullopt}, gone.id);

  cache.prune({kept});
  ASSERT_TRUE(cache.cachedResult(kept.id));
  EXPECT_EQ(cache.cachedResult(kept.id)->inset, 3);
  EXPECT_FALSE(cache.cachedResult(gone.id));
  EXPECT_EQ(cache.sideLimit(), 1536) << "one layer may use the largest side";

  // The expected sides match the square root of 2^24 / layers, rounded down and held between 32
  // and 1536: 8 layers give 1448, while 20'000 would give 28 and so get 32.
  struct Case {
    int layers;
    int sideLimit;
  } cases[] = {{0, 1536}, {7, 1536}, {8, 1448}, {10'000, 40}, {20'000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layers);
    cache.prune(QList<ImageLayer>(c.layers, kept));
    EXPECT_EQ(cache.sideLimit(), c.sideLimit);
  }
}
