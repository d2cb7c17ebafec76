/*
 * Checks that keeping resampled pictures changes the work done and not the pixels drawn. The first
 * tests draw through a DrawingContext with a cache and again without one, demand equal images, and
 * read the store and hit counts to see what was resampled. The later tests use the cache directly,
 * storing and finding pictures by key, to check the byte budget, the cost of a lookup and which
 * keys count as equal.
 */
#include "render/composite/ScaledPictureCache.h"

#include "render/composite/DrawingContext.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int targetWidth = 96;
constexpr int targetHeight = 80;

/// A picture whose neighbouring pixels all differ, translucent in places.
QImage picture8(int w, int h) {
  return eightBitImage(w, h, [](int x, int y) {
    // Alpha is 120 on every fifth pixel along a row and 255 elsewhere. The colours are scaled by
    // it, since a premultiplied colour must not exceed its alpha.
    const int a = (x + 2 * y) % 5 == 0 ? 120 : 255;
    return Pixel8{std::uint8_t((37 * x + 11 * y) % 256 * a / 255),
                  std::uint8_t((13 * x * y + 7) % 256 * a / 255),
                  std::uint8_t((x * x + 3 * y) % 256 * a / 255), std::uint8_t(a)};
  });
}

QImage backdrop(QImage::Format format) {
  // An opaque gradient, so that a picture blended in the wrong place or mode gives other pixels.
  // Red wraps round from column 86, where 3 * 86 passes 255.
  return eightBitImage(targetWidth, targetHeight,
                       [](int x, int y) {
                         return Pixel8{std::uint8_t(3 * x), std::uint8_t(2 * y), 90, 255};
                       })
      .convertToFormat(format);
}

struct Drawing {
  Drawing(PixelImage image, QTransform map, ImageMask mask = {}, std::optional<QRectF> clip = {})
      : image(std::move(image)), map(map), mask(std::move(mask)), clip(clip) {}
  PixelImage image;
  QTransform map;
  ImageMask mask;
  std::optional<QRectF> clip;
};

// A null cache gives the plain result, resampled anew. The clip is set before the image is drawn,
// as it bounds what follows.
QImage drawn(const Drawing& d, QImage::Format format, float opacity, BlendKernelMode mode,
             ScaledPictureCache* cache) {
  QImage target = backdrop(format);
  DrawingContext context(target);
  context.setPictureCache(cache);
  if (d.clip)
    context.clipToRect(*d.clip);
  context.drawImage(d.image, d.map, LayerSampling::high, opacity, mode, d.mask);
  return target;
}

// Qt applies the last call first: a point is scaled, then turned, then moved. x and y are
// therefore target pixels, whatever the scale.
QTransform placed(double scale, double x, double y, double degrees = 0) {
  QTransform t;
  t.translate(x, y);
  t.rotate(degrees);
  t.scale(scale, scale);
  return t;
}

} // namespace

TEST(ScaledPictureCacheTest, AKeptPictureDrawsTheSameBitsAsResamplingAgain) {
  const PixelImage eight(picture8(150, 130));
  const PixelImage deep(picture8(60, 50).convertToFormat(QImage::Format_RGBA64_Premultiplied));
  const PixelImage half(picture8(60, 50).convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied));
  const PixelImage mask(eightBitImage(33, 27, [](int x, int y) {
                          const auto v = std::uint8_t((x * 29 + y * 17) % 256);
                          return Pixel8{v, v, v, 255};
                        }).convertToFormat(QImage::Format_Grayscale8));
  struct Case {
    const char* name;
    Drawing drawing;
    QImage::Format target;
    /// Pictures kept by the first drawing: the image's, and the mask's.
    int kept;
  };
  // The mask is resampled as well, so that case keeps two pictures. In the last case the reduced
  // copy falls on whole pixels, so nothing is resampled and nothing is kept.
  const Case cases[] = {
      {"reduced from a halved copy",
       {eight, placed(0.37, 3.25, 1.5)},
       QImage::Format_RGBA8888_Premultiplied,
       1},
      {"reduced a little, over many bands",
       {eight, placed(0.61, -2.3, -0.7)},
       QImage::Format_RGBA8888_Premultiplied,
       1},
      {"turned", {eight, placed(0.5, 30.4, -10.2, 25)}, QImage::Format_RGBA8888_Premultiplied, 1},
      {"enlarged, 16-bit into 16-bit",
       {deep, placed(1.7, -5.5, 2.25)},
       QImage::Format_RGBA64_Premultiplied,
       1},
      {"half float into 8-bit",
       {half, placed(1.3, 0.5, 0.5)},
       QImage::Format_RGBA8888_Premultiplied,
       1},
      {"through a mask and a fractional clip",
       {eight, placed(0.58, 1.75, 2.5), ImageMask{mask, 40}, QRectF(4.5, 3.25, 70.5, 60.75)},
       QImage::Format_RGBA8888_Premultiplied,
       2},
      {"quartered onto whole pixels: the reduced copy is read as it is",
       {eight, placed(0.25, 4, 6)},
       QImage::Format_RGBA8888_Premultiplied,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScaledPictureCache cache;
    // The reference for the first drawing. Filling the cache must not alter the pixels either, so
    // the next line compares the two.
    const QImage plain = drawn(c.drawing, c.target, 0.8f, BlendKernelMode::normal, nullptr);
    EXPECT_EQ(drawn(c.drawing, c.target, 0.8f, BlendKernelMode::normal, &cache), plain);
    EXPECT_EQ(cache.storeCount(), c.kept);
    // Nothing was there to be found yet: the first drawing can only store.
    EXPECT_EQ(cache.hitCount(), 0);
    // Drawn again at another opacity in another mode: the kept pictures
    // are blended as they are, with the same result as resampling.
    const QImage again = drawn(c.drawing, c.target, 0.45f, BlendKernelMode::multiply, &cache);
    EXPECT_EQ(again, drawn(c.drawing, c.target, 0.45f, BlendKernelMode::multiply, nullptr));
    EXPECT_EQ(cache.storeCount(), c.kept) << "nothing was resampled again";
    // Opacity and blend mode are no part of what is kept, so each picture stored before is found
    // once now.
    EXPECT_EQ(cache.hitCount(), c.kept);
  }
}

