/*
 * Draws gradients into small planes and compares each pixel with a scalar version of the rule
 * worked out in doubles. Ramps from rampCases go through fillGradient, and scalarRule is then
 * applied to the base pixel as it was stored, so rounding of the base does not count as an error
 * of the fill. scalarRule takes its place along the ramp from gradientPosition, which a test of
 * its own pins to fixed values. The last test needs no scalar rule: it compares one fill of a tall
 * region with the same region filled row by row.
 */
#include "kernels/brush/GradientFill.h"
#include "kernels/deep/HalfFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora {
namespace {

/// The fill rule in doubles: straight mix at clamped t, premultiplied at
/// alpha × opacity × coverage, laid over the base. Channels 0 … 1.
struct Expected {
  double channel[4];
};

Expected scalarRule(const GradientRamp& ramp, double x, double y, const double base[4],
                    double coverage, bool grey) {
  // Opacities outside 0 … 1 are pulled to the nearer end, so 1.5 must draw exactly as 1 and -0.2
  // must leave the base as it was.
  const double opacity = std::clamp(double(ramp.opacity), 0.0, 1.0);
  Expected result{};
  if (ramp.kind == GradientRamp::Kind::clear) {
    // Clearing scales colour and alpha alike, which keeps the pixel premultiplied: opacity 0.8 at
    // full coverage leaves 0.2 of the base. A grey plane has no alpha to remove, so clearing
    // leaves it unchanged.
    const double keep = grey ? 1 : 1 - opacity * coverage;
    for (int k = 0; k < 4; ++k)
      result.channel[k] = base[k] * keep;
    return result;
  }
  // A solid ramp ignores the point and paints the first colour.
  const double t = ramp.kind == GradientRamp::Kind::solid ? 0 : gradientPosition(ramp, x, y);
  double colour[4];
  for (int k = 0; k < 4; ++k)
    colour[k] = ramp.first[k] + (ramp.last[k] - ramp.first[k]) * t;
  // The ramp colours are straight, so multiplying by a both premultiplies and fades them. Halfway
  // along the linear case the colour is 0.5, 0.375, 0.5 with alpha 0.5; at opacity 1 red becomes
  // 0.25 plus half of the base's red.
  const double a = colour[3] * opacity * coverage;
  for (int k = 0; k < 3; ++k)
    result.channel[k] = colour[k] * a + base[k] * (1 - a);
  result.channel[3] = grey ? 0 : a + base[3] * (1 - a);
  return result;
}

constexpr int W = 9;
constexpr int H = 6;

/// A base whose pixels all differ, premultiplied, 0 … 1.
void basePixel(int x, int y, double out[4]) {
  // Alpha runs from 0.2 to 1 in seven steps, and the factors on the colours stay below 1, so no
  // colour exceeds its alpha. Pixel 1,1 gives 8 % 7 = 1 and an alpha of about 0.333.
  const double a = 0.2 + 0.8 * double((x * 3 + y * 5) % 7) / 6;
  out[0] = a * double(x) / W;
  out[1] = a * double(y) / H;
  out[2] = a * 0.5;
  out[3] = a;
}

std::uint8_t coverageAt(int x, int y) {
  // Wraps at 256, so neighbours get unrelated coverage: pixel 0,0 gets 0 and must keep its base,
  // pixel 3,2 gets 293 - 256 = 37.
  return std::uint8_t((x * 37 + y * 91) % 256);
}

struct RampCase {
  const char* name;
  GradientRamp ramp;
};

std::vector<RampCase> rampCases() {
  // The other ramps are copies of this one or of the radial one with a field or two changed. Alpha
  // falls from 1 to 0 along it, so colour and alpha vary together.
  GradientRamp linear;
  linear.kind = GradientRamp::Kind::linear;
  linear.start[0] = 1.5;
  linear.start[1] = 2;
  linear.end[0] = 7;
  linear.end[1] = 4.5;
  linear.first[0] = 1;
  linear.first[1] = 0.25;
  linear.first[2] = 0;
  linear.first[3] = 1;
  linear.last[0] = 0;
  linear.last[1] = 0.5;
  linear.last[2] = 1;
  linear.last[3] = 0;
  GradientRamp radial = linear;
  radial.kind = GradientRamp::Kind::radial;
  GradientRamp faint = linear;
  faint.opacity = 0.35f;
  GradientRamp over = radial;
  over.opacity = 1.5f;
  GradientRamp under = linear;
  under.opacity = -0.2f;
  GradientRamp solid = linear;
  solid.kind = GradientRamp::Kind::solid;
  GradientRamp clear = linear;
  clear.kind = GradientRamp::Kind::clear;
  clear.opacity = 0.8f;
  // With both handles on one point the ramp has no length to divide by.
  GradientRamp point = linear;
  point.end[0] = point.start[0];
  point.end[1] = point.start[1];
  // The order matters: the banding test takes entry 1 as its radial ramp.
  return {{"linear", linear},
          {"radial", radial},
          {"opacity 0.35", faint},
          {"opacity 1.5 draws as 1", over},
          {"opacity -0.2 draws as 0", under},
          {"solid", solid},
          {"clear", clear},
          {"start on end", point}};
}

/// The area's placement: a quarter turn and a half-pixel shift, so the
/// document points are not the pixel grid's.
void placeTurned(GradientArea& area) {
  // Moving right in the plane moves down the document's y, moving down lowers its x. Pixel 2,3
  // lands on 8.25 - 3 = 5.25 and 0.75 + 2 = 2.75.
  area.origin[0] = 8.25;
  area.origin[1] = 0.75;
  area.stepX[0] = 0;
  area.stepX[1] = 1;
  area.stepY[0] = -1;
  area.stepY[1] = 0;
}

void documentPoint(const GradientArea& area, int x, int y, double& dx, double& dy) {
  dx = area.origin[0] + x * area.stepX[0] + y * area.stepY[0];
  dy = area.origin[1] + x * area.stepX[1] + y * area.stepY[1];
}

// Output and base are separate planes here, so the base can still be read after the fill.
TEST(GradientFill, EightBitPixelsFollowTheRule) {
  std::vector<std::uint8_t> coverage(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      coverage[y * W + x] = coverageAt(x, y);
  for (const bool turned : {false, true})
    for (const bool covered : {false, true})
      for (const RampCase& c : rampCases()) {
        SCOPED_TRACE(::testing::Message() << c.name << (turned ? " turned" : "")
                                          << (covered ? " through coverage" : ""));
        std::vector<std::uint8_t> base(W * H * 4);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            double b[4];
            basePixel(x, y, b);
            for (int k = 0; k < 4; ++k)
              base[(y * W + x) * 4 + k] = std::uint8_t(std::lround(b[k] * 255));
          }
        // The filler value makes a pixel that the fill leaves unwritten stand out.
        std::vector<std::uint8_t> out(W * H * 4, 0xcd);
        GradientArea area;
        area.format = GradientPixels::rgba8;
        area.width = W;
        area.height = H;
        area.pixels = out.data();
        area.rowBytes = W * 4;
        area.base = base.data();
        area.baseRowBytes = W * 4;
        if (covered) {
          area.coverage = coverage.data();
          area.coverageRowBytes = W;
        }
        if (turned)
          placeTurned(area);
        fillGradient(area, c.ramp);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            double b[4];
            for (int k = 0; k < 4; ++k)
              b[k] = base[(y * W + x) * 4 + k] / 255.0;
            double px = 0;
            double py = 0;
            documentPoint(area, x, y, px, py);
            const Expected e =
                scalarRule(c.ramp, px, py, b, covered ? coverageAt(x, y) / 255.0 : 1, false);
            // Rounding to a byte costs up to half a step; the extra 0.01 leaves room for the
            // kernel's arithmetic.
            for (int k = 0; k < 4; ++k)
              ASSERT_NEAR(out[(y * W + x) * 4 + k], e.channel[k] * 255, 0.51)
                  << "pixel " << x << "," << y << " channel " << k;
          }
      }
}

