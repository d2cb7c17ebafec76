/*
 * Recomputes the bokeh gather one pixel at a time in plain code and holds the kernel's output to
 * it. Offsets run from weightRule, which weighs one tap, into gatherRule, which sums the weighted
 * texels and divides by the total. The kernel itself is run through gathered, fed by a parameter
 * record. Comparisons against the rule are exact rather than within a tolerance, so reordering or
 * regrouping the float arithmetic in the rule can break the tests. Other tests cover tiling,
 * planning, single-point shapes and refused input.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/bokeh/BokehKernel.h"
#include "kernels/library/ParameterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// The gather written out per pixel from the definition.

float smooth(float e0, float e1, float x) {
  // The clamp holds the result at 0 below e0 and at 1 above e1, so callers may pass distances far
  // outside the ramp.
  const float t = std::min(std::max((x - e0) / (e1 - e0), 0.0f), 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Offsets come in divided by the radius, so every shape reduces to a distance d whose rim lies at
// 1. outX and outY matter to shape 3 alone.
float weightRule(float ox, float oy, float r, const BokehParameters& p, float outX, float outY) {
  float d;
  if (p.shape == 1) {
    const float qx = std::fabs(ox), qy = std::fabs(oy);
    // Folding to one quadrant lets two edge tests describe all six sides. With the 0.93 factor, d
    // reaches 1 at 1/0.93 = 1.075 along x and at 0.866/0.93 = 0.931 along y.
    d = std::max(qx * 0.866025f + qy * 0.5f, qy) / 0.866025f * 0.93f;
  } else if (p.shape == 2) {
    d = std::sqrt(ox * ox + (oy * 0.62f) * (oy * 0.62f));
  } else if (p.shape == 3) {
    // Taking the larger of two distances keeps the overlap of two unit discs, the second shifted
    // by 1.25 times the outward vector. A zero vector makes both discs the same.
    const float sx = ox + outX * 1.25f, sy = oy + outY * 1.25f;
    d = std::max(std::sqrt(ox * ox + oy * oy), std::sqrt(sx * sx + sy * sy));
  } else {
    d = std::sqrt(ox * ox + oy * oy);
  }
  // The weight falls from 1 to 0 over the last 1/r of the distance, which is one pixel once scaled
  // back. At r = 0.5 the ramp runs from -1 to 1, so the centre tap weighs 0.5 and a neighbour, at
  // d = 2, weighs 0.
  const float inside = 1.0f - smooth(1.0f - 1.0f / r, 1.0f, d);
  // The rim is brightened by up to 1 + 2.5 × ring, which is a factor of 2 for a ring of 0.4.
  return inside <= 0.0f ? 0.0f : inside * (1.0f + p.ring * 2.5f * smooth(0.6f, 0.97f, d));
}

/// The output pixel (px, py) of region `out` read from `in` (texels repeat).
Colour gatherRule(const OwnedPlane<float>& in, const KernelRegion& out, std::int64_t px,
                  std::int64_t py, const BokehParameters& p) {
  const float r = std::max(p.radius, 0.5f);
  const auto reachX = std::int64_t(std::ceil(r));
  // The oval's rim lies at 1/0.62 = 1.613 radii vertically, so 1.62 reaches just past it.
  const auto reachY = std::int64_t(p.shape == 2 ? std::ceil(r * 1.62f) : std::ceil(r));
  // Regions count y upwards while rows run downwards from the top edge, hence the flip. For the 27
  // × 19 frame at (-12, -7) the top is 12, so the first pixel of an output at (-5, -2) sized 9 × 6
  // sits at (7.5, 8.5) in the frame.
  const float topX = p.regionOrigin[0], topY = p.regionOrigin[1] + p.regionSize[1];
  const float hereX = float(out.minX) - topX + float(px) + 0.5f;
  const float hereY = topY - float(out.maxY()) + float(py) + 0.5f;
  // Both axes are divided by half the longer side, which keeps the outward direction undistorted.
  // Corners can lie beyond 1, so spread is limited to 1.
  const float half = std::max(p.regionSize[0], p.regionSize[1]) / 2;
  const float fx = (hereX - p.regionSize[0] / 2) / half, fy = (hereY - p.regionSize[1] / 2) / half;
  const float spread = std::min(1.0f, std::sqrt(fx * fx + fy * fy));
  const bool catsEye = p.shape == 3;
  Colour sum{0, 0, 0, 0};
  float total = 0;
  for (std::int64_t dy = -reachY; dy <= reachY; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) {
      // Multiplying by spread makes the cat's-eye shift grow with the square of the distance from
      // the middle until that distance reaches 1.
      const float w = weightRule(float(dx) / r, float(dy) / r, r, p, catsEye ? fx * spread : 0,
                                 catsEye ? fy * spread : 0);
      if (w <= 0)
        continue;
      // Taps past the input's edge read the nearest edge texel. The difference of the two minima
      // turns an output column into an input column.
      const std::int64_t tx =
          std::clamp(out.minX - in.region.minX + px + dx, std::int64_t(0), in.region.width - 1);
      // Rows are aligned by the top edges, since row 0 holds the highest y.
      const std::int64_t ty = std::clamp(in.region.maxY() - out.maxY() + py + dy, std::int64_t(0),
                                         in.region.height - 1);
      const float* texel = &in.values[std::size_t(4 * (ty * in.region.width + tx))];
      for (std::size_t c = 0; c < 4; ++c)
        sum[c] += texel[c] * w;
      total += w;
    }
  // The lower limit on the divisor turns an empty gather into 0 instead of 0/0, which would be
  // NaN.
  for (float& v : sum)
    v /= std::max(total, 0.00001f);
  return sum;
}

// The region stored here is the whole frame, even when a smaller output is drawn, because the
// cat's eye is placed relative to the frame.
BokehParameters record(float radius, std::uint32_t shape, float ring, const KernelRegion& whole) {
  BokehParameters p;
  p.radius = radius;
  p.shape = shape;
  p.ring = ring;
  p.regionOrigin[0] = float(whole.minX);
  p.regionOrigin[1] = float(whole.minY);
  p.regionSize[0] = float(whole.width);
  p.regionSize[1] = float(whole.height);
  return p;
}

template <typename T>
OwnedPlane<T> gathered(const BokehParameters& p, const OwnedPlane<T>& input, KernelRegion region) {
  OwnedPlane<T> output(region);
  BokehKernel::processRegion(recordBytes(p), input.in(), output.out());
  return output;
}

} // namespace

TEST(BokehKernelTest, EveryShapeFollowsTheRule) {
  const KernelRegion whole{-12, -7, 27, 19};
  struct Case {
    const char* name;
    float radius;
    std::uint32_t shape;
    float ring;
    KernelRegion output;
    std::int64_t inputGrowth;
  };
  // The growth exceeds the reach in all cases but the last: the oval needs ceil(2.5 × 1.62) = 5
  // rows and gets 7. The last grows by 1 against a reach of 5, so edge texels must repeat.
  const Case cases[] = {
      {"round", 3.5f, 0, 0, whole, 6},
      {"round with a rim", 3.5f, 0, 1, whole, 6},
      {"hexagon", 4, 1, 0.5f, whole, 6},
      {"oval", 2.5f, 2, 0.3f, whole, 7},
      {"cat's eye", 3, 3, 0.7f, whole, 5},
      {"unknown shape draws round", 3.5f, 9, 0, whole, 6},
      {"radius below half a pixel", 0.2f, 0, 0, whole, 2},
      {"input smaller than the reach", 5, 0, 0.4f, {-5, -2, 9, 6}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BokehParameters p = record(c.radius, c.shape, c.ring, whole);
    const KernelRegion inputRegion = c.output.grownBy(c.inputGrowth);
    const auto floats = planeOf<float>(inputRegion, mixedColour);
    const auto halves = planeOf<std::uint16_t>(inputRegion, mixedColour);
    // The half-float run is judged against the rule applied to the already rounded input, with the
    // result rounded to half once at the end.
    OwnedPlane<float> halvesAsFloats(inputRegion);
    for (std::size_t i = 0; i < halves.values.size(); ++i)
      halvesAsFloats.values[i] = halfToFloat(halves.values[i]);
    const auto floatOut = gathered(p, floats, c.output);
    const auto halfOut = gathered(p, halves, c.output);
    for (std::int64_t py = 0; py < c.output.height; ++py)
      for (std::int64_t px = 0; px < c.output.width; ++px) {
        const Colour expected = gatherRule(floats, c.output, px, py, p);
        const Colour expectedHalf = gatherRule(halvesAsFloats, c.output, px, py, p);
        const std::size_t at = std::size_t(4 * (py * c.output.width + px));
        for (std::size_t k = 0; k < 4; ++k) {
          ASSERT_EQ(floatOut.values[at + k], expected[k]) << px << "," << py << " " << k;
          ASSERT_EQ(halfOut.values[at + k], floatToHalf(expectedHalf[k])) << px << "," << py;
        }
      }
  }
}

// Regions cut from one render, each with the input its region of interest
// asks for, give the pixels of the whole.
TEST(BokehKernelTest, RegionsOfOneRenderAgree) {
  const BokehPlan plan = BokehKernel::plan(9, 3, 0.5f, 0, 0, 40, 30);
  ASSERT_EQ(plan.scale, 1.0);
  const KernelRegion whole = plan.region;
  // The copy below reads this image over every part's region of interest, so it must extend past
  // the whole by the reach.
  const auto image = planeOf<float>(whole.grownBy(plan.reach), mixedColour);
  const auto reference = gathered(plan.parameters, image, whole);
  // Three parts that meet without overlapping: two side by side in the 11 rows from minY, and one
  // across all the rest.
  const KernelRegion parts[] = {
      {whole.minX, whole.minY, 17, 11},
      {whole.minX + 17, whole.minY, whole.width - 17, 11},
      {whole.minX, whole.minY + 11, whole.width, whole.height - 11},
  };
  for (const KernelRegion& part : parts) {
    const KernelRegion roi = BokehKernel::regionOfInterest(part, plan.reach);
    OwnedPlane<float> input(roi);
    for (std::int64_t y = roi.minY; y < roi.maxY(); ++y)
      for (std::int64_t x = roi.minX; x < roi.maxX(); ++x)
        std::memcpy(input.at(x, y), image.at(x, y), 16);
    // The plan's parameters still describe the whole frame. Giving a part its own origin and size
    // would move the centre of the cat's eye.
    const auto out = gathered(plan.parameters, input, part);
    for (std::int64_t y = part.minY; y < part.maxY(); ++y)
      for (std::int64_t x = part.minX; x < part.maxX(); ++x)
        ASSERT_EQ(std::memcmp(out.at(x, y), reference.at(x, y), 16), 0) << x << "," << y;
  }
}

// One bright texel spreads into the aperture's shape: the oval reaches 1/0.62
// times farther up and down than across; the cat's eye is round at the
// frame's middle.
TEST(BokehKernelTest, ShapesOfASinglePoint) {
  // With an odd side, pixel 30 has its centre at 30.5, exactly the frame's middle, so its
  // cat's-eye shift is exactly zero.
  const KernelRegion region{0, 0, 61, 61};
  const auto point = planeOf<float>(region, [](std::int64_t x, std::int64_t y) {
    return x == 30 && y == 30 ? Colour{1, 1, 1, 1} : Colour{0, 0, 0, 0};
  });
  auto extent = [&](const OwnedPlane<float>& out) {
    std::int64_t across = 0, down = 0;
    for (std::int64_t y = 0; y < 61; ++y)
      for (std::int64_t x = 0; x < 61; ++x)
        if (out.at(x, y)[3] > 0) {
          across = std::max(across, std::abs(x - 30));
          down = std::max(down, std::abs(y - 30));
        }
    return std::pair{across, down};
  };
  const auto [ovalAcross, ovalDown] = extent(gathered(record(12, 2, 0, region), point, region));
  // At radius 12 the last weighted taps are 11 across and 19 down, as 20 × 0.62 / 12 exceeds 1.
  // The ratio 19/11 = 1.73 differs from 1.61 by whole-pixel steps, hence the wide tolerance.
  EXPECT_NEAR(double(ovalDown) / double(ovalAcross), 1 / 0.62, 0.15);
  const auto [roundAcross, roundDown] = extent(gathered(record(12, 0, 0, region), point, region));
  EXPECT_EQ(roundAcross, roundDown);
  const auto round = gathered(record(12, 0, 0.4f, region), point, region);
  const auto catsEye = gathered(record(12, 3, 0.4f, region), point, region);
  // The middle pixel's disc is round; its value is the round disc's.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(catsEye.at(30, 30)[k], round.at(30, 30)[k]);
}

TEST(BokehKernelTest, PlanShrinksLargeDiscs) {
  struct Case {
    double radius;
    double scale;
    float shrunk;
    std::int64_t margin;
    std::int64_t reach;
  };
  // In the last row the frame is halved to 200 × 150 at (5, -10), and a margin of 36 makes the
  // region 272 × 222 at (-31, -46).
  const Case cases[] = {
      {0.4, 1, 0.4f, 3, 3},
      {10, 1, 10, 19, 19},
      {40, 0.5, 20, 36, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const BokehPlan plan = BokehKernel::plan(c.radius, 1, 0.2f, 10, -20, 400, 300);
    EXPECT_EQ(plan.scale, c.scale);
    EXPECT_EQ(plan.parameters.radius, c.shrunk);
    EXPECT_EQ(plan.reach, c.reach);
    const auto minX = std::int64_t(std::floor(10 * c.scale));
    const auto minY = std::int64_t(std::floor(-20 * c.scale));
    EXPECT_EQ(plan.region, (KernelRegion{minX - c.margin, minY - c.margin,
                                         std::int64_t(400 * c.scale) + 2 * c.margin,
                                         std::int64_t(300 * c.scale) + 2 * c.margin}));
    EXPECT_EQ(plan.parameters.regionOrigin[0], float(plan.region.minX));
    EXPECT_EQ(plan.parameters.regionSize[1], float(plan.region.height));
    EXPECT_EQ(plan.parameters.shape, 1u);
  }
}

// A cat's-eye disc of half a pixel at the frame's corner holds no tap: the
// pixel becomes transparent black.
TEST(BokehKernelTest, NoWeightGivesTransparentBlack) {
  const KernelRegion region{0, 0, 9, 9};
  const auto input = planeOf<float>(region.grownBy(2), [](std::int64_t, std::int64_t) {
    return Colour{0.5f, 0.5f, 0.5f, 1};
  });
  // At the corner the shift is 1.25 × 0.889 on each axis, so the centre tap is 1.57 from the
  // second disc and the other taps are at least 2 from the first. At pixel (4, 4) the shift is
  // zero and the centre tap's 0.5 divides out, leaving alpha 1.
  const auto out = gathered(record(0.5f, 3, 0, region), input, region);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(out.at(0, 0)[k], 0.0f);
  EXPECT_EQ(out.at(4, 4)[3], 1.0f);
}

TEST(BokehKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const KernelRegion region{0, 0, 6, 5};
  const auto input = planeOf<float>(region, mixedColour);
  const BokehParameters good = record(3, 0, 0, region);
  const auto goodBytes = recordBytes(good);
  BokehParameters nanRadius = good;
  nanRadius.radius = NAN;
  BokehParameters huge = good;
  huge.radius = 65;
  BokehParameters infiniteRing = good;
  infiniteRing.ring = INFINITY;
  BokehParameters nanSize = good;
  nanSize.regionSize[0] = NAN;
  struct Case {
    const char* name;
    // A span does not own its bytes, so the altered records are named variables that outlive the
    // loop.
    std::span<const std::byte> record;
    bool emptyInput;
  };
  const Case cases[] = {
      {"record of 47 bytes", goodBytes.first(47), false},
      {"no record", {}, false},
      {"radius not a number", recordBytes(nanRadius), false},
      {"radius above the largest", recordBytes(huge), false},
      {"infinite ring", recordBytes(infiniteRing), false},
      {"region size not a number", recordBytes(nanSize), false},
      {"empty input", goodBytes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output is filled with a marker beforehand, so a pixel written before the refusal shows
    // up in the last comparison.
    OwnedPlane<float> output(region, -3.0f);
    auto in = input.in();
    // Emptying the width changes this local view, leaving the shared input intact for the other
    // cases.
    if (c.emptyInput)
      in.region.width = 0;
    try {
      BokehKernel::processRegion(c.record, in, output.out());
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(output.values, std::vector<float>(output.values.size(), -3.0f));
  }
}
