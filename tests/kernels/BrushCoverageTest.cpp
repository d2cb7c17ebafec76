#include "kernels/brush/BrushCoverage.h"
#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace velmora;

namespace {

using Tile = BrushCoverage::Tile;

BrushSegment segment(float x0, float y0, float x1, float y1, float radius, float strength = 1,
                     float endRadius = -1, float endStrength = -1) {
  return {{x0, y0, x1, y1},
          {radius, endRadius < 0 ? radius : endRadius, strength,
           endStrength < 0 ? strength : endStrength}};
}

struct Brush {
  float diameter = 20;
  float hardness = 0.5f;
  BrushPixelTransform transform;
  float canvasWidth = 200;
  float canvasHeight = 200;
};

/// Runs one update over a single tile at (x, y); returns the bitmap. The
/// bitmap holds the tile's preview from before the update, as a stroke's
/// coverage plane does (a marker before the first).
std::vector<std::uint8_t> update(Tile& tile, int x, int y,
                                 const std::vector<BrushSegment>& committed,
                                 const std::vector<BrushSegment>& tail, const Brush& brush) {
  std::vector<std::uint8_t> bitmap =
      tile.shown ? tile.preview : std::vector<std::uint8_t>(tile.preview.size(), 0xAB);
  const BrushCoverage::Job job{&tile, x, y, tile.width, tile.height, bitmap.data()};
  BrushCoverage::coverage({&job, 1}, committed, tail, brush.transform, brush.diameter,
                          brush.hardness, brush.canvasWidth, brush.canvasHeight);
  return bitmap;
}

// The rule in double precision, written from the definition.

double tipCoverage(double d2, double radius, double hardness, double antialias) {
  const double d = std::sqrt(d2);
  if (hardness >= 1)
    return std::clamp((radius - d) / antialias + 0.5, 0.0, 1.0);
  if (radius <= 0)
    return 0;
  const double t = std::clamp((d / radius - hardness) / (1 - hardness), 0.0, 1.0);
  return std::max(0.0, (std::exp(-2.5 * t * t) - std::exp(-2.5)) / (1 - std::exp(-2.5)));
}

double density(double d2, double radius, double hardness) {
  return -std::log(std::max(1 - tipCoverage(d2, radius, hardness, 1), 0.001));
}

/// Soft-tip density deposited by one segment at (qx, qy): the dab densities
/// integrated along the stretch of the segment the tip can reach, by the
/// 8-point Gauss–Legendre rule, divided by the spacing.
double segmentDensityRule(double qx, double qy, const BrushSegment& s, double hardness,
                          double spacing) {
  const double vx = s.line[2] - s.line[0], vy = s.line[3] - s.line[1];
  const double length = std::hypot(vx, vy);
  const double wx = qx - s.line[0], wy = qy - s.line[1];
  if (length < 1e-6)
    return density(wx * wx + wy * wy, s.dynamics[0], hardness);
  const double proj = (wx * vx + wy * vy) / length;
  const double perp2 = wx * wx + wy * wy - proj * proj;
  const double widest = std::max(s.dynamics[0], s.dynamics[1]);
  if (perp2 >= widest * widest)
    return 0;
  const double reach = std::sqrt(widest * widest - perp2);
  const double lo = std::max(0.0, proj - reach), hi = std::min(length, proj + reach);
  if (hi <= lo)
    return 0;
  const double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                           0.9602898564975363};
  const double weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                             0.1012285362903763};
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    for (double side : {-1.0, 1.0}) {
      const double along = (lo + hi) / 2 + side * (hi - lo) / 2 * nodes[i];
      const double t = std::clamp(along / length, 0.0, 1.0);
      const double radius = s.dynamics[0] + (s.dynamics[1] - s.dynamics[0]) * t;
      sum += weights[i] * density(perp2 + (along - proj) * (along - proj), radius, hardness);
    }
  return sum * (hi - lo) / 2 / spacing;
}

