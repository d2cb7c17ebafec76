/*
 * Exercises synthesizeFill on generated pictures whose mask marks a hole to be filled from the
 * surroundings. FillPicture bundles pixels and mask; a test punches a hole, usually keeps a copy,
 * and calls fill, which overwrites the pixels in place. The results are checked for three things:
 * bytes outside the hole are unchanged, colours inside stay at or below alpha, and the filled
 * content resembles the known original or repeats for the same seed.
 */
#include "kernels/retouch/ContentAwareFill.h"

#include "kernels/KernelError.h"

#include "RetouchPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace velmora;

namespace {

struct FillPicture : test::RetouchPicture {
  using RetouchPicture::RetouchPicture;
  // Marks the half-open rectangle from (x0, y0) up to but excluding (x1, y1). Nothing is clipped,
  // so the corners must lie within the picture.
  void punch(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        mask[std::size_t(y) * width + x] = 255;
  }
  // Both buffers are tightly packed, so the strides are 4 × width for pixels and width for the
  // mask.
  FillResult fill(std::uint32_t seed) {
    return synthesizeFill(pixels.data(), 4 * std::size_t(width), mask.data(), std::size_t(width),
                          width, height, seed);
  }
};

using test::hashOf;

/// Opaque vertical stripes of period 8 with some grain.
FillPicture stripes(int w, int h) {
  FillPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int base = (x % 8) < 4 ? 40 : 200;
      // Grain runs from −3 to 3. It is added to red and green only, so blue is exactly 215 or 55.
      const int grain = int(hashOf(std::uint32_t(y * w + x)) % 7) - 3;
      std::uint8_t* q = p.at(x, y);
      q[0] = std::uint8_t(base + grain);
      q[1] = std::uint8_t(base / 2 + grain);
      q[2] = std::uint8_t(255 - base);
      q[3] = 255;
    }
  return p;
}

/// Mean absolute difference of the colour bytes over the hole.
double holeError(const FillPicture& filled, const FillPicture& truth) {
  // The mask must mark at least one pixel, because the sum is divided by the number of colour
  // bytes compared.
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < filled.mask.size(); ++i)
    if (filled.mask[i] != 0) {
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(filled.pixels[4 * i + c]) - int(truth.pixels[4 * i + c]));
      n += 3;
    }
  return sum / n;
}

// A failed ASSERT returns from this helper only; the calling test continues with its next
// statement.
void expectOnlyHoleWrittenAndPremultiplied(const FillPicture& after, const FillPicture& before) {
  for (std::size_t i = 0; i < after.mask.size(); ++i) {
    const std::uint8_t* p = after.pixels.data() + 4 * i;
    if (after.mask[i] == 0) {
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(p[c], before.pixels[4 * i + c]) << "pixel " << i << " outside the hole";
    } else {
      ASSERT_LE(p[0], p[3]);
      ASSERT_LE(p[1], p[3]);
      ASSERT_LE(p[2], p[3]);
    }
  }
}

} // namespace

TEST(ContentAwareFillTest, EmptyMaskChangesNothing) {
  FillPicture p = stripes(40, 30);
  const std::vector<std::uint8_t> before = p.pixels;
  EXPECT_EQ(p.fill(1), FillResult::filled);
  EXPECT_EQ(p.pixels, before);
}

TEST(ContentAwareFillTest, WithoutAnOpaqueSourcePatchNothingIsWritten) {
  struct Case {
    const char* name;
    FillPicture picture;
  };
  // Each picture removes the sources in a different way: no pixel outside the hole, alpha 254
  // where 255 is needed, or a width of 6 that cannot hold a patch 7 wide.
  FillPicture whole(20, 20);
  whole.punch(0, 0, 20, 20);
  FillPicture halfOpaque(30, 30);
  for (std::size_t i = 3; i < halfOpaque.pixels.size(); i += 4)
    halfOpaque.pixels[i] = 254;
  halfOpaque.punch(12, 12, 15, 15);
  FillPicture narrow(6, 40); // no 7 × 7 patch fits
  narrow.punch(2, 10, 4, 12);
  Case cases[] = {{"hole over everything", whole},
                  {"surroundings not opaque", halfOpaque},
                  {"image narrower than a patch", narrow}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> before = c.picture.pixels;
    EXPECT_EQ(c.picture.fill(3), FillResult::noSource);
    EXPECT_EQ(c.picture.pixels, before);
  }
}

TEST(ContentAwareFillTest, FlatColourFillsWithThatColour) {
  FillPicture p(50, 40);
  for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
    p.pixels[i] = 10;
    p.pixels[i + 1] = 120;
    p.pixels[i + 2] = 230;
  }
  // The copy is taken before the hole is punched. The hole's colours are then zeroed, so a fill
  // that wrote nothing would fail the comparison. As the surroundings have one colour, the match
  // can be exact.
  const FillPicture truth = p;
  p.punch(20, 15, 32, 25);
  for (std::size_t i = 0; i < p.mask.size(); ++i)
    if (p.mask[i] != 0)
      p.pixels[4 * i] = p.pixels[4 * i + 1] = p.pixels[4 * i + 2] = 0;
  EXPECT_EQ(p.fill(9), FillResult::filled);
  EXPECT_EQ(p.pixels, truth.pixels);
}

