#include "kernels/planes/RecycledPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t recycledGranule = RecycledPages::granule;

/// Fills `bytes` at `at` with a pattern that tells each granule apart.
void writeGranulePattern(void* at, std::size_t bytes, std::uint8_t seed) {
  auto* p = static_cast<std::uint8_t*>(at);
  for (std::size_t g = 0; g * recycledGranule < bytes; ++g)
    std::memset(p + g * recycledGranule, std::uint8_t(seed + g),
                std::min(recycledGranule, bytes - g * recycledGranule));
}

bool holdsGranulePattern(const void* at, std::size_t bytes, std::uint8_t seed) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  for (std::size_t i = 0; i < bytes; i += 4096)
    if (p[i] != std::uint8_t(seed + i / recycledGranule))
      return false;
  return true;
}

} // namespace

// Pages of a range let go move under the next range with what they held:
// nothing was cleared, so no fresh page was taken. A range whose pages came
// from several places (several mappings) moves as whole as one that did not.
TEST(RecycledPagesTest, PagesMoveWithWhatTheyHeld) {
  RecycledPages::release();
  constexpr std::size_t bytes = 8 * recycledGranule;
  void* first = RecycledPages::reserve(bytes);
  writeGranulePattern(first, bytes, 10);
  RecycledPages::giveBack(first, bytes);
  EXPECT_EQ(RecycledPages::keptBytes(), bytes);

  // Half of the kept pages go under the second half of a new range, whose
  // first half gets fresh pages of its own.
  void* second = RecycledPages::reserve(bytes);
  auto* secondBytes = static_cast<std::uint8_t*>(second);
  EXPECT_EQ(RecycledPages::moveInto(secondBytes + bytes / 2, bytes / 2), bytes / 2);
  EXPECT_TRUE(holdsGranulePattern(secondBytes + bytes / 2, bytes / 2, 10));
  EXPECT_EQ(RecycledPages::keptBytes(), bytes / 2);
  writeGranulePattern(second, bytes / 2, 50);
  RecycledPages::giveBack(second, bytes);
  EXPECT_EQ(RecycledPages::keptBytes(), bytes + bytes / 2);

  // The newest kept range first: the second, made of two mappings.
  void* third = RecycledPages::reserve(bytes);
  EXPECT_EQ(RecycledPages::moveInto(third, bytes), bytes);
  EXPECT_TRUE(holdsGranulePattern(third, bytes / 2, 50));
  EXPECT_TRUE(holdsGranulePattern(static_cast<std::uint8_t*>(third) + bytes / 2, bytes / 2, 10));
  // Then what is left of the first; a request beyond what is kept is met in part.
  void* fourth = RecycledPages::reserve(bytes);
  EXPECT_EQ(RecycledPages::moveInto(fourth, bytes), bytes / 2);
  EXPECT_EQ(RecycledPages::keptBytes(), 0u);
  // The part not met is fresh memory, writable as any.
  std::memset(static_cast<std::uint8_t*>(fourth) + bytes / 2, 7, bytes / 2);
  RecycledPages::giveBack(third, bytes);
  RecycledPages::giveBack(fourth, bytes);
  RecycledPages::release();
  EXPECT_EQ(RecycledPages::keptBytes(), 0u);
}

// Pages move only under ranges of the reserve still in use, from a granule on:
// never under other memory, a range let go, or an unaligned start.
TEST(RecycledPagesTest, PagesMoveOnlyUnderRangesInUse) {
  RecycledPages::release();
  constexpr std::size_t bytes = 4 * recycledGranule;
  void* kept = RecycledPages::reserve(bytes);
  std::memset(kept, 1, bytes);
  RecycledPages::giveBack(kept, bytes);
  void* inUse = RecycledPages::reserve(bytes);
  void* letGo = RecycledPages::reserve(bytes);
  RecycledPages::giveBack(letGo, bytes);
  const std::size_t keptBefore = RecycledPages::keptBytes();
  std::vector<std::uint8_t> other(3 * recycledGranule, 9);
  struct Case {
    const char* name;
    void* at;
    std::size_t bytes;
  } cases[] = {
      {"other memory", other.data(), recycledGranule},
      {"a range let go", letGo, recycledGranule},
      {"not on a granule", static_cast<std::uint8_t*>(inUse) + 4096, recycledGranule},
      {"past the range's end", static_cast<std::uint8_t*>(inUse) + recycledGranule, bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecycledPages::moveInto(c.at, c.bytes), 0u);
    EXPECT_EQ(RecycledPages::keptBytes(), keptBefore);
  }
  EXPECT_EQ(other.front(), 9);
  RecycledPages::giveBack(inUse, bytes);
  RecycledPages::release();
}

// What is kept stays within the bound: the oldest ranges go first, and a
// range larger than the bound keeps only its first part.
TEST(RecycledPagesTest, KeptPagesStayWithinTheBound) {
  RecycledPages::release();
  const std::size_t third = RecycledPages::keptLimit / 3;
  std::vector<void*> ranges;
  for (int i = 0; i < 4; ++i) {
    ranges.push_back(RecycledPages::reserve(third));
    std::memset(ranges.back(), 1, recycledGranule);
  }
  for (void* range : ranges)
    RecycledPages::giveBack(range, third);
  EXPECT_LE(RecycledPages::keptBytes(), RecycledPages::keptLimit);
  EXPECT_GE(RecycledPages::keptBytes(), 3 * third - 3 * recycledGranule);
  RecycledPages::release();
  const std::size_t large = RecycledPages::keptLimit + 5 * recycledGranule;
  RecycledPages::giveBack(RecycledPages::reserve(large), large);
  EXPECT_EQ(RecycledPages::keptBytes(), RecycledPages::keptLimit);
  RecycledPages::release();
}
