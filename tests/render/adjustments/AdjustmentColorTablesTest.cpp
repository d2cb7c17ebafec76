/*
 * Checks the lookup tables that stand in for colour adjustments against the adjustments computed
 * directly. Two shapes of table are covered: colour cubes with 33 steps per side, and per-channel
 * tables for curves, levels and exposure. A typical test builds a settings value, asks for its
 * table or applier, then reads entries at known inputs or runs pixels through and measures the
 * distance to the expected colours. Cubes come from a cache shared by the whole process, so the
 * cache test empties it first and compares counts of computed cubes as differences.
 */
#include "render/adjustments/AdjustmentColorTables.h"

#include "kernels/adjust/ColorTableLookup.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/adjustments/LevelsSettings.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/adjustments/ColorAdjustments.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

LayerAdjustment ofKind(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  return adjustment;
}

/// The colour adjustments deep pixels take through the cube, with settings
/// that bend every channel.
std::vector<std::pair<const char*, LayerAdjustment>> colourAdjustments() {
  std::vector<std::pair<const char*, LayerAdjustment>> list;
  LayerAdjustment gradient = ofKind(AdjustmentKind::gradientMap);
  gradient.gradientMapSettings = GradientMapSettings{{0.1, 0.0, 0.4}, {1.0, 0.9, 0.3}, false};
  list.emplace_back("gradient map", gradient);
  LayerAdjustment mix = ofKind(AdjustmentKind::blackWhite);
  mix.blackWhiteSettings = BlackWhiteSettings{};
  mix.blackWhiteSettings->tint = true;
  mix.blackWhiteSettings->tintSaturation = 40;
  list.emplace_back("black & white", mix);
  LayerAdjustment balance = ofKind(AdjustmentKind::colorBalance);
  balance.colorBalanceSettings = ColorBalanceSettings{};
  balance.colorBalanceSettings->shadowCyanRed = 40;
  balance.colorBalanceSettings->midMagentaGreen = -30;
  balance.colorBalanceSettings->highlightYellowBlue = 25;
  list.emplace_back("color balance", balance);
  return list;
}

std::uint8_t latticeLevel(int k) {
  // Spreads the 33 lattice steps over 0 to 255: step 1 is 7.97 and becomes 8, step 16 is 127.5 and
  // rounds away from zero to 128, step 32 is exactly 255.
  return std::uint8_t(std::lround(k * 255.0 / 32));
}

} // namespace

// The cube is compared with the 8-bit adjustment itself, run on a single opaque pixel at the
// lattice point's rounded level. Equality is exact, so the stored floats have to be 8-bit results
// divided by 255, not results of a finer computation.
TEST(AdjustmentColorTablesTest, CubeHoldsTheAdjustmentAtEveryLatticePoint) {
  for (const auto& [name, adjustment] : colourAdjustments()) {
    SCOPED_TRACE(name);
    const auto cube = adjustmentCubeData(adjustment);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->size(), adjustmentCubeFloats);
    for (int b = 0; b < 33; b += 4)
      for (int g = 0; g < 33; g += 3)
        for (int r = 0; r < 33; ++r) {
          std::uint8_t pixel[4] = {latticeLevel(r), latticeLevel(g), latticeLevel(b), 255};
          ASSERT_TRUE(applyColorAdjustment(adjustment, pixel, 4, 1, 1));
          // Red runs fastest, then green, then blue, with four floats per entry. For r 1, g 3, b 4
          // the entry is (4 · 33 + 3) · 33 + 1 = 4456 and its first float has index 17824.
          const float* entry = cube->data() + 4 * ((b * 33 + g) * 33 + r);
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(entry[k], float(pixel[k]) / 255.0f) << r << " " << g << " " << b;
          ASSERT_EQ(entry[3], 1.0f);
        }
  }
}

