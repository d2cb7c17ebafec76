/*
 * Checks that effect previews are rendered only when something they depend on has changed, and
 * what is shown until a render arrives. A request answers at once with a matching result, a
 * placeholder or nothing; a render follows after a debounce on a worker, and the callback runs
 * when its result arrives on the event loop. So the usual path is to ask, settle, then ask or read
 * again. The render count is shared by all caches, so it is compared with a value taken earlier in
 * the same test.
 */
#include "session/effects/EffectsPreviewCache.h"

#include "session/PixelFixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

LayerEffects overlay(double red) {
  LayerEffects e;
  e.colorOverlay = ColorOverlayEffect{std::nullopt, red, 0, 0, 1};
  return e;
}

ImageLayer effectLayer(double red = 1) {
  ImageLayer layer = pixelLayer("Effects", eightBitAsset(6, 4));
  layer.effects = overlay(red);
  return layer;
}

/// Lets every debounce run out (waiting for its timer to fire, however late),
/// the worker finish and its results arrive.
void settle() {
  // The order matters: a request still in its debounce has not reached the worker, so waiting for
  // the worker first could return with nothing done. The last pass of the event loop delivers what
  // the worker finished.
  while (EffectsPreviewCache::pendingDebounceCount() > 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  EffectsPreviewCache::waitForWorker();
  QCoreApplication::processEvents();
}

/// A request for `layer` that counts its completions.
std::optional<EffectsPreviewCache::Result> ask(EffectsPreviewCache& cache, const ImageLayer& layer,
                                               int& done, const LayerTransform& transform = {}) {
  return cache.request(layer, {}, std::nullopt, transform, [&done] { ++done; });
}

} // namespace

TEST(EffectsPreviewCacheTest, ARepeatedRequestRendersOnceAndIsThenServedWithoutRendering) {
  EffectsPreviewCache cache;
  const ImageLayer layer = effectLayer();
  int done = 0;
  const int before = EffectsPreviewCache::renderCount();
  EXPECT_FALSE(ask(cache, layer, done));
  EXPECT_FALSE(ask(cache, layer, done)) << "the same pending placeholder";
  settle();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 1);
  EXPECT_EQ(done, 1);
  const std::optional<EffectsPreviewCache::Result> shown = ask(cache, layer, done);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->inset, 2);
  // An inset of 2 on both sides turns the width of 6 into 6 + 2 × 2 = 10 and puts the layer's
  // first pixel at (2, 2).
  EXPECT_EQ(shown->image.width(), 6 + 4);
  EXPECT_EQ(shown->image.image().pixelColor(2, 2), QColor(255, 0, 0));
  // Moving a layer without a mask keeps its preview.
  LayerTransform moved;
  moved.origin = QPointF(30, 40);
  EXPECT_EQ(ask(cache, layer, done, moved)->image, shown->image);
  settle();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 1);
  EXPECT_EQ(cache.cachedResult(layer.id)->image, shown->image);
}

TEST(EffectsPreviewCacheTest, AStaleRequestIsDroppedAndOnlyTheNewestCompletes) {
  EffectsPreviewCache cache;
  const ImageLayer first = effectLayer(1);
  ImageLayer second = first;
  second.effects = overlay(0.5);
  int staleDone = 0;
  int newestDone = 0;
  const int before = EffectsPreviewCache::renderCount();
  ask(cache, first, staleDone);
  ask(cache, second, newestDone); // within the debounce: the first never renders
  settle();
  EXPECT_EQ(staleDone, 0);
  EXPECT_EQ(newestDone, 1);
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 1);
  // Half red is 0.5 × 255 = 127.5, rounded to 128, which tells the second request's render from
  // the first's 255.
  EXPECT_EQ(cache.cachedResult(first.id)->image.image().pixelColor(2, 2), QColor(128, 0, 0));
  // Changing only the effects keeps the old result on screen meanwhile.
  ImageLayer third = first;
  third.effects = overlay(0.25);
  const std::optional<EffectsPreviewCache::Result> placeholder = ask(cache, third, newestDone);
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->image.image().pixelColor(2, 2), QColor(128, 0, 0));
  // A new image object shows the seed (here none) instead.
  ImageLayer repainted = third;
  // Same size but a separate asset object: the old result shows other pixels, so it cannot stand
  // in as it did after a mere change of effects.
  repainted.asset = eightBitAsset(6, 4);
  EXPECT_FALSE(ask(cache, repainted, newestDone));
  settle();
}

TEST(EffectsPreviewCacheTest, TheLastThreeSettingsAreKept) {
  EffectsPreviewCache cache;
  const ImageLayer layer = effectLayer();
  int done = 0;
  const double reds[] = {1, 0.8, 0.6};
  for (double red : reds) {
    ImageLayer l = layer;
    l.effects = overlay(red);
    ask(cache, l, done);
    settle();
  }
  const int before = EffectsPreviewCache::renderCount();
  ImageLayer back = layer;
  back.effects = overlay(1);
  ASSERT_TRUE(ask(cache, back, done));
  EXPECT_EQ(ask(cache, back, done)->image.image().pixelColor(2, 2), QColor(255, 0, 0));
  settle();
  EXPECT_EQ(EffectsPreviewCache::renderCount(), before) << "served from the recent list";
  ImageLayer fourth = layer;
  fourth.effects = overlay(0.4);
  ask(cache, fourth, done);
  settle();
  ask(cache, back, done); // the first setting, pushed out by the fourth

  settle();
  // One render for 0.4 and one more for 1. Red 1 was served after 0.8 and 0.6 were rendered, yet
  // it is the one that went, so being served does not renew an entry's place.
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 2);
}

