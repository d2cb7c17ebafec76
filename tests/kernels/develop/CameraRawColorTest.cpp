/*
 * Holds applyCameraRawColor to a slow reference in double precision. colorRule takes each pixel
 * through the master curve, the refinement, the channel curves, a first cube, the point colours, a
 * second cube and the dimming for a visualised point; the order matters because each step works on
 * what the one before left. Stage bundles the settings and hands them to the kernel, so a test can
 * run both on copies of a picture and demand zero differing bytes. Other tests check single
 * effects on a few chosen pixels.
 */
#include "kernels/develop/CameraRawColor.h"

#include "StagePicture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test::stage;

namespace {

using Curve = std::array<float, 256>;

Curve curveOf(const std::function<double(double)>& f) {
  Curve curve;
  for (int i = 0; i < 256; ++i)
    curve[std::size_t(i)] = float(f(i / 255.0));
  return curve;
}

const Curve identityCurve = curveOf([](double x) { return x; });

// Blue runs fastest and red slowest, three floats to a node, so node (r, g, b) starts at 3 * ((r *
// n + g) * n + b). n must be at least 2, since positions divide by n - 1.
std::vector<float> cubeOf(int n,
                          const std::function<std::array<double, 3>(double, double, double)>& f) {
  std::vector<float> cube;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        for (double v : f(r / double(n - 1), g / double(n - 1), b / double(n - 1)))
          cube.push_back(float(v));
  return cube;
}

// Interpolates linearly: c = 0.5 gives x = 127.5, the mean of entries 127 and 128. At c = 1 the
// index is 255 and its neighbour is held at 255 too, so nothing is read past the table.
double curveRule(const Curve& t, double c) {
  const double x = clampUnit(c) * 255;
  const int i = int(x);
  return t[std::size_t(i)] + (t[std::size_t(std::min(i, 254) + 1)] - t[std::size_t(i)]) * (x - i);
}

// Hue is a circle of length 1 and the shorter way round counts: 0.95 and 0.05 are 0.1 apart, not
// 0.9.
double hueDistanceRule(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 0.5 ? 1 - d : d;
}

struct Stage {
  Curve master = identityCurve, red = identityCurve, green = identityCurve, blue = identityCurve;
  double refine = 0;
  // Nine floats to a point: the centre's hue (in turns), saturation and luminance, then the shifts
  // of the three, then their ranges.
  std::vector<float> points;
  int visualized = -1;
  // An empty cube is passed as a null pointer and skipped by colorRule. The first acts before the
  // points, the second after them; both share cubeSize.
  std::vector<float> first, second;
  int cubeSize = 33;

