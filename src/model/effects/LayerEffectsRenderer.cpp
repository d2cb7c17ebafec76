#include "model/effects/LayerEffectsRenderer.h"

#include "kernels/GaussianBlur.h"
#include "kernels/MinMaxSpread.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"
#include "model/effects/LayerEffectsCache.h"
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

/// The alpha channel, stored last in memory.
inline std::uint32_t alphaOf(std::uint32_t p) {
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
    return p >> 24;
  else
    return p & 0xFF;
}

/// Both 16-bit halves of `x` (each at most 255 × 255) divided by 255, rounded.
inline std::uint32_t div255Pair(std::uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

/// Every channel of `p` times k / 255, rounded (k ≤ 255).
inline std::uint32_t scalePixel(std::uint32_t p, std::uint32_t k) {
  return div255Pair((p & 0x00FF00FFu) * k) | (div255Pair(((p >> 8) & 0x00FF00FFu) * k) << 8);
}

/// Every channel: (d × (255 − k) + p × k) / 255, rounded (k ≤ 255).
inline std::uint32_t mixPixels(std::uint32_t d, std::uint32_t p, std::uint32_t k) {
  const std::uint32_t keep = 255 - k;
  const std::uint32_t low = (d & 0x00FF00FFu) * keep + (p & 0x00FF00FFu) * k;
  const std::uint32_t high = ((d >> 8) & 0x00FF00FFu) * keep + ((p >> 8) & 0x00FF00FFu) * k;
  return div255Pair(low) | (div255Pair(high) << 8);
}

/// An effect's colour as an opaque pixel.
template <typename Effect> std::uint32_t paintOf(const Effect& e) {
  const auto channel = [](double v) { return std::uint8_t(std::lround(v * 255)); };
  const std::uint8_t bytes[4] = {channel(e.red), channel(e.green), channel(e.blue), 255};
  return loadPixelWord(bytes);
}

/// An opacity 0 … 1 as a level 0 … 255.
inline std::uint32_t opacityLevel(double opacity) {
  return std::uint32_t(std::lround(opacity * 255));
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
/// destination × (1 − k) (alpha: k + alpha × (1 − k)).
void fillThroughMask(QImage& back, const QImage& mask, std::uint32_t paint, double opacity) {
  std::uint8_t* bits = writablePixels(back);
  const qsizetype stride = back.bytesPerLine();
  const std::uint8_t* maskBits = mask.constBits();
  const qsizetype maskStride = mask.bytesPerLine();
  const std::size_t width = std::size_t(back.width());
  const std::uint32_t level = opacityLevel(opacity);
  forEachRow(std::size_t(back.height()), [&](std::size_t y) {
    std::uint8_t* row = bits + qsizetype(y) * stride;
    const std::uint8_t* m = maskBits + qsizetype(y) * maskStride;
    const std::uint32_t lv = level, pt = paint; // locals: byte stores alias the captures
    for (std::size_t x = 0, n = width; x < n; ++x) {
      const std::uint32_t k = div255(m[x] * lv);
      storePixelWord(row + 4 * x, mixPixels(loadPixelWord(row + 4 * x), pt, k));
    }
  });
}

/// Source-atop of `paint` onto the layer bitmap with k = opacity × the mask
/// value at (x + offset, y + offset), or k = opacity without a mask: per
/// colour channel, result = colour × (1 − k) + paint × alpha × k; alpha is
/// kept.
void fillAtop(QImage& layer, const QImage* mask, int offset, std::uint32_t paint, double opacity) {
  std::uint8_t* bits = writablePixels(layer);
  const qsizetype stride = layer.bytesPerLine();
  const std::uint8_t* maskBits = mask ? mask->constBits() : nullptr;
  const qsizetype maskStride = mask ? mask->bytesPerLine() : 0;
  const std::size_t width = std::size_t(layer.width());
  const std::uint32_t level = opacityLevel(opacity);
  forEachRow(std::size_t(layer.height()), [&](std::size_t y) {
    std::uint8_t* row = bits + qsizetype(y) * stride;
    const std::uint8_t* m =
        maskBits ? maskBits + (qsizetype(y) + offset) * maskStride + offset : nullptr;
    const std::uint32_t lv = level, pt = paint; // locals: byte stores alias the captures
    // The paint at a pixel's alpha keeps that alpha through the mix.
    if (m) {
      for (std::size_t x = 0, n = width; x < n; ++x) {
        const std::uint32_t d = loadPixelWord(row + 4 * x);
        storePixelWord(row + 4 * x, mixPixels(d, scalePixel(pt, alphaOf(d)), div255(m[x] * lv)));
      }
    } else {
      for (std::size_t x = 0, n = width; x < n; ++x) {
        const std::uint32_t d = loadPixelWord(row + 4 * x);
        storePixelWord(row + 4 * x, mixPixels(d, scalePixel(pt, alphaOf(d)), lv));
      }
    }
  });
}

/// Draws the layer bitmap over `back` at (offset, offset), premultiplied
/// source-over.
void drawOver(QImage& back, const QImage& layer, int offset) {
  std::uint8_t* bits = writablePixels(back);
  const qsizetype stride = back.bytesPerLine();
  const std::uint8_t* in = layer.constBits();
  const qsizetype inStride = layer.bytesPerLine();
  const std::size_t width = std::size_t(layer.width());
  forEachRow(std::size_t(layer.height()), [&](std::size_t y) {
    std::uint8_t* d = bits + (qsizetype(y) + offset) * stride + std::size_t(offset) * 4;
    const std::uint8_t* s = in + qsizetype(y) * inStride;
    for (std::size_t x = 0, n = width; x < n; ++x) {
      const std::uint32_t keep = 255u - s[4 * x + 3];
      storePixelWord(d + 4 * x,
                     loadPixelWord(s + 4 * x) + scalePixel(loadPixelWord(d + 4 * x), keep));
    }
  });
}

/// The mask `build` makes, or nothing when it cannot be had: an inner effect
/// whose mask fails is left out rather than failing the render.
template <typename Build> std::optional<QImage> optionalMask(const Build& build) {
  try {
    return build();
  } catch (const ExportError&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

LayerEffectsRender renderValid(const QImage& image, const QImage& mask,
                               const LayerEffects& effects) {
  const double m = margin(effects);
  if (image.isNull())
    throw ExportError::render();
  const std::optional<QSize> canvas = paddedSize(image.size(), m);
  if (!canvas)
    throw ProjectError::tooLarge(maxPaddedPixels);
  // Recolouring keeps alpha, so the masked layer doubles as the layer bitmap
  // that the colour overlay and the inner effects paint on.
  QImage layer = maskedImage(image, mask);
  const int offset = int(m);
  const QPoint layerOrigin(offset, offset);

  QImage back = newClearedImage(*canvas, rgbaFormat);

  if (const auto& s = effects.shadow; s && s->opacity > 0) {
    const QPoint moved = layerOrigin + wholePixels(shadowOffset(s->angle, s->distance));
    fillThroughMask(back, alphaPlaneOf(layer, moved, *canvas, s->blur), paintOf(*s), s->opacity);
  }
  if (const auto& g = effects.outerGlow; g && g->opacity > 0)
    fillThroughMask(back, glowMaskOf(layer, layerOrigin, *canvas, g->size), paintOf(*g),
                    g->opacity);
  std::optional<StrokeEffect> stroke = effects.stroke;
  if (stroke && !(stroke->size > 0 && stroke->opacity > 0))
    stroke.reset();
  if (stroke && !stroke->inside)
    fillThroughMask(back, strokeRingOf(layer, *stroke, layerOrigin, *canvas), paintOf(*stroke),
                    stroke->opacity);

  const auto& overlay = effects.colorOverlay;
  const auto& innerGlow = effects.innerGlow;
  const auto& innerShadow = effects.innerShadow;
  if (overlay && overlay->opacity > 0)
    fillAtop(layer, nullptr, 0, paintOf(*overlay), overlay->opacity);
  if (innerGlow && innerGlow->opacity > 0) {
    if (auto glow = optionalMask([&] {
          QImage plane = alphaPlaneOf(layer, layerOrigin, *canvas, innerGlow->size);
          invert(plane);
          return plane;
        }))
      fillAtop(layer, &*glow, offset, paintOf(*innerGlow), innerGlow->opacity);
  }
  if (innerShadow && innerShadow->opacity > 0) {
    if (auto shade =
            optionalMask([&] { return shadowMaskOf(layer, *innerShadow, layerOrigin, *canvas); }))
      fillAtop(layer, &*shade, offset, paintOf(*innerShadow), innerShadow->opacity);
  }
  drawOver(back, layer, offset);

  if (stroke && stroke->inside)
    fillThroughMask(back, strokeRingOf(layer, *stroke, layerOrigin, *canvas), paintOf(*stroke),
                    stroke->opacity);
  return {PixelImage(std::move(back)), m};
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
