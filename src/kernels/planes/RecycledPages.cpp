#include "kernels/planes/RecycledPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace velmora {

namespace {

struct KeptRange {
  std::uintptr_t start;
  std::size_t bytes;
};

/// The ranges reserve() handed out and not given back, and the kept ones,
/// oldest first.
struct RecycledPageStore {
  std::mutex mutex;
  std::condition_variable keptChanged;
  std::map<std::uintptr_t, std::size_t> live;
  std::deque<KeptRange> kept;
  std::size_t keptBytes = 0;
  std::chrono::steady_clock::time_point lastGivenBack;
  bool trimmerStarted = false;
};

RecycledPageStore& recycledPageStore() {
  static RecycledPageStore* const store = new RecycledPageStore; // lives until exit
  return *store;
}

std::size_t wholeGranules(std::size_t bytes) {
  return (bytes + RecycledPages::granule - 1) / RecycledPages::granule * RecycledPages::granule;
}

void unmapKeptRanges(const std::vector<KeptRange>& ranges) noexcept {
  for (const KeptRange& r : ranges)
    munmap(reinterpret_cast<void*>(r.start), r.bytes);
}

/// Hands everything kept back to the system once `keptFor` has passed since
/// the last range was given back.
void trimKeptPagesWhenIdle() {
  RecycledPageStore& store = recycledPageStore();
  std::unique_lock lock(store.mutex);
  for (;;) {
    store.keptChanged.wait(lock, [&] { return store.keptBytes > 0; });
    const auto deadline = store.lastGivenBack + RecycledPages::keptFor;
    if (std::chrono::steady_clock::now() < deadline) {
      store.keptChanged.wait_until(lock, deadline);
      continue;
    }
    std::vector<KeptRange> dropped(store.kept.begin(), store.kept.end());
    store.kept.clear();
    store.keptBytes = 0;
    lock.unlock();
    unmapKeptRanges(dropped);
    lock.lock();
  }
}

/// Moves the pages of [from, from + bytes) to [to, to + bytes). The move
/// may fail when the source spans several mappings, after the target was
/// unmapped: the target then gets fresh memory again.
void* moveKeptPages(std::uintptr_t from, std::uintptr_t to, std::size_t bytes) noexcept {
  void* done = mremap(reinterpret_cast<void*>(from), bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED,
                      reinterpret_cast<void*>(to));
  if (done == MAP_FAILED) {
    void* fresh = mmap(reinterpret_cast<void*>(to), bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh != MAP_FAILED)
      madvise(fresh, bytes, MADV_HUGEPAGE);
  }
  return done;
}

} // namespace

void* RecycledPages::reserve(std::size_t bytes) {
  if (bytes == 0 || bytes > std::size_t(1) << 46)
    throw std::bad_alloc();
  const std::size_t size = wholeGranules(bytes);
  // One granule more than needed, then the ends given back so the range
  // starts on a granule.
  void* raw =
      mmap(nullptr, size + granule, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (rawStart + granule - 1) / granule * granule;
  if (start > rawStart)
    munmap(raw, start - rawStart);
  if (const std::uintptr_t tail = rawStart + size + granule - (start + size); tail > 0)
    munmap(reinterpret_cast<void*>(start + size), tail);
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE); // advice only
  RecycledPageStore& store = recycledPageStore();
  std::lock_guard lock(store.mutex);
  store.live[start] = size;
  return reinterpret_cast<void*>(start);
}

void RecycledPages::giveBack(void* range, std::size_t bytes) noexcept {
  if (!range)
    return;
  const auto start = reinterpret_cast<std::uintptr_t>(range);
  std::size_t size = wholeGranules(bytes);
  RecycledPageStore& store = recycledPageStore();
  std::vector<KeptRange> dropped;
  {
    std::lock_guard lock(store.mutex);
    store.live.erase(start);
    // A range larger than the bound keeps its first part only.
    if (size > keptLimit) {
      dropped.push_back({start + keptLimit, size - keptLimit});
      size = keptLimit;
    }
    store.kept.push_back({start, size});
    store.keptBytes += size;
    while (store.keptBytes > keptLimit) {
      dropped.push_back(store.kept.front());
      store.keptBytes -= store.kept.front().bytes;
      store.kept.pop_front();
    }
    store.lastGivenBack = std::chrono::steady_clock::now();
    if (!store.trimmerStarted) {
      try {
        std::thread(trimKeptPagesWhenIdle).detach();
        store.trimmerStarted = true;
      } catch (...) {
        // Without the thread, pages are kept until the bound drops them.
      }
    }
  }
  store.keptChanged.notify_all();
  unmapKeptRanges(dropped);
}

std::size_t RecycledPages::moveInto(void* at, std::size_t bytes) noexcept {
  const auto target = reinterpret_cast<std::uintptr_t>(at);
  const std::size_t size = wholeGranules(bytes);
  if (target % granule != 0 || size == 0)
    return 0;
  RecycledPageStore& store = recycledPageStore();
  std::vector<KeptRange> dropped;
  std::size_t moved = 0;
  {
    std::lock_guard lock(store.mutex);
    // Only inside a range of our own that is still in use.
    auto owner = store.live.upper_bound(target);
    if (owner == store.live.begin())
      return 0;
    --owner;
    if (target + size > owner->first + owner->second)
      return 0;
    while (moved < size && !store.kept.empty()) {
      KeptRange& source = store.kept.back();
      std::size_t step = std::min(size - moved, source.bytes);
      // A kept range may span several mappings (pages moved into it earlier
      // came from elsewhere); those move a granule at a time.
      void* done = moveKeptPages(source.start, target + moved, step);
      if (done == MAP_FAILED && step > granule) {
        step = granule;
        done = moveKeptPages(source.start, target + moved, step);
      }
      if (done == MAP_FAILED) {
        // A granule that cannot move goes back to the system.
        dropped.push_back({source.start, granule});
        step = granule;
      } else {
        moved += step;
      }
      source.start += step;
      source.bytes -= step;
      store.keptBytes -= step;
      if (source.bytes == 0)
        store.kept.pop_back();
    }
  }
  unmapKeptRanges(dropped);
  return moved;
}

std::size_t RecycledPages::keptBytes() {
  RecycledPageStore& store = recycledPageStore();
  std::lock_guard lock(store.mutex);
  return store.keptBytes;
}

void RecycledPages::release() noexcept {
  RecycledPageStore& store = recycledPageStore();
  std::vector<KeptRange> dropped;
  {
    std::lock_guard lock(store.mutex);
    dropped.assign(store.kept.begin(), store.kept.end());
    store.kept.clear();
    store.keptBytes = 0;
  }
  unmapKeptRanges(dropped);
}

} // namespace velmora