/// Strength × antialiased disc of a hard tip at the point of the segment
/// nearest to (qx, qy); `strengthOnly` gives the strength where the tip's
/// radius reaches the point, else 0 (the pressure cap of soft tips).
double nearestRule(double qx, double qy, const BrushSegment& s, double antialias,
                   bool strengthOnly) {
  const double vx = s.line[2] - s.line[0], vy = s.line[3] - s.line[1];
  const double wx = qx - s.line[0], wy = qy - s.line[1];
  const double t = std::clamp((wx * vx + wy * vy) / std::max(vx * vx + vy * vy, 1e-12), 0.0, 1.0);
  const double d = std::hypot(wx - t * vx, wy - t * vy);
  const double radius = s.dynamics[0] + (s.dynamics[1] - s.dynamics[0]) * t;
  const double strength = s.dynamics[2] + (s.dynamics[3] - s.dynamics[2]) * t;
  if (strengthOnly)
    return d * d < radius * radius ? strength : 0;
  return strength * std::clamp((radius - d) / antialias + 0.5, 0.0, 1.0);
}

/// One update by the rule in double: folds `committed` into the permanent
/// paint (and cap) and returns the preview levels, unrounded.
struct RuleTile {
  int width, height;
  std::vector<double> permanent, cap;
};

std::vector<double> ruleUpdate(RuleTile& tile, int originX, int originY,
                               const std::vector<BrushSegment>& committed,
                               const std::vector<BrushSegment>& tail, const Brush& brush,
                               bool capped) {
  const BrushPixelTransform& m = brush.transform;
  const bool hard = brush.hardness >= 1;
  const double antialias =
      std::max(std::min(std::hypot(double(m.a), m.b), std::hypot(double(m.c), m.d)), 0.001);
  const double spacing =
      hard ? std::max(brush.diameter * 0.015, 0.25) : std::max(brush.diameter * 0.025, 0.25);
  std::vector<double> preview(tile.permanent.size(), 0);
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) {
      const double px = originX + x + 0.5, py = originY + y + 0.5;
      const double qx = m.a * px + m.c * py + m.tx, qy = m.b * px + m.d * py + m.ty;
      if (qx < 0 || qy < 0 || qx >= brush.canvasWidth || qy >= brush.canvasHeight)
        continue;
      const auto i = std::size_t(y * tile.width + x);
      if (hard) {
        double settled = 0, shown = 0;
        for (const BrushSegment& s : committed)
          settled = std::max(settled, nearestRule(qx, qy, s, antialias, false));
        for (const BrushSegment& s : tail)
          shown = std::max(shown, nearestRule(qx, qy, s, antialias, false));
        tile.permanent[i] = std::max(tile.permanent[i], settled);
        preview[i] = 255 * std::max(tile.permanent[i], shown);
        continue;
      }
      double value = tile.permanent[i], extra = 0;
      for (const BrushSegment& s : committed)
        value += segmentDensityRule(qx, qy, s, brush.hardness, spacing);
      for (const BrushSegment& s : tail)
        extra += segmentDensityRule(qx, qy, s, brush.hardness, spacing);
      tile.permanent[i] = std::min(value, 20.0);
      double strength = 1;
      if (capped) {
        double tailCap = 0;
        for (const BrushSegment& s : committed)
          tile.cap[i] = std::max(tile.cap[i], nearestRule(qx, qy, s, antialias, true));
        for (const BrushSegment& s : tail)
          tailCap = std::max(tailCap, nearestRule(qx, qy, s, antialias, true));
        strength = std::max(tile.cap[i], tailCap);
      }
      preview[i] = 255 * strength * (1 - std::exp(-std::min(value + extra, 20.0)));
    }
  return preview;
}

} // namespace

