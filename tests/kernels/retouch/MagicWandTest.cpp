/*
 * Checks magicWandMask, which marks the pixels whose bytes lie within a tolerance of the clicked
 * colour with 255 and returns how many it marked. Images are built in code, and most tests go
 * through wand, which hands the kernel a mask filled with a value it must never leave behind. On
 * random blobs the result is compared with referenceFill, a slow but plain fill; elsewhere the
 * expected counts are worked out by hand. The last tests cover clicks outside the image, an empty
 * image and arguments that must throw without touching the mask.
 */
#include "kernels/retouch/MagicWand.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchPicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

using namespace velmora;

namespace {

/// An RGBA8 image built in code.
struct WandImage {
  int width;
  int height;
  std::vector<std::uint8_t> bytes;

  // Zeroed bytes make a new image fully transparent black. Several tests rely on this and paint
  // just the pixels that must differ.
  WandImage(int w, int h) : width(w), height(h), bytes(std::size_t(w) * h * 4, 0) {}
  std::size_t rowBytes() const { return 4 * std::size_t(width); }
  std::uint8_t* at(int x, int y) { return bytes.data() + 4 * (std::size_t(y) * width + x); }
  void set(int x, int y, std::array<std::uint8_t, 4> p) {
    for (int c = 0; c < 4; ++c)
      at(x, y)[c] = p[std::size_t(c)];
  }
};

using test::hashOf;

std::vector<std::uint8_t> wand(const WandImage& image, MagicWandQuery query, std::int64_t* count) {
  // 7 is neither of the two legal mask values, so a byte the kernel fails to write shows up in
  // marked or in a comparison of whole masks.
  std::vector<std::uint8_t> mask(std::size_t(image.width) * image.height, 7);
  *count = magicWandMask(image.bytes.data(), image.width, image.height, image.rowBytes(), query,
                         mask.data());
  return mask;
}

// Counts the selected pixels from the mask itself, so that the count the kernel returns can be
// checked against an independent one. Any byte other than 0 or 255 fails the test on the way.
std::int64_t marked(const std::vector<std::uint8_t>& mask) {
  std::int64_t n = 0;
  for (const std::uint8_t m : mask) {
    EXPECT_TRUE(m == 0 || m == 255);
    n += m == 255;
  }
  return n;
}

/// The plain rule: breadth-first over edge neighbours whose bytes all lie
/// within the tolerance of the clicked pixel.
std::vector<std::uint8_t> referenceFill(WandImage& image, int x, int y, int tolerance) {
  std::vector<std::uint8_t> mask(std::size_t(image.width) * image.height, 0);
  // Every pixel is compared with this one colour and not with the neighbour it was reached from,
  // so a slow gradient cannot carry the fill beyond the tolerance. It is a single pixel's colour,
  // so the result is comparable to queries of radius 0 only.
  const std::array<int, 4> ref{image.at(x, y)[0], image.at(x, y)[1], image.at(x, y)[2],
                               image.at(x, y)[3]};
  const auto matches = [&](int px, int py) {
    for (int c = 0; c < 4; ++c)
      if (std::abs(image.at(px, py)[c] - ref[std::size_t(c)]) > tolerance)
        return false;
    return true;
  };
  std::deque<std::pair<int, int>> queue{{x, y}};
  mask[std::size_t(y) * image.width + x] = 255;
  while (!queue.empty()) {
    // The pair is copied out of the queue, so px and py stay valid after pop_front.
    const auto [px, py] = queue.front();
    queue.pop_front();
    const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= image.width || n[1] >= image.height)
        continue;
      std::uint8_t& m = mask[std::size_t(n[1]) * image.width + n[0]];
      // A pixel is marked when it is queued, not when it is taken out. The m == 0 test therefore
      // lets it in once, even if several neighbours reach it, and the loop ends.
      if (m == 0 && matches(n[0], n[1])) {
        m = 255;
        queue.push_back({n[0], n[1]});
      }
    }
  }
  return mask;
}

} // namespace

