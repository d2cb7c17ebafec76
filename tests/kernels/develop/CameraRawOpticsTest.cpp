/*
 * Checks applyCameraRawOptics against a plain second implementation, opticsRule, which works in
 * doubles one pixel at a time. A case starts from two equal pictures, sends one through the kernel
 * by way of runOptics and the other through opticsRule, and accepts no differing byte. Both read
 * the same generated vignette tables, whose contents are simple enough to work out by hand. The
 * other tests pin down single facts on small pictures, and check that bad tables are refused with
 * the picture untouched.
 */
#include "kernels/develop/CameraRawOptics.h"

#include "StagePicture.h"
#include "kernels/KernelError.h"
#include "kernels/lens/LensDistortion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace velmora::test::stage;

namespace {

constexpr int tableSide = 5;

/// 21 tables of side³ nodes: table k scales the colour by 0.5 + k / 20 and
/// tints it a little, so neighbouring tables and their mix are told apart.
std::vector<std::uint8_t> vignetteTables(int side = tableSide) {
  // Blue is the fastest axis and red the slowest, three bytes a node, so side 5 makes 21 × 125 × 3
  // = 7875 bytes. Table 10 has factor 1 and adds 2.5 to green and 5 to blue; red gets no tint.
  std::vector<std::uint8_t> tables;
  for (int k = 0; k < cameraRawVignetteTableCount; ++k)
    for (int r = 0; r < side; ++r)
      for (int g = 0; g < side; ++g)
        for (int b = 0; b < side; ++b) {
          const double f = 0.5 + k / 20.0;
          const int rgb[3] = {r, g, b};
          for (int c = 0; c < 3; ++c)
            tables.push_back(std::uint8_t(
                std::min(255.0, std::round(rgb[c] * 255.0 / (side - 1) * f + c * k / 4.0))));
        }
  return tables;
}

// When low exceeds high the range runs through 360 and a hue need meet just one bound: 300 to 150
// holds 340 and 20, but not 200.
bool inRangeRule(double hue, double low, double high) {
  return low <= high ? (low <= hue && hue <= high) : (hue >= low || hue <= high);
}

/// The steps as written: distortion by the lens kernel on a copy, then
/// chromatic aberration, fringes and vignette, each over the whole picture.
void opticsRule(StagePicture& pic, const CameraRawOpticsParameters& s, const std::uint8_t* tables,
                int side = tableSide) {
  const int w = pic.width, h = pic.height;
  const std::size_t tableBytes = std::size_t(side) * side * side * 3;
  if (s.distortion != 0) {
    // The lens kernel reads one buffer and writes another, so its source must be a copy of the
    // picture being overwritten.
    const StagePicture copy = pic;
    correctLensDistortion(copy.bytes.data(), pic.bytes.data(), w, h, pic.rowBytes, s.distortion);
  }
  const double rmax = std::hypot(w / 2.0, h / 2.0);
  if (s.removeChromaticAberration) {
    // Red comes from columns to the left, which would already hold shifted values if they were
    // read from pic itself.
    const StagePicture copy = pic;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = pic.at(x, y);
        if (p[3] == 0)
          continue;
        const double r = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
        // Grows with the square of the distance from the centre: 1.125 pixels at rmax, 0.28
        // halfway out. Columns are rounded, so a shift below half a pixel moves nothing.
        const double shift = (r / rmax) * (r / rmax * 0.45) * 2.5;
        auto column = [&](double v) { return int(std::clamp(std::round(v), 0.0, w - 1.0)); };
        const std::uint8_t* from = copy.at(column(x - shift), y);
        const std::uint8_t* to = copy.at(column(x + shift), y);
        // A sample is divided by its own alpha but stored with this pixel's. A transparent
        // neighbour is divided by 1 instead of 0, so a left-over red of 9 is capped at 1.
        const double red = std::min(from[0] / std::max(double(from[3]), 1.0), 1.0);
        const double blue = std::min(to[2] / std::max(double(to[3]), 1.0), 1.0);
        const double green = std::min(p[1] / double(p[3]), 1.0);
        p[0] = storeOf(red, p[3]);
        p[1] = storeOf(green, p[3]);
        p[2] = storeOf(blue, p[3]);
      }
  }
  // A profile vignetting of 100 counts as an amount of 35 and is added to the manual one, so the
  // two can cancel out.
  const double v = (s.enableLensProfile ? 35 * s.profileVignetting / 100 : 0) + s.vignetteAmount;
  if (s.purpleAmount == 0 && s.greenAmount == 0 && v == 0)
    return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = pic.at(x, y);
      if (p[3] == 0)
        continue;
      double c[3];
      straightOf(p, c);
      const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
      const double d = mx - mn;
      // Greys have no hue, and d = 0 would divide by zero. They skip the fringe step but still get
      // the vignette.
      if (d >= 1e-6) {
        // fmod keeps the sign, so reds leaning to blue come out negative: (1, 0, 0.5) gives −0.5,
        // that is −30 degrees, and then 330.
        double hue = mx == c[0]   ? std::fmod((c[1] - c[2]) / d, 6.0)
                     : mx == c[1] ? (c[2] - c[0]) / d + 2
                                  : (c[0] - c[1]) / d + 4;
        hue *= 60;
        if (hue < 0)
          hue += 360;
        double b = 0;
        if (s.purpleAmount > 0 && inRangeRule(hue, s.purpleHueLow, s.purpleHueHigh))
          b = s.purpleAmount / 100;
        // Where both ranges hold the hue, the stronger amount wins; the two are not added.
        if (s.greenAmount > 0 && inRangeRule(hue, s.greenHueLow, s.greenHueHigh))
          b = std::max(b, s.greenAmount / 100);
        if (b > 0) {
          // The pull toward luma grows with saturation: b = 0.8 and d / mx = 0.5 shrink the
          // distance from luma to 0.6 of what it was.
          const double f = 1 - b * d / mx;
          const double luma = lumaOf(c);
          for (double& ch : c)
            ch = clampUnit(luma + (ch - luma) * f);
        }
      }
      if (v != 0 && tables) {
        const double r = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
        // A midpoint of 50 leaves the relative radius alone, 30 stretches it by 1.2 and 80 shrinks
        // it to 0.7, which moves the falloff inward or outward.
        const double base = (1 + (50 - s.vignetteMidpoint) / 100) * r / rmax;
        // The sign is split off because a negative number to a fractional power is NaN. An amount
        // of −100 gives g = −1.98, and at base 1 q is (5 − 1.98) × 2 = 6.04: table 6 with 4 % of
        // table 7.
        const double g = 1.98 * (v > 0 ? 1 : -1) * std::pow(std::fabs(v) / 100, 1.15);
        const double q = std::clamp((g * std::pow(base, 4.3) + 5) * 2, 0.0, 20.0);
        // At q = 20 the pair is 19 and 20 with t = 1, so k + 1 stays within the 21 tables.
        const int k = q >= 20 ? 19 : int(q);
        const double t = q - k;
        double first[3], second[3];
        // By now c holds the defringed colour, so swapping the two steps would change the result.
        latticeAt(tables + k * tableBytes, side, c, 255.0, first);
        latticeAt(tables + (k + 1) * tableBytes, side, c, 255.0, second);
        for (int i = 0; i < 3; ++i)
          c[i] = clampUnit((1 - t) * first[i] + t * second[i]);
      }
      for (int k = 0; k < 3; ++k)
        p[k] = storeOf(c[k], p[3]);
    }
}