TEST(ContentAwareFillTest, StripesAreContinuedThroughSmallAndPyramidHoles) {
  // A hole of extent 12 runs at full resolution only; one of 40 builds a
  // second level. Both continue the stripes within a few levels of grain.
  struct Case {
    const char* name;
    int size;
    int hole;
  };
  const Case cases[] = {{"one level", 60, 12}, {"two levels", 140, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FillPicture truth = stripes(c.size, c.size);
    FillPicture p = truth;
    // Centres the hole: for size 60 and hole 12 it spans 24 up to 36, and for 140 and 40 it spans
    // 50 up to 90.
    const int x0 = (c.size - c.hole) / 2;
    p.punch(x0, x0, x0 + c.hole, x0 + c.hole);
    for (std::size_t i = 0; i < p.mask.size(); ++i)
      if (p.mask[i] != 0)
        p.pixels[4 * i] = p.pixels[4 * i + 1] = p.pixels[4 * i + 2] = 128;
    const FillPicture before = p;
    ASSERT_EQ(p.fill(77), FillResult::filled);
    expectOnlyHoleWrittenAndPremultiplied(p, before);
    // An untouched hole of 128 would score about 76 on average. Stripes continued in the right
    // phase differ only by grain, at most 6 in red and green and 0 in blue, so at most 4 on
    // average. The limit of 12 separates the two clearly.
    EXPECT_LT(holeError(p, truth), 12.0);
  }
}

TEST(ContentAwareFillTest, SameSeedGivesTheSamePixels) {
  FillPicture p(90, 70);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x) {
      std::uint8_t* q = p.at(x, y);
      q[0] = std::uint8_t(hashOf(std::uint32_t((y / 5) * 90 + x / 5)));
      q[1] = std::uint8_t(x * 2);
      q[2] = std::uint8_t(y * 3);
      // The translucent pixels lie on diagonals 17 apart. A 7 × 7 patch covers 13 consecutive
      // values of x + y, so fully opaque patches still fit between them.
      q[3] = (x + y) % 17 == 0 ? 128 : 255; // some pixels are never sources
      for (int c = 0; c < 3; ++c)
        q[c] = std::uint8_t(q[c] * q[3] / 255);
    }
  p.punch(30, 20, 61, 52);
  p.mask[0] = 1; // any non-zero byte is hole, far from the rest
  // Copies are made before the first fill, since each call overwrites its own picture. The blocks
  // and gradients give different seeds room to choose different sources; on a flat picture the
  // outputs could coincide.
  FillPicture again = p;
  FillPicture other = p;
  const FillPicture before = p;
  ASSERT_EQ(p.fill(1234), FillResult::filled);
  ASSERT_EQ(again.fill(1234), FillResult::filled);
  ASSERT_EQ(other.fill(4321), FillResult::filled);
  EXPECT_EQ(p.pixels, again.pixels);
  EXPECT_NE(p.pixels, other.pixels);
  expectOnlyHoleWrittenAndPremultiplied(p, before);
}

TEST(ContentAwareFillTest, HoleAtTheBorderAndOnePixelHoles) {
  FillPicture border = stripes(64, 48);
  border.punch(0, 0, 5, 48);
  FillPicture single = stripes(20, 20);
  single.punch(19, 19, 20, 20);
  // Pointers avoid copying the pictures into the list. The first hole takes the five leftmost
  // columns at full height, so it has neighbours on one side only; the second is the bottom-right
  // corner pixel.
  for (FillPicture* p : {&border, &single}) {
    const FillPicture before = *p;
    ASSERT_EQ(p->fill(5), FillResult::filled);
    expectOnlyHoleWrittenAndPremultiplied(*p, before);
  }
  FillPicture tiny(1, 1);
  tiny.punch(0, 0, 1, 1);
  EXPECT_EQ(tiny.fill(5), FillResult::noSource);
}

TEST(ContentAwareFillTest, WorkFollowsTheHoleNotTheImage) {
  // A 6 × 6 hole in a 3000 × 2000 picture: the working region is the hole
  // grown by 64 pixels, so the fill takes the time and memory of a 134 × 134
  // picture and leaves every other byte of the image as it was.
  FillPicture p(3000, 2000);
  for (std::size_t i = 0; i < p.mask.size(); ++i)
    p.pixels[4 * i] = std::uint8_t(hashOf(std::uint32_t(i)) % 64);
  // The hole ends 4 pixels from the right edge and starts 7 below the top, so the 64-pixel margin
  // reaches past both borders.
  p.punch(2990, 7, 2996, 13);
  const FillPicture before = p;
  ASSERT_EQ(p.fill(11), FillResult::filled);
  expectOnlyHoleWrittenAndPremultiplied(p, before);
}

TEST(ContentAwareFillTest, BadParametersAreRefused) {
  std::uint8_t pixel[4] = {1, 2, 3, 255};
  std::uint8_t mask = 255;
  EXPECT_THROW(synthesizeFill(pixel, 3, &mask, 1, 1, 1, 0), KernelError);
  EXPECT_THROW(synthesizeFill(pixel, 4, nullptr, 1, 1, 1, 0), KernelError);
  EXPECT_THROW(synthesizeFill(pixel, 4, &mask, 0, 1, 1, 0), KernelError);
  EXPECT_THROW(synthesizeFill(pixel, 4, &mask, 1, -1, 1, 0), KernelError);
  // 131072 × 131072 is 2^34 pixels. Both strides match that width, so only the size can cause the
  // refusal, which has to precede any access to the single pixel supplied.
  EXPECT_THROW(
      synthesizeFill(pixel, std::size_t(4) << 17, &mask, std::size_t(1) << 17, 1 << 17, 1 << 17, 0),
      KernelError);
  // An empty image counts as filled, like an empty mask, and its null pointers are accepted.
  EXPECT_EQ(synthesizeFill(nullptr, 0, nullptr, 0, 0, 0, 0), FillResult::filled);
}
