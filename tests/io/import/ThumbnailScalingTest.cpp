/*
 * Compares scaledThumbnail, byte for byte, with a plain reference that averages one block at a
 * time. The picture sizes are chosen to reach the different ways of summing named in the cases.
 */
#include "io/import/ThumbnailScaling.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace velmora;

/// Channel `c` of the thumbnail pixel (ox, oy): the rounded mean over the
/// block of input pixels it covers, worked out one pixel at a time.
static int blockMean(const QImage& image, QSize thumbnail, int ox, int oy, int c) {
  // Rounding down makes neighbouring blocks meet without gap or overlap: 5 pixels into 2 start at
  // 0 and 2 and end at 5. The product is 64-bit so that it cannot overflow.
  const auto start = [](int i, int in, int out) { return int(std::int64_t(i) * in / out); };
  const int x0 = start(ox, image.width(), thumbnail.width());
  // At least one pixel is covered, which also keeps the count below from being 0.
  const int x1 = std::max(start(ox + 1, image.width(), thumbnail.width()), x0 + 1);
  const int y0 = start(oy, image.height(), thumbnail.height());
  const int y1 = std::max(start(oy + 1, image.height(), thumbnail.height()), y0 + 1);
  std::uint64_t sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      sum += image.constScanLine(y)[4 * x + c];
  const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
  // Adding half the count rounds to nearest, halves up: a sum of 5 over 2 pixels gives (5 + 1) / 2
  // = 3.
  return int((sum + count / 2) / count);
}

TEST(ThumbnailScalingTest, EachPixelIsTheMeanOfItsBlock) {
  // The shorter side follows the longer but stays at least 1: 7 × 96 / 300 = 2.24 gives 2 rows,
  // and 3 × 10 / 200 = 0.15 gives 1 column.
  struct Case {
    const char* name;
    QSize image;
    int side;
    QSize thumbnail;
  } cases[] = {
      {"uneven blocks", {5, 3}, 2, {2, 1}},
      {"wide", {300, 7}, 96, {96, 2}},
      {"tall, one column", {3, 200}, 10, {1, 10}},
      {"smaller than the side is copied", {6, 4}, 96, {6, 4}},
      {"more rows than 64, in bands", {500, 400}, 130, {130, 104}},
      {"blocks wider than 256 pixels, summed in stripes", {2100, 9}, 3, {3, 1}},
      {"blocks taller than 257 rows, summed in runs", {7, 1200}, 2, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = test::patternedImage(c.image.width(), c.image.height());
    const QImage thumbnail = scaledThumbnail(image, c.side);
    ASSERT_EQ(thumbnail.size(), c.thumbnail);
    ASSERT_EQ(thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < thumbnail.height(); ++y)
      for (int x = 0; x < thumbnail.width(); ++x)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(thumbnail.constScanLine(y)[4 * x + ch], blockMean(image, c.thumbnail, x, y, ch))
              << x << "," << y << " channel " << ch;
  }
}
