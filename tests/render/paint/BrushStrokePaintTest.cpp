#include "render/paint/BrushStroke.h"

#include "model/document/RasterSnapshot.h"
#include "model/pixels/BitmapMemory.h"
#include "render/paint/StrokeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// The two ways a stroke gets its coverage: dabs stamped one spacing apart,
/// or the coverage family integrating the path's segments.
struct Path {
  const char* name;
  bool usesGPU;
};
constexpr Path paths[] = {{"dabs", false}, {"segments", true}};

/// The tip's coverage at distance `d` from its centre: a disc antialiased
/// over one pixel for a hard tip, the falloff profile for a soft one.
double tipRule(double d, double radius, double hardness) {
  if (hardness >= 1)
    return std::clamp(radius - d + 0.5, 0.0, 1.0);
  if (d >= radius)
    return 0;
  const double t = std::clamp((d / radius - hardness) / (1 - hardness), 0.0, 1.0);
  return (std::exp(-2.5 * t * t) - std::exp(-2.5)) / (1 - std::exp(-2.5));
}

BrushStroke strokeOn(const ImageLayer& layer, const BrushSettings& settings, const Path& path,
                     double canvasWidth = 300, double canvasHeight = 200) {
  return BrushStroke(layer, false, settings, path.usesGPU, false, canvasWidth, canvasHeight);
}

/// Drags along the samples, then lifts.
void drag(BrushStroke& stroke, const std::vector<QPointF>& points, double pressure = 1) {
  for (const QPointF p : points)
    stroke.addPoint(p, pressure);
  stroke.finishPath();
}

std::vector<QPointF> line(QPointF from, QPointF to, double step) {
  std::vector<QPointF> points;
  const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
  const int count = int(std::ceil(length / step));
  for (int i = 0; i <= count; ++i)
    points.push_back(from + (to - from) * std::min(1.0, i * step / length));
  return points;
}

} // namespace

// A click lays one tip at the click, with no tail: on both paths the
// coverage is the same rule, a disc for a hard tip and the falloff profile
// for a soft one.
TEST(BrushStrokePaintTest, AClickLaysOneTip) {
  for (const Path& path : paths)
    for (const double hardness : {1.0, 0.5, 0.0}) {
      SCOPED_TRACE(path.name);
      SCOPED_TRACE(hardness);
      BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), brushOf(30, hardness), path);
      drag(stroke, {{100, 60}});
      EXPECT_TRUE(stroke.tailBackup.empty());
      EXPECT_TRUE(stroke.gpuTailKeys.empty());
      for (int y = 35; y < 85; ++y)
        for (int x = 75; x < 125; ++x) {
          const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 60);
          const double expected = 255 * std::min(tipRule(d, 15, hardness), 0.999);
          ASSERT_NEAR(coverageAt(stroke, x, y).value_or(0), expected, 3.0) << x << "," << y;
        }
    }
}

namespace {

/// A soft tip's optical density at distance `d` from its centre: what one
/// dab screens onto the coverage, −ln(1 − coverage), held at ln 1000.
double softDensity(double d, double radius) {
  return -std::log(std::max(1 - tipRule(d, radius, 0), 0.001));
}

/// The coverage level a soft tip of `radius` leaves at `p` after a drag
/// along the x axis at height `y` from `fromX` to `toX`: one dab where it
/// starts and then, per `spacing`, the dabs' density integrated along the
/// path (by Simpson's rule, half a pixel a step), seen as 1 − e^−density.
double draggedSoftRule(QPointF p, double y, double fromX, double toX, double radius,
                       double spacing) {
  const double dy = p.y() - y;
  const auto at = [&](double x) { return softDensity(std::hypot(p.x() - x, dy), radius); };
  const double lo = std::max(fromX, p.x() - radius);
  const double hi = std::min(toX, p.x() + radius);
  double integral = 0;
  if (hi > lo) {
    const int steps = 2 * int(std::ceil((hi - lo) / 1.0));
    const double h = (hi - lo) / steps;
    for (int i = 0; i <= steps; ++i)
      integral += (i == 0 || i == steps ? 1 : i % 2 == 1 ? 4 : 2) * at(lo + i * h);
    integral *= h / 3;
  }
  const double density = std::min(at(fromX) + integral / spacing, 20.0);
  return 255 * (1 - std::exp(-density));
}

} // namespace

