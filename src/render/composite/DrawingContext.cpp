/*
 * Draws images, masks, flat colours, gradients and paths into a caller's bitmap, through a state
 * of transform, whole-pixel clip rectangle and optional 8-bit coverage plane. A drawing first
 * works out the device pixels it can reach inside the clip, then reads its source backwards from
 * device pixel centres and hands rows to the blend kernels, mostly in bands of rows that may run
 * side by side. The clip starts as the whole bitmap and only shrinks until a restore, so pixel and
 * coverage offsets computed from it stay inside both. Coverage planes are replaced, not edited,
 * because saved states share them. Where a picture cache is set, resampled pixels are looked up
 * before sampling and stored once all bands are done.
 */
#include "render/composite/DrawingContext.h"

#include "kernels/planes/PixelRegions.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "render/RenderErrors.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/ScaledPictureCache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velmora {

namespace {

/// A bitmap as the samplers read it.
struct Plane {
  // Borrowed from the bitmap given to planeOf, which must outlive the plane.
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowBytes = 0;
  std::size_t pixelBytes = 4;
};

Plane planeOf(const QImage& image) {
  return {image.constBits(), image.width(), image.height(), std::size_t(image.bytesPerLine()),
          std::size_t(image.depth() / 8)};
}

// Slack, in pixels or in scale, for the rounding noise of multiplied matrices: an edge at
// 2.9999999999 counts as 3.
constexpr double exactness = 1e-9;

// False for a NaN too, since the comparison then fails.
bool isWhole(double v) {
  return std::abs(v - std::round(v)) < exactness;
}

// Accepts a matrix that Qt classes as turned or sheared only because of noise in its off-diagonal
// terms. Mirroring (a negative scale) counts as unturned; a perspective map does not.
bool isUnturned(const QTransform& t) {
  return t.type() <= QTransform::TxScale ||
         (std::abs(t.m12()) < exactness && std::abs(t.m21()) < exactness &&
          t.type() < QTransform::TxProject);
}

/// The map takes source pixels onto device pixels one to one, moved by
/// whole pixels.
bool isWholePixelShift(const QTransform& t) {
  // The scale must be +1, so a mirrored image is left out: its rows could not be read straight
  // from the source.
  return isUnturned(t) && std::abs(t.m11() - 1) < exactness && std::abs(t.m22() - 1) < exactness &&
         isWhole(t.dx()) && isWhole(t.dy());
}

/// Drawing within 0.1 % of the image's own scale, unturned: no interpolation.
bool isNearlyOwnScale(const QTransform& t) {
  // The absolute values let a mirrored image in. A scale of 1.0005 qualifies, 1.002 does not.
  return isUnturned(t) && std::abs(std::abs(t.m11()) - 1) <= 0.001 &&
         std::abs(std::abs(t.m22()) - 1) <= 0.001;
}

// QTransform multiplies row vectors (x' = m11·x + m21·y + m31), so its columns become the rows
// here: three factors for x, three for y, three for the divisor.
WarpMap warpMapOf(const QTransform& t) {
  return {{t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33()}};
}

/// The device pixels a map can touch: its image of the source rectangle,
/// rounded outward; empty for a map that is not finite.
QRect deviceBounds(const QTransform& pixelToDevice, int width, int height) {
  // For a turned image this is the box around the turned rectangle, so it holds pixels the image
  // does not cover.
  const QRectF mapped = pixelToDevice.map(QPolygonF(QRectF(0, 0, width, height))).boundingRect();
  if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.right()) ||
      !std::isfinite(mapped.top()) || !std::isfinite(mapped.bottom()))
    return {};
  // Keeps the conversions to int below defined for enormous maps.
  constexpr double limit = 1 << 30;
  // The slack works inward, so noise adds no extra row or column: a left edge at 2.9999999999
  // gives 3, and a right edge at 10.0000000001 gives 10 rather than 11.
  const double left = std::clamp(std::floor(mapped.left() + exactness), -limit, limit);
  const double top = std::clamp(std::floor(mapped.top() + exactness), -limit, limit);
  const double right = std::clamp(std::ceil(mapped.right() - exactness), -limit, limit);
  const double bottom = std::clamp(std::ceil(mapped.bottom() - exactness), -limit, limit);
  if (right <= left || bottom <= top)
    return {};
  // A QRect made from two points includes both, hence the − 1: left 2 and right 5 give pixels 2 to
  // 4.
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

/// Fills `rows` rows of `width` device pixels starting at device (x0, y0)
/// with the source pixel under each centre through `deviceToSource`, or
/// `outside` bytes where the centre misses the source.
void sampleNearest(const Plane& source, const QTransform& deviceToSource, int x0, int y0, int width,
                   int rows, std::uint8_t* out, std::size_t outRowBytes, std::uint8_t outside) {
  const std::size_t bytes = source.pixelBytes;
  // Without turning, the source column depends on x alone, so the columns are worked out once and
  // reused for each row; −1 marks a centre that misses the source.
  const bool unturned = isUnturned(deviceToSource);
  std::vector<int> columns;
  if (unturned) {
    columns.resize(std::size_t(width));
    for (int x = 0; x < width; ++x) {
      // Sampled at the pixel's centre. For an image drawn at twice its size, m11 is 0.5, and
      // device pixel 3 reads 3.5 × 0.5 = 1.75, which is column 1.
      const double u = deviceToSource.m11() * (x0 + x + 0.5) + deviceToSource.dx();
      columns[std::size_t(x)] = u >= 0 && u < source.width ? int(u) : -1;
    }
  }
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* to = out + std::size_t(r) * outRowBytes;
    const double cy = y0 + r + 0.5;
    if (unturned) {
      const double v = deviceToSource.m22() * cy + deviceToSource.dy();
      // Written as a negation so that a NaN row counts as outside instead of reaching the
      // conversion to an index.
      if (!(v >= 0 && v < source.height)) {
        std::memset(to, outside, std::size_t(width) * bytes);
        continue;
      }
      const std::uint8_t* from = source.pixels + std::size_t(v) * source.rowBytes;
      for (int x = 0; x < width; ++x) {
        const int u = columns[std::size_t(x)];
        if (u < 0)
          std::memset(to + std::size_t(x) * bytes, outside, bytes);
        else
          std::memcpy(to + std::size_t(x) * bytes, from + std::size_t(u) * bytes, bytes);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const QPointF p = deviceToSource.map(QPointF(x0 + x + 0.5, cy));
      // Floored before the range check: plain truncation would turn −0.3 into 0 and smear the
      // first column or row outward by a pixel.
      const double u = std::floor(p.x()), v = std::floor(p.y());
      if (u >= 0 && u < source.width && v >= 0 && v < source.height)
        std::memcpy(to + std::size_t(x) * bytes,
                    source.pixels + std::size_t(v) * source.rowBytes + std::size_t(u) * bytes,
                    bytes);
      else
        std::memset(to + std::size_t(x) * bytes, outside, bytes);
    }
  }
}

