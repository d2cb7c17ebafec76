// The wand's outline of a click on a small picture: sampling, tolerance, contiguity.
#include "model/selection/MagicWand.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace {

/// An opaque grey picture, one level a pixel, row by row.
QImage greyPicture(int width, std::initializer_list<int> levels) {
  const int height = int(levels.size()) / width;
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  int i = 0;
  for (const int level : levels) {
    uchar* pixel = image.scanLine(i / width) + 4 * (i % width);
    pixel[0] = pixel[1] = pixel[2] = uchar(level);
    pixel[3] = 255;
    ++i;
  }
  return image;
}

/// The pixels whose centres the outline holds, as rows of '#' and '.'.
std::vector<std::string> covered(const std::optional<QPainterPath>& path, const QImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x)
      row += path && path->contains(QPointF(x + 0.5, y + 0.5)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

} // namespace

TEST(MagicWandSelectTest, SamplingToleranceAndContiguityDecideThePixels) {
  struct Case {
    const char* name;
    QImage image;
    int tolerance;
    int radius;
    bool contiguous;
    QPointF click;
    std::vector<std::string> selected;
  };
  // Exact: differing by one level in a colour byte or in alpha is different.
  QImage exact(3, 2, QImage::Format_RGBA8888_Premultiplied);
  const QRgb a = qRgba(200, 0, 0, 255), b = qRgba(201, 0, 0, 255);
  exact.setPixel(0, 0, a);
  exact.setPixel(1, 0, b);
  exact.setPixel(2, 0, a);
  exact.setPixel(0, 1, qRgba(200, 0, 0, 254));
  exact.setPixel(1, 1, a);
  exact.setPixel(2, 1, b);
  const Case cases[] = {
      {"tolerance 0 takes only equal pixels", exact, 0, 0, false, {0.5, 0.5}, {"#.#", ".#."}},
      // The 3 × 3 square at a corner holds four pixels: (100 × 3 + 104 + 2) / 4
      // = 101, which 100 matches within 1 and 104 does not.
      {"3 × 3 at a corner averages four pixels",
       greyPicture(3, {100, 100, 200, 100, 104, 200, 200, 200, 200}),
       1,
       1,
       true,
       {0.2, 0.9},
       {"##.", "#..", "..."}},
      // The 5 × 5 mean of one white pixel among black ones is 10: the
      // clicked pixel itself does not match it.
      {"a seed unlike its 5 × 5 mean selects nothing",
       greyPicture(5,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       20,
       2,
       true,
       {2.5, 2.5},
       {".....", ".....", ".....", ".....", "....."}},
      {"regions touching at a corner: only the clicked one",
       greyPicture(3, {50, 50, 200, 50, 50, 200, 200, 200, 50}),
       0,
       0,
       true,
       {0, 0},
       {"##.", "##.", "..."}},
      {"the same regions everywhere when not contiguous",
       greyPicture(3, {50, 50, 200, 50, 50, 200, 200, 200, 50}),
       0,
       0,
       false,
       {0, 0},
       {"##.", "##.", "..#"}},
      {"one colour: the whole picture at any tolerance",
       greyPicture(2, {9, 9, 9, 9}),
       0,
       2,
       true,
       {1.9, 1.9},
       {"##", "##"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QPainterPath> path =
        MagicWand::select(c.image, c.tolerance, c.radius, c.contiguous, c.click.x(), c.click.y());
    EXPECT_EQ(covered(path, c.image), c.selected);
    if (path)
      EXPECT_EQ(path->boundingRect().topLeft(), path->boundingRect().topLeft().toPoint());
  }
}

TEST(MagicWandSelectTest, ClicksOffThePictureSelectNothing) {
  const QImage image = greyPicture(2, {1, 1, 1, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QPointF clicks[] = {{-0.5, 0}, {2, 0}, {0, 2}, {nan, 0}, {0, -1e-9}};
  for (const QPointF click : clicks) {
    SCOPED_TRACE(::testing::Message() << click.x() << ", " << click.y());
    EXPECT_FALSE(MagicWand::select(image, 255, 0, false, click.x(), click.y()));
  }
  EXPECT_FALSE(MagicWand::select(QImage(), 255, 0, false, 0, 0));
  // The tolerance is held to 0 … 255 and the radius to 0 … 2.
  const std::optional<QPainterPath> all = MagicWand::select(image, 999, 7, true, 0, 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->boundingRect(), QRectF(0, 0, 2, 2));
}