// One click of a soft tip: every pixel shows the tip's own coverage
// 1 − e^−density, the analytic soft disc.
TEST(BrushCoverageTest, SingleDabIsTheAnalyticDisc) {
  for (float hardness : {0.0f, 0.5f, 0.9f}) {
    SCOPED_TRACE(hardness);
    Brush brush;
    brush.hardness = hardness;
    Tile tile = BrushCoverage::makeTile(48, 40, false);
    const auto bitmap = update(tile, 0, 0, {segment(20.3f, 17.6f, 20.3f, 17.6f, 10)}, {}, brush);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) {
        const double d2 = std::pow(x + 0.5 - 20.3, 2) + std::pow(y + 0.5 - 17.6, 2);
        const double coverage = std::min(tipCoverage(d2, 10, hardness, 1), 0.999);
        const auto i = std::size_t(y * 48 + x);
        ASSERT_NEAR(bitmap[i], 255 * coverage, 0.51) << x << "," << y;
        // A zero-length segment deposits exactly one dab's density.
        ASSERT_NEAR(tile.permanent[i], -std::log(1 - coverage), 1e-4) << x << "," << y;
      }
  }
}

// A hard dab is a solid disc with a one-pixel antialiased edge: its summed
// coverage is the disc's area.
TEST(BrushCoverageTest, HardDabCoversTheDiscArea) {
  Brush brush;
  brush.hardness = 1;
  Tile tile = BrushCoverage::makeTile(64, 64, false);
  const auto bitmap = update(tile, 0, 0, {segment(31.2f, 30.7f, 31.2f, 30.7f, 14)}, {}, brush);
  double area = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double d = std::hypot(x + 0.5 - 31.2, y + 0.5 - 30.7);
      const auto i = std::size_t(y * 64 + x);
      ASSERT_NEAR(bitmap[i], 255 * std::clamp(14 - d + 0.5, 0.0, 1.0), 0.51) << x << "," << y;
      area += tile.permanent[i];
    }
  EXPECT_NEAR(area, std::numbers::pi * 14 * 14, 1.0);
}

// A stroke's density is the integral of its dabs along the path: one long
// segment follows the rule, and the same path in many short ones gives
// nearly the same density.
TEST(BrushCoverageTest, SoftStrokeFollowsTheIntegral) {
  Brush brush;
  brush.hardness = 0.3f;
  const double spacing = std::max(brush.diameter * 0.025, 0.25);
  const BrushSegment whole = segment(5, 12, 60, 30, 8, 1, 12);
  Tile one = BrushCoverage::makeTile(72, 44, false);
  update(one, 0, 0, {whole}, {}, brush);
  std::vector<BrushSegment> pieces;
  for (int i = 0; i < 11; ++i) {
    const float t0 = float(i) / 11, t1 = float(i + 1) / 11;
    pieces.push_back(
        segment(5 + 55 * t0, 12 + 18 * t0, 5 + 55 * t1, 12 + 18 * t1, 8 + 4 * t0, 1, 8 + 4 * t1));
  }
  Tile many = BrushCoverage::makeTile(72, 44, false);
  update(many, 0, 0, pieces, {}, brush);
  for (int y = 0; y < 44; y += 3)
    for (int x = 0; x < 72; x += 3) {
      const auto i = std::size_t(y * 72 + x);
      const double expected =
          std::min(segmentDensityRule(x + 0.5, y + 0.5, whole, brush.hardness, spacing), 20.0);
      ASSERT_NEAR(one.permanent[i], expected, 1e-4 * expected + 1e-5) << x << "," << y;
      ASSERT_NEAR(many.permanent[i], one.permanent[i], 0.05 * expected + 0.02) << x << "," << y;
    }
}

TEST(BrushCoverageTest, HardTipBuildsToItsFirmestPress) {
  Brush brush;
  brush.hardness = 1;
  Tile tile = BrushCoverage::makeTile(40, 20, false);
  const BrushSegment light = segment(4, 10, 36, 10, 5, 0.4f);
  const auto first = update(tile, 0, 0, {light}, {}, brush);
  const auto again = update(tile, 0, 0, {light}, {}, brush);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first[std::size_t(10 * 40 + 20)], 102); // round(255 × 0.4)
  const auto firmer = update(tile, 0, 0, {segment(4, 10, 36, 10, 5, 0.9f)}, {}, brush);
  EXPECT_EQ(firmer[std::size_t(10 * 40 + 20)], 230);
}

