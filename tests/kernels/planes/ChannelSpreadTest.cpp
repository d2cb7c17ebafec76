#include "kernels/planes/ChannelSpread.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velmora;
using namespace velmora::test;

/// The integer rule for one straight channel value.
static std::uint8_t straightByRule(int c, int a) {
  if (a == 0)
    return 0;
  return std::uint8_t(std::min((a / 2 + c * 255) / a, 255));
}

// Every (colour, alpha) pair, colour above alpha included, spread over
// enough rows for several bands, against the integer rule bit for bit.
TEST(ChannelSpreadTest, EveryPixelMatchesTheIntegerRule) {
  const int width = 256, height = 256;
  std::vector<Pixel8> source(std::size_t(width * height));
  for (int a = 0; a < height; ++a)
    for (int c = 0; c < width; ++c)
      source[std::size_t(a * width + c)] = {std::uint8_t(c), std::uint8_t(255 - c),
                                            std::uint8_t(c / 3), std::uint8_t(a)};
  std::array<std::vector<Pixel8>, spreadChannelCount> out;
  std::array<std::uint8_t*, spreadChannelCount> rows{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k].assign(source.size(), Pixel8{1, 2, 3, 4});
    rows[k] = reinterpret_cast<std::uint8_t*>(out[k].data());
  }
  spreadChannels(reinterpret_cast<const std::uint8_t*>(source.data()), 4 * width, rows, 4 * width,
                 width, height);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Pixel8& p = source[i];
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t v = k == 3 ? p[3] : straightByRule(p[std::size_t(k)], p[3]);
      ASSERT_EQ(out[std::size_t(k)][i], (Pixel8{v, v, v, 255}))
          << "pixel " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3])
          << " channel " << k;
    }
  }
}

TEST(ChannelSpreadTest, RowPaddingIsLeftAlone) {
  const Pixel8 source[4] = {{128, 0, 0, 128}, {1, 1, 1, 1}, {9, 9, 9, 9}, {1, 1, 1, 1}};
  std::array<std::array<std::uint8_t, 12>, spreadChannelCount> out{};
  std::array<std::uint8_t*, spreadChannelCount> rows{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k].fill(7);
    rows[k] = out[k].data();
  }
  // One pixel a row, rows 8 bytes apart in the source and 6 in the outputs.
  spreadChannels(reinterpret_cast<const std::uint8_t*>(source), 8, rows, 6, 1, 2);
  EXPECT_EQ(out[0][0], 255);
  EXPECT_EQ(out[3][0], 128);
  EXPECT_EQ(out[0][4], 7);
  EXPECT_EQ(out[0][5], 7);
  EXPECT_EQ(out[0][6], 255);
}
