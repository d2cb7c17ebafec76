#include "model/effects/LayerEffectsRenderer.h"

#include "kernels/adjust/GaussianBlur.h"
#include "kernels/adjust/MinMaxSpread.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"
#include "model/effects/LayerEffectsCache.h"
#include "model/effects/LayerEffectsPass.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

namespace velmora::LayerEffectsRenderer {

namespace {

constexpr QImage::Format rgbaFormat = QImage::Format_RGBA8888_Premultiplied;
constexpr QImage::Format greyFormat = QImage::Format_Grayscale8;

/// The rectangle of a layer image on the canvas, clipped to the canvas.
struct Placement {
  QPoint origin;  // may lie outside the canvas
  int firstX = 0; // clipped columns [firstX, endX) and rows [firstY, endY)
  int endX = 0;
  int firstY = 0;
  int endY = 0;

  Placement(QPoint o, QSize layer, QSize canvas) : origin(o) {
    firstX = std::clamp(o.x(), 0, canvas.width());
    endX = int(std::clamp<qint64>(qint64(o.x()) + layer.width(), firstX, canvas.width()));
    firstY = std::clamp(o.y(), 0, canvas.height());
    endY = int(std::clamp<qint64>(qint64(o.y()) + layer.height(), firstY, canvas.height()));
    // A layer beside the canvas covers none of its rows either, so no row
    // ever addresses layer pixels that lie off the canvas.
    if (firstX == endX || firstY == endY) {
      endX = firstX;
      endY = firstY;
    }
  }

  std::size_t columns() const { return std::size_t(endX - firstX); }
  std::size_t rows() const { return std::size_t(endY - firstY); }
  bool coversRow(std::size_t y) const { return qint64(y) >= firstY && qint64(y) < endY; }

