#pragma once

// How far the bytes this process holds on its heap rise, at their highest,
// above where they stood when the measurement began: every block counts from
// its allocation, touched or not, on every thread. Under the address
// sanitizer its allocator hooks count the blocks; elsewhere the peak resident
// size stands in (PeakResidentGrowth). One measurement at a time.

#include "support/PeakResidentGrowth.h"

#include <atomic>
#include <cstdint>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                              void (*freed)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#define VELMORA_COUNTS_HEAP_BLOCKS 1
#endif

namespace velmora::testing {

class PeakHeapGrowth {
public:
  PeakHeapGrowth() {
#ifdef VELMORA_COUNTS_HEAP_BLOCKS
    installHooks();
    live().store(0);
    peak().store(0);
    counting().store(true);
#else
    resident_.emplace();
#endif
  }
  ~PeakHeapGrowth() {
#ifdef VELMORA_COUNTS_HEAP_BLOCKS
    counting().store(false);
#endif
  }
  PeakHeapGrowth(const PeakHeapGrowth&) = delete;
  PeakHeapGrowth& operator=(const PeakHeapGrowth&) = delete;

  std::int64_t bytes() const {
#ifdef VELMORA_COUNTS_HEAP_BLOCKS
    return peak().load();
#else
    return resident_->bytes();
#endif
  }

private:
#ifdef VELMORA_COUNTS_HEAP_BLOCKS
  static std::atomic<bool>& counting() {
    static std::atomic<bool> value{false};
    return value;
  }
  static std::atomic<std::int64_t>& live() {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static std::atomic<std::int64_t>& peak() {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static void allocated(const volatile void*, std::size_t size) {
    if (!counting().load(std::memory_order_relaxed))
      return;
    const std::int64_t now = live().fetch_add(std::int64_t(size)) + std::int64_t(size);
    std::int64_t high = peak().load(std::memory_order_relaxed);
    while (now > high && !peak().compare_exchange_weak(high, now))
      ;
  }
  static void freed(const volatile void* block) {
    if (!counting().load(std::memory_order_relaxed) || !block)
      return;
    live().fetch_sub(std::int64_t(__sanitizer_get_allocated_size(block)));
  }
  static void installHooks() {
    // The sanitizer keeps a few hooks and never removes one: installed once.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
    (void)installed;
  }
#else
  std::optional<PeakResidentGrowth> resident_;
#endif
};

} // namespace velmora::testing
