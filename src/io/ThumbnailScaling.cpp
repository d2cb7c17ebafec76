#include "io/ThumbnailScaling.h"

#include "io/ExportError.h"
#include "kernels/RowBands.h"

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
  const double scale = std::min(double(side) / std::max(width, height), 1.0);
  const int outWidth = std::max(int(width * scale), 1);
  const int outHeight = std::max(int(height * scale), 1);
  QImage thumbnail(outWidth, outHeight, QImage::Format_RGBA8888_Premultiplied);
  if (thumbnail.isNull())
    throw ExportError::render();

  // Output column x covers input columns [x·W/w, (x+1)·W/w), likewise rows.
  std::vector<int> columnStart(size_t(outWidth) + 1);
  for (int x = 0; x <= outWidth; ++x)
    columnStart[size_t(x)] = int(std::int64_t(x) * width / outWidth);

  const uchar* in = image.constBits();
  const qsizetype inStride = image.bytesPerLine();
  uchar* out = thumbnail.bits();
  const qsizetype outStride = thumbnail.bytesPerLine();
  forEachRowBand(size_t(outHeight), [&](size_t first, size_t end) {
    std::vector<std::uint64_t> sums(size_t(outWidth) * 4);
    for (size_t oy = first; oy < end; ++oy) {
      const int y0 = int(std::int64_t(oy) * height / outHeight);
      const int y1 = std::max(int(std::int64_t(oy + 1) * height / outHeight), y0 + 1);
      std::fill(sums.begin(), sums.end(), 0);
      for (int y = y0; y < y1; ++y) {
        const uchar* row = in + qsizetype(y) * inStride;
        for (int ox = 0; ox < outWidth; ++ox) {
          std::uint64_t* sum = &sums[size_t(ox) * 4];
          const int x1 = std::max(columnStart[size_t(ox) + 1], columnStart[size_t(ox)] + 1);
          for (int x = columnStart[size_t(ox)]; x < x1; ++x) {
            const uchar* pixel = row + qsizetype(x) * 4;
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
            sum[3] += pixel[3];
          }
        }
      }
      uchar* target = out + qsizetype(oy) * outStride;
      for (int ox = 0; ox < outWidth; ++ox) {
        const int x1 = std::max(columnStart[size_t(ox) + 1], columnStart[size_t(ox)] + 1);
        const std::uint64_t count = std::uint64_t(x1 - columnStart[size_t(ox)]) * (y1 - y0);
        for (int c = 0; c < 4; ++c)
          target[ox * 4 + c] = uchar((sums[size_t(ox) * 4 + size_t(c)] + count / 2) / count);
      }
    }
  });
  return thumbnail;
}

} // namespace velmora
