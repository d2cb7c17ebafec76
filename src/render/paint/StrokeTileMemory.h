// StrokeTileMemory: bitmaps and coverage planes for a stroke's tiles, carved out of large pooled
// planes on huge pages.
#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <new>

namespace velmora {

/// A stroke makes two bitmaps and a coverage plane for every tile it
/// reaches, hundreds in a long stroke. Made one by one, each would take
/// fresh pages from the system and fault them in on its first write, which
/// costs more than painting the tile. Instead they are carved out of large
/// planes of the pooled plane memory (huge pages when fresh, pages already
/// mapped when a plane comes back from the pool); a plane goes back to the
/// pool once everything carved from it is gone. A worker thread maps each
/// plane's pages a huge page ahead of the pieces, so that the painting
/// thread seldom waits for the system to clear a fresh page.
///
/// Each kind keeps its own planes, so the tiles' pictures, which outlive
/// the stroke in the committed asset, do not hold the planes of what goes
/// with the stroke. Any thread.
class StrokeTileMemory {
public:
  enum class Kind {
    /// The pixels before the stroke: freed with the stroke.
    base,
    /// The painted pictures: kept by the committed asset.
    picture,
    /// The coverage planes: freed with the stroke.
    coverage,
  };

  /// A bitmap of `size` in `format`, its pixels not yet written. A bitmap
  /// too large to carve comes from makeBitmap. Throws ExportError::render
  /// when it cannot be made.
  static QImage make(Kind kind, QSize size, QImage::Format format);

  /// At least `bytes` bytes aligned to 64, not yet written, to be given back
  /// with `release`. Throws std::bad_alloc.
  static void* allocate(Kind kind, std::size_t bytes);
  /// Gives back what `allocate` returned; nullptr does nothing.
  static void release(void* memory) noexcept;
  /// Returns once the pages sent to be mapped so far are mapped and the
  /// mapping has let go of their planes.
  static void waitForMapping();
};

/// A standard allocator over StrokeTileMemory's coverage planes.
template <typename T> struct StrokeCoverageAllocator {
  using value_type = T;
  StrokeCoverageAllocator() = default;
  template <typename U> StrokeCoverageAllocator(const StrokeCoverageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T) / 2)
      throw std::bad_alloc();
    return static_cast<T*>(
        StrokeTileMemory::allocate(StrokeTileMemory::Kind::coverage, n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { StrokeTileMemory::release(p); }
  template <typename U> bool operator==(const StrokeCoverageAllocator<U>&) const noexcept {
    return true;
  }
};

} // namespace velmora
