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
    const QImage thumbnail = makeThumbnail(image);
    EXPECT_EQ(thumbnail.size(), c.thumbnail);
    EXPECT_EQ(thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(thumbnail.pixelColor(0, 0), QColor(Qt::red));
  }
  EXPECT_THROW(makeThumbnail(QImage()), ExportError);
}