/// Rows of a band of device pixels sampled from a source plane: either
/// pointers straight into the source (a whole-pixel shift) or a buffer the
/// band fills.
struct SampledRows {
  // Valid only while the source bitmap or the band's buffer lives. Rows inside the source must not
  // be written to.
  const std::uint8_t* pixels = nullptr;
  std::size_t rowBytes = 0;
};

/// Samples `rows` rows of `width` device pixels from device (x0, y0) into
/// `out` (`outRowBytes` apart): the source pixel under each centre, or the
/// warp's resampling.
void sampleRows(const Plane& source, ResampleLayout layout, const QTransform& deviceToSource,
                bool nearest, int x0, int y0, int width, int rows, std::uint8_t* out,
                std::size_t outRowBytes, float outside) {
  if (nearest) {
    sampleNearest(source, deviceToSource, x0, y0, width, rows, out, outRowBytes,
                  std::uint8_t(std::clamp(outside, 0.0f, 255.0f) + 0.5f));
  } else {
    // The warp counts its output from (0, 0), so the band's device origin is added before the map
    // to the source. In Qt's order the left factor is applied first.
    WarpOptions options;
    options.outside = outside;
    const QTransform bandToSource = QTransform::fromTranslate(x0, y0) * deviceToSource;
    warp(layout, {source.pixels, source.width, source.height, source.rowBytes},
         {out, width, rows, outRowBytes}, warpMapOf(bandToSource), options);
  }
}

// Takes the direct route only when the whole band lies inside the source. Otherwise it fills
// `buffer`, which is how pixels beyond the source get their `outside` value even under a
// whole-pixel shift. A caller can tell the two cases apart by comparing the returned pointer with
// the buffer's.
SampledRows sampleBand(const Plane& source, ResampleLayout layout, const QTransform& pixelToDevice,
                       const QTransform& deviceToSource, bool nearest, int x0, int y0, int width,
                       int rows, std::vector<std::uint8_t>& buffer, float outside) {
  if (isWholePixelShift(pixelToDevice)) {
    // With an image shifted right by 10, device column 12 reads source column 2.
    const int u = x0 - int(std::round(pixelToDevice.dx()));
    const int v = y0 - int(std::round(pixelToDevice.dy()));
    if (u >= 0 && v >= 0 && u + width <= source.width && v + rows <= source.height)
      return {source.pixels + std::size_t(v) * source.rowBytes + std::size_t(u) * source.pixelBytes,
              source.rowBytes};
  }
  const std::size_t rowBytes = std::size_t(width) * source.pixelBytes;
  buffer.resize(rowBytes * std::size_t(rows));
  sampleRows(source, layout, deviceToSource, nearest, x0, y0, width, rows, buffer.data(), rowBytes,
             outside);
  return {buffer.data(), rowBytes};
}

// For colour layouts only: anything but rgba8 answers 8, so code handling grey planes counts one
// byte a pixel itself.
std::size_t bytesOf(ResampleLayout layout) {
  return layout == ResampleLayout::rgba8 ? 4 : 8;
}

// A grey layout would come out as RGBA8 here, which is why keptFormatOf handles it first.
QImage::Format imageFormatOf(ResampleLayout layout) {
  switch (layout) {
  case ResampleLayout::rgba16:
    return QImage::Format_RGBA64_Premultiplied;
  case ResampleLayout::rgbaHalf:
    return QImage::Format_RGBA16FPx4_Premultiplied;
  default:
    return QImage::Format_RGBA8888_Premultiplied;
  }
}