TEST(BrushCoverageTest, SoftDensityStopsAtTwenty) {
  Brush brush;
  brush.hardness = 0.8f;
  Tile tile = BrushCoverage::makeTile(16, 16, false);
  const BrushSegment dab = segment(8, 8, 8, 8, 6);
  for (int i = 0; i < 5; ++i)
    update(tile, 0, 0, {dab}, {}, brush);
  // The core's coverage 1 counts as density ln 1000 per dab.
  const auto centre = std::size_t(8 * 16 + 8);
  EXPECT_NEAR(tile.permanent[centre], std::min(5 * std::log(1000.0), 20.0), 1e-4);
  EXPECT_EQ(tile.permanent[centre], 20.0f);
}

// A soft pixel dense enough to show full coverage whatever is laid over it
// is written without its exponential: every density from 5 to 20 (a sample
// of the floats, in rising order, so that runs of them fill whole blocks)
// shows and keeps what it does where each block also holds a pale pixel and
// the exponential is worked out for all of it.
TEST(BrushCoverageTest, AFullPreviewShowsWhatItsExponentialGives) {
  Brush brush;
  brush.hardness = 0;
  brush.canvasWidth = 5000;
  brush.canvasHeight = 100;
  Tile dense = BrushCoverage::makeTile(4096, 48, false);
  Tile mixed = BrushCoverage::makeTile(4096, 48, false);
  const auto lowest = std::bit_cast<std::uint32_t>(5.0f);
  const auto highest = std::bit_cast<std::uint32_t>(20.0f);
  const std::size_t pixels = dense.permanent.size();
  for (std::size_t i = 0; i < pixels; ++i) {
    const float value = std::bit_cast<float>(
        std::uint32_t(lowest + (std::uint64_t(highest - lowest) * i) / (pixels - 1)));
    dense.permanent[i] = value;
    mixed.permanent[i] = i % 16 == 0 ? 0.0f : value;
  }
  ASSERT_EQ(dense.permanent.back(), 20.0f);
  const auto shownDense = update(dense, 0, 0, {}, {}, brush);
  const auto shownMixed = update(mixed, 0, 0, {}, {}, brush);
  std::size_t full = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (i % 16 == 0)
      continue;
    ASSERT_EQ(shownDense[i], shownMixed[i]) << "density " << dense.permanent[i];
    ASSERT_EQ(dense.permanent[i], mixed.permanent[i]);
    full += shownDense[i] == 255 ? 1 : 0;
  }
  EXPECT_LT(full, pixels * 15 / 16) << "paler densities are in the sample too";
  EXPECT_GT(full, pixels / 2);
}

// The tail shows in the preview but never reaches the permanent paint; with
// no segments at all the preview shows the permanent paint alone.
TEST(BrushCoverageTest, TailLeavesNoTrace) {
  Brush brush;
  Tile tile = BrushCoverage::makeTile(40, 30, false);
  update(tile, 0, 0, {segment(5, 5, 5, 5, 6)}, {}, brush);
  const std::vector<float> settled = tile.permanent;
  const auto withoutTail = update(tile, 0, 0, {}, {}, brush);
  const auto withTail = update(tile, 0, 0, {}, {segment(10, 20, 30, 20, 6)}, brush);
  EXPECT_EQ(tile.permanent, settled);
  EXPECT_EQ(withTail[std::size_t(20 * 40 + 20)], 255 - 0); // the tail's core is fully covered
  EXPECT_EQ(withoutTail[std::size_t(20 * 40 + 20)], 0);
  EXPECT_EQ(update(tile, 0, 0, {}, {}, brush), withoutTail);
  for (std::size_t i = 0; i < settled.size(); ++i)
    ASSERT_NEAR(withoutTail[i], std::round(255 * (1 - std::exp(-settled[i]))), 0.51) << i;
}