// Random colours mostly fall between lattice points, so this measures the interpolation error that
// the lattice test can't see.
TEST(AdjustmentColorTablesTest, CubeAgreesWithTheAdjustmentOnRandomPixels) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  constexpr int count = 4000;
  std::vector<std::uint8_t> pixels(count * 4);
  for (int i = 0; i < count; ++i) {
    const int a = i % 5 == 0 ? byte(random) : 255;
    // Premultiplied colour may not exceed alpha, so the random byte is capped: 200 drawn at alpha
    // 90 becomes 90.
    for (int k = 0; k < 3; ++k)
      pixels[std::size_t(4 * i + k)] = std::uint8_t(std::min(byte(random), a));
    pixels[std::size_t(4 * i + 3)] = std::uint8_t(a);
  }
  for (const auto& [name, adjustment] : colourAdjustments()) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> direct = pixels, looked = pixels;
    ASSERT_TRUE(applyColorAdjustment(adjustment, direct.data(), direct.size(), count, 1));
    const auto cube = adjustmentCubeData(adjustment);
    ASSERT_TRUE(cube);
    applyColorCubeTable(ResampleLayout::rgba8, looked.data(), looked.size(), count, 1, cube->data(),
                        33, false);
    int worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const int difference = std::abs(int(direct[i]) - int(looked[i]));
      // Below alpha 16 one level of straight colour is several levels of error.
      if (pixels[i - i % 4 + 3] >= 16)
        worst = std::max(worst, difference);
      // The mean takes in every byte, including alpha and the pixels of low alpha left out of the
      // worst case: over 16000 bytes the sum has to stay below 9600.
      total += difference;
    }
    // The lattice spacing is 8 levels: smooth adjustments are followed within
    // a few levels, the mean well below one.
    EXPECT_LE(worst, 6);
    EXPECT_LT(total / double(pixels.size()), 0.6);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
      ASSERT_EQ(looked[i], pixels[i]);
  }
}

TEST(AdjustmentColorTablesTest, IdentityCubeAndAbsentCubes) {
  LayerAdjustment neutral = ofKind(AdjustmentKind::colorBalance);
  const auto cube = adjustmentCubeData(neutral);
  ASSERT_TRUE(cube);
  // Step 16 on all three axes is the middle of the cube, entry 17968 of 35937. It holds 128 / 255
  // and not 0.5, because the lattice levels are rounded to whole bytes first.
  const float* middle = cube->data() + 4 * ((16 * 33 + 16) * 33 + 16);
  EXPECT_EQ(middle[0], 128.0f / 255.0f);
  EXPECT_EQ(middle[2], 128.0f / 255.0f);
  // Only gradient map, black & white and colour balance have a cube: the
  // other colour kinds have exact tables, and refused settings give none.
  for (AdjustmentKind kind :
       {AdjustmentKind::curves, AdjustmentKind::exposure, AdjustmentKind::levels,
        AdjustmentKind::invert, AdjustmentKind::grain, AdjustmentKind::gaussianBlur}) {
    SCOPED_TRACE(adjustmentKindTitle(kind).toStdString());
    EXPECT_FALSE(adjustmentCubeData(ofKind(kind)));
  }
  LayerAdjustment broken = ofKind(AdjustmentKind::blackWhite);
  broken.blackWhiteSettings = BlackWhiteSettings{};
  broken.blackWhiteSettings->reds = 301;
  EXPECT_FALSE(adjustmentCubeData(broken));
}

namespace {

/// A curve that rises from black to white over eight input levels, between
/// two lattice points of a 33³ cube.
Curve steepCurve() {
  // The ramp climbs about 32 output levels per input level, so a table that is off by a small
  // fraction of an input level already gives a different byte.
  return {{0, 0}, {124, 0}, {132, 255}, {255, 255}};
}

/// Curves settings with `master` and `red` in place of the neutral curves.
LayerAdjustment curvesOf(Curve master, Curve red = {{0, 0}, {255, 255}}) {
  LayerAdjustment adjustment = ofKind(AdjustmentKind::curves);
  CurvesSettings settings;
  settings.channels[0] = std::move(master);
  settings.channels[1] = std::move(red);
  adjustment.curves = settings;
  return adjustment;
}

/// The level the per-channel rule gives input `level` of channel `k`: the
/// channel's own curve, then the master curve, kept as a single-precision
/// fraction of 255 and stored to the nearest level.
int curvesRuleLevel(const CurvesSettings& settings, std::size_t k, int level) {
  // Channel k uses curve k + 1, since slot 0 belongs to the master. The result goes unrounded into
  // the master curve; rounding it here would shift the output by many levels where that curve is
  // steep.
  const double own = CurvesSettings::evaluate(settings.channels, k + 1, level);
  const float entry = float(CurvesSettings::evaluate(settings.channels, 0, own) / 255);
  // Adding a half and truncating rounds to nearest: an entry of 0.5 gives 127.5 + 0.5 = 128. An
  // entry of 1 is capped at 255.
  return int(std::min(entry * 255.0f + 0.5f, 255.0f));
}

} // namespace

