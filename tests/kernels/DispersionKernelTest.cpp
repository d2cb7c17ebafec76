/*
 * Holds the dispersion passes to two references that work out one texel at a time. The free
 * functions compute in double and are compared within a tolerance, while ScalarDispersion repeats
 * the float operations in order and is compared bit for bit. Input planes or byte bitmaps go
 * through processRegion or render, then each output texel is set against the reference at the same
 * position. Regions count rows down from maxY while y grows upward, so references built on regions
 * flip y; bitmaps do not.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/dispersion/DispersionKernel.h"
#include "kernels/library/ParameterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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
  // Both are distances from the corner where the values begin: tx to the right, ty downward from
  // maxY, so that row 0 is the topmost one.
  const double tx = qx - in.region.minX, ty = double(in.region.maxY()) - qy;
  const double w = double(in.region.width), h = double(in.region.height);
  // A set bit lets a side continue: 1 left, 2 right, 4 top, 8 bottom. A record with sides 5
  // therefore ends on the right and at the bottom. The comparisons are strict, so a point exactly
  // on an edge is still sampled.
  if ((tx < 0 && !(p.sides & 1)) || (tx > w && !(p.sides & 2)) || (ty < 0 && !(p.sides & 4)) ||
      (ty > h && !(p.sides & 8)))
    return {0, 0, 0, 0};
  // Texel centres lie at half positions, hence the 0.5 taken off. At tx = 0 this gives sx = -0.5,
  // so the tap blends columns -1 and 0; texel() clamps the first to 0, and the edge colour comes
  // out unchanged.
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
  // The shift grows in proportion to the distance from the centre and is zero at the centre
  // itself. Keeping the divisor at 1 or more avoids a division by zero when reach is 0.
  if (p.radial) {
    ax = (atX - p.center[0]) / std::max(p.reach, 1.0f);
    ay = (atY - p.center[1]) / std::max(p.reach, 1.0f);
  }
  // The hash stays in float although the rest is double: the factor 43758 magnifies the smallest
  // rounding difference, and another precision would give another fraction. It takes the texel's
  // indices, not its position, and all samples of the texel share the one jitter.
  const float hashed = std::sin(float(px) * 12.9898f + float(py) * 78.233f) * 43758.5453f;
  const double jitter = hashed - std::floor(hashed);
  const unsigned n = std::max(p.spectral, 1u), m = std::max(p.smear, 1u);
  double colour[3] = {}, alpha[3] = {}, total[3] = {};
  for (unsigned i = 0; i < n; ++i) {
    // One sample per equal slice of -1 to 1, moved within its slice by the jitter. With n = 4 and
    // jitter 0.5 the values are -0.75, -0.25, 0.25 and 0.75. A single sample ignores the jitter
    // and stays at 0.
    const double t = n == 1 ? 0 : (i + jitter) / n * 2 - 1;
    // Red gains weight towards t = 1 and blue towards t = -1, while green peaks at 1.05 in the
    // middle and falls to 0.05 at both ends. The first t is never above 0 and the last never below
    // it, so no channel's total can be zero when it divides below.
    const double w[3] = {smooth(-0.3, 1, t), 1 - smooth(0, 1, std::fabs(t)) + 0.05,
                         smooth(-0.3, 1, -t)};
    for (unsigned j = 0; j < m; ++j) {
      // The streak is centred on the sample: with m = 4 and jitter 0.5, u runs -0.375, -0.125,
      // 0.125, 0.375, and multiplied by blur it spans about one blur length in all.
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
  // Each channel has its own weighted alpha, but a pixel stores only one. Taking the largest keeps
  // the coverage of the widest channel, and cutting the colours to it keeps the result
  // premultiplied.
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

// Starts at negative coordinates, so positions and array indices differ and mixing them up changes
// the result.
constexpr KernelRegion tile{-9, -5, 17, 11};

} // namespace

TEST(DispersionKernelTest, DisperseFollowsTheRule) {
  // The margin of 3 is smaller than the furthest shifts: distance 9 along 0.8 reaches up to 7.2
  // texels sideways. Taps thus cross the input's sides, and the sides bits matter.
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
        // The rule interpolates and weighs in double, so the results agree closely but not to the
        // bit.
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
    // This one texel has red 0.9 over alpha 0.5, which the final cut must bring down to 0.5.
    return x == 3 && y == 3 ? Colour{0.9f, 0.2f, 0.1f, 0.5f} : c;
  });
  DispersionParameters single;
  single.distance = 5;
  single.blur = 3;
  // Here many samples are taken but nothing moves them, so they all land on the same texel centre
  // and their weighted mean is that texel. In the other record the single samples sit at t = 0 and
  // u = 0, so its distance and blur have no effect.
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
  // (4.5, 3.5) is the exact centre of texel (4, 3). Its axis is zero, so even a distance of 30
  // leaves each tap there, with no share of the neighbours.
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
  // With a constant fill, a weighted mean of taps inside the image is that same constant, so a
  // drop can come only from taps that fell past an ending side.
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
    // Stays below 200, so with alpha 255 no colour is above its alpha and the final cut changes
    // nothing.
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
  // Starts at the first alpha byte; going back 1 to 3 bytes reaches the pixel's colours, which
  // must not exceed it.
  for (std::size_t i = 3; i < copy.size(); i += 4)
    for (int k = 1; k <= 3; ++k)
      ASSERT_LE(copy[i - std::size_t(k)], copy[i]);
  // Distance 3 and blur 4 are expected to give 3: the blur is not added to the linear spread.
  EXPECT_FLOAT_EQ(DispersionKernel::maximumSpread(p, 0, 0, 10, 10), 3.0f);
  p.radial = 1;
  p.center[0] = 1;
  p.center[1] = 1;
  p.reach = 2;
  // From the centre (1, 1) the furthest corner is (10, 10), 9 away on both axes. That length of
  // about 12.73 over reach 2, times distance 3, is about 19.09.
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
    // Only a view, so the records and the byte vector above must outlive the table of cases.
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
    // Filled with -1 so that a texel written before the refusal shows up in the comparison after
    // the catch.
    DispersionPlane out(tile, -1.0f);
    try {
      DispersionKernel::processRegion("disperse", c.record, in.in(), out.out());
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out.values, std::vector<float>(out.values.size(), -1.0f));
  }
  // The first 68 bytes form a record that is accepted by itself, although the full record has at
  // least 70. An exception here would fail the test.
  DispersionPlane out(tile);
  DispersionKernel::processRegion("disperse", recordBytes(good).first(68), in.in(), out.out());
}

namespace {

/// One texel of a pass worked out alone, in the kernel's own arithmetic:
/// positions in double, weights and taps in float, operations in the same
/// order, so that its results are the kernel's bit for bit.
struct ScalarDispersion {
  enum class Pass { disperse, smear, spectrum };
  DispersionParameters p;
  Pass pass = Pass::disperse;
  // Added to the texel's indices before hashing. They stay 0 for region passes; the bitmap test
  // sets them to the bitmap's origin, which ties the jitter to the placed position.
  std::int64_t hashX = 0, hashY = 0;

  // Brings a stored channel to float before any blending: halves are widened and bytes divided by
  // 255, so 255 becomes 1.
  template <typename T> static float unit(T v) {
    if constexpr (std::is_same_v<T, float>)
      return v;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
      return halfToFloat(v);
    else
      return float(v) / 255.0f;
  }

  static float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }

  template <typename T>
  void tap(const T* pixels, std::size_t rowBytes, std::int64_t width, std::int64_t height,
           double qx, double qy, float* out) const {
    const double tx = qx - double(p.inputOrigin[0]);
    // rowSign turns y into a downward row distance. With -1 and an origin of 17, the point 16.5
    // gives 0.5, the middle of row 0; with 1, rows follow y directly.
    const double ty = double(p.rowSign) * (qy - double(p.inputOrigin[1]));
    const double w = double(width), h = double(height);
    if ((tx < 0.0 && (p.sides & 1u) == 0) || (tx > w && (p.sides & 2u) == 0) ||
        (ty < 0.0 && (p.sides & 4u) == 0) || (ty > h && (p.sides & 8u) == 0)) {
      std::fill_n(out, 4, 0.0f);
      return;
    }
    const double sx = std::clamp(tx, 0.0, w) - 0.5, sy = std::clamp(ty, 0.0, h) - 0.5;
    const double x0 = std::floor(sx), y0 = std::floor(sy);
    // The whole part is removed in double and only the fraction is narrowed, so positions far from
    // zero keep their precision.
    const auto fx = float(sx - x0), fy = float(sy - y0);
    const auto texel = [&](double x, double y) {
      const auto cx = std::clamp<std::int64_t>(std::int64_t(x), 0, width - 1);
      const auto cy = std::clamp<std::int64_t>(std::int64_t(y), 0, height - 1);
      // Rows are stepped in bytes because rowBytes may include padding that four channels per
      // texel do not account for.
      return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                        std::size_t(cy) * rowBytes) +
             4 * cx;
    };
    const T *a = texel(x0, y0), *b = texel(x0 + 1, y0), *c = texel(x0, y0 + 1),
            *d = texel(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k) {
      const float top = unit(a[k]) + (unit(b[k]) - unit(a[k])) * fx;
      const float bottom = unit(c[k]) + (unit(d[k]) - unit(c[k])) * fx;
      out[k] = top + (bottom - top) * fy;
    }
  }

  template <typename T>
  std::array<float, 4> texel(const T* pixels, std::size_t rowBytes, std::int64_t width,
                             std::int64_t height, std::int64_t px, std::int64_t py) const {
    const double atX = double(p.outputOrigin[0]) + (double(px) + 0.5);
    const double atY = double(p.outputOrigin[1]) + double(p.rowSign) * (double(py) + 0.5);
    double axisX = p.direction[0], axisY = p.direction[1];
    if (p.radial != 0) {
      const double scale = std::max(p.reach, 1.0f);
      axisX = (atX - double(p.center[0])) / scale;
      axisY = (atY - double(p.center[1])) / scale;
    }
    const float hashed =
        std::sin(float(px + hashX) * 12.9898f + float(py + hashY) * 78.233f) * 43758.5453f;
    const float jitter = hashed - std::floor(hashed);
    const std::uint32_t m = std::max(p.smear, 1u);
    const double streakX = axisX * double(p.blur), streakY = axisY * double(p.blur);
    std::array<float, 4> out{};
    float c[4];
    if (pass == Pass::smear) {
      float sum[4] = {0, 0, 0, 0};
      for (std::uint32_t j = 0; j < m; ++j) {
        // Worked out in float and widened only afterwards, as the bits depend on it. Unlike the
        // streak of a disperse pass, a single sample here is not centred but keeps its jitter.
        const double u = double((float(j) + jitter) / float(m) - 0.5f);
        tap(pixels, rowBytes, width, height, atX - streakX * u, atY - streakY * u, c);
        for (int k = 0; k < 4; ++k)
          sum[k] += c[k];
      }
      for (int k = 0; k < 4; ++k)
        out[std::size_t(k)] = sum[k] / float(m);
      return out;
    }
    const std::uint32_t n = std::max(p.spectral, 1u);
    // The spectrum pass reads an image that is already smeared, so it takes one streak sample
    // whatever the record's smear says. u is then 0 below, and blur drops out too.
    const std::uint32_t streaks = pass == Pass::spectrum ? 1 : m;
    const double spreadX = axisX * double(p.distance), spreadY = axisY * double(p.distance);
    float colour[3] = {0, 0, 0}, alpha[3] = {0, 0, 0}, total[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
      const float t = n == 1 ? 0.0f : (float(i) + jitter) / float(n) * 2.0f - 1.0f;
      const float w[3] = {smoothstep(-0.3f, 1.0f, t),
                          1.0f - smoothstep(0.0f, 1.0f, std::fabs(t)) + 0.05f,
                          smoothstep(-0.3f, 1.0f, -t)};
      for (std::uint32_t j = 0; j < streaks; ++j) {
        const double u = streaks == 1 ? 0.0 : double((float(j) + jitter) / float(m) - 0.5f);
        tap(pixels, rowBytes, width, height, atX - spreadX * double(t) - streakX * u,
            atY - spreadY * double(t) - streakY * u, c);
        for (int k = 0; k < 3; ++k) {
          colour[k] += w[k] * c[k];
          alpha[k] += w[k] * c[3];
          total[k] += w[k];
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      colour[k] /= total[k];
      alpha[k] /= total[k];
    }
    const float a = std::max({alpha[0], alpha[1], alpha[2]});
    for (int k = 0; k < 3; ++k)
      out[std::size_t(k)] = std::min(colour[k], a);
    out[3] = a;
    return out;
  }
};

// Compares floats as bit patterns, which tells 0 from -0; the other type is already an integer.
template <typename T> std::uint32_t bitsOfDispersed(T v) {
  if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<std::uint32_t>(v);
  else
    return v;
}

/// Every pass, linear and radial, streaked or not, with sides ending or
/// continuing: the region path matches the texel-at-a-time arithmetic bit
/// for bit on float and half planes, over rows whose width is no multiple
/// of a vector's.
template <typename T> void expectRegionPassesMatchOneTexelAtATime() {
  const KernelRegion inRegion{-13, -6, 45, 23};
  // Lies 4 columns and 3 rows inside the input on each side, while distance 11 along (0.6, 0.8)
  // shifts taps by up to 6.6 and 8.8, well past the edges.
  const KernelRegion outRegion{-9, -3, 37, 17};
  const OwnedPlane<T> in = planeOf<T>(inRegion, mixedColour);
  struct Case {
    const char* name;
    const char* pass;
    ScalarDispersion::Pass kind;
    bool radial;
    float distance, blur;
    std::uint32_t spectral, smear, sides;
  };
  const Case cases[] = {
      {"linear spectrum", "disperse", ScalarDispersion::Pass::disperse, false, 11, 0, 10, 1, 0},
      {"radial spectrum and streak", "disperse", ScalarDispersion::Pass::disperse, true, 6, 9, 7, 5,
       5},
      {"smear", "smear", ScalarDispersion::Pass::smear, false, 0, 13, 1, 6, 10},
      {"radial smear", "smear", ScalarDispersion::Pass::smear, true, 0, 7, 1, 4, 0},
      {"spectrum", "spectrum", ScalarDispersion::Pass::spectrum, false, 8, 5, 9, 3, 15},
      {"one sample", "disperse", ScalarDispersion::Pass::disperse, false, 3, 0, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScalarDispersion rule;
    rule.pass = c.kind;
    DispersionParameters& p = rule.p;
    p.direction[0] = 0.6f;
    p.direction[1] = 0.8f;
    p.center[0] = 4.25f;
    p.center[1] = 1.5f;
    p.reach = 11;
    p.radial = c.radial;
    p.distance = c.distance;
    p.blur = c.blur;
    p.spectral = c.spectral;
    p.smear = c.smear;
    p.sides = c.sides;
    OwnedPlane<T> out(outRegion);
    DispersionKernel::processRegion(c.pass, recordBytes(p), in.in(), out.out());
    // Set only after the pass has run, because the planes handed to it carry their regions; the
    // reference reads positions from the record instead. p refers to rule.p, so these writes reach
    // it. Here the output starts at (-9, 14) and the input at (-13, 17).
    p.outputOrigin[0] = float(outRegion.minX);
    p.outputOrigin[1] = float(outRegion.maxY());
    p.inputOrigin[0] = float(inRegion.minX);
    p.inputOrigin[1] = float(inRegion.maxY());
    p.rowSign = -1;
    const std::size_t inRow = std::size_t(inRegion.width) * 4 * sizeof(T);
    for (std::int64_t py = 0; py < outRegion.height; ++py)
      for (std::int64_t px = 0; px < outRegion.width; ++px) {
        const std::array<float, 4> expected =
            rule.texel(in.values.data(), inRow, inRegion.width, inRegion.height, px, py);
        const T* v = &out.values[std::size_t(4 * (py * outRegion.width + px))];
        for (std::size_t k = 0; k < 4; ++k)
          ASSERT_EQ(bitsOfDispersed(v[k]), bitsOfDispersed(stored<T>(expected[k])))
              << px << "," << py << " " << k;
      }
  }
}

} // namespace

TEST(DispersionKernelTest, RegionPassesMatchOneTexelAtATime) {
  expectRegionPassesMatchOneTexelAtATime<float>();
  expectRegionPassesMatchOneTexelAtATime<std::uint16_t>();
}

// The 8-bit bitmap path in one pass, placed away from the record's origin:
// bytes read as b / 255 and written back rounded, bit for bit.
TEST(DispersionKernelTest, ByteBitmapMatchesOneTexelAtATime) {
  const int width = 29, height = 11;
  // 29 pixels take 116 bytes and the padding 12 more, so a row has 128 and stepping by width alone
  // would read the wrong pixels.
  const std::size_t rowBytes = std::size_t(width) * 4 + 12;
  std::vector<std::uint8_t> pixels(rowBytes * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Colour c = mixedColour(x, y);
      for (int k = 0; k < 4; ++k)
        pixels[std::size_t(y) * rowBytes + std::size_t(4 * x + k)] =
            std::uint8_t(std::lround(c[std::size_t(k)] * 255));
    }
  for (const bool radial : {false, true}) {
    SCOPED_TRACE(radial ? "radial" : "linear");
    ScalarDispersion rule;
    DispersionParameters& p = rule.p;
    p.direction[0] = -0.28f;
    p.direction[1] = 0.96f;
    p.center[0] = 130;
    p.center[1] = -40;
    p.reach = 9;
    p.radial = radial;
    p.distance = 10;
    p.spectral = 10;
    p.sides = 6;
    const std::int64_t originX = 117, originY = -52;
    // render works in place, so the reference needs the untouched original to read from.
    auto copy = pixels;
    DispersionKernel::render(copy.data(), width, height, rowBytes, p, originX, originY);
    // A bitmap is its own input, so both origins are the same point, and rowSign 1 lets rows run
    // with y. render received the origin as arguments, so these fields serve the reference.
    p.outputOrigin[0] = p.inputOrigin[0] = float(originX);
    p.outputOrigin[1] = p.inputOrigin[1] = float(originY);
    p.rowSign = 1;
    rule.hashX = originX;
    rule.hashY = originY;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::array<float, 4> v = rule.texel(pixels.data(), rowBytes, width, height, x, y);
        // The clamp comes first so the value fits a byte. In the default rounding mode nearbyint
        // sends ties to the even number, so 126.5 gives 126 where lround would give 127.
        for (std::size_t k = 0; k < 4; ++k)
          ASSERT_EQ(copy[std::size_t(y) * rowBytes + 4 * std::size_t(x) + k],
                    std::uint8_t(std::nearbyint(std::clamp(v[k], 0.0f, 1.0f) * 255.0f)))
              << x << "," << y << " " << k;
      }
  }
}