// Pixels off the canvas read 0; tiles are placed through the pixel-to-
// document transform.
TEST(BrushCoverageTest, OffCanvasPixelsReadZero) {
  Brush brush;
  brush.canvasWidth = 30;
  brush.canvasHeight = 25;
  brush.hardness = 1;
  brush.transform = {2, 0, 0, 2, 0, 0}; // a tile pixel is two document units
  Tile tile = BrushCoverage::makeTile(20, 20, false);
  const auto bitmap = update(tile, 4, 4, {segment(20, 18, 20, 18, 30)}, {}, brush);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const double qx = 2 * (4 + x + 0.5), qy = 2 * (4 + y + 0.5);
      const bool on = qx < 30 && qy < 25;
      EXPECT_EQ(bitmap[std::size_t(y * 20 + x)], on ? 255 : 0) << x << "," << y;
    }
}

// With pressure controlling opacity, a soft stroke's coverage is capped by
// the firmest strength that reached the pixel, committed or tail.
TEST(BrushCoverageTest, PressureCapsSoftCoverage) {
  Brush brush;
  brush.hardness = 0.9f;
  Tile tile = BrushCoverage::makeTile(40, 20, true);
  const auto pale = update(tile, 0, 0, {segment(4, 10, 36, 10, 6, 0.3f)}, {}, brush);
  const auto centre = std::size_t(10 * 40 + 20);
  EXPECT_EQ(pale[centre], 77); // round(255 × 0.3f × (1 − e^−20)), 76.500003 rounded
  EXPECT_EQ(tile.cap[centre], 0.3f);
  const auto pressed = update(tile, 0, 0, {}, {segment(4, 10, 36, 10, 6, 0.7f)}, brush);
  EXPECT_EQ(pressed[centre], 179);
  EXPECT_EQ(tile.cap[centre], 0.3f);
  EXPECT_EQ(update(tile, 0, 0, {}, {}, brush)[centre], 77);
}

