// RecycledBitmaps: a bitmap changed in place while pictures handed out from it are still shown.
#pragma once

#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

namespace velmora {

/// A bitmap that is changed a little at a time while the pictures handed
/// out of it (shallow QImage copies) are still drawn elsewhere. Writing
/// never copies the whole bitmap once a few bitmaps are in turn: the
/// current one is written in place when nobody else holds it, else an
/// earlier one nobody holds any more takes over, brought up to date by the
/// rectangles changed since it was current. At most `most` bitmaps are
/// kept; when all are held, the current one is copied (as writing to a
/// shared QImage would), onto plane memory in row bands. `prepareSpare`
/// makes that copy ahead, on a thread of its own, while the current bitmap
/// is only shown: the first change after it then costs no copy. Not
/// thread-safe.
class RecycledBitmaps {
public:
  explicit RecycledBitmaps(int most = 3);
  ~RecycledBitmaps();
  RecycledBitmaps(RecycledBitmaps&&) noexcept;
  RecycledBitmaps& operator=(RecycledBitmaps&&) noexcept;

  /// Starts over from `current` (shared, not copied); earlier bitmaps go.
  void reset(QImage current);
  /// The bitmap as it stands; null before `reset`.
  const QImage& current() const;
  /// Makes the current bitmap one nobody else holds, holding the same
  /// pixels. False when there is no bitmap or a copy cannot be had.
  bool takeUnshared();
  /// The current bitmap to write into (call `takeUnshared` first).
  QImage& writable();
  /// Records that the current bitmap changed over `rect` (its pixels): the
  /// other bitmaps lack it.
  void markChanged(const QRect& rect);
  /// Starts copying the current bitmap in the background when the next
  /// `takeUnshared` would have to copy it: it is held elsewhere, no other
  /// bitmap of its size can take over, and another may still be kept. The
  /// copy is used by `takeUnshared` (which waits for it if need be) while
  /// the current bitmap is unchanged; `reset` drops it.
  void prepareSpare();
  /// The number of bitmaps kept.
  int count() const { return int(slots_.size()); }
  /// The whole copies `takeUnshared` has made itself, a copy made ahead not
  /// counted.
  int copiesMade() const { return copiesMade_; }

private:
  struct Slot {
    QImage image;
    /// What this bitmap lacks of the current one (bitmap pixels).
    QRect behind;
  };
  /// A copy of the current bitmap made ahead by `prepareSpare`.
  struct Spare;
  /// Whether another bitmap nobody holds can take over from the current one.
  bool hasFreeSlot() const;
  /// Puts `copy` of the current bitmap in front; the current one waits its
  /// turn while there is room for it.
  void takeCopy(QImage copy);

  std::vector<Slot> slots_;
  int most_;
  std::unique_ptr<Spare> spare_;
  int copiesMade_ = 0;
};

} // namespace velmora
