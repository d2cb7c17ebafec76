/*
 * Checks the region-based vignette and tonal contrast kernels on premultiplied planes of floats,
 * and the vignette on half floats too. Parameters travel as a byte record, and each plane carries
 * the region it covers, so input and output may have different origins. The vignette must equal
 * its scalar rule exactly, tonal contrast within a small tolerance. The last test makes sure a
 * refused call throws before it writes to the output.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/finishing/FinishingKernel.h"
#include "kernels/library/ParameterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// The two looks written out per pixel from the definition.

float clamp01(float v) {
  return std::min(std::max(v, 0.0f), 1.0f);
}
float smooth01(float t) {
  const float u = clamp01(t);
  return u * u * (3.0f - 2.0f * u);
}
// The quotient is capped at 1, so a colour slightly above its alpha counts as full; alpha 0 gives
// 0 instead of a division by zero.
float straightOf(float p, float a) {
  return a > 0 ? std::min(1.0f, p / a) : 0.0f;
}
float luma(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

/// The vignette at the output texel (px, py) of region `out`.
Colour vignetteRule(const Colour& c, const KernelRegion& out, std::int64_t px, std::int64_t py,
                    const FinishingParameters& p) {
  if (c[3] <= 0)
    return c;
  const float atX = float(out.minX) + (float(px) + 0.5f);
  // Rows count from the top while y grows upwards. For a region from -6 with height 20, row 0 has
  // its centre at 13.5.
  const float atY = float(out.maxY()) + -1.0f * (float(py) + 0.5f);
  // Positions are relative to the canvas, not to the region, so a tile gets the same vignette as
  // that part of a whole image.
  const float nx = (atX - p.canvasOrigin[0]) / p.canvasSize[0] * 2.0f - 1.0f;
  const float ny = (atY - p.canvasOrigin[1]) / p.canvasSize[1] * 2.0f - 1.0f;
  const float square = std::max(std::fabs(nx), std::fabs(ny));
  const float circle = std::sqrt(nx * nx + ny * ny) / 1.41421356f;
  // Roundness 35 goes 0.325 of the way from the circle to the square; 100 stays on the circle and
  // -100 reaches the square.
  const float dist = circle + (square - circle) * ((1.0f - p.roundness / 100.0f) * 0.5f);
  const float mask =
      smooth01((dist - p.midpoint / 100.0f * 0.85f) / std::max(0.05f, p.feather / 100.0f));
  const float s[3] = {straightOf(c[0], c[3]), straightOf(c[1], c[3]), straightOf(c[2], c[3])};
  // Rises from 0 at brightness 0.45 to 1 at white, so dark pixels get the whole effect whatever
  // the highlights value.
  const float bright = clamp01((luma(s[0], s[1], s[2]) - 0.45f) / 0.55f);
  const float effect = clamp01(p.amount / 100.0f) * mask * (1.0f - p.highlights / 100.0f * bright);
  Colour r = c;
  // The tint is mixed into straight colours, then multiplied by the alpha, which itself never
  // changes.
  for (std::size_t k = 0; k < 3; ++k)
    r[k] = (s[k] + (clamp01(p.color[k]) - s[k]) * effect) * c[3];
  return r;
}

// Takes the brightness bands from the blurred pixel b, but applies the shift to c. If either is
// transparent there is no brightness to compare, and c comes back unchanged.
Colour tonalRule(const Colour& c, const Colour& b, const FinishingParameters& p) {
  if (c[3] <= 0 || b[3] <= 0)
    return c;
  const float s[3] = {straightOf(c[0], c[3]), straightOf(c[1], c[3]), straightOf(c[2], c[3])};
  const float lum = luma(s[0], s[1], s[2]);
  const float base = luma(straightOf(b[0], b[3]), straightOf(b[1], b[3]), straightOf(b[2], b[3]));
  // A base of 0.325 is halfway down the shadow ramp: shadow 0.5, highlight 0, midtones the other
  // 0.5. With the weights from tonal() that makes 0.7.
  const double shadow = 1 - smooth01((base - 0.15f) / 0.35f);
  const double highlight = smooth01((base - 0.5f) / 0.35f);
  const double weight =
      (p.shadows * shadow + p.midtones * (1 - shadow - highlight) + p.highlights * highlight) / 100;
  // tanh keeps the push within 0.18 before scaling; amount 50 is the neutral factor and 70 gives
  // 1.4. The last factor fades the push out towards black and white.
  const double delta = 0.18 * std::tanh((double(lum) - base) * 6) * weight * (p.amount / 50.0) *
                       (4.0 * lum * (1 - lum));
  Colour r = c;
  for (std::size_t k = 0; k < 3; ++k)
    r[k] = float(std::clamp(s[k] + delta, 0.0, 1.0) * c[3]);
  return r;
}

// The result is dereferenced unchecked, which works because the amount is above 0 and the canvas
// has an area; otherwise vignetteParameters returns nothing.
FinishingParameters vignette(float roundness, float highlights) {
  const float colour[3] = {0.2f, 0.1f, 0.6f};
  return *FinishingKernel::vignetteParameters(80, colour, 20, roundness, 30, highlights, -15, -8,
                                              37, 25);
}

// The three weights differ, so exchanging two of them changes the result.
FinishingParameters tonal() {
  FinishingParameters p;
  p.amount = 70;
  p.shadows = 40;
  p.midtones = 100;
  p.highlights = 60;
  return p;
}

// T picks the storage: float, or uint16_t for half floats. The output plane covers exactly the
// given region, whatever the inputs cover.
template <typename T>
OwnedPlane<T> run(const char* kernel, const FinishingParameters& p,
                  std::vector<RegionPlane<const T>> inputs, KernelRegion region) {
  OwnedPlane<T> out(region);
  FinishingKernel::processRegion(kernel, recordBytes(p), inputs, out.out());
  return out;
}

// The same rectangle as the canvas in vignette(), so the corners of this region are the canvas
// corners.
constexpr KernelRegion canvasPart{-15, -8, 37, 25};

} // namespace

TEST(FinishingKernelTest, VignetteFollowsTheRule) {
  // Lies inside the canvas, and the inputs reach one pixel further on each side. All three origins
  // differ, so using the wrong one shifts the result.
  const KernelRegion region{-13, -6, 31, 20};
  const auto floats = planeOf<float>(region.grownBy(1), mixedColour);
  const auto halves = planeOf<std::uint16_t>(region.grownBy(1), mixedColour);
  for (float roundness : {100.0f, 0.0f, -100.0f, 35.0f})
    for (float highlights : {0.0f, 100.0f}) {
      SCOPED_TRACE(::testing::Message() << roundness << " " << highlights);
      const FinishingParameters p = vignette(roundness, highlights);
      const auto floatOut = run<float>("vignette", p, {floats.in()}, region);
      const auto halfOut = run<std::uint16_t>("vignette", p, {halves.in()}, region);
      for (std::int64_t py = 0; py < region.height; ++py)
        for (std::int64_t px = 0; px < region.width; ++px) {
          // The rule takes rows from the top and the planes are addressed by y upwards, so row 0
          // is read at maxY() - 1.
          const std::int64_t x = region.minX + px, y = region.maxY() - 1 - py;
          Colour in, inHalf;
          for (std::size_t k = 0; k < 4; ++k) {
            in[k] = floats.at(x, y)[k];
            // The expected half result starts from the stored half, not the float input, because
            // storing it has already rounded the value.
            inHalf[k] = halfToFloat(halves.at(x, y)[k]);
          }
          const Colour expected = vignetteRule(in, region, px, py, p);
          const Colour expectedHalf = vignetteRule(inHalf, region, px, py, p);
          for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(floatOut.at(x, y)[k], expected[k]) << px << "," << py;
            ASSERT_EQ(halfOut.at(x, y)[k], floatToHalf(expectedHalf[k])) << px << "," << py;
          }
        }
    }
}

// Highlights 100 spares white and fully tints what is darker than 0.45.
TEST(FinishingKernelTest, VignetteSparesHighlights) {
  const KernelRegion region = canvasPart;
  const auto input = planeOf<float>(region, [](std::int64_t x, std::int64_t) {
    // 0.2 at alpha 0.5 is a straight 0.4, below 0.45, so highlights 100 does not weaken its tint.
    return x < 0 ? Colour{1, 1, 1, 1} : Colour{0.2f, 0.2f, 0.2f, 0.5f};
  });
  const FinishingParameters p = vignette(100, 100);
  const auto out = run<float>("vignette", p, {input.in()}, region);
  EXPECT_NEAR(out.at(-15, -8)[0], 1.0f, 1e-6f); // the canvas corner: white kept
  // Column 36 and row 24 are the pixel (21, -8), a canvas corner with the full mask. Its straight
  // blue moves from 0.4 to 0.56, which is 0.28 once premultiplied.
  const Colour dark = vignetteRule({0.2f, 0.2f, 0.2f, 0.5f}, region, 36, 24, p);
  EXPECT_EQ(out.at(21, -8)[2], dark[2]);
  EXPECT_NE(out.at(21, -8)[2], 0.2f);
  EXPECT_EQ(out.at(21, -8)[3], 0.5f);
}

TEST(FinishingKernelTest, TonalContrastFollowsTheRule) {
  const KernelRegion region{-3, 2, 23, 9};
  const auto image = planeOf<float>(region, mixedColour);
  // Exchanging x and y gives a second image unlike the first, so the brightness differences are
  // not 0. It reaches two pixels beyond the region, so its origin differs as well.
  const auto blurred = planeOf<float>(
      region.grownBy(2), [](std::int64_t x, std::int64_t y) { return mixedColour(y, x); });
  const FinishingParameters p = tonal();
  const auto out = run<float>("tonal", p, {image.in(), blurred.in()}, region);
  for (std::int64_t y = region.minY; y < region.maxY(); ++y)
    for (std::int64_t x = region.minX; x < region.maxX(); ++x) {
      Colour c, b;
      for (std::size_t k = 0; k < 4; ++k) {
        c[k] = image.at(x, y)[k];
        b[k] = blurred.at(x, y)[k];
      }
      const Colour expected = tonalRule(c, b, p);
      for (std::size_t k = 0; k < 4; ++k)
        ASSERT_NEAR(out.at(x, y)[k], expected[k], 2e-6f) << x << "," << y;
    }
}

// Black, white and pixels equal to their blurred copy never change.
TEST(FinishingKernelTest, TonalContrastKeepsBlackWhiteAndFlatAreas) {
  const KernelRegion region{0, 0, 3, 1};
  // The middle pixel is white at alpha 0.8, so white must be recognised from the straight colour
  // and not from the stored 0.8.
  const auto image = planeOf<float>(region, [](std::int64_t x, std::int64_t) {
    return x == 0   ? Colour{0, 0, 0, 1}
           : x == 1 ? Colour{0.8f, 0.8f, 0.8f, 0.8f}
                    : Colour{0.3f, 0.2f, 0.1f, 0.6f};
  });
  const auto other = planeOf<float>(region, [](std::int64_t x, std::int64_t) {
    return x == 2 ? Colour{0.3f, 0.2f, 0.1f, 0.6f} : Colour{0.5f, 0.5f, 0.5f, 1};
  });
  const auto out = run<float>("tonal", tonal(), {image.in(), other.in()}, region);
  EXPECT_EQ(out.values, image.values);
}

TEST(FinishingKernelTest, NoVignetteWithoutEffect) {
  const float colour[3] = {0, 0, 0};
  EXPECT_FALSE(FinishingKernel::vignetteParameters(0, colour, 50, 0, 50, 0, 0, 0, 10, 10));
  // Width 0 and height -1 must give nothing, as the position is divided by the canvas size.
  EXPECT_FALSE(FinishingKernel::vignetteParameters(50, colour, 50, 0, 50, 0, 0, 0, 0, 10));
  EXPECT_FALSE(FinishingKernel::vignetteParameters(50, colour, 50, 0, 50, 0, 0, 0, 10, -1));
  const auto p = FinishingKernel::vignetteParameters(50, colour, 50, 0, 50, 0, 1, 2, 10, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->canvasOrigin[1], 2.0f);
  EXPECT_EQ(p->shadows, 0.0f);
}

TEST(FinishingKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const KernelRegion region{0, 0, 4, 4};
  const auto input = planeOf<float>(region, mixedColour);
  const FinishingParameters good = vignette(0, 0);
  FinishingParameters nanAmount = good;
  nanAmount.amount = NAN;
  FinishingParameters flatCanvas = good;
  flatCanvas.canvasSize[1] = 0;
  struct Case {
    const char* name;
    const char* kernel;
    // A view, not a copy: the parameter objects above must outlive the loop over the cases.
    std::span<const std::byte> record;
    int inputs;
    KernelRegion output;
  };
  const Case cases[] = {
      {"record of 83 bytes", "vignette", recordBytes(good).first(83), 1, region},
      {"amount not a number", "vignette", recordBytes(nanAmount), 1, region},
      {"canvas without height", "vignette", recordBytes(flatCanvas), 1, region},
      {"tonal without its blurred copy", "tonal", recordBytes(good), 1, region},
      {"no input", "vignette", recordBytes(good), 0, region},
      {"output outside the input", "vignette", recordBytes(good), 1, {0, 1, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with -2, which no clamped colour can produce, so a single written pixel shows up in
    // the comparison after the call.
    OwnedPlane<float> out(c.output, -2.0f);
    // Makes as many copies of the same input plane as the case asks for; 0 gives an empty list.
    const std::vector<RegionPlane<const float>> inputs(std::size_t(c.inputs), input.in());
    try {
      FinishingKernel::processRegion(c.kernel, c.record, inputs, out.out());
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      // Another exception type would not be caught here and would fail the test as well.
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out.values, std::vector<float>(out.values.size(), -2.0f));
  }
  // The shorter record of 84 bytes, without its padding, is accepted.
  OwnedPlane<float> out(region);
  const std::vector<RegionPlane<const float>> inputs{input.in()};
  // One byte more than the refused record of 83. There is no expectation to check: an exception
  // would fail the test.
  FinishingKernel::processRegion("vignette", recordBytes(good).first(84), inputs, out.out());
}