  int pointCount() const { return int(points.size() / 9); }
  void run(StagePicture& p) const {
    applyCameraRawColor(p.bytes.data(), p.width, p.height, p.rowBytes, master.data(), red.data(),
                        green.data(), blue.data(), refine, points.data(), pointCount(), visualized,
                        first.empty() ? nullptr : first.data(),
                        second.empty() ? nullptr : second.data(), cubeSize);
  }
};

// Each weight falls in a straight line from 1 at the point's centre to 0 at its range and is
// negative beyond, left unclamped so that the callers can tell outside from inside. The floor of
// 0.01 keeps a range of 0 from dividing by zero.
void weightsRule(const float* pt, double h, double s, double l, double& u, double& ws, double& wl) {
  u = 1 - hueDistanceRule(h, pt[0]) / std::max(double(pt[6]), 0.01);
  ws = 1 - std::fabs(s - pt[1]) / std::max(double(pt[7]), 0.01);
  wl = 1 - std::fabs(l - pt[2]) / std::max(double(pt[8]), 0.01);
}

/// The colour stage as written, one pixel at a time.
void colorRule(StagePicture& picture, const Stage& st) {
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = picture.at(x, y);
      if (p[3] == 0)
        continue;
      double in[3], c[3];
      straightOf(p, in);
      for (int k = 0; k < 3; ++k)
        c[k] = curveRule(st.master, in[k]);
      // A negative refine blends from the per-channel curve result towards the input colour scaled
      // as a whole to the luma the master curve asks for; at -1 the scaled colour replaces the
      // curve result.
      if (st.refine < 0) {
        const double luma = lumaOf(in);
        const double target = clampUnit(curveRule(st.master, luma));
        double ratio[3] = {in[0], in[1], in[2]};
        if (std::fabs(target - luma) >= 1e-8) {
          // A nearly black pixel has no usable ratio target / luma, so it turns into a grey at the
          // target if the curve lifts it.
          if (luma < 1e-8) {
            if (target > luma)
              ratio[0] = ratio[1] = ratio[2] = target;
          } else {
            for (double& v : ratio)
              v = clampUnit(v * (target / luma));
          }
        }
        for (int k = 0; k < 3; ++k)
          c[k] = c[k] + (-st.refine) * (ratio[k] - c[k]);
      } else if (st.refine > 0) {
        const double e = lumaOf(c);
        for (double& v : c)
          v = clampUnit(e + (v - e) * (1 + st.refine));
      }
      c[0] = curveRule(st.red, c[0]);
      c[1] = curveRule(st.green, c[1]);
      c[2] = curveRule(st.blue, c[2]);
      if (!st.first.empty()) {
        latticeAt(st.first.data(), st.cubeSize, c, 1.0, c);
        for (double& v : c)
          v = clampUnit(v);
      }
      double h0, s0, l0;
      hslOf(c, h0, s0, l0);
      // The points change h, s and l, while h0, s0 and l0 keep the colour from before them for the
      // visualisation below.
      double h = h0, s = s0, l = l0;
      for (int k = 0; k < st.pointCount(); ++k) {
        const float* pt = st.points.data() + 9 * k;
        double u, ws, wl;
        weightsRule(pt, h, s, l, u, ws, wl);
        // The signs are tested before multiplying, because two negative weights would make a
        // positive product and let the point act on a colour far outside it.
        const double w = std::min({u, ws, wl}) < 0 ? 0 : u * ws * wl;
        if (w > 0) {
          // At full weight a shift of 1 doubles the saturation, adds 0.25 to the luminance (both
          // clamped) and turns the hue by 1/12 turn, or 30 degrees.
          s = clampUnit(s * (1 + pt[4] * w));
          l = clampUnit(l + 0.25 * pt[5] * w);
          h = h + pt[3] * w / 12;
        }
        // Taking off the floor wraps both ways, -0.02 to 0.98 and 1.02 to 0.02, so the next point
        // gets a hue within one turn.
        h -= std::floor(h);
      }
      rgbOfHsl(h, s, l, c);
      if (!st.second.empty()) {
        latticeAt(st.second.data(), st.cubeSize, c, 1.0, c);
        for (double& v : c)
          v = clampUnit(v);
      }
      if (st.visualized >= 0 && st.visualized < st.pointCount()) {
        double u, ws, wl;
        weightsRule(st.points.data() + 9 * st.visualized, h0, s0, l0, u, ws, wl);
        // A product up to 0.05 counts as outside too, so the faint rim of a range is dimmed with
        // what lies beyond it.
        if (u < 0 || ws < 0 || wl < 0 || u * ws * wl <= 0.05)
          for (double& v : c)
            v *= 0.35;
      }
      for (int k = 0; k < 3; ++k)
        p[k] = storeOf(c[k], p[3]);
    }
}

Stage busyStage() {
  Stage st;
  st.master = curveOf([](double x) { return std::pow(x, 0.8); });
  st.red = curveOf([](double x) { return std::min(1.0, x * 1.1); });
  st.blue = curveOf([](double x) { return x * x * (3 - 2 * x); });
  // Oranges: warmer, more saturated; blues: darker.
  st.points = {30 / 360.f, 0.6f, 0.5f, 0.5f,  0.4f,  0.2f,  0.12f, 0.6f, 0.6f,
               0.6f,       0.5f, 0.4f, -0.3f, -0.5f, -0.6f, 0.1f,  0.8f, 0.7f};
  return st;
}

} // namespace

TEST(CameraRawColorTest, StageFollowsItsRule) {
  const auto warm = [](double r, double g, double b) {
    return std::array<double, 3>{std::min(1.0, r * 1.08 + 0.01), g, b * 0.9};
  };
  const auto mix = [](double r, double g, double b) {
    return std::array<double, 3>{0.8 * r + 0.2 * g, 0.1 * r + 0.8 * g + 0.1 * b, b};
  };
  struct Case {
    const char* name;
    Stage stage;
  };
  std::vector<Case> cases;
  cases.push_back({"curves and points", busyStage()});
  Stage lumaCurve = busyStage();
  lumaCurve.refine = -0.6;
  cases.push_back({"refine toward a luminance curve", lumaCurve});
  Stage richer = busyStage();
  richer.refine = 0.5;
  richer.first = cubeOf(33, warm);
  cases.push_back({"refine richer, first cube", richer});
  Stage cubes = busyStage();
  cubes.first = cubeOf(9, warm);
  cubes.second = cubeOf(9, mix);
  cubes.cubeSize = 9;
  cases.push_back({"both cubes", cubes});
  Stage shown = busyStage();
  shown.visualized = 1;
  shown.refine = -1;
  cases.push_back({"visualised point", shown});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int height : {11, 67}) {
      StagePicture picture = mixedPicture(29, height, 7);
      StagePicture expected = picture;
      colorRule(expected, c.stage);
      c.stage.run(picture);
      EXPECT_EQ(differingBytes(picture, expected), 0) << height;
    }
  }
}

