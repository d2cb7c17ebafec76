// The 8- and 16-bit blend rows, which blend a block of pixels at a time in
// planes, against the pixel-at-a-time rule of every mode (whose results the
// formula tables of BlendModeKernelsTest judge), bit for bit: every opacity
// path, with and without coverage, on widths that end inside a block, on one
// and across several.
#include "kernels/blend/BlendModeRows.h"
#include "kernels/BlendModeKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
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

} // namespace

TEST(BlendModeRowsTest, EightBitRowsGiveThePixelRulesResults) {
  checkRowsAgainstThePixelRule<Rgba8Layout>(ResampleLayout::rgba8);
}

TEST(BlendModeRowsTest, SixteenBitRowsGiveThePixelRulesResults) {
  checkRowsAgainstThePixelRule<Rgba16Layout>(ResampleLayout::rgba16);
}
