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

// The bitmap the first change is written into is copied ahead while the
// current one is only shown, so that the change itself copies nothing; a
// copy made ahead of a bitmap that is no longer current is never used.
TEST(RecycledBitmapsTest, ACopyMadeAheadTakesTheFirstChange) {
  struct Case {
    const char* name;
    /// Whether the current bitmap is shown elsewhere when the copy is asked for.
    bool shown;
    /// Whether the bitmaps start over from another picture before the change.
    bool startedOver;
    /// The whole copies the change makes itself.
    int copiesOnChange;
  };
  const Case cases[] = {
      {"shown: the copy made ahead is written", true, false, 0},
      {"shown, then started over: copied on the change", true, true, 1},
      {"not shown: written in place, nothing copied", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecycledBitmaps bitmaps;
    const QImage start = recycledStart();
    bitmaps.reset(start.copy());
    QImage shown = c.shown ? bitmaps.current() : QImage();
    bitmaps.prepareSpare();
    if (c.startedOver) {
      bitmaps.reset(start.copy());
      shown = bitmaps.current();
    }
    const QRect rect(4, 4, 10, 6);
    paintRecycled(bitmaps, rect, qRgba(255, 0, 0, 255));
    EXPECT_EQ(bitmaps.copiesMade(), c.copiesOnChange);
    QImage expected = start.copy();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        expected.setPixel(x, y, qRgba(255, 0, 0, 255));
    EXPECT_EQ(bitmaps.current(), expected);
    if (c.shown)
      EXPECT_EQ(shown, start) << "the picture shown never changes";
  }
}

// No copy is made ahead when a bitmap nobody holds can take over.
TEST(RecycledBitmapsTest, NoCopyIsMadeAheadWhenAnEarlierBitmapIsFree) {
  RecycledBitmaps bitmaps;
  bitmaps.reset(recycledStart());
  QImage first = bitmaps.current();
  paintRecycled(bitmaps, QRect(0, 0, 4, 4), qRgba(0, 0, 255, 255));
  ASSERT_EQ(bitmaps.copiesMade(), 1);
  first = QImage();
  const QImage second = bitmaps.current();
  bitmaps.prepareSpare();
  paintRecycled(bitmaps, QRect(8, 8, 4, 4), qRgba(0, 255, 0, 255));
  EXPECT_EQ(bitmaps.copiesMade(), 1) << "the free bitmap took the change";
  EXPECT_EQ(bitmaps.count(), 2);
}
