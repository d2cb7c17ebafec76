#include "io/import/ThumbnailScaling.h"

#include "kernels/rows/RowBands.h"
#include "model/pixels/BitmapMemory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace velmora {

int thumbnailBlockStart(int i, int size, int outSize) {
  return int(std::int64_t(i) * size / outSize);
}

int thumbnailBlockEnd(int i, int size, int outSize) {
  return std::max(int(std::int64_t(i + 1) * size / outSize),
                  thumbnailBlockStart(i, size, outSize) + 1);
}

int thumbnailBlockOf(int p, int size, int outSize) {
  int i = std::clamp(int(std::int64_t(p) * outSize / size) - 1, 0, outSize - 1);
  while (i + 1 < outSize && thumbnailBlockEnd(i, size, outSize) <= p)
    ++i;
  return i;
}

/// The sums of `rows` rows of `values` bytes from `pixels` (rows `stride`
/// apart), per channel of RGBA pixels, added to `sum`. The rows are added up
/// column by column a stripe at a time, in 16 bits for up to 257 rows (257 ×
/// 255 fits) and then in 32, in loops the compiler vectorises, and each
/// stripe's columns then into the four channels; integer sums, so the order
/// does not change them.
static void addBlockSums(const uchar* pixels, qsizetype stride, int rows, int values,
                         std::uint64_t sum[4]) {
  constexpr int stripeValues = 1024;
  constexpr int rowsPerRun = 257;
  for (int first = 0; first < values; first += stripeValues) {
    const int count = std::min(stripeValues, values - first);
    // At most 30,000 rows of 255: far below 2³².
    std::uint32_t columns[stripeValues];
    std::fill_n(columns, count, 0u);
    for (int top = 0; top < rows; top += rowsPerRun) {
      std::uint16_t run[stripeValues];
      std::fill_n(run, count, std::uint16_t(0));
      const int end = std::min(rows, top + rowsPerRun);
      const uchar* row = pixels + qsizetype(top) * stride + first;
      for (int y = top; y < end; ++y, row += stride)
        for (int i = 0; i < count; ++i)
          run[i] = std::uint16_t(run[i] + row[i]);
      for (int i = 0; i < count; ++i)
        columns[i] += run[i];
    }
    for (int i = 0; i < count; i += 4)
      for (int c = 0; c < 4; ++c)
        sum[c] += columns[i + c];
  }
}

/// Averages the blocks of thumbnail columns [x0, x1) and rows [y0, y1). The
/// blocks are spread over the row bands as one list, columns as well as rows,
/// so a short, wide strip of blocks is as parallel as a tall one. Each block
/// is summed in place, so no band allocates (and none can fail).
static void averageBlocks(const QImage& image, QImage& thumbnail, int x0, int x1, int y0, int y1) {
  const int width = image.width();
  const int height = image.height();
  const int outWidth = thumbnail.width();
  const int outHeight = thumbnail.height();
  const uchar* in = image.constBits();
  const qsizetype inStride = image.bytesPerLine();
  uchar* out = writablePixels(thumbnail);
  const qsizetype outStride = thumbnail.bytesPerLine();
  const int columns = x1 - x0;
  const size_t blocks = size_t(columns) * size_t(y1 - y0);
  forEachRowBand(blocks, [&](size_t first, size_t end) {
    for (size_t block = first; block < end; ++block) {
      const int oy = y0 + int(block / size_t(columns));
      const int ox = x0 + int(block % size_t(columns));
      const int top = thumbnailBlockStart(oy, height, outHeight);
      const int bottom = thumbnailBlockEnd(oy, height, outHeight);
      const int left = thumbnailBlockStart(ox, width, outWidth);
      const int right = thumbnailBlockEnd(ox, width, outWidth);
      std::uint64_t sum[4] = {};
      addBlockSums(in + qsizetype(top) * inStride + qsizetype(left) * 4, inStride, bottom - top,
                   (right - left) * 4, sum);
      const std::uint64_t count = std::uint64_t(right - left) * std::uint64_t(bottom - top);
      uchar* target = out + qsizetype(oy) * outStride + qsizetype(ox) * 4;
      for (int c = 0; c < 4; ++c)
        target[c] = uchar((sum[c] + count / 2) / count);
    }
  });
}

QImage scaledThumbnail(const QImage& image, int side) {
  assert(image.format() == QImage::Format_RGBA8888_Premultiplied && "premultiplied RGBA input");
  assert(side >= 1 && "a thumbnail has at least one pixel a side");
  const int width = image.width();
  const int height = image.height();
  const double scale = std::min(double(side) / std::max(width, height), 1.0);
  const int outWidth = std::max(int(width * scale), 1);
  const int outHeight = std::max(int(height * scale), 1);
  return scaledThumbnail(image, QSize(outWidth, outHeight));
}

QImage scaledThumbnail(const QImage& image, QSize size) {
  assert(image.format() == QImage::Format_RGBA8888_Premultiplied && "premultiplied RGBA input");
  [[maybe_unused]] const int width = image.width();
  [[maybe_unused]] const int height = image.height();
  const int outWidth = size.width();
  const int outHeight = size.height();
  assert(outWidth >= 1 && outHeight >= 1 && outWidth <= width && outHeight <= height &&
         "a reduction to at least one pixel");
  QImage thumbnail = makeBitmap(QSize(outWidth, outHeight), QImage::Format_RGBA8888_Premultiplied);
  averageBlocks(image, thumbnail, 0, outWidth, 0, outHeight);
  return thumbnail;
}

void scaleThumbnailRows(const QImage& image, QImage& thumbnail, int firstRow, int endRow) {
  assert(image.format() == QImage::Format_RGBA8888_Premultiplied && "premultiplied RGBA input");
  assert(0 <= firstRow && firstRow <= endRow && endRow <= thumbnail.height() && "thumbnail rows");
  if (firstRow < endRow)
    averageBlocks(image, thumbnail, 0, thumbnail.width(), firstRow, endRow);
}

int thumbnailSourceRows(int endRow, int height, int thumbnailHeight) {
  return endRow <= 0 ? 0 : thumbnailBlockEnd(endRow - 1, height, thumbnailHeight);
}

} // namespace velmora
