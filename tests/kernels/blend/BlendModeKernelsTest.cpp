/*
 * Checks the blend kernels against slow reference formulas in long double, for 8-bit, 16-bit and
 * half-float pixels. A layout struct says how samples are read, stored and compared;
 * checkAgainstFormulas runs pairs of test pixels through blendRow and through compositeRef, which
 * unpremultiplies, mixes by mode and composites. Further tests pin hand-computed values, compare
 * the kernel's paths with each other and with source-over, and try borders and bad arguments.
 * blendRow writes into the backdrop, so each call needs a fresh copy of it.
 */
#include "kernels/blend/BlendModeKernels.h"
#include "kernels/KernelError.h"
#include "kernels/blend/SourceOver.h"
#include "kernels/deep/HalfFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Mode = BlendKernelMode;
using Real = long double;

// The names stand in the order of the mode enum, since tests index them by the mode's number. They
// serve only for failure messages, so a wrong order would mislabel a failure rather than cause
// one.
constexpr std::array<const char*, blendKernelModeCount> modeNames{
    "normal",     "darken",      "multiply",    "colorBurn",  "linearBurn", "lighten",
    "screen",     "colorDodge",  "linearDodge", "overlay",    "softLight",  "hardLight",
    "vividLight", "linearLight", "pinLight",    "hardMix",    "difference", "exclusion",
    "subtract",   "divide",      "hue",         "saturation", "color",      "luminosity"};

Mode modeAt(int index) {
  return static_cast<Mode>(index);
}

// The formulas as written, on unpremultiplied colours within 0…1.

Real burnRef(Real b, Real s) {
  // The order of the two checks matters: a white backdrop stays white even under a black source,
  // and s = 0 is gone before the division. For b = 0.8 and s = 0.5 the result is 1 − 0.4 = 0.6.
  if (b == 1)
    return 1;
  if (s == 0)
    return 0;
  return 1 - std::min<Real>(1, (1 - b) / s);
}

Real dodgeRef(Real b, Real s) {
  // Mirrors the burn: black stays black even under a white source, so this check comes before the
  // one for s = 1, which in turn guards the division. For b = 0.3 and s = 0.5 the result is 0.6.
  if (b == 0)
    return 0;
  if (s == 1)
    return 1;
  return std::min<Real>(1, b / (1 - s));
}

Real hardLightRef(Real b, Real s) {
  // The lower half multiplies by 2s, the upper half screens with 2s − 1. Both give b at s = 0.5; b
  // = 0.5 and s = 0.75 give t = 0.5 and a result of 0.75.
  if (s <= 0.5L)
    return b * 2 * s;
  const Real t = 2 * s - 1;
  return b + t - b * t;
}

// Mixes one channel, independently of the other two. The extended flag affects linear dodge alone,
// whose sum may then pass 1.
Real separableRef(Mode mode, Real b, Real s, bool extended) {
  switch (mode) {
  case Mode::normal:
    return s;
  case Mode::darken:
    return std::min(b, s);
  case Mode::multiply:
    return b * s;
  case Mode::colorBurn:
    return burnRef(b, s);
  case Mode::linearBurn:
    return std::max<Real>(0, b + s - 1);
  case Mode::lighten:
    return std::max(b, s);
  case Mode::screen:
    return b + s - b * s;
  case Mode::colorDodge:
    return dodgeRef(b, s);
  case Mode::linearDodge:
    return extended ? b + s : std::min<Real>(1, b + s);
  case Mode::overlay:
    // Overlay is hard light with the roles swapped: the backdrop decides between multiply and
    // screen.
    return hardLightRef(s, b);
  case Mode::softLight: {
    if (s <= 0.5L)
      return b - (1 - 2 * s) * b * (1 - b);
    // The polynomial and the square root both give 0.5 at b = 0.25, so the curve has no jump
    // there.
    const Real d = b <= 0.25L ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
  }
  case Mode::hardLight:
    return hardLightRef(b, s);
  case Mode::vividLight:
    // Each half of the source range is stretched to 0…1 before use: s = 0.25 burns with 0.5, s =
    // 0.75 dodges with 0.5.
    return s <= 0.5L ? burnRef(b, 2 * s) : dodgeRef(b, 2 * s - 1);
  case Mode::linearLight:
    return std::clamp<Real>(b + 2 * s - 1, 0, 1);
  case Mode::pinLight:
    return s <= 0.5L ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
  case Mode::hardMix:
    // Sums such as 128/255 + 127/255 must count as 1 despite rounding. The slack is far below one
    // 16-bit step, about 0.000015, so it cannot lift a sum that really falls short.
    return b + s >= 1 - 1e-9L ? 1 : 0;
  case Mode::difference:
    return std::abs(b - s);
  case Mode::exclusion:
    return b + s - 2 * b * s;
  case Mode::subtract:
    return std::max<Real>(0, b - s);
  case Mode::divide:
    // The backdrop is checked first, so black divided by black is black, not white.
    if (b == 0)
      return 0;
    if (s == 0)
      return 1;
    return std::min<Real>(1, b / s);
  default:
    // Reports a mode that belongs in nonSeparableRef instead of letting it pass with a made-up
    // value.
    ADD_FAILURE() << "not separable";
    return 0;
  }
}

