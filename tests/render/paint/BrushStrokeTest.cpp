#include "render/paint/BrushStroke.h"

#include "model/layers/MaskAssets.h"
#include "model/project/ProjectError.h"
#include "render/paint/StrokeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

bool isTooLarge(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProjectError& error) {
    return error.errorCase() == ProjectError::Case::tooLarge;
  }
  return false;
}

ImportedImage greyMask(int w, int h, int grey) {
  QImage pixels(w, h, QImage::Format_Grayscale8);
  pixels.fill(grey);
  return makeMaskAsset(pixels);
}

} // namespace

// The raster is the layer's pixel grid, grown to the canvas for pixel
// strokes and canvas-wide masks; `sourceRect` says where the layer's own
// pixels lie in it, and the raster's placement covers exactly the raster.
TEST(BrushStrokeTest, RasterCoversTheLayerAndTheCanvas) {
  struct Case {
    const char* name;
    QRect layer;
    bool mask;
    bool canvasWide;
    QSize raster;
    QRect source;
  };
  const Case cases[] = {
      {"layer inside, pixels", {0, 0, 100, 80}, false, false, {400, 300}, {0, 0, 100, 80}},
      {"layer inside, mask", {0, 0, 100, 80}, true, false, {100, 80}, {0, 0, 100, 80}},
      {"layer inside, canvas-wide mask", {0, 0, 100, 80}, true, true, {400, 300}, {0, 0, 100, 80}},
      {"partly off the canvas", {350, 250, 100, 80}, false, false, {450, 330}, {350, 250, 100, 80}},
      {"partly off above the origin",
       {-30, -20, 100, 80},
       false,
       false,
       {430, 320},
       {0, 0, 100, 80}},
      {"larger than the canvas",
       {-100, -100, 1000, 800},
       false,
       false,
       {1000, 800},
       {0, 0, 1000, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = filledLayer(c.layer.x(), c.layer.y(), c.layer.width(), c.layer.height());
    if (c.mask)
      layer.mask = LayerMask{greyMask(c.layer.width(), c.layer.height(), 255)};
    const BrushStroke stroke(layer, c.mask, brushOf(20, 1), false, c.canvasWide, 400, 300);
    EXPECT_EQ(QSize(stroke.width, stroke.height), c.raster);
    EXPECT_EQ(stroke.sourceRect, c.source);
    const QPointF layerCorner = stroke.pixelToDocument.map(QPointF(c.source.topLeft()));
    EXPECT_NEAR(layerCorner.x(), c.layer.x(), 1e-9);
    EXPECT_NEAR(layerCorner.y(), c.layer.y(), 1e-9);
    const LayerTransform whole = stroke.placement(QRectF(0, 0, stroke.width, stroke.height));
    EXPECT_NEAR(whole.origin.x(), stroke.paintTransform.origin.x(), 1e-9);
    EXPECT_NEAR(whole.origin.y(), stroke.paintTransform.origin.y(), 1e-9);
    EXPECT_EQ(whole.size, stroke.paintTransform.size);
    EXPECT_EQ(whole.size, QSizeF(stroke.width, stroke.height)) << "the layer is shown 1 : 1";
  }
}

// A mask's raster starts, beyond the mask's own pixels, at the mask's
// border grey; a mask image of at most 2 × 2 pixels is stretched over its
// placement.
TEST(BrushStrokeTest, MaskTilesStartFromTheMask) {
  ImageLayer layer = filledLayer(0, 0, 100, 80);
  layer.mask = LayerMask{greyMask(100, 80, 0)};
  BrushStroke wide(layer, true, brushOf(10, 1), false, true, 400, 300);
  EXPECT_EQ(wide.maskBackground, 0);
  wide.ensureTile(wide.tileKey(1, 1), 1, 1);
  EXPECT_EQ(wide.tiles.at(wide.tileKey(1, 1)).base.image().pixelColor(10, 10).value(), 0);

  ImageLayer tiny = filledLayer(0, 0, 100, 80);
  LayerMask single{greyMask(1, 1, 200)};
  single.placement = placement(10, 10, 60, 40);
  tiny.mask = single;
  BrushStroke stretched(tiny, true, brushOf(10, 1), false, false, 400, 300);
  EXPECT_EQ(QSize(stretched.width, stretched.height), QSize(60, 40));
  EXPECT_EQ(stretched.sourceRect, QRect(0, 0, 60, 40));
  stretched.ensureTile(0, 0, 0);
  const QImage base = stretched.tiles.at(0).base.image();
  for (const QPoint p : {QPoint(0, 0), QPoint(59, 39), QPoint(30, 20)})
    EXPECT_EQ(base.constScanLine(p.y())[p.x()], 200) << p.x() << "," << p.y();
}

// Tip sizes, hardness and opacity outside their ranges refuse the stroke.
TEST(BrushStrokeTest, SettingsOutOfRangeAreRefused) {
  struct Case {
    const char* name;
    BrushSettings settings;
  };
  BrushSettings hard = brushOf(20, 1.5);
  const Case cases[] = {
      {"diameter 0.5", brushOf(0.5, 1)},        {"diameter 2101", brushOf(2101, 1)},
      {"opacity 0", brushOf(20, 1, 0)},         {"diameter NaN", brushOf(std::nan(""), 1)},
      {"opacity above 1", brushOf(20, 1, 1.2)}, {"hardness 1.5", hard},
  };
  const ImageLayer layer = filledLayer(0, 0, 100, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(isTooLarge([&] { BrushStroke(layer, false, c.settings, false, false, 400, 300); }));
  }
  EXPECT_TRUE(isTooLarge([&] {
    BrushStroke(filledLayer(0, 0, 100, 80), false, brushOf(20, 1), false, false, 400, 300e12);
  })) << "a raster past a billion pixels a side";
}

// Tiles are 256 pixels; those on the right and bottom edges are smaller.
TEST(BrushStrokeTest, EdgeTilesAreSmaller) {
  const BrushStroke stroke(filledLayer(0, 0, 300, 100), false, brushOf(20, 1), false, false, 300,
                           100);
  EXPECT_EQ(stroke.tilesPerRow(), 2);
  EXPECT_EQ(stroke.tileRect(1, 0), QRect(256, 0, 44, 100));
  EXPECT_EQ(stroke.tileKeysTouching(QRect(250, 10, 10, 10)), (std::vector<std::int64_t>{0, 1}));
}

// Without the coverage family, a raster shown 1 : 1 gets a grid tip; a
// turned raster gets a pre-rendered stamp for tips up to 160 pixels and
// neither beyond; with the family a stroke gets neither.
TEST(BrushStrokeTest, PreRenderedTipsFollowThePlacement) {
  struct Case {
    const char* name;
    double rotation;
    double diameter;
    bool usesGPU;
    bool grid;
    bool stamp;
  };
  const Case cases[] = {
      {"1 : 1", 0, 100, false, true, false},
      {"turned, 100 px", 30, 100, false, false, true},
      {"turned, 200 px", 30, 200, false, false, false},
      {"coverage family", 0, 100, true, false, false},
  };
  ASSERT_NE(BrushCoverage::shared(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrushStroke stroke(filledLayer(50, 50, 100, 80, Qt::white, c.rotation), false,
                             brushOf(c.diameter, 0.5), c.usesGPU, false, 400, 300);
    EXPECT_EQ(!stroke.gridTip.isNull(), c.grid);
    EXPECT_EQ(!stroke.stamp.isNull(), c.stamp);
    EXPECT_EQ(stroke.gpu != nullptr, c.usesGPU);
    if (c.grid)
      EXPECT_EQ(stroke.gridTip.size(), QSize(100, 100));
  }
}

// A tile that would take the allocated area past the pixel limit is refused
// and the tiles made before stay as they were; tiles not yet composited are
// not shown.
TEST(BrushStrokeTest, PixelLimitStopsTileAllocation) {
  BrushStroke stroke(filledLayer(0, 0, 100, 80), false, brushOf(20, 1), false, false, 600, 600);
  stroke.pixelLimit = 300 * 300;
  std::set<std::int64_t> touched;
  stroke.stampDab({50, 40}, 1, touched);
  EXPECT_TRUE(stroke.displayTiles().empty()) << "nothing composited yet";
  stroke.compositeTiles(touched);
  const std::vector<BrushPatch> before = stroke.displayTiles();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_TRUE(isTooLarge([&] { stroke.addPoint({550, 550}, 1); }));
  EXPECT_EQ(stroke.allocatedBounds, QRect(0, 0, 256, 256));
  ASSERT_EQ(stroke.displayTiles().size(), 1u);
  EXPECT_EQ(stroke.displayTiles()[0].image, before[0].image);
}
