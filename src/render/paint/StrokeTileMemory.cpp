#include "render/paint/StrokeTileMemory.h"

#include "kernels/planes/PlaneMemory.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <tuple>

namespace velmora {

namespace {

/// One pooled plane that tile memory is carved from. A fresh one maps its
/// pages as the pieces carved from it are first written.
struct TilePlane {
  void* memory = nullptr;
  std::size_t bytes = 0;
  explicit TilePlane(std::size_t size) : memory(allocatePlaneMemory(size)), bytes(size) {}
  TilePlane(const TilePlane&) = delete;
  TilePlane& operator=(const TilePlane&) = delete;
  ~TilePlane() { freePlaneMemory(memory, bytes); }
};

/// The plane being carved for one kind, how much of it is given out and
/// how much of it has been sent to be mapped. The cursor does not keep the
/// plane: once every piece carved from it is gone, it goes back to the pool,
/// and the next piece starts a new one.
struct TilePlaneCursor {
  std::mutex mutex;
  std::weak_ptr<TilePlane> plane;
  std::size_t used = 0;
  std::size_t mapped = 0;
};

/// The pages of a plane are mapped this far (a huge page) at a time.
constexpr std::size_t mappingStep = std::size_t(2) << 20;

/// Maps the pages of `plane` in [from, to) on a worker thread of its own. The
/// first write to a fresh page costs more than painting a tile; mapped ahead
/// of the pieces that will be carved there, the painting thread finds them
/// ready. Pages that are mapped already (a plane from the pool) cost little.
/// Mapping leaves the bytes as they are, so it may run while pieces before
/// it are painted. The job holds a share of the plane until it is done.
QThreadPool& tileMapper() {
  static QThreadPool* const mapper = [] { // lives until exit
    auto* made = new QThreadPool;
    made->setMaxThreadCount(1);
    return made;
  }();
  return *mapper;
}

void mapAhead(std::shared_ptr<TilePlane> plane, std::size_t from, std::size_t to) {
  tileMapper().start([plane = std::move(plane), from, to] {
    // Advice only: where the system cannot, the painting thread maps the pages.
    madvise(static_cast<std::uint8_t*>(plane->memory) + from, to - from, MADV_POPULATE_WRITE);
  });
}

TilePlaneCursor& tilePlaneCursor(StrokeTileMemory::Kind kind) {
  static TilePlaneCursor* const cursors = new TilePlaneCursor[3]; // lives until exit
  return cursors[int(kind)];
}

/// Carved pieces up to this size; larger ones are allocated on their own.
constexpr std::size_t largestCarvedPiece = hugePlaneBytes / 4;

/// The size of the planes of `kind`. What goes with the stroke takes large
/// planes, which the pool keeps for the next stroke; the pictures, which the
/// committed asset keeps, take small ones, so that a few tiles left in the
/// history hold little.
std::size_t tilePlaneBytes(StrokeTileMemory::Kind kind) {
  return kind == StrokeTileMemory::Kind::picture ? hugePlaneBytes : 8 * hugePlaneBytes;
}

/// A piece of `bytes` (a multiple of 64) carved from the plane of `kind`,
/// and a share of that plane for whoever frees the piece. Throws std::bad_alloc.
std::pair<std::uint8_t*, std::shared_ptr<TilePlane>*> carveTilePiece(StrokeTileMemory::Kind kind,
                                                                     std::size_t bytes) {
  TilePlaneCursor& cursor = tilePlaneCursor(kind);
  std::lock_guard lock(cursor.mutex);
  std::shared_ptr<TilePlane> plane = cursor.plane.lock();
  if (!plane || cursor.used + bytes > plane->bytes) {
    plane = std::make_shared<TilePlane>(tilePlaneBytes(kind));
    cursor.plane = plane;
    cursor.used = 0;
    cursor.mapped = 0;
  }
  auto* share = new std::shared_ptr<TilePlane>(plane);
  std::uint8_t* piece = static_cast<std::uint8_t*>(plane->memory) + cursor.used;
  cursor.used += bytes;
  // Once the pieces pass the middle of a mapping step, the next step is
  // mapped, so that at most one step more than the pieces need is mapped.
  const std::size_t wanted = std::min(
      plane->bytes, (cursor.used + mappingStep / 2 + mappingStep - 1) / mappingStep * mappingStep);
  if (wanted > cursor.mapped) {
    mapAhead(plane, cursor.mapped, wanted);
    cursor.mapped = wanted;
  }
  return {piece, share};
}

/// The cleanup of a carved bitmap: lets go of its share of the plane.
void releaseTilePlaneShare(void* share) {
  delete static_cast<std::shared_ptr<TilePlane>*>(share);
}

/// Room before each allocated piece for the share it holds (null for a
/// piece allocated on its own), keeping the piece aligned to 64.
constexpr std::size_t pieceHeader = 64;

} // namespace

QImage StrokeTileMemory::make(Kind kind, QSize size, QImage::Format format) {
  if (size.width() <= 0 || size.height() <= 0 || format == QImage::Format_Invalid ||
      format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
      format == QImage::Format_Indexed8)
    return makeBitmap(size, format);
  // Rows are padded to whole 32-bit words, as QImage pads its own; pieces to 64 bytes.
  const std::uint64_t depth = std::uint64_t(QImage::toPixelFormat(format).bitsPerPixel());
  const std::uint64_t bytesPerLine = (std::uint64_t(size.width()) * depth + 31) / 32 * 4;
  const std::uint64_t bytes = (bytesPerLine * std::uint64_t(size.height()) + 63) / 64 * 64;
  if (bytes > largestCarvedPiece)
    return makeBitmap(size, format);
  std::pair<std::uint8_t*, std::shared_ptr<TilePlane>*> piece;
  try {
    piece = carveTilePiece(kind, std::size_t(bytes));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  QImage bitmap(piece.first, size.width(), size.height(), qsizetype(bytesPerLine), format,
                releaseTilePlaneShare, piece.second);
  if (bitmap.isNull()) {
    delete piece.second;
    throw ExportError::render();
  }
  return bitmap;
}

void* StrokeTileMemory::allocate(Kind kind, std::size_t bytes) {
  if (bytes > std::size_t(-1) / 2)
    throw std::bad_alloc();
  const std::size_t total = pieceHeader + (std::max<std::size_t>(bytes, 1) + 63) / 64 * 64;
  std::uint8_t* start = nullptr;
  std::shared_ptr<TilePlane>* share = nullptr;
  if (total <= largestCarvedPiece) {
    std::tie(start, share) = carveTilePiece(kind, total);
  } else {
    start = static_cast<std::uint8_t*>(std::aligned_alloc(64, total));
    if (!start)
      throw std::bad_alloc();
  }
  *reinterpret_cast<std::shared_ptr<TilePlane>**>(start) = share;
  return start + pieceHeader;
}

void StrokeTileMemory::release(void* memory) noexcept {
  if (!memory)
    return;
  std::uint8_t* start = static_cast<std::uint8_t*>(memory) - pieceHeader;
  std::shared_ptr<TilePlane>* share = *reinterpret_cast<std::shared_ptr<TilePlane>**>(start);
  if (share)
    delete share;
  else
    std::free(start);
}

void StrokeTileMemory::waitForMapping() {
  tileMapper().waitForDone();
}

} // namespace velmora
