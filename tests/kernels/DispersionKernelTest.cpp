#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/dispersion/DispersionKernel.h"
#include "kernels/library/ParameterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

using DispersionPlane = OwnedPlane<float>;

double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// The input at working-space point (qx, qy): transparent past a side that
/// ends, else bilinear with edges repeated.
Colour tapRule(const DispersionPlane& in, const DispersionParameters& p, double qx, double qy) {
  const double tx = qx - in.region.minX, ty = double(in.region.maxY()) - qy;
  const double w = double(in.region.width), h = double(in.region.height);
  if ((tx < 0 && !(p.sides & 1)) || (tx > w && !(p.sides & 2)) || (ty < 0 && !(p.sides & 4)) ||
      (ty > h && !(p.sides & 8)))
    return {0, 0, 0, 0};
  const double sx = std::clamp(tx, 0.0, w) - 0.5, sy = std::clamp(ty, 0.0, h) - 0.5;
  const double x0 = std::floor(sx), y0 = std::floor(sy), fx = sx - x0, fy = sy - y0;
  auto texel = [&](double x, double y) {
    const auto cx = std::clamp<std::int64_t>(std::int64_t(x), 0, in.region.width - 1);
    const auto cy = std::clamp<std::int64_t>(std::int64_t(y), 0, in.region.height - 1);
    return &in.values[std::size_t(4 * (cy * in.region.width + cx))];
  };
  Colour out;
  for (std::size_t k = 0; k < 4; ++k) {
    const double top = texel(x0, y0)[k] + (texel(x0 + 1, y0)[k] - texel(x0, y0)[k]) * fx;
    const double bottom =
        texel(x0, y0 + 1)[k] + (texel(x0 + 1, y0 + 1)[k] - texel(x0, y0 + 1)[k]) * fx;
    out[k] = float(top + (bottom - top) * fy);
  }
  return out;
}

/// "disperse" at output texel (px, py) of region `out`.
Colour disperseRule(const DispersionPlane& in, const KernelRegion& out,
                    const DispersionParameters& p, std::int64_t px, std::int64_t py) {
  const double atX = out.minX + px + 0.5, atY = out.maxY() - (py + 0.5);
  double ax = p.direction[0], ay = p.direction[1];
  if (p.radial) {
    ax = (atX - p.center[0]) / std::max(p.reach, 1.0f);
    ay = (atY - p.center[1]) / std::max(p.reach, 1.0f);
  }
  const float hashed = std::sin(float(px) * 12.9898f + float(py) * 78.233f) * 43758.5453f;
  const double jitter = hashed - std::floor(hashed);
  const unsigned n = std::max(p.spectral, 1u), m = std::max(p.smear, 1u);
  double colour[3] = {}, alpha[3] = {}, total[3] = {};
  for (unsigned i = 0; i < n; ++i) {
    const double t = n == 1 ? 0 : (i + jitter) / n * 2 - 1;
    const double w[3] = {smooth(-0.3, 1, t), 1 - smooth(0, 1, std::fabs(t)) + 0.05,
                         smooth(-0.3, 1, -t)};
    for (unsigned j = 0; j < m; ++j) {
      const double u = m == 1 ? 0 : (j + jitter) / m - 0.5;
      const Colour c = tapRule(in, p, atX - ax * p.distance * t - ax * p.blur * u,
                               atY - ay * p.distance * t - ay * p.blur * u);
      for (int k = 0; k < 3; ++k) {
        colour[k] += w[k] * c[std::size_t(k)];
        alpha[k] += w[k] * c[3];
        total[k] += w[k];
      }
    }
  }
  const double a = std::max({alpha[0] / total[0], alpha[1] / total[1], alpha[2] / total[2]});
  return {float(std::min(colour[0] / total[0], a)), float(std::min(colour[1] / total[1], a)),
          float(std::min(colour[2] / total[2], a)), float(a)};
}

DispersionPlane run(const char* pass, const DispersionParameters& p, const DispersionPlane& in,
                    KernelRegion region) {
  DispersionPlane out(region);
  DispersionKernel::processRegion(pass, recordBytes(p), in.in(), out.out());
  return out;
}

constexpr KernelRegion tile{-9, -5, 17, 11};

} // namespace

