#include "model/document/Thumbnail.h"

#include "model/export/ExportError.h"
#include "model/pixels/SRGBBitmapContext.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

/// The thumbnail's size for `image`: each side scaled by 96 / the longer
/// side and truncated (in whole numbers, so 97 × 97 gives 96 × 96), at
/// least one pixel.
QSize thumbnailSize(const QImage& image) {
  const qint64 longest = std::max(image.width(), image.height());
  const auto scaled = [longest](qint64 side) {
    return longest <= thumbnailSide ? int(side) : std::max(1, int(side * thumbnailSide / longest));
  };
  return QSize(scaled(image.width()), scaled(image.height()));
}

/// The source index each of `to` samples of `from` takes when scaled as
/// makeThumbnail scales (the raster scaler's own nearest rule, asked of a
/// line of indices): along x, or along y with `vertical`.
std::vector<int> sampledIndices(int from, int to, bool vertical) {
  QImage indices(vertical ? 1 : from, vertical ? from : 1, QImage::Format_RGB32);
  for (int i = 0; i < from; ++i)
    indices.setPixel(vertical ? 0 : i, vertical ? i : 0, 0xff000000u | quint32(i));
  const QImage scaled = indices.scaled(vertical ? 1 : to, vertical ? to : 1, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
  std::vector<int> taken(std::size_t(std::max(to, 0)), 0);
  for (int i = 0; i < to && !scaled.isNull(); ++i)
    taken[std::size_t(i)] =
        std::clamp(int(scaled.pixel(vertical ? 0 : i, vertical ? i : 0) & 0xffffffu), 0, from - 1);
  return taken;
}

} // namespace

QImage makeThumbnail(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  const QSize size = thumbnailSize(image);
  const QImage small = size == image.size()
                           ? image
                           : image.scaled(size.width(), size.height(), Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation);
  return makeSRGBBitmapContext(small);
}

QImage makeThumbnail(const QImage& image, int firstRow, int endRow) {
  if (image.isNull())
    throw ExportError::render();
  const QSize size = thumbnailSize(image);
  const int bitsPerPixel = image.depth();
  // Below 16 million rows and columns, whole-byte pixels: sampled here.
  if (size == image.size() || bitsPerPixel % 8 != 0 || image.width() >= (1 << 24) ||
      image.height() >= (1 << 24))
    return makeThumbnail(image);
  const std::vector<int> rows = sampledIndices(image.height(), size.height(), true);
  const std::vector<int> columns = sampledIndices(image.width(), size.width(), false);
  QImage small(size, image.format());
  if (small.isNull())
    throw ExportError::render();
  small.setColorTable(image.colorTable());
  if (image.colorSpace().isValid())
    small.setColorSpace(image.colorSpace());
  small.fill(0);
  const int bytes = bitsPerPixel / 8;
  for (int y = 0; y < size.height(); ++y) {
    const int row = rows[std::size_t(y)];
    if (row < firstRow || row >= endRow)
      continue;
    const uchar* from = image.constScanLine(row);
    uchar* to = small.scanLine(y);
    for (int x = 0; x < size.width(); ++x)
      std::memcpy(to + std::size_t(x) * bytes, from + std::size_t(columns[std::size_t(x)]) * bytes,
                  std::size_t(bytes));
  }
  return makeSRGBBitmapContext(small);
}

} // namespace velmora