using ReferenceRgb = std::array<Real, 3>;

Real lum(const ReferenceRgb& c) {
  // The weights add up to 1, so adding d to all three channels raises the luminosity by exactly d.
  // setLum relies on this.
  return 0.3L * c[0] + 0.59L * c[1] + 0.11L * c[2];
}

ReferenceRgb clipColour(ReferenceRgb c) {
  const Real l = lum(c);
  const Real n = std::min({c[0], c[1], c[2]});
  const Real x = std::max({c[0], c[1], c[2]});
  // Both steps pull the channels towards the luminosity l, which keeps l unchanged while bringing
  // the outlier to the limit. For (1.2, 0.5, 0.5) l is 0.71, and the channels become 1 and about
  // 0.586 twice.
  if (n < 0)
    for (Real& v : c)
      v = l + (v - l) * l / (l - n);
  if (x > 1)
    for (Real& v : c)
      v = l + (v - l) * (1 - l) / (x - l);
  return c;
}

ReferenceRgb setLum(ReferenceRgb c, Real l) {
  const Real d = l - lum(c);
  for (Real& v : c)
    v += d;
  // The shift can push channels out of 0…1, so clipping has to come after it.
  return clipColour(c);
}

Real sat(const ReferenceRgb& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// Sorts the channels and sets the middle one in proportion, as written.
ReferenceRgb setSat(ReferenceRgb c, Real s) {
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] < c[b]; });
  // These are references into c, so the results land in their original channels without undoing
  // the sort.
  Real& lo = c[order[0]];
  Real& mid = c[order[1]];
  Real& hi = c[order[2]];
  if (hi > lo) {
    // The middle value must be computed before hi and lo are overwritten. With channels 0.2, 0.5,
    // 0.8 and s = 0.3 it becomes 0.3 · 0.3 / 0.6 = 0.15, next to 0 and 0.3.
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    // Three equal channels have no hue to scale. They all become 0, which also avoids dividing by
    // zero.
    mid = hi = 0;
  }
  lo = 0;
  return c;
}

// The first colour is the backdrop, the second the source. Hue and saturation fix the saturation
// first and the luminosity last, because setLum may alter the saturation when it clips.
ReferenceRgb nonSeparableRef(Mode mode, const ReferenceRgb& b, const ReferenceRgb& s) {
  switch (mode) {
  case Mode::hue:
    return setLum(setSat(s, sat(b)), lum(b));
  case Mode::saturation:
    return setLum(setSat(b, sat(s)), lum(b));
  case Mode::color:
    return setLum(s, lum(b));
  default:
    // Luminosity lands here: it is color with the two pixels swapped.
    return setLum(b, lum(s));
  }
}

using ReferencePixel = std::array<Real, 4>;

