// A frame's strip thumbnail as the canvas shows the frame: turned, mirrored, through the geometry,
// cut to the canvas, and the same object when nothing changes it.
#include "model/gif/GIFStripThumbnail.h"

#include "model/layers/CanvasRotation.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;

namespace {

/// A 4 × 2 thumbnail whose eight pixels are told apart by their red value,
/// 10 × (1 + x + 4y).
PixelImage numberedThumbnail() {
  QImage image(4, 2, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixelColor(x, y, QColor(10 * (1 + x + 4 * y), 0, 0));
  return PixelImage(image);
}

/// The red values of `image` row by row, as "10 20 / 50 60".
std::string redValues(const QImage& image) {
  std::string text;
  for (int y = 0; y < image.height(); ++y) {
    if (y > 0)
      text += "/ ";
    for (int x = 0; x < image.width(); ++x)
      text += std::to_string(image.pixelColor(x, y).red()) + " ";
  }
  return text;
}

/// A 4 × 2 frame filling a 4 × 2 canvas.
GIFFrameShowing plainShowing() {
  GIFFrameShowing showing;
  showing.framePixels = QSize(4, 2);
  showing.placement.size = QSizeF(4, 2);
  showing.canvas = QSize(4, 2);
  return showing;
}

} // namespace

TEST(GIFStripThumbnailTest, ShowsTheFrameTurnedMirroredAndThroughTheGeometry) {
  GIFFrameShowing clockwise = plainShowing();
  clockwise.placement = quarterTurnedPlacement(clockwise.placement, 4, 2, true);
  clockwise.canvas = QSize(2, 4);
  GIFFrameShowing counterclockwise = plainShowing();
  counterclockwise.placement = quarterTurnedPlacement(counterclockwise.placement, 4, 2, false);
  counterclockwise.canvas = QSize(2, 4);
  GIFFrameShowing mirrored = plainShowing();
  mirrored.placement.flipX = true;
  GIFFrameShowing upsideDown = plainShowing();
  upsideDown.placement.rotation = 180;
  // A geometry that turns the file's frame a quarter clockwise into a 2 × 4
  // frame, placed upright.
  GIFFrameShowing turnedByGeometry;
  turnedByGeometry.framePixels = QSize(2, 4);
  turnedByGeometry.geometry = GIFFrameGeometry{2, 4, 0, 1, -1, 0, 1, 0};
  turnedByGeometry.placement.size = QSizeF(2, 4);
  turnedByGeometry.canvas = QSize(2, 4);
  struct Case {
    const char* name;
    GIFFrameShowing showing;
    const char* shown;
  };
  const Case cases[] = {
      {"turned clockwise", clockwise, "50 10 / 60 20 / 70 30 / 80 40 "},
      {"turned counterclockwise", counterclockwise, "40 80 / 30 70 / 20 60 / 10 50 "},
      {"mirrored", mirrored, "40 30 20 10 / 80 70 60 50 "},
      {"upside down", upsideDown, "80 70 60 50 / 40 30 20 10 "},
      {"through the geometry", turnedByGeometry, "50 10 / 60 20 / 70 30 / 80 40 "},
  };
  const PixelImage thumbnail = numberedThumbnail();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelImage shown = shownGIFThumbnail(thumbnail, true, c.showing);
    ASSERT_TRUE(shown);
    EXPECT_EQ(redValues(shown.image()), c.shown);
  }
}

TEST(GIFStripThumbnailTest, AnUnchangedFrameKeepsItsThumbnailAndAnEditedOneSkipsTheGeometry) {
  const PixelImage thumbnail = numberedThumbnail();
  EXPECT_EQ(shownGIFThumbnail(thumbnail, true, plainShowing()), thumbnail);
  // Moved on the canvas, or shown larger, nothing turns or cuts it.
  GIFFrameShowing moved = plainShowing();
  moved.placement.origin = QPointF(3, 5);
  moved.canvas = QSize(20, 20);
  EXPECT_EQ(shownGIFThumbnail(thumbnail, true, moved), thumbnail);
  GIFFrameShowing larger = plainShowing();
  larger.framePixels = QSize(40, 20);
  larger.placement.size = QSizeF(400, 200);
  larger.canvas = QSize(400, 200);
  EXPECT_EQ(shownGIFThumbnail(thumbnail, true, larger), thumbnail);
  // An edited frame's thumbnail stands for the frame's pixels: the geometry
  // that made them is not applied again.
  GIFFrameShowing geometry = plainShowing();
  geometry.geometry = GIFFrameGeometry{4, 2, -1, 0, 0, 1, 1, 0};
  EXPECT_EQ(shownGIFThumbnail(thumbnail, false, geometry), thumbnail);
  EXPECT_EQ(redValues(shownGIFThumbnail(thumbnail, true, geometry).image()),
            "40 30 20 10 / 80 70 60 50 ");
}

TEST(GIFStripThumbnailTest, KeepsThePartOnTheCanvasAtTheThumbnailsLength) {
  struct Case {
    const char* name;
    QPointF origin;
    QSize canvas;
    QSize shownSize;
  };
  const Case cases[] = {
      {"the left half on the canvas", {0, 0}, {2, 2}, {4, 4}},
      {"the right quarter on the canvas", {-3, 0}, {4, 2}, {2, 4}},
      {"off the canvas: the whole frame", {10, 10}, {4, 2}, {4, 2}},
  };
  const PixelImage thumbnail = numberedThumbnail();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFFrameShowing showing = plainShowing();
    showing.placement.origin = c.origin;
    showing.canvas = c.canvas;
    const PixelImage shown = shownGIFThumbnail(thumbnail, true, showing);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.image().size(), c.shownSize);
  }
  GIFFrameShowing rightQuarter = plainShowing();
  rightQuarter.placement.origin = QPointF(-3, 0);
  const QImage cut = shownGIFThumbnail(thumbnail, true, rightQuarter).image();
  // The last column, blended a little with its neighbour where scaled up.
  EXPECT_NEAR(cut.pixelColor(0, 0).red(), 40, 5);
  EXPECT_NEAR(cut.pixelColor(1, 3).red(), 80, 5);
}

TEST(GIFStripThumbnailTest, NothingToShowGivesNoThumbnail) {
  const PixelImage thumbnail = numberedThumbnail();
  GIFFrameShowing noCanvas = plainShowing();
  noCanvas.canvas = QSize();
  GIFFrameShowing noFrame = plainShowing();
  noFrame.framePixels = QSize(0, 2);
  GIFFrameShowing badPlacement = plainShowing();
  badPlacement.placement.size = QSizeF(0, 2);
  for (const GIFFrameShowing& showing : {noCanvas, noFrame, badPlacement})
    EXPECT_FALSE(shownGIFThumbnail(thumbnail, true, showing));
  EXPECT_FALSE(shownGIFThumbnail(PixelImage(), true, plainShowing()));
}
