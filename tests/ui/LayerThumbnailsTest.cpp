// Row thumbnails: fitted sizes and pictures drawn off the main thread that match a plain
// downscale of the layer, whatever its bit depth.
#include "ui/layers/LayerThumbnails.h"
#include "model/document/Thumbnail.h"
#include "model/pixels/ImportedImage.h"
#include "support/LayerFixtures.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerThumbnailCache.h"

#include <QFloat16>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using namespace test;

// The longer side becomes the target and the other follows in proportion: 400 × 300 at 36 gives
// 300 · 36 / 400 = 27, and 300 × 400 at 30 gives 22.5, rounded to 23. A side that would vanish
// stays at 1, small sizes are enlarged, and a zero or NaN side gives the full square.
TEST(LayerThumbnailsTest, SizesFitTheLongerSide) {
  struct Case {
    double w, h;
    int target;
    QSize fitted;
  };
  const Case cases[] = {{400, 300, 36, {36, 27}}, {1, 500, 36, {1, 36}},    {0, 100, 30, {30, 30}},
                        {NAN, 10, 36, {36, 36}},  {300, 400, 30, {23, 30}}, {1, 1, 36, {36, 36}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " × " << c.h);
    EXPECT_EQ(aspectFitSize(c.w, c.h, c.target), c.fitted);
  }
}

/// A 400 × 300 picture whose red rises from 0 at the left edge to 255 at the
/// right, opaque, in `format` (8-bit, 16-bit or half float); `hdrCorner`
/// makes its last pixel brighter than white.
QImage gradient(QImage::Format format, bool hdrCorner = false) {
  QImage image(400, 300, format);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // Sampled at pixel centres, so the first column is slightly above 0 and the last slightly
      // below 1. The expected values further down use the same rule.
      const double red = (x + 0.5) / image.width();
      if (format == QImage::Format_RGBA16FPx4_Premultiplied) {
        // A pixel of this format is four half floats, hence the step of 4 per column.
        auto* pixel = reinterpret_cast<qfloat16*>(image.scanLine(y)) + 4 * x;
        const bool bright = hdrCorner && x == image.width() - 1 && y == image.height() - 1;
        pixel[0] = qfloat16(bright ? 4.0f : float(red));
        pixel[1] = qfloat16(0.25f);
        pixel[2] = qfloat16(0.5f);
        // With full alpha, premultiplied and plain colour values are the same.
        pixel[3] = qfloat16(1.0f);
      } else {
        image.setPixelColor(x, y, QColor::fromRgbF(float(red), 0.25f, 0.5f));
      }
    }
  return image;
}

TEST(LayerThumbnailsTest, PicturesOfEveryDepthMatchAPlainDownscale) {
  struct Case {
    const char* name;
    ImportedImage asset;
  };
  QImage eight = gradient(QImage::Format_RGBA8888_Premultiplied);
  const Case cases[] = {
      {"8-bit", {PixelImage(eight), PixelImage(makeThumbnail(eight)), "8", nullptr, std::nullopt}},
      {"16-bit", ImportedImage::fromDeepImage(gradient(QImage::Format_RGBA64_Premultiplied), "16")},
      {"half float",
       ImportedImage::fromDeepImage(gradient(QImage::Format_RGBA16FPx4_Premultiplied, true), "h")},
  };
  ASSERT_TRUE(cases[2].asset.deep);
  // The half-float picture must keep its format, or the case would only repeat the 16-bit one.
  EXPECT_EQ(cases[2].asset.deep->format(), QImage::Format_RGBA16FPx4_Premultiplied);
  // This gives 36 × 27. The picture is drawn at twice that size, 72 × 54.
  const QSize fitted = aspectFitSize(400, 300, 36);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerThumbnailCache cache;
    QSignalSpy ready(&cache, &LayerThumbnailCache::pictureReady);
    const ThumbnailRequest request{
        ThumbnailKey{c.asset.thumbnail.serial(), placement(0, 0, 400, 300), {400, 300}, false},
        fitted, false};
    // The first request finds nothing and starts the drawing. The same request after the wait is
    // answered from the cache.
    EXPECT_FALSE(cache.picture(request, c.asset.thumbnail)) << "drawn off the main thread";
    cache.waitForPictures();
    ASSERT_EQ(ready.count(), 1);
    const std::optional<QImage> picture = cache.picture(request, c.asset.thumbnail);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(72, 54));
    int worst = 0;
    // Two pixels along each edge are left out. This also skips the corner that is brighter than
    // white, which falls on pixel (71, 53).
    for (int y = 2; y < 52; ++y)
      for (int x = 2; x < 70; ++x) {
        const QColor shown = picture->pixelColor(x, y);
        // The gradient read at the centre of the output pixel: for x = 35, 255 · 35.5 / 72 is
        // about 126. Green and blue stay at 0.25 and 0.5, so 64 and 128.
        const int red = int(std::lround(255 * (x + 0.5) / 72));
        worst = std::max({worst, std::abs(shown.red() - red), std::abs(shown.green() - 64),
                          std::abs(shown.blue() - 128), 255 - shown.alpha()});
      }
    // The largest error of a single channel, missing opacity included, may be 4 of 255 levels.
    EXPECT_LE(worst, 4);
  }
}

