/*
 * Tests a reduction to half size in which each target pixel is the mean of a 2 × 2 source block.
 * One test recomputes every mean by a plain loop for even, odd and single-pixel sizes; the other
 * compares a partial region with the full result. Both work on generated premultiplied pictures.
 */
#include "kernels/resample/BoxHalving.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace velmora;

/// A width × height RGBA8 buffer whose bytes follow a simple pattern.
static std::vector<unsigned char> patterned(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height) * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const auto n = static_cast<unsigned>(i / 4);
    pixels[i + 3] = static_cast<unsigned char>(128 + n * 37 % 128);
    // The remainder by alpha + 1 keeps each colour at most alpha, as premultiplied pixels need.
    for (std::size_t c = 0; c < 3; ++c)
      pixels[i + c] = static_cast<unsigned char>((n * (c + 11)) % (pixels[i + 3] + 1u));
  }
  return pixels;
}

TEST(BoxHalvingTest, MeansOfBlocksWithTransparencyPastOddEdges) {
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {{"even", 6, 4}, {"odd width", 5, 4}, {"odd both", 7, 3}, {"one pixel", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> source = patterned(c.width, c.height);
    // Rounding up gives the last odd column or row a target pixel: width 5 gives 3.
    const int halfWidth = (c.width + 1) / 2, halfHeight = (c.height + 1) / 2;
    std::vector<unsigned char> target(static_cast<std::size_t>(halfWidth * halfHeight) * 4, 9);
    halveBoxRegion(source.data(), static_cast<std::size_t>(c.width) * 4, c.width, c.height,
                   target.data(), static_cast<std::size_t>(halfWidth) * 4, 0, halfWidth, 0,
                   halfHeight);
    for (int y = 0; y < halfHeight; ++y)
      for (int x = 0; x < halfWidth; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          unsigned sum = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const int sx = 2 * x + dx, sy = 2 * y + dy;
              // Positions past the edge add nothing, yet the divisor stays 4, so the single pixel
              // with alpha 128 gives (128 + 2) / 4 = 32.
              if (sx < c.width && sy < c.height)
                sum += source[static_cast<std::size_t>((sy * c.width + sx) * 4 + ch)];
            }
          EXPECT_EQ(target[static_cast<std::size_t>((y * halfWidth + x) * 4 + ch)], (sum + 2) / 4)
              << x << ", " << y << " channel " << ch;
        }
  }
}

TEST(BoxHalvingTest, ARegionWritesOnlyItsPixels) {
  const std::vector<unsigned char> source = patterned(8, 8);
  std::vector<unsigned char> whole(4 * 4 * 4, 9);
  halveBoxRegion(source.data(), 32, 8, 8, whole.data(), 16, 0, 4, 0, 4);
  std::vector<unsigned char> part(4 * 4 * 4, 9);
  // Columns 1 and 2 of row 2 are written, since the ends are exclusive; the target pointer still
  // means the whole picture's origin.
  halveBoxRegion(source.data(), 32, 8, 8, part.data(), 16, 1, 3, 2, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const bool inside = x >= 1 && x < 3 && y == 2;
        const std::size_t at = static_cast<std::size_t>((y * 4 + x) * 4 + ch);
        EXPECT_EQ(part[at], inside ? whole[at] : 9) << x << ", " << y;
      }
}
