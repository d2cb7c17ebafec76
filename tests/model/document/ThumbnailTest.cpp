#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ThumbnailTest, LongestSideAtMost96) {
  struct Case {
    const char* name;
    QSize image;
    QSize thumbnail;
  } cases[] = {
      {"wide", {1000, 333}, {96, 32}},     {"tall", {20, 400}, {5, 96}},
      {"small stays", {50, 20}, {50, 20}}, {"thin side stays one pixel", {1, 500}, {1, 96}},
      {"exactly 96", {96, 96}, {96, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.image, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage thumbnail = makeThumbnail(image);
    EXPECT_EQ(thumbnail.size(), c.thumbnail);
    EXPECT_EQ(thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(thumbnail.pixelColor(0, 0), QColor(Qt::red));
  }
  EXPECT_THROW(makeThumbnail(QImage()), ExportError);
}