// The curves applier is run at 8 and at 16 bits and compared with the rule worked out level by
// level. A coarse cube would blur the steep cases, so an exact match needs a table entry for every
// level.
TEST(AdjustmentColorTablesTest, CurvesLayersFollowThePerChannelTables) {
  const struct {
    const char* name;
    LayerAdjustment adjustment;
  } cases[] = {
      {"steep master", curvesOf(steepCurve())},
      {"smooth master", curvesOf({{0, 0}, {128, 192}, {255, 255}})},
      {"red then master", curvesOf({{0, 0}, {64, 100}, {255, 255}}, steepCurve())},
      {"peak and trough", curvesOf({{0, 0}, {100, 200}, {200, 50}, {255, 255}})},
  };
  // Every level on each channel, opaque: red rises, green falls, blue
  // stays at a middle grey.
  constexpr int count = 256;
  std::vector<std::uint8_t> source(count * 4);
  for (int i = 0; i < count; ++i) {
    source[std::size_t(4 * i)] = std::uint8_t(i);
    source[std::size_t(4 * i + 1)] = std::uint8_t(255 - i);
    source[std::size_t(4 * i + 2)] = 128;
    source[std::size_t(4 * i + 3)] = 255;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurvesSettings& settings = *c.adjustment.curves;
    std::vector<std::uint8_t> pixels = source;
    adjustmentApplier(AdjustmentKind::curves)(c.adjustment, AdjustmentFrame{},
                                              ResampleLayout::rgba8, pixels.data(), pixels.size(),
                                              count, 1);
    int worst = 0;
    for (int i = 0; i < count; ++i)
      for (std::size_t k = 0; k < 3; ++k)
        worst =
            std::max(worst, std::abs(int(pixels[4 * std::size_t(i) + k]) -
                                     curvesRuleLevel(settings, k, source[4 * std::size_t(i) + k])));
    EXPECT_EQ(worst, 0) << "levels off the rule";

    // 16-bit pixels on the same levels read the same entries.
    QImage deep(count, 1, QImage::Format_RGBA64_Premultiplied);
    for (int i = 0; i < count; ++i) {
      auto* p = reinterpret_cast<std::uint16_t*>(deep.scanLine(0)) + 4 * i;
      // Multiplying by 257 puts a byte exactly on its 16-bit level: 255 becomes 65535 and 128
      // becomes 32896, which is 128 / 255 of full scale. The expected values can then start from
      // the same whole levels.
      for (std::size_t k = 0; k < 4; ++k)
        p[k] = std::uint16_t(source[4 * std::size_t(i) + k] * 257);
    }
    adjustmentApplier(AdjustmentKind::curves)(c.adjustment, AdjustmentFrame{},
                                              ResampleLayout::rgba16, deep.bits(),
                                              std::size_t(deep.bytesPerLine()), count, 1);
    double worstDeep = 0;
    for (int i = 0; i < count; ++i) {
      const auto* p = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(0)) + 4 * i;
      for (std::size_t k = 0; k < 3; ++k) {
        const int level = source[4 * std::size_t(i) + k];
        const double own = CurvesSettings::evaluate(settings.channels, k + 1, level);
        const double expected = CurvesSettings::evaluate(settings.channels, 0, own) / 255;
        // The error is expressed in 8-bit levels, so the limit of 0.01 equals about 2.6 of the
        // 65535 steps.
        worstDeep = std::max(worstDeep, std::abs(p[k] / 65535.0 - expected) * 255);
      }
    }
    EXPECT_LT(worstDeep, 0.01) << "levels off the rule at 16 bits";
  }
}