void runOptics(StagePicture& pic, const CameraRawOpticsParameters& s,
               const std::vector<std::uint8_t>* tables, int side = tableSide) {
  applyCameraRawOptics(pic.bytes.data(), pic.width, pic.height, pic.rowBytes, s,
                       tables ? tables->data() : nullptr, tables ? tables->size() : 0, side);
}

} // namespace

TEST(CameraRawOpticsTest, StageFollowsItsRule) {
  const std::vector<std::uint8_t> tables = vignetteTables();
  // Tables too large to be turned into doubles are read as bytes.
  constexpr int largeSide = 24;
  const std::vector<std::uint8_t> largeTables = vignetteTables(largeSide);
  struct Case {
    const char* name;
    CameraRawOpticsParameters s;
    bool withTables;
    int side = tableSide;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, bool withTables, auto change, int side = tableSide) {
    CameraRawOpticsParameters s;
    change(s);
    cases.push_back({name, s, withTables, side});
  };
  add("chromatic aberration", true, [](auto& s) { s.removeChromaticAberration = true; });
  add("purple fringe", true,
      [](auto& s) { s.purpleAmount = 80, s.purpleHueLow = 260, s.purpleHueHigh = 320; });
  // The ranges overlap from 100 to 150 degrees, where green's 60 must win over purple's 30.
  add("green fringe wrapping", true, [](auto& s) {
    s.greenAmount = 60, s.greenHueLow = 300, s.greenHueHigh = 150;
    s.purpleAmount = 30, s.purpleHueLow = 100, s.purpleHueHigh = 200;
  });
  add("purple fringe wrapping", true,
      [](auto& s) { s.purpleAmount = 100, s.purpleHueLow = 200, s.purpleHueHigh = 40; });
  add("darkening vignette", true, [](auto& s) { s.vignetteAmount = -70, s.vignetteMidpoint = 30; });
  add("brightening vignette", true, [](auto& s) { s.vignetteAmount = 100; });
  add("profile vignetting", true, [](auto& s) {
    s.enableLensProfile = true, s.profileVignetting = 100, s.vignetteMidpoint = 80;
  });
  // The vignette amount has no tables to read here, so only the fringe step may change colours.
  add("no tables", false, [](auto& s) {
    s.vignetteAmount = 50, s.purpleAmount = 50, s.purpleHueLow = 200, s.purpleHueHigh = 330;
  });
  add("everything", true, [](auto& s) {
    s.removeChromaticAberration = true, s.purpleAmount = 50, s.purpleHueLow = 200,
    s.purpleHueHigh = 330, s.vignetteAmount = -40;
  });
  add("distortion, then fringes and vignette", true, [](auto& s) {
    s.distortion = 0.35, s.purpleAmount = 20, s.purpleHueLow = 270, s.purpleHueHigh = 310,
    s.enableLensProfile = true, s.profileVignetting = 100, s.vignetteMidpoint = 50;
  });
  add("distortion, then everything", true, [](auto& s) {
    s.distortion = -0.2, s.removeChromaticAberration = true, s.greenAmount = 40, s.greenHueLow = 60,
    s.greenHueHigh = 120, s.vignetteAmount = 60;
  });
  add("distortion, then aberration", true,
      [](auto& s) { s.distortion = 0.3, s.removeChromaticAberration = true; });
  add(
      "vignette from large tables", true,
      [](auto& s) {
        s.removeChromaticAberration = true, s.purpleAmount = 50, s.purpleHueLow = 200,
        s.purpleHueHigh = 330, s.vignetteAmount = -80, s.vignetteMidpoint = 20;
      },
      largeSide);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any side other than tableSide means the large set; a third size would need its own vector
    // here.
    const std::vector<std::uint8_t>& given = c.side == tableSide ? tables : largeTables;
    // Widths across several steps of 64 pixels and odd heights, whose
    // middle row is its own mirror.
    for (int height : {12, 13, 70})
      for (int width : {37, 36, 150}) {
        StagePicture picture = mixedPicture(width, height, 13);
        // Transparent pixels keep whatever they hold.
        picture.set(1, 1, 9, 8, 7, 0);
        StagePicture expected = picture;
        opticsRule(expected, c.s, c.withTables ? given.data() : nullptr, c.side);
        runOptics(picture, c.s, c.withTables ? &given : nullptr, c.side);
        EXPECT_EQ(differingBytes(picture, expected), 0) << width << " × " << height;
      }
  }
}

