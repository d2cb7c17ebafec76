/*
 * Turns one picture into four opaque grey ones in a single pass: the source is brought to
 * premultiplied 8-bit RGBA, four bitmaps of its size are made, and spreadChannels fills them all
 * at once.
 */
#include "model/pixels/ChannelImages.h"

#include "kernels/planes/ChannelSpread.h"
#include "model/export/ExportError.h"

#include <cstddef>

namespace velmora {

std::array<QImage, 4> extractChannelImages(const QImage& image) {
  if (image.isNull() || image.width() < 1 || image.height() < 1)
    throw ExportError::render();
  const QImage source = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (source.isNull())
    throw ExportError::render();

  const int width = source.width(), height = source.height();
  std::array<QImage, 4> channels;
  std::array<std::uint8_t*, spreadChannelCount> rows{};
  for (std::size_t c = 0; c < channels.size(); ++c) {
    channels[c] = QImage(width, height, QImage::Format_RGBX8888);
    // The kernel gets one row stride for all four pictures, read from the first, so each must have
    // the same unpadded rows.
    if (channels[c].isNull() || channels[c].bytesPerLine() != 4 * qsizetype(width))
      throw ExportError::render();
    rows[c] = channels[c].bits();
  }
  spreadChannels(source.constBits(), std::size_t(source.bytesPerLine()), rows,
                 std::size_t(channels[0].bytesPerLine()), width, height);
  return channels;
}

} // namespace velmora
