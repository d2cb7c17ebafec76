#include "kernels/PlaneMemory.h"
#include "kernels/GreyPlane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

TEST(PlaneMemoryTest, GreyPlanesStartAtTheirValue) {
  const GreyPlane plane = makeGreyPlane(1500, 1000, 0.25f); // on huge pages
  for (std::size_t i = 0; i < plane.size(); i += 4093)
    ASSERT_EQ(plane[i], 0.25f);
  EXPECT_EQ(plane.back(), 0.25f);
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
