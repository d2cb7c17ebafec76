/*
 * Checks the volumetric light kernel against a per-pixel restatement of its rule, worked mostly in
 * double. One pass gathers beams by marching from each pixel towards the light over an image, a
 * blocking mask and a one-pixel brightness plane. The other combines six planes into the lit
 * picture. beamRule sums emissionRule along the ray, and that reads the planes through bilinear;
 * the combine rule is written out inside its own test. Both passes go through processRegion, whose
 * last argument selects combining. The remaining tests cover the derived parameters, the input
 * regions each output needs, and the refusal of bad calls.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/light/VolumetricLightKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

using BeamPlane = OwnedPlane<float>;

// Regions are minimum x, minimum y, width, height, with maxY() one past the last row: this covers
// x from -20 to 19 and y from -10 to 19.
constexpr KernelRegion frame{-20, -10, 40, 30};
// Covers x from -7 to 5 and y from -4 to 4. It lies off the frame's corner, so a mix-up between
// tile and frame offsets shows in the results.
constexpr KernelRegion lightTile{-7, -4, 13, 9};

// The two passes written out per pixel from the definition, in output texel
// coordinates (x right, y down from the tile's top).

float hashRule(float n) {
  // Float arithmetic is part of the rule: the large factor magnifies a last-bit difference in the
  // sine, so the same formula in double would give other fractions.
  const float v = std::sin(n * 12.9898f) * 43758.5453f;
  return v - std::floor(v);
}

// Smooth noise around a circle. Angles from -pi to pi become 0 to `cells`, and each cell blends
// the hashes of its two ends. `cells` must be whole for the ring to close.
float aroundRule(float angle, float cells, float seed) {
  const float u = (angle / 6.2831853f + 0.5f) * cells;
  const float i = std::floor(u);
  float f = u - i;
  f = f * f * (3 - 2 * f);
  // The wrap makes the last cell end on the hash the first one starts with. With 97 cells, cell 96
  // blends towards 97 mod 97 = 0, so there is no seam where the angle jumps from pi to -pi.
  const float a = hashRule(std::fmod(i, cells) + seed),
              b = hashRule(std::fmod(i + 1, cells) + seed);
  return a + (b - a) * f;
}

double lightSmooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// Bilinear sample of `in` at tile pixel coordinates (x, y), edges repeated.
Colour bilinear(const BeamPlane& in, double x, double y) {
  // Moves from the tile's origin to the plane's; the half puts texel centres on whole numbers. In
  // the frame, the tile's first centre (0.5, 0.5) becomes (13, 15) with both fractions 0, so that
  // texel is read unblended.
  const double sx = x + double(lightTile.minX - in.region.minX) - 0.5;
  // Rows are stored from the top down while region y grows upwards, so the vertical offset is the
  // difference of the upper edges, here 20 - 5 = 15.
  const double sy = y + double(in.region.maxY() - lightTile.maxY()) - 0.5;
  const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
  auto texel = [&](double tx, double ty) {
    // Clamping the index repeats the edge texels for samples outside the plane. The arguments are
    // already floored, so the cast cannot round a negative one towards zero.
    const auto cx = std::clamp<std::int64_t>(std::int64_t(tx), 0, in.region.width - 1);
    const auto cy = std::clamp<std::int64_t>(std::int64_t(ty), 0, in.region.height - 1);
    return &in.values[std::size_t(4 * (cy * in.region.width + cx))];
  };
  const double x0 = std::floor(sx), y0 = std::floor(sy);
  Colour out;
  for (std::size_t k = 0; k < 4; ++k) {
    const double top = texel(x0, y0)[k] + (texel(x0 + 1, y0)[k] - texel(x0, y0)[k]) * fx;
    const double bottom =
        texel(x0, y0 + 1)[k] + (texel(x0 + 1, y0 + 1)[k] - texel(x0, y0 + 1)[k]) * fx;
    out[k] = float(top + (bottom - top) * fy);
  }
  return out;
}

/// The light in tile texel coordinates.
double lightX(const VolumetricLightParameters& p) {
  return p.light[0] - double(lightTile.minX);
}
double lightY(const VolumetricLightParameters& p) {
  return double(lightTile.maxY()) - p.light[1];
}

// Light given off at one point: a soft disc round the light plus bright openings near it, cut by
// the mask and broken into shafts by angular noise.
double emissionRule(const VolumetricLightParameters& p, const std::vector<BeamPlane>& in,
                    double brightest, double x, double y) {
  const Colour c = bilinear(in[0], x, y);
  const double blocked = bilinear(in[1], x, y)[0];
  const double bright =
      std::clamp((0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / brightest, 0.0, 1.0);
  const double ax = x - lightX(p), ay = y - lightY(p);
  const double distance = std::hypot(ax, ay);
  // The disc keeps a quarter of its strength over dark pixels and reaches full strength at
  // brightness 0.38. The openings begin only at 0.45 and are full at 0.9.
  const double open = std::clamp((bright - 0.08) / 0.3, 0.0, 1.0);
  const double disc = std::exp(-2 * std::pow(distance / p.size, 2));
  const double openings =
      std::clamp((bright - 0.45) / 0.45, 0.0, 1.0) * std::exp(-distance / (p.side * 0.5));
  // Narrowed to float before the noise, since the hashes depend on float rounding. At the light
  // itself both arguments are 0 and atan2 gives 0, so the angle is still defined.
  const float angle = std::atan2(float(ay), float(ax));
  const double wave = 0.6 * aroundRule(angle, 97, 3.1f) + 0.4 * aroundRule(angle, 251, 7.7f);
  // With shafts at 0 the factor is 1 and the noise drops out; at 1 it runs from 0 to 1.8, as the
  // two noise weights add up to 1.
  const double broken = 1 - p.shafts + p.shafts * wave * wave * 1.8;
  return (disc * (0.25 + 0.75 * open) + openings) * (1 - blocked) * broken;
}

// Marches 96 samples from the pixel centre over the fraction `length` of the way to the light. The
// sum is divided by the sample count, not by the weights: an even emission of 1 has weights adding
// up to about 51.04 and comes out near 2.13.
double beamRule(const VolumetricLightParameters& p, const std::vector<BeamPlane>& in,
                std::int64_t px, std::int64_t py) {
  // The floor of 0.05 keeps a black picture from dividing by zero in emissionRule.
  const double brightest = std::max(0.05f, in[2].values[1]);
  const double hx = px + 0.5, hy = py + 0.5;
  const double sx = (lightX(p) - hx) * p.length / 96, sy = (lightY(p) - hy) * p.length / 96;
  // One offset for the whole ray, taken from the tile's texel indices, shifts all its samples by
  // the same part of a step.
  const double jitter = hashRule(float(px) * 0.618f + float(py) * 1.414f);
  double sum = 0, weight = 1;
  for (int i = 0; i < 96; ++i) {
    sum += emissionRule(p, in, brightest, hx + sx * (i + jitter), hy + sy * (i + jitter)) * weight;
    weight *= 0.985;
  }
  return sum / 96 * 4;
}

// The gathering pass tells its inputs apart by position: the image, the mask in its first channel,
// then a single pixel whose second channel is the brightest value.
std::vector<BeamPlane> beamInputs(float blocked) {
  std::vector<BeamPlane> in;
  in.push_back(planeOf<float>(frame, [](std::int64_t x, std::int64_t y) {
    // The remainder keeps the sign of its left side, so v runs from -0.4 to 1: at (0, -2) it is
    // 0.3 - 0.7. The image thus also exercises the lower clamp of the brightness.
    const float v = 0.3f + 0.7f * float((x * 5 + y * 3) % 7) / 6.0f;
    return Colour{v, v * 0.9f, v * 0.8f, 1};
  }));
  in.push_back(planeOf<float>(frame, [blocked](std::int64_t x, std::int64_t) {
    return Colour{x > 4 ? blocked : 0.0f, 0, 0, 1};
  }));
  in.push_back(planeOf<float>({frame.minX, frame.minY, 1, 1}, [](std::int64_t, std::int64_t) {
    return Colour{0, 0.8f, 0, 1};
  }));
  return in;
}

VolumetricLightParameters lightAt(float x, float y) {
  const float rgb[3] = {1.0f, 0.8f, 0.5f};
  return VolumetricLightKernel::parameters(rgb, 80, 10, 60, 70, 30, x, y, 40);
}

std::vector<RegionPlane<const float>> lightPlanesOf(const std::vector<BeamPlane>& in) {
  std::vector<RegionPlane<const float>> planes;
  for (const BeamPlane& plane : in)
    planes.push_back(plane.in());
  return planes;
}

} // namespace

TEST(VolumetricLightKernelTest, BeamsFollowTheRule) {
  const std::vector<BeamPlane> in = beamInputs(0.7f);
  for (float shafts : {0.0f, 0.7f, 1.0f}) {
    SCOPED_TRACE(shafts);
    VolumetricLightParameters p = lightAt(3.5f, 1.25f);
    p.shafts = shafts;
    BeamPlane out(lightTile);
    VolumetricLightKernel::processRegion(recordBytes(p), lightPlanesOf(in), out.out(), frame,
                                         false);
    for (std::int64_t py = 0; py < lightTile.height; ++py)
      for (std::int64_t px = 0; px < lightTile.width; ++px) {
        const float* v = &out.values[std::size_t(4 * (py * lightTile.width + px))];
        const double expected = beamRule(p, in, px, py);
        // The relative part allows for the kernel's own rounding; the absolute part keeps the
        // bound above zero where the beam is nearly dark.
        ASSERT_NEAR(v[0], expected, 1e-4 * expected + 1e-6) << px << "," << py;
        EXPECT_EQ(v[1], v[0]);
        EXPECT_EQ(v[3], 1.0f);
      }
  }
}

// Beams never pass through the subject; at the light itself every sample is
// the light's own pixel.
TEST(VolumetricLightKernelTest, SubjectBlocksAndTheLightsOwnPixel) {
  // The light sits at the centre of the tile's texel (12, 4), in the blocked
  // column x = 5: every ray of that column stays inside it.
  const VolumetricLightParameters p = lightAt(5.5f, 0.5f);
  // The ray's x stays at 12.5, a texel centre, so bilinear never mixes in the open column beside
  // it. The mask reads exactly 1, which allows the exact comparison with 0.
  const std::vector<BeamPlane> in = beamInputs(1.0f);
  BeamPlane out(lightTile);
  VolumetricLightKernel::processRegion(recordBytes(p), lightPlanesOf(in), out.out(), frame, false);
  for (std::int64_t y = lightTile.minY; y < lightTile.maxY(); ++y)
    ASSERT_EQ(out.at(5, y)[0], 0.0f) << y;
  const std::vector<BeamPlane> open = beamInputs(0.0f);
  VolumetricLightKernel::processRegion(recordBytes(p), lightPlanesOf(open), out.out(), frame,
                                       false);
  double weights = 0, w = 1;
  for (int i = 0; i < 96; ++i, w *= 0.985)
    weights += w;
  // From the light's own pixel the step is zero, so jitter has no effect and the march reduces to
  // one emission times the sum of the weights. 0.8 is the brightest value set in beamInputs.
  const double own = emissionRule(p, open, 0.8, 12.5, 4.5);
  EXPECT_NEAR(out.at(5, 0)[0], own * weights / 96 * 4, 1e-5);
}

TEST(VolumetricLightKernelTest, CombineVeilsAndLights) {
  std::vector<BeamPlane> in;
  in.push_back(planeOf<float>(lightTile, mixedColour));
  // One pixel larger than the tile on each side, so the kernel has to find its texels through the
  // plane's own region, not by the output's index.
  in.push_back(planeOf<float>(lightTile.grownBy(1), [](std::int64_t x, std::int64_t) {
    return Colour{0.1f * float(x + 8), 0, 0, 1};
  }));
  in.push_back(planeOf<float>(lightTile, [](std::int64_t x, std::int64_t y) {
    return Colour{float((x + y + 20) % 5) / 4.0f, 0, 0, 1};
  }));
  // The negative values here, and in the next plane for y below 0, check that bloom and air are
  // held at 0 or more before use.
  in.push_back(planeOf<float>(lightTile, [](std::int64_t x, std::int64_t) {
    return Colour{0.2f, float(x) * 0.01f, -0.5f, 1};
  }));
  in.push_back(planeOf<float>(lightTile, [](std::int64_t, std::int64_t y) {
    return Colour{0.5f, 0.6f, float(y) * 0.05f, 1};
  }));
  in.push_back(planeOf<float>(lightTile, [](std::int64_t x, std::int64_t y) {
    return Colour{float((x * y + 100) % 9) / 8.0f, 0, 0, 1};
  }));
  for (float hasDepth : {0.0f, 1.0f})
    for (float haze : {0.0f, 0.45f}) {
      SCOPED_TRACE(::testing::Message() << hasDepth << " " << haze);
      VolumetricLightParameters p = lightAt(0, 2);
      p.hasDepth = hasDepth;
      p.haze = haze;
      p.height = 30;
      p.start = 0.2f;
      p.end = 0.9f;
      BeamPlane out(lightTile);
      VolumetricLightKernel::processRegion(recordBytes(p), lightPlanesOf(in), out.out(), frame,
                                           true);
      // Rows between the frame's top and the tile's, here 20 - 5 = 15. Without depth, distance is
      // judged by height in the frame: the tile's first row lies at 15.5 / 30 and counts as far,
      // about 0.97 when nothing is in front.
      const double top = frame.maxY() - lightTile.maxY();
      for (std::int64_t py = 0; py < lightTile.height; ++py)
        for (std::int64_t px = 0; px < lightTile.width; ++px) {
          const std::int64_t x = lightTile.minX + px, y = lightTile.maxY() - 1 - py;
          const float* c = in[0].at(x, y);
          const float* out4 = out.at(x, y);
          // Fully transparent pixels must come through unchanged; this also keeps the division by
          // alpha below from meeting zero.
          if (c[3] <= 0) {
            for (int k = 0; k < 4; ++k)
              ASSERT_EQ(out4[k], c[k]);
            continue;
          }
          const double gathered = in[1].at(x, y)[0];
          const double front = std::clamp(double(in[2].at(x, y)[0]), 0.0, 1.0);
          const double far = hasDepth > 0.5 ? 1 - std::clamp(double(in[5].at(x, y)[0]), 0.0, 1.0)
                                            : (1 - lightSmooth(0.45, 1.05, (top + py + 0.5) / 30)) *
                                                  (1 - 0.8 * front);
          const double glow =
              std::exp(-std::hypot(px + 0.5 - lightX(p), py + 0.5 - lightY(p)) / (p.side * 0.35));
          const double ramp = lightSmooth(p.start, p.end, far);
          // At haze 0.45 the fog covers about 15 % at the near end of the ramp and 74 % at the far
          // end. At haze 0 it vanishes.
          const double fog = 1 - std::exp(-3 * p.haze * (0.12 + 0.88 * ramp));
          for (std::size_t k = 0; k < 3; ++k) {
            const double bloom = std::max(0.0f, in[3].at(x, y)[k]);
            const double air = std::max(0.0f, in[4].at(x, y)[k]);
            const double fogColour =
                air * (1 + (p.tint[k] - 1) * 0.6) * 0.9 + p.tint[k] * glow * 0.45;
            // Colours are stored multiplied by alpha. Veil and light work on the plain colour, and
            // the comparison multiplies alpha back in.
            const double base = std::max(0.0, double(c[k]) / c[3]);
            const double veiled =
                base + (fogColour - base) * fog + bloom * p.haze * 1.6 * (0.3 + 0.7 * ramp);
            // Checks the rule written here, not the kernel: without haze the veil must leave the
            // colour alone.
            if (haze == 0) {
              ASSERT_NEAR(veiled, base, 1e-12);
            }
            const double added = p.color[k] * gathered * 0.5 * (1 - 0.92 * front);
            // Light closes part of the gap to white, so it cannot push a colour past 1: 0.5 with
            // 0.7 added gives about 0.75.
            double lit = 1 - (1 - std::min(veiled, 1.0)) * std::exp(-added);
            // Keeps colours already above 1. For a veiled value of 1.5 the line before gives 1,
            // and this restores 1.5; below 1 it changes nothing.
            lit = std::max(lit, veiled + (lit - std::min(veiled, 1.0)));
            ASSERT_NEAR(out4[k], lit * c[3], 2e-5 * lit + 1e-6) << px << "," << py << " " << k;
          }
          EXPECT_EQ(out4[3], c[3]);
        }
    }
}

TEST(VolumetricLightKernelTest, RecordAndRegionsOfInterest) {
  const float rgb[3] = {1.0f, 0.5f, 0.0f};
  const auto p = VolumetricLightKernel::parameters(rgb, 50, 0, 40, 20, 10, 3, 4, 1);
  EXPECT_FLOAT_EQ(p.tint[0], 1.0f);
  // The sRGB value 0.5 decoded to linear light.
  EXPECT_NEAR(p.tint[1], 0.21404, 1e-5);
  EXPECT_FLOAT_EQ(p.color[0], 2.5f);
  EXPECT_EQ(p.size, 1.0f); // never below one pixel
  EXPECT_FLOAT_EQ(p.length, 0.4f);
  EXPECT_EQ(p.end, 1.0f);
  const KernelRegion out{2, 3, 4, 5};
  EXPECT_EQ(VolumetricLightKernel::regionOfInterest(0, out, frame, true), out);
  // A ray may sample far outside the output tile, so gathering needs the whole frame of the image.
  // With no frame given, the brightness pixel is expected at the origin and the mask only over the
  // output.
  EXPECT_EQ(VolumetricLightKernel::regionOfInterest(0, out, frame, false), frame);
  EXPECT_EQ(VolumetricLightKernel::regionOfInterest(2, out, frame, false),
            (KernelRegion{frame.minX, frame.minY, 1, 1}));
  EXPECT_EQ(VolumetricLightKernel::regionOfInterest(2, out, std::nullopt, false),
            (KernelRegion{0, 0, 1, 1}));
  EXPECT_EQ(VolumetricLightKernel::regionOfInterest(1, out, std::nullopt, false), out);
}

TEST(VolumetricLightKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const std::vector<BeamPlane> in = beamInputs(0.5f);
  auto planes = lightPlanesOf(in);
  const VolumetricLightParameters good = lightAt(1, 1);
  VolumetricLightParameters noSide = good;
  noSide.side = 0;
  VolumetricLightParameters backwards = good;
  // Equal ends would make the haze ramp divide by zero.
  backwards.start = 1;
  backwards.end = 1;
  VolumetricLightParameters lost = good;
  lost.light[0] = NAN;
  std::vector<RegionPlane<const float>> four = planes;
  four.push_back(planes[0]);
  // The spans own nothing, so the records and plane lists they refer to are locals that outlive
  // the table.
  struct Case {
    const char* name;
    std::span<const std::byte> record;
    std::span<const RegionPlane<const float>> inputs;
    bool combine;
  };
  const Case cases[] = {
      {"four inputs", recordBytes(good), four, false},
      {"combine with three inputs", recordBytes(good), planes, true},
      {"record of 127 bytes", recordBytes(good).first(127), planes, false},
      {"side 0", recordBytes(noSide), planes, false},
      {"haze ending where it starts", recordBytes(backwards), planes, false},
      {"light not a number", recordBytes(lost), planes, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with -1 so that a single pixel written before the refusal would show in the final
    // comparison.
    BeamPlane out(lightTile, -1.0f);
    try {
      VolumetricLightKernel::processRegion(c.record, c.inputs, out.out(), frame, c.combine);
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out.values, std::vector<float>(out.values.size(), -1.0f));
  }
}
