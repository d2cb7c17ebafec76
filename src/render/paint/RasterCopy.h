// RasterCopy: laying a picture into a rectangle of a working bitmap, replacing what lies there,
// or reading a rectangle of a picture in place.
#pragma once

#include <QImage>
#include <QRect>

namespace velmora {

/// Copies `image` stretched over `rect` (pixels of `target`, any position)
/// into `target`, replacing what lies there, each target pixel whose centre
/// falls in `rect` taking the nearest image pixel; 1 : 1 copies are row
/// copies. `target` is Format_Grayscale8 (the image's grey levels are
/// copied) or Format_RGBA8888_Premultiplied (the image in that format).
/// Only target pixels inside `clip` change. Throws ExportError::render when
/// a conversion or the target's pixels cannot be had.
void copyImageInto(QImage& target, const QImage& image, const QRect& rect, const QRect& clip);
inline void copyImageInto(QImage& target, const QImage& image, const QRect& rect) {
  copyImageInto(target, image, rect, target.rect());
}

/// `rect` of `image` as an image of its own that reads the same bytes in
/// place (nothing is copied) and keeps `image`'s pixels alive; writing to it
/// makes a copy first, as to any shared image. Null when `rect` is empty or
/// not inside `image`.
QImage imageRegionView(const QImage& image, const QRect& rect);

} // namespace velmora
