/*
 * Exercises spot healing on small pictures built in code, where the right answer is known. A
 * typical test builds an undamaged picture, copies it, paints a mask over a disc, spoils the
 * painted pixels and heals the copy in place. The result is then held against the undamaged or the
 * unhealed copy. Pixels and mask travel together when a Picture is copied, so copies made after
 * painting heal the same region. The remaining tests cover the mask's bounding box, the cases that
 * must change nothing and the arguments that must throw.
 */
#include "kernels/retouch/SpotHealing.h"

#include "kernels/KernelError.h"

#include "RetouchPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace velmora;

namespace {

struct Picture : test::RetouchPicture {
  using RetouchPicture::RetouchPicture;
  /// Paints a disc of radius r with full coverage and a soft edge.
  void paint(double cx, double cy, double r) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Distance decides coverage: up to r − 1 gives 255, the last pixel of radius gives 128,
        // and beyond r the mask keeps its value. With r = 6, the offset (3, 4) lies at 5 and gets
        // 255, while (4, 4) lies at 5.66 and gets 128.
        const double d = std::hypot(x - cx, y - cy);
        if (d <= r)
          mask[std::size_t(y) * width + x] = d <= r - 1 ? 255 : 128;
      }
  }
  void heal(SpotHealingMode mode, std::uint32_t seed, float opacity = 1.0f) {
    healSpot(pixels.data(), mask.data(), width, height, 4 * std::size_t(width), mode, seed,
             opacity);
  }
};

/// A smooth opaque gradient.
Picture gradient(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* q = p.at(x, y);
      // The casts to a byte would wrap outside 0–255, so the picture may be at most 108 wide and
      // 151 high, with x + y no more than 200. The largest one used, 80 × 70, ends at red 198,
      // green 134 and blue 52.
      q[0] = std::uint8_t(std::lround(40 + 2.0 * x));
      q[1] = std::uint8_t(std::lround(30 + 1.5 * y));
      q[2] = std::uint8_t(std::lround(200 - x - y));
    }
  return p;
}

using test::hashOf;

/// Largest colour difference over the painted pixels.
int worstInSpot(const Picture& healed, const Picture& truth) {
  // Pixels of the soft rim (mask 128) are left out and alpha is compared too. A mask without a
  // single 255 gives 0, so a test must paint a radius that leaves a full core.
  int worst = 0;
  for (std::size_t i = 0; i < healed.mask.size(); ++i)
    if (healed.mask[i] == 255)
      for (int c = 0; c < 4; ++c)
        worst =
            std::max(worst, std::abs(int(healed.pixels[4 * i + c]) - int(truth.pixels[4 * i + c])));
  return worst;
}

// The ASSERT macros leave only this helper on failure; the calling test goes on with its next
// check. Painted pixels are tested just for colour not exceeding alpha.
void expectUnpaintedUnchangedAndPremultiplied(const Picture& after, const Picture& before) {
  for (std::size_t i = 0; i < after.mask.size(); ++i) {
    const std::uint8_t* p = after.pixels.data() + 4 * i;
    if (after.mask[i] == 0) {
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(p[c], before.pixels[4 * i + c]) << "pixel " << i << " is not painted";
    }
    ASSERT_LE(p[0], p[3]);
    ASSERT_LE(p[1], p[3]);
    ASSERT_LE(p[2], p[3]);
  }
}

} // namespace

TEST(SpotHealingTest, MaskBoundsCoverTheNonZeroBytes) {
  std::vector<std::uint8_t> mask(6 * 5, 0);
  EXPECT_EQ(maskBounds(mask.data(), 5, 5, 6), PixelBounds{});
  mask[1 * 6 + 3] = 1;
  mask[3 * 6 + 1] = 200;
  mask[4 * 6 + 5] = 9; // past the width: padding, not mask
  // The set pixels (3, 1) and (1, 3) span columns 1–3 and rows 1–3; the far corner is exclusive,
  // hence 4, 4. Counting the padding byte in row 4 would stretch the box to 6, 5.
  EXPECT_EQ(maskBounds(mask.data(), 5, 5, 6), (PixelBounds{1, 1, 4, 4}));
}

TEST(SpotHealingTest, HealingABlemishInASmoothGradientRestoresTheGradient) {
  for (const SpotHealingMode mode : {SpotHealingMode::contentAware, SpotHealingMode::createTexture,
                                     SpotHealingMode::proximityMatch}) {
    SCOPED_TRACE(int(mode));
    const Picture truth = gradient(80, 70);
    Picture p = truth;
    p.paint(40, 35, 6);
    // The soft rim is blackened as well, so no trace of the gradient is left under the mask; alpha
    // stays 255.
    for (std::size_t i = 0; i < p.mask.size(); ++i)
      if (p.mask[i] != 0)
        p.pixels[4 * i] = p.pixels[4 * i + 1] = p.pixels[4 * i + 2] = 0; // a black blemish
    const Picture before = p;
    p.heal(mode, 42);
    expectUnpaintedUnchangedAndPremultiplied(p, before);
    EXPECT_LE(worstInSpot(p, truth), mode == SpotHealingMode::createTexture ? 4 : 12);
  }
}

