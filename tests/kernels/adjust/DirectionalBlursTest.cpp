/*
 * Checks the motion blur along a line and the blur whose strength follows a gradient, both on
 * premultiplied rgba8 pixels. Single points and plain gradients show the shape of each blur.
 * expectPartAsInWhole then blurs noise once whole and once as a cut-out grown by the blur's own
 * reach function, and wants equal bytes inside the part. That equality is what allows a picture to
 * be blurred piece by piece, so a reach that is too small fails here.
 */
#include "kernels/adjust/DirectionalBlurs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

using namespace velmora;

namespace {

/// A w × h rgba8 picture of premultiplied noise with a transparent strip.
std::vector<std::uint8_t> noisyPicture(int w, int h) {
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
  // A fixed start value and wrapping 32-bit arithmetic give the same noise on each run. The bytes
  // come from the high bits because the low bits of such a generator repeat after short periods.
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    state = state * 1664525u + 1013904223u;
    const int x = int((i / 4) % std::size_t(w));
    // The left quarter is fully transparent; elsewhere alpha is 100 plus a 7-bit number, so 100 to
    // 227, which fits a byte.
    const std::uint8_t a = x < w / 4 ? 0 : std::uint8_t(100 + (state >> 25));
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      // The remainder by a + 1 keeps each colour at or below its alpha, and yields 0 in the
      // transparent strip without dividing by zero.
      pixels[i + std::size_t(k)] = std::uint8_t((state >> 24) % (a + 1u));
    }
    pixels[i + 3] = a;
  }
  return pixels;
}

std::uint8_t alphaAt(const std::vector<std::uint8_t>& pixels, int side, int x, int y) {
  return pixels[std::size_t((y * side + x) * 4 + 3)];
}

using Blur =
    std::function<void(std::uint8_t* pixels, int w, int h, std::int64_t x0, std::int64_t y0)>;

/// Blurs the whole picture and a part of it grown by `reach` (the part at
/// its place in the picture): the part's pixels come out as in the whole.
void expectPartAsInWhole(const Blur& blur, int reach) {
  constexpr int w = 70, h = 56;
  const std::vector<std::uint8_t> original = noisyPicture(w, h);
  std::vector<std::uint8_t> whole = original;
  blur(whole.data(), w, h, 0, 0);
  const int px = 21, py = 17, pw = 23, ph = 19;
  // The grown part is cut at the picture's edges, so the copy below never reads outside the
  // original. With a reach of 10 it starts at column 11 and is 54 - 11 = 43 wide; with 30 it
  // starts at 0 and spans all 70 columns.
  const int gx = std::max(px - reach, 0), gy = std::max(py - reach, 0);
  const int gw = std::min(px + pw + reach, w) - gx, gh = std::min(py + ph + reach, h) - gy;
  // The grown part, transparent where it passes the picture's edges, as a
  // composite of that part alone would be.
  std::vector<std::uint8_t> part(std::size_t(gw) * std::size_t(gh) * 4);
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      for (int k = 0; k < 4; ++k)
        part[std::size_t((y * gw + x) * 4 + k)] =
            original[std::size_t(((gy + y) * w + gx + x) * 4 + k)];
  // The origin places the part within the picture, so a blur that depends on position sees the
  // same coordinates as in the whole run.
  blur(part.data(), gw, gh, gx, gy);
  // Only the inner part is compared, since pixels in the margin may lack neighbours that the whole
  // picture has.
  for (int y = py; y < py + ph; ++y)
    for (int x = px; x < px + pw; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(part[std::size_t(((y - gy) * gw + x - gx) * 4 + k)],
                  whole[std::size_t((y * w + x) * 4 + k)])
            << x << "," << y;
}

} // namespace

