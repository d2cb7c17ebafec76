/*
 * Checks that a file's stored ranges are summed as their union, cut off at the file's end, so that
 * a byte named by several ranges counts once, in whatever order they come.
 */
#include "io/decoders/DecodedPixels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(DecodedPixelsTest, StoredRangesHoldEachByteOfTheFileOnce) {
  // As a length from offset 85 this puts the range's end at 84 once 64 bits wrap, yet bytes 80 to
  // 99 must still count as 20.
  constexpr std::uint64_t whole = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<StoredRange> ranges;
    std::uint64_t fileBytes;
    std::uint64_t held;
  } cases[] = {
      {"none", {}, 100, 0},
      {"disjoint", {{0, 10}, {20, 5}}, 100, 15},
      {"adjacent", {{0, 10}, {10, 10}}, 100, 20},
      {"identical, named three times", {{5, 10}, {5, 10}, {5, 10}}, 100, 10},
      {"overlapping", {{0, 10}, {5, 10}}, 100, 15},
      {"one within another", {{0, 100}, {10, 5}}, 200, 100},
      {"given out of order", {{50, 10}, {0, 10}, {55, 10}}, 100, 25},
      {"one running past the end of the file", {{90, 20}}, 100, 10},
      {"past the end, overlapping one inside", {{80, 10}, {85, whole}}, 100, 20},
      {"starting at or past the end of the file", {{100, 5}, {200, 1}}, 100, 0},
      {"empty", {{10, 0}, {10, 0}}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesHeldOnce(c.ranges, c.fileBytes), c.held);
  }
}
