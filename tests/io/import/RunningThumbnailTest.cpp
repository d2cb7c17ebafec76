/*
 * Paints changes into one picture, passes their rectangles to RunningThumbnail::update and
 * compares the result with a thumbnail reduced from scratch. The same running object serves all
 * cases, so an error left by one update shows up in those after it. The count of pixels read is
 * held under a bound worked out from the rectangles.
 */
#include "io/import/RunningThumbnail.h"

#include "io/import/ThumbnailScaling.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace velmora;

namespace {

/// Paints `rect` (clipped to the picture) one opaque colour made from `seed`.
void paintOver(QImage& image, const QRect& rect, int seed) {
  // A rectangle wholly outside the picture gives an empty area, so the loops, whose ends are
  // inclusive, do not run.
  const QRect area = rect & image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      uchar* p = image.scanLine(y) + 4 * x;
      p[0] = uchar(seed * 53);
      p[1] = uchar(seed * 101 + x);
      p[2] = uchar(seed * 7 + y);
      p[3] = 255;
    }
}

} // namespace

TEST(RunningThumbnailTest, UpdatesEqualAFullReductionAndReadOnlyTheRowsThatChanged) {
  // 1,000 × 600 reduced to 96 × 57: blocks of 10 or 11 pixels a side. A
  // change reads its rows across the blocks it meets, never whole blocks.
  QImage picture = test::patternedImage(1000, 600);
  RunningThumbnail running(picture, 96);
  EXPECT_EQ(running.thumbnail(), scaledThumbnail(picture, 96));
  // The first update sums every row once.
  running.update(picture, {});
  EXPECT_EQ(running.readPixelCount(), 2 * 1000 * 600);
  constexpr int blockWidth = 11;
  struct Case {
    const char* name;
    std::vector<QRect> changed;
  } cases[] = {
      {"one row", {QRect(0, 300, 1000, 1)}},
      {"one pixel", {QRect(517, 3, 1, 1)}},
      {"one column", {QRect(999, 0, 1, 600)}},
      {"overlapping rectangles", {QRect(10, 10, 200, 100), QRect(50, 50, 300, 300)}},
      {"rows of one frame", {QRect(0, 0, 1000, 1), QRect(3, 1, 40, 1), QRect(500, 2, 2, 1)}},
      {"partly past the picture", {QRect(900, 500, 400, 400)}},
      {"wholly past it", {QRect(1000, 0, 5, 5)}},
      {"nothing", {}},
      {"the whole picture", {QRect(0, 0, 1000, 600)}},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t bound = 0;
    for (const QRect& rect : c.changed) {
      paintOver(picture, rect, seed++);
      const QRect area = rect & picture.rect();
      // Each changed row may be read up to one block beyond either end, since a change can begin
      // and end inside a block. One pixel allows 1 × (1 + 22) = 23 reads. An empty area adds 0, so
      // such an update may read nothing.
      bound += std::int64_t(area.height()) * (area.width() + 2 * blockWidth);
    }
    const std::int64_t before = running.readPixelCount();
    const QImage handedOut = running.thumbnail();
    // A deep copy is needed: handedOut may share its pixels with the running thumbnail, and would
    // then change along with it unnoticed.
    const QImage previous = handedOut.copy();
    running.update(picture, c.changed);
    EXPECT_EQ(running.thumbnail(), scaledThumbnail(picture, 96));
    EXPECT_LE(running.readPixelCount() - before, bound);
    EXPECT_EQ(handedOut, previous) << "a thumbnail handed out keeps its pixels";
  }
}
