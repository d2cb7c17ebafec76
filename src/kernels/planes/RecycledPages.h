// RecycledPages: the mapped pages of large bitmaps let go, kept a short while to back the next
// ones.
#pragma once

#include <chrono>
#include <cstddef>

namespace velmora {

/// Large bitmaps live in address ranges of their own, aligned to 2 MB huge
/// pages. When one is let go, its mapped pages are kept here rather than
/// handed back to the system, and moved (not copied) under the next large
/// bitmap that asks for them: the kernel clears every fresh page it hands
/// out, which for a picture of hundreds of megabytes costs more than
/// decoding it. Moving is done range by range as the new bitmap's owner asks,
/// so the memory a bitmap holds follows what its owner writes, not its size.
///
/// The pages kept are bounded by `keptLimit`; the oldest go back to the
/// system first, and all of them once `keptFor` passes without a bitmap let
/// go, so closing documents gives their memory back soon after.
class RecycledPages {
public:
  /// The most bytes of pages kept.
  static constexpr std::size_t keptLimit = std::size_t(768) << 20;
  /// How long pages are kept after the last bitmap let go.
  static constexpr std::chrono::seconds keptFor{8};
  /// The granule of ranges: a huge page.
  static constexpr std::size_t granule = std::size_t(2) << 20;

  /// A fresh range of at least `bytes` bytes (rounded up to the granule),
  /// aligned to the granule and marked for huge pages, with no page mapped
  /// yet: the first write maps a cleared page, as any fresh memory. Throws
  /// std::bad_alloc.
  static void* reserve(std::size_t bytes);

  /// Lets go of what reserve(bytes) returned: its mapped pages are kept for
  /// later ranges, as far as the bound allows. nullptr does nothing.
  static void giveBack(void* range, std::size_t bytes) noexcept;

  /// Moves kept pages under [at, at + bytes), a part of a range from
  /// reserve() starting on a granule, from its start on, as far as kept
  /// pages go; returns the bytes now backed by them (a multiple of the
  /// granule, up to `bytes` rounded up to it). Those bytes hold whatever the
  /// bitmap they came from held: only for memory about to be written over.
  static std::size_t moveInto(void* at, std::size_t bytes) noexcept;

  /// The bytes of address range kept now (for tests and benchmarks).
  static std::size_t keptBytes();

  /// Hands every kept page back to the system now.
  static void release() noexcept;
};

} // namespace velmora