// A drag of a 300-pixel soft brush shows the same stroke on both paths: the
// dabs screened one spacing apart and the segments' integral each stay
// within a few levels of one rule, the dabs' density integrated along the
// path, across the whole width of the stroke (the segments within two; the
// dabs, laid from an 8-bit tip at whole pixels and screened in 8 bits,
// within four). Away from its ends, where a row of dabs starts and stops
// between spacings.
TEST(BrushStrokePaintTest, TheSegmentAndDabPathsFollowOneRuleAt300Px) {
  constexpr double fromX = 100, toX = 700, y = 200, radius = 150;
  const struct {
    const Path& path;
    int tolerance;
  } cases[] = {{paths[0], 4}, {paths[1], 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.name);
    BrushStroke stroke = strokeOn(filledLayer(0, 0, 800, 400), brushOf(300, 0), c.path, 800, 400);
    drag(stroke, line({fromX, y}, {toX, y}, 25));
    const double spacing = stroke.depositionSpacing();
    int worst = 0;
    double darkest = 0;
    double palest = 255;
    for (int py = 45; py < 356; py += 5)
      for (int px = int(fromX + radius); px < int(toX - radius); px += 7) {
        const double expected =
            draggedSoftRule({px + 0.5, py + 0.5}, y, fromX, toX, radius, spacing);
        const int shown = coverageAt(stroke, px, py).value_or(0);
        worst = std::max(worst, int(std::ceil(std::abs(shown - expected) - 0.5)));
        darkest = std::max(darkest, expected);
        palest = std::min(palest, expected);
      }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_GT(darkest, 254.0);
    EXPECT_LT(palest, 30.0);
  }
}

// One stroke sampled fast (far apart) or slow (close together) paints the
// same coverage within one level: dabs follow the path's length, not the
// rate of samples.
TEST(BrushStrokePaintTest, SampleRateDoesNotChangeTheStroke) {
  for (const Path& path : paths)
    for (const double hardness : {1.0, 0.3}) {
      SCOPED_TRACE(path.name);
      SCOPED_TRACE(hardness);
      BrushStroke fast = strokeOn(filledLayer(0, 0, 300, 200), brushOf(24, hardness), path);
      BrushStroke slow = strokeOn(filledLayer(0, 0, 300, 200), brushOf(24, hardness), path);
      drag(fast, line({20, 50}, {270, 50}, 50));
      drag(slow, line({20, 50}, {270, 50}, 5));
      int worst = 0;
      for (int y = 30; y < 70; ++y)
        for (int x = 0; x < 300; ++x)
          worst = std::max(worst, std::abs(coverageAt(fast, x, y).value_or(0) -
                                           coverageAt(slow, x, y).value_or(0)));
      EXPECT_LE(worst, 1);
    }
}

// Scrubbing over the same place at opacity 0.5 never darkens a white layer
// past half way: the stroke is applied once over the pixels from before it.
TEST(BrushStrokePaintTest, OverlappingDabsNeverPassTheOpacity) {
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), brushOf(40, 0.2, 0.5), path);
    std::vector<QPointF> scribble;
    for (int pass = 0; pass < 6; ++pass)
      for (const QPointF p : line(pass % 2 ? QPointF(200, 80) : QPointF(60, 80),
                                  pass % 2 ? QPointF(60, 82) : QPointF(200, 82), 7))
        scribble.push_back(p);
    drag(stroke, scribble);
    int darkest = 255;
    for (int y = 50; y < 110; ++y)
      for (int x = 30; x < 230; ++x)
        darkest = std::min(darkest, qRed(shownAt(stroke, x, y).value()));
    EXPECT_EQ(darkest, 127) << "white 255 halfway to black";
  }
}