TEST(GradientFill, DeepAndGreyPixelsFollowTheRuleInPlace) {
  for (const GradientPixels format :
       {GradientPixels::grey8, GradientPixels::rgba16, GradientPixels::rgbaHalf})
    for (const RampCase& c : rampCases()) {
      SCOPED_TRACE(::testing::Message() << c.name << " format " << int(format));
      const bool grey = format == GradientPixels::grey8;
      const int channels = grey ? 1 : 4;
      // The two 16-bit formats share one buffer and differ only in how a value is encoded; grey
      // uses the narrow buffer and the base's first channel.
      std::vector<std::uint16_t> wide(W * H * 4);
      std::vector<std::uint8_t> narrow(W * H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          double b[4];
          basePixel(x, y, b);
          if (grey)
            narrow[y * W + x] = std::uint8_t(std::lround(b[0] * 255));
          for (int k = 0; k < 4 && !grey; ++k)
            wide[(y * W + x) * 4 + k] = format == GradientPixels::rgba16
                                            ? std::uint16_t(std::lround(b[k] * 65535))
                                            : floatToHalf(float(b[k]));
        }
      const auto read = [&](int x, int y, int k) -> double {
        if (grey)
          return narrow[y * W + x] / 255.0;
        const std::uint16_t v = wide[(y * W + x) * 4 + k];
        return format == GradientPixels::rgba16 ? v / 65535.0 : double(halfToFloat(v));
      };
      // No separate base is given, so the fill overwrites the pixels it blends with. They must be
      // copied out first for the rule to have its base.
      std::vector<double> before(W * H * 4);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int k = 0; k < channels; ++k)
            before[(y * W + x) * 4 + k] = read(x, y, k);
      GradientArea area;
      area.format = format;
      area.width = W;
      area.height = H;
      area.pixels = grey ? static_cast<void*>(narrow.data()) : static_cast<void*>(wide.data());
      area.rowBytes = grey ? W : W * 8;
      fillGradient(area, c.ramp);
      // Integer formats get just over half a step. Halves between 0.5 and 1 lie about 0.0005
      // apart, so 2e-3 allows around four steps there.
      const double tolerance = grey                               ? 0.51 / 255
                               : format == GradientPixels::rgba16 ? 0.51 / 65535
                                                                  : 2e-3;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // The area keeps its default placement, expected to put pixel x,y at its centre, x +
          // 0.5, y + 0.5.
          const Expected e =
              scalarRule(c.ramp, x + 0.5, y + 0.5, &before[(y * W + x) * 4], 1, grey);
          for (int k = 0; k < channels; ++k)
            ASSERT_NEAR(read(x, y, k), e.channel[k], tolerance)
                << "pixel " << x << "," << y << " channel " << k;
        }
    }
}