TEST(SpotHealingTest, CreateTextureMatchesTheRingsGrain) {
  // On grain of deviation about 10 the healed spot gets grain of about the
  // same size, the same in every run with the same seed.
  Picture p(90, 90);
  for (std::size_t i = 0; i < p.mask.size(); ++i) {
    // The remainder runs from 0 to 32, so greys lie in 112–144 around 128. An even spread over 33
    // values has a deviation of √((33² − 1) / 12) ≈ 9.5.
    const int g = 128 + int(hashOf(std::uint32_t(i)) % 33) - 16;
    p.pixels[4 * i] = p.pixels[4 * i + 1] = p.pixels[4 * i + 2] = std::uint8_t(g);
  }
  p.paint(45, 45, 15);
  Picture again = p;
  p.heal(SpotHealingMode::createTexture, 7);
  again.heal(SpotHealingMode::createTexture, 7);
  EXPECT_EQ(p.pixels, again.pixels);
  double sum = 0;
  double squares = 0;
  int n = 0;
  for (std::size_t i = 0; i < p.mask.size(); ++i)
    if (p.mask[i] == 255) {
      sum += p.pixels[4 * i];
      squares += double(p.pixels[4 * i]) * p.pixels[4 * i];
      ++n;
    }
  const double mean = sum / n;
  const double deviation = std::sqrt(squares / n - mean * mean);
  EXPECT_NEAR(mean, 128, 4);
  // A flat fill would have a deviation near 0 and fail here, even with the right mean.
  EXPECT_GT(deviation, 5);
  EXPECT_LT(deviation, 25);
}

TEST(SpotHealingTest, FallBacksGiveTheCreateTextureResult) {
  // Proximity match with a region as large as the image finds no offset;
  // content-aware fill without an opaque 7 × 7 patch finds no source. Both
  // then heal exactly as create texture does.
  Picture base = gradient(24, 20);
  // Every fifth pixel becomes translucent, with colour lowered to 100 along with alpha to stay
  // premultiplied. Any 7 neighbours in a row include an index divisible by 5, so no 7 × 7 patch is
  // fully opaque.
  for (std::size_t i = 3; i < base.pixels.size(); i += 4)
    if ((i / 4) % 5 == 0)
      base.pixels[i - 3] = base.pixels[i - 2] = base.pixels[i - 1] = base.pixels[i] = 100;
  // The disc fills columns 4–20 and rows 2–18 of the 24 × 20 picture, which leaves no room beside
  // it for a second region of 17 × 17.
  base.paint(12, 10, 8);
  Picture texture = base;
  texture.heal(SpotHealingMode::createTexture, 3);
  for (const SpotHealingMode mode :
       {SpotHealingMode::proximityMatch, SpotHealingMode::contentAware}) {
    Picture p = base;
    p.heal(mode, 3);
    EXPECT_EQ(p.pixels, texture.pixels) << int(mode);
  }
}

TEST(SpotHealingTest, NothingChangesWithoutPaintRingOrOpacity) {
  Picture p = gradient(30, 30);
  const std::vector<std::uint8_t> before = p.pixels;
  p.heal(SpotHealingMode::createTexture, 1); // empty mask
  EXPECT_EQ(p.pixels, before);
  p.paint(15, 15, 5);
  for (const SpotHealingMode mode : {SpotHealingMode::contentAware, SpotHealingMode::createTexture,
                                     SpotHealingMode::proximityMatch}) {
    // The picture is not rebuilt between modes, because each run has to leave it untouched anyway.
    p.heal(mode, 1, 0.0f);
    EXPECT_EQ(p.pixels, before) << int(mode);
  }
  Picture all = gradient(9, 9); // painted everywhere: no ring
  std::fill(all.mask.begin(), all.mask.end(), 255);
  const std::vector<std::uint8_t> whole = all.pixels;
  all.heal(SpotHealingMode::createTexture, 1);
  EXPECT_EQ(all.pixels, whole);
}

TEST(SpotHealingTest, ProximityMatchCopiesNearbyTexture) {
  // Horizontal stripes of period 6: the patch found beside the spot carries
  // the same stripes, so the spot comes back nearly exactly.
  Picture truth(120, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      std::uint8_t* q = truth.at(x, y);
      q[0] = q[1] = q[2] = std::uint8_t(y % 6 < 3 ? 60 : 190);
    }
  Picture p = truth;
  p.paint(60, 50, 7);
  // Only red is spoiled; green and blue still show the stripes under the mask.
  for (std::size_t i = 0; i < p.mask.size(); ++i)
    if (p.mask[i] != 0)
      p.pixels[4 * i] = 255;
  p.heal(SpotHealingMode::proximityMatch, 9);
  // Stripes differ by 130 levels, so a patch copied even one row out of step would break the limit
  // of 2 at the stripe edges.
  EXPECT_LE(worstInSpot(p, truth), 2);
}

TEST(SpotHealingTest, BadParametersAreRefusedBeforeAnyPixelChanges) {
  Picture p = gradient(10, 10);
  p.paint(5, 5, 2);
  const std::vector<std::uint8_t> before = p.pixels;
  EXPECT_THROW(p.heal(SpotHealingMode(3), 0), KernelError);
  EXPECT_THROW(p.heal(SpotHealingMode::createTexture, 0, 1.5f), KernelError);
  EXPECT_THROW(p.heal(SpotHealingMode::createTexture, 0, NAN), KernelError);
  // Ten RGBA pixels need 40 bytes per row, so 39 is one too few. The next call has a valid stride
  // and fails for its null mask alone.
  EXPECT_THROW(
      healSpot(p.pixels.data(), p.mask.data(), 10, 10, 39, SpotHealingMode::createTexture, 0, 1.0f),
      KernelError);
  EXPECT_THROW(
      healSpot(p.pixels.data(), nullptr, 10, 10, 40, SpotHealingMode::createTexture, 0, 1.0f),
      KernelError);
  EXPECT_EQ(p.pixels, before);
}