/// `image` in a format the samplers read: itself when drawable, else an
/// 8-bit copy.
QImage drawableImage(const QImage& image) {
  if (DrawingContext::isDrawableFormat(image.format()))
    return image;
  // Qt answers a null image when the copy cannot be allocated.
  QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

QImage greyImage(const QImage& image) {
  if (image.format() == QImage::Format_Grayscale8)
    return image;
  QImage converted = image.convertToFormat(QImage::Format_Grayscale8);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

/// How many device pixels one source pixel spans, along the source axis
/// that is reduced least.
double largerAxisScale(const QTransform& t) {
  // Choosing by the axis reduced least keeps detail along it: an image drawn at 0.1 across and 1
  // down gives 1 and is not halved at all.
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

/// The image to read when drawing it by `pixelToDevice`, with the map
/// adjusted to it: a halved copy from the downsample cache for an 8-bit
/// image or a grey mask drawn at less than half its size.
std::pair<PixelImage, QTransform> reducedForDrawing(const PixelImage& image,
                                                    const QTransform& pixelToDevice) {
  // Deep images are read at full size, because the downsample cache makes 8-bit copies of them.
  const bool halvable = image.format() == QImage::Format_RGBA8888_Premultiplied ||
                        image.format() == QImage::Format_Grayscale8;
  if (!halvable)
    return {image, pixelToDevice};
  const DownsampleCache::Reduced reduced =
      DownsampleCache::shared().image(image, largerAxisScale(pixelToDevice));
  // Also the outcome when a halving was wanted but could not be made: the full image is drawn
  // instead.
  if (reduced.level == 0)
    return {image, pixelToDevice};
  // At scale 0.2 the level is floor(log2(5)) = 2, so the copy is drawn by 4 × 0.2 = 0.8. The
  // factor is the exact power of two rather than the ratio of the sizes: a side of 101 halves to
  // 51 with padding, and each halved pixel still spans two original ones.
  const double factor = double(1 << reduced.level);
  return {reduced.image, QTransform::fromScale(factor, factor) * pixelToDevice};
}

} // namespace

// Answers rgba8 for unknown formats as well, so the format has to be checked with
// isDrawableFormat, as the constructor does.
ResampleLayout DrawingContext::layoutOf(QImage::Format format) {
  if (format == QImage::Format_RGBA64_Premultiplied)
    return ResampleLayout::rgba16;
  if (format == QImage::Format_RGBA16FPx4_Premultiplied)
    return ResampleLayout::rgbaHalf;
  return ResampleLayout::rgba8;
}

bool DrawingContext::isDrawableFormat(QImage::Format format) {
  return format == QImage::Format_RGBA8888_Premultiplied ||
         format == QImage::Format_RGBA64_Premultiplied ||
         format == QImage::Format_RGBA16FPx4_Premultiplied;
}

DrawingContext::DrawingContext(QImage& target) : DrawingContext(target, QTransform()) {}

// Keeps a pointer to `target`, which must outlive the context. A null bitmap or a format the
// kernels cannot blend into throws.
DrawingContext::DrawingContext(QImage& target, const QTransform& transform)
    : target_(&target), layout_(layoutOf(target.format())) {
  if (target.isNull() || !isDrawableFormat(target.format()))
    throw ExportError::render();
  writablePixels(target); // detaches now, so drawing never copies the bitmap
  state_.transform = transform;
  // Later clips are intersected with this one, and that is what keeps the row pointers computed
  // from the clip inside the bitmap.
  state_.clip = target.rect();
}

void DrawingContext::setOpacityScale(double scale) {
  // A scale that is zero, negative or not finite falls back to 1, meaning no change.
  opacityScale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
}

float DrawingContext::scaledOpacity(float opacity) const {
  if (opacityScale_ == 1)
    return opacity;
  // Scaling can push past full opacity: 0.8 at a scale of 2 would be 1.6 and becomes 1.
  return float(std::clamp(double(opacity) * opacityScale_, 0.0, 1.0));
}

void DrawingContext::save() {
  // Copies the pointer to the coverage plane, not its pixels, so saving stays cheap however large
  // the clip is.
  saved_.push_back(state_);
}

void DrawingContext::restore() {
  // A restore without a matching save leaves the state as it is.
  if (saved_.empty())
    return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void DrawingContext::translate(double dx, double dy) {
  concat(QTransform::fromTranslate(dx, dy));
}

void DrawingContext::scale(double sx, double sy) {
  concat(QTransform::fromScale(sx, sy));
}

double DrawingContext::deviceScale() const {
  // The length of one user unit along x in device pixels, which turning does not change: a quarter
  // turn at scale 2 has m11 = 0 and m12 = 2 and gives 2. Scaling along y is not looked at.
  return std::hypot(state_.transform.m11(), state_.transform.m12());
}

// Maps the clip rectangle back to user space. Under a turned transform the box is larger than the
// clip, and the coverage plane is not consulted. Empty when the transform cannot be inverted.
QRectF DrawingContext::clipBoundingBox() const {
  bool invertible = false;
  const QTransform inverse = state_.transform.inverted(&invertible);
  if (!invertible || state_.clip.isEmpty())
    return {};
  return inverse.map(QPolygonF(QRectF(state_.clip))).boundingRect();
}

std::uint8_t DrawingContext::clipCoverageAt(int x, int y) const {
  if (!state_.clip.contains(x, y))
    return 0;
  if (!state_.coverage)
    return 255;
  // The plane may be larger than the current clip, since shrinking the clip keeps the old plane;
  // it is therefore indexed from its own corner and by its own width.
  const Coverage& c = *state_.coverage;
  return c.pixels[std::size_t(y - c.rect.y()) * std::size_t(c.rect.width()) +
                  std::size_t(x - c.rect.x())];
}

bool DrawingContext::touchesClip(const QRectF& rect) const {
  // Describes `rect` as a unit square scaled and moved into place, so that deviceBounds can treat
  // it as a 1 × 1 image. Because that compares bounding boxes, a turned rectangle may be reported
  // as touching when only its box does.
  const QTransform unitToDevice = QTransform::fromScale(rect.width(), rect.height()) *
                                  QTransform::fromTranslate(rect.x(), rect.y()) * state_.transform;
  return deviceBounds(unitToDevice, 1, 1).intersects(state_.clip);
}

void DrawingContext::clipToDeviceRect(const QRect& rect) {
  state_.clip = state_.clip.intersected(rect);
}

void DrawingContext::clipToRect(const QRectF& rect) {
  const QTransform& t = state_.transform;
  const QRect outer = deviceBounds(QTransform::fromScale(rect.width(), rect.height()) *
                                       QTransform::fromTranslate(rect.x(), rect.y()) * t,
                                   1, 1);
  clipToDeviceRect(outer);
  // Under a turned transform the clip stays the bounding box of the rectangle, without coverage
  // along its slanted edges.
  if (!isUnturned(t) || state_.clip.isEmpty())
    return;
  const QRectF device = t.mapRect(rect);
  if (isWhole(device.left()) && isWhole(device.right()) && isWhole(device.top()) &&
      isWhole(device.bottom()))
    return;
  // Edge pixels are covered by the fraction of their area inside.
  const QRect clip = state_.clip;
  // The share of each pixel that lies between `from` and `to`. From 2.25 to 5.5, starting at pixel
  // 2, gives 0.75, 1, 1 and 0.5.
  const auto spans = [](double from, double to, int first, int count) {
    std::vector<float> fractions(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      fractions[std::size_t(i)] = float(
          std::clamp(std::min(to, first + i + 1.0) - std::max(from, double(first + i)), 0.0, 1.0));
    return fractions;
  };
  const std::vector<float> xs = spans(device.left(), device.right(), clip.x(), clip.width());
  const std::vector<float> ys = spans(device.top(), device.bottom(), clip.y(), clip.height());
  // A pixel's coverage is the product of its two shares, so a corner covered 0.75 across and 0.5
  // down gets 0.375 × 255, rounded to 96.
  std::vector<std::uint8_t> plane(std::size_t(clip.width()) * std::size_t(clip.height()));
  for (int y = 0; y < clip.height(); ++y)
    for (int x = 0; x < clip.width(); ++x)
      plane[std::size_t(y) * std::size_t(clip.width()) + std::size_t(x)] =
          std::uint8_t(std::lround(xs[std::size_t(x)] * ys[std::size_t(y)] * 255));
  clipToCoverage(plane.data(), std::size_t(clip.width()), clip);
}

// Narrows the clip to `rect` and multiplies `coverage` into what is already there. The first byte
// of `coverage` belongs to the corner of `rect`, and the bytes are copied, so the caller may free
// them afterwards.
void DrawingContext::clipToCoverage(const std::uint8_t* coverage, std::size_t rowBytes,
                                    const QRect& rect) {
  clipToDeviceRect(rect);
  const QRect clip = state_.clip;
  if (clip.isEmpty())
    return;
  withRenderErrors([&] {
    // A new plane rather than a change to the old one, which states on the save stack may still
    // point to.
    auto plane = std::make_shared<Coverage>();
    plane->rect = clip;
    const std::size_t w = std::size_t(clip.width());
    plane->pixels.resize(w * std::size_t(clip.height()));
    const std::shared_ptr<const Coverage> old = state_.coverage;
    forEachRow(std::size_t(clip.height()), [&](std::size_t r) {
      const int y = clip.y() + int(r);
      std::uint8_t* out = plane->pixels.data() + r * w;
      // The clip may be smaller than `rect`, so reading starts at the clip's corner within it.
      std::memcpy(
          out, coverage + std::size_t(y - rect.y()) * rowBytes + std::size_t(clip.x() - rect.x()),
          w);
      if (old)
        multiplyCoverage(out, w,
                         old->pixels.data() +
                             std::size_t(y - old->rect.y()) * std::size_t(old->rect.width()) +
                             std::size_t(clip.x() - old->rect.x()),
                         std::size_t(old->rect.width()), int(w), 1);
    });
    // Put in place once it is complete, so a failure on the way leaves the earlier coverage
    // intact.
    state_.coverage = std::move(plane);
  });
}

// Returns one byte per clip pixel, in rows without padding, and does not touch the clip itself.
// The result is empty for a null mask or an empty clip, but full of zeros when the map cannot be
// inverted, which hides everything drawn through it.
std::vector<std::uint8_t> DrawingContext::maskCoverage(const PixelImage& mask,
                                                       const QTransform& pixelToUser,
                                                       LayerSampling sampling,
                                                       float outside) const {
  const QRect clip = state_.clip;
  const std::size_t w = std::size_t(std::max(clip.width(), 0));
  std::vector<std::uint8_t> plane;
  if (mask.isNull() || clip.isEmpty())
    return plane;
  withRenderErrors([&] {
    plane.assign(w * std::size_t(clip.height()), 0);
    const QTransform exact = pixelToUser * state_.transform;
    // A coverage kept from an earlier drawing by the same map over the
    // same clip is copied as it is.
    std::optional<ScaledPictureCache::Key> key;
    if (pictures_ && sampling != LayerSampling::nearest) {
      // The value beyond the mask's edge is part of the key, because the same mask under the same
      // map gives different pixels with another `outside`.
      key = ScaledPictureCache::Key::of(mask.serial(), exact, clip, outside);
      key->coverage = true;
      // Pictures stored under such a key cover exactly the clip, so rows are copied one for one.
      if (const std::optional<ScaledPictureCache::Picture> kept = pictures_->find(*key)) {
        forEachRow(std::size_t(clip.height()), [&](std::size_t r) {
          std::memcpy(plane.data() + r * w, kept->pixels.constScanLine(int(r)), w);
        });
        return;
      }
    }
    // Named copies rather than a structured binding: the row-band lambda below captures them.
    const std::pair<PixelImage, QTransform> drawn = sampling == LayerSampling::nearest
                                                        ? std::pair(mask, exact)
                                                        : reducedForDrawing(mask, exact);
    const PixelImage& reduced = drawn.first;
    const QTransform& pixelToDevice = drawn.second;
    // Held for as long as `source` points into it; it may be a converted copy that nothing else
    // owns.
    const QImage grey = greyImage(reduced.image());
    bool invertible = false;
    const QTransform deviceToMask = pixelToDevice.inverted(&invertible);
    if (!invertible)
      return;
    // Judged on the map left after halving: a mask drawn at 0.25 is read from the copy halved
    // twice, whose own scale is 1, and so needs no interpolation.
    const bool nearest = sampling == LayerSampling::nearest || isNearlyOwnScale(pixelToDevice);
    const Plane source = planeOf(grey);
    forEachRowBand(std::size_t(clip.height()), [&](std::size_t first, std::size_t end) {
      std::vector<std::uint8_t> buffer;
      const int rows = int(end - first);
      const SampledRows sampled =
          sampleBand(source, ResampleLayout::grey8, pixelToDevice, deviceToMask, nearest, clip.x(),
                     clip.y() + int(first), int(w), rows, buffer, outside);
      for (int r = 0; r < rows; ++r)
        std::memcpy(plane.data() + (first + std::size_t(r)) * w,
                    sampled.pixels + std::size_t(r) * sampled.rowBytes, w);
    });
    // Copied row by row because a grey QImage pads its rows while `plane` does not.
    if (key) {
      QImage kept = makeBitmap(clip.size(), QImage::Format_Grayscale8);
      std::uint8_t* bits = writablePixels(kept);
      const std::size_t rowBytes = std::size_t(kept.bytesPerLine());
      forEachRow(std::size_t(clip.height()),
                 [&](std::size_t r) { std::memcpy(bits + r * rowBytes, plane.data() + r * w, w); });
      pictures_->store(*key, {clip, std::move(kept), ResampleLayout::grey8});
    }
  });
  return plane;
}

void DrawingContext::clipToMask(const PixelImage& mask, const QTransform& pixelToUser,
                                LayerSampling sampling, float outside) {
  // A null mask leaves the clip unchanged, unlike a mask whose map cannot be inverted, which clips
  // everything away.
  if (mask.isNull() || state_.clip.isEmpty())
    return;
  const QRect clip = state_.clip;
  const std::vector<std::uint8_t> plane = maskCoverage(mask, pixelToUser, sampling, outside);
  clipToCoverage(plane.data(), std::size_t(clip.width()), clip);
}

void DrawingContext::fill(const QColor& color, BlendKernelMode mode) {
  const QRect clip = state_.clip;
  if (clip.isEmpty())
    return;
  withRenderErrors([&] {
    // The colour may be given in another model, such as HSV.
    const QColor rgb = color.toRgb();
    const float a = scaledOpacity(float(rgb.alphaF()));
    // Alpha is multiplied in while still in floating point, before the conversion to the target's
    // layout: pure red at alpha 0.5 becomes (0.5, 0, 0, 0.5).
    const float premultiplied[4] = {float(rgb.redF()) * a, float(rgb.greenF()) * a,
                                    float(rgb.blueF()) * a, a};
    QImage pixel(1, 1, QImage::Format_RGBA32FPx4_Premultiplied);
    if (pixel.isNull())
      throw ExportError::render();
    std::memcpy(pixel.bits(), premultiplied, sizeof premultiplied);
    QImage converted = pixel.convertToFormat(imageFormatOf(layout_));
    if (converted.isNull())
      throw ExportError::render();
    const std::size_t bytes = bytesOf(layout_);
    const std::size_t w = std::size_t(clip.width());
    std::vector<std::uint8_t> row(w * bytes);
    for (std::size_t x = 0; x < w; ++x)
      std::memcpy(row.data() + x * bytes, converted.constBits(), bytes);
    // Wraps `row` without copying it, so `row` has to outlive the bands, which all read this one
    // line.
    QImage line(row.data(), int(w), 1, int(w * bytes), imageFormatOf(layout_));
    // One source row for every band row.
    forEachRowBand(std::size_t(clip.height()), [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y) {
        const int deviceY = clip.y() + int(y);
        // scanLine copies a bitmap whose pixels are shared, so the target must stay unshared while
        // bands draw into it; the constructor detached it for that reason.
        std::uint8_t* backdrop = target_->scanLine(deviceY) + std::size_t(clip.x()) * bytes;
        const std::uint8_t* coverage = nullptr;
        if (state_.coverage) {
          const Coverage& c = *state_.coverage;
          coverage = c.pixels.data() +
                     std::size_t(deviceY - c.rect.y()) * std::size_t(c.rect.width()) +
                     std::size_t(clip.x() - c.rect.x());
        }
        // Opacity is 1 here because the colour's alpha already carries it, including the context's
        // opacity scale.
        blendRow(mode, layout_, line.constBits(), backdrop, int(w), 1.0f, coverage);
      }
    });
  });
}

void DrawingContext::fillGradient(const GradientRamp& ramp) {
  const QRect clip = state_.clip;
  if (clip.isEmpty())
    return;
  bool invertible = false;
  const QTransform toUser = state_.transform.inverted(&invertible);
  if (!invertible)
    return;
  GradientArea area;
  switch (layout_) {
  case ResampleLayout::rgba16:
    area.format = GradientPixels::rgba16;
    break;
  case ResampleLayout::rgbaHalf:
    area.format = GradientPixels::rgbaHalf;
    break;
  default:
    area.format = GradientPixels::rgba8;
    break;
  }
  area.width = clip.width();
  area.height = clip.height();
  // The kernel writes straight into the target, so its rows are as far apart as the target's, not
  // the clip's width.
  area.rowBytes = std::size_t(target_->bytesPerLine());
  withRenderErrors([&] {
    area.pixels = writablePixels(*target_) + std::size_t(clip.y()) * area.rowBytes +
                  std::size_t(clip.x()) * bytesOf(layout_);
    if (state_.coverage) {
      const Coverage& c = *state_.coverage;
      area.coverage = c.pixels.data() +
                      std::size_t(clip.y() - c.rect.y()) * std::size_t(c.rect.width()) +
                      std::size_t(clip.x() - c.rect.x());
      area.coverageRowBytes = std::size_t(c.rect.width());
    }
    // The kernel walks user space from the centre of the clip's first pixel by a fixed step per
    // column and per row. The steps are differences between neighbouring centres: at scale 2,
    // stepX is (0.5, 0). This holds for maps without perspective, where the steps are the same
    // everywhere.
    const QPointF origin = toUser.map(QPointF(clip.x() + 0.5, clip.y() + 0.5));
    const QPointF alongX = toUser.map(QPointF(clip.x() + 1.5, clip.y() + 0.5)) - origin;
    const QPointF alongY = toUser.map(QPointF(clip.x() + 0.5, clip.y() + 1.5)) - origin;
    area.origin[0] = origin.x();
    area.origin[1] = origin.y();
    area.stepX[0] = alongX.x();
    area.stepX[1] = alongX.y();
    area.stepY[0] = alongY.x();
    area.stepY[1] = alongY.y();
    GradientRamp scaled = ramp;
    // An opacity that is not a finite number counts as 0; the others are limited to 0 … 1 before
    // the context's scale is applied.
    scaled.opacity =
        scaledOpacity(std::isfinite(ramp.opacity) ? std::clamp(ramp.opacity, 0.0f, 1.0f) : 0.0f);
    // Qualified because the plain name would find this member function instead of the kernel.
    velmora::fillGradient(area, scaled);
  });
}

void DrawingContext::fillPath(const QPainterPath& path, const QColor& color, BlendKernelMode mode) {
  if (path.isEmpty() || state_.clip.isEmpty())
    return;
  // Mapped before it is rasterised, so the edges are smoothed at device resolution.
  const QPainterPath device = state_.transform.map(path);
  // A pixel of margin leaves room for smoothed edges, and cutting by the clip keeps the coverage
  // bitmap no larger than the clip for a huge path.
  const QRectF bounds = device.boundingRect().adjusted(-1, -1, 1, 1) & QRectF(state_.clip);
  if (!bounds.isValid() || !std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) ||
      !std::isfinite(bounds.top()) || !std::isfinite(bounds.bottom()))
    return;
  const QRect area = bounds.toAlignedRect() & state_.clip;
  if (area.isEmpty())
    return;
  // The path's coverage over the pixels it can reach, then a fill through it.
  QImage coverage(area.size(), QImage::Format_Alpha8);
  if (coverage.isNull())
    throw ExportError::render();
  // A new QImage holds undefined bytes, and pixels the path misses have to read 0.
  coverage.fill(0);
  {
    // Scoped so that painting has ended before the coverage is read.
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path is in device pixels, while the bitmap's first pixel stands for the corner of
    // `area`.
    painter.translate(-area.x(), -area.y());
    painter.fillPath(device, QColor(0, 0, 0, 255));
  }
  // Undoes the clip below on return, also when the fill throws.
  DrawingStateSaver saver(*this);
  clipToCoverage(coverage.constBits(), std::size_t(coverage.bytesPerLine()), area);
  fill(color, mode);
}

/// What drawMapped reads for an image or a mask over the region it draws:
/// a bitmap sampled through a map band by band, or pixels sampled before
/// for that region (ScaledPictureCache), or a bitmap sampled into a new
/// picture of the region that is kept once drawn.
struct DrawingContext::Sampled {
  /// The bitmap to sample (unused with `kept`).
  QImage image;
  ResampleLayout layout = ResampleLayout::rgba8;
  // From the pixels of `image`, which may be a halved copy, to device pixels. Left unset when
  // `kept` is used.
  QTransform pixelToDevice;
  bool nearest = true;
  // The value read beyond the bitmap: 0, transparent, for images; a mask brings its own.
  float outside = 0;
  /// Pixels sampled before over the region drawn.
  std::optional<ScaledPictureCache::Picture> kept;
  /// The key to keep what is sampled now under; none to keep nothing.
  std::optional<ScaledPictureCache::Key> key;

  /// The device pixels the bitmap covers within `clip`.
  QRect regionWithin(const QRect& clip) const {
    // The picture was stored for its drawn region under the same map and clip, so its rectangle is
    // that region again.
    if (kept)
      return kept->rect;
    return deviceBounds(pixelToDevice, image.width(), image.height()).intersected(clip);
  }
};

namespace {

/// The format a sampled picture in `layout` is kept in.
QImage::Format keptFormatOf(ResampleLayout layout) {
  return layout == ResampleLayout::grey8 ? QImage::Format_Grayscale8 : imageFormatOf(layout);
}

/// The rows of each band of `region` that drawMapped reads from one Sampled.
class BandSource {
public:
  /// False when the map cannot be inverted: nothing is drawn.
  bool prepare(const DrawingContext::Sampled& sampled, QRect region, bool keeps) {
    // Keeps a pointer to `sampled`, which must outlive the drawing.
    region_ = region;
    sampled_ = &sampled;
    if (sampled.kept) {
      keptRows_ = sampled.kept->pixels.constBits();
      keptRowBytes_ = std::size_t(sampled.kept->pixels.bytesPerLine());
      return true;
    }
    bool invertible = false;
    deviceToSource_ = sampled.pixelToDevice.inverted(&invertible);
    if (!invertible)
      return false;
    plane_ = planeOf(sampled.image);
    // A whole-pixel shift reads the bitmap itself: nothing to keep.
    if (keeps && sampled.key && !isWholePixelShift(sampled.pixelToDevice)) {
      // Allocated, and its writable pointer taken, before the bands start, so that workers fill
      // their own rows without any of them making the bitmap detach.
      picture_ = makeBitmap(region.size(), keptFormatOf(sampled.layout));
      into_ = writablePixels(picture_);
      keptRows_ = into_;
      keptRowBytes_ = std::size_t(picture_.bytesPerLine());
    }
    return true;
  }

  /// The sampled rows of `rows` device rows from `y0`, the region's width.
  SampledRows rows(int y0, int rows, std::vector<std::uint8_t>& buffer) const {
    // Three ways to get the rows: an earlier picture is returned as it is, a new picture is filled
    // and then returned, and otherwise the band samples into its own buffer. Bands ask for
    // separate rows, so they do not write over one another in the new picture.
    const DrawingContext::Sampled& s = *sampled_;
    const int width = region_.width();
    if (!keptRows_)
      return sampleBand(plane_, s.layout, s.pixelToDevice, deviceToSource_, s.nearest, region_.x(),
                        y0, width, rows, buffer, s.outside);
    const std::size_t offset = std::size_t(y0 - region_.y()) * keptRowBytes_;
    if (into_)
      sampleRows(plane_, s.layout, deviceToSource_, s.nearest, region_.x(), y0, width, rows,
                 into_ + offset, keptRowBytes_, s.outside);
    return {keptRows_ + offset, keptRowBytes_};
  }

  /// Keeps the picture sampled now, once every band is drawn.
  void keep(ScaledPictureCache* pictures) {
    // The picture exists only if prepare found a key, so the key can be read here. It is moved
    // out, so this is the last step of a drawing.
    if (pictures && !picture_.isNull())
      pictures->store(*sampled_->key, {region_, std::move(picture_), sampled_->layout});
  }

private:
  const DrawingContext::Sampled* sampled_ = nullptr;
  QRect region_;
  Plane plane_;
  QTransform deviceToSource_;
  /// The rows kept or being kept, and the new picture's while it is sampled.
  const std::uint8_t* keptRows_ = nullptr;
  std::size_t keptRowBytes_ = 0;
  // Null when an earlier picture is read or nothing is to be kept; otherwise the same memory as
  // keptRows_.
  std::uint8_t* into_ = nullptr;
  QImage picture_;
};

} // namespace

void DrawingContext::drawImage(const PixelImage& image, const QTransform& pixelToUser,
                               LayerSampling sampling, float opacity, BlendKernelMode mode,
                               const ImageMask& mask,
                               const std::optional<ScaledPictureCache::Name>& name, int reduction) {
  opacity = scaledOpacity(opacity);
  // The negated test also stops a NaN opacity.
  if (image.isNull() || state_.clip.isEmpty() || !(opacity > 0))
    return;
  withRenderErrors([&] {
    const QTransform exact = pixelToUser * state_.transform;
    // Bounds first: an image beside the clip is never read or reduced.
    if (deviceBounds(exact, image.width(), image.height()).intersected(state_.clip).isEmpty())
      return;
    // A reduced picture is copied only where the picture itself would be.
    const QTransform pictureToDevice =
        reduction > 1 ? QTransform::fromScale(1.0 / reduction, 1.0 / reduction) * exact : exact;
    // With a reduction of 4, an `exact` scale of 4 shows the picture at its own size and copies
    // pixels; an `exact` scale of 1 shows it at a quarter and resamples.
    const bool nearest = sampling == LayerSampling::nearest || isNearlyOwnScale(pictureToDevice);
    Sampled drawn;
    drawn.nearest = nearest;
    // A resampled picture kept from an earlier drawing by the same map over
    // the same clip is blended again as it is; none is looked for when the
    // image's pixels are copied, not resampled.
    if (pictures_ && !nearest) {
      // Made from the map before any halving, so a hit also spares fetching the halved copy.
      // Without a name, the image's own serial identifies its pixels.
      drawn.key = ScaledPictureCache::Key::of(
          name.value_or(ScaledPictureCache::Name{image.serial(), QRect()}), exact, state_.clip, 0);
      drawn.kept = pictures_->find(*drawn.key);
    }
    if (drawn.kept) {
      // A kept picture stays in the layout it was sampled in, and drawMapped still converts it to
      // the target's.
      drawn.layout = drawn.kept->layout;
    } else {
      const auto [reduced, pixelToDevice] =
          nearest ? std::pair(image, exact) : reducedForDrawing(image, exact);
      drawn.image = drawableImage(reduced.image());
      drawn.layout = layoutOf(drawn.image.format());
      drawn.pixelToDevice = pixelToDevice;
    }
    const QRect region = drawn.regionWithin(state_.clip);
    if (region.isEmpty())
      return;
    std::optional<Sampled> coverage;
    if (!mask.image.isNull()) {
      // The mask covers the image's rectangle whatever its own pixel size.
      const QTransform maskExact =
          QTransform::fromScale(double(image.width()) / mask.image.width(),
                                double(image.height()) / mask.image.height()) *
          exact;
      coverage.emplace();
      coverage->nearest = sampling == LayerSampling::nearest || isNearlyOwnScale(maskExact);
      coverage->layout = ResampleLayout::grey8;
      coverage->outside = mask.outside;
      if (pictures_ && !coverage->nearest) {
        // Keyed by the region the image covers, not by the clip, because the mask is sampled over
        // that region only.
        coverage->key =
            ScaledPictureCache::Key::of(mask.image.serial(), maskExact, region, mask.outside);
        coverage->kept = pictures_->find(*coverage->key);
      }
      if (!coverage->kept) {
        auto [reducedMask, map] = coverage->nearest ? std::pair(mask.image, maskExact)
                                                    : reducedForDrawing(mask.image, maskExact);
        // As clipToMask lays a mask: a halved copy drawn at its own scale
        // gives each device pixel its pixel under the centre.
        coverage->nearest = coverage->nearest || isNearlyOwnScale(map);
        coverage->image = greyImage(reducedMask.image());
        coverage->pixelToDevice = map;
      }
    }
    drawMapped(drawn, coverage ? &*coverage : nullptr, region, opacity, mode);
  });
}

// `origin` is in device pixels: the context's transform is not applied, while its clip, coverage
// and opacity scale are. The whole-pixel shift lets bands read the bitmap's rows directly.
void DrawingContext::drawBitmap(const QImage& bitmap, QPoint origin, float opacity,
                                BlendKernelMode mode) {
  opacity = scaledOpacity(opacity);
  if (bitmap.isNull() || state_.clip.isEmpty() || !(opacity > 0))
    return;
  withRenderErrors([&] {
    Sampled drawn;
    drawn.image = drawableImage(bitmap);
    drawn.layout = layoutOf(drawn.image.format());
    drawn.pixelToDevice = QTransform::fromTranslate(origin.x(), origin.y());
    const QRect region = drawn.regionWithin(state_.clip);
    if (!region.isEmpty())
      drawMapped(drawn, nullptr, region, opacity, mode);
  });
}

// `region` must lie inside the clip, since the offsets into the target and the coverage plane are
// not checked again.
void DrawingContext::drawMapped(const Sampled& image, const Sampled* mask, QRect region,
                                float opacity, BlendKernelMode mode) {
  BandSource pixelSource, maskSource;
  if (!pixelSource.prepare(image, region, pictures_ != nullptr))
    return;
  // Checked before the first row is blended, so a mask that cannot be laid out leaves the image
  // undrawn instead of showing it unmasked.
  if (mask && !maskSource.prepare(*mask, region, pictures_ != nullptr))
    return;
  const ResampleLayout sourceLayout = image.layout;
  const std::size_t targetBytes = bytesOf(layout_);
  const std::size_t targetRowBytes = std::size_t(target_->bytesPerLine());
  // Taken once, outside the bands, because bits() may detach the bitmap.
  std::uint8_t* targetPixels = target_->bits();
  const Coverage* clipCoverage = state_.coverage.get();
  const int width = region.width();

  forEachRowBand(std::size_t(region.height()), [&](std::size_t first, std::size_t end) {
    const int y0 = region.y() + int(first);
    const int rows = int(end - first);
    std::vector<std::uint8_t> sourceBuffer, convertedBuffer, maskBuffer;
    SampledRows pixels = pixelSource.rows(y0, rows, sourceBuffer);
    // Converted after sampling, so a picture being kept holds the source's layout and can be drawn
    // again into a target of another depth.
    if (sourceLayout != layout_) {
      const std::size_t rowBytes = std::size_t(width) * targetBytes;
      convertedBuffer.resize(rowBytes * std::size_t(rows));
      convertPixelRegion(sourceLayout, pixels.pixels, pixels.rowBytes, layout_,
                         convertedBuffer.data(), rowBytes, width, rows);
      pixels = {convertedBuffer.data(), rowBytes};
    }
    const std::uint8_t* coverage = nullptr;
    std::size_t coverageRowBytes = 0;
    const std::uint8_t* clipRows = nullptr;
    std::size_t clipRowBytes = 0;
    if (clipCoverage) {
      clipRowBytes = std::size_t(clipCoverage->rect.width());
      clipRows = clipCoverage->pixels.data() +
                 std::size_t(y0 - clipCoverage->rect.y()) * clipRowBytes +
                 std::size_t(region.x() - clipCoverage->rect.x());
    }
    if (mask) {
      const SampledRows sampled = maskSource.rows(y0, rows, maskBuffer);
      // The rows may lie in the mask itself or in a kept picture, and the multiplication below
      // works in place; they are copied to the band's buffer first so that neither is changed.
      if (sampled.pixels != maskBuffer.data()) {
        maskBuffer.resize(std::size_t(width) * std::size_t(rows));
        for (int r = 0; r < rows; ++r)
          std::memcpy(maskBuffer.data() + std::size_t(r) * std::size_t(width),
                      sampled.pixels + std::size_t(r) * sampled.rowBytes, std::size_t(width));
      }
      if (clipRows)
        multiplyCoverage(maskBuffer.data(), std::size_t(width), clipRows, clipRowBytes, width,
                         rows);
      coverage = maskBuffer.data();
      coverageRowBytes = std::size_t(width);
    } else if (clipRows) {
      // Without a mask the clip's plane is only read, so it needs no copy.
      coverage = clipRows;
      coverageRowBytes = clipRowBytes;
    }
    std::uint8_t* backdrop =
        targetPixels + std::size_t(y0) * targetRowBytes + std::size_t(region.x()) * targetBytes;
    blendRegion(mode, layout_, pixels.pixels, pixels.rowBytes, backdrop, targetRowBytes, width,
                rows, opacity, coverage, coverageRowBytes);
  });
  // Only after the last band, when every row of a newly sampled picture has been filled.
  pixelSource.keep(pictures_);
  if (mask)
    maskSource.keep(pictures_);
}

QImage DrawingContext::makeClipBitmap(ResampleLayout layout) const {
  if (state_.clip.isEmpty())
    return {};
  QImage bitmap = makeBitmap(state_.clip.size(), imageFormatOf(layout));
  // Cleared to transparent, since drawing blends with what the bitmap holds.
  clearRegion(writablePixels(bitmap), std::size_t(bitmap.bytesPerLine()),
              std::size_t(bitmap.width()) * bytesOf(layout), bitmap.height());
  return bitmap;
}

// The bitmap's first pixel stands for the clip's corner: with a clip at (100, 50), what falls on
// device pixel (100, 50) here lands on (0, 0) there. Clip coverage and opacity scale are not
// handed on, so nested drawing is unaffected by them; the picture cache is shared.
DrawingContext DrawingContext::nestedContext(QImage& bitmap) const {
  DrawingContext nested(bitmap, state_.transform *
                                    QTransform::fromTranslate(-state_.clip.x(), -state_.clip.y()));
  nested.pictures_ = pictures_;
  return nested;
}

QImage DrawingContext::backdropCopy() const {
  const QRect clip = state_.clip;
  if (clip.isEmpty())
    return {};
  QImage copy = makeBitmap(clip.size(), imageFormatOf(layout_));
  const std::size_t bytes = bytesOf(layout_);
  withRenderErrors([&] {
    // The layout is the same on both sides, so this only moves rows between bitmaps with different
    // row lengths. Clip coverage is not applied: the copy holds the target's pixels as they are.
    convertPixelRegion(layout_,
                       target_->constBits() + std::size_t(clip.y()) * target_->bytesPerLine() +
                           std::size_t(clip.x()) * bytes,
                       std::size_t(target_->bytesPerLine()), layout_, writablePixels(copy),
                       std::size_t(copy.bytesPerLine()), clip.width(), clip.height());
  });
  return copy;
}

} // namespace velmora