// Opaque pixels go through the stage eight at a time, recurring ones through
// the memo: opaque pictures of noise (every step new) and of a few colours
// repeated (every step remembered), rows with a part-filled step at their
// end, follow the rule for curves with points and with both cubes.
TEST(CameraRawColorTest, OpaquePicturesFollowTheRule) {
  const auto warm = [](double r, double g, double b) {
    return std::array<double, 3>{std::min(1.0, r * 1.08 + 0.01), g, b * 0.9};
  };
  const auto mix = [](double r, double g, double b) {
    return std::array<double, 3>{0.8 * r + 0.2 * g, 0.1 * r + 0.8 * g + 0.1 * b, b};
  };
  Stage cubes = busyStage();
  cubes.first = cubeOf(9, warm);
  cubes.second = cubeOf(9, mix);
  cubes.cubeSize = 9;
  const Stage stages[] = {busyStage(), cubes};
  for (const bool repeated : {false, true}) {
    SCOPED_TRACE(repeated ? "repeated colours" : "noise");
    StagePicture picture(61, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 61; ++x) {
        // Noise hashes a different number for each pixel; the repeated picture hashes just 0 to 4,
        // in runs nine pixels wide.
        const std::uint32_t n = mixBits(std::uint32_t(repeated ? (x / 9 + y / 8) % 5 : y * 61 + x));
        picture.set(x, y, int(n & 255), int(n >> 8 & 255), int(n >> 16 & 255), 255);
      }
    for (const Stage& stage : stages) {
      StagePicture expected = picture;
      colorRule(expected, stage);
      StagePicture developed = picture;
      stage.run(developed);
      EXPECT_EQ(differingBytes(developed, expected), 0);
    }
  }
}