TEST(ScaledPictureCacheTest, OnlyAnImageChangedOrMovedIsResampledAgain) {
  const PixelImage first(picture8(120, 100));
  const PixelImage second(picture8(90, 140));
  QImage retouched = second.image().copy();
  retouched.setPixel(10, 10, qRgba(1, 2, 3, 255));
  const auto drawAll = [](const std::array<Drawing, 3>& layers, ScaledPictureCache* cache,
                          float opacity) {
    QImage target = backdrop(QImage::Format_RGBA8888_Premultiplied);
    DrawingContext context(target);
    context.setPictureCache(cache);
    for (const Drawing& layer : layers)
      context.drawImage(layer.image, layer.map, LayerSampling::high, opacity,
                        BlendKernelMode::normal);
    // A group drawn apart in a nested context shares the cache.
    context.clipToDeviceRect(QRect(10, 10, 70, 60));
    // The bitmap covers just the 70 × 60 clip, which is why it is drawn back at the clip's corner,
    // (10, 10).
    QImage group = context.makeClipBitmap(ResampleLayout::rgba8);
    DrawingContext nested = context.nestedContext(group);
    // The quarter-pixel shift gives the first image another map, so the group needs a picture of
    // its own beside the layer's.
    nested.drawImage(layers[0].image, layers[0].map * QTransform::fromTranslate(0.25, 0),
                     LayerSampling::high, 1, BlendKernelMode::normal);
    context.drawBitmap(group, QPoint(10, 10), opacity, BlendKernelMode::normal);
    return target;
  };
  const std::array<Drawing, 3> before{Drawing{first, placed(0.7, 1.5, 2.5)},
                                      Drawing{second, placed(0.45, 20.25, 0.5)},
                                      Drawing{first, placed(0.33, 40.5, 30.75)}};
  ScaledPictureCache cache;
  EXPECT_EQ(drawAll(before, &cache, 1), drawAll(before, nullptr, 1));
  // Three layers and the group's drawing. The first and third layers share an image, but their
  // maps differ, so each has its own entry.
  EXPECT_EQ(cache.storeCount(), 4);
  EXPECT_EQ(cache.entryCount(), 4u);

  // Every layer's opacity changed: nothing is resampled.
  EXPECT_EQ(drawAll(before, &cache, 0.6f), drawAll(before, nullptr, 0.6f));
  EXPECT_EQ(cache.storeCount(), 4);
  EXPECT_EQ(cache.hitCount(), 4);

  // The second retouched and the third moved: those two alone are resampled.
  std::array<Drawing, 3> after = before;
  after[1].image = PixelImage(retouched);
  after[2].map = placed(0.33, 40.75, 30.75);
  EXPECT_EQ(drawAll(after, &cache, 0.6f), drawAll(after, nullptr, 0.6f));
  // Four from the first round and two resampled now. The pictures for the old pixels and the old
  // place no longer match any key asked for.
  EXPECT_EQ(cache.storeCount(), 6);
  // Four hits from the opacity change, then two more: the first layer and the group's drawing of
  // the same image.
  EXPECT_EQ(cache.hitCount(), 6);
}

