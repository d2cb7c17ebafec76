/*
 * Splits the making of a thumbnail and a chain of halvings into numbered pieces that can run while
 * the picture is still being decoded. After begin has set the source, claim hands out a piece
 * whose input rows are final, run makes its pixels and finish records it, which in turn releases
 * windows of the next level. claim and finish change plain counters, so their calls must not
 * overlap; the failure flag is atomic because run sets it.
 */
#include "io/import/ReducedCopies.h"

#include "io/import/ThumbnailScaling.h"
#include "kernels/planes/PlaneMemory.h"
#include "model/pixels/BitmapMemory.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace velmora {

ReducedCopies::ReducedCopies(int width, int height, QSize thumbnailSize, int levels)
    : width_(width), height_(height) {
  thumbnail_ = makeBitmap(thumbnailSize, QImage::Format_RGBA8888_Premultiplied);
  thumbnailBits_ = writablePixels(thumbnail_);
  pieceCount_ = thumbnailSize.height();
  int levelWidth = width;
  int levelHeight = height;
  levels_.reserve(std::size_t(std::max(levels, 0)));
  for (int level = 0; level < levels; ++level) {
    levels_.push_back(Level{HalvingWindows(levelWidth, levelHeight), 0, 0, {}});
    levels_.back().ran.assign(std::size_t(levels_.back().windows.windowCount()), 0);
    pieceCount_ += levels_.back().windows.windowCount();
    // Rounding up keeps the last odd column or row: a side of 5 becomes 3, then 2.
    levelWidth = (levelWidth + 1) / 2;
    levelHeight = (levelHeight + 1) / 2;
  }
}

int ReducedCopies::levelsWorthMaking(int width, int height) {
  int levels = 0;
  // A longer side of 4000 gives 2000 and 1000 and stops before 500, so two levels; 1023 still
  // gives one, of 512.
  for (int side = std::max(width, height); levels < 6 && (side + 1) / 2 >= 512;
       side = (side + 1) / 2)
    ++levels;
  return levels;
}

void ReducedCopies::begin(const uchar* pixels, std::size_t rowBytes) {
  pixels_ = pixels;
  rowBytes_ = rowBytes;
}

int ReducedCopies::inputRows(std::size_t level, int finalRows) const {
  if (level == 0)
    return finalRows;
  const Level& above = levels_[level - 1];
  // Windows may finish out of order, so only the unbroken run of finished ones counts; the last of
  // these tells how many rows can be read.
  return above.done == 0 ? 0 : above.windows.halvedRowsWritten(above.done - 1);
}

int ReducedCopies::claim(int finalRows) {
  // Pieces are numbered: thumbnail rows first, then each level's windows.
  int base = thumbnail_.height();
  int deepestFirst = -1;
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    Level& each = levels_[level];
    // Later levels overwrite the choice, so the deepest level with a ready window wins.
    if (each.next < each.windows.windowCount() &&
        each.windows.sourceRowsRead(each.next) <= inputRows(level, finalRows))
      deepestFirst = base + each.next;
    base += each.windows.windowCount();
  }
  if (deepestFirst >= 0) {
    base = thumbnail_.height();
    for (Level& each : levels_) {
      // Finds the level whose number range holds the chosen piece and moves that level on to its
      // next window.
      if (deepestFirst < base + each.windows.windowCount()) {
        ++each.next;
        break;
      }
      base += each.windows.windowCount();
    }
    ++claimed_;
    return deepestFirst;
  }
  // Thumbnail rows are handed out when no window is ready. Reducing 1000 rows to 100, row 0 waits
  // for 10 final rows.
  if (nextThumbnailRow_ < thumbnail_.height() &&
      thumbnailSourceRows(nextThumbnailRow_ + 1, height_, thumbnail_.height()) <= finalRows) {
    ++claimed_;
    return nextThumbnailRow_++;
  }
  // Either the rows are not there yet or all pieces are claimed; exhausted tells the two apart.
  return -1;
}

void ReducedCopies::run(int piece) noexcept {
  // After a failure the remaining pieces do no work but can still be claimed and finished, so the
  // counts still reach the total.
  if (failed_)
    return;
  try {
    if (piece < thumbnail_.height()) {
      const QImage picture(pixels_, width_, height_, qsizetype(rowBytes_),
                           QImage::Format_RGBA8888_Premultiplied);
      // Wraps the existing bits without owning them, so writing a row does not detach thumbnail_.
      // Each piece writes a single row of its own.
      QImage rows(thumbnailBits_, thumbnail_.width(), thumbnail_.height(),
                  thumbnail_.bytesPerLine(), QImage::Format_RGBA8888_Premultiplied);
      scaleThumbnailRows(picture, rows, piece, piece + 1);
      return;
    }
    int window = piece - thumbnail_.height();
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      HalvingWindows& windows = levels_[level].windows;
      if (window >= windows.windowCount()) {
        window -= windows.windowCount();
        continue;
      }
      const uchar* input = pixels_;
      std::size_t inputRowBytes = rowBytes_;
      if (level > 0) {
        const QImage& above = levels_[level - 1].windows.halved();
        input = above.constBits();
        inputRowBytes = std::size_t(above.bytesPerLine());
      }
      ScratchBuffer scratch(windows.scratchBytes());
      windows.halveWindow(window, input, inputRowBytes, scratch.as<uchar>());
      return;
    }
    assert(false && "a piece that was handed out");
  } catch (...) {
    // An exception leaving this noexcept function would end the program, so it is kept as a flag
    // that complete reads.
    failed_ = true;
  }
}

void ReducedCopies::finish(int piece) {
  ++finished_;
  int window = piece - thumbnail_.height();
  if (window < 0)
    return;
  for (Level& each : levels_) {
    if (window >= each.windows.windowCount()) {
      window -= each.windows.windowCount();
      continue;
    }
    each.ran[std::size_t(window)] = 1;
    // If windows 0 and 2 have finished, done is 1; when window 1 finishes it jumps to 3.
    while (each.done < each.windows.windowCount() && each.ran[std::size_t(each.done)])
      ++each.done;
    return;
  }
}

bool ReducedCopies::exhausted() const {
  return claimed_ == pieceCount_;
}

bool ReducedCopies::complete() const {
  return !failed_ && finished_ == pieceCount_;
}

std::vector<QImage> ReducedCopies::levels() const {
  std::vector<QImage> halved;
  for (const Level& each : levels_)
    halved.push_back(each.windows.halved());
  return halved;
}

} // namespace velmora