// The composite of source `s` scaled by k over backdrop `b`, unit values.
ReferencePixel compositeRef(Mode mode, const ReferencePixel& s, const ReferencePixel& b, Real k,
                            bool extended) {
  const Real sa = s[3] * k;
  const Real ba = b[3];
  ReferenceRgb cs{}, cb{};
  for (int c = 0; c < 3; ++c) {
    // Unpremultiplies with the unscaled alpha, since k would scale colour and alpha alike and
    // cancel out. Colours above their alpha are capped at 1, and a transparent pixel counts as
    // black.
    cs[c] = s[3] > 0 ? std::min<Real>(1, s[c] / s[3]) : 0;
    cb[c] = ba > 0 ? std::min<Real>(1, b[c] / ba) : 0;
  }
  ReferenceRgb mixed{};
  // Depends on the enum's order: the four modes that mix all channels together must come last,
  // starting with hue.
  const bool nonSeparable = mode >= Mode::hue;
  if (nonSeparable)
    mixed = nonSeparableRef(mode, cb, cs);
  for (int c = 0; c < 3; ++c)
    if (!nonSeparable)
      mixed[c] = separableRef(mode, cb[c], cs[c], extended);
  ReferencePixel out{};
  // Three shares: source where the backdrop is clear, backdrop where the source is clear, and the
  // mixed colour where both cover. Over a transparent backdrop only the first remains, so the mode
  // no longer matters.
  for (int c = 0; c < 3; ++c)
    out[c] = s[c] * k * (1 - ba) + b[c] * (1 - sa) + sa * ba * mixed[c];
  out[3] = sa + ba * (1 - sa);
  return out;
}

// The layouts under test: how a stored sample reads and how an exact result
// is stored.
struct Rgba8 {
  using Sample = std::uint8_t;
  static constexpr ResampleLayout layout = ResampleLayout::rgba8;
  static Sample fromByte(int v) { return Sample(v); }
  static Real read(Sample v) { return Real(v) / 255; }
  // Adding a half before the floor rounds to the nearest level, halves upwards. matches then
  // allows no deviation at all in the integer layouts.
  static Sample store(Real v) { return Sample(std::floor(std::clamp<Real>(v, 0, 1) * 255 + 0.5L)); }
  static bool matches(Sample got, Real exact) { return got == store(exact); }
};

struct Rgba16 {
  using Sample = std::uint16_t;
  static constexpr ResampleLayout layout = ResampleLayout::rgba16;
  // 257 · 255 = 65535, so the 8-bit test pixels keep their exact unit values in 16 bits.
  static Sample fromByte(int v) { return Sample(v * 257); }
  static Real read(Sample v) { return Real(v) / 65535; }
  static Sample store(Real v) {
    return Sample(std::floor(std::clamp<Real>(v, 0, 1) * 65535 + 0.5L));
  }
  static bool matches(Sample got, Real exact) { return got == store(exact); }
};

struct RgbaHalf {
  using Sample = std::uint16_t;
  static constexpr ResampleLayout layout = ResampleLayout::rgbaHalf;
  static Sample fromByte(int v) { return floatToHalf(float(v) / 255.0f); }
  static Real read(Sample v) { return halfToFloat(v); }
  // 65504 is the largest finite half; the clamp keeps larger results from becoming infinite.
  // Negative values are kept, unlike in the integer layouts.
  static Sample store(Real v) { return floatToHalf(float(std::clamp<Real>(v, -65504, 65504))); }
  // Computed in single precision, a half may land one step off the exact
  // result's nearest half (and a zero on a tiny subnormal).
  static bool matches(Sample got, Real exact) {
    const Real nearest = halfToFloat(store(exact));
    // The relative part is one step at a power of two: near 0.5 halves lie 2^-11 apart, and 0.5 ·
    // 2^-10 is the same amount. The constant takes over near 0, where the relative part vanishes.
    return std::abs(Real(halfToFloat(got)) - nearest) <= std::abs(nearest) * 0x1p-10L + 1e-7L;
  }
};

// Premultiplied test pixels as 8-bit values: black, white, mid-greys, two
// colours, half-transparent ones and a transparent one.
constexpr std::array<std::array<int, 4>, 11> testPixels{{
    {0, 0, 0, 255},
    {255, 255, 255, 255},
    {128, 128, 128, 255},
    {127, 127, 127, 255},
    {255, 128, 0, 255},
    {40, 90, 200, 255},
    {128, 128, 128, 128},
    {64, 64, 64, 128},
    {128, 64, 0, 128},
    {20, 45, 100, 128},
    {0, 0, 0, 0},
}};

// Lays the chosen test pixels side by side in the layout's own sample type, four samples each.
template <typename L> std::vector<typename L::Sample> pixelRow(const std::vector<int>& indices) {
  std::vector<typename L::Sample> row;
  for (int i : indices)
    for (int v : testPixels[std::size_t(i)])
      row.push_back(L::fromByte(v));
  return row;
}

