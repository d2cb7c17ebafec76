/*
 * Tests how subjects are found in a picture and how a click or an edge offset turns them into a
 * selection. A detector runs a segmentation network when its model file matches the digest, and
 * GrabCut otherwise. Either way instances() returns a grid of labels, where 0 is background, and
 * instanceLabel() maps a picture point onto that grid. ObjectSelection builds on this for the
 * outline under a click, while offsetMaskEdge() works on a plain byte mask and needs no detector.
 * Tests that use the network are skipped if its tiny model cannot be written.
 */
#include "vision/SubjectDetector.h"
#include "TinyModels.h"
#include "vision/ObjectSelection.h"

#include <QPainter>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace velmora {
namespace {

/// A w × h picture of `background` with red rectangles.
QImage pictureWith(QSize size, QColor background, std::initializer_list<QRect> reds) {
  QImage picture(size, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(background);
  QPainter painter(&picture);
  for (const QRect& red : reds)
    painter.fillRect(red, Qt::red);
  return picture;
}

class SubjectDetectorModelTest : public ::testing::Test {
protected:
  // A skip or a failed assertion here also keeps the test body from running, so the tests may use
  // file_ without checking it.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    file_ = testing::writeTinyModel(testing::TinyModel::segmentation, folder_.path());
    if (!file_)
      GTEST_SKIP() << "python3 with onnx is not installed";
  }

  QTemporaryDir folder_;
  std::optional<ModelFile> file_;
};

TEST_F(SubjectDetectorModelTest, RunsTheNetworkOnItsOwnGridWhateverThePictureSize) {
  SubjectDetector detector(SegmentationModel{*file_, 64});
  EXPECT_EQ(detector.method(), SubjectDetector::Method::segmentationModel);
  // 400 × 200: the red square at x 100…199, y 50…149 lands at grid x 16…31, y 16…47.
  const QImage picture = pictureWith({400, 200}, Qt::black, {QRect(100, 50, 100, 100)});
  const SubjectInstances found = detector.instances(picture);
  ASSERT_EQ(found.width, 64);
  ASSERT_EQ(found.height, 64);
  ASSERT_EQ(found.count, 1);
  // Labels are stored row by row. Row 32, column 24 is inside the square, column 40 is to its
  // right, and row 8 is above it.
  EXPECT_EQ(found.labels[32 * 64 + 24], 1);
  EXPECT_EQ(found.labels[32 * 64 + 40], 0);
  EXPECT_EQ(found.labels[8 * 64 + 24], 0);
  // Without a label the mask is not limited to one instance. It has the size of the grid, not of
  // the picture.
  const QImage mask = SubjectDetector::instanceMask(found, std::nullopt);
  EXPECT_EQ(mask.size(), QSize(64, 64));
  EXPECT_GT(qGray(mask.pixel(24, 32)), 250);
  EXPECT_EQ(qGray(mask.pixel(50, 32)), 0);
}

TEST_F(SubjectDetectorModelTest, TwoBlobsAreTwoInstancesAndAClickTakesTheOneUnderIt) {
  SubjectDetector detector(SegmentationModel{*file_, 64});
  const QImage picture =
      pictureWith({256, 256}, Qt::white, {QRect(20, 20, 60, 60), QRect(150, 120, 80, 100)});
  const SubjectInstances found = detector.instances(picture);
  ASSERT_EQ(found.count, 2);
  // A grid cell covers 4 × 4 pixels here, so (50, 50) is cell (12, 12), inside the first blob's
  // cells 5…19. The labels are only compared with each other, as their order is not fixed by this
  // test.
  const std::optional<int> first = SubjectDetector::instanceLabel(found, 50, 50, 256, 256);
  const std::optional<int> second = SubjectDetector::instanceLabel(found, 190, 170, 256, 256);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(SubjectDetector::instanceLabel(found, 120, 10, 256, 256));

  // The outline of a click on the second blob covers it and nothing of the first.
  const std::optional<QPainterPath> outline =
      ObjectSelection::objectOutline(detector, picture, 0, false, 190, 170);
  ASSERT_TRUE(outline);
  const QRectF box = outline->boundingRect();
  // The blob spans x 150…230 and y 120…220. The tolerance of 6 pixels is one and a half grid
  // cells, since the outline comes from the coarse grid.
  EXPECT_NEAR(box.left(), 150, 6);
  EXPECT_NEAR(box.top(), 120, 6);
  EXPECT_NEAR(box.right(), 230, 6);
  EXPECT_NEAR(box.bottom(), 220, 6);
  EXPECT_FALSE(outline->contains(QPointF(50, 50)));
  EXPECT_FALSE(ObjectSelection::objectOutline(detector, picture, 0, false, 120, 10));
  // Unlike instanceLabel(), which clamps, an outline needs a point within the picture: 256 is one
  // past the last column, and −0.5 lies before the first.
  EXPECT_FALSE(ObjectSelection::objectOutline(detector, picture, 0, false, 256, 10));
  EXPECT_FALSE(ObjectSelection::objectOutline(detector, picture, 0, false, -0.5, 10));
}

TEST_F(SubjectDetectorModelTest, AChangedModelFileIsRefusedAndGrabCutAnswers) {
  ModelFile altered = *file_;
  // The expected digest is altered instead of the file, so the two disagree while the file stays
  // intact for the last check. Choosing between two letters makes sure the character really
  // changes.
  altered.sha256[0] = altered.sha256[0] == 'a' ? 'b' : 'a';
  SubjectDetector detector(SegmentationModel{altered, 64});
  EXPECT_EQ(detector.method(), SubjectDetector::Method::grabCut);
  EXPECT_FALSE(verifiedModelBytes(altered));
  EXPECT_TRUE(verifiedModelBytes(*file_));
}

TEST(SubjectDetectorTest, InstanceLabelScalesThePointOntoTheGridAndClampsIt) {
  SubjectInstances grid;
  grid.width = 4;
  grid.height = 2;
  // Two rows of four cells. Over a 100 × 100 picture a cell is 25 wide and 50 high, so (30, 900)
  // falls in column 1 and clamps to row 1, which holds label 2.
  grid.labels = {0, 1, 1, 0, 2, 2, 0, 0};
  grid.coverage = {0, 255, 255, 0, 255, 255, 0, 0};
  grid.count = 2;
  struct Case {
    const char* name;
    double x, y;
    std::optional<int> label;
  };
  const Case cases[] = {
      {"first cell of instance 1", 25, 0, 1},
      {"background corner", 0, 0, std::nullopt},
      {"second row", 0, 50, 2},
      {"beyond the right clamps", 500, 0, std::nullopt},
      {"below the bottom clamps", 30, 900, 2},
      {"negative clamps to 0", -40, 60, 2},
      {"not a number", std::nan(""), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubjectDetector::instanceLabel(grid, c.x, c.y, 100, 100), c.label);
  }
  // A picture without width cannot be scaled onto the grid, so there is no label instead of a
  // division by zero.
  EXPECT_FALSE(SubjectDetector::instanceLabel(grid, 10, 10, 0, 100));
}

TEST(SubjectDetectorTest, GrabCutFindsAClearSubjectAndNothingInAFlatPicture) {
  const SubjectDetector detector;
  ASSERT_EQ(detector.method(), SubjectDetector::Method::grabCut);
  // A saturated disc on a grey backdrop with a soft ramp.
  QImage picture(240, 180, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixelColor(x, y, QColor(120 + x / 8, 130 + y / 8, 140));
  {
    // The inner block ends the painter before the picture is read, copied or handed to the
    // detector.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 40, 30));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 90), 45, 45);
  }
  const SubjectInstances found = detector.instances(picture);
  ASSERT_GE(found.count, 1);
  // The disc covers x 75…165 and y 45…135, so its centre must carry a label and (30, 30) must not.
  EXPECT_TRUE(SubjectDetector::instanceLabel(found, 120, 90, 240, 180));
  EXPECT_FALSE(SubjectDetector::instanceLabel(found, 30, 30, 240, 180));
  // The same picture gives the same subject again, on another thread too.
  SubjectInstances again;
  // join() comes before the comparison, so the result is complete when it is read.
  std::thread([&] { again = detector.instances(picture.copy()); }).join();
  EXPECT_EQ(again.labels, found.labels);

  QImage flat(240, 180, QImage::Format_RGBA8888_Premultiplied);
  flat.fill(QColor(90, 90, 90));
  EXPECT_TRUE(detector.instances(flat).empty());
  EXPECT_TRUE(detector.instances(QImage()).empty());
  // This strip is only 15 pixels wide and ends far left of the disc, so it holds nothing but
  // backdrop.
  EXPECT_TRUE(detector.instances(picture.copy(0, 0, 15, 180)).empty());
}

TEST(ObjectSelectionTest, EdgeOffsetShrinksAndGrowsByRingsClampedAtTen) {
  struct Case {
    const char* name;
    int offset;
    int side;
  };
  // A 20 × 20 square in the middle of 60 × 60.
  const Case cases[] = {
      {"none", 0, 20},
      {"tighten 3", 3, 14},
      {"expand 3", -3, 26},
      {"tighten 12 acts as 10", 12, 0},
      {"expand 15 acts as 10", -15, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> mask(60 * 60, 0);
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 40; ++x)
        mask[std::size_t(y * 60 + x)] = 255;
    // The mask is changed in place, and a positive offset shrinks it. Each ring moves both sides
    // by one pixel, so 3 gives 20 − 6 = 14. The clamp shows in the −15 case: 20 + 2 × 10 = 40,
    // where 15 rings would give 50.
    ObjectSelection::offsetMaskEdge(mask, 60, 60, c.offset);
    int row = 0;
    // Counts fully selected pixels across the middle row, away from the corners.
    for (int x = 0; x < 60; ++x)
      row += mask[30 * 60 + x] == 255;
    EXPECT_EQ(row, c.side);
  }
}

TEST(ObjectSelectionTest, ATightenedMaskKeepsItsSideOnTheImageBorder) {
  // Columns 0 … 9 selected: the border side stays, the inner side moves in.
  std::vector<std::uint8_t> mask(20 * 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      mask[std::size_t(y * 20 + x)] = 255;
  ObjectSelection::offsetMaskEdge(mask, 20, 10, 3);
  // What lies beyond the border does not count as unselected; otherwise three rings would clear
  // columns 0…2 and rows 0…2 as well.
  EXPECT_EQ(mask[5 * 20 + 0], 255);
  EXPECT_EQ(mask[0 * 20 + 0], 255);
  // Three rings take columns 9, 8 and 7 from the inner side, leaving 6 as the last one selected.
  EXPECT_EQ(mask[5 * 20 + 6], 255);
  EXPECT_EQ(mask[5 * 20 + 7], 0);
}

} // namespace
} // namespace velmora
