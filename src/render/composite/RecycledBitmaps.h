// RecycledBitmaps: a bitmap changed in place while pictures handed out from it are still shown.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace velmora {

/// A bitmap that is changed a little at a time while the pictures handed
/// out of it (shallow QImage copies) are still drawn elsewhere. Writing
/// never copies the whole bitmap once a few bitmaps are in turn: the
/// current one is written in place when nobody else holds it, else an
/// earlier one nobody holds any more takes over, brought up to date by the
/// rectangles changed since it was current. At most `most` bitmaps are
/// kept; when all are held, the current one is copied (as writing to a
/// shared QImage would). Not thread-safe.
class RecycledBitmaps {
public:
  explicit RecycledBitmaps(int most = 3);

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
  /// The number of bitmaps kept.
  int count() const { return int(slots_.size()); }

private:
  struct Slot {
    QImage image;
    /// What this bitmap lacks of the current one (bitmap pixels).
    QRect behind;
  };
  std::vector<Slot> slots_;
  int most_;
};

} // namespace velmora
