#include "render/cameraraw/CameraRawGeometry.h"

#include "kernels/KernelError.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/resample/Resampler.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace velmora {

namespace {

double degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

/// The projective map taking each of `from` to the matching `to`; none
/// when the points are degenerate.
std::optional<WarpMap> projectiveMap(const std::array<QPointF, 4>& from,
                                     const std::array<QPointF, 4>& to) {
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double x = from[std::size_t(i)].x(), y = from[std::size_t(i)].y();
    const double u = to[std::size_t(i)].x(), v = to[std::size_t(i)].y();
    double* r0 = a[2 * i];
    double* r1 = a[2 * i + 1];
    r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
    r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
        pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-12)
      return std::nullopt;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == c)
        continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k)
        a[r][k] -= f * a[c][k];
    }
  }
  WarpMap map;
  for (int i = 0; i < 8; ++i)
    map.m[i] = a[i][8] / a[i][i];
  map.m[8] = 1;
  for (double v : map.m)
    if (!std::isfinite(v))
      return std::nullopt;
  return map;
}

/// The affine map taking target pixels to source pixels when the corners
/// (top-left, top-right, bottom-right, bottom-left, in target pixels, rows
/// from the top) form a parallelogram up to rounding: then three corners
/// fix it and the fourth follows. Its last row is exactly (0, 0, 1), so the
/// warp takes its affine path, where an eliminated projective map would
/// carry noise of 1e-20 there. None when the corners are no parallelogram
/// or collapse.
std::optional<WarpMap> affineMap(const std::array<QPointF, 4>& corners, double w, double h) {
  const QPointF skew = corners[0] + corners[2] - corners[1] - corners[3];
  if (std::fabs(skew.x()) + std::fabs(skew.y()) > 1e-9 * (w + h))
    return std::nullopt;
  // Target = c0 + e × sx / w + f × sy / h, inverted.
  const QPointF c0 = corners[0], e = corners[1] - corners[0], f = corners[3] - corners[0];
  const double det = e.x() * f.y() - e.y() * f.x();
  if (!(std::fabs(det) > 1e-12 * w * h))
    return std::nullopt;
  WarpMap map;
  map.m[0] = w * f.y() / det;
  map.m[1] = -w * f.x() / det;
  map.m[2] = -(map.m[0] * c0.x() + map.m[1] * c0.y());
  map.m[3] = -h * e.y() / det;
  map.m[4] = h * e.x() / det;
  map.m[5] = -(map.m[3] * c0.x() + map.m[4] * c0.y());
  for (double v : map.m)
    if (!std::isfinite(v))
      return std::nullopt;
  return map;
}

/// Plane memory held by a bitmap, handed back when the bitmap goes.
struct HeldPlane {
  void* memory;
  std::size_t bytes;
};

void releasePlane(void* info) {
  const auto* held = static_cast<HeldPlane*>(info);
  freePlaneMemory(held->memory, held->bytes);
  delete held;
}

/// An RGBA8 premultiplied bitmap of `size` over plane memory, not cleared: a
/// large one is lent by the plane pool, so the next develop of a picture of
/// this size finds its pages mapped. Throws ExportError::render when the
/// memory cannot be had.
QImage planeBitmap(QSize size) {
  const std::size_t rowBytes = std::size_t(size.width()) * 4;
  const std::size_t bytes = rowBytes * std::size_t(size.height());
  if (rowBytes > std::size_t(std::numeric_limits<int>::max()))
    throw ExportError::render();
  void* memory = nullptr;
  HeldPlane* held = nullptr;
  try {
    memory = allocatePlaneMemory(bytes);
    held = new HeldPlane{memory, bytes};
  } catch (const std::bad_alloc&) {
    freePlaneMemory(memory, bytes);
    throw ExportError::render();
  }
  QImage bitmap(static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(rowBytes),
                QImage::Format_RGBA8888_Premultiplied, releasePlane, held);
  if (bitmap.isNull()) {
    releasePlane(held);
    throw ExportError::render();
  }
  return bitmap;
}

/// `source` warped through `map` into a new bitmap of its size. The warp
/// writes every target pixel (transparent where the picture does not
/// reach), so the bitmap is not cleared first.
QImage warped(const QImage& source, const WarpMap& map) {
  QImage out = planeBitmap(source.size());
  try {
    warp(ResampleLayout::rgba8,
         {source.constBits(), source.width(), source.height(), std::size_t(source.bytesPerLine())},
         {writablePixels(out), out.width(), out.height(), std::size_t(out.bytesPerLine())}, map);
  } catch (const KernelError&) {
    throw ExportError::render();
  }
  return out;
}

} // namespace