template <typename L> ReferencePixel unitPixel(const typename L::Sample* p) {
  return {L::read(p[0]), L::read(p[1]), L::read(p[2]), L::read(p[3])};
}

// Every pair of test pixels in every mode against the formulas, the source
// scaled by `opacity` and the coverage given (or none).
template <typename L> void checkAgainstFormulas(float opacity, bool withCoverage) {
  std::vector<int> sources, backdrops;
  std::vector<std::uint8_t> coverage;
  // One row holds all 121 pairs of the 11 pixels, so a single call covers a mode.
  for (int s = 0; s < int(testPixels.size()); ++s)
    for (int b = 0; b < int(testPixels.size()); ++b) {
      sources.push_back(s);
      backdrops.push_back(b);
      // A fixed pattern that spreads the coverage over 0…255: source 1 on backdrop 2 gets 37 + 202
      // = 239, and the first pair gets 0.
      coverage.push_back(std::uint8_t((s * 37 + b * 101) % 256));
    }
  const int width = int(sources.size());
  const auto source = pixelRow<L>(sources);
  for (int m = 0; m < blendKernelModeCount; ++m) {
    SCOPED_TRACE(modeNames[std::size_t(m)]);
    // Rebuilt for each mode, because blendRow replaces it with the result; original keeps the
    // input for the formula.
    auto backdrop = pixelRow<L>(backdrops);
    const auto original = backdrop;
    blendRow(modeAt(m), L::layout, source.data(), backdrop.data(), width, opacity,
             withCoverage ? coverage.data() : nullptr);
    for (int x = 0; x < width; ++x) {
      // The same float that the kernel receives is widened here, so 0.6f is not confused with an
      // exact 0.6.
      const Real k = Real(opacity) * (withCoverage ? Real(coverage[std::size_t(x)]) / 255 : 1);
      // Only half-float results may leave 0…1, so only that layout asks for the extended formulas.
      const ReferencePixel expected = compositeRef(
          modeAt(m), unitPixel<L>(&source[4 * std::size_t(x)]),
          unitPixel<L>(&original[4 * std::size_t(x)]), k, L::layout == ResampleLayout::rgbaHalf);
      for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE("source " + std::to_string(sources[std::size_t(x)]) + " backdrop " +
                     std::to_string(backdrops[std::size_t(x)]) + " channel " + std::to_string(c));
        const auto got = backdrop[4 * std::size_t(x) + std::size_t(c)];
        EXPECT_TRUE(L::matches(got, expected[std::size_t(c)]))
            << "got " << double(L::read(got)) << ", expected " << double(expected[std::size_t(c)]);
      }
    }
  }
}

} // namespace

TEST(BlendModeKernelsTest, EveryModeFollowsItsFormulaIn8Bit) {
  checkAgainstFormulas<Rgba8>(1.0f, false);
}

TEST(BlendModeKernelsTest, EveryModeFollowsItsFormulaIn16Bit) {
  checkAgainstFormulas<Rgba16>(1.0f, false);
}

TEST(BlendModeKernelsTest, EveryModeFollowsItsFormulaInHalfFloat) {
  checkAgainstFormulas<RgbaHalf>(1.0f, false);
}

TEST(BlendModeKernelsTest, OpacityAndCoverageScaleTheSource) {
  // Opacity alone, coverage alone and both together are tried, so an error in one factor is not
  // hidden by the other.
  checkAgainstFormulas<Rgba8>(0.6f, false);
  checkAgainstFormulas<Rgba8>(1.0f, true);
  checkAgainstFormulas<Rgba16>(0.35f, true);
  checkAgainstFormulas<RgbaHalf>(0.75f, true);
}