TEST(EffectsPreviewCacheTest, TheMaskTakesPartInMatching) {
  EffectsPreviewCache cache;
  ImageLayer layer = effectLayer();
  layer.mask = LayerMask{eightBitAsset(6, 4), true, std::nullopt, true};
  int done = 0;
  // Stays the same in every request, so a move changes only the layer's own transform.
  const LayerTransform placement;
  const auto askMasked = [&](const ImageLayer& l, const LayerTransform& transform) {
    return cache.request(l, {}, placement, transform, [&done] { ++done; });
  };
  askMasked(layer, {});
  settle();
  const int before = EffectsPreviewCache::renderCount();
  LayerTransform moved;
  moved.origin = QPointF(3, 0);
  askMasked(layer, moved); // an enabled mask: moving re-renders
  settle();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 1);
  layer.mask->isEnabled = false;
  askMasked(layer, moved); // no mask source any more
  settle();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 2);
}

TEST(EffectsPreviewCacheTest, SeedsShowUntilARenderReplacesThem) {
  EffectsPreviewCache cache;
  const ImageLayer layer = effectLayer();
  LayerTransform at;
  at.origin = QPointF(5, 5);
  // A seed stored this way has no margin and remembers its placement. A rendered result carries
  // none, which is how the two are told apart below.
  cache.storeResult(filledImage(3, 3, Qt::blue), at, layer.id);
  ASSERT_TRUE(cache.cachedResult(layer.id));
  EXPECT_EQ(cache.cachedResult(layer.id)->inset, 0);
  EXPECT_EQ(cache.cachedResult(layer.id)->placement, at);
  int done = 0;
  EXPECT_EQ(ask(cache, layer, done)->image.width(), 3) << "the seed is the placeholder";
  settle();
  EXPECT_FALSE(cache.cachedResult(layer.id)->placement);
  // A layer without effects loses its entry.
  ImageLayer plain = layer;
  plain.effects.reset();
  EXPECT_FALSE(ask(cache, plain, done));
}

TEST(EffectsPreviewCacheTest, PruneDropsLayersWithoutEffectsAndFitsTheSideLimit) {
  const ImageLayer kept = effectLayer();
  const ImageLayer plain = pixelLayer("Plain", eightBitAsset(2, 2));
  EffectsPreviewCache cache;
  EXPECT_EQ(cache.sideLimit(), 1536);
  cache.storeResult({filledImage(2, 2, Qt::red), 3, std::nullopt}, kept.id);
  cache.storeResult({filledImage(2, 2, Qt::blue), 0, std::nullopt}, plain.id);
  cache.prune({kept, plain});
  ASSERT_TRUE(cache.cachedResult(kept.id));
  EXPECT_EQ(cache.cachedResult(kept.id)->inset, 3);
  EXPECT_FALSE(cache.cachedResult(plain.id));
  // The expected limits fit 4096 / √n, rounded down and held between 32 and 1536, so more layers
  // get smaller previews. For 7 layers that is 1548, cut to 1536; for 8 it is 1448.15, so 1448;
  // for 20,000 it is 28.96, raised to 32.
  struct Case {
    int layers;
    int sideLimit;
  } cases[] = {{0, 1536},  {1, 1536},  {7, 1536},  {8, 1448},
               {16, 1024}, {100, 409}, {256, 256}, {20'000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layers);
    LayerList layers;
    for (int i = 0; i < c.layers; ++i) {
      ImageLayer copy = kept;
      // New ids make the copies separate layers. Nothing is stored for them, so the limit follows
      // from the layers passed in and not from the cached entries.
      copy.id = QUuid::createUuid();
      layers.push_back(copy);
    }
    cache.prune(layers);
    EXPECT_EQ(cache.sideLimit(), c.sideLimit);
  }
}

TEST(EffectsPreviewCacheTest, PreviewsShrinkToTheSideLimitWithTheirEffects) {
  EffectsPreviewCache::Request request;
  request.image = filledImage(400, 200, Qt::white);
  request.effects.shadow = ShadowEffect{std::nullopt, 90, 20, 4, 0, 0, 0, 1};
  request.sideLimit = 256;
  const EffectsPreviewCache::Result result = EffectsPreviewCache::renderPreview(request);
  // s = (256 − 8) / (400 + 2 × (32 + 2)) = 0.5299…: the layer becomes 212 × 106
  // and the shadow's distance and blur shrink alike.
  EXPECT_EQ(result.image.width() - 2 * int(result.inset), 212);
  EXPECT_EQ(result.image.height() - 2 * int(result.inset), 106);
  // The scaled distance of 10.60 and three times the scaled blur, 6.36, add up to 16.96, so the
  // inset is 17 + 2 = 19 and the whole image is 212 + 38 = 250 wide, within the limit of 256.
  EXPECT_EQ(result.inset, std::ceil(20 * 0.5299 + 3 * 4 * 0.5299) + 2);
  EXPECT_FALSE(result.placement);
  EffectsPreviewCache cache;
  EXPECT_TRUE(cache.renderNow(request.image, {}, request.effects));
  EXPECT_FALSE(cache.renderNow({}, {}, request.effects));
}
