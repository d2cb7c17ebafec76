#include "render/composite/RecycledBitmaps.h"

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace velmora {

RecycledBitmaps::RecycledBitmaps(int most) : most_(most < 1 ? 1 : most) {}

void RecycledBitmaps::reset(QImage current) {
  slots_.clear();
  if (!current.isNull())
    slots_.push_back({std::move(current), QRect()});
}

const QImage& RecycledBitmaps::current() const {
  static const QImage none;
  return slots_.empty() ? none : slots_.front().image;
}

QImage& RecycledBitmaps::writable() {
  return slots_.front().image;
}

bool RecycledBitmaps::takeUnshared() {
  if (slots_.empty() || slots_.front().image.isNull())
    return false;
  if (slots_.front().image.isDetached())
    return true;
  for (std::size_t i = 1; i < slots_.size(); ++i) {
    if (!slots_[i].image.isDetached() || slots_[i].image.size() != slots_.front().image.size() ||
        slots_[i].image.format() != slots_.front().image.format())
      continue;
    std::swap(slots_.front(), slots_[i]);
    QImage& target = slots_.front().image;
    const QImage& from = std::as_const(slots_[i].image);
    const QRect stale = slots_.front().behind & target.rect();
    const std::size_t bytes = std::size_t(target.depth() / 8);
    uchar* const targetBits = target.bits();
    const qsizetype targetRowBytes = target.bytesPerLine();
    forEachRow(std::size_t(std::max(stale.height(), 0)), [&](std::size_t row) {
      const int y = stale.top() + int(row);
      std::memcpy(targetBits + qsizetype(y) * targetRowBytes + bytes * std::size_t(stale.left()),
                  from.constScanLine(y) + bytes * std::size_t(stale.left()),
                  bytes * std::size_t(stale.width()));
    });
    slots_.front().behind = QRect();
    return true;
  }
  try {
    QImage copy = slots_.front().image.copy();
    if (copy.isNull())
      return false;
    if (int(slots_.size()) < most_) {
      // The held bitmap, up to date, waits its turn.
      slots_.insert(slots_.begin(), Slot{std::move(copy), QRect()});
    } else {
      slots_.front().image = std::move(copy);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void RecycledBitmaps::markChanged(const QRect& rect) {
  for (std::size_t i = 1; i < slots_.size(); ++i)
    slots_[i].behind |= rect;
}

} // namespace velmora