TEST(MagicWandTest, ContiguousFillMatchesBreadthFirstRuleOnBlobs) {
  // Three grey levels in blobs of a few pixels, so regions wind, touch at
  // corners and enclose holes.
  WandImage image(97, 61);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Blobs are 2 pixels wide and 3 high, with levels 0, 40 or 80. Tolerances 0 and 39 must keep
      // to one level, while 40 also takes the next: a click on 0 reaches 40 but not 80, and a
      // click on 40 matches everything.
      const std::uint8_t v = std::uint8_t(40 * (hashOf(std::uint32_t((y / 3) * 1000 + x / 2)) % 3));
      image.set(x, y, {v, v, v, 255});
    }
  for (const int tolerance : {0, 39, 40}) {
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
      const int x = int(hashOf(seed) % 97);
      const int y = int(hashOf(seed + 100) % 61);
      SCOPED_TRACE(::testing::Message() << "tolerance " << tolerance << " at " << x << "," << y);
      std::int64_t count = 0;
      const auto mask = wand(image, {x, y, 0, tolerance, true}, &count);
      EXPECT_EQ(mask, referenceFill(image, x, y, tolerance));
      EXPECT_EQ(count, marked(mask));
    }
  }
}

TEST(MagicWandTest, RegionsTouchingAtCornersAreSeparateOnlyWhenContiguous) {
  // A checkerboard of black and white: every black pixel touches the next
  // only at corners.
  WandImage image(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      image.set(x, y,
                (x + y) % 2 == 0 ? std::array<std::uint8_t, 4>{0, 0, 0, 255}
                                 : std::array<std::uint8_t, 4>{255, 255, 255, 255});
  std::int64_t count = 0;
  auto mask = wand(image, {2, 2, 0, 10, true}, &count);
  // The four edge neighbours of the clicked black pixel are white, 255 away against a tolerance of
  // 10, so the fill stops at once. Without contiguity all black pixels count, half of 8 × 6 = 48.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(mask[2 * 8 + 2], 255);
  mask = wand(image, {2, 2, 0, 10, false}, &count);
  EXPECT_EQ(count, 24);
  EXPECT_EQ(marked(mask), 24);
}

TEST(MagicWandTest, ToleranceBoundsEveryByteIncludingAlpha) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> other;
    int tolerance;
    bool selected;
  };
  // The second pixel is compared with {100, 100, 100, 200}. The bound is inclusive and works both
  // ways: 110 is 10 away and passes at tolerance 10, 89 is 11 away and fails.
  const Case cases[] = {
      {"equal bytes at tolerance 0", {100, 100, 100, 200}, 0, true},
      {"one step off at tolerance 0", {101, 100, 100, 200}, 0, false},
      {"red exactly at the tolerance", {110, 100, 100, 200}, 10, true},
      {"blue one past the tolerance", {100, 100, 89, 200}, 10, false},
      {"alpha past the tolerance", {100, 100, 100, 211}, 10, false},
      {"alpha at the tolerance below", {100, 100, 100, 190}, 10, true},
      {"tolerance past 255 takes every byte", {0, 255, 0, 0}, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WandImage image(2, 1);
    image.set(0, 0, {100, 100, 100, 200});
    image.set(1, 0, c.other);
    // The two pixels share an edge, so both modes must give the same answer.
    for (const bool contiguous : {true, false}) {
      std::int64_t count = 0;
      const auto mask = wand(image, {0, 0, 0, c.tolerance, contiguous}, &count);
      EXPECT_EQ(mask[1] == 255, c.selected);
      EXPECT_EQ(count, c.selected ? 2 : 1);
    }
  }
}

TEST(MagicWandTest, SampleSquareIsClippedAndRoundedHalfUp) {
  // Radius 2 at the top-left corner averages the 3 × 3 pixels inside: eight
  // of red 0 and one of red 3 give 3 / 9 → 0; with 5 of red 1, 5 / 9 → 1.
  WandImage image(6, 6);
  // Red 200 outside the 3 × 3 corner can never match at tolerance 0, so the counts below come from
  // the corner alone, though the whole image is searched.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      image.set(x, y, {200, 0, 0, 255});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      image.set(x, y, {0, 0, 0, 255});
  image.set(1, 1, {3, 0, 0, 255});
  std::int64_t count = 0;
  auto mask = wand(image, {0, 0, 2, 0, false}, &count);
  EXPECT_EQ(count, 8); // the pixel of red 3 is out
  // Indices 0 to 4 cover the top row, (0, 1) and (1, 1), so the pixel of red 3 is overwritten too.
  // That leaves five of red 1 and four of red 0. Dividing the sum by the full 25 cells instead of
  // the 9 inside would give 0.2, round to 0 and select the other four.
  for (int i = 0; i < 5; ++i)
    image.set(i % 3, i / 3, {1, 0, 0, 255});
  mask = wand(image, {0, 0, 2, 0, false}, &count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[2 * 6 + 2], 0);
}