// The steps depend on one another: 16 inserts fill the cache, a hit touches the oldest entry, and
// the 17th insert then shows whether that hit changed the order.
TEST(AdjustmentColorTablesTest, CacheKeepsSixteenNewestAndDoesNotReorderHits) {
  clearAdjustmentCubeCache();
  const auto balanceOf = [](int i) {
    LayerAdjustment a = ofKind(AdjustmentKind::colorBalance);
    a.colorBalanceSettings = ColorBalanceSettings{};
    a.colorBalanceSettings->midCyanRed = i;
    return a;
  };
  for (int i = 0; i < 16; ++i)
    adjustmentCubeData(balanceOf(i));
  EXPECT_EQ(adjustmentCubeCacheCount(), 16);
  const std::uint64_t computed = adjustmentCubesComputed();
  // The handle is kept so the old cube outlives its eviction; its address then can't be reused,
  // which gives the pointer comparison below its meaning.
  const auto first = adjustmentCubeData(balanceOf(0)); // a hit, not moved to the front
  EXPECT_EQ(adjustmentCubesComputed(), computed);
  adjustmentCubeData(balanceOf(16)); // the 17th evicts the oldest: shift 0
  EXPECT_EQ(adjustmentCubeCacheCount(), 16);
  EXPECT_EQ(adjustmentCubesComputed(), computed + 1);
  // If the earlier hit had moved shift 0 to the front, shift 1 would have been evicted in its
  // place and this call would compute a cube.
  adjustmentCubeData(balanceOf(1)); // still cached
  EXPECT_EQ(adjustmentCubesComputed(), computed + 1);
  const auto again = adjustmentCubeData(balanceOf(0)); // computed again
  EXPECT_EQ(adjustmentCubesComputed(), computed + 2);
  EXPECT_NE(first.get(), again.get());
  EXPECT_EQ(*first, *again);
  // Equality is of the whole value: an absent setting differs from its default.
  LayerAdjustment absent = ofKind(AdjustmentKind::gradientMap);
  LayerAdjustment explicitDefault = absent;
  explicitDefault.gradientMapSettings = GradientMapSettings{};
  // Caches the cube of the absent setting first, so that the next call would be a hit if the two
  // values were treated as equal.
  adjustmentCubeData(absent);
  const std::uint64_t before = adjustmentCubesComputed();
  adjustmentCubeData(explicitDefault);
  EXPECT_EQ(adjustmentCubesComputed(), before + 1);
}

TEST(AdjustmentColorTablesTest, ExposureTableWorksInLinearLightUpToSixteen) {
  const std::vector<float> one = exposureCurvesTable(ExposureSettings{1, 0, 1});
  ASSERT_EQ(one.size(), std::size_t(8192 * 3));
  // Input 0.5 lies between entries; read it as the kernel does.
  QImage image = halfFloatImage(1, 1, [](int, int) { return PixelF{0.5f, 0.5f, 0.5f, 1.0f}; });
  // Input 0.5 sits at 0.5 / 16 · 8191 = 255.97, between entries 255 and 256. In linear light it is
  // 0.214, exposure 1 doubles it to 0.428, and encoding again gives 0.686.
  applyCurvesTable(ResampleLayout::rgbaHalf, image.bits(), std::size_t(image.bytesPerLine()), 1, 1,
                   one.data(), 8192, 16, false);
  EXPECT_NEAR(pixelF(image, 0, 0)[0], 0.686, 0.002);
  EXPECT_EQ(one[3 * 100], one[3 * 100 + 1]);
  // Exposure 25 is treated as 20; NaN as 0.
  EXPECT_EQ(exposureCurvesTable(ExposureSettings{25, 0, 1}),
            exposureCurvesTable(ExposureSettings{20, 0, 1}));
  // NaN does not equal itself, so this equality also proves that no NaN got into the table.
  EXPECT_EQ(exposureCurvesTable(ExposureSettings{NAN, 0, 1}),
            exposureCurvesTable(ExposureSettings{0, 0, 1}));
  // An extended input of 4 keeps its brightness at exposure 0.
  const std::vector<float> identity = exposureCurvesTable(ExposureSettings{});
  // 4 / 16 · 8191 is 2047.75, so entry 2048 is read; its own input is 4.0005, well inside the
  // tolerance.
  EXPECT_NEAR(identity[3 * std::size_t(std::lround(4.0 / 16 * 8191))], 4.0, 0.01);
}

