// PlaneMemory: memory for large pixel planes, on huge pages, and a bounded pool that reuses it.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace velmora {

/// Allocations from this size up are mapped on their own, aligned to 2 MB and
/// marked for transparent huge pages: the first write to a fresh 4 KB page is
/// expensive, and a plane of several megabytes touches thousands of them.
/// Freed ones go to the bounded pool of ScratchBuffer, so the next plane of
/// the same mapped size finds its pages already there.
inline constexpr std::size_t hugePlaneBytes = std::size_t(4) << 20;

/// At least `bytes` bytes aligned to 64 (zero-filled when fresh from the
/// system, not in general). `zeroed`, when given, is told whether they are:
/// a fresh mapping, or a pooled plane whose pages are dropped for it, reads
/// as zeros with none of its pages yet mapped, so a caller that needs zeros
/// skips clearing it and the pages it never writes cost no memory. Without
/// `zeroed`, a pooled plane keeps its pages for a caller that writes them
/// all. Throws std::bad_alloc.
void* allocatePlaneMemory(std::size_t bytes, bool* zeroed = nullptr);

/// Frees what allocatePlaneMemory(bytes) returned; nullptr does nothing.
void freePlaneMemory(void* memory, std::size_t bytes) noexcept;

/// A standard allocator over allocatePlaneMemory, so containers of large
/// planes get huge pages too. Elements made without a value are left
/// uninitialised (a container of n elements touches none of its pages), so
/// whoever fills the plane decides which thread maps which pages.
template <typename T> struct PlaneAllocator {
  using value_type = T;
  PlaneAllocator() = default;
  template <typename U> PlaneAllocator(const PlaneAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T))
      throw std::bad_alloc();
    return static_cast<T*>(allocatePlaneMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freePlaneMemory(p, n * sizeof(T)); }
  template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <typename U, typename... Args> void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U> bool operator==(const PlaneAllocator<U>&) const noexcept { return true; }
};

/// Scratch memory lent by a bounded process-wide pool: kernels that need
/// large intermediate planes take them here, so a repeated call finds its
/// pages already mapped. Returned to the pool when destroyed; the pool keeps
/// at most a few buffers and a few hundred megabytes, freeing the rest.
class ScratchBuffer {
public:
  /// A buffer of at least `bytes` bytes. A fresh one has been written once
  /// in row bands on every core, so its pages are mapped in parallel.
  /// Throws std::bad_alloc.
  explicit ScratchBuffer(std::size_t bytes);
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  template <typename T> T* as() const { return static_cast<T*>(memory_); }
  std::size_t bytes() const { return bytes_; }

  /// The bytes the pool holds now, lent buffers not counted (for tests).
  static std::size_t pooledBytes();

private:
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
};

} // namespace velmora
