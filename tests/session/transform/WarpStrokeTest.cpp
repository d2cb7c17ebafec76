/*
 * Feeds pointer positions to a WarpStroke and checks the dabs it lays, the pixels it reads back
 * and the tiles it hands to the canvas. A stroke works on a bitmap the size of the canvas, either
 * on a GPU surface or in plain memory, and `syncFromGPU` gives its pixels in both cases. The path
 * is first split into evenly spaced dabs, then these change pixels, and `displayStroke` gathers
 * the tiles they touched. Settings are clamped when the stroke is made, and a canvas that needs
 * too much memory is refused at that point.
 */
#include "session/transform/WarpStroke.h"

#include "model/export/ExportError.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "render/paint/BrushStroke.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>

using namespace velmora;

namespace {

/// An opaque 8-bit picture whose colour changes from pixel to pixel.
QImage pattern(int width, int height) {
  // The casts wrap at 256, which is fine since just the differences between neighbours matter: any
  // smear or shift has to alter bytes. Alpha is 255 throughout, so premultiplied and plain colours
  // are the same.
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.scanLine(y) + x * 4;
      p[0] = std::uint8_t(x * 9 + y);
      p[1] = std::uint8_t(y * 7 + x * 2);
      p[2] = std::uint8_t((x * y) % 251);
      p[3] = 255;
    }
  return image;
}

/// A layer holding `image` at `origin`, unscaled.
ImageLayer layerOf(const PixelImage& image, QPointF origin = {}) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = "Pixels";
  ImportedImage asset;
  asset.image = image;
  asset.thumbnail = image;
  asset.name = layer.name;
  layer.asset = asset;
  layer.transform.origin = origin;
  // Size equal to the pixel size means a scale of 1, so canvas and image positions differ by
  // `origin` alone.
  layer.transform.size = QSizeF(image.width(), image.height());
  return layer;
}

BrushSettings brush(double diameter, double hardness = 0.5, double opacity = 1) {
  BrushSettings settings;
  settings.diameter = diameter;
  settings.hardness = hardness;
  settings.opacity = opacity;
  return settings;
}

// Puts the image at the canvas origin, with no deep version of it. `usesSurface` chooses between
// the GPU surface and the bitmap in memory.
std::unique_ptr<WarpStroke> strokeOn(const PixelImage& image, BlurToolMode mode,
                                     const BrushSettings& settings, int width, int height,
                                     bool usesSurface = true) {
  const ImageLayer layer = layerOf(image);
  return std::make_unique<WarpStroke>(layer, image, std::nullopt, layer.transform, mode, settings,
                                      width, height, usesSurface);
}

// Size and format are compared first, as the row by row memcmp is meaningful for rows of the same
// layout only.
bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format())
    return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.bytesPerLine())) != 0)
      return false;
  return true;
}

} // namespace