UprightCorrection guidedUprightCorrection(const std::vector<CameraRawGeometryGuide>& guides) {
  UprightCorrection result;
  if (guides.empty() || !(guides[0].length() > 0.0001))
    return result;
  const CameraRawGeometryGuide& first = guides[0];
  double r = -degrees(std::atan2(first.endY - first.startY, first.endX - first.startX));
  if (r > 45)
    r -= 90;
  else if (r < -45)
    r += 90;
  result.rotation = r;
  if (guides.size() < 2 || !(guides[1].length() > 0.0001))
    return result;
  const CameraRawGeometryGuide& second = guides[1];
  const double a = degrees(std::atan2(second.endY - second.startY, second.endX - second.startX));
  const double t = a > 0 ? 25 : -25;
  if (std::fabs(a) > 45)
    result.vertical = t;
  else
    result.horizontal = t;
  return result;
}

std::array<QPointF, 4> perspectiveCorners(double w, double h, double vertical, double horizontal,
                                          double rotate,
                                          const CameraRawGeometrySettings& geometry) {
  const double u = geometry.projection == CameraRawProjection::rectilinear ? 0.55 : 1;
  const double kV = vertical / 100 * w * 0.18 * u;
  const double kH = horizontal / 100 * h * 0.18 * u;
  const QPointF o(geometry.offsetX / 100 * w * 0.15, geometry.offsetY / 100 * h * 0.15);
  const QPointF m = QPointF(w / 2, h / 2) + o;
  std::array<QPointF, 4> corners{QPointF(o.x() - kV, h + o.y()), QPointF(w + kV + o.x(), h + o.y()),
                                 QPointF(w + kH + o.x(), o.y()), QPointF(o.x() - kH, o.y())};
  const double angle = rotate * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double g = geometry.aspect / 200 + 1;
  const double scale = geometry.scale / 100 + 1;
  for (QPointF& p : corners) {
    const QPointF d = p - m;
    p = m + QPointF(c * d.x() - s * d.y(), s * d.x() + c * d.y());
    if (g != 1)
      p = m + QPointF((p.x() - m.x()) * g, (p.y() - m.y()) / g);
    if (scale != 1)
      p = m + (p - m) * scale;
  }
  return corners;
}

QImage applyCameraRawGeometry(const QImage& image, const CameraRawGeometrySettings& settings) {
  const CameraRawGeometrySettings g = settings.sanitized();
  if (!g.isAdjusted() || image.width() == 0 || image.height() == 0)
    return image;
  double vertical = g.vertical, horizontal = g.horizontal, rotate = g.rotate;
  if (g.upright == CameraRawUprightMode::guided) {
    const UprightCorrection c = guidedUprightCorrection(g.guides);
    vertical += c.vertical;
    horizontal += c.horizontal;
    rotate += c.rotation;
  }
  const double w = image.width(), h = image.height();
  std::array<QPointF, 4> corners = perspectiveCorners(w, h, vertical, horizontal, rotate, g);
  for (QPointF& p : corners)
    p.setY(h - p.y()); // rows counted from the top
  const std::array<QPointF, 4> frame{QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
  const QImage source = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (source.isNull())
    throw ExportError::render();
  QImage result;
  std::optional<WarpMap> map = affineMap(corners, w, h);
  if (!map)
    map = projectiveMap(corners, frame);
  if (map) {
    result = warped(source, *map);
  } else {
    // The corners collapsed: nothing of the picture is left to show.
    result = makeBitmap(image.size(), QImage::Format_RGBA8888_Premultiplied);
    result.fill(Qt::transparent);
  }
  if (!g.constrainCrop)
    return result;
  const PixelBox box = opaqueBounds(result.constBits(), result.width(), result.height(),
                                    std::size_t(result.bytesPerLine()));
  if (box.maxX <= box.minX || box.maxY <= box.minY)
    return result;
  const int left = box.minX, top = box.minY;
  const double bw = box.maxX - box.minX, bh = box.maxY - box.minY;
  if (bw >= w && bh >= h)
    return result;
  const double k = std::min(h / bh, w / bw);
  const double ox = (w - bw * k) / 2, oy = (h - bh * k) / 2;
  // The covered box scaled to fill the frame, drawn without interpolation;
  // the uncropped picture stands when the bitmap cannot be had.
  QImage cropped(result.size(), QImage::Format_RGBA8888_Premultiplied);
  if (cropped.isNull())
    return result;
  cropped.fill(Qt::transparent);
  QPainter painter(&cropped);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(ox, oy, bw * k, bh * k), result, QRectF(left, top, bw, bh));
  painter.end();
  return cropped;
}

} // namespace velmora
