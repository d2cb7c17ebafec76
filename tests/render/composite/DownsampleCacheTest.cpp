#include "render/composite/DownsampleCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

static PixelImage grey(int width, int height, int value) {
  QImage image(width, height, QImage::Format_Grayscale8);
  image.fill(value);
  return PixelImage(image);
}

static PixelImage colour(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba((x * 40) % 256, (y * 70) % 256, 255, 255));
  return PixelImage(image);
}

TEST(DownsampleCacheTest, LevelForScale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale;
    int level;
  };
  const Case cases[] = {{0, 0},    {-1, 0},  {std::nan(""), 0}, {inf, 0},   {0.5, 0},  {1, 0},
                        {0.49, 1}, {0.3, 1}, {0.25, 2},         {0.125, 3}, {0.01, 6}, {1e-9, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(DownsampleCache::levelForScale(c.scale), c.level);
  }
}

TEST(DownsampleCacheTest, ChainsStopAtOnePixelAndServeLowerLevelsFromMemory) {
  DownsampleCache cache;
  const PixelImage tiny = grey(1, 1, 9);
  const auto itself = cache.imageAtLevel(tiny, 3);
  EXPECT_EQ(itself.image, tiny);
  EXPECT_EQ(itself.level, 0);
  EXPECT_EQ(cache.clock(), 0u); // the table was not touched

  const PixelImage thin = grey(1, 5, 200);
  const auto deepest = cache.imageAtLevel(thin, 5);
  EXPECT_EQ(deepest.level, 3);
  EXPECT_EQ(deepest.image.image().size(), QSize(1, 1));
  EXPECT_EQ(cache.cachedLevels(thin), 3);

  // A lower level comes from the stored chain: the same image object.
  const auto first = cache.imageAtLevel(thin, 1);
  EXPECT_EQ(first.image.image().size(), QSize(1, 3));
  EXPECT_EQ(cache.imageAtLevel(thin, 1).image, first.image);

  // Scale 1 hands back the image itself and leaves the clock alone.
  const std::uint64_t clock = cache.clock();
  EXPECT_EQ(cache.image(thin, 1).image, thin);
  EXPECT_EQ(cache.clock(), clock);
}

TEST(DownsampleCacheTest, HalvingKeepsMaskEdgesAndPremultipliedColour) {
  // An odd white mask stays white up to its edges.
  const std::optional<PixelImage> mask = DownsampleCache::halve(grey(5, 3, 255));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->image().size(), QSize(3, 2));
  EXPECT_EQ(mask->format(), QImage::Format_Grayscale8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(qGray(mask->image().pixel(x, y)), 255);

  // A colour image's last column averages with transparency; no colour
  // exceeds its alpha.
  const std::optional<PixelImage> half = DownsampleCache::halve(colour(5, 3));
  ASSERT_TRUE(half);
  const QImage& h = half->image();
  EXPECT_EQ(h.size(), QSize(3, 2));
  EXPECT_EQ(h.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_LT(qAlpha(h.pixel(2, 0)), 255);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const QRgb p = h.pixel(x, y);
      EXPECT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p));
    }
}

TEST(DownsampleCacheTest, BudgetEvictsTheOldestButNeverTheCurrentImage) {
  // Budget of 100 halved pixels: a 16 × 16 image costs 64 at level 1.
  DownsampleCache cache(100);
  const PixelImage a = grey(16, 16, 1), b = grey(16, 16, 2), c = grey(16, 16, 3);
  cache.imageAtLevel(a, 1);
  cache.imageAtLevel(b, 1); // 128 > 100: a, the oldest, goes
  EXPECT_FALSE(cache.holds(a));
  EXPECT_TRUE(cache.holds(b));
  cache.imageAtLevel(b, 1); // touched: now newer than c will be older
  cache.imageAtLevel(c, 1);
  EXPECT_FALSE(cache.holds(b));
  EXPECT_TRUE(cache.holds(c));
  EXPECT_LE(cache.cachedPixels(), 100);

  // Keyed by identity: equal pixels in another object are another entry.
  const PixelImage twin = grey(16, 16, 3);
  EXPECT_FALSE(cache.holds(twin));

  // A single chain over the budget stays.
  const PixelImage big = grey(64, 64, 5);
  cache.imageAtLevel(big, 1);
  EXPECT_TRUE(cache.holds(big));
  EXPECT_EQ(cache.entryCount(), 1u);
}

TEST(DownsampleCacheTest, AChangedCopyReusesTheHalvingsOfItsOriginal) {
  // Varied pixels with some transparency, odd sides.
  QImage original(203, 151, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < original.height(); ++y)
    for (int x = 0; x < original.width(); ++x) {
      const int alpha = (x * 7 + y * 13) % 256;
      original.setPixel(
          x, y,
          qRgba((x * 31 % 256) * alpha / 255, (y * 17 % 256) * alpha / 255, alpha / 2, alpha));
    }
  struct Case {
    const char* name;
    QRect changed;
  };
  const Case cases[] = {
      {"a few pixels inside", {90, 60, 5, 3}},
      {"a band of whole rows", {0, 40, 203, 20}},
      {"the bottom-right corner", {190, 140, 13, 11}},
      {"the top-left corner", {0, 0, 9, 4}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownsampleCache cache;
    const PixelImage before(original);
    cache.imageAtLevel(before, 3);
    QImage edited = original.copy();
    for (int y = c.changed.top(); y <= c.changed.bottom(); ++y)
      for (int x = c.changed.left(); x <= c.changed.right(); ++x)
        edited.setPixel(x, y, qRgba(0, 200, 0, 200));
    const PixelImage after(edited);
    cache.reuse(after, before, c.changed);
    ASSERT_EQ(cache.cachedLevels(after), 3);
    EXPECT_FALSE(cache.holds(before)) << "the original is no longer kept alive";
    DownsampleCache fresh;
    for (int level = 1; level <= 3; ++level) {
      SCOPED_TRACE(level);
      EXPECT_EQ(cache.imageAtLevel(after, level).image.image(),
                fresh.imageAtLevel(after, level).image.image());
    }
  }

  // Without halvings of the original, or with another size, nothing is made.
  DownsampleCache cache;
  const PixelImage before(original);
  const PixelImage after(original.copy());
  cache.reuse(after, before, {0, 0, 4, 4});
  EXPECT_FALSE(cache.holds(after));
  cache.imageAtLevel(before, 1);
  const PixelImage smaller(original.copy(0, 0, 100, 100));
  cache.reuse(smaller, before, {0, 0, 4, 4});
  EXPECT_FALSE(cache.holds(smaller));
}