TEST(WarpStrokeTest, SettingsAreHeldToTheirRanges) {
  // Some rows check more than their name says: hardness -1 becomes 0 in the third, and opacity 2
  // becomes a strength of 1 in the last. Liquify spacing is 2.5 % of the diameter but at least 1,
  // so a tip of 40 gives exactly 1 and a tip of 100 gives 2.5.
  struct Case {
    const char* name;
    BlurToolMode mode;
    BrushSettings settings;
    double diameter, hardness, strength, spacing;
  };
  const Case cases[] = {
      {"diameter 1 works as 2", BlurToolMode::liquify, brush(1, 0.5), 2, 0.5, 1, 1},
      {"hardness 1 works as 0.98", BlurToolMode::liquify, brush(40, 1), 40, 0.98, 1, 1},
      {"opacity 0 works as 0.01", BlurToolMode::smudge, brush(40, -1, 0), 40, 0, 0.01, 1},
      {"a smudge steps every pixel", BlurToolMode::smudge, brush(100), 100, 0.5, 1, 1},
      {"a liquify steps 2.5 % of the tip", BlurToolMode::liquify, brush(100, 0.5, 2), 100, 0.5, 1,
       2.5},
  };
  const PixelImage image(pattern(8, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stroke = strokeOn(image, c.mode, c.settings, 8, 8);
    EXPECT_EQ(stroke->diameter, c.diameter);
    EXPECT_DOUBLE_EQ(stroke->hardness, c.hardness);
    EXPECT_DOUBLE_EQ(stroke->strength, c.strength);
    EXPECT_DOUBLE_EQ(stroke->spacing(), c.spacing);
  }
}

// Dabs are laid one spacing apart, the last on the pointer; slow movement
// gathers until it makes a full step; a press without a move lays none.
TEST(WarpStrokeTest, DabsFollowThePointerOneSpacingApart) {
  const PixelImage image(pattern(40, 30));
  const auto smudge = strokeOn(image, BlurToolMode::smudge, brush(100), 40, 30);
  smudge->addPoint({10, 10});
  EXPECT_TRUE(smudge->points.empty());
  smudge->addPoint({13, 10});
  EXPECT_EQ(smudge->points, (std::vector<QPointF>{{11, 10}, {12, 10}, {13, 10}}));

  const auto liquify = strokeOn(image, BlurToolMode::liquify, brush(100), 40, 30);
  // With a spacing of 2.5, the moves to 11 and 12 are still too short for a dab. Distance is
  // counted from the last dab or the press, not from the last pointer position: reaching 15 gives
  // dabs at 12.5 and 15, where counting from 12 would have put the first at 14.5.
  liquify->addPoint({10, 10});
  liquify->addPoint({11, 10});
  liquify->addPoint({12, 10});
  EXPECT_TRUE(liquify->points.empty());
  liquify->addPoint({15, 10});
  EXPECT_EQ(liquify->points, (std::vector<QPointF>{{12.5, 10}, {15, 10}}));
  // A point that is not finite is dropped, and the stroke goes on from the last good one.
  liquify->addPoint({NAN, 3});
  EXPECT_EQ(liquify->last, QPointF(15, 10));
}

// The bitmap covers the canvas with the layer where the canvas shows it;
// before any dab the pixels read back are exactly those.
TEST(WarpStrokeTest, BitmapHoldsTheLayerWhereItLies) {
  const PixelImage image(pattern(20, 10));
  const ImageLayer layer = layerOf(image, {5, 3});
  WarpStroke stroke(layer, image, std::nullopt, layer.transform, BlurToolMode::liquify, brush(10),
                    30, 16);
  const QImage pixels = stroke.syncFromGPU().image();
  ASSERT_EQ(pixels.size(), QSize(30, 16));
  // The layer covers x 5 to 24 and y 3 to 12. The four probes are a spot well outside, its first
  // and last pixel, and the first column beyond its right edge, which must be transparent.
  EXPECT_EQ(pixels.pixel(0, 0), 0u);
  EXPECT_EQ(pixels.pixel(5, 3), image.image().pixel(0, 0));
  EXPECT_EQ(pixels.pixel(24, 12), image.image().pixel(19, 9));
  EXPECT_EQ(pixels.pixel(25, 12), 0u);
}

// The smudge on the surface is the 8-bit smudge's arithmetic: both paths
// give the same bytes.
TEST(WarpStrokeTest, SmudgeOnTheSurfaceMatchesTheBitmapPath) {
  const PixelImage image(pattern(64, 48));
  const auto surface = strokeOn(image, BlurToolMode::smudge, brush(17, 0.3, 0.7), 64, 48);
  const auto bitmap = strokeOn(image, BlurToolMode::smudge, brush(17, 0.3, 0.7), 64, 48, false);
  // Makes sure that two different paths are compared; without a surface the test would match the
  // bitmap path with itself.
  ASSERT_TRUE(surface->gpu);
  ASSERT_FALSE(bitmap->gpu);
  for (const QPointF point : {QPointF(12, 12), QPointF(20, 18), QPointF(33.4, 25.6)}) {
    surface->addPoint(point);
    bitmap->addPoint(point);
  }
  EXPECT_TRUE(samePixels(surface->syncFromGPU().image(), bitmap->syncFromGPU().image()));
  // Two strokes that did nothing would also be equal, so the result must differ from the untouched
  // picture.
  EXPECT_FALSE(samePixels(bitmap->syncFromGPU().image(), pattern(64, 48)));
}

// What the canvas shows: the layer as it began, with tiles where dabs ran
// holding the current pixels; later calls read only tiles dabs changed since.
TEST(WarpStrokeTest, DisplayShowsTheChangedTiles) {
  const PixelImage image(pattern(600, 300));
  const auto stroke = strokeOn(image, BlurToolMode::liquify, brush(30), 600, 300);
  stroke->addPoint({100, 100});
  // The tip has a radius of 15, so these dabs stay within about x 85 to 155 and touch the first
  // 256 pixel tile alone.
  stroke->addPoint({140, 120});
  const std::shared_ptr<const BrushStroke> shown = stroke->displayStroke();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->layer.id, stroke->layer.id);
  EXPECT_EQ(shown->sourceRect, QRect(0, 0, 600, 300));
  // The layer inside the displayed stroke keeps its starting pixels; the changes are found in the
  // tiles.
  EXPECT_EQ(shown->layer.asset->image.image().pixel(120, 110), image.image().pixel(120, 110));
  ASSERT_EQ(shown->tiles.size(), 1u);
  const BrushStroke::Tile& tile = shown->tiles.begin()->second;
  EXPECT_EQ(tile.rect, QRect(0, 0, 256, 256));
  const QImage now = stroke->syncFromGPU().image();
  EXPECT_TRUE(samePixels(tile.image.image(), now.copy(tile.rect)));
  EXPECT_FALSE(samePixels(tile.image.image(), image.image().copy(tile.rect)));

  // No dab since the last call, so the very same object comes back.
  EXPECT_EQ(stroke->displayStroke(), shown);
  // The way from 140 to 300 crosses x 256 and so brings in the second tile.
  stroke->addPoint({300, 120});
  const std::shared_ptr<const BrushStroke> later = stroke->displayStroke();
  ASSERT_EQ(later->tiles.size(), 2u);
  stroke->addPoint({330, 120});
  const std::shared_ptr<const BrushStroke> third = stroke->displayStroke();
  // Moving from 300 to 330 keeps the tip right of x 285, clear of tile 0, whose image is reused.
  // Tile 1 gets a new image, while the stroke handed out earlier keeps its old one.
  EXPECT_EQ(third->tiles.at(0).image, later->tiles.at(0).image);
  EXPECT_NE(third->tiles.at(1).image, later->tiles.at(1).image);
}

