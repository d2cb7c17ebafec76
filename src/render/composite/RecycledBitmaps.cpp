/*
 * Keeps a short list of bitmaps whose front slot is the current one, and swaps or copies another
 * to the front when the current one is still held elsewhere. A change runs takeUnshared, then
 * writes through writable, then markChanged, which adds the changed area to what the other slots
 * lack. The front slot itself lacks nothing, so its `behind` stays empty. prepareSpare may run
 * between changes to have the copy ready for the next takeUnshared.
 */
#include "render/composite/RecycledBitmaps.h"

#include "kernels/rows/RowBands.h"
#include "render/filters/PlaneBitmap.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <new>
#include <system_error>
#include <utility>

namespace velmora {

/// A copy of `source` onto plane memory, made in row bands; null when the
/// memory cannot be had.
static QImage planeCopy(const QImage& source) {
  QImage copy;
  try {
    copy = makePlaneBitmap(source.size(), source.format());
  } catch (const std::exception&) {
    return QImage();
  }
  if (copy.isNull() || copy.bytesPerLine() < source.bytesPerLine())
    return QImage();
  copy.setDotsPerMeterX(source.dotsPerMeterX());
  copy.setDotsPerMeterY(source.dotsPerMeterY());
  const std::size_t rowBytes = std::size_t(source.width()) * std::size_t(source.depth() / 8);
  // bits() can detach the image, so the pointer is taken once here rather than inside the row
  // work.
  uchar* const bits = copy.bits();
  const qsizetype rowStride = copy.bytesPerLine();
  forEachRow(std::size_t(source.height()), [&](std::size_t y) {
    std::memcpy(bits + qsizetype(y) * rowStride, source.constScanLine(int(y)), rowBytes);
  });
  return copy;
}

struct RecycledBitmaps::Spare {
  /// The bitmap copied.
  qint64 sourceKey = 0;
  // A future from std::async waits for its task when destroyed, so dropping a spare still being
  // copied blocks until the copy ends.
  std::future<QImage> copy;
};

RecycledBitmaps::RecycledBitmaps(int most) : most_(most < 1 ? 1 : most) {}
RecycledBitmaps::~RecycledBitmaps() = default;
RecycledBitmaps::RecycledBitmaps(RecycledBitmaps&&) noexcept = default;
RecycledBitmaps& RecycledBitmaps::operator=(RecycledBitmaps&&) noexcept = default;

void RecycledBitmaps::reset(QImage current) {
  spare_.reset();
  slots_.clear();
  if (!current.isNull())
    slots_.push_back({std::move(current), QRect()});
}

const QImage& RecycledBitmaps::current() const {
  static const QImage none;
  return slots_.empty() ? none : slots_.front().image;
}

// Needs a bitmap in the front slot. If that bitmap is still shared, the first write through it
// makes QImage copy all of it.
QImage& RecycledBitmaps::writable() {
  return slots_.front().image;
}

bool RecycledBitmaps::takeUnshared() {
  if (slots_.empty() || slots_.front().image.isNull())
    return false;
  if (slots_.front().image.isDetached()) {
    // Nobody else holds it, the copy made ahead included.
    spare_.reset();
    return true;
  }
  for (std::size_t i = 1; i < slots_.size(); ++i) {
    // The same test as in hasFreeSlot: keep the two alike, or prepareSpare copies when a swap
    // would do, or skips a copy that is needed.
    if (!slots_[i].image.isDetached() || slots_[i].image.size() != slots_.front().image.size() ||
        slots_[i].image.format() != slots_.front().image.format())
      continue;
    // The old front moves to slot i with its empty `behind`, ready to collect the changes made
    // from now on.
    std::swap(slots_.front(), slots_[i]);
    QImage& target = slots_.front().image;
    const QImage& from = std::as_const(slots_[i].image);
    // Clipped to the bitmap, as markChanged takes rectangles unchecked and the row copy below
    // would run outside the pixels.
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
    // A copy made ahead of the bitmap that was current is of no more use
    // (a copy still under way goes when it is done).
    if (spare_ && spare_->copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      spare_.reset();
    return true;
  }
  QImage copy;
  // The cache key changes when the image's pixels do, so a match means that the spare still holds
  // the current pixels; get() waits for a copy under way.
  if (spare_ && spare_->sourceKey == slots_.front().image.cacheKey())
    copy = spare_->copy.get();
  spare_.reset();
  if (copy.isNull()) {
    copy = planeCopy(slots_.front().image);
    // On failure the current bitmap stays in front, unchanged and still shared.
    if (copy.isNull())
      return false;
    ++copiesMade_;
  }
  takeCopy(std::move(copy));
  return true;
}

// The copy has the current pixels, so what the other slots lack stays true in both branches.
// Inserting moves the slots: references got earlier from current or writable must not be used
// afterwards.
void RecycledBitmaps::takeCopy(QImage copy) {
  if (int(slots_.size()) < most_) {
    // The held bitmap, up to date, waits its turn.
    slots_.insert(slots_.begin(), Slot{std::move(copy), QRect()});
  } else {
    slots_.front().image = std::move(copy);
  }
}

bool RecycledBitmaps::hasFreeSlot() const {
  const QImage& front = slots_.front().image;
  for (std::size_t i = 1; i < slots_.size(); ++i)
    if (slots_[i].image.isDetached() && slots_[i].image.size() == front.size() &&
        slots_[i].image.format() == front.format())
      return true;
  return false;
}

void RecycledBitmaps::prepareSpare() {
  if (slots_.empty() || slots_.front().image.isNull() || slots_.front().image.isDetached() ||
      int(slots_.size()) >= most_ || hasFreeSlot())
    return;
  const qint64 key = slots_.front().image.cacheKey();
  // Repeated calls for an unchanged bitmap keep the copy already started.
  if (spare_ && spare_->sourceKey == key)
    return;
  spare_.reset();
  auto spare = std::make_unique<Spare>();
  spare->sourceKey = key;
  try {
    // The source is shared, never written while the copy reads it; the
    // copy's thread lets it go when done.
    spare->copy = std::async(
        std::launch::async, [](QImage source) { return planeCopy(source); }, slots_.front().image);
  } catch (const std::system_error&) {
    // Without a thread there is no spare, and takeUnshared makes the copy itself.
    return;
  }
  spare_ = std::move(spare);
}

// The union is a bounding rectangle: 10 × 10 changes at (0, 0) and (90, 90) leave 100 × 100 pixels
// to bring up to date.
void RecycledBitmaps::markChanged(const QRect& rect) {
  for (std::size_t i = 1; i < slots_.size(); ++i)
    slots_[i].behind |= rect;
}

} // namespace velmora
