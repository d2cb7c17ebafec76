/*
 * Checks the kernels that take alpha out of premultiplied pixels and put it back, for 8-bit,
 * 16-bit and half-float pictures, along with those that clamp colour to alpha, premultiply, find
 * the box of visible pixels and find the largest straight colour. In the 8-bit round trip the
 * alpha plane has to be extracted before unpremultiplyToOpaque, which overwrites alpha with 255;
 * the 16-bit and half-float splits do both in one call. Expected values come from small tables,
 * from plain loops written in the tests, or from a second kernel that must agree.
 */
#include "kernels/planes/AlphaPlaneKernels.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace velmora;
using namespace velmora::test;

TEST(AlphaPlaneKernelsTest, UnpremultiplyToOpaque) {
  // Straight colour is colour × 255 / alpha, rounded to nearest with halves going up. At alpha 40,
  // 10 gives 63.75 and so 64, 20 gives 127.5 and so 128, and 30 gives 191.25 and so 191. At alpha
  // 100, 200 would give 510 and is held at 255.
  struct Case {
    const char* name;
    Pixel8 in;
    Pixel8 out;
  } cases[] = {
      {"half rounding", {10, 20, 30, 40}, {64, 128, 191, 255}},
      {"transparent becomes opaque black", {9, 9, 9, 0}, {0, 0, 0, 255}},
      {"alpha 1", {1, 0, 1, 1}, {255, 0, 255, 255}},
      {"opaque unchanged", {3, 200, 255, 255}, {3, 200, 255, 255}},
      {"colour above alpha saturates", {200, 0, 0, 100}, {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pixel8 p = c.in;
    unpremultiplyToOpaque(p.data(), 4, 1, 1);
    EXPECT_EQ(p, c.out);
  }
}

// Every (colour, alpha) pair of 8-bit values in every channel, premultiplied
// or not, matches the integer rule ⌊(c × 255 + ⌊a / 2⌋) / a⌋ saturated at 255.
TEST(AlphaPlaneKernelsTest, UnpremultiplyMatchesIntegerRuleOnEveryPair) {
  const int width = 256;
  std::vector<Pixel8> pixels(std::size_t(width) * 256);
  // The low byte of i is the colour and the high byte the alpha, which makes 65536 pairs. Both 255
  // - c and c ^ 0x5a map the 256 colours one to one onto themselves, so the second and third
  // channels meet each pair too.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto c = std::uint8_t(i & 0xff);
    pixels[i] = {c, std::uint8_t(255 - c), std::uint8_t(c ^ 0x5a), std::uint8_t(i >> 8)};
  }
  std::vector<Pixel8> expected = pixels;
  for (Pixel8& p : expected) {
    // Alpha is read before p[3] becomes 255, and the test for 0 below keeps the rule from dividing
    // by zero.
    const int a = p[3];
    for (int c = 0; c < 3; ++c)
      p[std::size_t(c)] =
          std::uint8_t(a == 0 ? 0 : std::min((p[std::size_t(c)] * 255 + a / 2) / a, 255));
    p[3] = 255;
  }
  unpremultiplyToOpaque(reinterpret_cast<std::uint8_t*>(pixels.data()), 4 * width, width, 256);
  EXPECT_EQ(pixels, expected);
}

// Every well-formed 8-bit pixel survives extract, unpremultiply and reapply.
TEST(AlphaPlaneKernelsTest, EightBitBracketRoundTripsEveryPixel) {
  // Colours stay at or below alpha because the round trip needs it: a colour above alpha saturates
  // at 255 when unpremultiplied and could not come back.
  std::vector<Pixel8> pixels;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c <= a; ++c)
      pixels.push_back(
          {std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 2), std::uint8_t(a)});
  const int width = 256;
  // The loops give 1 + 2 + … + 256 = 32896 pixels, or 128.5 rows of 256. The height rounds up to
  // 129, and 128 transparent black pixels, which also survive the round trip, fill the last row.
  const int height = int((pixels.size() + width - 1) / width);
  pixels.resize(std::size_t(width * height), Pixel8{0, 0, 0, 0});
  const std::vector<Pixel8> original = pixels;
  std::vector<std::uint8_t> plane(std::size_t(width * height));
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  extractAlphaPlane(bytes, 4 * width, plane.data(), std::size_t(width), width, height);
  unpremultiplyToOpaque(bytes, 4 * width, width, height);
  for (const Pixel8& p : pixels)
    ASSERT_EQ(p[3], 255);
  reapplyAlphaPlane(bytes, 4 * width, plane.data(), std::size_t(width), width, height);
  EXPECT_EQ(pixels, original);
}

