/*
 * Covers three helpers that kernels share: a slot that creates a family on first use, parameter
 * records passed as bytes, and the offset between texels of two regions. The slot's get hands out
 * one pointer or, after a failed creation, null, which requireFamily turns into a KernelError.
 */
#include "kernels/library/KernelFamily.h"
#include "kernels/KernelError.h"
#include "kernels/library/KernelRegion.h"
#include "kernels/library/ParameterRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// The tests create it with 7 where they need to tell a made object from a default one.
struct CountedFamily {
  int value = 0;
};

} // namespace

TEST(KernelFamilyTest, MadeOnceAndSharedByEveryThread) {
  KernelFamilySlot<CountedFamily> slot;
  // Atomic so that the count stays exact even if several threads were to run the factory at once.
  std::atomic<int> made = 0;
  auto make = [&made] {
    ++made;
    return std::make_unique<CountedFamily>(CountedFamily{7});
  };
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed; the joins make the writes visible to the checks.
  std::vector<const CountedFamily*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = slot.get(make); });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(made, 1);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->value, 7);
  for (const CountedFamily* family : seen)
    EXPECT_EQ(family, seen[0]);
}

TEST(KernelFamilyTest, AbsentForGoodAfterAFailedCreation) {
  KernelFamilySlot<CountedFamily> failing;
  KernelFamilySlot<CountedFamily> working;
  int attempts = 0;
  auto fail = [&attempts]() -> std::unique_ptr<CountedFamily> {
    ++attempts;
    throw std::runtime_error("no device");
  };
  // The factory's exception does not leave get; the caller sees only null.
  EXPECT_EQ(failing.get(fail), nullptr);
  // A later call neither retries nor succeeds with a creation that would work.
  EXPECT_EQ(failing.get([] { return std::make_unique<CountedFamily>(); }), nullptr);
  EXPECT_EQ(attempts, 1);
  EXPECT_THROW(requireFamily(failing.get(fail)), KernelError);
  // EXPECT_THROW checks only the type, so a second call is caught by hand to read the case.
  try {
    requireFamily(failing.get(fail));
  } catch (const KernelError& error) {
    EXPECT_EQ(error.errorCase(), KernelError::Case::unavailable);
  }
  // Another family is not affected.
  EXPECT_NE(working.get([] { return std::make_unique<CountedFamily>(); }), nullptr);
}

TEST(KernelFamilyTest, RecordsAreReadWholeOrRefused) {
  // Four-byte fields without padding: 4 + 4 + 8 = 16 bytes.
  struct Record {
    float a;
    std::uint32_t b;
    float c[2];
  };
  const Record written{1.5f, 7, {2, 3}};
  const auto bytes = recordBytes(written);
  ASSERT_EQ(bytes.size(), 16u);
  const auto read = readParameterRecord<Record>(bytes);
  EXPECT_EQ(read.a, 1.5f);
  EXPECT_EQ(read.b, 7u);
  EXPECT_EQ(read.c[1], 3.0f);
  EXPECT_THROW(readParameterRecord<Record>(bytes.first(15)), KernelError);
  EXPECT_THROW(readParameterRecord<Record>({}), KernelError);
  // A family that accepts a shorter record reads the missing fields as 0.
  const auto shortened = readParameterRecord<Record>(bytes.first(8), 8);
  // Eight bytes end just after b, and the second argument lowers the accepted size to match.
  EXPECT_EQ(shortened.b, 7u);
  EXPECT_EQ(shortened.c[0], 0.0f);
}

// Regions grow upwards; planes start at their top row. A texel keeps its
// working-space centre from one region to another, also left of and below
// the origin.
TEST(KernelFamilyTest, TexelOffsetsKeepTheWorkingSpacePoint) {
  // In the apron case the input starts 3 further left and its top is at 13 instead of 10, so the
  // offset is 3,3. For "input above" y is 30 - 5 = 25: rows count from the top edges, not from
  // minY.
  struct Case {
    const char* name;
    KernelRegion output;
    KernelRegion input;
  };
  const Case cases[] = {
      {"same region", {0, 0, 10, 10}, {0, 0, 10, 10}},
      {"apron", {0, 0, 10, 10}, {-3, -3, 16, 16}},
      {"negative origin", {-20, -7, 5, 4}, {-24, -9, 12, 9}},
      {"input above", {4, 2, 3, 3}, {0, 0, 20, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TexelOffset offset = texelOffset(c.output, c.input);
    for (std::int64_t py = 0; py < c.output.height; ++py)
      for (std::int64_t px = 0; px < c.output.width; ++px) {
        // Centres are whole numbers plus a half, which doubles hold exactly, so plain equality is
        // right.
        const double x = double(c.output.minX + px) + 0.5;
        const double y = double(c.output.maxY() - py) - 0.5;
        const std::int64_t ix = px + offset.x;
        const std::int64_t iy = py + offset.y;
        EXPECT_EQ(double(c.input.minX + ix) + 0.5, x);
        EXPECT_EQ(double(c.input.maxY() - iy) - 0.5, y);
      }
  }
}
