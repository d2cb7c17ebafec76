#include "render/composite/DownsampleCache.h"

#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"

#include "kernels/KernelError.h"
#include "kernels/resample/Resampler.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "render/composite/HalvingWindows.h"
#include "render/filters/PlaneBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velmora {

DownsampleCache& DownsampleCache::shared() {
  static DownsampleCache cache;
  return cache;
}

DownsampleCache::DownsampleCache(std::int64_t budgetPixels) : budgetPixels_(budgetPixels) {}

int DownsampleCache::levelForScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0 || scale >= 0.5)
    return 0;
  return std::min(int(std::floor(std::log2(1.0 / scale))), deepestLevel);
}

DownsampleCache::Reduced DownsampleCache::image(const PixelImage& source, double scale) {
  return imageAtLevel(source, levelForScale(scale));
}

std::int64_t DownsampleCache::Entry::cost() const {
  std::int64_t total = 0;
  for (const PixelImage& level : levels)
    total += std::int64_t(level.width()) * level.height();
  return total;
}

DownsampleCache::Reduced DownsampleCache::imageAtLevel(const PixelImage& source, int level) {
  level = std::min(level, deepestLevel);
  if (level < 1 || (source.width() <= 1 && source.height() <= 1))
    return {source, 0};
  const std::uint64_t key = source.serial();
  std::vector<PixelImage> chain;
  {
    std::lock_guard guard(lock_);
    ++clock_;
    const auto found = entries_.find(key);
    if (found != entries_.end())
      chain = found->second.levels;
  }
  // A level let go is made again, from the nearest level held before it.
  bool made = false;
  if (int(chain.size()) >= level && chain[std::size_t(level - 1)].isNull()) {
    int from = level - 1;
    while (from > 0 && chain[std::size_t(from - 1)].isNull())
      --from;
    for (int at = from; at < level; ++at) {
      const PixelImage& input = at == 0 ? source : chain[std::size_t(at - 1)];
      std::optional<PixelImage> half = halve(input);
      if (!half)
        return {at == 0 ? source : input, at};
      chain[std::size_t(at)] = std::move(*half);
      made = true;
    }
    // The levels between, made on the way, are let go again.
    for (int at = from; at < level - 1; ++at)
      if (isLetGo(chain[std::size_t(at)]))
        chain[std::size_t(at)] = PixelImage();
  }
  while (int(chain.size()) < level) {
    const PixelImage& input = chain.empty() ? source : chain.back();
    if (input.width() <= 1 && input.height() <= 1)
      break;
    std::optional<PixelImage> half = halve(input);
    if (!half)
      break;
    chain.push_back(std::move(*half));
    made = true;
    // A large level only passed through on the way to a deeper one is not
    // kept.
    if (chain.size() >= 2 && isLetGo(chain[chain.size() - 2]))
      chain[chain.size() - 2] = PixelImage();
  }
  if (chain.empty())
    return {source, 0};
  {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (!made && found != entries_.end())
      found->second.lastUse = clock_;
    else
      entries_[key] = Entry{source.weak(), chain, clock_};
    evict(key);
  }
  const int delivered = std::min(int(chain.size()), level);
  return {chain[size_t(delivered - 1)], delivered};
}

bool DownsampleCache::isLetGo(const PixelImage& level) const {
  return std::int64_t(level.width()) * level.height() > budgetPixels_ / 8;
}

/// `value` ÷ 2 rounded down, also below 0.
static int halfDown(int value) {
  return value >= 0 ? value / 2 : -((1 - value) / 2);
}

void DownsampleCache::prepareRecycling(const PixelImage& image,
                                       std::vector<RecycledBitmaps>& bitmaps) {
  std::vector<PixelImage> levels;
  {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(image.serial());
    if (found != entries_.end())
      levels = found->second.levels;
  }
  for (std::size_t i = 0; i < levels.size() && !levels[i].isNull(); ++i) {
    if (bitmaps.size() <= i)
      bitmaps.resize(i + 1);
    RecycledBitmaps& kept = bitmaps[i];
    const QImage& level = levels[i].image();
    if (kept.current().isNull() || kept.current().cacheKey() != level.cacheKey())
      kept.reset(level);
    kept.prepareSpare();
  }
}