TEST(ScaledPictureCacheTest, ThePictureUsedLongestAgoGoesOverTheBudget) {
  const auto pictureOf = [](int side) {
    QImage pixels(side, side, QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(Qt::transparent);
    return ScaledPictureCache::Picture{QRect(0, 0, side, side), pixels, ResampleLayout::rgba8};
  };
  // Everything but the image number is fixed, so the keys differ in that alone.
  const auto key = [](std::uint64_t image) {
    return ScaledPictureCache::Key::of(image, QTransform::fromScale(0.5, 0.5), QRect(0, 0, 8, 8),
                                       0);
  };
  // Room for exactly three 10 × 10 pictures at 4 bytes a pixel: 1200 bytes.
  ScaledPictureCache cache(3 * 10 * 10 * 4);
  cache.store(key(1), pictureOf(10));
  cache.store(key(2), pictureOf(10));
  cache.store(key(3), pictureOf(10));
  // Finding a picture counts as using it. Without this lookup, picture 1 would be the oldest and
  // the next store would drop it instead of picture 2.
  EXPECT_TRUE(cache.find(key(1))) << "found: now the one used last";
  cache.store(key(4), pictureOf(10));
  EXPECT_FALSE(cache.find(key(2)));
  EXPECT_TRUE(cache.find(key(1)));
  // Dropping one 400-byte picture was enough, so the total is back at the budget and not below it.
  EXPECT_EQ(cache.cachedBytes(), 3 * 10 * 10 * 4);
  // Another map, clip or outside value is another picture.
  EXPECT_FALSE(cache.find(
      ScaledPictureCache::Key::of(1, QTransform::fromScale(0.5, 0.501), QRect(0, 0, 8, 8), 0)));
  EXPECT_FALSE(cache.find(
      ScaledPictureCache::Key::of(1, QTransform::fromScale(0.5, 0.5), QRect(0, 0, 8, 9), 0)));
  EXPECT_FALSE(cache.find(
      ScaledPictureCache::Key::of(1, QTransform::fromScale(0.5, 0.5), QRect(0, 0, 8, 8), 1)));
  // One picture over the whole budget is still kept: it is the one in use.
  cache.store(key(5), pictureOf(40));
  // 40 × 40 × 4 is 6400 bytes against a budget of 1200, so every other picture goes and the new
  // one stays alone.
  EXPECT_EQ(cache.entryCount(), 1u);
  EXPECT_TRUE(cache.find(key(5)));
  cache.clear();
  EXPECT_EQ(cache.entryCount(), 0u);
  // Clearing must reset the byte total too, or later stores would drop pictures too early.
  EXPECT_EQ(cache.cachedBytes(), 0);
}

TEST(ScaledPictureCacheTest, ALookupAmongThousandsOfPicturesComparesAFewKeys) {
  // A composite of thousands of one-pixel layers keeps a picture of each
  // and looks each up again on the next composite: the keys compared stay
  // a few per lookup, not one per picture kept.
  QImage pixels(1, 1, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::transparent);
  // Image numbers start at 1 and the places run in rows of 1000, so each layer differs from the
  // others in image, map and clip.
  const auto key = [](int layer) {
    return ScaledPictureCache::Key::of(std::uint64_t(layer + 1),
                                       QTransform::fromTranslate(layer % 1000, layer / 1000),
                                       QRect(layer % 1000, layer / 1000, 1, 1), 0);
  };
  // Comparing with every kept key would take around 18 million comparisons for 6000 finds, while
  // the limit is 24000. The smaller run shows that the limit holds as the count grows.
  for (const int layers : {1000, 6000}) {
    SCOPED_TRACE(layers);
    ScaledPictureCache cache;
    for (int layer = 0; layer < layers; ++layer)
      cache.store(key(layer), {QRect(layer % 1000, layer / 1000, 1, 1), pixels});
    for (int layer = 0; layer < layers; ++layer)
      ASSERT_TRUE(cache.find(key(layer)));
    // This key was never stored, so a miss must also come out right in a full cache.
    EXPECT_FALSE(cache.find(key(layers)));
    EXPECT_EQ(cache.entryCount(), std::size_t(layers));
    // Two lookups a layer (the store's and the find's), with room for collisions.
    EXPECT_LE(cache.comparedKeys(), std::uint64_t(4 * layers));
  }
  // A key unequal to itself is never kept: it could never be found.
  ScaledPictureCache cache;
  // NaN is unequal to itself, so a stored entry would be missed by each later lookup and stored
  // again on every drawing.
  QTransform nan;
  nan.translate(std::numeric_limits<double>::quiet_NaN(), 0);
  cache.store(ScaledPictureCache::Key::of(1, nan, QRect(0, 0, 1, 1), 0),
              {QRect(0, 0, 1, 1), pixels});
  EXPECT_EQ(cache.entryCount(), 0u);
  // Zeros of either sign are one key.
  const QTransform positive(1, 0, 0, 1, 0, 0);
  // 0.0 and -0.0 compare equal but have different bits, so a hash taken from the raw bits would
  // send equal keys to different places.
  const QTransform negative(1, -0.0, -0.0, 1, -0.0, 0);
  cache.store(ScaledPictureCache::Key::of(2, positive, QRect(0, 0, 1, 1), 0),
              {QRect(0, 0, 1, 1), pixels});
  EXPECT_TRUE(cache.find(ScaledPictureCache::Key::of(2, negative, QRect(0, 0, 1, 1), -0.0f)));
  cache.store(ScaledPictureCache::Key::of(2, negative, QRect(0, 0, 1, 1), 0),
              {QRect(0, 0, 1, 1), pixels});
  // Storing under an equal key replaces the entry instead of adding a second one.
  EXPECT_EQ(cache.entryCount(), 1u);
}
