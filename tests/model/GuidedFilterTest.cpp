/*
 * Tests the guided filter from its parts upwards: box means along rows and columns, the filter on
 * float planes, conversion between images and planes, and the mask refinement that works on
 * images. Planes are flat arrays in row order, so width and height travel beside them and must
 * match the data. Small planes are checked against hand-computed values, larger ones against a
 * second route to the same result.
 */
#include "model/GuidedFilter.h"
#include "io/ExportError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace velmora;

// The value at (x, y) moves to row x, column y, so the result is a plane whose width is the old
// height. Callers must swap the two sizes from then on.
static GreyPlane transposed(const GreyPlane& plane, int width, int height) {
  GreyPlane out(plane.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[std::size_t(x * height + y)] = plane[std::size_t(y * width + x)];
  return out;
}

// Gives repeatable, uneven values between 0 and 1, so a misplaced row or column shows up in a
// comparison.
static GreyPlane wavyPlane(int width, int height) {
  GreyPlane plane(std::size_t(width * height));
  for (int i = 0; i < width * height; ++i)
    plane[std::size_t(i)] = 0.5f + 0.5f * std::sin(float(i) * 0.37f) * std::cos(float(i % 17));
  return plane;
}

TEST(GuidedFilterTest, BoxMeansReplicateEdges) {
  // With radius 1 the window holds three values and the edge is repeated: 1+1+2 = 4, 1+2+3 = 6,
  // 2+3+3 = 8, each over 3. In the radius 2 case below, {0, 5} sums to 0+0+0+5+5 = 10 and
  // 0+0+5+5+5 = 15, each over 5.
  const GreyPlane row = {1, 2, 3};
  EXPECT_EQ(boxFilterRows(row, 3, 1, 1), (GreyPlane{4.0f / 3, 6.0f / 3, 8.0f / 3}));
  EXPECT_EQ(boxFilterColumns(row, 1, 3, 1), (GreyPlane{4.0f / 3, 6.0f / 3, 8.0f / 3}));
  // A radius wider than the plane reads the edge values again and again.
  EXPECT_EQ(boxFilterRows({0, 5}, 2, 1, 2), (GreyPlane{10.0f / 5, 15.0f / 5}));
  // A constant plane must stay constant even for radius 80, wider than both sides; the tolerance
  // allows for rounding in the sums.
  const GreyPlane constant(70 * 66, 0.3f);
  for (int radius : {1, 4, 80}) {
    SCOPED_TRACE(radius);
    for (float v : boxFilterColumns(boxFilterRows(constant, 70, 66, radius), 70, 66, radius))
      ASSERT_NEAR(v, 0.3f, 1e-5f);
  }
}

// The column pass runs in bands of columns; it must equal the row pass on the
// transposed plane value for value.
TEST(GuidedFilterTest, ColumnsEqualRowsOfTheTransposedPlane) {
  const int width = 70;
  const int height = 45;
  const GreyPlane plane = wavyPlane(width, height);
  // Radius 50 is larger than the 45 rows but not the 70 columns, so the two directions meet the
  // edges differently.
  for (int radius : {1, 3, 50}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(boxFilterColumns(plane, width, height, radius),
              transposed(boxFilterRows(transposed(plane, width, height), height, width, radius),
                         height, width));
  }
}

TEST(GuidedFilterTest, FlatGuideBlursAndEdgesSurvive) {
  const int width = 80;
  const int height = 66;
  const GreyPlane mask = wavyPlane(width, height);
  const GreyPlane flat(mask.size(), 0.5f);
  // A flat guide has no variance, so the filter's slope is zero and what remains is the box mean
  // of the box mean. That is why the expected plane is blurred twice, then clamped to 0 to 1.
  const GreyPlane blurred = guidedFilter(mask, flat, width, height, 2, 0.0001f);
  const GreyPlane twice = boxFilterColumns(
      boxFilterRows(boxFilterColumns(boxFilterRows(mask, width, height, 2), width, height, 2),
                    width, height, 2),
      width, height, 2);
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_NEAR(blurred[i], std::clamp(twice[i], 0.0f, 1.0f), 1e-5f) << i;

  // A rough mask that follows a sharp edge of the guide keeps that edge.
  GreyPlane guide(mask.size());
  GreyPlane rough(mask.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The guide steps from 0.1 to 0.9 at column 40. The mask follows it roughly, with 0 to 0.1
      // on the left and 0.95 or 1 on the right.
      guide[std::size_t(y * width + x)] = x < 40 ? 0.1f : 0.9f;
      rough[std::size_t(y * width + x)] =
          x < 40 ? 0.05f * float(y % 3) : 1.0f - 0.05f * float(x % 2);
    }
  }
  // Columns 38 and 41 lie well within radius 8 of the edge. A plain box blur would give column 38
  // about 0.43, from 10 dark and 7 bright columns, so staying below 0.15 shows that the guide
  // holds the edge.
  const GreyPlane refined = guidedFilter(rough, guide, width, height, 8, 0.0001f);
  for (int y = 0; y < height; ++y) {
    EXPECT_LT(refined[std::size_t(y * width + 38)], 0.15f);
    EXPECT_GT(refined[std::size_t(y * width + 41)], 0.9f);
  }
}