// Only distortion is set, so the in-place result must equal a direct call from one buffer into
// another. That call uses one stride for both, so the two pictures must share a row length.
TEST(CameraRawOpticsTest, DistortionIsTheLensKernelOnACopy) {
  StagePicture picture = mixedPicture(33, 21, 5);
  StagePicture expected(33, 21);
  correctLensDistortion(picture.bytes.data(), expected.bytes.data(), 33, 21, picture.rowBytes, 0.2);
  CameraRawOpticsParameters s;
  s.distortion = 0.2;
  runOptics(picture, s, nullptr);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 33; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(picture.at(x, y)[k], expected.at(x, y)[k]) << x << "," << y;
}

TEST(CameraRawOpticsTest, AberrationMovesRedAndBlueApartTowardTheCorners) {
  StagePicture picture(60, 40);
  // Red climbs and blue falls by 4 levels a column, so a value tells which column it came from.
  // Column 59 gives 236 and 19, still within a byte.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      picture.set(x, y, x * 4, 128, 255 - x * 4, 255);
  CameraRawOpticsParameters s;
  s.removeChromaticAberration = true;
  runOptics(picture, s, nullptr);
  // Next to the top-left corner the shift is about one pixel: red from the
  // column before, blue from the one after.
  EXPECT_EQ(picture.at(1, 0)[0], 0 * 4);
  // Here r is 34.5 and rmax 36.1, a shift of 1.03: 1 − 1.03 rounds to column 0 and 1 + 1.03 to
  // column 2.
  EXPECT_EQ(picture.at(1, 0)[2], 255 - 2 * 4);
  EXPECT_EQ(picture.at(1, 0)[1], 128);
  // At the centre nothing moves.
  EXPECT_EQ(picture.at(30, 20)[0], 30 * 4);
  EXPECT_EQ(picture.at(30, 20)[2], 255 - 30 * 4);
}