TEST(DirectionalBlursTest, MotionBlurSpreadsAPointAlongItsLineOnly) {
  constexpr int side = 61;
  struct Case {
    const char* name;
    double angle;
    int dx, dy; // a step along the line
  };
  // Rows run downward, so a positive angle moves to smaller y: a quarter of pi goes with the step
  // (1, -1).
  for (const Case c : {Case{"level", 0, 1, 0}, Case{"upright", std::numbers::pi / 2, 0, -1},
                       Case{"rising", std::numbers::pi / 4, 1, -1}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels(side * side * 4, 0);
    // One opaque white pixel in the middle leaves 30 pixels on each side, so the probe at reach +
    // 1 below stays inside the picture for a reach up to 29.
    for (int k = 0; k < 4; ++k)
      pixels[std::size_t((30 * side + 30) * 4 + k)] = 255;
    motionBlurPixels(ResampleLayout::rgba8, pixels.data(), side * 4, side, side, 3, c.angle);
    EXPECT_GT(alphaAt(pixels, side, 30 + 3 * c.dx, 30 + 3 * c.dy), 0);
    EXPECT_NEAR(alphaAt(pixels, side, 30 + 3 * c.dx, 30 + 3 * c.dy),
                alphaAt(pixels, side, 30 - 3 * c.dx, 30 - 3 * c.dy), 1)
        << "symmetric along the line";
    // Across the line nothing moves.
    EXPECT_EQ(alphaAt(pixels, side, 30 + 4 * c.dy, 30 - 4 * c.dx), 0);
    // The point's light is shared out along the line, so its own pixel must lose some.
    EXPECT_LT(alphaAt(pixels, side, 30, 30), 255);
    const int reach = motionBlurReach(3);
    // The reach must cover at least three sigma, here 3 · 3 = 9 pixels.
    EXPECT_GE(reach, 9);
    EXPECT_EQ(
        alphaAt(pixels, side, 30 + (reach + 1) * std::abs(c.dx), 30 + (reach + 1) * std::abs(c.dy)),
        0);
  }
}

TEST(DirectionalBlursTest, MotionBlurOfAPartGrownByItsReachMatchesTheWhole) {
  // Fractional sigmas and a slanted angle of 0.6 make the samples fall between pixels, where a
  // difference in rounding would show most easily.
  for (const double sigma : {1.7, 5.77}) {
    SCOPED_TRACE(sigma);
    expectPartAsInWhole(
        [&](std::uint8_t* p, int w, int h, std::int64_t, std::int64_t) {
          motionBlurPixels(ResampleLayout::rgba8, p, std::size_t(w) * 4, w, h, sigma, 0.6);
        },
        motionBlurReach(sigma));
  }
}

TEST(DirectionalBlursTest, GradientBlurRampsFromSharpToBlurred) {
  constexpr int w = 40, h = 80;
  const std::vector<std::uint8_t> original = noisyPicture(w, h);
  std::vector<std::uint8_t> pixels = original;
  // Sharp above row 20, fully blurred below row 60.
  const BlurGradient gradient{20, 20, 20, 60, 0, 1, false};
  blurPixelsAlongGradient(ResampleLayout::rgba8, pixels.data(), w * 4, w, h, 0, 0, gradient, 6);
  // Strength 0 must return the very same bytes, not a blur that merely rounds to nearly them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < w * 4; ++x)
      ASSERT_EQ(pixels[std::size_t(y * w * 4 + x)], original[std::size_t(y * w * 4 + x)]);
  std::vector<std::uint8_t> blurred = original;
  // Strength 1 at both ends gives the full blur everywhere, so the position of the line no longer
  // matters and this serves as the reference.
  blurPixelsAlongGradient(ResampleLayout::rgba8, blurred.data(), w * 4, w, h, 0, 0,
                          {0, 0, 0, 1, 1, 1, false}, 6);
  for (int y = 61; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      ASSERT_EQ(pixels[std::size_t(y * w * 4 + x)], blurred[std::size_t(y * w * 4 + x)]);
  // In between, partly blurred: rows change, but less than the full blur.
  double partial = 0, full = 0;
  // Row 40 lies halfway, (40 - 20) / 40 = 0.5. Differences are summed over the row because single
  // bytes may happen to agree.
  for (int x = 0; x < w * 4; ++x) {
    partial += std::abs(int(pixels[std::size_t(40 * w * 4 + x)]) -
                        int(original[std::size_t(40 * w * 4 + x)]));
    full += std::abs(int(blurred[std::size_t(40 * w * 4 + x)]) -
                     int(original[std::size_t(40 * w * 4 + x)]));
  }
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, full);
}

TEST(DirectionalBlursTest, GradientBlurOfAPartGrownByItsReachMatchesTheWhole) {
  for (const bool radial : {false, true}) {
    SCOPED_TRACE(radial);
    // The points are in picture coordinates, and strength runs from 0.1 to 1 so that the amount of
    // blur differs across the part.
    const BlurGradient gradient{35, 10, 50, 45, 0.1, 1, radial};
    expectPartAsInWhole(
        [&](std::uint8_t* p, int w, int h, std::int64_t x0, std::int64_t y0) {
          // Without x0 and y0 the gradient would be measured from the part's own corner and the
          // strengths would shift.
          blurPixelsAlongGradient(ResampleLayout::rgba8, p, std::size_t(w) * 4, w, h, x0, y0,
                                  gradient, 4.5);
        },
        gradientBlurReach(4.5));
  }
}