// The half alpha row pins the rounding: 16384 × 65535 / 32767 is just above 32768.5 and gives
// 32769, and reapplying gives about 16384.25, which returns to 16384.
TEST(AlphaPlaneKernelsTest, SixteenBitSplitAndReapplyRoundTrip) {
  struct Case {
    const char* name;
    Pixel16 in;
    Pixel16 straight;
  } cases[] = {
      {"transparent", {0, 0, 0, 0}, {0, 0, 0, 65535}},
      {"alpha 1", {1, 0, 1, 1}, {65535, 0, 65535, 65535}},
      {"half alpha", {100, 16384, 32767, 32767}, {200, 32769, 65535, 65535}},
      {"opaque", {1, 2, 65535, 65535}, {1, 2, 65535, 65535}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pixel16 p = c.in;
    // No case has alpha 7, so the comparison below fails if the split leaves the plane unwritten.
    std::uint16_t plane = 7;
    splitAlphaPlaneSixteenBit(p.data(), 8, &plane, 1, 1);
    EXPECT_EQ(plane, c.in[3]);
    EXPECT_EQ(p, c.straight);
    reapplyAlphaPlaneSixteenBit(p.data(), 8, &plane, 1, 1);
    EXPECT_EQ(p, c.in);
  }
  // A 70-row image runs in bands and still round-trips every pixel.
  const QImage noisy = sixteenBitImage(33, 70, noisyPixel16);
  // copy() gives work pixels of its own, so noisy stays unchanged as the reference for the final
  // comparison.
  QImage work = noisy.copy();
  std::vector<std::uint16_t> plane(33 * 70);
  auto* pixels = reinterpret_cast<std::uint16_t*>(work.bits());
  splitAlphaPlaneSixteenBit(pixels, std::size_t(work.bytesPerLine()), plane.data(), 33, 70);
  reapplyAlphaPlaneSixteenBit(pixels, std::size_t(work.bytesPerLine()), plane.data(), 33, 70);
  EXPECT_EQ(work, noisy);
}

// Float colours are not held to 1: 1.5 at alpha 0.5 becomes 3 and returns to 1.5. Zero or negative
// alpha has no straight colour, so the pixel turns opaque black; the plane still keeps the alpha,
// and reapplying restores that alpha over black, not the lost colour.
TEST(AlphaPlaneKernelsTest, HalfFloatSplitKeepsValuesAboveOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    PixelF in;
    PixelF straight;
    PixelF back;
  } cases[] = {
      {"bright", {1.5f, 0.25f, 0, 0.5f}, {3, 0.5f, 0, 1}, {1.5f, 0.25f, 0, 0.5f}},
      {"alpha 1", {2, -0.5f, 1, 1}, {2, -0.5f, 1, 1}, {2, -0.5f, 1, 1}},
      {"transparent", {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}},
      {"negative alpha", {0.5f, 0.5f, 0.5f, -1}, {0, 0, 0, 1}, {0, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = halfFloatImage(1, 1, [&](int, int) { return c.in; });
    auto* pixels = reinterpret_cast<std::uint16_t*>(image.bits());
    float plane = 0;
    splitAlphaPlaneHalfFloat(pixels, 8, &plane, 1, 1);
    EXPECT_EQ(plane, c.in[3]);
    EXPECT_EQ(pixelF(image, 0, 0), c.straight);
    reapplyAlphaPlaneHalfFloat(pixels, 8, &plane, 1, 1);
    EXPECT_EQ(pixelF(image, 0, 0), c.back);
  }
  // NaN stands apart from the table because it never equals itself, so the plane needs isnan where
  // the loop compares with EXPECT_EQ.
  QImage image = halfFloatImage(1, 1, [&](int, int) { return PixelF{1, 1, 1, nan}; });
  float plane = 0;
  splitAlphaPlaneHalfFloat(reinterpret_cast<std::uint16_t*>(image.bits()), 8, &plane, 1, 1);
  EXPECT_TRUE(std::isnan(plane));
  EXPECT_EQ(pixelF(image, 0, 0), (PixelF{0, 0, 0, 1}));
}

TEST(AlphaPlaneKernelsTest, ClampColorToAlpha) {
  // A colour equal to alpha stays, one above it drops to alpha, and at alpha 0 any colour becomes
  // 0.
  std::vector<Pixel8> pixels = {{200, 50, 100, 100}, {0, 0, 0, 0}, {9, 255, 1, 0}};
  clampColorToAlpha(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
  EXPECT_EQ(pixels, (std::vector<Pixel8>{{100, 50, 100, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

// A run long enough to be split into bands, with a last piece shorter than
// the others, is clamped pixel by pixel as a short one is.
TEST(AlphaPlaneKernelsTest, ClampColorToAlphaOverALongRun) {
  const std::size_t count = 300'001;
  std::vector<Pixel8> pixels(count);
  // The byte casts wrap modulo 256. The i / 256 and i % 251 terms keep the pixels from repeating
  // every 256, so a piece handled at the wrong offset would show.
  for (std::size_t i = 0; i < count; ++i)
    pixels[i] = {std::uint8_t(i * 7), std::uint8_t(i * 13 + 5), std::uint8_t(255 - i % 251),
                 std::uint8_t(i * 3 + i / 256)};
  std::vector<Pixel8> expected = pixels;
  for (Pixel8& p : expected)
    for (int c = 0; c < 3; ++c)
      p[c] = std::min(p[c], p[3]);
  clampColorToAlpha(reinterpret_cast<std::uint8_t*>(pixels.data()), count);
  EXPECT_EQ(pixels, expected);
}

// Tall pictures are searched in bands whose boxes are joined: visible pixels
// in one band, in several, at the first and last rows.
TEST(AlphaPlaneKernelsTest, OpaqueBoundsJoinsTheBandsOfATallPicture) {
  // Boxes are left, top, right, bottom with the last two exclusive: the single pixel (40, 150)
  // gives {40, 150, 41, 151}, and no visible pixel gives all zeros.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> visible;
    PixelBox box;
  } cases[] = {
      {"nothing visible", {}, {0, 0, 0, 0}},
      {"one pixel in a middle band", {{40, 150}}, {40, 150, 41, 151}},
      {"first and last rows", {{5, 0}, {60, 299}}, {5, 0, 61, 300}},
      {"spread over bands", {{69, 20}, {0, 110}, {33, 230}}, {0, 20, 70, 231}},
      {"band edges", {{10, 9}, {11, 10}}, {10, 9, 12, 11}},
  };
  const int width = 70;
  const int height = 300;
  const std::size_t rowBytes = 4 * width + 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(rowBytes * height, 9);
    // Alpha is cleared inside the 70 columns and the 8 padding bytes of each row keep their 9, so
    // a search that ran past the width would see them as visible and return too wide a box.
    for (std::size_t y = 0; y < std::size_t(height); ++y)
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        buffer[y * rowBytes + 4 * x + 3] = 0;
    for (const auto& [x, y] : c.visible)
      buffer[std::size_t(y) * rowBytes + 4 * std::size_t(x) + 3] = 200;
    EXPECT_EQ(opaqueBounds(buffer.data(), width, height, rowBytes), c.box);
  }
}

TEST(AlphaPlaneKernelsTest, OpaqueBounds) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> visible;
    PixelBox box;
  } cases[] = {
      {"fully transparent", {}, {0, 0, 0, 0}},
      {"one pixel", {{3, 2}}, {3, 2, 4, 3}},
      {"corner to corner", {{0, 0}, {6, 4}}, {0, 0, 7, 5}},
      {"two pixels in the middle", {{2, 3}, {5, 1}}, {2, 1, 6, 4}},
  };
  const int width = 7;
  const int height = 5;
  const std::size_t rowBytes = 4 * width + 12; // padded rows
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(rowBytes * height, 0);
    // Alpha 1, the smallest nonzero value, already counts as visible.
    for (const auto& [x, y] : c.visible)
      buffer[std::size_t(y) * rowBytes + 4 * std::size_t(x) + 3] = 1;
    EXPECT_EQ(opaqueBounds(buffer.data(), width, height, rowBytes), c.box);
  }
  // With a width of 0 the box is empty and a null pointer is accepted.
  EXPECT_EQ(opaqueBounds(nullptr, 0, 5, 0), PixelBox{});

  // Wide rows are skimmed many pixels at a time; colour under zero alpha
  // never counts.
  const int wide = 203;
  for (int x : {0, 1, 31, 32, 33, 100, 170, 171, 202}) {
    SCOPED_TRACE(x);
    std::vector<std::uint8_t> buffer(4 * wide * 3, 7);
    for (std::size_t i = 3; i < buffer.size(); i += 4)
      buffer[i] = 0;
    buffer[4 * std::size_t(wide + x) + 3] = 255;
    EXPECT_EQ(opaqueBounds(buffer.data(), wide, 3, 4 * wide), (PixelBox{x, 1, x + 1, 2}));
    // A second visible pixel in the same row falls on either side of the first: x = 33 puts it at
    // 186 for columns 33 to 187, while x = 171 puts it at 117 for columns 117 to 172.
    buffer[4 * std::size_t(wide + 202 - x / 2) + 3] = 9;
    const int other = 202 - x / 2;
    EXPECT_EQ(opaqueBounds(buffer.data(), wide, 3, 4 * wide),
              (PixelBox{std::min(x, other), 1, std::max(x, other) + 1, 2}));
  }
}

TEST(AlphaPlaneKernelsTest, MaxStraightColorValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each value is colour / alpha, so 1.5 at alpha 0.5 counts as 3. The long row hides its answer,
  // 2.5 / 0.5 = 5, among infinite, NaN and transparent entries, with larger colours after it whose
  // alpha is negative or NaN. The result does not go below 0.
  struct Case {
    const char* name;
    std::vector<PixelF> pixels;
    float expected;
  } cases[] = {
      {"bright pixel", {{0.5f, 1.5f, 0.25f, 0.5f}, {1, 1, 1, 1}}, 3},
      {"transparent pixels are skipped", {{5, 5, 5, 0}, {0.5f, 0, 0, 1}}, 0.5f},
      {"infinity and NaN are skipped", {{inf, nan, 0.75f, 1}}, 0.75f},
      {"negative colour gives 0", {{-1, -2, -3, 1}}, 0},
      {"long row",
       {{1, 0, 0, 1},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {inf, 0, 0, 0.5f},
        {0, nan, 0, 1},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 2.5f, 0.5f},
        {9, 9, 9, -1},
        {0, 0, 0, 0},
        {7, 7, 7, nan}},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = int(c.pixels.size());
    const QImage image =
        halfFloatImage(width, 1, [&](int x, int) { return c.pixels[std::size_t(x)]; });
    EXPECT_EQ(maxStraightColorValue(reinterpret_cast<const std::uint16_t*>(image.constBits()),
                                    std::size_t(image.bytesPerLine()), width, 1),
              c.expected);
  }
}

// A tall picture is searched in row bands: the largest value is found in
// whichever band it lies, and bands with nothing to count give 0.
TEST(AlphaPlaneKernelsTest, LargestStraightColourOfATallPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int brightRow : {0, 63, 64, 99, 199}) {
    SCOPED_TRACE(brightRow);
    const QImage image = halfFloatImage(3, 200, [&](int x, int y) -> std::array<float, 4> {
      // This test comes before the uncounted rows because row 199 is one of them (199 % 7 = 3):
      // its bright pixel must still be found beside neighbours that are skipped.
      if (y == brightRow && x == 2)
        return {0.25f, 2.0f, 0.5f, 0.5f}; // straight 4
      if (y % 7 == 3)
        return {nan, 8, 8, 0}; // never counted
      return {0.3f, 0.2f, 0.1f, 1};
    });
    EXPECT_EQ(maxStraightColorValue(reinterpret_cast<const std::uint16_t*>(image.constBits()),
                                    std::size_t(image.bytesPerLine()), 3, 200),
              4.0f);
  }
}

// Premultiplying by a pixel's own alpha follows the reapply rule exactly.
TEST(AlphaPlaneKernelsTest, PremultiplyMatchesReapplyingTheOwnAlpha) {
  // Each of the 256 rows holds one alpha with the 256 colours, and the plane repeats that alpha,
  // so both kernels get the same input by different routes.
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t> plane;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      own.insert(own.end(),
                 {std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t(c / 2), std::uint8_t(a)});
      plane.push_back(std::uint8_t(a));
    }
  std::vector<std::uint8_t> reapplied = own;
  premultiplyRGBA8(own.data(), 256 * 4, 256, 256);
  reapplyAlphaPlane(reapplied.data(), 256 * 4, plane.data(), 256, 256, 256);
  EXPECT_EQ(own, reapplied);

  // Sixteen bits have too many pairs to try in full, so the ends, the middle and their neighbours
  // stand in: 8 × 8 = 64 pixels in one row of 8 bytes each.
  const std::uint16_t samples[] = {0, 1, 2, 255, 32767, 32768, 65534, 65535};
  std::vector<std::uint16_t> deep;
  std::vector<std::uint16_t> deepPlane;
  for (std::uint16_t a : samples)
    for (std::uint16_t c : samples) {
      deep.insert(deep.end(), {c, std::uint16_t(65535 - c), c, a});
      deepPlane.push_back(a);
    }
  std::vector<std::uint16_t> deepReapplied = deep;
  const int count = int(deepPlane.size());
  premultiplyRGBA16(deep.data(), std::size_t(count) * 8, count, 1);
  reapplyAlphaPlaneSixteenBit(deepReapplied.data(), std::size_t(count) * 8, deepPlane.data(), count,
                              1);
  EXPECT_EQ(deep, deepReapplied);
}

TEST(AlphaPlaneKernelsTest, PremultiplyFloatKeepsColourOutsideTheUnitRange) {
  // Halving these values is exact in binary floating point, so plain equality is enough. 2.0 and
  // -0.5 become 1.0 and -0.25 without clamping, and alpha 0 clears the colour.
  float pixels[] = {2.0f, -0.5f, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f};
  premultiplyRGBAFloat(pixels, sizeof(pixels), 2, 1);
  const float expected[] = {1.0f, -0.25f, 0.125f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(pixels[i], expected[i]) << i;
}