TEST(CameraRawOpticsTest, HueRangesWrapThroughZero) {
  struct Case {
    double hue, low, high;
    bool inside;
  };
  const Case cases[] = {{340, 330, 30, true}, {10, 330, 30, true},   {180, 330, 30, false},
                        {30, 330, 30, true},  {200, 100, 250, true}, {99, 100, 250, false}};
  for (const Case& c : cases)
    EXPECT_EQ(hueInRange(c.hue, c.low, c.high), c.inside)
        << c.hue << " in " << c.low << "…" << c.high;
}

TEST(CameraRawOpticsTest, GreysAreNeverDefringedAndTheCentreUsesTheMiddleTable) {
  const std::vector<std::uint8_t> tables = vignetteTables();
  StagePicture picture(3, 3);
  picture.fill(128, 128, 128, 255);
  CameraRawOpticsParameters s;
  // The range takes in every hue at full strength, so a division by the zero spread of a grey
  // would show.
  s.purpleAmount = 100, s.purpleHueLow = 0, s.purpleHueHigh = 360;
  const StagePicture before = picture;
  runOptics(picture, s, &tables);
  EXPECT_EQ(differingBytes(picture, before), 0);
  // The centre pixel of a 1 × 1 picture sits at base 0: position 10 exactly,
  // table 10 (a factor of 1 with its tint), whatever the amount.
  for (double amount : {-100.0, 35.0}) {
    StagePicture one(1, 1);
    one.set(0, 0, 128, 128, 128, 255);
    CameraRawOpticsParameters v;
    v.vignetteAmount = amount;
    runOptics(one, v, &tables);
    EXPECT_EQ(one.at(0, 0)[0], 128);
    // The target of 130.5 lies between two bytes, and the tolerance takes either 130 or 131.
    EXPECT_NEAR(one.at(0, 0)[1], 128 + 2.5, 0.51);
    EXPECT_NEAR(one.at(0, 0)[2], 128 + 5, 0.51);
  }
  // Toward the corners a darkening amount picks tables below 10.
  StagePicture wide(40, 40);
  wide.fill(200, 200, 200, 255);
  CameraRawOpticsParameters dark;
  dark.vignetteAmount = -100;
  runOptics(wide, dark, &tables);
  // Red has no tint, so 200 falls under 150 only with a factor below 0.75, which means a table
  // position below 5.
  EXPECT_LT(wide.at(0, 0)[0], 150);
}

TEST(CameraRawOpticsTest, ShortTablesAreRefusedBeforeAnyChange) {
  std::vector<std::uint8_t> tables = vignetteTables();
  tables.pop_back();
  StagePicture picture = mixedPicture(9, 9);
  const StagePicture before = picture;
  CameraRawOpticsParameters s;
  // Distortion is the first step, so a table check made only at the vignette would throw after the
  // picture had changed.
  s.distortion = 0.3;
  s.vignetteAmount = 50;
  EXPECT_THROW(runOptics(picture, s, &tables), KernelError);
  EXPECT_EQ(differingBytes(picture, before), 0);
  const std::vector<std::uint8_t> full = vignetteTables();
  EXPECT_THROW(applyCameraRawOptics(picture.bytes.data(), 9, 9, picture.rowBytes, s, full.data(),
                                    full.size(), 1),
               KernelError);
  EXPECT_EQ(differingBytes(picture, before), 0);
  // Nothing to do changes nothing.
  runOptics(picture, CameraRawOpticsParameters{}, &full);
  EXPECT_EQ(differingBytes(picture, before), 0);
}