// A stroke that would take more memory than the machine can spare is refused
// before anything is made, with the message of a canvas too large to render.
TEST(WarpStrokeTest, RefusesACanvasTooLargeForMemory) {
  const PixelImage image(pattern(8, 8));
  // Sets the memory size for the whole process to 64 MiB. It has to be reset at the end, or later
  // tests would be measured against it too.
  setPhysicalMemoryBytesForTesting(std::uint64_t(64) << 20);
  EXPECT_TRUE(WarpStroke::fitsInMemory(1000, 1000, BlurToolMode::liquify, false));
  EXPECT_FALSE(WarpStroke::fitsInMemory(1100, 1100, BlurToolMode::liquify, false));
  // Smudge fits 1.5 million pixels where liquify is refused at 1.21 million, so the cost for each
  // pixel depends on the mode. The last flag raises it as well: with it, smudge fails at 1.21
  // million.
  EXPECT_TRUE(WarpStroke::fitsInMemory(1500, 1000, BlurToolMode::smudge, false));
  EXPECT_FALSE(WarpStroke::fitsInMemory(1100, 1100, BlurToolMode::smudge, true));
  try {
    // The picture is 8 by 8; it is the size of the canvas that gets the stroke refused.
    strokeOn(image, BlurToolMode::liquify, brush(10), 1100, 1100);
    ADD_FAILURE() << "the stroke was made";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.message(), "The canvas could not be rendered. Try a smaller canvas.");
  }
  setPhysicalMemoryBytesForTesting(std::nullopt);
}

// A deep layer keeps its depth on the surface: the pixels read back are its
// 16-bit or half-float values, exactly where no dab ran.
TEST(WarpStrokeTest, DeepLayersWarpAtTheirDepth) {
  struct Case {
    const char* name;
    QImage::Format format;
  };
  const Case cases[] = {{"16-bit", QImage::Format_RGBA64_Premultiplied},
                        {"half float", QImage::Format_RGBA16FPx4_Premultiplied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage deepImage(40, 30, c.format);
    // The odd divisors give values that mostly fall between 8-bit steps, so a detour through 8
    // bits would change the bytes and be caught.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        deepImage.setPixelColor(
            x, y, QColor::fromRgbF(float(x) / 41.3f, float(y) / 29.7f, 0.123456f, 1.0f));
    const PixelImage deep(deepImage);
    const PixelImage image(deepImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    const ImageLayer layer = layerOf(image);
    // Both versions go in: the 8-bit image and the deep one that the surface is expected to work
    // on.
    WarpStroke stroke(layer, image, deep, layer.transform, BlurToolMode::liquify, brush(8), 40, 30);
    ASSERT_TRUE(stroke.gpu);
    stroke.addPoint({10, 10});
    stroke.addPoint({14, 12});
    const QImage now = stroke.syncFromGPU().image();
    ASSERT_EQ(now.format(), c.format);
    // Row 11 is crossed by the stroke from y 10 to 12 and has to change. With a radius of 4 the
    // tip reaches down to about row 16, so rows 20 and below must keep their exact bytes.
    EXPECT_NE(std::memcmp(now.constScanLine(11), deepImage.constScanLine(11),
                          std::size_t(now.bytesPerLine())),
              0);
    for (int y = 20; y < 30; ++y)
      EXPECT_EQ(std::memcmp(now.constScanLine(y), deepImage.constScanLine(y),
                            std::size_t(now.bytesPerLine())),
                0)
          << "row " << y;
  }
}