// With pressure controlling opacity, a hard tip's light press over a firm
// one leaves the firm coverage.
TEST(BrushStrokePaintTest, AHardTipKeepsItsFirmestPress) {
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    BrushSettings settings = brushOf(20, 1);
    settings.pressureOpacity = true;
    BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), settings, path);
    for (const QPointF p : line({40, 60}, {200, 60}, 10))
      stroke.addPoint(p, 1);
    for (const QPointF p : line({200, 62}, {40, 62}, 10))
      stroke.addPoint(p, 0.2);
    stroke.finishPath();
    for (int x = 60; x < 180; x += 7)
      ASSERT_EQ(coverageAt(stroke, x, 60).value_or(0), 255) << x;
  }
}

// A drag that turns back shows only the path it took: the provisional
// straight tail to a sample is removed when the next sample bends the final
// curve away from it.
TEST(BrushStrokePaintTest, ADoubledBackDragLeavesNoOldTail) {
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), brushOf(4, 1), path);
    stroke.addPoint({20, 100}, 1);
    stroke.addPoint({120, 100}, 1);
    stroke.addPoint({220, 100}, 1);
    // The tail runs straight along y = 100 to the last sample.
    EXPECT_EQ(coverageAt(stroke, 200, 100).value_or(0), 255);
    const QRgb white = qRgba(255, 255, 255, 255);
    EXPECT_NE(shownAt(stroke, 200, 100).value_or(white), white) << "the tail is shown";
    // Turning back bends the final curve about five pixels above that line.
    stroke.addPoint({120, 180}, 1);
    stroke.finishPath();
    EXPECT_EQ(coverageAt(stroke, 200, 100).value_or(0), 0) << "the old tail is gone";
    EXPECT_EQ(shownAt(stroke, 200, 100).value_or(0), white) << "and no longer shown";
    int curve = 0;
    for (int y = 92; y < 99; ++y)
      curve = std::max(curve, coverageAt(stroke, 200, y).value_or(0));
    EXPECT_EQ(curve, 255) << "the final curve";
  }
}

// Pixels outside a feathered selection keep their values bit for bit, also
// in tiles the stroke reached; partly selected pixels take part of the paint.
TEST(BrushStrokePaintTest, PixelsOutsideTheSelectionAreUntouched) {
  QImage picture(300, 200, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 255));
  ImageLayer layer = filledLayer(0, 0, 300, 200);
  layer.asset = ImportedImage{PixelImage(picture), PixelImage(picture), QStringLiteral("p"),
                              nullptr, std::nullopt};
  // Selected from x = 100 on, feathered over 20 pixels.
  SelectionClip clip;
  clip.rect = QRect(80, 0, 220, 200);
  QImage feather(220, 200, QImage::Format_Grayscale8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 220; ++x)
      feather.scanLine(y)[x] = std::uint8_t(std::clamp(x * 255 / 20, 0, 255));
  clip.coverage = feather;
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    BrushStroke stroke = strokeOn(layer, brushOf(60, 0.4), path);
    stroke.selectionClip = clip;
    drag(stroke, line({20, 100}, {200, 100}, 15));
    for (const BrushPatch& patch : stroke.displayTiles())
      for (int y = patch.rect.top(); y <= patch.rect.bottom(); ++y)
        for (int x = patch.rect.left(); x < std::min(80, patch.rect.right() + 1); ++x)
          ASSERT_EQ(shownAt(stroke, x, y).value(), picture.pixel(x, y)) << x << "," << y;
    EXPECT_NE(shownAt(stroke, 90, 100).value(), picture.pixel(90, 100)) << "partly selected";
    const QRgb painted = shownAt(stroke, 150, 100).value();
    EXPECT_EQ(painted, qRgba(0, 0, 0, 255)) << "fully selected, under the stroke";
  }
}