void DownsampleCache::reuse(const PixelImage& image, const PixelImage& previous, QRect changed,
                            std::vector<RecycledBitmaps>* bitmaps) {
  if (image.isNull() || previous.isNull() || image.width() != previous.width() ||
      image.height() != previous.height() || image.format() != previous.format() ||
      (image.format() != QImage::Format_RGBA8888_Premultiplied &&
       image.format() != QImage::Format_Grayscale8))
    return;
  const std::size_t pixelBytes = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
  std::vector<PixelImage> before;
  {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(previous.serial());
    if (found != entries_.end())
      before = found->second.levels;
  }
  if (before.empty())
    return;
  std::vector<PixelImage> chain;
  PixelImage input = image;
  QRect dirty = changed & QRect(0, 0, image.width(), image.height());
  for (const PixelImage& old : before) {
    // A level let go ends what can be carried over: the next ones were
    // made from it.
    if (old.isNull())
      break;
    if (dirty.isEmpty()) {
      chain.push_back(old);
      input = old;
      continue;
    }
    // The halved pixels the change reaches (the kernel reaches 6 pixels to
    // either side), and around them the pixels whose halving makes them,
    // with the kernel's reach to spare and even, so that the part halves
    // on the same grid as the whole.
    const QRect out = QRect(QPoint(halfDown(dirty.left() - 8), halfDown(dirty.top() - 8)),
                            QPoint(halfDown(dirty.right() + 8), halfDown(dirty.bottom() + 8))) &
                      QRect(0, 0, old.width(), old.height());
    const QRect in = QRect(QPoint(2 * out.left() - 16, 2 * out.top() - 16),
                           QPoint(2 * out.right() + 17, 2 * out.bottom() + 17)) &
                     QRect(0, 0, input.width(), input.height());
    // Halved where it lies: a picture over the input's own pixels.
    const QImage& whole = input.image();
    const std::optional<PixelImage> part =
        in.isEmpty()
            ? std::nullopt
            : halve(PixelImage(
                  QImage(whole.constScanLine(in.top()) + qsizetype(in.left()) * (whole.depth() / 8),
                         in.width(), in.height(), whole.bytesPerLine(), whole.format())));
    if (!part || old.format() != image.format())
      return;
    // The level is written in place when the caller keeps its bitmaps (only
    // what changed is copied). Otherwise it is copied whole onto plane
    // memory, which the level of an earlier render let go with its pages
    // mapped (a text typed in a large box halves again per key).
    QImage copied;
    QImage* level = &copied;
    const std::size_t index = chain.size();
    if (bitmaps) {
      if (bitmaps->size() <= index)
        bitmaps->resize(index + 1);
      RecycledBitmaps& kept = (*bitmaps)[index];
      if (kept.current().isNull() || kept.current().cacheKey() != old.image().cacheKey())
        kept.reset(old.image());
      if (!kept.takeUnshared())
        return;
      level = &kept.writable();
    } else {
      const QImage& kept = old.image();
      try {
        copied = makePlaneBitmap(kept.size(), kept.format());
      } catch (const ExportError&) {
        return;
      }
      if (copied.isNull())
        return;
      const std::size_t levelRowBytes = std::size_t(kept.width()) * pixelBytes;
      forEachRow(std::size_t(kept.height()), [&](std::size_t y) {
        std::memcpy(copied.scanLine(int(y)), kept.constScanLine(int(y)), levelRowBytes);
      });
    }
    if (level->isNull() || level->size() != QSize(old.width(), old.height()))
      return;
    const QImage& from = part->image();
    for (int y = out.top(); y <= out.bottom(); ++y)
      std::memcpy(level->scanLine(y) + std::size_t(out.left()) * pixelBytes,
                  from.constScanLine(y - in.top() / 2) +
                      std::size_t(out.left() - in.left() / 2) * pixelBytes,
                  std::size_t(out.width()) * pixelBytes);
    if (bitmaps)
      (*bitmaps)[index].markChanged(out);
    chain.push_back(PixelImage(*level));
    input = chain.back();
    dirty = out;
  }
  std::lock_guard guard(lock_);
  ++clock_;
  entries_[image.serial()] = Entry{image.weak(), std::move(chain), clock_};
  // The copies went to the changed image: the original's (an earlier render
  // of a text being typed) are not kept twice.
  if (const auto found = entries_.find(previous.serial());
      !(previous == image) && found != entries_.end())
    entries_.erase(found);
  evict(image.serial());
}