TEST(MagicWandTest, TransparentClickSelectsTheConnectedTransparentRegion) {
  WandImage image(5, 3);
  for (int y = 0; y < 3; ++y)
    image.set(2, y, {9, 9, 9, 255}); // a wall down the middle
  std::int64_t count = 0;
  const auto mask = wand(image, {0, 1, 0, 0, true}, &count);
  // Two columns of three pixels lie left of the wall. Pixel (4, 0) has the same bytes as the
  // clicked one but is cut off by it.
  EXPECT_EQ(count, 6);
  EXPECT_EQ(mask[4], 0);
}

TEST(MagicWandTest, LongSingleRowAndSingleColumnImages) {
  for (const bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "1 × 30,000" : "30,000 × 1");
    const int n = 30000;
    WandImage image(tall ? 1 : n, tall ? n : 1);
    // Everything matches except one pixel near the end, which cuts it.
    const int cut = n - 5;
    image.set(tall ? 0 : cut, tall ? cut : 0, {255, 0, 0, 255});
    std::int64_t count = 0;
    auto mask = wand(image, {0, 0, 1, 0, true}, &count);
    // Pixels 0 to cut − 1 are joined to the click, which makes exactly cut of them. The sampling
    // radius of 1 changes nothing, as the clipped square holds just zero pixels.
    EXPECT_EQ(count, cut);
    EXPECT_EQ(mask[std::size_t(cut)], 0);
    EXPECT_EQ(mask[std::size_t(n - 1)], 0);
    mask = wand(image, {0, 0, 0, 0, false}, &count);
    EXPECT_EQ(count, n - 1);
    const int last = n - 1;
    // Starting from the far end makes the fill run backwards; the four pixels after the cut are
    // all it may reach.
    mask = wand(image, {tall ? 0 : last, tall ? last : 0, 0, 0, true}, &count);
    EXPECT_EQ(count, 4);
  }
}

TEST(MagicWandTest, FullyMatchingImageSelectsEveryPixelInEitherMode) {
  WandImage image(70, 66);
  for (const bool contiguous : {true, false}) {
    std::int64_t count = 0;
    const auto mask = wand(image, {69, 65, 1, 0, contiguous}, &count);
    EXPECT_EQ(count, 70 * 66);
    EXPECT_EQ(marked(mask), 70 * 66);
  }
}

TEST(MagicWandTest, PointOutsideAndEmptyImagesSelectNothing) {
  WandImage image(4, 4);
  // Each point lies one step past a different side. Tolerance 255 would match any pixel, so an
  // empty result can come only from the position.
  for (const auto& point : {std::array<int, 2>{-1, 0}, {4, 0}, {0, 4}, {0, -1}}) {
    std::int64_t count = 0;
    const auto mask = wand(image, {point[0], point[1], 0, 255, true}, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(marked(mask), 0);
  }
  EXPECT_EQ(magicWandMask(nullptr, 0, 5, 0, {}, nullptr), 0);
}

TEST(MagicWandTest, BadParametersAreRefusedBeforeAnyByteIsWritten) {
  WandImage image(4, 4);
  std::vector<std::uint8_t> mask(16, 7);
  struct Case {
    const char* name;
    int width;
    int height;
    std::size_t rowBytes;
    MagicWandQuery query;
  };
  // Each case breaks one rule. Four pixels need 16 bytes a row, so 15 is one short. The last case
  // has a valid row size for its width but 2^40 pixels, far beyond the 4 × 4 buffer passed in, so
  // it must be refused before any pixel is read.
  const Case cases[] = {
      {"negative radius", 4, 4, 16, {0, 0, -1, 0, true}},
      {"negative tolerance", 4, 4, 16, {0, 0, 0, -1, true}},
      {"short rows", 4, 4, 15, {}},
      {"negative width", -4, 4, 16, {}},
      {"more pixels than the kernels index", 1 << 20, 1 << 20, std::size_t(4) << 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(
        magicWandMask(image.bytes.data(), c.width, c.height, c.rowBytes, c.query, mask.data()),
        KernelError);
    EXPECT_EQ(mask, std::vector<std::uint8_t>(16, 7));
  }
}
