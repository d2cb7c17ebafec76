/*
 * Flattens a mask into one grey picture by laying down the fill, then the base, then the pieces.
 * The base and the pieces are clipped to the region in mask coordinates, and the region's corner
 * is subtracted to find the pixel in the target. Pictures in other formats become 8-bit grey
 * first, so the row copies can count one byte per pixel.
 */
#include "canvas/live/GreyMaskImage.h"

#include "model/pixels/ImagePixelLimit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velmora {

namespace {

/// `image` as 8-bit grey; null when it cannot be converted.
QImage greyPixelsOf(const PixelImage& image) {
  if (image.isNull())
    return {};
  const QImage& pixels = image.image();
  return pixels.format() == QImage::Format_Grayscale8
             ? pixels
             : pixels.convertToFormat(QImage::Format_Grayscale8);
}

/// The source index of grid position `at` when `count` pixels are stretched
/// over [start, start + length): the pixel under the position's centre.
int stretchedIndexOf(int at, int start, int length, int count) {
  // The half samples at the centre: position 5 of a length of 10 over 4 pixels gives 5.5 * 4 / 10
  // = 2.2, so index 2.
  const double mapped = std::floor((at - start + 0.5) * count / double(length));
  return std::clamp(int(mapped), 0, count - 1);
}

} // namespace

QImage greyMaskImage(const QRect& region, std::uint8_t fill, const PixelImage& base,
                     const QRect& baseRect, const std::vector<BrushPatch>& pieces) {
  // Widened before multiplying, because the product of two int sides can overflow.
  if (region.isEmpty() || std::int64_t(region.width()) * region.height() > maxImagePixels)
    return {};
  QImage target;
  try {
    target = QImage(region.size(), QImage::Format_Grayscale8);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (target.isNull())
    return {};
  target.fill(fill);
  const QRect under = baseRect & region;
  if (!base.isNull() && !under.isEmpty()) {
    const QImage from = greyPixelsOf(base);
    if (from.isNull())
      return {};
    if (from.size() == baseRect.size()) {
      for (int y = under.top(); y <= under.bottom(); ++y)
        std::memcpy(target.scanLine(y - region.y()) + (under.x() - region.x()),
                    from.constScanLine(y - baseRect.y()) + (under.x() - baseRect.x()),
                    std::size_t(under.width()));
    } else {
      // The column lookup does not depend on the row, so it is worked out once for the whole
      // overlap.
      std::vector<int> columns(std::size_t(under.width()));
      for (int x = 0; x < under.width(); ++x)
        columns[std::size_t(x)] =
            stretchedIndexOf(under.x() + x, baseRect.x(), baseRect.width(), from.width());
      for (int y = under.top(); y <= under.bottom(); ++y) {
        const std::uint8_t* in =
            from.constScanLine(stretchedIndexOf(y, baseRect.y(), baseRect.height(), from.height()));
        std::uint8_t* out = target.scanLine(y - region.y()) + (under.x() - region.x());
        for (std::size_t x = 0; x < columns.size(); ++x)
          out[x] = in[columns[x]];
      }
    }
  }
  for (const BrushPatch& piece : pieces) {
    const QRect inside = piece.rect & region;
    if (inside.isEmpty() || piece.image.isNull())
      continue;
    const QImage from = greyPixelsOf(piece.image);
    // A piece's picture covers its rectangle from the top-left corner.
    const QRect held = inside & QRect(piece.rect.topLeft(), from.size());
    // Clipping to the picture's own size keeps the reads inside it; a failed conversion has size 0
    // by 0 and copies no rows. For a piece at x = 64 and a region starting at x = 100, reading
    // begins at the piece's column 36 and writing at target column 0.
    for (int y = held.top(); y <= held.bottom(); ++y)
      std::memcpy(target.scanLine(y - region.y()) + (held.x() - region.x()),
                  from.constScanLine(y - piece.rect.y()) + (held.x() - piece.rect.x()),
                  std::size_t(held.width()));
  }
  return target;
}

} // namespace velmora
