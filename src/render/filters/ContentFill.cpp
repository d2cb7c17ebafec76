/*
 * Fills the selected part of an image with synthesised texture. The selection's coverage is first
 * sampled into a byte plane over the image pixels it can reach, the plane is reduced to the box of
 * its non-zero bytes, and that box with a margin is handed to the kernel, which works directly in
 * a copy of the image. Steps that find nothing selected return an empty plane or box, and the copy
 * then goes back unfilled; failures of memory or the kernel become ExportError::render.
 */
#include "render/filters/ContentFill.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/ContentAwareFill.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "platform/Localization.h"
#include "render/paint/RasterCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace velmora {

ContentFill::Failure::Failure(Case c)
    : UserError(localized("Not enough unselected, opaque image pixels to synthesize a fill. Use a "
                          "smaller selection with some surrounding image.")),
      case_(c) {}

namespace {

/// A selection's coverage laid over image pixels: one byte a pixel of
/// `rect` (image pixels), rows `rect.width()` apart.
struct HolePlane {
  QRect rect;
  std::vector<std::uint8_t> coverage;
};

/// The selection's coverage over the image's pixels that its rectangle can
/// reach: each pixel takes the coverage under its centre's document point.
HolePlane drawHole(int width, int height, const SelectionClip& clip, const QTransform& mapping) {
  HolePlane plane;
  if (!clip.coverage || clip.coverage->isNull() || clip.rect.isEmpty())
    return plane;
  bool invertible = false;
  const QTransform toImage = mapping.inverted(&invertible);
  if (!invertible)
    return plane;
  const QImage cover = clip.coverage->convertToFormat(QImage::Format_Grayscale8);
  if (cover.isNull())
    throw ExportError::render();
  // Limits lookups to what both the bitmap and the rectangle hold, so a smaller coverage bitmap is
  // not read past its end; points beyond count as unselected.
  const int cw = std::min(cover.width(), clip.rect.width());
  const int ch = std::min(cover.height(), clip.rect.height());
  const QRectF reach = toImage.mapRect(QRectF(clip.rect)).adjusted(-1, -1, 1, 1);
  // Checked before clamping, since std::clamp lets NaN through and converting NaN to int is
  // undefined.
  if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
      !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
    return plane;
  // Clamped while still double, so a far-off selection cannot overflow the int. In an image 100
  // wide, a reach from -3.2 to 40.5 gives columns 0 up to, but not including, 41.
  const int x0 = int(std::clamp(std::floor(reach.left()), 0.0, double(width)));
  const int x1 = int(std::clamp(std::ceil(reach.right()), 0.0, double(width)));
  const int y0 = int(std::clamp(std::floor(reach.top()), 0.0, double(height)));
  const int y1 = int(std::clamp(std::ceil(reach.bottom()), 0.0, double(height)));
  if (x1 <= x0 || y1 <= y0)
    return plane;
  plane.rect = QRect(x0, y0, x1 - x0, y1 - y0);
  try {
    plane.coverage.assign(std::size_t(plane.rect.width()) * std::size_t(plane.rect.height()), 0);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = plane.coverage.data() + std::size_t(y - y0) * std::size_t(x1 - x0);
    for (int x = x0; x < x1; ++x) {
      // With a mapping that shifts by 10 and a rectangle starting at 12, pixel 2 has its centre at
      // 12.5 and reads coverage column 0, while pixel 1 lands at 11.5, gives -1 and stays 0.
      const QPointF point = mapping.map(QPointF(x + 0.5, y + 0.5));
      const double fx = std::floor(point.x()) - clip.rect.left();
      const double fy = std::floor(point.y()) - clip.rect.top();
      if (fx >= 0 && fy >= 0 && fx < cw && fy < ch)
        row[x - x0] = cover.constScanLine(int(fy))[int(fx)];
    }
  }
  return plane;
}

/// The box of the plane's non-zero bytes, in image pixels; empty when none.
QRect holeBox(const HolePlane& plane) {
  // The bounds start inverted, so a plane with no non-zero byte, or no pixels, fails the test at
  // the end. x1 and y1 are exclusive: bytes set in columns 3 to 7 give 3 and 8, a width of 5.
  int x0 = plane.rect.width();
  int x1 = 0;
  int y0 = plane.rect.height();
  int y1 = 0;
  for (int y = 0; y < plane.rect.height(); ++y) {
    const std::uint8_t* row = plane.coverage.data() + std::size_t(y) * plane.rect.width();
    for (int x = 0; x < plane.rect.width(); ++x)
      if (row[x]) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
      }
  }
  if (x1 <= x0 || y1 <= y0)
    return {};
  return QRect(x0, y0, x1 - x0, y1 - y0).translated(plane.rect.topLeft());
}

} // namespace

