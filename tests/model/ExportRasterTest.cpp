/*
 * Checks which canvas sizes can be exported, how two flags select the raster kind, and that a
 * raster's kind can be read back from its image format.
 */
#include "model/ExportRaster.h"
#include "model/ExportError.h"

#include <gtest/gtest.h>

using namespace velmora;

// Both sides must lie in 1 to 30,000 and the area within 200 million: 30,000 × 6,666 is
// 199,980,000 and fits, while 30,000 × 6,667 is 200,010,000 and does not.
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
    // checkSize must agree with sizeFits, throwing exactly where the other returns false.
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
    const ExportRaster raster{PixelImage(QImage(2, 1, ExportRaster::formatOf(kind))), 300};
    EXPECT_EQ(raster.kind(), kind);
    EXPECT_EQ(raster.width(), 2);
    EXPECT_EQ(raster.height(), 1);
  }
  EXPECT_EQ(ExportRaster().resolution, 72);
}