TEST(GradientFill, ExtendsTheEndColoursPastBothHandles) {
  GradientRamp ramp;
  ramp.start[0] = 10;
  ramp.end[0] = 20;
  ramp.start[1] = ramp.end[1] = 0;
  ramp.first[0] = 1;
  ramp.last[0] = 0;
  // The handles lie 10 apart on the x axis. Linear ignores the distance across the axis, so 15,40
  // is still at 0.5; radial divides the distance from the start by 10, so 10,5 is at 0.5 and -90,0
  // is clamped from 10 to 1.
  struct Case {
    GradientRamp::Kind kind;
    double x;
    double y;
    double t;
  } const cases[] = {
      {GradientRamp::Kind::linear, -50, 3, 0},  {GradientRamp::Kind::linear, 15, 40, 0.5},
      {GradientRamp::Kind::linear, 900, -2, 1}, {GradientRamp::Kind::radial, 10, 0, 0},
      {GradientRamp::Kind::radial, 10, 5, 0.5}, {GradientRamp::Kind::radial, -90, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    ramp.kind = c.kind;
    EXPECT_DOUBLE_EQ(gradientPosition(ramp, c.x, c.y), c.t);
  }
}

TEST(GradientFill, LargeRegionsSplitIntoBandsGiveTheSamePixels) {
  // 300 rows run in bands; the same fill row by row must match bit for bit.
  const int w = 70;
  const int h = 300;
  std::vector<std::uint8_t> banded(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < banded.size(); ++i)
    banded[i] = std::uint8_t((i * 13) % 200);
  // Copied before the first fill: both runs blend over what is there, so they must start from
  // equal pixels.
  std::vector<std::uint8_t> rows = banded;
  GradientRamp ramp = rampCases()[1].ramp;
  // The radius becomes about 255 pixels, so the ramp changes through most of the 300 rows instead
  // of ending near the top.
  ramp.end[0] = 60;
  ramp.end[1] = 250;
  GradientArea area;
  area.width = w;
  area.height = h;
  area.rowBytes = std::size_t(w) * 4;
  area.pixels = banded.data();
  fillGradient(area, ramp);
  // Only the plane changes. Each call still describes the whole area and names one row as a range
  // whose end is excluded, so positions do not restart at the row.
  area.pixels = rows.data();
  for (int y = 0; y < h; ++y)
    fillGradientRows(area, ramp, std::size_t(y), std::size_t(y) + 1);
  EXPECT_EQ(banded, rows);
}

} // namespace
} // namespace velmora