QImage ContentFill::fill(const Job& job) {
  // A missing selection is an error, whereas one that covers no pixel returns the copied image
  // below.
  if (!job.selection)
    throw Failure::noSource();
  const int width = job.image.width();
  const int height = job.image.height();
  if (job.image.isNull() || width <= 0 || height <= 0)
    throw ExportError::render();

  // The working bitmap: the image as premultiplied 8-bit RGBA, our own copy.
  QImage working = makeBitmap(QSize(width, height), QImage::Format_RGBA8888_Premultiplied);
  std::memset(writablePixels(working), 0,
              std::size_t(working.bytesPerLine()) * std::size_t(height));
  copyImageInto(working, job.image.image(), QRect(0, 0, width, height));

  // The kernel works only on the hole's box grown by max(64, its longer
  // side) within the image: it is handed that part of the bitmap, with a
  // mask of that size.
  const HolePlane hole = drawHole(width, height, *job.selection, job.mapping);
  const QRect box = holeBox(hole);
  if (box.isEmpty())
    return working;
  // A box of 20 × 10 gets a margin of 64 and a region of up to 148 × 138; one of 200 × 30 gets 200
  // and up to 600 × 430. The image's edge cuts off the rest.
  const int margin = std::max(64, std::max(box.width(), box.height()));
  const QRect region = box.adjusted(-margin, -margin, margin, margin) & working.rect();
  std::vector<std::uint8_t> mask;
  try {
    mask.assign(std::size_t(region.width()) * std::size_t(region.height()), 0);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  // The plane and the mask have different corners, so each shared row is copied with its own
  // offset on either side: with the region starting at 50 and the plane at 40, plane column 10
  // goes to mask column 0. The region contains the whole box, so no selected byte is lost, and the
  // mask stays 0 elsewhere.
  const QRect laid = region & hole.rect;
  for (int y = laid.top(); y <= laid.bottom(); ++y)
    std::memcpy(mask.data() + std::size_t(y - region.top()) * region.width() +
                    std::size_t(laid.left() - region.left()),
                hole.coverage.data() + std::size_t(y - hole.rect.top()) * hole.rect.width() +
                    std::size_t(laid.left() - hole.rect.left()),
                std::size_t(laid.width()));

  FillResult result = FillResult::noSource;
  const std::size_t rowBytes = std::size_t(working.bytesPerLine());
  try {
    // Points at the region's first pixel, four bytes a pixel. The row step remains that of the
    // full bitmap, so the kernel's rows line up with the image, while the mask has rows of the
    // region's width.
    std::uint8_t* corner = writablePixels(working) + std::size_t(region.top()) * rowBytes +
                           std::size_t(region.left()) * 4;
    result = synthesizeFill(corner, rowBytes, mask.data(), std::size_t(region.width()),
                            region.width(), region.height(), job.seed);
  } catch (const KernelError&) {
    throw ExportError::render();
  }
  if (result == FillResult::noSource)
    throw Failure::noSource();
  return working;
}

} // namespace velmora
