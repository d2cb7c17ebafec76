// DownsampleCache: chains of halved copies of images that are drawn much smaller than their size.
#pragma once

#include "platform/PixelImage.h"
#include "render/composite/RecycledBitmaps.h"

#include <QRect>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

/// For an image drawn at a small scale, the copy halved k times (level k,
/// 1 … 6), made once and kept, each level from the one before. A level of
/// more than an eighth of the budget's pixels that was only passed through
/// on the way to a deeper one is let go once the next is made (it is made
/// again, from the nearest level held before it, when it is asked for), so
/// a huge image drawn small holds little more than the copies it is drawn
/// from. Entries are
/// keyed by the identity of the image object (equal pixels in two objects are
/// two keys) and do not keep their source alive: an entry whose source is
/// gone is dropped by the next call that changes the table, and by
/// dropReleased (the workspace calls it when a document closes). What an
/// entry holds, its halved copies, counts against a pixel budget, and the
/// entry used longest ago goes first, except the one of the current lookup. Copies are 8-bit grey
/// for a grey mask (Format_Grayscale8), else premultiplied RGBA8. Safe on any thread: the table is
/// read and changed under a lock, halving runs outside it.
class DownsampleCache {
public:
  static constexpr int deepestLevel = 6;
  static constexpr std::int64_t defaultBudgetPixels = 200'000'000;

  /// The one cache of the process, made on first use.
  static DownsampleCache& shared();

  explicit DownsampleCache(std::int64_t budgetPixels = defaultBudgetPixels);

  /// Level for drawing at `scale` (drawn size ÷ pixel size): 0 for a scale
  /// that is not a finite number above 0 or is 0.5 or more, else
  /// floor(log2(1 / scale)) capped at 6.
  static int levelForScale(double scale);

  struct Reduced {
    PixelImage image;
    /// The level delivered, never more than the one asked for.
    int level = 0;
  };
  /// `imageAtLevel` of the level for `scale`.
  Reduced image(const PixelImage& source, double scale);
  /// The copy at `level`, or at the deepest level the chain reached (1 × 1
  /// reached, or a halving failed); the image itself at level 0, without
  /// touching the table, for a level below 1 or an image of at most 1 × 1.
  Reduced imageAtLevel(const PixelImage& source, int level);

  /// Gives `image` the halved copies held for `previous`, an image of the
  /// same size and format whose pixels differ from it only inside `changed`:
  /// each level is copied and halved again only where the change reaches,
  /// so that it holds the pixels a halving of `image` would make; the entry
  /// of `previous` goes. Nothing when no copies of `previous` are held or the
  /// images do not match. With `bitmaps` (one per level, kept by the caller
  /// from one change to the next), each level is written in place into
  /// its bitmaps instead of being copied whole, so a change costs what it
  /// reaches, not the level's size.
  void reuse(const PixelImage& image, const PixelImage& previous, QRect changed,
             std::vector<RecycledBitmaps>* bitmaps = nullptr);
  /// Starts `bitmaps` (one per level, as `reuse` takes them) from the
  /// halved copies held for `image` and has each copied ahead, so that the
  /// first `reuse` from `image` writes into those copies instead of copying
  /// each level whole. Nothing for levels not held.
  void prepareRecycling(const PixelImage& image, std::vector<RecycledBitmaps>& bitmaps);

  /// Holds `levels` as the halved copies of `source`: levels 1, 2, … in
  /// order, each exactly what `halve` makes of the one before (made
  /// elsewhere, such as while `source` was decoded). Nothing when copies of
  /// `source` are held already or `levels` is empty.
  void adopt(const PixelImage& source, std::vector<PixelImage> levels);

  /// One halving: sides (n + 1) / 2. A grey mask repeats its last column and
  /// row before an odd side is halved; a colour image is halved with a
  /// transparent border and its colour kept at most its alpha. None when a
  /// bitmap cannot be made.
  static std::optional<PixelImage> halve(const PixelImage& image);

  /// Drops every entry whose source image no longer lives (its copies
  /// could never be asked for again).
  void dropReleased();

  /// What the table holds now, for inspection.
  std::size_t entryCount() const;
  std::int64_t cachedPixels() const;
  bool holds(const PixelImage& source) const;
  /// The number of halved copies held for `source` (0 when none), the
  /// levels let go left out.
  int cachedLevels(const PixelImage& source) const;
  std::uint64_t clock() const;

private:
  struct Entry {
    PixelImage::Weak source;
    /// Level k at k − 1; null for a level let go.
    std::vector<PixelImage> levels;
    std::uint64_t lastUse = 0;
    std::int64_t cost() const;
  };
  /// Drops the entries of released sources, then trims the table to the
  /// budget, never removing `current`'s entry. Lock held.
  void evict(std::uint64_t current);
  /// Drops the entries of released sources. Lock held.
  void dropReleasedLocked();
  /// Whether a level this large is let go when only passed through.
  bool isLetGo(const PixelImage& level) const;

  const std::int64_t budgetPixels_;
  mutable std::mutex lock_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t clock_ = 0;
};

} // namespace velmora