TEST(DispersionKernelTest, DisperseFollowsTheRule) {
  const DispersionPlane in = planeOf<float>(tile.grownBy(3), mixedColour);
  struct Case {
    const char* name;
    bool radial;
    float distance, blur;
    std::uint32_t spectral, smear, sides;
  };
  const Case cases[] = {
      {"linear spectrum", false, 4, 0, 7, 1, 0},
      {"linear spectrum and streak", false, 3, 5, 5, 4, 15},
      {"radial", true, 6, 2, 6, 3, 5},
      {"sides ending", false, 9, 0, 9, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispersionParameters p;
    p.direction[0] = 0.8f;
    p.direction[1] = -0.6f;
    p.center[0] = -1;
    p.center[1] = 2;
    p.reach = 8;
    p.radial = c.radial;
    p.distance = c.distance;
    p.blur = c.blur;
    p.spectral = c.spectral;
    p.smear = c.smear;
    p.sides = c.sides;
    const DispersionPlane out = run("disperse", p, in, tile);
    for (std::int64_t py = 0; py < tile.height; ++py)
      for (std::int64_t px = 0; px < tile.width; ++px) {
        const Colour expected = disperseRule(in, tile, p, px, py);
        const float* v = &out.values[std::size_t(4 * (py * tile.width + px))];
        for (std::size_t k = 0; k < 4; ++k)
          ASSERT_NEAR(v[k], expected[k], 2e-5) << px << "," << py << " " << k;
      }
  }
}

// One sample of each kind, or no spread and no streak, gives the input back
// (a colour above its alpha is cut to it); the radial centre never moves.
TEST(DispersionKernelTest, NoSpreadKeepsTheImage) {
  const KernelRegion region{0, 0, 9, 7};
  const DispersionPlane in = planeOf<float>(region, [](std::int64_t x, std::int64_t y) {
    const Colour c = mixedColour(x, y);
    return x == 3 && y == 3 ? Colour{0.9f, 0.2f, 0.1f, 0.5f} : c;
  });
  DispersionParameters single;
  single.distance = 5;
  single.blur = 3;
  DispersionParameters still;
  still.spectral = 9;
  still.smear = 5;
  for (const DispersionParameters& p : {single, still}) {
    const DispersionPlane out = run("disperse", p, in, region);
    for (std::int64_t y = 0; y < 7; ++y)
      for (std::int64_t x = 0; x < 9; ++x) {
        const float* c = in.at(x, y);
        for (int k = 0; k < 4; ++k)
          ASSERT_NEAR(out.at(x, y)[k], k < 3 ? std::min(c[k], c[3]) : c[3], 1e-6f) << x << "," << y;
      }
  }
  DispersionParameters radial;
  radial.radial = 1;
  radial.center[0] = 4.5f;
  radial.center[1] = 3.5f;
  radial.distance = 30;
  radial.spectral = 8;
  const DispersionPlane out = run("disperse", radial, in, region);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(out.at(4, 3)[k], in.at(4, 3)[k], 1e-6f);
}

// Near a side that ends the split fades into transparency (here the red
// end, which samples past the left side); a side that goes on carries its
// edge colour.
TEST(DispersionKernelTest, SidesEndOrContinue) {
  const KernelRegion region{0, 0, 12, 4};
  const DispersionPlane in = planeOf<float>(region, [](std::int64_t, std::int64_t) {
    return Colour{0.5f, 0.5f, 0.5f, 1};
  });
  DispersionParameters p;
  p.distance = 6;
  p.spectral = 8;
  const DispersionPlane ending = run("disperse", p, in, region);
  p.sides = 15;
  const DispersionPlane going = run("disperse", p, in, region);
  EXPECT_LT(ending.at(0, 1)[0], 0.45f);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(going.at(0, 1)[k], k < 3 ? 0.5f : 1.0f, 1e-6f);
}

// The bitmap path: smear into a grown copy, then the spectrum of it with
// every side continuing; one streak sample takes the one-pass form.
TEST(DispersionKernelTest, BitmapTwoPassForm) {
  const int width = 14, height = 9;
  std::vector<std::uint8_t> pixels(std::size_t(width * height * 4));
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const auto v = std::uint8_t((i * 37) % 200);
    pixels[i] = v;
    pixels[i + 1] = std::uint8_t(v / 2);
    pixels[i + 2] = 30;
    pixels[i + 3] = 255;
  }
  DispersionParameters p;
  p.distance = 0;
  p.blur = 0;
  p.spectral = 4;
  p.smear = 3;
  auto copy = pixels;
  DispersionKernel::render(copy.data(), width, height, std::size_t(width) * 4, p);
  // No spread: the image comes back through the half-float copy.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    ASSERT_NEAR(copy[i], pixels[i], 1) << i;
  p.distance = 3;
  p.blur = 4;
  copy = pixels;
  DispersionKernel::render(copy.data(), width, height, std::size_t(width) * 4, p);
  EXPECT_NE(copy, pixels);
  for (std::size_t i = 3; i < copy.size(); i += 4)
    for (int k = 1; k <= 3; ++k)
      ASSERT_LE(copy[i - std::size_t(k)], copy[i]);
  EXPECT_FLOAT_EQ(DispersionKernel::maximumSpread(p, 0, 0, 10, 10), 3.0f);
  p.radial = 1;
  p.center[0] = 1;
  p.center[1] = 1;
  p.reach = 2;
  EXPECT_FLOAT_EQ(DispersionKernel::maximumSpread(p, 0, 0, 10, 10), std::hypot(9.0f, 9.0f) * 3 / 2);
}

TEST(DispersionKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const DispersionPlane in = planeOf<float>(tile, mixedColour);
  DispersionParameters good;
  good.distance = 2;
  DispersionParameters nanBlur = good;
  nanBlur.blur = NAN;
  DispersionParameters many = good;
  many.spectral = 257;
  const std::vector<std::byte> longer(80);
  struct Case {
    const char* name;
    std::span<const std::byte> record;
  };
  const Case cases[] = {
      {"record of 67 bytes", recordBytes(good).first(67)},
      {"record of 70 bytes", recordBytes(good).first(70)},
      {"record of 80 bytes", longer},
      {"blur not a number", recordBytes(nanBlur)},
      {"257 spectrum samples", recordBytes(many)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispersionPlane out(tile, -1.0f);
    try {
      DispersionKernel::processRegion("disperse", c.record, in.in(), out.out());
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out.values, std::vector<float>(out.values.size(), -1.0f));
  }
  DispersionPlane out(tile);
  DispersionKernel::processRegion("disperse", recordBytes(good).first(68), in.in(), out.out());
}
