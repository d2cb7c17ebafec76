// The blend rows (8- and 16-bit ones blend a block of pixels at a time in
// planes; every layout's rows have an AVX-512 build besides) against the
// pixel-at-a-time rule of every mode (whose results the formula tables of
// BlendModeKernelsTest judge), bit for bit: on a lattice of channel values
// across each layout's range, and on random rows through every opacity path,
// with and without coverage, on widths that end inside a block, on one and
// across several; and over opaque backdrops on a denser lattice.
#include "kernels/blend/BlendModeRows.h"
#include "kernels/blend/BlendModeKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

template <typename Layout>
using PixelRule = void (*)(const typename Layout::Sample*, typename Layout::Sample*, int, float,
                           const std::uint8_t*);

template <typename Layout, bool Covered, std::size_t... I>
constexpr std::array<PixelRule<Layout>, sizeof...(I)> pixelRules(std::index_sequence<I...>) {
  return {&blendRowOf<BlendKernelMode(I), Layout, Covered>...};
}

template <typename Layout, bool Covered> PixelRule<Layout> pixelRule(int mode) {
  static constexpr auto rules =
      pixelRules<Layout, Covered>(std::make_index_sequence<blendKernelModeCount>());
  return rules[std::size_t(mode)];
}

/// Premultiplied pixels: opaque, transparent or translucent, a few colours
/// above their alpha, as a layer may hold after a rounding elsewhere.
template <typename Sample> std::vector<Sample> randomPixels(std::mt19937& random, int width) {
  constexpr std::uint32_t top = (1u << (8 * sizeof(Sample))) - 1u;
  std::vector<Sample> row(4 * std::size_t(width));
  for (std::size_t x = 0; x < std::size_t(width); ++x) {
    const std::uint32_t kind = random() % 8;
    const std::uint32_t a = kind < 3 ? top : kind == 3 ? 0 : random() % (top + 1);
    for (std::size_t c = 0; c < 3; ++c)
      row[4 * x + c] = Sample(random() % 16 == 0 ? random() % (top + 1) : random() % (a + 1));
    row[4 * x + 3] = Sample(a);
  }
  return row;
}

template <typename Layout> void checkRowsAgainstThePixelRule(ResampleLayout layout) {
  using Sample = typename Layout::Sample;
  std::mt19937 random(19);
  const int widths[] = {1, 5, blendBlock - 1, blendBlock, blendBlock + 1, 4 * blendBlock + 13};
  const float opacities[] = {1.0f, 0.6f, 0.35f, 0.999f};
  for (int mode = 0; mode < blendKernelModeCount; ++mode)
    for (float opacity : opacities)
      for (bool covered : {false, true})
        for (int width : widths) {
          SCOPED_TRACE("mode " + std::to_string(mode) + " opacity " + std::to_string(opacity) +
                       (covered ? " covered" : "") + " width " + std::to_string(width));
          const auto source = randomPixels<Sample>(random, width);
          const auto backdrop = randomPixels<Sample>(random, width);
          std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width));
          for (auto& c : coverage)
            c = std::uint8_t(random() % 3 == 0 ? 255 : random() % 256);
          const std::uint8_t* cover = covered ? coverage.data() : nullptr;
          auto rows = backdrop, rule = backdrop;
          blendRow(BlendKernelMode(mode), layout, source.data(), rows.data(), width, opacity,
                   cover);
          (covered ? pixelRule<Layout, true>(mode) : pixelRule<Layout, false>(mode))(
              source.data(), rule.data(), width, opacity, cover);
          EXPECT_EQ(rows, rule);
        }
}

/// The i-th of 256 values of a channel, spread over the layout's range: every
/// 8-bit value; 16-bit values 257 apart with their low bytes varied; half
/// floats from 0 to 1 and then beyond it, below 0, subnormal, huge and NaN.
template <typename Layout> typename Layout::Sample latticeValue(int i) {
  using Sample = typename Layout::Sample;
  if constexpr (std::is_same_v<Layout, Rgba8Layout>)
    return Sample(i);
  else if constexpr (std::is_same_v<Layout, Rgba16Layout>)
    return Sample(i * 257 ^ (i * 37 & 0x7f));
  else {
    constexpr float beyond[] = {-0.5f, -2.0f, 1.0001f, 1.5f, 4.0f, 65504.0f, 3e-7f, -0.0f};
    if (i < 224)
      return floatToHalf(float(i) / 223.0f);
    if (i < 224 + 8 * 3)
      return floatToHalf(beyond[(i - 224) % 8] * float(1 + (i - 224) / 8));
    return i % 2 ? std::uint16_t(0x7e00) : std::uint16_t(0x0001 + i);
  }
}