TEST(GuidedFilterTest, GreyImagesAndPlanes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const QImage grey = greyImageFromFloats({0.5f, 1.2f, -0.3f, nan, 0.0f, 1.0f}, 3, 2);
  ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
  // 0.5 × 255 = 127.5 rounds up to 128; values outside 0 to 1 are clamped, and NaN becomes 0.
  const std::uint8_t expected[6] = {128, 255, 0, 0, 0, 255};
  // Reading by scan line is needed because QImage pads rows to four bytes, and these are three
  // wide.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(grey.constScanLine(i / 3)[i % 3], expected[i]) << i;
  // The number of values must match width times height.
  EXPECT_THROW(greyImageFromFloats({0.5f}, 3, 2), ExportError);

  QImage clear(5, 4, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  for (float v : greyFloatPixels(clear, 10, 8))
    ASSERT_EQ(v, 0.0f);
  QImage white(5, 4, QImage::Format_RGBA8888_Premultiplied);
  white.fill(Qt::white);
  const GreyPlane plane = greyFloatPixels(white, 3, 2);
  EXPECT_EQ(plane, GreyPlane(6, 1.0f));
  EXPECT_THROW(greyFloatPixels(QImage(), 3, 2), ExportError);
}

TEST(GuidedFilterTest, MaskRefinementSizes) {
  // The refined mask must come back at its original size even when the work is done on a reduced
  // copy, as with 400 × 300 held to a longest side of 205. A radius of 0.2 would round to 0, which
  // leaves no window to average, so the smallest radius used is 1.
  struct Case {
    const char* name;
    QSize mask;
    double radius;
    double maximumSide;
  } cases[] = {
      {"one pixel", {1, 1}, 5, 2048},
      {"no reduction", {90, 70}, 4, std::numeric_limits<double>::max()},
      {"reduced and scaled back", {400, 300}, 32, 205},
      {"radius rounding to 0 is used as 1", {200, 100}, 0.2, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage mask(c.mask, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x)
        mask.scanLine(y)[x] = x < mask.width() / 2 ? 0 : 255;
    // The guide's size matches none of the masks, so the filter has to cope with differing sizes.
    QImage guide(30, 20, QImage::Format_RGBA8888_Premultiplied);
    guide.fill(Qt::gray);
    const QImage refined = guidedFilterMask(mask, guide, c.radius, c.maximumSide);
    EXPECT_EQ(refined.size(), c.mask);
    EXPECT_EQ(refined.format(), QImage::Format_Grayscale8);
  }
  QImage mask(4, 4, QImage::Format_Grayscale8);
  mask.fill(0);
  EXPECT_THROW(guidedFilterMask(mask, QImage(), 2, 10), ExportError);
  // The mask serves as its own valid guide here, leaving the NaN radius as the only reason to
  // throw.
  EXPECT_THROW(guidedFilterMask(mask, mask, std::nan(""), 10), ExportError);
}
