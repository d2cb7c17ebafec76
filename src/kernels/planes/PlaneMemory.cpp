#include "kernels/planes/PlaneMemory.h"

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace velmora {

static constexpr std::size_t hugePage = std::size_t(2) << 20;

static std::size_t mappedBytes(std::size_t bytes) {
  return (bytes + hugePage - 1) / hugePage * hugePage;
}

namespace {

struct Pooled {
  void* memory;
  std::size_t bytes;
};

/// Buffers waiting to be lent again, at most `maxBuffers` and `maxBytes`.
struct ScratchPool {
  static constexpr std::size_t maxBuffers = 12;
  static constexpr std::size_t maxBytes = std::size_t(768) << 20;
  std::mutex mutex;
  std::vector<Pooled> free;
  std::size_t bytes = 0;
};

ScratchPool& scratchPool() {
  static ScratchPool* const pool = new ScratchPool; // lives until exit
  return *pool;
}

/// A pooled buffer for a request of `bytes`, or nullptr. A large plane takes
/// the buffer freed last among those mapped at its own size (it is unmapped
/// by size later); scratch takes the smallest buffer that is large enough,
/// not more than twice so, the one freed last among equals.
Pooled takePooled(std::size_t bytes, bool samePlaneMapping) {
  ScratchPool& pool = scratchPool();
  std::lock_guard lock(pool.mutex);
  auto best = pool.free.end();
  if (samePlaneMapping) {
    for (auto it = pool.free.rbegin(); it != pool.free.rend() && best == pool.free.end(); ++it)
      if (it->bytes >= hugePlaneBytes && mappedBytes(it->bytes) == mappedBytes(bytes))
        best = std::prev(it.base());
  } else {
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it)
      if (it->bytes >= bytes && it->bytes / 2 <= bytes &&
          (best == pool.free.end() || it->bytes <= best->bytes))
        best = it;
  }
  if (best == pool.free.end())
    return {nullptr, 0};
  const Pooled taken = *best;
  pool.bytes -= taken.bytes;
  pool.free.erase(best);
  return taken;
}

void unmapOrFree(void* memory, std::size_t bytes) noexcept {
  if (bytes < hugePlaneBytes)
    std::free(memory);
  else
    munmap(memory, mappedBytes(bytes));
}

/// Keeps a buffer for the next request, dropping the oldest while over either bound.
void returnToPool(void* memory, std::size_t bytes) noexcept {
  ScratchPool& pool = scratchPool();
  std::vector<Pooled> evicted;
  {
    std::lock_guard lock(pool.mutex);
    pool.free.push_back({memory, bytes});
    pool.bytes += bytes;
    while (pool.free.size() > ScratchPool::maxBuffers || pool.bytes > ScratchPool::maxBytes) {
      evicted.push_back(pool.free.front());
      pool.bytes -= pool.free.front().bytes;
      pool.free.erase(pool.free.begin());
    }
  }
  for (const Pooled& p : evicted)
    unmapOrFree(p.memory, p.bytes);
}

} // namespace

void* allocatePlaneMemory(std::size_t bytes, bool* zeroed) {
  if (zeroed)
    *zeroed = false;
  if (bytes < hugePlaneBytes) {
    void* memory = std::aligned_alloc(64, std::max<std::size_t>(64, (bytes + 63) / 64 * 64));
    if (!memory)
      throw std::bad_alloc();
    return memory;
  }
  if (bytes > std::size_t(1) << 46)
    throw std::bad_alloc();
  // A plane freed earlier keeps its pages mapped for the next one of its size.
  // One wanted as zeros has them dropped instead: clearing would map every
  // page, also those of a sparse plane that the last user never wrote and
  // the next one never will, while dropped pages read as zeros and come
  // back only where written.
  if (void* pooled = takePooled(bytes, true).memory) {
    if (zeroed && madvise(pooled, mappedBytes(bytes), MADV_DONTNEED) == 0)
      *zeroed = true;
    return pooled;
  }
  // Map one huge page more than needed, then give back the ends so the
  // mapping starts on a huge-page boundary.
  const std::size_t size = mappedBytes(bytes);
  void* raw =
      mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
  if (aligned > start)
    munmap(raw, aligned - start);
  const std::uintptr_t tail = start + size + hugePage - (aligned + size);
  if (tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, size, MADV_HUGEPAGE); // advice only: without it the pages stay small
  if (zeroed)
    *zeroed = true;
  return memory;
}

void freePlaneMemory(void* memory, std::size_t bytes) noexcept {
  if (!memory)
    return;
  if (bytes < hugePlaneBytes)
    std::free(memory);
  else
    returnToPool(memory, bytes);
}

ScratchBuffer::ScratchBuffer(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 64);
  if (const Pooled pooled = takePooled(bytes, false); pooled.memory) {
    memory_ = pooled.memory;
    bytes_ = pooled.bytes;
    return;
  }
  memory_ = allocatePlaneMemory(bytes);
  bytes_ = bytes;
  if (bytes < hugePlaneBytes)
    return;
  // Map the pages now, in bands of 256 KB pieces on every core.
  constexpr std::size_t piece = std::size_t(256) << 10;
  auto* base = static_cast<std::uint8_t*>(memory_);
  forEachRowBand((bytes + piece - 1) / piece, [=](std::size_t first, std::size_t end) {
    const std::size_t from = first * piece;
    std::memset(base + from, 0, std::min(bytes, end * piece) - from);
  });
}

ScratchBuffer::~ScratchBuffer() {
  returnToPool(memory_, bytes_);
}

std::size_t ScratchBuffer::pooledBytes() {
  ScratchPool& pool = scratchPool();
  std::lock_guard lock(pool.mutex);
  return pool.bytes;
}

} // namespace velmora