/// Whether two rows hold the same samples. Half-float NaNs count as equal
/// whatever their sign and payload: which NaN an operation on two of them
/// passes on is the compiler's choice, and differs between builds of the rule
/// itself.
template <typename Layout>
bool sameResults(const std::vector<typename Layout::Sample>& a,
                 const std::vector<typename Layout::Sample>& b) {
  if constexpr (!std::is_same_v<Layout, HalfLayout>)
    return a == b;
  else {
    auto isNaN = [](std::uint16_t h) { return (h & 0x7fff) > 0x7c00; };
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && !(isNaN(a[i]) && isNaN(b[i])))
        return false;
    return true;
  }
}

/// Every mode's row against the rule on a lattice: 64 source alphas across
/// the range under every one of 256 source colours, each over backdrop
/// alphas from the ends and the middle whose colours run through all 256
/// values too; at full and partial opacity, with and without coverage.
template <typename Layout> void checkRowsOnTheLattice(ResampleLayout layout) {
  using Sample = typename Layout::Sample;
  constexpr int width = 256;
  const int backdropAlphas[] = {0, 1, 128, 254, 255};
  struct Variant {
    float opacity;
    bool covered;
  } variants[] = {{1.0f, false}, {0.6f, false}, {0.6f, true}};
  std::vector<std::uint8_t> coverage(width);
  for (int x = 0; x < width; ++x)
    coverage[std::size_t(x)] = std::uint8_t(x * 73 + 11);
  std::vector<Sample> source(4 * width), backdrop(4 * width);
  for (int mode = 0; mode < blendKernelModeCount; ++mode)
    for (const Variant& v : variants) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " opacity " + std::to_string(v.opacity) +
                   (v.covered ? " covered" : ""));
      const std::uint8_t* cover = v.covered ? coverage.data() : nullptr;
      int mismatches = 0;
      // 64 source alphas, four apart, through every residue of four.
      for (int step = 0; step < 64; ++step)
        for (int backdropAlpha : backdropAlphas) {
          const int sourceAlpha = 4 * step + step % 4;
          for (int x = 0; x < width; ++x) {
            const std::size_t p = 4 * std::size_t(x);
            source[p] = latticeValue<Layout>(x);
            source[p + 1] = latticeValue<Layout>(255 - x);
            source[p + 2] = latticeValue<Layout>(x * 37 & 255);
            source[p + 3] = latticeValue<Layout>(sourceAlpha);
            backdrop[p] = latticeValue<Layout>((x * 101 + sourceAlpha) & 255);
            backdrop[p + 1] = latticeValue<Layout>((x * 13 + backdropAlpha) & 255);
            backdrop[p + 2] = latticeValue<Layout>(x ^ 0x5a);
            backdrop[p + 3] = latticeValue<Layout>(backdropAlpha);
          }
          auto rows = backdrop, rule = backdrop;
          blendRow(BlendKernelMode(mode), layout, source.data(), rows.data(), width, v.opacity,
                   cover);
          (v.covered ? pixelRule<Layout, true>(mode) : pixelRule<Layout, false>(mode))(
              source.data(), rule.data(), width, v.opacity, cover);
          if (!sameResults<Layout>(rows, rule) && ++mismatches <= 3)
            ADD_FAILURE() << "source alpha " << sourceAlpha << " backdrop alpha " << backdropAlpha;
        }
      EXPECT_EQ(mismatches, 0);
    }
}

