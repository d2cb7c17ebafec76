/*
 * Checks the size limits of an exported raster, the choice of its kind and the rounding of scaled
 * sizes. The three size functions must agree: sizeFits answers with a bool, checkSize throws for
 * the sizes it refuses, and scaledSize has to return a size that sizeFits accepts. Table rows run
 * under SCOPED_TRACE, so a failure names its row.
 */
#include "model/export/ExportRaster.h"
#include "model/export/ExportError.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

// The limits apply separately to each side and to the product: 30,000 × 6,666 is 199,980,000
// pixels and fits, while one more row makes 200,010,000 and does not.
TEST(ExportRasterTest, SizeLimits) {
  struct Case {
    const char* name;
    std::int64_t width;
    std::int64_t height;
    bool fits;
  } cases[] = {
      {"one pixel", 1, 1, true},
      {"widest side", 30000, 1, true},
      {"just under the pixel limit", 30000, 6666, true},
      {"just over the pixel limit", 30000, 6667, false},
      {"side too long", 30001, 1, false},
      {"zero side", 0, 100, false},
      {"negative side", 100, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportRaster::sizeFits(c.width, c.height), c.fits);
    if (c.fits) {
      EXPECT_NO_THROW(ExportRaster::checkSize(c.width, c.height));
    } else {
      EXPECT_THROW(ExportRaster::checkSize(c.width, c.height), ExportError);
    }
  }
}

TEST(ExportRasterTest, KindsAndFormats) {
  EXPECT_EQ(ExportRaster::kindFor(false, false), ExportRasterKind::eightBit);
  // The second flag has no effect unless the first is set.
  EXPECT_EQ(ExportRaster::kindFor(false, true), ExportRasterKind::eightBit);
  EXPECT_EQ(ExportRaster::kindFor(true, false), ExportRasterKind::sixteenBit);
  EXPECT_EQ(ExportRaster::kindFor(true, true), ExportRasterKind::hdr);
  for (const auto kind :
       {ExportRasterKind::eightBit, ExportRasterKind::sixteenBit, ExportRasterKind::hdr}) {
    // No kind is passed in; the raster must recover it from the image format, so formatOf has to
    // give each kind a distinct format.
    const ExportRaster raster{PixelImage(QImage(2, 1, ExportRaster::formatOf(kind))), 300};
    EXPECT_EQ(raster.kind(), kind);
    EXPECT_EQ(raster.width(), 2);
    EXPECT_EQ(raster.height(), 1);
  }
  EXPECT_EQ(ExportRaster().resolution, 72);
}

// A side that rounds to 0 is raised to 1, as with 3 × 0.01. At the pixel limit one column is given
// up: 15,651 × 12,778 is 199,988,478 pixels.
TEST(ExportRasterTest, ScaledSizeKeepsTheLimitsAfterRounding) {
  struct Case {
    const char* name;
    int width, height;
    double scale;
    QSize expected;
  } cases[] = {
      {"kept", 640, 480, 1, {640, 480}},
      {"halved, halves round away from zero", 101, 3, 0.5, {51, 2}},
      {"zero scale is held to 0.01", 1000, 50, 0, {10, 1}},
      {"negative scale likewise", 1000, 50, -2, {10, 1}},
      {"not a number means 1", 20, 10, std::nan(""), {20, 10}},
      {"a tiny image never loses a side", 3, 3, 0.01, {1, 1}},
      {"side limit", 20000, 10, 2, {30000, 15}},
      // The largest scale is √(2e8 / (10098 × 8244)) ≈ 1.54999; rounding gives
      // 15652 × 12778 = 200,001,256 pixels, past the limit.
      {"pixel limit after rounding", 10098, 8244, 2, {15651, 12778}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size = ExportRaster::scaledSize(c.width, c.height, c.scale);
    EXPECT_EQ(size, c.expected);
    EXPECT_TRUE(ExportRaster::sizeFits(size.width(), size.height()));
  }
}