// Samples beyond ±10,000,000, not finite, or repeating the last one change
// nothing; pressure is clamped to 0 … 1 and counts as 1 when not finite.
TEST(BrushStrokePaintTest, SamplesAndPressuresAreChecked) {
  struct Case {
    const char* name;
    QPointF point;
    double pressure;
    std::size_t samples;
    double kept;
  };
  const Case cases[] = {
      {"far right", {20'000'000, 5}, 1, 1, 0.5},
      {"not a number", {10, std::nan("")}, 1, 1, 0.5},
      {"repeated", {10, 10}, 0.9, 1, 0.5},
      {"pressure above 1", {30, 10}, 1.5, 2, 1},
      {"pressure below 0", {30, 10}, -0.2, 2, 0},
      {"pressure missing", {30, 10}, std::nan(""), 2, 1},
  };
  for (const Path& path : paths)
    for (const Case& c : cases) {
      SCOPED_TRACE(path.name);
      SCOPED_TRACE(c.name);
      BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), brushOf(10, 1), path);
      stroke.addPoint({10, 10}, 0.5);
      stroke.addPoint(c.point, c.pressure);
      ASSERT_EQ(stroke.samples.size(), c.samples);
      EXPECT_EQ(stroke.pressures.back(), c.kept);
    }
}

// What a tile shows through full coverage: erasing at 0.3 removes 30 % of
// the alpha; the healing marker is 45 % dark grey whatever the opacity; a
// mask stroke paints its grey.
TEST(BrushStrokePaintTest, EffectsThroughFullCoverage) {
  struct Case {
    const char* name;
    bool erasing;
    bool healing;
    bool mask;
    double opacity;
    QRgb shown;
  };
  const Case cases[] = {
      {"erase 0.3", true, false, false, 0.3, qRgba(178, 178, 178, 178)},
      {"healing marker", false, true, false, 0.2, qRgba(154, 154, 154, 255)},
      {"mask grey", false, false, true, 1, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushSettings settings = brushOf(20, 1, c.opacity);
    settings.erasing = c.erasing;
    settings.healing = c.healing;
    settings.red = settings.green = settings.blue = 0.4;
    ImageLayer layer = filledLayer(0, 0, 300, 200);
    if (c.mask) {
      QImage white(300, 200, QImage::Format_Grayscale8);
      white.fill(255);
      layer.mask = LayerMask{ImportedImage{PixelImage(white), PixelImage(white),
                                           QStringLiteral("Layer Mask"), nullptr, std::nullopt}};
    }
    BrushStroke stroke(layer, c.mask, settings, false, false, 300, 200);
    drag(stroke, {{100, 100}});
    EXPECT_EQ(shownAt(stroke, 100, 100).value(), c.shown);
    EXPECT_EQ(shownAt(stroke, 120, 100).value(), c.mask ? 255u : qRgba(255, 255, 255, 255))
        << "beyond the tip";
  }
}

// A tile picture handed out (to the canvas, or inside a committed asset)
// keeps its pixels while the stroke goes on painting that tile; the stroke
// shows the new paint in a new picture.
TEST(BrushStrokePaintTest, PicturesHandedOutKeepTheirPixels) {
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    BrushStroke stroke = strokeOn(filledLayer(0, 0, 300, 200), brushOf(10, 1), path);
    drag(stroke, {{60, 100}});
    const std::vector<BrushPatch> shown = stroke.displayTiles();
    ASSERT_EQ(shown.size(), 1u);
    const BrushStroke::CommitResult committed = stroke.commit();
    drag(stroke, line({60, 100}, {150, 100}, 10));
    ASSERT_EQ(shownAt(stroke, 150, 100), qRgba(0, 0, 0, 255)) << "the new paint";
    EXPECT_NE(stroke.displayTiles().front().image.serial(), shown.front().image.serial());
    const QImage& held = shown.front().image.image();
    EXPECT_EQ(held.pixel(150, 100), qRgba(255, 255, 255, 255)) << "the handed-out picture";
    EXPECT_EQ(held.pixel(60, 100), qRgba(0, 0, 0, 255));
    const QImage asset = committed.asset.image.image();
    EXPECT_EQ(asset.pixel(150, 100), qRgba(255, 255, 255, 255)) << "the committed asset";
    EXPECT_EQ(asset.pixel(60, 100), qRgba(0, 0, 0, 255));
  }
}

