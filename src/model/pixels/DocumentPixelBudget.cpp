/*
 * Turns physical memory into a pixel budget; a figure assumed for tests is looked up on every call
 * and takes precedence over both sysconf and the cached budget.
 */
#include "model/pixels/DocumentPixelBudget.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace velmora {

std::int64_t documentPixelBudgetFor(std::uint64_t bytes) {
  // Clamping while the value is still unsigned keeps the cast in range. With 8 GiB, 8,589,934,592
  // / 16 gives 536,870,912 pixels; 0 bytes gives 200,000,000.
  return static_cast<std::int64_t>(
      std::clamp<std::uint64_t>(bytes / 16, std::uint64_t(smallestDocumentPixelBudget),
                                std::uint64_t(largestDocumentPixelBudget)));
}

/// The physical memory a test asked to assume; 0 for none.
static std::atomic<std::uint64_t> assumedPhysicalMemory{0};

std::uint64_t physicalMemoryBytes() {
  if (const std::uint64_t assumed = assumedPhysicalMemory.load(std::memory_order_relaxed))
    return assumed;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // An unknown page count or page size yields 0, which documentPixelBudgetFor turns into the
  // smallest budget.
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void setPhysicalMemoryBytesForTesting(std::optional<std::uint64_t> bytes) {
  assumedPhysicalMemory.store(bytes.value_or(0), std::memory_order_relaxed);
}

std::int64_t documentPixelBudget() {
  if (const std::uint64_t assumed = assumedPhysicalMemory.load(std::memory_order_relaxed))
    return documentPixelBudgetFor(assumed);
  static const std::int64_t budget = documentPixelBudgetFor(physicalMemoryBytes());
  return budget;
}

std::int64_t documentPixelBudgetMegapixels() {
  return documentPixelBudget() / 1'000'000;
}

} // namespace velmora