TEST(BlendModeKernelsTest, ExactValuesOfChosenPairs) {
  struct Case {
    const char* name;
    Mode mode;
    std::array<std::uint8_t, 4> source, backdrop, expected;
  };
  // Worked by hand, independently of the reference formulas. Linear burn takes 200 + 128 − 255 =
  // 73, while 100 + 128 falls short of 255 and gives 0. White luminosity shifts red to (1.7, 0.7,
  // 0.7), which clipping draws back to l = 1 in all channels.
  const Case cases[] = {
      {"multiply mid-greys: 128·128/255 = 64.25",
       Mode::multiply,
       {128, 128, 128, 255},
       {128, 128, 128, 255},
       {64, 64, 64, 255}},
      {"screen mid-greys: 256 − 64.25",
       Mode::screen,
       {128, 128, 128, 255},
       {128, 128, 128, 255},
       {192, 192, 192, 255}},
      {"half-transparent white multiplied keeps the backdrop",
       Mode::multiply,
       {128, 128, 128, 128},
       {128, 128, 128, 255},
       {128, 128, 128, 255}},
      {"half-transparent white over blue",
       Mode::normal,
       {128, 128, 128, 128},
       {0, 0, 255, 255},
       {128, 128, 255, 255}},
      {"hard mix of 128 and 127 sums to 1",
       Mode::hardMix,
       {128, 128, 128, 255},
       {127, 127, 127, 255},
       {255, 255, 255, 255}},
      {"hard mix of 127 and 127 falls short",
       Mode::hardMix,
       {127, 127, 127, 255},
       {127, 127, 127, 255},
       {0, 0, 0, 255}},
      {"divide by white keeps the backdrop",
       Mode::divide,
       {255, 255, 255, 255},
       {128, 64, 0, 255},
       {128, 64, 0, 255}},
      {"divide by black is white except for black",
       Mode::divide,
       {0, 0, 0, 255},
       {128, 64, 0, 255},
       {255, 255, 0, 255}},
      {"subtract", Mode::subtract, {100, 50, 0, 255}, {128, 64, 0, 255}, {28, 14, 0, 255}},
      {"linear burn", Mode::linearBurn, {200, 100, 0, 255}, {128, 128, 128, 255}, {73, 0, 0, 255}},
      {"linear dodge saturates",
       Mode::linearDodge,
       {200, 100, 0, 255},
       {128, 128, 128, 255},
       {255, 228, 128, 255}},
      {"white luminosity over red is white",
       Mode::luminosity,
       {255, 255, 255, 255},
       {255, 0, 0, 255},
       {255, 255, 255, 255}},
      {"black colour over grey keeps the grey",
       Mode::color,
       {0, 0, 0, 255},
       {128, 128, 128, 255},
       {128, 128, 128, 255}},
      {"a transparent backdrop takes the source",
       Mode::colorBurn,
       {40, 90, 200, 255},
       {0, 0, 0, 0},
       {40, 90, 200, 255}},
      {"a transparent source leaves the backdrop",
       Mode::hue,
       {0, 0, 0, 0},
       {40, 90, 200, 255},
       {40, 90, 200, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case table is const and the kernel writes its result into the backdrop, so it works on a
    // copy.
    auto backdrop = c.backdrop;
    blendRow(c.mode, ResampleLayout::rgba8, c.source.data(), backdrop.data(), 1, 1.0f, nullptr);
    EXPECT_EQ(backdrop, c.expected);
  }
}

TEST(BlendModeKernelsTest, NormalEqualsSourceOverBitForBit) {
  std::mt19937 random(7);
  const int width = 333;
  auto premultiplied8 = [&] {
    std::vector<std::uint8_t> row(4 * std::size_t(width));
    for (int x = 0; x < width; ++x) {
      const int a = int(random() % 256);
      // The remainder by a + 1 gives colours from 0 to alpha, which is what premultiplied integer
      // pixels require.
      for (int c = 0; c < 3; ++c)
        row[4 * std::size_t(x) + std::size_t(c)] = std::uint8_t(random() % std::uint32_t(a + 1));
      row[4 * std::size_t(x) + 3] = std::uint8_t(a);
    }
    return row;
  };
  auto premultiplied16 = [&] {
    std::vector<std::uint16_t> row(4 * std::size_t(width));
    for (int x = 0; x < width; ++x) {
      const int a = int(random() % 65536);
      for (int c = 0; c < 3; ++c)
        row[4 * std::size_t(x) + std::size_t(c)] = std::uint16_t(random() % std::uint32_t(a + 1));
      row[4 * std::size_t(x) + 3] = std::uint16_t(a);
    }
    return row;
  };
  auto premultipliedHalf = [&] {
    std::vector<std::uint16_t> row(4 * std::size_t(width));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int x = 0; x < width; ++x) {
      const float a = unit(random);
      // The factor 1.5 lets some colours exceed their alpha, which half-float pixels may do.
      for (int c = 0; c < 3; ++c)
        row[4 * std::size_t(x) + std::size_t(c)] = floatToHalf(a * unit(random) * 1.5f);
      row[4 * std::size_t(x) + 3] = floatToHalf(a);
    }
    return row;
  };
  {
    const auto top = premultiplied8();
    auto viaBlend = premultiplied8();
    // Both paths must start from the same backdrop, so it is copied rather than drawn again from
    // the generator.
    auto viaOver = viaBlend;
    blendRow(Mode::normal, ResampleLayout::rgba8, top.data(), viaBlend.data(), width, 1.0f,
             nullptr);
    compositeSourceOver(ResampleLayout::rgba8, top.data(), 4 * std::size_t(width), viaOver.data(),
                        4 * std::size_t(width), width, 1);
    EXPECT_EQ(viaBlend, viaOver);
  }
  for (ResampleLayout layout : {ResampleLayout::rgba16, ResampleLayout::rgbaHalf}) {
    const bool half = layout == ResampleLayout::rgbaHalf;
    const auto top = half ? premultipliedHalf() : premultiplied16();
    auto viaBlend = half ? premultipliedHalf() : premultiplied16();
    auto viaOver = viaBlend;
    blendRow(Mode::normal, layout, top.data(), viaBlend.data(), width, 1.0f, nullptr);
    // Row lengths are in bytes: four samples of two bytes make 8 per pixel, in 16-bit and
    // half-float alike.
    compositeSourceOver(layout, top.data(), 8 * std::size_t(width), viaOver.data(),
                        8 * std::size_t(width), width, 1);
    EXPECT_EQ(viaBlend, viaOver) << (half ? "half" : "16-bit");
  }
}

TEST(BlendModeKernelsTest, NormalAtFullOpacityEqualsSourceOverForEverySourceSample) {
  // Every source value and alpha (colours above their alpha included) over
  // a spread of backdrop values, with the backdrop alpha varied alike.
  std::vector<std::uint8_t> top, bottom;
  // 256 alphas, 256 values and 16 backdrop steps make 1,048,576 pixels, processed as one long row.
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 256; b += 17) {
        top.insert(top.end(),
                   {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2), std::uint8_t(a)});
        bottom.insert(bottom.end(), {std::uint8_t(b), std::uint8_t(255 - b), std::uint8_t(v),
                                     std::uint8_t(255 - b)});
      }
  const int width = int(top.size() / 4);
  // The copy must be taken before compositeSourceOver, which turns bottom into the expected
  // result.
  auto viaBlend = bottom;
  blendRow(Mode::normal, ResampleLayout::rgba8, top.data(), viaBlend.data(), width, 1.0f, nullptr);
  compositeSourceOver(ResampleLayout::rgba8, top.data(), top.size(), bottom.data(), bottom.size(),
                      width, 1);
  EXPECT_EQ(viaBlend, bottom);
}

