/*
 * Holds the rim light kernel to a double-precision statement of its rule. scene() builds eight
 * input planes around a disc and light() the parameters; the kernel and lightRule read the same
 * planes in the same index order, so a wrong offset, margin or axis direction shows as a mismatch
 * at a named pixel. A second mode of the kernel, chosen by its record, screens a light plane over
 * an image and is checked against its formula in place. The other tests cover light that must be
 * zero and calls that must throw.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/light/RimLightKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Columns -12 to 12 and rows -9 to 9: the negative origin catches code that takes working-space
// coordinates for array indices.
constexpr KernelRegion rimOutputRegion{-12, -9, 25, 19};

using RimPlane = OwnedPlane<float>;

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// erf⁻¹ by bisection in double precision.
double inverseErf(double y) {
  // erf(±6) is ±1 in double precision, so the bracket holds the answer, and 200 halvings run past
  // the last bit.
  double lo = -6, hi = 6;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (std::erf(mid) < y ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

/// Reads an input at working-space texel (x, y) of the output, edges repeated.
const float* read(const RimPlane& in, std::int64_t x, std::int64_t y) {
  x = std::clamp(x, in.region.minX, in.region.maxX() - 1);
  y = std::clamp(y, in.region.minY, in.region.maxY() - 1);
  return in.at(x, y);
}

struct Inwards {
  double x = 0, y = 0;
};

/// Into the mask, y up (working-space y grows upwards, as texture rows go
/// down).
Inwards inwardsRule(const RimPlane& t, std::int64_t x, std::int64_t y) {
  // Central differences point towards larger values, which is inwards for a mask. At 1e-6 or less
  // the slope has no usable direction and the zero vector is returned.
  const double dx = double(read(t, x + 1, y)[0]) - read(t, x - 1, y)[0];
  const double dy = double(read(t, x, y + 1)[0]) - read(t, x, y - 1)[0];
  const double length = std::hypot(dx, dy);
  return length <= 1e-6 ? Inwards{} : Inwards{dx / length, dy / length};
}

// Dots the unit normal of the slope (x, y, 1) with the light and cuts light from behind to 0
// before the power, which would be NaN for a negative base.
double facingRule(double x, double y, const float* d) {
  const double length = std::sqrt(x * x + y * y + 1);
  return std::pow(std::max(0.0, (x * d[0] + y * d[1] + d[2]) / length), 1.6);
}

// Sums two lights: one along the inner side of the outline, fading with depth, and one on strands
// outside it that differ from the backdrop. The inputs by index are image, coverage, blurred
// outline, two planes whose difference is the detail, backdrop difference, nearness and backdrop
// variance. The result is premultiplied, with alpha 0.
Colour lightRule(const RimLightParameters& p, const std::vector<RimPlane>& in, std::int64_t x,
                 std::int64_t y) {
  const double covered = read(in[1], x, y)[0];
  const double closeness = read(in[6], x, y)[0];
  if (covered <= 0.002 && closeness <= 0.002)
    return {0, 0, 0, 0};
  const float* c = read(in[0], x, y);
  double tint[3];
  // Straight colour is scaled by 0.7 and 0.45 is added, so black still takes 45 % of the light's
  // colour and white 115 %.
  for (int k = 0; k < 3; ++k)
    tint[k] = p.color[k] * ((c[3] > 0 ? std::max(0.0, double(c[k]) / c[3]) : 0.0) * 0.7 + 0.45);
  // Undoes a Gaussian blur of a straight edge, with reach as its sigma, to get a signed distance.
  // scene() builds the level for sigma 2, so a pixel 4 from the centre gives depth 2, inside the
  // radius of 6. The clamp keeps inverseErf away from ±1, where it has no finite answer.
  const double level = std::clamp(double(read(in[2], x, y)[0]), 0.001, 0.999);
  const double depth = p.reach * std::sqrt(2.0) * inverseErf(2 * level - 1);
  const Inwards inwards = inwardsRule(in[2], x, y);
  auto detail = [&](int qx, int qy) {
    // q is in texel steps: +y one row down, i.e. one working-space row lower.
    return double(read(in[3], x + qx, y - qy)[0]) - read(in[4], x + qx, y - qy)[0];
  };
  const double bx = (detail(1, 0) - detail(-1, 0)) / 2, by = (detail(0, -1) - detail(0, 1)) / 2;
  const double lit = facingRule(-inwards.x * 2.75 - bx * p.detailScale,
                                -inwards.y * 2.75 - by * p.detailScale, p.direction);
  const double t = std::max(depth, 0.0) / p.width;
  // A choke above 0.3 holds full light for longer: 1 starts the fall at 0.95 of the width, 0.6 at
  // about 0.41.
  const double held = 1 - smoothstep(std::max(0.0, (p.choke - 0.3) / 0.7) * 0.95, 1, t);
  const double tail = std::exp(-2.2 * t);
  // Between choke 0 and 0.3 the exponential tail blends into the held shape, two thirds held at
  // 0.2. The last factor ends both by 1.9 widths.
  const double reaches = (p.choke < 0.3 ? tail + (held - tail) * (p.choke / 0.3) : held) *
                         (1 - smoothstep(1.5, 1.9, t));
  const double catches = std::clamp(1 + 6 * detail(0, 0), 0.3, 1.8);
  const double inside = smoothstep(-1.5, 1.5, depth);
  double added[3];
  for (int k = 0; k < 3; ++k)
    added[k] = tint[k] * lit * reaches * catches * covered * inside;
  const float* apart = read(in[5], x, y);
  const float* spread = read(in[7], x, y);
  auto finite = [](const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  // A non-finite difference counts as 0 and a non-finite spread as a full 1.0, both of which work
  // against strand light. The check comes first because std::max gives no dependable answer with
  // NaN.
  const double differs = finite(apart) ? std::max({apart[0], apart[1], apart[2]}) : 0.0;
  const double varies =
      finite(spread) ? std::sqrt(std::max(0.0f, std::max({spread[0], spread[1], spread[2]}))) : 1.0;
  // A difference of 0.4 with variance 0.0016 gives (0.4 - 0.03 - 0.1) / 0.1 = 2.7, cut to 1. The
  // factor 1 - inside hands the pixel over from the inner light to this one.
  const double strand = std::clamp((differs - 0.03 - 2.5 * varies) / 0.1, 0.0, 1.0) *
                        smoothstep(0, 0.1, closeness) * (1 - inside);
  if (strand > 0) {
    const Inwards away = inwardsRule(in[6], x, y);
    const double faces = facingRule(-away.x * 2.75, -away.y * 2.75, p.direction);
    for (int k = 0; k < 3; ++k)
      added[k] += tint[k] * faces * strand;
  }
  return {float(added[0] * c[3]), float(added[1] * c[3]), float(added[2] * c[3]), 0};
}

/// A subject: a disc around (2, 1) of radius 6, its blurred outline, detail,
/// and backdrop statistics with a few non-finite values.
std::vector<RimPlane> scene() {
  auto distance = [](std::int64_t x, std::int64_t y) { return std::hypot(x - 2.0, y - 1.0); };
  // Planes are pushed in the index order lightRule reads. The margin is at least one texel, since
  // slopes look one step to each side.
  std::vector<RimPlane> in;
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(1), mixedColour));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(2), [&](std::int64_t x, std::int64_t y) {
    const float v = float(std::clamp(6.5 - distance(x, y), 0.0, 1.0));
    return Colour{v, v, v, 1};
  }));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(1), [&](std::int64_t x, std::int64_t y) {
    const float v = float(0.5 * std::erfc((distance(x, y) - 6) / (2 * std::sqrt(2.0))));
    return Colour{v, 0, 0, 1};
  }));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(3), [](std::int64_t x, std::int64_t y) {
    const float v = 0.5f + 0.08f * float(std::sin(double(x) * 1.3) * std::cos(double(y) * 0.7));
    return Colour{v, 0, 0, 1};
  }));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(1), [](std::int64_t x, std::int64_t) {
    return Colour{0.5f + 0.01f * float(x % 3), 0, 0, 1};
  }));
  // The NaN sits at distance 7 from the centre, where nearness peaks, and the infinity further
  // down at about 7.8, so both fall where strand light is otherwise possible.
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(1), [](std::int64_t x, std::int64_t y) {
    if (x == 9 && y == 1)
      return Colour{NAN, 0, 0, 1};
    return Colour{0.05f * float((x * 7 + y * 3) % 9), 0.02f, 0.3f * float((x + y) % 2), 1};
  }));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(1), [&](std::int64_t x, std::int64_t y) {
    const float v = float(std::clamp(1 - std::fabs(distance(x, y) - 7) / 3, 0.0, 1.0));
    return Colour{v, v, v, 1};
  }));
  in.push_back(planeOf<float>(rimOutputRegion.grownBy(2), [](std::int64_t x, std::int64_t y) {
    if (x == -3 && y == 7)
      return Colour{INFINITY, 0, 0, 1};
    return Colour{0.0004f * float((x * y) % 5), 0.0001f, 0.0f, 1};
  }));
  return in;
}

std::vector<RegionPlane<const float>> planesOf(const std::vector<RimPlane>& in) {
  std::vector<RegionPlane<const float>> planes;
  for (const RimPlane& plane : in)
    planes.push_back(plane.in());
  return planes;
}

RimLightParameters light(float choke) {
  RimLightParameters p;
  const double n = std::sqrt(0.5 * 0.5 + 0.6 * 0.6 + 0.4 * 0.4);
  p.direction[0] = float(-0.5 / n);
  p.direction[1] = float(0.6 / n);
  p.direction[2] = float(0.4 / n);
  p.color[0] = 1.2f;
  p.color[1] = 0.9f;
  p.color[2] = 0.5f;
  p.width = 3;
  p.reach = 2;
  p.detailScale = 4;
  p.choke = choke;
  return p;
}

} // namespace

TEST(RimLightKernelTest, LightFollowsTheRule) {
  const std::vector<RimPlane> in = scene();
  // Choke 0 is pure tail, 0.2 a blend, 0.6 and 1 the held shape.
  for (float choke : {0.0f, 0.2f, 0.6f, 1.0f}) {
    SCOPED_TRACE(choke);
    const RimLightParameters p = light(choke);
    RimPlane out(rimOutputRegion);
    RimLightKernel::processRegion(recordBytes(p), planesOf(in), out.out());
    int lit = 0;
    for (std::int64_t y = rimOutputRegion.minY; y < rimOutputRegion.maxY(); ++y)
      for (std::int64_t x = rimOutputRegion.minX; x < rimOutputRegion.maxX(); ++x) {
        const Colour expected = lightRule(p, in, x, y);
        for (std::size_t k = 0; k < 4; ++k)
          ASSERT_NEAR(out.at(x, y)[k], expected[k], 2e-4 * std::fabs(expected[k]) + 1e-5)
              << x << "," << y << " " << k;
        // Counts visibly lit pixels, so that two all-dark results cannot pass as agreement.
        lit += out.at(x, y)[0] > 0.01f;
      }
    EXPECT_GT(lit, 10);
  }
}

// Far from the subject, or with the light behind every edge, nothing is
// added.
TEST(RimLightKernelTest, NoLightWhereNoneCanFall) {
  const std::vector<RimPlane> in = scene();
  RimLightParameters away = light(0.5f);
  away.direction[0] = 0;
  away.direction[1] = 0;
  away.direction[2] = -1;
  // The fill of 5 shows that the kernel writes its zeros rather than skipping unlit pixels.
  RimPlane out(rimOutputRegion, 5.0f);
  RimLightKernel::processRegion(recordBytes(away), planesOf(in), out.out());
  for (float v : out.values)
    ASSERT_EQ(v, 0.0f);
  RimPlane near(rimOutputRegion);
  RimLightKernel::processRegion(recordBytes(light(0.5f)), planesOf(in), near.out());
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(near.at(-12, -9)[k], 0.0f); // coverage and nearness 0 at the corner
}

TEST(RimLightKernelTest, CombineScreensTheEasedLight) {
  const KernelRegion region{0, 0, 7, 3};
  const auto image = planeOf<float>(region, mixedColour);
  const auto light = planeOf<float>(region.grownBy(1), [](std::int64_t x, std::int64_t y) {
    return Colour{0.3f * float(x), float(y), -1.0f, 0};
  });
  const std::vector<RegionPlane<const float>> inputs{image.in(), light.in()};
  RimPlane out(region);
  RimLightKernel::processRegion(recordBytes(RimLightKernel::combineParameters()), inputs,
                                out.out());
  for (std::int64_t y = 0; y < 3; ++y)
    for (std::int64_t x = 0; x < 7; ++x) {
      const float* c = image.at(x, y);
      const float* l = light.at(x, y);
      for (std::size_t k = 0; k < 3; ++k) {
        // Straight colour 0.5 under light 0.3 becomes 1 - 0.5 × exp(-0.3), about 0.63. Pixels with
        // alpha 0 pass through, which avoids the division, and negative light acts as none.
        const double expected = c[3] <= 0 ? c[k]
                                          : (1 - (1 - std::clamp(double(c[k]) / c[3], 0.0, 1.0)) *
                                                     std::exp(-std::max(0.0, double(l[k])))) *
                                                c[3];
        ASSERT_NEAR(out.at(x, y)[k], expected, 1e-6) << x << "," << y;
      }
      EXPECT_EQ(out.at(x, y)[3], c[3]);
    }
  // No light: the image, up to clamping its colour to alpha.
  const auto dark = planeOf<float>(region, [](std::int64_t, std::int64_t) { return Colour{}; });
  const std::vector<RegionPlane<const float>> unlit{image.in(), dark.in()};
  RimLightKernel::processRegion(recordBytes(RimLightKernel::combineParameters()), unlit, out.out());
  for (std::size_t i = 0; i < out.values.size(); ++i)
    ASSERT_NEAR(out.values[i], image.values[i], 1e-6f) << i;
}

TEST(RimLightKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const std::vector<RimPlane> in = scene();
  const auto planes = planesOf(in);
  const RimLightParameters good = light(0.5f);
  RimLightParameters noWidth = good;
  noWidth.width = 0;
  RimLightParameters nanDirection = good;
  nanDirection.direction[1] = NAN;
  struct Case {
    const char* name;
    std::span<const std::byte> record;
    std::size_t inputs;
  };
  const Case cases[] = {
      {"seven inputs", recordBytes(good), 7},
      {"one input", recordBytes(good), 1},
      {"record of 111 bytes", recordBytes(good).first(111), 8},
      {"width 0", recordBytes(noWidth), 8},
      {"direction not a number", recordBytes(nanDirection), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RimPlane out(rimOutputRegion, -4.0f);
    try {
      // Reaching the next line means nothing was thrown; an exception of another type is not
      // caught here and fails the test.
      RimLightKernel::processRegion(c.record, std::span(planes).first(c.inputs), out.out());
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out.values, std::vector<float>(out.values.size(), -4.0f));
  }
}