/// Every mode's 8- or 16-bit row over opaque backdrops (whose blocks skip
/// what an alpha of 1 leaves unchanged, and, under an opaque source at full
/// opacity, the source's share too) against the rule: every 8-bit source
/// alpha (64 of the 16-bit lattice's) under 256 source colours, over backdrop colours
/// across the range, at full, partial and tiny opacity, with and without
/// coverage; and the same rows with one translucent backdrop pixel in a
/// block, which takes the general steps for that block only.
template <typename Layout> void checkOpaqueBackdropsOnTheLattice(ResampleLayout layout) {
  using Sample = typename Layout::Sample;
  constexpr int width = 256;
  constexpr auto top = std::uint64_t(Layout::maximum);
  // Every 8-bit alpha; 64 of the 16-bit lattice's, through every residue of four.
  constexpr int alphaStride = std::is_same_v<Layout, Rgba8Layout> ? 1 : 4;
  struct Variant {
    float opacity;
    bool covered;
  } variants[] = {{1.0f, false}, {0.6f, false}, {0.6f, true}, {1.0f / 255.0f, false}};
  std::vector<std::uint8_t> coverage(width);
  for (int x = 0; x < width; ++x)
    coverage[std::size_t(x)] = std::uint8_t(x * 73 + 11);
  std::vector<Sample> source(4 * width), backdrop(4 * width);
  const auto value = [](int i) { return latticeValue<Layout>(i & 255); };
  const auto scaled = [](std::uint64_t alpha, Sample v) { return Sample(alpha * v / top); };
  for (int mode = 0; mode < blendKernelModeCount; ++mode)
    for (const Variant& v : variants) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " opacity " + std::to_string(v.opacity) +
                   (v.covered ? " covered" : ""));
      const std::uint8_t* cover = v.covered ? coverage.data() : nullptr;
      int mismatches = 0;
      for (int step = 0; step < 256 / alphaStride; ++step)
        for (int pass = 0; pass < 2; ++pass) {
          const int alphaStep = alphaStride * step + step % alphaStride;
          const Sample sourceAlpha = value(alphaStep);
          for (int x = 0; x < width; ++x) {
            const std::size_t p = 4 * std::size_t(x);
            // Colours up to the alpha and, in one channel, beyond it.
            source[p] = value(x);
            source[p + 1] = scaled(sourceAlpha, value(x));
            source[p + 2] = scaled(sourceAlpha, value(x * 37 + pass * 11));
            source[p + 3] = sourceAlpha;
            backdrop[p] = value(pass * 170 + alphaStep);
            backdrop[p + 1] = value(x * 101 + pass * 64 + alphaStep);
            backdrop[p + 2] = value(x ^ (pass * 0x35));
            backdrop[p + 3] = Sample(top);
          }
          for (bool oneTranslucent : {false, true}) {
            if (oneTranslucent)
              backdrop[4 * std::size_t(70) + 3] = value(200 + pass);
            auto rows = backdrop, rule = backdrop;
            blendRow(BlendKernelMode(mode), layout, source.data(), rows.data(), width, v.opacity,
                     cover);
            (v.covered ? pixelRule<Layout, true>(mode) : pixelRule<Layout, false>(mode))(
                source.data(), rule.data(), width, v.opacity, cover);
            if (rows != rule && ++mismatches <= 3)
              ADD_FAILURE() << "source alpha " << sourceAlpha << " pass " << pass
                            << (oneTranslucent ? " one translucent" : "");
          }
        }
      EXPECT_EQ(mismatches, 0);
    }
}

} // namespace

TEST(BlendModeRowsTest, RowsOverOpaqueBackdropsGiveThePixelRulesResults) {
  checkOpaqueBackdropsOnTheLattice<Rgba8Layout>(ResampleLayout::rgba8);
  checkOpaqueBackdropsOnTheLattice<Rgba16Layout>(ResampleLayout::rgba16);
}

TEST(BlendModeRowsTest, EveryLayoutsRowsGiveThePixelRulesResultsOnALattice) {
  checkRowsOnTheLattice<Rgba8Layout>(ResampleLayout::rgba8);
  checkRowsOnTheLattice<Rgba16Layout>(ResampleLayout::rgba16);
  checkRowsOnTheLattice<HalfLayout>(ResampleLayout::rgbaHalf);
}

TEST(BlendModeRowsTest, EightBitRowsGiveThePixelRulesResults) {
  checkRowsAgainstThePixelRule<Rgba8Layout>(ResampleLayout::rgba8);
}

TEST(BlendModeRowsTest, SixteenBitRowsGiveThePixelRulesResults) {
  checkRowsAgainstThePixelRule<Rgba16Layout>(ResampleLayout::rgba16);
}
