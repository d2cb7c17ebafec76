/*
 * Keeps a thumbnail in step with a changing picture by storing, for each picture row, the channel
 * sums of its part of every block. update sums the changed rows again, marks the thumbnail pixels
 * they touch and, once all rectangles are handled, averages each marked pixel from the stored
 * sums. The rectangles must cover every changed pixel, since sums outside them are reused as they
 * are.
 */
#include "io/import/RunningThumbnail.h"

#include "io/import/ThumbnailScaling.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace velmora {

/// Rows × pixels summed at once below which the rows are summed on this
/// thread.
static constexpr std::int64_t parallelSumPixels = std::int64_t(1) << 16;

RunningThumbnail::RunningThumbnail(const QImage& image, int side)
    : picture_(image.size()), thumbnail_(scaledThumbnail(image, side)) {
  readPixels_ = std::int64_t(image.width()) * image.height();
}

/// Sums the part of picture rows [top, bottom) that thumbnail columns
/// [firstColumn, endColumn) cover, column by column.
void RunningThumbnail::sumRows(const QImage& image, int top, int bottom, int firstColumn,
                               int endColumn) {
  const int width = image.width();
  const int outWidth = thumbnail_.width();
  // Widens the column range to whole blocks, because a block's row sum is replaced and never
  // adjusted by a difference.
  const int left = thumbnailBlockStart(firstColumn, width, outWidth);
  const int right = thumbnailBlockEnd(endColumn - 1, width, outWidth);
  const auto sumBand = [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const int y = top + int(r);
      const uchar* row = image.constScanLine(y);
      std::uint32_t* sums = rowSums_.data() + (std::size_t(y) * std::size_t(outWidth)) * 4;
      for (int column = firstColumn; column < endColumn; ++column) {
        // Each sum starts from zero and overwrites the stored one, so summing a row twice for
        // overlapping rectangles does no harm. 32 bits hold a block part of over 16 million pixels
        // at 255.
        std::uint32_t sum[4] = {};
        const int blockEnd = thumbnailBlockEnd(column, width, outWidth);
        for (int x = thumbnailBlockStart(column, width, outWidth); x < blockEnd; ++x)
          for (int c = 0; c < 4; ++c)
            sum[c] += row[4 * x + c];
        std::copy_n(sum, 4, sums + std::size_t(column) * 4);
      }
    }
  };
  const auto rows = std::size_t(bottom - top);
  // The bands write the sums of different rows, so they need no lock. 64 rows of 1024 pixels just
  // reach the limit.
  if (std::int64_t(rows) * (right - left) >= parallelSumPixels)
    forEachRowBand(rows, sumBand);
  else
    sumBand(0, rows);
  readPixels_ += std::int64_t(rows) * (right - left);
}

/// Thumbnail pixel (column, row) from the row sums of its block.
void RunningThumbnail::average(int column, int row) {
  const int outWidth = thumbnail_.width();
  const int top = thumbnailBlockStart(row, picture_.height(), thumbnail_.height());
  const int bottom = thumbnailBlockEnd(row, picture_.height(), thumbnail_.height());
  std::uint64_t sum[4] = {};
  for (int y = top; y < bottom; ++y) {
    const std::uint32_t* sums =
        rowSums_.data() + (std::size_t(y) * std::size_t(outWidth) + std::size_t(column)) * 4;
    for (int c = 0; c < 4; ++c)
      sum[c] += sums[c];
  }
  const int columns = thumbnailBlockEnd(column, picture_.width(), outWidth) -
                      thumbnailBlockStart(column, picture_.width(), outWidth);
  const std::uint64_t count = std::uint64_t(columns) * std::uint64_t(bottom - top);
  uchar* target = writablePixels(thumbnail_) + qsizetype(row) * thumbnail_.bytesPerLine() +
                  qsizetype(column) * 4;
  // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
  // scaledThumbnail rounds the same way, which keeps the two results equal.
  for (int c = 0; c < 4; ++c)
    target[c] = uchar((sum[c] + count / 2) / count);
}

void RunningThumbnail::update(const QImage& image, const std::vector<QRect>& changed) {
  assert(image.size() == picture_ && "the picture the thumbnail was made from");
  const int width = image.width();
  const int height = image.height();
  const int outWidth = thumbnail_.width();
  const int outHeight = thumbnail_.height();
  // The first update sums the whole picture, already in its changed state. The rectangles must
  // still be walked afterwards, as they decide which thumbnail pixels are averaged.
  if (rowSums_.empty()) {
    rowSums_.resize(std::size_t(height) * std::size_t(outWidth) * 4);
    stale_.assign(std::size_t(outWidth) * std::size_t(outHeight), 0);
    sumRows(image, 0, height, 0, outWidth);
  }
  for (const QRect& each : changed) {
    const QRect area = each & image.rect();
    if (area.isEmpty())
      continue;
    // QRect's right and bottom are inclusive, hence the + 1 for an exclusive end. With 100 pixels
    // reduced to 10, an area from x = 15 to 24 meets columns 1 and 2, so pixels 10 to 29 are
    // summed.
    const int firstColumn = thumbnailBlockOf(area.left(), width, outWidth);
    const int endColumn = thumbnailBlockOf(area.right(), width, outWidth) + 1;
    sumRows(image, area.top(), area.bottom() + 1, firstColumn, endColumn);
    const int firstRow = thumbnailBlockOf(area.top(), height, outHeight);
    const int endRow = thumbnailBlockOf(area.bottom(), height, outHeight) + 1;
    for (int row = firstRow; row < endRow; ++row)
      for (int column = firstColumn; column < endColumn; ++column) {
        const std::size_t at = std::size_t(row) * std::size_t(outWidth) + std::size_t(column);
        // The flag lets a pixel enter the list once, however many rectangles touch its block.
        if (!std::exchange(stale_[at], std::uint8_t(1)))
          staleList_.push_back(int(at));
      }
  }
  // Averaging waits until all rectangles are summed, since one block may meet several of them. The
  // index splits back into column and row: 23 at a width of 10 is column 3, row 2. Clearing each
  // flag here leaves the array all zero for the next update.
  for (int at : staleList_) {
    stale_[std::size_t(at)] = 0;
    average(at % outWidth, at / outWidth);
  }
  staleList_.clear();
}

} // namespace velmora
