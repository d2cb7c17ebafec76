/*
 * Checks which pixels colorRangeMask marks and that its returned count agrees with the mask.
 * Single-pixel cases run through select pin down the matching rule, a larger picture checks
 * counting and layout, and the last test covers refused arguments. A pixel is selected when its
 * unpremultiplied colour is near an include colour and near no exclude colour; inversion is
 * applied to that final answer.
 */
#include "kernels/retouch/ColorRangeMask.h"

#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

using Pixel = std::array<std::uint8_t, 4>;
using Colours = std::vector<std::uint8_t>;

/// The mask byte and count of a one-pixel image.
std::uint8_t select(Pixel p, const Colours& include, const Colours& exclude, int tolerance,
                    bool invert) {
  // Starts at 7, a value that is neither 0 nor 255, so a mask byte left unwritten cannot pass for
  // a result.
  std::uint8_t mask = 7;
  // Colours are flat RGB triples, so the number of colours is the byte count divided by 3; an
  // empty list passes a count of 0.
  const std::int64_t count =
      colorRangeMask(p.data(), 1, 1, 4, {include.data(), int(include.size() / 3)},
                     {exclude.data(), int(exclude.size() / 3)}, tolerance, invert, &mask);
  EXPECT_EQ(count, mask == 255 ? 1 : 0);
  return mask;
}

} // namespace

TEST(ColorRangeMaskTest, PixelsAreJudgedByTheirUnpremultipliedColour) {
  struct Case {
    const char* name;
    Pixel pixel;
    Colours include;
    Colours exclude;
    int tolerance;
    bool selected; // without inversion; inverted it is the other way
  };
  // Tolerance is inclusive and applies to each channel separately: 25 against 20 passes at
  // tolerance 5, while 26 fails although the other channels fit. Exclusion wins over inclusion: 50
  // lies within 2 of 52 and is dropped, but 53 is 3 away and has no effect.
  const Case cases[] = {
      {"exact colour at tolerance 0", {10, 20, 30, 255}, {10, 20, 30}, {}, 0, true},
      {"one step off at tolerance 0", {10, 20, 31, 255}, {10, 20, 30}, {}, 0, false},
      {"within tolerance on every channel", {15, 25, 35, 255}, {10, 20, 30}, {}, 5, true},
      {"one channel past the tolerance", {15, 26, 35, 255}, {10, 20, 30}, {}, 5, false},
      {"second include colour", {200, 0, 0, 255}, {10, 20, 30, 201, 1, 0}, {}, 1, true},
      // 64 × 255 / 128 = 127.5, rounded up to 128 by the integer rule.
      {"half transparent rounds its colour", {64, 0, 127, 128}, {128, 0, 253}, {}, 0, true},
      {"alpha plays no part", {100, 100, 100, 100}, {255, 255, 255}, {}, 0, true},
      {"transparent never matches", {0, 0, 0, 0}, {0, 0, 0}, {}, 255, false},
      {"include and exclude both hit", {50, 50, 50, 255}, {50, 50, 50}, {52, 52, 52}, 2, false},
      {"exclude out of reach", {50, 50, 50, 255}, {50, 50, 50}, {53, 50, 50}, 2, true},
      {"no include colour", {50, 50, 50, 255}, {}, {}, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(select(c.pixel, c.include, c.exclude, c.tolerance, false), c.selected ? 255 : 0);
    // Inversion also flips pixels that can never match, so a transparent pixel or an empty include
    // list gives 255 here.
    EXPECT_EQ(select(c.pixel, c.include, c.exclude, c.tolerance, true), c.selected ? 0 : 255);
  }
}

TEST(ColorRangeMaskTest, CountsTheSelectedPixelsOfEveryBand) {
  // 70 rows run in several bands; every third pixel is the sampled red.
  const int width = 33;
  const int height = 70;
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 255);
  std::int64_t reds = 0;
  for (std::size_t i = 0; i < pixels.size() / 4; ++i)
    if (i % 3 == 0) {
      // The buffer starts as opaque white; clearing green and blue leaves pure red. White is 255
      // away from red in those channels, far beyond the tolerance of 10.
      pixels[4 * i + 1] = pixels[4 * i + 2] = 0;
      ++reds;
    }
  const Colours red{255, 0, 0};
  std::vector<std::uint8_t> mask(std::size_t(width) * height);
  for (const bool invert : {false, true}) {
    const std::int64_t count = colorRangeMask(pixels.data(), width, height, 4 * width,
                                              {red.data(), 1}, {}, 10, invert, mask.data());
    // The count describes the mask after inversion: of 2310 pixels 770 are red, so the inverted
    // call must return 1540.
    EXPECT_EQ(count, invert ? width * height - reds : reds);
    for (std::size_t i = 0; i < mask.size(); ++i)
      ASSERT_EQ(mask[i], ((i % 3 == 0) != invert) ? 255 : 0) << i;
  }
  // No include colour: nothing, or everything when inverted.
  EXPECT_EQ(colorRangeMask(pixels.data(), width, height, 4 * width, {}, {}, 0, true, mask.data()),
            width * height);
}

TEST(ColorRangeMaskTest, BadParametersAreRefused) {
  Pixel p{1, 2, 3, 255};
  std::uint8_t mask = 7;
  const Colours red{255, 0, 0};
  EXPECT_THROW(colorRangeMask(p.data(), 1, 1, 4, {red.data(), -1}, {}, 0, false, &mask),
               KernelError);
  EXPECT_THROW(colorRangeMask(p.data(), 1, 1, 4, {nullptr, 1}, {}, 0, false, &mask), KernelError);
  EXPECT_THROW(colorRangeMask(p.data(), 1, 1, 4, {red.data(), 1}, {}, -1, false, &mask),
               KernelError);
  EXPECT_THROW(colorRangeMask(p.data(), 1, 1, 3, {red.data(), 1}, {}, 0, false, &mask),
               KernelError);
  // 65536 × 65536 is 2^32 pixels, too many for a 32-bit int. The stride matches the width, so the
  // size alone is at fault, and the refusal must come before any access because p holds one pixel.
  EXPECT_THROW(colorRangeMask(p.data(), 1 << 16, 1 << 16, std::size_t(4) << 16, {red.data(), 1}, {},
                              0, false, &mask),
               KernelError);
  // Refused calls must leave the output untouched, so the initial 7 is still there.
  EXPECT_EQ(mask, 7);
  // With zero rows there is nothing to write, so a null mask is accepted and the count is 0 even
  // when inverted.
  EXPECT_EQ(colorRangeMask(p.data(), 1, 0, 4, {red.data(), 1}, {}, 0, true, nullptr), 0);
}
