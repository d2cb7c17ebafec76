#include "render/composite/DownsampleCache.h"

#include "kernels/resample/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

/// The halving rule stated on the whole image at once: a colour image gets
/// a transparent border of 8 pixels (odd sides padded with transparency) and
/// is resampled to half and cut back out; a grey mask repeats its last
/// column and row before an odd side and is resampled to half.
static QImage halvedByTheRule(const QImage& in) {
  const int w = (in.width() + 1) / 2, h = (in.height() + 1) / 2;
  if (in.format() == QImage::Format_Grayscale8) {
    QImage padded(2 * w, 2 * h, QImage::Format_Grayscale8);
    for (int y = 0; y < padded.height(); ++y)
      for (int x = 0; x < padded.width(); ++x)
        padded.scanLine(y)[x] =
            in.constScanLine(std::min(y, in.height() - 1))[std::min(x, in.width() - 1)];
    QImage half(w, h, QImage::Format_Grayscale8);
    resample(
        ResampleLayout::grey8,
        {padded.constBits(), padded.width(), padded.height(), std::size_t(padded.bytesPerLine())},
        {half.bits(), w, h, std::size_t(half.bytesPerLine())});
    return half;
  }
  QImage padded(2 * w + 16, 2 * h + 16, QImage::Format_RGBA8888_Premultiplied);
  padded.fill(Qt::transparent);
  for (int y = 0; y < in.height(); ++y)
    std::memcpy(padded.scanLine(y + 8) + 32, in.constScanLine(y), std::size_t(in.width()) * 4);
  QImage half(w + 8, h + 8, QImage::Format_RGBA8888_Premultiplied);
  resample(
      ResampleLayout::rgba8,
      {padded.constBits(), padded.width(), padded.height(), std::size_t(padded.bytesPerLine())},
      {half.bits(), half.width(), half.height(), std::size_t(half.bytesPerLine())});
  return half.copy(4, 4, w, h);
}

TEST(DownsampleCacheTest, TallImagesHalveAsTheRuleStatesInColourAndGrey) {
  // Tall enough to be halved a window of rows at a time, odd and even
  // sides; every pixel differs from its neighbours, so a window out of line
  // would show.
  const QSize sizes[] = {{23, 2049}, {40, 2600}, {7, 4103}};
  for (const QSize size : sizes) {
    for (const bool isGrey : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 x %2 %3")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(isGrey ? "grey" : "colour")
                       .toStdString());
      QImage in(size, QImage::Format_RGBA8888_Premultiplied);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          const int a = (x + y) % 7 == 0 ? 100 : 255;
          in.setPixel(x, y,
                      qRgba((x * 37 + y * 11) % 256 * a / 255, (y * 53) % 256 * a / 255,
                            (x * y) % 256 * a / 255, a));
        }
      if (isGrey)
        in = in.convertToFormat(QImage::Format_Grayscale8);
      const std::optional<PixelImage> half = DownsampleCache::halve(PixelImage(in));
      ASSERT_TRUE(half);
      EXPECT_EQ(half->image(), halvedByTheRule(in));
    }
  }
}

TEST(DownsampleCacheTest, ALargeLevelPassedThroughIsLetGoAndMadeAgainWhenAskedFor) {
  // A budget of 800 pixels lets go of levels above 100 pixels passed through.
  DownsampleCache cache(800);
  const PixelImage source = colour(40, 40);
  const PixelImage level1 = *DownsampleCache::halve(source);
  const PixelImage level2 = *DownsampleCache::halve(level1);
  const PixelImage level3 = *DownsampleCache::halve(level2);

  const auto deep = cache.imageAtLevel(source, 3);
  EXPECT_EQ(deep.level, 3);
  EXPECT_EQ(deep.image.image(), level3.image());
  EXPECT_EQ(cache.cachedLevels(source), 2) << "20 x 20 let go, 10 x 10 and 5 x 5 kept";
  EXPECT_EQ(cache.cachedPixels(), 100 + 25);
  EXPECT_EQ(cache.imageAtLevel(source, 2).image.image(), level2.image());

  // Asked for, the level let go is made again from the source, and kept.
  const auto first = cache.imageAtLevel(source, 1);
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.image.image(), level1.image());
  EXPECT_EQ(cache.cachedLevels(source), 3);
  EXPECT_EQ(cache.imageAtLevel(source, 3).image, deep.image) << "the deeper copies stay";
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

