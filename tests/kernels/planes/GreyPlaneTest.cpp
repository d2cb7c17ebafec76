/*
 * Covers the conversion between grey bytes in padded rows and a tightly packed float plane, where
 * 255 stands for 1.0. One test runs all 256 byte values there and back, the other feeds single
 * floats that have no byte of their own.
 */
#include "kernels/planes/GreyPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace velmora;

TEST(GreyPlaneTest, BytesRoundTripThroughAPlaneAndPaddingIsLeftAlone) {
  // 256 values in rows of 16 bytes padded to 20; the padding must survive.
  constexpr int width = 16;
  constexpr int height = 16;
  constexpr std::size_t rowBytes = 20;
  std::vector<std::uint8_t> bytes(rowBytes * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bytes[std::size_t(y) * rowBytes + std::size_t(x)] = std::uint8_t(y * width + x);
  std::vector<float> plane(width * height, -1.0f);
  greyBytesToPlane(bytes.data(), rowBytes, width, height, plane.data());
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(plane[std::size_t(v)], float(v) / 255.0f) << v;

  // Filled with the same 0xEE as the source, so comparing whole buffers also proves the padding
  // was not changed.
  std::vector<std::uint8_t> back(rowBytes * height, 0xEE);
  planeToGreyBytes(plane.data(), width, height, back.data(), rowBytes);
  EXPECT_EQ(back, bytes);
}

TEST(GreyPlaneTest, ValuesOutsideTheByteRangeClampAndNaNGivesZero) {
  struct Case {
    const char* name;
    float value;
    std::uint8_t expected;
  };
  // 0.5 * 255 is 127.5 and becomes 128; the value just under a half step scales to about 0.47 and
  // becomes 0.
  const Case cases[] = {
      {"below 0", -0.3f, 0},
      {"above 1", 1.2f, 255},
      {"half way rounds up", 0.5f, 128},
      {"just under a half step", 0.5f / 255.0f - 1e-4f, 0},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
      {"infinity", std::numeric_limits<float>::infinity(), 255},
      {"minus infinity", -std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t out = 7;
    planeToGreyBytes(&c.value, 1, 1, &out, 1);
    EXPECT_EQ(out, c.expected);
  }
}