TEST(LayerThumbnailsTest, ALayerOnPartOfTheCanvasShowsTheCheckerboardAround) {
  const ImportedImage asset = testAsset(50, 50);
  // The layer covers the upper left quarter of the canvas, which is pixels 0 to 35 both ways in a
  // 72 × 72 picture.
  const QImage picture =
      renderLayerThumbnail(asset.thumbnail, placement(0, 0, 50, 50), {100, 100}, {36, 36});
  ASSERT_EQ(picture.size(), QSize(72, 72));
  EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::red));
  // The shade alternates with the sum of the square's column and row: 4 + 4 is even and light, 5 +
  // 4 is odd and dark.
  EXPECT_EQ(picture.pixelColor(50, 50), QColor(82, 82, 82)) << "square (4, 4): light";
  EXPECT_EQ(picture.pixelColor(62, 50), QColor(56, 56, 56)) << "square (5, 4): dark";
}

TEST(LayerThumbnailsTest, ALayerTurnedByFourHundredFiftyDegreesIsDrawnQuarterTurned) {
  QImage half(40, 20, QImage::Format_RGBA8888_Premultiplied);
  half.fill(Qt::transparent);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      half.setPixelColor(x, y, Qt::red);
  // The left half is red; turned a quarter clockwise about the centre it is the top half.
  const QImage picture =
      renderLayerThumbnail(PixelImage(half), placement(30, 40, 40, 20, 450), {100, 100}, {50, 50});
  // 450 degrees is a full turn and a quarter. The 40 × 20 layer is centred on (50, 50) and, once
  // turned, covers x 40 to 60 and y 30 to 70. The picture has one pixel per canvas unit, so red
  // fills y 30 to 50, which includes 40 but not 60.
  EXPECT_EQ(picture.pixelColor(50, 40), QColor(Qt::red));
  EXPECT_NE(picture.pixelColor(50, 60), QColor(Qt::red));
}

TEST(LayerThumbnailsTest, TheCacheKeepsPicturesWithinItsBudget) {
  // Room for three pictures of 72 × 72 pixels at 4 bytes each, 62208 bytes in total.
  LayerThumbnailCache cache(3 * 72 * 72 * 4);
  const ImportedImage asset = testAsset(20, 20);
  for (int i = 0; i < 5; ++i) {
    // Only the placement differs, from x = 0 to x = 4, which is enough to make five separate
    // entries from one image.
    const ThumbnailRequest request{
        ThumbnailKey{asset.thumbnail.serial(), placement(i, 0, 20, 20), {100, 100}, false},
        {36, 36},
        false};
    cache.picture(request, asset.thumbnail);
  }
  cache.waitForPictures();
  // Five pictures would need 103680 bytes, so two of them have to go.
  EXPECT_EQ(cache.cachedCount(), 3);
  EXPECT_LE(cache.cachedBytes(), 3 * 72 * 72 * 4);
}

} // namespace
} // namespace velmora
