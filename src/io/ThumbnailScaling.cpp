/*
 * Shrinks premultiplied RGBA pictures by averaging blocks of input pixels. The overload taking a
 * side works out the output size and passes it to the one taking a size, which splits the input
 * into adjoining blocks, one per output pixel, and fills the rows in bands that share only
 * read-only input and column bounds.
 */
#include "io/ThumbnailScaling.h"

#include "kernels/RowBands.h"
#include "model/BitmapMemory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace velmora {

QImage scaledThumbnail(const QImage& image, int side) {
  assert(image.format() == QImage::Format_RGBA8888_Premultiplied && "premultiplied RGBA input");
  assert(side >= 1 && "a thumbnail has at least one pixel a side");
  const int width = image.width();
  const int height = image.height();
  // The cap of 1 keeps small pictures at their size. A 1000 × 2 picture at side 250 has scale 0.25
  // and becomes 250 × 1, as the height of 0.5 truncates to 0 and is raised.
  const double scale = std::min(double(side) / std::max(width, height), 1.0);
  const int outWidth = std::max(int(width * scale), 1);
  const int outHeight = std::max(int(height * scale), 1);
  return scaledThumbnail(image, QSize(outWidth, outHeight));
}

QImage scaledThumbnail(const QImage& image, QSize size) {
  assert(image.format() == QImage::Format_RGBA8888_Premultiplied && "premultiplied RGBA input");
  const int width = image.width();
  const int height = image.height();
  const int outWidth = size.width();
  const int outHeight = size.height();
  assert(outWidth >= 1 && outHeight >= 1 && outWidth <= width && outHeight <= height &&
         "a reduction to at least one pixel");
  QImage thumbnail = makeBitmap(QSize(outWidth, outHeight), QImage::Format_RGBA8888_Premultiplied);

  // Output column x covers input columns [x·W/w, (x+1)·W/w), likewise rows.
  std::vector<int> columnStart(size_t(outWidth) + 1);
  // Ten columns reduced to four start at 0, 2, 5, 7 and end at 10, so blocks are 2 or 3 wide with
  // no gap or overlap. The product is 64-bit because it can exceed an int.
  for (int x = 0; x <= outWidth; ++x)
    columnStart[size_t(x)] = int(std::int64_t(x) * width / outWidth);

  const uchar* in = image.constBits();
  const qsizetype inStride = image.bytesPerLine();
  uchar* out = writablePixels(thumbnail);
  const qsizetype outStride = thumbnail.bytesPerLine();
  // Each band sums the block of every pixel it writes in place, so no band
  // allocates (and none can fail).
  forEachRowBand(size_t(outHeight), [&](size_t first, size_t end) {
    for (size_t oy = first; oy < end; ++oy) {
      const int y0 = int(std::int64_t(oy) * height / outHeight);
      const int y1 = std::max(int(std::int64_t(oy + 1) * height / outHeight), y0 + 1);
      uchar* target = out + qsizetype(oy) * outStride;
      for (int ox = 0; ox < outWidth; ++ox) {
        const int x0 = columnStart[size_t(ox)];
        const int x1 = std::max(columnStart[size_t(ox) + 1], x0 + 1);
        // 32-bit sums could overflow once a block passes about 16.8 million pixels of value 255.
        std::uint64_t sum[4] = {};
        for (int y = y0; y < y1; ++y) {
          const uchar* pixel = in + qsizetype(y) * inStride + qsizetype(x0) * 4;
          for (int x = x0; x < x1; ++x, pixel += 4)
            for (int c = 0; c < 4; ++c)
              sum[c] += pixel[c];
        }
        const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3. Alpha is
        // averaged alike, so no colour exceeds it.
        for (int c = 0; c < 4; ++c)
          target[ox * 4 + c] = uchar((sum[c] + count / 2) / count);
      }
    }
  });
  return thumbnail;
}

} // namespace velmora