TEST(AdjustmentColorTablesTest, LevelsTableChainsChannelThenMaster) {
  LevelsSettings levels;
  levels.ranges[1].gamma = 2; // red
  const std::vector<float> table = levelsCurvesTable(levels);
  ASSERT_EQ(table.size(), std::size_t(1024 * 3));
  // 64 / 255 · 1023 is 256.75, so entry 257 is used, and the expected values start from 257 / 1023
  // and not from 64 / 255.
  const std::size_t at64 = std::size_t(std::lround(64 / 255.0 * 1023));
  // Gamma 2 means the power 1 / 2: the square root of 257 / 1023 is 0.501, or level 127.8. Green,
  // the next float, stays linear.
  EXPECT_NEAR(table[3 * at64] * 255, 255 * std::sqrt(at64 / 1023.0), 1e-3);
  EXPECT_NEAR(table[3 * at64 + 1], at64 / 1023.0, 1e-6);
  // A master range of black 255 and white 255 is clamped to 254 … 255 first.
  LevelsSettings degenerate;
  degenerate.ranges[0].black = 255;
  degenerate.ranges[0].white = 255;
  // With black equal to white the input range would have no width, and dividing by it would put
  // infinities or NaN in the table.
  for (float v : levelsCurvesTable(degenerate))
    ASSERT_TRUE(std::isfinite(v));
  // Output black 255 and white 0 on the master range inverts.
  LevelsSettings inverted;
  inverted.ranges[0].outputBlack = 255;
  inverted.ranges[0].outputWhite = 0;
  const std::vector<float> flipped = levelsCurvesTable(inverted);
  EXPECT_FLOAT_EQ(flipped[0], 1.0f);
  EXPECT_FLOAT_EQ(flipped[3 * 1023 + 2], 0.0f);
}

// A colour above 1 lies outside the cube, so it is scaled down, looked up and scaled back. The
// first pixel is four times the second and its largest channel is 4, so both read the cube at (1,
// 0.5, 0.25).
TEST(AdjustmentColorTablesTest, ExtendedColoursAreAdjustedNormalisedAndScaledBack) {
  LayerAdjustment balance = ofKind(AdjustmentKind::colorBalance);
  balance.colorBalanceSettings = ColorBalanceSettings{};
  balance.colorBalanceSettings->midCyanRed = 40;
  const auto cube = adjustmentCubeData(balance);
  ASSERT_TRUE(cube);
  QImage extended = halfFloatImage(2, 1, [](int x, int) {
    return x == 0 ? PixelF{4, 2, 1, 1} : PixelF{1, 0.5f, 0.25f, 1};
  });
  applyColorCubeTable(ResampleLayout::rgbaHalf, extended.bits(),
                      std::size_t(extended.bytesPerLine()), 2, 1, cube->data(), 33, true);
  const PixelF big = pixelF(extended, 0, 0), unit = pixelF(extended, 1, 0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(big[std::size_t(k)], 4 * unit[std::size_t(k)], 0.01) << k;
  EXPECT_EQ(big[3], 1.0f);
  // Within 0 … 1 the split changes nothing: same as an 8-bit-range lookup.
  QImage plain = halfFloatImage(1, 1, [](int, int) { return PixelF{1, 0.5f, 0.25f, 1}; });
  applyColorCubeTable(ResampleLayout::rgbaHalf, plain.bits(), std::size_t(plain.bytesPerLine()), 1,
                      1, cube->data(), 33, false);
  EXPECT_EQ(pixelF(plain, 0, 0), unit);
}

// This cube is computed at exact lattice fractions, so step 16 is 0.5 here and not 128 / 255 as in
// the other cubes. The entries are therefore compared with the floating-point adjustment, not with
// an 8-bit one.
TEST(AdjustmentColorTablesTest, HueSaturationCubeFollowsTheDirectAdjustment) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::master] = {25, 20, -10};
  settings.adjustments[ColorRange::blues] = {-30, 40, 10};
  settings.bands[ColorRange::blues] = {190, 215, 260, 290};
  LayerAdjustment hsv = ofKind(AdjustmentKind::hsv);
  hsv.hsvSettings = settings;
  const auto cube = hueSaturationCubeData(hsv);
  ASSERT_TRUE(cube);
  ASSERT_EQ(cube->size(), adjustmentCubeFloats);
  const std::vector<RangeAdjustment> table = hueSaturationTable(settings);
  for (int b = 0; b < 33; ++b)
    for (int g = 0; g < 33; ++g)
      for (int r = 0; r < 33; ++r) {
        const std::array<double, 3> direct =
            adjustHueSaturation(settings, table, {r / 32.0, g / 32.0, b / 32.0});
        const float* entry = cube->data() + 4 * ((b * 33 + g) * 33 + r);
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(entry[k], float(direct[std::size_t(k)])) << r << " " << g << " " << b;
      }

  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  constexpr int count = 4000;
  std::vector<std::uint8_t> pixels(count * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(byte(random));
  std::vector<std::uint8_t> looked = pixels;
  applyColorCubeTable(ResampleLayout::rgba8, looked.data(), looked.size(), count, 1, cube->data(),
                      33, false);
  int worst = 0;
  double total = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels.data() + 4 * i;
    const std::array<double, 3> direct =
        adjustHueSaturation(settings, table, {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0});
    for (int k = 0; k < 3; ++k) {
      const int difference =
          std::abs(int(std::lround(direct[std::size_t(k)] * 255)) - int(looked[4 * i + k]));
      worst = std::max(worst, difference);
      total += difference;
    }
  }
  // Hue turns bend straight lines of colour, most near the grey axis: the
  // 8-level lattice follows them within a few levels, the mean about one.
  EXPECT_LE(worst, 16);
  EXPECT_LT(total / (3.0 * count), 1.0);

  // Identity and refused settings have no cube; another kind neither.
  EXPECT_FALSE(hueSaturationCubeData(ofKind(AdjustmentKind::hsv)));
  LayerAdjustment beyond = ofKind(AdjustmentKind::hsv);
  beyond.saturation = 150;
  EXPECT_FALSE(hueSaturationCubeData(beyond));
  // A copy of the accepted settings with one NaN, in a band whose adjustment is neutral: the
  // settings are still refused.
  LayerAdjustment nonFinite = hsv;
  nonFinite.hsvSettings->bands[ColorRange::reds].rangeEnd = std::nan("");
  EXPECT_FALSE(hueSaturationCubeData(nonFinite));
  LayerAdjustment curves = hsv;
  curves.kind = AdjustmentKind::curves;
  EXPECT_FALSE(hueSaturationCubeData(curves));
  // Without hsvSettings, the hue, saturation and lightness in the layer's own fields have to act
  // like an edit of the master range.
  LayerAdjustment single = ofKind(AdjustmentKind::hsv);
  single.hue = 25;
  single.saturation = 20;
  single.lightness = -10;
  HueSaturationSettings master = HueSaturationSettings::neutral();
  master.adjustments[ColorRange::master] = {25, 20, -10};
  const auto singleCube = hueSaturationCubeData(single);
  ASSERT_TRUE(singleCube);
  EXPECT_EQ(*singleCube, master.makeColorCube()) << "the single-range form edits master";
}