void DownsampleCache::adopt(const PixelImage& source, std::vector<PixelImage> levels) {
  if (source.isNull() || levels.empty())
    return;
  std::lock_guard guard(lock_);
  ++clock_;
  if (entries_.contains(source.serial()))
    return;
  entries_[source.serial()] = Entry{source.weak(), std::move(levels), clock_};
  evict(source.serial());
}

void DownsampleCache::dropReleased() {
  std::lock_guard guard(lock_);
  dropReleasedLocked();
}

void DownsampleCache::dropReleasedLocked() {
  std::erase_if(entries_, [](const auto& item) { return item.second.source.expired(); });
}

void DownsampleCache::evict(std::uint64_t current) {
  dropReleasedLocked();
  std::int64_t total = 0;
  for (const auto& [key, entry] : entries_)
    total += entry.cost();
  while (total > budgetPixels_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first != current &&
          (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    if (oldest == entries_.end())
      return;
    total -= oldest->second.cost();
    entries_.erase(oldest);
  }
}

std::optional<PixelImage> DownsampleCache::halve(const PixelImage& image) {
  if (image.isNull())
    return std::nullopt;
  const int halfWidth = (image.width() + 1) / 2;
  const int halfHeight = (image.height() + 1) / 2;
  try {
    if (image.format() == QImage::Format_Grayscale8) {
      // The padding column and row repeat the edge, so a white mask stays
      // white up to its edges.
      const QImage& in = image.image();
      QImage padded = makeBitmap(QSize(2 * halfWidth, 2 * halfHeight), QImage::Format_Grayscale8);
      std::uint8_t* bits = writablePixels(padded);
      const size_t rowBytes = size_t(padded.bytesPerLine());
      for (int y = 0; y < padded.height(); ++y) {
        const std::uint8_t* from = in.constScanLine(std::min(y, in.height() - 1));
        std::uint8_t* to = bits + size_t(y) * rowBytes;
        std::memcpy(to, from, size_t(in.width()));
        if (padded.width() > in.width())
          to[in.width()] = from[in.width() - 1];
      }
      QImage half = makeBitmap(QSize(halfWidth, halfHeight), QImage::Format_Grayscale8);
      resample(ResampleLayout::grey8,
               {padded.constBits(), padded.width(), padded.height(), rowBytes},
               {writablePixels(half), halfWidth, halfHeight, size_t(half.bytesPerLine())});
      return PixelImage(std::move(half));
    }
    // Colour: a transparent border of 8 pixels, odd sides padded with
    // transparency, halved and cut back out, a window of rows at a time.
    const QImage in = image.format() == QImage::Format_RGBA8888_Premultiplied
                          ? image.image()
                          : image.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (in.isNull())
      return std::nullopt;
    // Windows enough for the workers to share a small picture, of a
    // megabyte at least.
    const std::size_t bytes = std::size_t(in.width() + 17) * 4 * std::size_t(in.height() + 17);
    const std::size_t window =
        std::clamp(bytes / std::size_t(RowBandPool::shared().workerCount() + 1),
                   std::size_t(1) << 20, HalvingWindows::defaultWindowBytes);
    return PixelImage(HalvingWindows::halve(in, window));
  } catch (const ExportError&) {
    return std::nullopt;
  } catch (const KernelError&) {
    return std::nullopt;
  }
}

std::size_t DownsampleCache::entryCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t DownsampleCache::cachedPixels() const {
  std::lock_guard guard(lock_);
  std::int64_t total = 0;
  for (const auto& [key, entry] : entries_)
    total += entry.cost();
  return total;
}

bool DownsampleCache::holds(const PixelImage& source) const {
  return cachedLevels(source) > 0;
}

int DownsampleCache::cachedLevels(const PixelImage& source) const {
  std::lock_guard guard(lock_);
  const auto found = entries_.find(source.serial());
  if (found == entries_.end())
    return 0;
  return int(std::count_if(found->second.levels.begin(), found->second.levels.end(),
                           [](const PixelImage& level) { return !level.isNull(); }));
}

std::uint64_t DownsampleCache::clock() const {
  std::lock_guard guard(lock_);
  return clock_;
}

} // namespace velmora