namespace {

/// Tile `key` of `stroke` rebuilt whole from its base through its coverage.
QImage rebuiltTile(const BrushStroke& stroke, std::int64_t key) {
  const BrushStroke::Tile& tile = stroke.tiles.at(key);
  QImage out = tile.base.image().copy();
  const auto plane = stroke.coverage.find(key);
  if (plane == stroke.coverage.end())
    return out;
  BrushTileComposite job;
  job.width = tile.rect.width();
  job.height = tile.rect.height();
  job.grey = stroke.isMask;
  job.base = tile.base.image().constBits();
  job.baseRowBytes = std::size_t(tile.base.image().bytesPerLine());
  job.out = out.bits();
  job.outRowBytes = std::size_t(out.bytesPerLine());
  job.coverage = plane->second.data();
  job.coverageRowBytes = std::size_t(tile.rect.width());
  job.strength = std::uint8_t(std::lround(stroke.settings.opacity * 255));
  std::copy(stroke.paintColor.begin(), stroke.paintColor.end(), job.color);
  if (stroke.settings.erasing && !stroke.isMask)
    job.effect = BrushTileEffect::erase;
  compositeBrushTile(job);
  return out;
}

/// The first tile whose picture differs from its whole rebuild, or none.
std::optional<std::int64_t> tileUnlikeItsRebuild(const BrushStroke& stroke) {
  for (const auto& [key, tile] : stroke.tiles)
    if (tile.image.isNull() || tile.image.image() != rebuiltTile(stroke, key))
      return key;
  return std::nullopt;
}

/// On the segment path, the first tile whose coverage plane is not the
/// preview its segments give, or none: a sample copies what it rewrote.
std::optional<std::int64_t> coverageUnlikeItsPreview(const BrushStroke& stroke) {
  for (const auto& [key, tile] : stroke.gpuTiles) {
    const auto plane = stroke.coverage.find(key);
    if (plane == stroke.coverage.end() || !std::equal(tile.preview.begin(), tile.preview.end(),
                                                      plane->second.begin(), plane->second.end()))
      return key;
  }
  return std::nullopt;
}

/// Paints each case's stroke on `path` and checks, after every sample and
/// after the lift, that every tile shows its whole rebuild and, on the
/// segment path, that the coverage planes hold their previews. The segment
/// path takes the cases that cross tiles (its tiles are checked against
/// their segments beside this, in the kernel's own tests).
void expectEverySampleShowsTheWholeRebuild(const Path& path) {
  struct Case {
    const char* name;
    std::vector<QPointF> points;
    double diameter;
    double hardness;
    double opacity;
    bool erasing;
    bool mask;
    bool onSegments = true;
  };
  std::vector<QPointF> zigzag;
  for (int i = 0; i <= 24; ++i)
    zigzag.push_back(
        {40.0 + 25.0 * i, i % 6 < 3 ? 200.0 + 25.0 * (i % 6) : 350.0 - 25.0 * (i % 6)});
  std::vector<QPointF> back = line({100, 250}, {600, 250}, 25);
  for (const QPointF p : line({600, 250}, {150, 300}, 25))
    back.push_back(p);
  const Case cases[] = {
      {"within one tile", line({40, 40}, {200, 70}, 9), 40, 0, 1, false, false, false},
      {"over tile corners", line({30, 30}, {650, 560}, 23), 120, 0, 0.6, false, false},
      {"zigzag over tile edges", zigzag, 300, 0, 1, false, false, false},
      {"doubling back over an edge", back, 300, 0, 0.8, false, false},
      {"hard eraser", line({500, 20}, {240, 530}, 17), 60, 1, 0.5, true, false},
      {"mask", line({20, 500}, {680, 270}, 31), 90, 0.5, 1, false, true},
  };
  for (const Case& c : cases) {
    if (path.usesGPU && !c.onSegments)
      continue;
    SCOPED_TRACE(c.name);
    BrushSettings settings = brushOf(c.diameter, c.hardness, c.opacity);
    settings.erasing = c.erasing;
    settings.red = 0.2;
    settings.green = 0.5;
    settings.blue = 0.7;
    ImageLayer layer = filledLayer(0, 0, 700, 600, QColor(200, 120, 40));
    if (c.mask) {
      QImage grey(700, 600, QImage::Format_Grayscale8);
      grey.fill(180);
      layer.mask = LayerMask{ImportedImage{PixelImage(grey), PixelImage(grey),
                                           QStringLiteral("Layer Mask"), nullptr, std::nullopt}};
    }
    BrushStroke stroke(layer, c.mask, settings, path.usesGPU, false, 700, 600);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      stroke.addPoint(c.points[i], 1);
      const std::optional<std::int64_t> unlike = tileUnlikeItsRebuild(stroke);
      ASSERT_FALSE(unlike) << "sample " << i << ", tile " << *unlike;
      const std::optional<std::int64_t> stale = coverageUnlikeItsPreview(stroke);
      ASSERT_FALSE(stale) << "sample " << i << ", tile " << *stale;
    }
    stroke.finishPath();
    const std::optional<std::int64_t> unlike = tileUnlikeItsRebuild(stroke);
    ASSERT_FALSE(unlike) << "after the lift, tile " << *unlike;
    const std::optional<std::int64_t> stale = coverageUnlikeItsPreview(stroke);
    ASSERT_FALSE(stale) << "after the lift, tile " << *stale;
    EXPECT_TRUE(stroke.tailBackup.empty());
  }
}

} // namespace

