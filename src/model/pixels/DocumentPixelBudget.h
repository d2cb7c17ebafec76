// The process-wide limit on the pixels one document's images may hold.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

/// The longest side of any document or picture read into one, in pixels.
inline constexpr int documentSideLimit = 30000;

/// The smallest and largest budgets, in pixels.
inline constexpr std::int64_t smallestDocumentPixelBudget = 200'000'000;
inline constexpr std::int64_t largestDocumentPixelBudget = 800'000'000;

/// The budget for a machine with `physicalMemoryBytes` of memory: the memory
/// divided by 16, clamped to 200,000,000 … 800,000,000 pixels.
std::int64_t documentPixelBudgetFor(std::uint64_t physicalMemoryBytes);

/// The budget of this process, computed once from the machine's physical
/// memory on first use (thread-safe) and constant afterwards, unless a test
/// set the physical memory to assume.
std::int64_t documentPixelBudget();

/// The budget in whole megapixels, as user-facing messages quote it.
std::int64_t documentPixelBudgetMegapixels();

/// The machine's physical memory in bytes, or what a test set it to.
std::uint64_t physicalMemoryBytes();

/// Tests only: makes `documentPixelBudget` and `physicalMemoryBytes` answer
/// for a machine with `bytes` of physical memory; none returns to the machine's own memory.
void setPhysicalMemoryBytesForTesting(std::optional<std::uint64_t> bytes);

} // namespace velmora