TEST(BrushCoverageTest, BadCallsAreRefusedBeforeAnyPixel) {
  Tile tile = BrushCoverage::makeTile(8, 8, false);
  std::vector<std::uint8_t> bitmap(64, 0xAB);
  const BrushSegment good = segment(4, 4, 4, 4, 3);
  const BrushSegment notANumber = segment(4, NAN, 4, 4, 3);
  const BrushSegment infiniteRadius = segment(4, 4, 4, 4, INFINITY);
  struct Case {
    const char* name;
    BrushCoverage::Job job;
    BrushSegment segment;
    float diameter;
    float hardness;
    BrushPixelTransform transform;
  };
  const BrushCoverage::Job job{&tile, 0, 0, 8, 8, bitmap.data()};
  const Case cases[] = {
      {"segment not a number", job, notANumber, 6, 0.5f, {}},
      {"infinite radius", job, infiniteRadius, 6, 0.5f, {}},
      {"negative diameter", job, good, -1, 0.5f, {}},
      {"hardness not a number", job, good, 6, NAN, {}},
      {"transform not finite", job, good, 6, 0.5f, {1, 0, 0, INFINITY, 0, 0}},
      {"rectangle of another size", {&tile, 0, 0, 8, 9, bitmap.data()}, good, 6, 0.5f, {}},
      {"no bitmap", {&tile, 0, 0, 8, 8, nullptr}, good, 6, 0.5f, {}},
      {"no tile", {nullptr, 0, 0, 8, 8, bitmap.data()}, good, 6, 0.5f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BrushCoverage::coverage({&c.job, 1}, {&c.segment, 1}, {}, c.transform, c.diameter, c.hardness,
                              100, 100);
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(bitmap, std::vector<std::uint8_t>(64, 0xAB));
    EXPECT_EQ(tile.permanent, std::vector<float>(64, 0.0f));
  }
  for (auto [w, h] : {std::pair{0, 8}, std::pair{8, -1}, std::pair{5000, 8}})
    EXPECT_THROW(BrushCoverage::makeTile(w, h, false), KernelError);
  // No jobs: nothing to do.
  BrushCoverage::coverage({}, {&good, 1}, {}, {}, 6, 0.5f, 100, 100);
}

// The kernel's arithmetic (polynomial logarithm and exponential, the density
// in one logarithm per node, only the pixels within a segment's reach) keeps
// every level within one of the rule computed in double, for every kind of
// brush: each case paints a curved stroke over a tile in three updates, each
// with a tail the next one replaces, and compares every pixel after each.
TEST(BrushCoverageTest, EveryBrushStaysWithinOneLevelOfTheRule) {
  struct Case {
    const char* name;
    float diameter;
    float hardness;
    bool pressureSize;
    bool pressureOpacity;
    BrushPixelTransform transform;
    int tileX, tileY, tileWidth, tileHeight;
    float canvasWidth, canvasHeight;
    float fromX, fromY, toX, toY, bend; ///< the stroke: a bent line
  };
  const float turn = 0.5f, scale = 1.5f; // a raster turned by 30° and scaled
  const BrushPixelTransform turned{scale * std::cos(turn),
                                   scale * std::sin(turn),
                                   -scale * std::sin(turn),
                                   scale * std::cos(turn),
                                   40,
                                   -10};
  const Case cases[] = {
      {"soft 300 px", 300, 0, false, false, {}, 0, 0, 96, 80, 4000, 4000, -60, 40, 260, 50, 20},
      {"soft core, pressure size",
       40,
       0.6f,
       true,
       false,
       {},
       0,
       0,
       72,
       64,
       200,
       200,
       5,
       30,
       70,
       20,
       12},
      {"soft, pressure opacity",
       24,
       0.3f,
       false,
       true,
       {},
       0,
       0,
       64,
       48,
       200,
       200,
       4,
       10,
       60,
       40,
       -8},
      {"soft, pressure size and opacity",
       30,
       0.8f,
       true,
       true,
       {},
       10,
       5,
       60,
       50,
       200,
       200,
       5,
       10,
       70,
       50,
       10},
      {"hard", 30, 1, false, false, {}, 0, 0, 72, 60, 200, 200, 4, 30, 68, 26, 14},
      {"hard, pressure size and opacity",
       26,
       1,
       true,
       true,
       {},
       0,
       0,
       70,
       56,
       200,
       200,
       6,
       12,
       66,
       44,
       -12},
      {"tiny soft tip", 1, 0.5f, true, false, {}, 0, 0, 40, 24, 200, 200, 3, 6, 37, 18, 3},
      {"tiny hard tip", 1, 1, false, false, {}, 0, 0, 40, 24, 200, 200, 3, 6, 37, 18, 3},
      {"2000-px soft tip",
       2000,
       0.2f,
       false,
       false,
       {},
       900,
       300,
       48,
       40,
       5000,
       5000,
       0,
       0,
       2400,
       900,
       150},
      {"2000-px tip at its rim",
       2000,
       0.2f,
       true,
       false,
       {},
       60,
       880,
       64,
       48,
       5000,
       5000,
       0,
       0,
       150,
       0,
       10},
      {"turned raster, canvas edge", 18, 0.4f, false, true, turned, 0, 0, 48, 40, 90, 70, 20, 10,
       90, 60, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brush brush;
    brush.diameter = c.diameter;
    brush.hardness = c.hardness;
    brush.transform = c.transform;
    brush.canvasWidth = c.canvasWidth;
    brush.canvasHeight = c.canvasHeight;
    const bool capped = c.pressureOpacity && c.hardness < 1;
    // Points along the bent line with a pressure that rises and falls.
    std::vector<BrushSegment> path;
    const int pieces = 9;
    const auto point = [&](int i) {
      const float t = float(i) / pieces;
      const float nx = -(c.toY - c.fromY), ny = c.toX - c.fromX;
      const float norm = std::hypot(nx, ny);
      const float lift = c.bend * std::sin(3.14159265f * t) / norm;
      return std::pair{c.fromX + (c.toX - c.fromX) * t + nx * lift,
                       c.fromY + (c.toY - c.fromY) * t + ny * lift};
    };
    const auto pressure = [&](int i) { return 0.25f + 0.7f * std::sin(3.0f * float(i) / pieces); };
    const auto radius = [&](float p) {
      return c.pressureSize && c.diameter > 1 ? std::clamp(p, 1 / c.diameter, 1.0f) * c.diameter / 2
                                              : c.diameter / 2;
    };
    for (int i = 0; i < pieces; ++i) {
      const auto [x0, y0] = point(i);
      const auto [x1, y1] = point(i + 1);
      const float p0 = pressure(i), p1 = pressure(i + 1);
      path.push_back(
          {{x0, y0, x1, y1},
           {radius(p0), radius(p1), c.pressureOpacity ? p0 : 1, c.pressureOpacity ? p1 : 1}});
    }
    // The first click, as a stroke begins, then the path in three updates.
    const BrushSegment click{
        {path[0].line[0], path[0].line[1], path[0].line[0], path[0].line[1]},
        {path[0].dynamics[0], path[0].dynamics[0], path[0].dynamics[2], path[0].dynamics[2]}};
    // Each tail is a straight guess off the path, which the next update drops.
    const auto guess = [&](const BrushSegment& from) {
      BrushSegment s = from;
      s.line[2] += 0.3f * (from.line[3] - from.line[1]) + c.diameter / 3;
      s.line[3] -= 0.3f * (from.line[2] - from.line[0]) + c.diameter / 3;
      return s;
    };
    const std::vector<std::pair<std::vector<BrushSegment>, std::vector<BrushSegment>>> updates = {
        {{click}, {guess(path[0])}},
        {{path.begin(), path.begin() + 4}, {path[4], guess(path[5])}},
        {{path.begin() + 4, path.begin() + 7}, {guess(path[7])}},
        {{path.begin() + 7, path.end()}, {}},
    };
    Tile tile = BrushCoverage::makeTile(c.tileWidth, c.tileHeight, capped);
    RuleTile rule{c.tileWidth, c.tileHeight, std::vector<double>(tile.permanent.size(), 0.0),
                  std::vector<double>(tile.permanent.size(), 0.0)};
    double reached = 0;
    for (std::size_t u = 0; u < updates.size(); ++u) {
      SCOPED_TRACE(u);
      const auto& [committed, tail] = updates[u];
      const auto bitmap = update(tile, c.tileX, c.tileY, committed, tail, brush);
      const auto expected = ruleUpdate(rule, c.tileX, c.tileY, committed, tail, brush, capped);
      for (std::size_t i = 0; i < bitmap.size(); ++i) {
        ASSERT_LE(std::abs(bitmap[i] - std::round(expected[i])), 1.0)
            << i % std::size_t(c.tileWidth) << "," << i / std::size_t(c.tileWidth) << " rule "
            << expected[i];
        ASSERT_NEAR(tile.permanent[i], rule.permanent[i], 1e-4 * rule.permanent[i] + 1e-5) << i;
        reached = std::max(reached, expected[i]);
      }
    }
    EXPECT_GT(reached, 5.0); // the stroke reaches the tile
  }
}

// A drag's committed stretch is the tail the last update showed: the tile
// keeps that tail's paint and adds it instead of integrating the stretch
// again. Beside a tile whose kept tail is spoiled before every update, so
// that it always integrates, the paint, cap, preview and bitmap stay the
// same bits, for soft, cored and capped, and hard tips, on a turned raster
// and with the tail leaving the tile; once no tail reaches the tile, its
// kept planes are given back.
TEST(BrushCoverageTest, AKeptTailPaintsWhatIntegratingItPaints) {
  struct Case {
    const char* name;
    float diameter;
    float hardness;
    bool pressureOpacity;
    BrushPixelTransform transform;
    float fromX, fromY, step; ///< a drag along x, `step` a sample
  };
  const float turn = 0.5f;
  const BrushPixelTransform turned{
      std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 30, -12};
  const Case cases[] = {
      {"soft 300 px", 300, 0, false, {}, -40, 40, 23},
      {"soft core, pressure opacity", 30, 0.6f, true, {}, 4, 30, 9},
      {"hard", 26, 1, false, {}, 4, 20, 11},
      {"turned raster", 22, 0.3f, false, turned, 10, 20, 8},
      {"leaving the tile", 40, 0.5f, false, {}, 30, 40, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Brush brush{c.diameter, c.hardness, c.transform};
    const bool capped = c.pressureOpacity && c.hardness < 1;
    std::vector<BrushSegment> samples;
    for (int i = 0; i < 6; ++i) {
      const float strength = c.pressureOpacity ? 0.4f + 0.1f * float(i) : 1;
      const float x0 = c.fromX + c.step * float(i), x1 = x0 + c.step;
      samples.push_back({{x0, c.fromY, x1, c.fromY + 2},
                         {c.diameter / 2, c.diameter / 2, strength, strength + 0.05f}});
    }
    Tile kept = BrushCoverage::makeTile(64, 56, capped);
    Tile integrated = BrushCoverage::makeTile(64, 56, capped);
    const auto same = [&](const std::vector<BrushSegment>& committed,
                          const std::vector<BrushSegment>& tail) {
      integrated.kept.valid = false;
      const auto a = update(kept, 0, 0, committed, tail, brush);
      const auto b = update(integrated, 0, 0, committed, tail, brush);
      return a == b && kept.permanent == integrated.permanent && kept.cap == integrated.cap &&
             kept.preview == integrated.preview;
    };
    ASSERT_TRUE(same({}, {samples[0]}));
    for (std::size_t i = 1; i < samples.size(); ++i) {
      SCOPED_TRACE(i);
      if (i == 1)
        ASSERT_TRUE(kept.kept.valid) << "the first tail is kept";
      ASSERT_TRUE(same({samples[i - 1]}, {samples[i]}));
    }
    ASSERT_TRUE(same({samples.back()}, {}));
    EXPECT_FALSE(kept.kept.valid);
    EXPECT_TRUE(kept.kept.paint.empty());
  }
}

// An update writes the bitmap only where the preview may have changed:
// where its segments reach and where the last tail reached. A marker far
// from the drag stays; one where the last tail lay is rewritten.
TEST(BrushCoverageTest, AnUpdateWritesOnlyWhatItMayHaveChanged) {
  Brush brush;
  Tile tile = BrushCoverage::makeTile(96, 96, false);
  std::vector<std::uint8_t> bitmap(tile.preview.size(), 0xAB);
  const auto run = [&](const std::vector<BrushSegment>& committed,
                       const std::vector<BrushSegment>& tail) {
    const BrushCoverage::Job job{&tile, 0, 0, 96, 96, bitmap.data()};
    BrushCoverage::coverage({&job, 1}, committed, tail, brush.transform, brush.diameter,
                            brush.hardness, brush.canvasWidth, brush.canvasHeight);
  };
  run({segment(10, 10, 20, 10, 6)}, {segment(20, 10, 30, 60, 6)});
  EXPECT_EQ(bitmap, tile.preview) << "the first update writes all of it";
  std::uint8_t& far = bitmap[std::size_t(85 * 96 + 85)];
  std::uint8_t& underTail = bitmap[std::size_t(50 * 96 + 28)];
  far = 7;
  underTail = 7;
  run({segment(20, 10, 30, 12, 6)}, {segment(30, 12, 40, 14, 6)});
  EXPECT_EQ(far, 7);
  EXPECT_EQ(underTail, 0) << "the last tail is taken away";
}
