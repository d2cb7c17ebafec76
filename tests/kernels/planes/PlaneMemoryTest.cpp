#include "kernels/planes/PlaneMemory.h"
#include "kernels/planes/GreyPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace velmora;

TEST(PlaneMemoryTest, AllocationsAreAlignedAndWritable) {
  for (std::size_t bytes : {std::size_t(1), std::size_t(1000), hugePlaneBytes - 1, hugePlaneBytes,
                            hugePlaneBytes * 3 + 17}) {
    SCOPED_TRACE(bytes);
    void* memory = allocatePlaneMemory(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 64, 0u);
    std::memset(memory, 0xab, bytes);
    EXPECT_EQ(static_cast<std::uint8_t*>(memory)[bytes - 1], 0xab);
    freePlaneMemory(memory, bytes);
  }
  EXPECT_THROW(allocatePlaneMemory(std::size_t(-1) / 2), std::bad_alloc);
}

TEST(PlaneMemoryTest, FreedLargePlanesAreReusedOnlyAtTheirMappedSize) {
  const std::size_t bytes = hugePlaneBytes * 5 + 1000; // a size no other test maps
  void* first = allocatePlaneMemory(bytes);
  freePlaneMemory(first, bytes);
  // A few bytes fewer maps the same huge pages: the very mapping again.
  void* again = allocatePlaneMemory(bytes - 3);
  EXPECT_EQ(again, first);
  freePlaneMemory(again, bytes - 3);
  // A smaller plane does not take the larger mapping, which is given back by size.
  void* smaller = allocatePlaneMemory(hugePlaneBytes * 5);
  EXPECT_NE(smaller, first);
  std::memset(smaller, 0xcd, hugePlaneBytes * 5);
  freePlaneMemory(smaller, hugePlaneBytes * 5);
}

TEST(PlaneMemoryTest, GreyPlanesStartAtTheirValue) {
  // Planes are filled in row bands, not by the container: every value is set,
  // also in memory a freed plane left dirty, small or on huge pages.
  const struct {
    int width, height;
    float value;
  } cases[] = {{1, 1, 0.0f}, {7, 3, 0.0f}, {301, 7, 0.5f}, {1500, 1000, 0.25f}, {1500, 1000, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " = " << c.value);
    {
      GreyPlane dirty(std::size_t(c.width) * std::size_t(c.height));
      std::fill(dirty.begin(), dirty.end(), -7.0f);
    }
    const GreyPlane plane = makeGreyPlane(c.width, c.height, c.value);
    ASSERT_EQ(plane.size(), std::size_t(c.width) * std::size_t(c.height));
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [&](float v) { return v == c.value; }));
  }
}

TEST(PlaneMemoryTest, ScratchIsReusedAndThePoolStaysBounded) {
  const std::size_t big = hugePlaneBytes * 2;
  void* first = nullptr;
  {
    ScratchBuffer buffer(big);
    EXPECT_GE(buffer.bytes(), big);
    first = buffer.as<void>();
    std::memset(first, 1, big);
  }
  {
    // The same size again gets the very buffer back.
    ScratchBuffer again(big);
    EXPECT_EQ(again.as<void>(), first);
    // A buffer more than twice the size needed is not lent for a small need.
    ScratchBuffer small(100);
    EXPECT_NE(small.as<void>(), first);
  }
  {
    // Many buffers at once: when they come back the pool keeps at most 12.
    std::vector<std::unique_ptr<ScratchBuffer>> many;
    for (int i = 0; i < 30; ++i)
      many.push_back(std::make_unique<ScratchBuffer>(big));
  }
  EXPECT_LE(ScratchBuffer::pooledBytes(), 12 * big);
}

TEST(PlaneMemoryTest, APooledPlaneWantedAsZerosReadsZeroWithNoPageMapped) {
  // A plane written whole and freed, then taken again by a caller that needs
  // zeros (a sparse drawing): clearing it would map every page, so its pages
  // are dropped and it reads as zeros, mapping only what is written next.
  const std::size_t bytes = hugePlaneBytes * 7 + 5; // a size no other test maps
  void* first = allocatePlaneMemory(bytes);
  std::memset(first, 0xee, bytes);
  freePlaneMemory(first, bytes);

  bool zeroed = false;
  auto* again = static_cast<std::uint8_t*>(allocatePlaneMemory(bytes, &zeroed));
  ASSERT_EQ(again, first) << "the pooled mapping is reused";
  EXPECT_TRUE(zeroed);
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  ASSERT_EQ(mincore(again, bytes, resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
            0);
  for (std::size_t at = 0; at < bytes; at += page / 2)
    ASSERT_EQ(again[at], 0) << at;
  EXPECT_EQ(again[bytes - 1], 0);
  freePlaneMemory(again, bytes);

  // Without the wish for zeros, the pooled plane keeps its pages as written.
  void* dense = allocatePlaneMemory(bytes);
  std::memset(dense, 0x11, bytes);
  freePlaneMemory(dense, bytes);
  auto* kept = static_cast<std::uint8_t*>(allocatePlaneMemory(bytes));
  ASSERT_EQ(kept, dense);
  EXPECT_EQ(kept[bytes / 2], 0x11);
  freePlaneMemory(kept, bytes);
}
