/*
 * Turns the patch rectangles of a snapshot into rendered, halved pieces and keeps each finished
 * set by snapshot address and level. A request first looks for a kept set under the lock; on a
 * miss it gathers the rectangles into cell regions, has each rendered through the snapshot's own
 * draw, then takes the lock again to store the set and drop older ones over the budget. Uses are
 * ordered by a counter rather than by time.
 */
#include "render/composite/TiledPieceCache.h"

#include "render/composite/TiledLayerRenderer.h"

#include <algorithm>

namespace velmora {

TiledPieceCache& TiledPieceCache::shared() {
  static TiledPieceCache cache;
  return cache;
}

TiledPieceCache::TiledPieceCache(std::int64_t budgetPixels) : budgetPixels_(budgetPixels) {}

std::vector<TiledPiece> TiledPieceCache::pieces(const std::shared_ptr<const RasterSnapshot>& raster,
                                                int level) {
  if (!raster)
    return {};
  // Clamped before the key is formed, so a request for level 9 shares the entry of level 6.
  level = std::clamp(level, 0, 6);
  const Key key{raster.get(), level};
  {
    std::lock_guard guard(lock_);
    ++clock_;
    // The entry holds a reference to its snapshot, so the address in the key cannot pass to
    // another snapshot while the entry stands.
    if (const auto it = entries_.find(key); it != entries_.end() && it->second.raster == raster) {
      it->second.lastUse = clock_;
      return it->second.pieces;
    }
  }
  // Built outside the lock.
  const int unit = 1 << level;
  const QPoint origin = raster->alignment;
  std::vector<QRect> rects;
  rects.reserve(raster->patches.size());
  for (const BrushPatch& patch : raster->patches)
    rects.push_back(patch.rect);
  // Where the base ends inside the picture, its reduced copy (made alone)
  // lacks the faint spill of its edge onto the pixels beyond: the edges are
  // rendered as pieces too, so the reduced picture is exactly the whole
  // picture reduced.
  if (level > 0 && raster->base && !raster->baseRect.isEmpty()) {
    const QRect b = raster->baseRect;
    const QRect frame(0, 0, raster->width, raster->height);
    const QRect edges[] = {
        QRect(b.left(), b.top(), b.width(), 1), QRect(b.left(), b.bottom(), b.width(), 1),
        QRect(b.left(), b.top(), 1, b.height()), QRect(b.right(), b.top(), 1, b.height())};
    // QRect's right() and bottom() are the last pixel inside: in a picture 100 wide, a base at x 0
    // of width 60 ends at 59, short of 99, so column 59 is added as a strip. A base reaching 99
    // adds none.
    const bool inside[] = {b.top() > 0, b.bottom() < frame.bottom(), b.left() > 0,
                           b.right() < frame.right()};
    for (int i = 0; i < 4; ++i)
      if (inside[i])
        rects.push_back(edges[i].intersected(frame));
  }
  const int margin = TiledLayerRenderer::marginForLevel(level);
  const std::vector<QRect> regions =
      TiledLayerRenderer::dirtyRegions(rects, std::nullopt, margin, cell, unit, origin);
  const QRect bounds =
      TiledLayerRenderer::snapOutward(QRect(0, 0, raster->width, raster->height), unit, origin);
  std::vector<TiledPiece> built;
  std::int64_t pixels = 0;
  for (const QRect& region : regions) {
    std::optional<TiledPiece> piece = TiledLayerRenderer::renderPiece(
        region, margin, unit, origin, bounds, level, raster->isMask,
        QSize(raster->width, raster->height), [&](QImage& bitmap, const QRect& area) {
          // The whole raster is drawn shifted so that the area's corner lands on the bitmap's (0,
          // 0): for an area at x 1024 it starts at -1024.
          raster->draw(bitmap, QRectF(-area.x(), -area.y(), raster->width, raster->height));
        });
    if (!piece)
      continue;
    pixels += std::int64_t(piece->image.width()) * piece->image.height();
    built.push_back(std::move(*piece));
  }
  std::lock_guard guard(lock_);
  // Assigning replaces a set another caller stored meanwhile. The total is summed afterwards, so
  // the replaced pixels are not counted.
  entries_[key] = Entry{raster, built, clock_, pixels};
  std::int64_t total = 0;
  for (const auto& [k, entry] : entries_)
    total += entry.pixels;
  while (total > budgetPixels_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (!(it->first == key) &&
          (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    // Only the set just stored is left; it stays even when it alone exceeds the budget.
    if (oldest == entries_.end())
      break;
    total -= oldest->second.pixels;
    entries_.erase(oldest);
  }
  return built;
}

std::size_t TiledPieceCache::entryCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t TiledPieceCache::cachedPixels() const {
  std::lock_guard guard(lock_);
  std::int64_t total = 0;
  for (const auto& [key, entry] : entries_)
    total += entry.pixels;
  return total;
}

// Leaves the use counter alone, so asking does not change which entry is dropped next.
bool TiledPieceCache::holds(const RasterSnapshot* raster, int level) const {
  std::lock_guard guard(lock_);
  return entries_.count(Key{raster, level}) > 0;
}

} // namespace velmora