// A sample rebuilds only the part of each tile its dabs and the last tail
// reached, yet every tile shows exactly what rebuilding it whole from its
// base through the coverage gives, after every sample and after the lift:
// straight and curved paths, within a tile and across tile edges and
// corners, doubling back, soft and hard, painting, erasing and on a mask.
TEST(BrushStrokePaintTest, EverySampleShowsTheWholeRebuild) {
  expectEverySampleShowsTheWholeRebuild(paths[0]);
}

// The same on the segment path, where a sample copies into the coverage
// planes only what its segments and the last tail may have changed: the
// planes hold the segments' previews throughout.
TEST(BrushStrokePaintTest, EverySegmentSampleShowsTheWholeRebuild) {
  expectEverySampleShowsTheWholeRebuild(paths[1]);
}

// A sample leaves the pixels its dabs and the last tail did not reach as
// they are, even in a tile it paints: it rebuilds what changed, not whole
// tiles.
TEST(BrushStrokePaintTest, ASampleRebuildsOnlyWhatItsDabsReach) {
  BrushStroke stroke(filledLayer(0, 0, 700, 600), false, brushOf(20, 1), false, false, 700, 600);
  stroke.addPoint({20, 20}, 1);
  stroke.addPoint({60, 20}, 1);
  BrushStroke::Tile& tile = stroke.tiles.at(stroke.tileKey(0, 0));
  // A marker far from the path, inside the same tile.
  tile.image = PixelImage();
  writablePixels(tile.context)[4 * (200 * 256 + 200)] = 7;
  stroke.addPoint({100, 20}, 1);
  EXPECT_EQ(tile.context.constScanLine(200)[4 * 200], 7);
  EXPECT_NE(shownAt(stroke, 90, 20), qRgba(255, 255, 255, 255)) << "the new dabs are shown";
}