// At full opacity without coverage, normal and the modes with a premultiplied
// form take whole-number paths in 8 and 16 bits; full coverage takes the
// general one. Both round the same exact values.
TEST(BlendModeKernelsTest, FullOpacityPathsEqualTheGeneralOnes) {
  std::mt19937 random(3);
  const int width = 20000;
  std::vector<std::uint8_t> top(4 * std::size_t(width)), bottom(4 * std::size_t(width));
  for (auto* row : {&top, &bottom})
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      // About a quarter of the pixels are made opaque on purpose; random alphas alone would hit
      // 255 only once in 256.
      const std::uint32_t a = random() % 4 == 0 ? 255 : random() % 256;
      for (std::size_t c = 0; c < 3; ++c)
        (*row)[4 * x + c] = std::uint8_t(random() % (a + 1));
      (*row)[4 * x + 3] = std::uint8_t(a);
    }
  std::vector<std::uint16_t> deepTop(top.begin(), top.end()),
      deepBottom(bottom.begin(), bottom.end());
  // The random addition moves the values off the multiples of 257, so the deep rows test more than
  // widened bytes. The cap is needed because 255 · 257 + 199 would wrap in 16 bits. A colour may
  // end up slightly above its alpha.
  for (auto& v : deepTop)
    v = std::uint16_t(std::min<std::uint32_t>(v * 257u + random() % 200, 65535));
  for (auto& v : deepBottom)
    v = std::uint16_t(std::min<std::uint32_t>(v * 257u + random() % 200, 65535));
  // Coverage 255 scales by exactly 1, so the results must agree; passing a row at all, rather than
  // null, is what selects the general path.
  const std::vector<std::uint8_t> full(std::size_t(width), 255);
  for (int m = 0; m < blendKernelModeCount; ++m) {
    SCOPED_TRACE(modeNames[std::size_t(m)]);
    auto fast = bottom, general = bottom;
    blendRow(modeAt(m), ResampleLayout::rgba8, top.data(), fast.data(), width, 1.0f, nullptr);
    blendRow(modeAt(m), ResampleLayout::rgba8, top.data(), general.data(), width, 1.0f,
             full.data());
    EXPECT_EQ(fast, general);
    auto deepFast = deepBottom, deepGeneral = deepBottom;
    blendRow(modeAt(m), ResampleLayout::rgba16, deepTop.data(), deepFast.data(), width, 1.0f,
             nullptr);
    blendRow(modeAt(m), ResampleLayout::rgba16, deepTop.data(), deepGeneral.data(), width, 1.0f,
             full.data());
    EXPECT_EQ(deepFast, deepGeneral);
  }
}

