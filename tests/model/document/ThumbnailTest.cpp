/*
 * Checks the size, format and content of layer thumbnails. The first test compares the sizes with
 * worked ones and reads back one pixel; the second compares a thumbnail made with a known range of
 * inked rows with one made from the whole image. The two must be identical, since the range is a
 * shortcut that may not alter the result.
 */
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"

#include <gtest/gtest.h>

using namespace velmora;

// Each side is scaled by 96 / the longer side and its fraction dropped.
TEST(ThumbnailTest, LongestSideAtMost96) {
  struct Case {
    const char* name;
    QSize image;
    QSize thumbnail;
  } cases[] = {
      {"wide", {1000, 333}, {96, 31}},
      {"tall", {20, 400}, {4, 96}},
      {"a fraction below one is raised", {1000, 10}, {96, 1}},
      {"1.54 truncates", {1000, 16}, {96, 1}},
      {"just above 96", {97, 97}, {96, 96}},
      {"small stays", {50, 20}, {50, 20}},
      {"thin side stays one pixel", {1, 500}, {1, 96}},
      {"exactly 96", {96, 96}, {96, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.image, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // For 1000 × 333 the height is 333 × 96 / 1000 = 31.97 and becomes 31. For 1000 × 10 it is
    // 0.96, which would drop to 0 and is raised to 1 so that the image stays valid.
    const QImage thumbnail = makeThumbnail(image);
    EXPECT_EQ(thumbnail.size(), c.thumbnail);
    EXPECT_EQ(thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(thumbnail.pixelColor(0, 0), QColor(Qt::red));
  }
  EXPECT_THROW(makeThumbnail(QImage()), ExportError);
}

// An image whose rows outside a range are known to be transparent gets the
// same thumbnail without those rows being read.
TEST(ThumbnailTest, RowsKnownTransparentAreNotReadAndChangeNothing) {
  struct Case {
    const char* name;
    QSize image;
    QImage::Format format;
    int firstRow, endRow;
  } cases[] = {
      {"wide, ink on top", {1000, 333}, QImage::Format_RGBA8888_Premultiplied, 0, 40},
      {"tall, ink in the middle", {20, 400}, QImage::Format_ARGB32, 150, 260},
      {"square just above 96, no ink", {97, 97}, QImage::Format_RGBA8888_Premultiplied, 0, 0},
      {"grey, ink to the bottom", {777, 1234}, QImage::Format_Grayscale8, 1000, 1234},
      {"ink everywhere", {500, 300}, QImage::Format_RGBA8888_Premultiplied, 0, 300},
      {"small stays", {50, 20}, QImage::Format_ARGB32, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.image, c.format);
    image.fill(0);
    // endRow is exclusive: 0 to 0 leaves the picture blank, and 1000 to 1234 inks the last 234
    // rows.
    for (int y = c.firstRow; y < c.endRow; ++y) {
      uchar* row = image.scanLine(y);
      for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
        row[i] = uchar((y * 31 + i * 7) % 251);
    }
    if (c.format != QImage::Format_Grayscale8)
      image = image.convertToFormat(c.format == QImage::Format_ARGB32
                                        ? QImage::Format_ARGB32
                                        : QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(makeThumbnail(image, c.firstRow, c.endRow), makeThumbnail(image));
  }
  // An empty image is an error here too, even though its row range is empty.
  EXPECT_THROW(makeThumbnail(QImage(), 0, 0), ExportError);
}