// The lanes' edges: every colour of a lattice of bytes with ties between
// channels (greys, two channels equal and largest, smallest), the ends of
// the curves and the cubes' last cells, through identity curves (ties kept
// into the hue's sectors), busy curves, and cubes of 2, 17 and 33 nodes.
TEST(CameraRawColorTest, OpaqueEdgeColoursFollowTheRule) {
  const int values[] = {0, 1, 2, 63, 127, 128, 129, 200, 254, 255};
  constexpr int width = 37;
  const int count = 10 * 10 * 10;
  // Rounding up gives 28 rows, or 1036 pixels, so the last 36 start over with the first colours.
  // Number 437 picks values[4], values[3] and values[7]: the colour 127, 63, 200.
  StagePicture picture(width, (count + width - 1) / width);
  for (int i = 0; i < width * picture.height; ++i) {
    const int n = i % count;
    picture.set(i % width, i / width, values[n / 100], values[n / 10 % 10], values[n % 10], 255);
  }
  const auto warm = [](double r, double g, double b) {
    return std::array<double, 3>{std::min(1.0, r * 1.08 + 0.01), g, b * 0.9};
  };
  const auto mix = [](double r, double g, double b) {
    return std::array<double, 3>{0.8 * r + 0.2 * g, 0.1 * r + 0.8 * g + 0.1 * b, b};
  };
  struct Case {
    const char* name;
    Stage stage;
  };
  std::vector<Case> cases;
  Stage plain;
  plain.points = busyStage().points;
  cases.push_back({"identity curves, points", plain});
  cases.push_back({"busy curves, points", busyStage()});
  for (const int n : {2, 17, 33}) {
    Stage cubes = n == 17 ? plain : busyStage();
    cubes.first = cubeOf(n, warm);
    cubes.second = cubeOf(n, mix);
    cubes.cubeSize = n;
    cases.push_back({n == 2 ? "cubes of 2" : (n == 17 ? "cubes of 17" : "cubes of 33"), cubes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagePicture expected = picture;
    colorRule(expected, c.stage);
    StagePicture developed = picture;
    c.stage.run(developed);
    EXPECT_EQ(differingBytes(developed, expected), 0);
  }
}

TEST(CameraRawColorTest, IdentitySettingsAreTheIdentity) {
  const StagePicture before = mixedPicture(23, 70, 2);
  StagePicture picture = before;
  Stage().run(picture);
  EXPECT_EQ(differingBytes(picture, before), 0);
  // A visualised index outside the points is ignored.
  Stage outside;
  outside.visualized = 0;
  outside.run(picture);
  EXPECT_EQ(differingBytes(picture, before), 0);
}

TEST(CameraRawColorTest, FullRefinementKeepsHueAndSaturation) {
  // refine −1 makes the master curve a luminance curve: the colour's hue
  // stays, its luma follows the curve.
  Stage st;
  st.master = curveOf([](double x) { return std::sqrt(x); });
  st.refine = -1;
  StagePicture picture(1, 1);
  // Luma is about 0.292 and its square root 0.540, so the channels all scale by about 1.85. Blue
  // ends near 222, so nothing clips and the hue can stay.
  picture.set(0, 0, 40, 80, 120, 255);
  double before[3], h0, s0, l0;
  straightOf(picture.at(0, 0), before);
  hslOf(before, h0, s0, l0);
  st.run(picture);
  double after[3], h1, s1, l1;
  straightOf(picture.at(0, 0), after);
  hslOf(after, h1, s1, l1);
  EXPECT_NEAR(h1, h0, 0.01);
  EXPECT_NEAR(lumaOf(after), std::sqrt(lumaOf(before)), 0.01);
  // refine +0.5 on an identity curve widens the colour about its luma by half.
  Stage richer;
  richer.refine = 0.5;
  picture.set(0, 0, 100, 140, 120, 255);
  richer.run(picture);
  const double luma = (0.2126 * 100 + 0.7152 * 140 + 0.0722 * 120);
  // Luma is about 130, so red should go from 100 to 85 and green from 140 to 145; 0.51 leaves room
  // for rounding to a byte.
  EXPECT_NEAR(picture.at(0, 0)[0], luma + (100 - luma) * 1.5, 0.51);
  EXPECT_NEAR(picture.at(0, 0)[1], luma + (140 - luma) * 1.5, 0.51);
}

TEST(CameraRawColorTest, PointColoursActInTurnWithinTheirRanges) {
  // Hue range 0 still reaches hues within 0.01 turn (the floor), not beyond.
  Stage narrow;
  narrow.points = {0.0f, 1.0f, 0.5f, 0, 0, -1.0f, 0.0f, 1.0f, 1.0f};
  StagePicture picture(2, 1);
  // The hue weight is about 1 - 0.00065 / 0.01 = 0.93, so the luminance drops from 0.5 to about
  // 0.27 and red to about 136.
  picture.set(0, 0, 255, 0, 1, 255);  // hue ≈ −0.0007 turn: inside
  picture.set(1, 0, 255, 30, 0, 255); // hue ≈ 0.02 turn: outside
  narrow.run(picture);
  EXPECT_LT(picture.at(0, 0)[0], 250);
  EXPECT_EQ(picture.at(1, 0)[0], 255);
  EXPECT_EQ(picture.at(1, 0)[1], 30);

  // The second point sees the luminance the first changed: the first
  // darkens mid-grey reds into the second's luminance range.
  Stage chained;
  // At its original luminance of 0.5 the pixel has weight 1 - 0.25 / 0.1 = -1.5 for the second
  // point and would be left alone. The first point takes it to about 0.25, the second's centre,
  // where a shift of -1 removes nearly all saturation.
  chained.points = {0.0f, 0.5f, 0.5f,  0, 0,     -1.0f, 0.1f, 1.0f, 0.3f,
                    0.0f, 0.5f, 0.25f, 0, -1.0f, 0,     0.1f, 1.0f, 0.1f};
  StagePicture red(1, 1);
  red.set(0, 0, 191, 64, 64, 255); // L 0.5, S 0.5
  StagePicture expected = red;
  colorRule(expected, chained);
  chained.run(red);
  EXPECT_EQ(differingBytes(red, expected), 0);
  double c[3], h, s, l;
  straightOf(red.at(0, 0), c);
  hslOf(c, h, s, l);
  EXPECT_LT(s, 0.45); // desaturated by the second point
}

TEST(CameraRawColorTest, VisualisedPointDimsPixelsOutsideItsRange) {
  Stage st;
  // The shifts are all 0, so dimming is the one change this point can make. The blue pixel weighs
  // about 0.79 * 0.9 * 0.98 = 0.69, well over the 0.05 limit.
  st.points = {0.6f, 0.9f, 0.5f, 0, 0, 0, 0.1f, 0.2f, 0.5f};
  st.visualized = 0;
  StagePicture picture(2, 1);
  picture.set(0, 0, 200, 200, 200, 255); // grey: saturation 0, far from 0.9
  picture.set(1, 0, 20, 80, 240, 255);   // saturated blue of hue ≈ 0.62: kept
  const StagePicture before = picture;
  st.run(picture);
  EXPECT_EQ(picture.at(0, 0)[0], 70); // 200 × 0.35
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(picture.at(1, 0)[k], before.at(1, 0)[k]);
}
