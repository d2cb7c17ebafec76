#include "render/composite/RecycledBitmaps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

QImage recycledStart() {
  QImage image(40, 30, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba(x * 6, y * 8, 30, 255));
  return image;
}

/// Writes one colour over `rect` of the current bitmap, as a change.
void paintRecycled(RecycledBitmaps& bitmaps, const QRect& rect, QRgb colour) {
  ASSERT_TRUE(bitmaps.takeUnshared());
  QImage& image = bitmaps.writable();
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      image.setPixel(x, y, colour);
  bitmaps.markChanged(rect);
}

} // namespace

TEST(RecycledBitmapsTest, ChangesWhileEarlierPicturesAreShownLeaveThemAlone) {
  struct Case {
    const char* name;
    /// How many of the latest pictures handed out are still held.
    int held;
    /// The bitmaps kept once the turn has settled.
    int bitmaps;
  };
  const Case cases[] = {
      {"nobody holds a picture", 0, 1},
      {"the last picture is drawn", 1, 2},
      {"the last two pictures are drawn", 2, 3},
      {"more pictures are held than bitmaps are kept", 4, 3},
  };
  const QRect changes[] = {{2, 2, 5, 5},   {30, 20, 6, 4}, {10, 0, 3, 30},
                           {0, 25, 40, 5}, {5, 5, 30, 2},  {38, 0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecycledBitmaps bitmaps;
    QImage expected = recycledStart();
    bitmaps.reset(expected.copy());
    std::vector<std::pair<QImage, QImage>> shown; // (picture handed out, its pixels then)
    int step = 0;
    for (const QRect& rect : changes) {
      const QRgb colour = qRgba(200, step * 40, 10, 255);
      const uchar* before = bitmaps.current().constBits();
      paintRecycled(bitmaps, rect, colour);
      if (c.held == 0)
        EXPECT_EQ(bitmaps.current().constBits(), before) << "written in place";
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
          expected.setPixel(x, y, colour);
      EXPECT_EQ(bitmaps.current(), expected) << "step " << step;
      if (c.held > 0) {
        shown.push_back({bitmaps.current(), expected.copy()});
        if (int(shown.size()) > c.held)
          shown.erase(shown.begin());
      }
      for (const auto& [picture, pixels] : shown)
        EXPECT_EQ(picture, pixels) << "a picture handed out never changes";
      ++step;
    }
    EXPECT_EQ(bitmaps.count(), c.bitmaps);
  }
}

TEST(RecycledBitmapsTest, NothingToWriteIntoBeforeAStart) {
  RecycledBitmaps bitmaps;
  EXPECT_FALSE(bitmaps.takeUnshared());
  EXPECT_TRUE(bitmaps.current().isNull());
  bitmaps.reset(QImage());
  EXPECT_FALSE(bitmaps.takeUnshared());
}