TEST(DownsampleCacheTest, ChangesCarriedThroughKeptBitmapsHalveOnlyWhatTheyReach) {
  // A picture changed again and again while the last one is still shown,
  // as a live surface or a mask being painted is: each change's copies
  // equal a fresh halving, and the levels are written into the same few
  // bitmaps. Odd sides, so that changes reach the repeated or transparent
  // edge.
  // Prepared ahead, as typing prepares the copies the canvas drew from,
  // the first change writes into copies made meanwhile: no level is copied
  // whole on a change.
  struct Case {
    const char* name;
    QImage::Format format;
    bool prepared;
  };
  const Case cases[] = {{"colour", QImage::Format_RGBA8888_Premultiplied, false},
                        {"a grey mask", QImage::Format_Grayscale8, false},
                        {"colour, prepared ahead", QImage::Format_RGBA8888_Premultiplied, true},
                        {"a grey mask, prepared ahead", QImage::Format_Grayscale8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool grey = c.format == QImage::Format_Grayscale8;
    QImage pixels(203, 151, c.format);
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x) {
        const int alpha = (x * 5 + y * 11) % 256;
        if (grey)
          pixels.scanLine(y)[x] = std::uint8_t((x * 29 + y * 7) % 256);
        else
          pixels.setPixel(x, y, qRgba((x * 29 % 256) * alpha / 255, alpha / 3, alpha / 2, alpha));
      }
    const QRect changes[] = {{90, 60, 5, 3},   {0, 0, 9, 4},      {190, 140, 13, 11},
                             {0, 40, 203, 20}, {100, 100, 30, 2}, {3, 140, 7, 11}};
    DownsampleCache cache;
    std::vector<RecycledBitmaps> bitmaps;
    PixelImage shown(pixels.copy());
    cache.imageAtLevel(shown, 3);
    if (c.prepared)
      cache.prepareRecycling(shown, bitmaps);
    std::vector<const uchar*> levelOne;
    int step = 0;
    for (const QRect& changed : changes) {
      SCOPED_TRACE(step);
      for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x) {
          if (grey)
            pixels.scanLine(y)[x] = std::uint8_t(255 - 30 * step);
          else
            pixels.setPixel(x, y, qRgba(0, 10 * step, 150, 150));
        }
      const PixelImage next(pixels.copy());
      cache.reuse(next, shown, changed, &bitmaps);
      ASSERT_EQ(cache.cachedLevels(next), 3);
      EXPECT_FALSE(cache.holds(shown));
      DownsampleCache fresh;
      for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(cache.imageAtLevel(next, level).image.image(),
                  fresh.imageAtLevel(next, level).image.image());
      }
      levelOne.push_back(cache.imageAtLevel(next, 1).image.image().constBits());
      shown = next;
      ++step;
    }
    // The picture before last is let go each time: two bitmaps take turns.
    for (std::size_t i = 2; i < levelOne.size(); ++i)
      EXPECT_EQ(levelOne[i], levelOne[i - 2]) << i;
    ASSERT_EQ(bitmaps.size(), 3u);
    EXPECT_EQ(bitmaps[0].count(), 2);
    for (const RecycledBitmaps& level : bitmaps)
      EXPECT_EQ(level.copiesMade(), c.prepared ? 0 : 1);
  }
}

TEST(DownsampleCacheTest, ASourceLetGoTakesItsCopiesWithIt) {
  DownsampleCache cache;
  const PixelImage kept = colour(64, 48);
  cache.imageAtLevel(kept, 2);
  {
    PixelImage closed = grey(300, 200, 7);
    cache.imageAtLevel(closed, 3);
    cache.adopt(grey(40, 40, 1), {grey(20, 20, 1)});
    ASSERT_EQ(cache.entryCount(), 3u);
    // The entries hold the halved copies only: the sources counted are none.
    EXPECT_EQ(cache.cachedPixels(), 32 * 24 + 16 * 12 + 150 * 100 + 75 * 50 + 38 * 25 + 20 * 20);
    const PixelImage::Weak source = closed.weak();
    closed = PixelImage();
    EXPECT_TRUE(source.expired()) << "the cache does not keep the source alive";
    EXPECT_TRUE(source.lock().isNull());
  }
  cache.dropReleased();
  EXPECT_EQ(cache.entryCount(), 1u);
  EXPECT_EQ(cache.cachedPixels(), 32 * 24 + 16 * 12);
  EXPECT_EQ(cache.cachedLevels(kept), 2);

  // The next change of the table drops a released source's entry as well.
  {
    const PixelImage passing = grey(50, 50, 3);
    cache.imageAtLevel(passing, 1);
    EXPECT_EQ(cache.entryCount(), 2u);
  }
  cache.imageAtLevel(colour(8, 8), 1);
  EXPECT_EQ(cache.entryCount(), 2u) << "the passing image's entry went, the new one came";
  EXPECT_EQ(cache.cachedLevels(kept), 2);
}