// When the next sample's final path begins with the dabs the provisional
// tail laid, the tail stays as that paint instead of being put back: a drag
// straight on keeps it, one that turns away puts it back.
TEST(BrushStrokePaintTest, ATailTheNextSampleConfirmsStays) {
  struct Case {
    const char* name;
    QPointF next;
    bool kept;
  };
  const Case cases[] = {{"straight on", {100, 100}, true}, {"turning back", {60, 160}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushStroke stroke(filledLayer(0, 0, 300, 200), false, brushOf(40, 0), false, false, 300, 200);
    for (const QPointF p : {QPointF(40, 100), QPointF(60, 100), QPointF(80, 100)})
      stroke.addPoint(p, 1);
    ASSERT_FALSE(stroke.tailDabs.empty());
    // A marker in the margin the tail kept but none of its dabs reached
    // (rows 80 … 119): putting the tail back writes over it.
    BrushStroke::CoveragePlane& plane = stroke.coverage.at(stroke.tileKey(0, 0));
    std::uint8_t& marker = plane[std::size_t(79) * 256 + 70];
    ASSERT_EQ(marker, 0);
    marker = 99;
    stroke.addPoint(c.next, 1);
    EXPECT_EQ(marker == 99, c.kept);
  }
}

// A kept tail leaves the same bits as putting it back and laying its dabs
// again: beside a stroke that keeps its tails, one whose record of each tail
// is spoiled, so that it never keeps one, has the same coverage and shows
// the same pictures after every sample and after the lift, on grid tips and
// on dabs drawn through a turned placement, with and without pressure.
TEST(BrushStrokePaintTest, AKeptTailPaintsWhatRedrawingItPaints) {
  struct Case {
    const char* name;
    std::vector<QPointF> points;
    double diameter;
    double hardness;
    bool pressure;
    double rotation;
  };
  std::vector<QPointF> loop;
  for (int i = 0; i <= 24; ++i)
    loop.push_back({350 + 220 * std::cos(i * 0.25), 300 + 180 * std::sin(i * 0.35)});
  const Case cases[] = {
      {"straight soft", line({30, 100}, {670, 140}, 25), 160, 0, false, 0},
      {"curved hard", loop, 60, 1, false, 0},
      {"pressure", loop, 80, 0.4, true, 0},
      {"turned placement", loop, 50, 0, false, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushSettings settings = brushOf(c.diameter, c.hardness);
    settings.pressureSize = c.pressure;
    settings.pressureOpacity = c.pressure;
    ImageLayer layer = filledLayer(0, 0, 700, 600, QColor(200, 120, 40));
    layer.transform.rotation = c.rotation;
    BrushStroke kept(layer, false, settings, false, false, 700, 600);
    BrushStroke redrawn(layer, false, settings, false, false, 700, 600);
    const auto same = [&] {
      if (kept.coverage != redrawn.coverage)
        return false;
      for (const auto& [key, tile] : kept.tiles)
        if (tile.image.image() != redrawn.tiles.at(key).image.image())
          return false;
      return kept.tiles.size() == redrawn.tiles.size();
    };
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const double pressure = 0.6 + 0.4 * std::sin(double(i));
      kept.addPoint(c.points[i], pressure);
      redrawn.addPoint(c.points[i], pressure);
      for (BrushStroke::PlannedDab& dab : redrawn.tailDabs)
        dab.reach.translate(1, 0);
      ASSERT_TRUE(same()) << "sample " << i;
    }
    kept.finishPath();
    redrawn.finishPath();
    EXPECT_TRUE(same()) << "after the lift";
  }
}

namespace {

/// Whether `inner`'s first byte lies among the bytes of `outer`.
bool readsBytesOf(const QImage& inner, const QImage& outer) {
  const std::uint8_t* at = inner.constBits();
  return at >= outer.constBits() && at < outer.constBits() + outer.sizeInBytes();
}

} // namespace

// Where the layer's pixels hold a tile as they are, the tile's base reads
// them in place instead of copying them; painting never writes to them, and
// a tile the layer only partly covers, or one in another format, draws a
// base of its own. After a commit the next stroke reads the committed
// patch or the old base in place, and sees the first stroke's paint.
TEST(BrushStrokePaintTest, TheBaseReadsTheLayersPixelsInPlace) {
  struct Case {
    const char* name;
    int layerWidth;
    QImage::Format format;
    bool inPlace;
  };
  const Case cases[] = {
      {"layer over the canvas", 600, QImage::Format_RGBA8888_Premultiplied, true},
      {"layer short of the tile", 500, QImage::Format_RGBA8888_Premultiplied, false},
      {"layer in another format", 600, QImage::Format_ARGB32_Premultiplied, false},
  };
  for (const Path& path : paths)
    for (const Case& c : cases) {
      SCOPED_TRACE(path.name);
      SCOPED_TRACE(c.name);
      QImage pixels(c.layerWidth, 300, c.format);
      pixels.fill(QColor(40, 90, 160));
      ImageLayer layer = pixelLayer("painted", std::nullopt, 0, 0, c.layerWidth, 300);
      layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels.scaled(64, 32)),
                                  QStringLiteral("painted"), nullptr, std::nullopt};
      const QImage before = pixels.copy();
      BrushStroke stroke(layer, false, brushOf(40, 1), path.usesGPU, false, 600, 300);
      drag(stroke, line({300, 100}, {560, 100}, 20));
      const QImage& layerPixels = layer.asset->image.image();
      EXPECT_EQ(layerPixels, before) << "the layer's pixels are never written";
      const BrushStroke::Tile& inside = stroke.tiles.at(stroke.tileKey(1, 0));
      EXPECT_EQ(readsBytesOf(inside.base.image(), layerPixels), c.inPlace) << "a middle tile";
      const BrushStroke::Tile& edge = stroke.tiles.at(stroke.tileKey(2, 0));
      EXPECT_EQ(readsBytesOf(edge.base.image(), layerPixels), c.inPlace)
          << "the tile at the layer's right side";
      EXPECT_EQ(shownAt(stroke, 400, 100), qRgba(0, 0, 0, 255));
      EXPECT_EQ(shownAt(stroke, 400, 200), qRgba(40, 90, 160, 255));
      EXPECT_EQ(inside.base.image().pixel(400 - 256, 100), QColor(40, 90, 160).rgba());
      if (!c.inPlace)
        continue;

      // A second stroke over the committed layer, down through the first.
      const BrushStroke::CommitResult committed = stroke.commit();
      ImageLayer painted = layer;
      painted.asset = committed.asset;
      painted.transform = committed.placement;
      ASSERT_TRUE(painted.asset->raster);
      BrushStroke second(painted, false, brushOf(40, 1), path.usesGPU, false, 600, 300);
      drag(second, line({100, 20}, {100, 280}, 20));
      drag(second, line({420, 280}, {420, 240}, 20));
      const RasterSnapshot& snapshot = *painted.asset->raster;
      const auto readsSnapshot = [&](const BrushStroke::Tile& tile) {
        if (snapshot.base && readsBytesOf(tile.base.image(), snapshot.base->image()))
          return true;
        for (const BrushPatch& patch : snapshot.patches)
          if (readsBytesOf(tile.base.image(), patch.image.image()))
            return true;
        return false;
      };
      for (const auto& [key, tile] : second.tiles)
        EXPECT_TRUE(readsSnapshot(tile)) << "tile " << key;
      EXPECT_EQ(second.tiles.at(second.tileKey(1, 0)).base.image().pixel(400 - 256, 100),
                qRgba(0, 0, 0, 255))
          << "the first stroke's paint under the second";
      EXPECT_EQ(shownAt(second, 100, 150), qRgba(0, 0, 0, 255));
      EXPECT_EQ(shownAt(second, 200, 150), qRgba(40, 90, 160, 255));
      EXPECT_EQ(committed.asset.image.image().pixel(100, 150), qRgba(40, 90, 160, 255))
          << "the first commit keeps its pixels";
    }
}
