// TiledPieceCache: the reduced pieces of committed brush patches, kept per snapshot and level.
#pragma once

#include "model/document/RasterSnapshot.h"
#include "platform/PixelImage.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace velmora {

/// A part of a raster's picture rendered for drawing at a reduction level.
struct TiledPiece {
  /// The part of the pixel grid the piece stands for; the interiors of one
  /// set of pieces never overlap.
  QRect interior;
  /// The area rendered: the interior with a margin, on the level's grid.
  QRect region;
  /// `region` rendered at full resolution and halved `level` times.
  PixelImage image;
};

/// Pieces of the patched areas of snapshots, one set per (snapshot, level),
/// built from the snapshot's pieces without its full bitmap. Entries keep
/// their snapshot alive; their piece pixels (counted at the reduced size)
/// share a budget, and the entry used longest ago goes first, never the one
/// just stored. Safe on any thread: lookups and insertions lock, building
/// runs outside the lock (two callers may build one key; the later wins).
class TiledPieceCache {
public:
  static constexpr std::int64_t defaultBudgetPixels = 150'000'000;
  /// Side of the cells committed patches are gathered in.
  static constexpr int cell = 1024;

  /// The one cache of the process, made on first use.
  static TiledPieceCache& shared();

  explicit TiledPieceCache(std::int64_t budgetPixels = defaultBudgetPixels);

  /// The pieces of `raster` at `level` (0 … 6), built on first use.
  std::vector<TiledPiece> pieces(const std::shared_ptr<const RasterSnapshot>& raster, int level);

  /// What the table holds now, for inspection.
  std::size_t entryCount() const;
  std::int64_t cachedPixels() const;
  bool holds(const RasterSnapshot* raster, int level) const;

private:
  struct Entry {
    std::shared_ptr<const RasterSnapshot> raster;
    std::vector<TiledPiece> pieces;
    std::uint64_t lastUse = 0;
    std::int64_t pixels = 0;
  };
  struct Key {
    const RasterSnapshot* raster;
    int level;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.raster) ^
             (std::size_t(key.level) * 0x9E3779B97F4A7C15ull);
    }
  };

  const std::int64_t budgetPixels_;
  mutable std::mutex lock_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t clock_ = 0;
};

} // namespace velmora