  /// The alpha byte of the layer pixel at canvas (firstX, y); the next
  /// columns' alphas follow every 4 bytes.
  const std::uint8_t* alphaAt(const QImage& layer, int y) const {
    return layer.constBits() + qsizetype(y - origin.y()) * layer.bytesPerLine() +
           qsizetype(firstX - origin.x()) * 4 + 3;
  }
};

/// Round-to-nearest x / 255 for 0 ≤ x ≤ 255 × 255.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Pixels are handled as 32-bit words of four 8-bit channels, two channels at
// a time in the 16-bit halves of a word; the channels' order in memory does
// not matter because all four are treated alike.

/// Both 16-bit halves of `x` (each at most 255 × 255) divided by 255, rounded.
inline std::uint32_t div255Pair(std::uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

/// Every channel of `p` times k / 255, rounded (k ≤ 255).
inline std::uint32_t scalePixel(std::uint32_t p, std::uint32_t k) {
  return div255Pair((p & 0x00FF00FFu) * k) | (div255Pair(((p >> 8) & 0x00FF00FFu) * k) << 8);
}

/// A new image of `size` with every byte 0, cleared in row bands.
QImage newClearedImage(QSize size, QImage::Format format) {
  QImage image = makeBitmap(size, format);
  std::uint8_t* bits = writablePixels(image);
  const qsizetype stride = image.bytesPerLine();
  forEachRowBand(std::size_t(size.height()), [&](std::size_t first, std::size_t end) {
    std::memset(bits + qsizetype(first) * stride, 0, std::size_t(qsizetype(end - first) * stride));
  });
  return image;
}

/// `image` as 8-bit premultiplied RGBA (the same object when it already is).
QImage working(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  if (image.format() == rgbaFormat)
    return image;
  QImage converted = image.convertToFormat(rgbaFormat);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

/// The nearest whole pixel, halves up; far-off or non-finite values are held
/// within ±1e9 so that they stay off the canvas without overflowing.
int wholePixel(double v) {
  const double rounded = std::floor(v + 0.5);
  if (!(rounded > -1e9))
    return rounded < 0 ? -1'000'000'000 : 0;
  return int(std::min(rounded, 1e9));
}

QPoint wholePixels(QPointF p) {
  return {wholePixel(p.x()), wholePixel(p.y())};
}

/// A canvas given by a caller: at least 1 × 1 and within maxPaddedPixels.
QSize checkedCanvas(QSize canvas) {
  if (canvas.width() < 1 || canvas.height() < 1 ||
      qint64(canvas.width()) * canvas.height() > maxPaddedPixels)
    throw ExportError::render();
  return canvas;
}

/// Writes 255 × alpha of `layer` (working format) at `at` into `grey`, which
/// holds 0 everywhere.
void writeAlpha(QImage& grey, const QImage& layer, const Placement& at) {
  std::uint8_t* out = writablePixels(grey);
  const qsizetype outStride = grey.bytesPerLine();
  const std::size_t columns = at.columns();
  forEachRowBand(at.rows(), [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const int y = at.firstY + int(r);
      std::uint8_t* o = out + qsizetype(y) * outStride + at.firstX;
      const std::uint8_t* alpha = at.alphaAt(layer, y);
      for (std::size_t x = 0, n = columns; x < n; ++x)
        o[x] = alpha[4 * x];
    }
  });
}

/// 255 − value over the whole grey image.
void invert(QImage& grey) {
  std::uint8_t* bits = writablePixels(grey);
  const qsizetype stride = grey.bytesPerLine();
  const std::size_t width = std::size_t(grey.width());
  forEachRow(std::size_t(grey.height()), [&](std::size_t y) {
    std::uint8_t* row = bits + qsizetype(y) * stride;
    for (std::size_t x = 0, n = width; x < n; ++x)
      row[x] = std::uint8_t(255 - row[x]);
  });
}

/// The alpha plane of a working-format layer at `origin`, blurred by `blur`.
QImage alphaPlaneOf(const QImage& layer, QPoint origin, QSize canvas, double blur) {
  const Placement at(origin, layer.size(), canvas);
  if (!(blur > 0)) {
    QImage grey = newClearedImage(canvas, greyFormat);
    writeAlpha(grey, layer, at);
    return grey;
  }
  QImage grey = makeBitmap(canvas, greyFormat);
  const std::size_t width = std::size_t(canvas.width());
  const std::size_t height = std::size_t(canvas.height());
  std::unique_ptr<float[]> plane(new (std::nothrow) float[width * height]);
  if (!plane)
    throw ExportError::render();
  float* values = plane.get();
  const std::size_t columns = at.columns();
  forEachRow(height, [&](std::size_t y) {
    float* row = values + y * width;
    std::fill(row, row + width, 0.0f);
    if (!at.coversRow(y))
      return;
    const std::uint8_t* alpha = at.alphaAt(layer, int(y));
    float* o = row + at.firstX;
    for (std::size_t x = 0, n = columns; x < n; ++x)
      o[x] = float(alpha[4 * x]) * (1.0f / 255);
  });
  std::uint8_t* bytes = writablePixels(grey);
  withRenderError([&] {
    gaussianBlurToGrey(values, width, height, blur * 0.5, bytes, std::size_t(grey.bytesPerLine()),
                       std::size_t(at.firstY), std::size_t(at.endY));
  });
  return grey;
}

QImage glowMaskOf(const QImage& layer, QPoint origin, QSize canvas, double size) {
  QImage grey = alphaPlaneOf(layer, origin, canvas, size);
  const Placement at(origin, layer.size(), canvas);
  std::uint8_t* bits = writablePixels(grey);
  const qsizetype stride = grey.bytesPerLine();
  const std::size_t columns = at.columns();
  forEachRowBand(at.rows(), [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const int y = at.firstY + int(r);
      std::uint8_t* row = bits + qsizetype(y) * stride + at.firstX;
      const std::uint8_t* alpha = at.alphaAt(layer, y);
      for (std::size_t x = 0, n = columns; x < n; ++x)
        row[x] = std::uint8_t(div255(row[x] * (255u - alpha[4 * x])));
    }
  });
  return grey;
}

QImage strokeRingOf(const QImage& layer, const StrokeEffect& stroke, QPoint origin, QSize canvas) {
  QImage grey = alphaPlaneOf(layer, origin, canvas, 0);
  const Placement at(origin, layer.size(), canvas);
  const double rounded = std::round(stroke.size); // halves away from zero
  const std::size_t radius = std::size_t(std::max(1.0, rounded));
  const SpreadOperation operation =
      stroke.inside ? SpreadOperation::minimum : SpreadOperation::maximum;
  std::uint8_t* bits = writablePixels(grey);
  const qsizetype stride = grey.bytesPerLine();
  spreadPlane(bits, std::size_t(stride), std::size_t(canvas.width()), std::size_t(canvas.height()),
              radius, operation, std::size_t(at.firstY), std::size_t(at.endY));
  // The ring: spread − alpha outside, alpha − spread inside (0 off the layer).
  // Both spreads contain the pixel itself, so neither difference is negative.
  const std::size_t width = std::size_t(canvas.width());
  const std::size_t columns = at.columns();
  const bool inside = stroke.inside;
  forEachRow(std::size_t(canvas.height()), [&](std::size_t y) {
    std::uint8_t* row = bits + qsizetype(y) * stride;
    if (!at.coversRow(y)) {
      if (inside)
        std::memset(row, 0, width);
      return;
    }
    if (inside) {
      std::memset(row, 0, std::size_t(at.firstX));
      std::memset(row + at.endX, 0, width - std::size_t(at.endX));
    }
    std::uint8_t* o = row + at.firstX;
    const std::uint8_t* alpha = at.alphaAt(layer, int(y));
    if (inside) {
      for (std::size_t x = 0, n = columns; x < n; ++x)
        o[x] = std::uint8_t(alpha[4 * x] - o[x]);
    } else {
      for (std::size_t x = 0, n = columns; x < n; ++x)
        o[x] = std::uint8_t(o[x] - alpha[4 * x]);
    }
  });
  return grey;
}

QImage shadowMaskOf(const QImage& layer, const InnerShadowEffect& shadow, QPoint origin,
                    QSize canvas) {
  const QPoint moved = origin + wholePixels(shadowOffset(shadow.angle, shadow.distance));
  QImage grey = alphaPlaneOf(layer, moved, canvas, shadow.blur);
  invert(grey);
  return grey;
}

/// Source-over of `paint` through `mask` with `opacity`, over the whole of
/// `back`: per channel with k = mask × opacity, result = paint × k +
LayerEffectsRender renderValid(const QImage& image, const QImage& mask,
                               const LayerEffects& effects) {
  const double m = margin(effects);
  if (image.isNull())
    throw ExportError::render();
  const std::optional<QSize> canvas = paddedSize(image.size(), m);
  if (!canvas)
    throw ProjectError::tooLarge(maxPaddedPixels);
  const QImage layer = maskedImage(image, mask);
  const int offset = int(m);
  QImage padded = newClearedImage(*canvas, rgbaFormat);
  std::uint8_t* bits = writablePixels(padded);
  const qsizetype stride = padded.bytesPerLine();
  const std::size_t rowBytes = std::size_t(layer.width()) * 4;
  forEachRow(std::size_t(layer.height()), [&](std::size_t y) {
    std::memcpy(bits + (qsizetype(y) + offset) * stride + qsizetype(offset) * 4,
                layer.constScanLine(int(y)), rowBytes);
  });
  // The effects themselves are the layer-effects pass's, as everywhere else
  // layers show them (the live surface of a stroke included).
  if (LayerEffectsPass::drawsNothing(effects))
    return {PixelImage(std::move(padded)), m};
  return {PixelImage(LayerEffectsPass::render(padded, effects)), m};
}

/// Runs `build`, turning a failed allocation into ExportError::render().
template <typename Build> auto guarded(const Build& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

} // namespace

double margin(const LayerEffects& effects) {
  double s = 0;
  if (effects.stroke && !effects.stroke->inside && effects.stroke->size >= 0)
    s = effects.stroke->size;
  if (effects.shadow)
    s = std::max(s, effects.shadow->distance + 3 * effects.shadow->blur);
  if (effects.outerGlow)
    s = std::max(s, 3 * effects.outerGlow->size);
  return std::ceil(s) + 2;
}

std::optional<QSize> paddedSize(QSize layerSize, double margin) {
  if (!(margin >= 0 && margin <= 1e6))
    return std::nullopt;
  const qint64 width = qint64(layerSize.width()) + 2 * qint64(margin);
  const qint64 height = qint64(layerSize.height()) + 2 * qint64(margin);
  if (width < 1 || height < 1 || width * height > maxPaddedPixels)
    return std::nullopt;
  return QSize(int(width), int(height));
}

QPointF shadowOffset(double angle, double distance) {
  const double theta = angle * std::numbers::pi / 180;
  return {-std::cos(theta) * distance, std::sin(theta) * distance};
}

LayerEffectsRender render(const QImage& image, const QImage& mask, const LayerEffects& effects) {
  const LayerEffects active = effects.activeOnly();
  if (!active.isValid())
    throw ProjectError::invalid();
  return guarded([&] { return renderValid(image, mask, active); });
}

std::optional<LayerEffectsRender> cachedRender(const PixelImage& image, const PixelImage& mask,
                                               const std::optional<LayerEffects>& effects) {
  if (!effects)
    return std::nullopt;
  const LayerEffects active = effects->activeOnly();
  if (active.isEmpty() || !active.isValid())
    return std::nullopt;
  try {
    return Cache::shared().render(image, mask, active);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QImage maskedImage(const QImage& image, const QImage& mask) {
  return guarded([&] {
    QImage layer = working(image);
    if (mask.isNull())
      return layer;
    QImage grey = mask.format() == greyFormat ? mask : mask.convertToFormat(greyFormat);
    if (!grey.isNull() && grey.size() != layer.size())
      grey = resampleImage(grey, layer.size());
    if (grey.isNull())
      throw ExportError::render();
    QImage out = makeBitmap(layer.size(), rgbaFormat);
    std::uint8_t* bits = writablePixels(out);
    const qsizetype stride = out.bytesPerLine();
    const std::uint8_t* in = layer.constBits();
    const qsizetype inStride = layer.bytesPerLine();
    const std::uint8_t* maskBits = grey.constBits();
    const qsizetype maskStride = grey.bytesPerLine();
    const std::size_t width = std::size_t(layer.width());
    forEachRow(std::size_t(layer.height()), [&](std::size_t y) {
      std::uint8_t* d = bits + qsizetype(y) * stride;
      const std::uint8_t* s = in + qsizetype(y) * inStride;
      const std::uint8_t* k = maskBits + qsizetype(y) * maskStride;
      for (std::size_t x = 0, n = width; x < n; ++x)
        storePixelWord(d + 4 * x, scalePixel(loadPixelWord(s + 4 * x), k[x]));
    });
    return out;
  });
}

QImage alphaPlane(const QImage& image, QPointF layerOrigin, QSize canvas, double blur) {
  return guarded([&] {
    return alphaPlaneOf(working(image), wholePixels(layerOrigin), checkedCanvas(canvas), blur);
  });
}

QImage glowMask(const QImage& image, QPointF layerOrigin, QSize canvas, double size) {
  return guarded([&] {
    return glowMaskOf(working(image), wholePixels(layerOrigin), checkedCanvas(canvas), size);
  });
}

QImage strokeRing(const QImage& image, const StrokeEffect& stroke, QPointF layerOrigin,
                  QSize canvas) {
  return guarded([&] {
    return strokeRingOf(working(image), stroke, wholePixels(layerOrigin), checkedCanvas(canvas));
  });
}

QImage shadowMask(const QImage& image, const InnerShadowEffect& shadow, QPointF layerOrigin,
                  QSize canvas) {
  return guarded([&] {
    return shadowMaskOf(working(image), shadow, wholePixels(layerOrigin), checkedCanvas(canvas));
  });
}

} // namespace velmora::LayerEffectsRenderer