// Recomputes the exposure formula in double for each of the 256 levels and demands the same byte.
// Levels 0 to 11 fall below zero through the offset and levels from 118 up pass 1, so both limits
// are exercised.
TEST(AdjustmentColorTablesTest, EightBitExposureLayersFollowTheirLevelTable) {
  LayerAdjustment exposure = ofKind(AdjustmentKind::exposure);
  exposure.exposureSettings = ExposureSettings{2.5, -0.02, 0.7};
  std::vector<std::uint8_t> pixels(256 * 4);
  for (std::size_t i = 0; i < 256; ++i)
    pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = std::uint8_t(i),
               pixels[4 * i + 3] = 255;
  adjustmentApplier(AdjustmentKind::exposure)(exposure, AdjustmentFrame{}, ResampleLayout::rgba8,
                                              pixels.data(), pixels.size(), 256, 1);
  for (int i = 0; i < 256; ++i) {
    // Linear light times 2^exposure plus offset, to the power 1 / gamma, back to sRGB.
    const double v = i / 255.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    // The offset pushes dark levels below zero, and a negative base with a fractional exponent
    // gives NaN, so the value is held at 0 first.
    const double x = std::pow(std::max(-0.02 + std::exp2(2.5) * linear, 0.0), 1 / 0.7);
    const double encoded = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    const float entry = float(std::clamp(encoded, 0.0, 1.0));
    ASSERT_EQ(pixels[4 * std::size_t(i)], std::uint8_t(std::min(entry * 255.0f + 0.5f, 255.0f)))
        << "level " << i;
  }
}
