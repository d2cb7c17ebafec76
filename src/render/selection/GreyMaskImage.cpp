/*
 * Flattens a mask into one grey bitmap by painting in order: the fill level first, then the base,
 * then the replacement pieces. Each layer overwrites what is already there without blending, so
 * the order decides the result. The snapshot form only repacks its fields and goes through the
 * same path.
 */
#include "render/selection/GreyMaskImage.h"

#include "model/document/RasterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velmora {

namespace {

/// Copies the grey values of `piece` over the part of `over` it covers into
/// `target` (whose pixel (0, 0) is the top-left of `over`).
void drawPiece(QImage& target, const QRect& over, const BrushPatch& piece) {
  const QRect place = piece.rect & over;
  if (place.isEmpty() || piece.image.isNull())
    return;
  QImage grey = piece.image.image();
  if (grey.format() != QImage::Format_Grayscale8)
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    return;
  // When picture and rectangle agree in size, rows are copied directly; otherwise each pixel is
  // looked up by proportion.
  const bool exact = grey.size() == piece.rect.size();
  const std::int64_t sw = grey.width();
  const std::int64_t sh = grey.height();
  for (int y = place.top(); y <= place.bottom(); ++y) {
    std::uint8_t* out = target.scanLine(y - over.top()) + (place.left() - over.left());
    const std::int64_t py = y - piece.rect.top();
    // Integer division rounds down: 2 rows over a rectangle 4 high give rows 0, 0, 1, 1. The
    // 64-bit operands keep the product from overflowing.
    const std::int64_t sy = exact ? py : py * sh / piece.rect.height();
    const std::uint8_t* in = grey.constScanLine(int(sy));
    if (exact) {
      std::memcpy(out, in + (place.left() - piece.rect.left()), std::size_t(place.width()));
      continue;
    }
    for (int x = place.left(); x <= place.right(); ++x) {
      const std::int64_t px = x - piece.rect.left();
      out[x - place.left()] = in[px * sw / piece.rect.width()];
    }
  }
}

} // namespace

QImage greyMaskImage(const QRect& over, double fill, const std::optional<BrushPatch>& base,
                     const std::vector<BrushPatch>& pieces) {
  if (over.isEmpty())
    return {};
  QImage target;
  try {
    target = QImage(over.size(), QImage::Format_Grayscale8);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (target.isNull())
    return {};
  // A NaN or infinite fill counts as black, since clamping would let NaN through to the rounding.
  // A fill of 0.5 becomes 127.5 and is stored as 128.
  const double level = std::isfinite(fill) ? std::clamp(fill, 0.0, 1.0) : 0.0;
  const auto byte = std::uint8_t(std::lround(level * 255));
  for (int y = 0; y < target.height(); ++y)
    std::memset(target.scanLine(y), byte, std::size_t(target.width()));
  if (base)
    drawPiece(target, over, *base);
  for (const BrushPatch& piece : pieces)
    drawPiece(target, over, piece);
  return target;
}

QImage greyMaskImage(const QRect& over, const RasterSnapshot& mask) {
  std::optional<BrushPatch> base;
  if (mask.base)
    base = BrushPatch{mask.baseRect, *mask.base};
  return greyMaskImage(over, mask.fill, base, mask.patches);
}

} // namespace velmora