TEST(BlendModeKernelsTest, HalfFloatKeepsExtendedValuesWhereTheFormulaAllows) {
  struct Case {
    const char* name;
    Mode mode;
    float source, backdrop, expected; // grey levels of opaque pixels
  };
  // The expected values are exact: 2 + 0.5 − 1 = 1.5 for linear burn, and 1 − 3 is floored to 0
  // for subtract. In the clamping modes a 4 counts as 1, so divide gives 1 / 0.5, capped at 1.
  // Each level used is exactly representable as a half, so equality is a fair test.
  const Case cases[] = {
      {"linear dodge is a plain sum", Mode::linearDodge, 2.0f, 1.5f, 3.5f},
      {"multiply", Mode::multiply, 2.0f, 3.0f, 6.0f},
      {"multiply keeps a negative", Mode::multiply, -0.5f, 0.5f, -0.25f},
      {"screen", Mode::screen, 2.0f, 0.5f, 1.5f},
      {"lighten", Mode::lighten, 4.0f, 0.5f, 4.0f},
      {"difference", Mode::difference, 3.0f, 1.0f, 2.0f},
      {"subtract floors at 0", Mode::subtract, 3.0f, 1.0f, 0.0f},
      {"linear burn", Mode::linearBurn, 2.0f, 0.5f, 1.5f},
      {"colour dodge clamps to 0…1 first", Mode::colorDodge, 2.0f, 0.5f, 1.0f},
      {"overlay clamps to 0…1 first", Mode::overlay, 3.0f, 3.0f, 1.0f},
      {"divide clamps to 0…1 first", Mode::divide, 0.5f, 4.0f, 1.0f},
      {"results stop at the largest half", Mode::linearDodge, 60000.0f, 60000.0f, 65504.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t one = floatToHalf(1.0f);
    const std::array<std::uint16_t, 4> source{floatToHalf(c.source), floatToHalf(c.source),
                                              floatToHalf(c.source), one};
    std::array<std::uint16_t, 4> backdrop{floatToHalf(c.backdrop), floatToHalf(c.backdrop),
                                          floatToHalf(c.backdrop), one};
    blendRow(c.mode, ResampleLayout::rgbaHalf, source.data(), backdrop.data(), 1, 1.0f, nullptr);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(halfToFloat(backdrop[std::size_t(ch)]), c.expected);
    // Opaque over opaque stays opaque, whatever the colours exceed.
    EXPECT_EQ(halfToFloat(backdrop[3]), 1.0f);
  }
}

TEST(BlendModeKernelsTest, RegionEqualsRowByRow) {
  const int width = 37, height = 70; // enough rows to run in several bands
  // The rows hold 40, 39 and 41 pixels while 37 are used. Three different strides would reveal one
  // being used in place of another.
  const std::size_t sourceRowBytes = 8 * 40, backdropRowBytes = 8 * 39, coverageRowBytes = 41;
  std::mt19937 random(11);
  std::vector<std::uint16_t> source(sourceRowBytes / 2 * height);
  std::vector<std::uint16_t> backdrop(backdropRowBytes / 2 * height);
  std::vector<std::uint8_t> coverage(coverageRowBytes * height);
  // Samples are fully random, so colours often exceed their alpha and the padding holds noise too.
  for (auto& v : source)
    v = std::uint16_t(random());
  for (auto& v : backdrop)
    v = std::uint16_t(random());
  for (auto& v : coverage)
    v = std::uint8_t(random());
  // One separable mode, one that mixes the channels and plain normal, each with and without
  // coverage.
  for (Mode mode : {Mode::softLight, Mode::hue, Mode::normal}) {
    for (const std::uint8_t* cover : {static_cast<const std::uint8_t*>(nullptr),
                                      static_cast<const std::uint8_t*>(coverage.data())}) {
      SCOPED_TRACE(modeNames[std::size_t(mode)]);
      SCOPED_TRACE(cover ? "coverage" : "no coverage");
      auto region = backdrop;
      blendRegion(mode, ResampleLayout::rgba16, source.data(), sourceRowBytes, region.data(),
                  backdropRowBytes, width, height, 0.8f, cover, coverageRowBytes);
      auto rows = backdrop;
      for (int y = 0; y < height; ++y)
        blendRow(mode, ResampleLayout::rgba16, &source[sourceRowBytes / 2 * std::size_t(y)],
                 &rows[backdropRowBytes / 2 * std::size_t(y)], width, 0.8f,
                 cover ? cover + coverageRowBytes * std::size_t(y) : nullptr);
      // Whole buffers are compared, padding included, so a region that wrote past its 37 pixels
      // would be caught.
      EXPECT_EQ(region, rows);
    }
  }
}

TEST(BlendModeKernelsTest, NoCoverageOrOpacityLeavesTheBackdrop) {
  const std::array<std::uint8_t, 8> source{255, 128, 0, 255, 40, 90, 200, 255};
  // One backdrop pixel is partly transparent, so an unwanted unpremultiply and premultiply round
  // trip could show up.
  const std::array<std::uint8_t, 8> original{10, 20, 30, 40, 128, 128, 128, 255};
  const std::array<std::uint8_t, 2> none{0, 0};
  for (int m = 0; m < blendKernelModeCount; ++m) {
    SCOPED_TRACE(modeNames[std::size_t(m)]);
    auto backdrop = original;
    blendRow(modeAt(m), ResampleLayout::rgba8, source.data(), backdrop.data(), 2, 1.0f,
             none.data());
    EXPECT_EQ(backdrop, original);
    blendRow(modeAt(m), ResampleLayout::rgba8, source.data(), backdrop.data(), 2, 0.0f, nullptr);
    EXPECT_EQ(backdrop, original);
    // A negative opacity must act like 0, not subtract the source.
    blendRow(modeAt(m), ResampleLayout::rgba8, source.data(), backdrop.data(), 2, -3.0f, nullptr);
    EXPECT_EQ(backdrop, original);
  }
}

TEST(BlendModeKernelsTest, RefusesOtherLayoutsAndShortRows) {
  std::vector<std::uint8_t> pixels(64);
  EXPECT_THROW(blendRow(Mode::multiply, ResampleLayout::grey8, pixels.data(), pixels.data(), 1,
                        1.0f, nullptr),
               KernelError);
  // Two rgba8 pixels need 8 bytes, but the source rows offer only 4.
  EXPECT_THROW(blendRegion(Mode::multiply, ResampleLayout::rgba8, pixels.data(), 4, pixels.data(),
                           8, 2, 2, 1.0f, nullptr, 0),
               KernelError);
  // The pixel rows fit here; the coverage row of 1 byte is too short for a width of 2.
  EXPECT_THROW(blendRegion(Mode::multiply, ResampleLayout::rgba8, pixels.data(), 8, pixels.data(),
                           8, 2, 2, 1.0f, pixels.data(), 1),
               KernelError);
  // An empty region is a valid request: with width 0, null pointers and zero row lengths are
  // accepted even though the height is 5.
  EXPECT_NO_THROW(blendRegion(Mode::multiply, ResampleLayout::rgba8, nullptr, 0, nullptr, 0, 0, 5,
                              1.0f, nullptr, 0));
}
