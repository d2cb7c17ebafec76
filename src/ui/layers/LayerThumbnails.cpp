/*
 * Turns a layer image or a mask into a small bitmap for a list row, and sizes and hashes what such
 * a picture depends on. Both render functions make the bitmap, fill its backdrop, then hand the
 * image to `drawLayerImage` with a scale from document to bitmap pixels. When the drawing throws,
 * the bitmap is returned as it stands by then.
 */
#include "ui/layers/LayerThumbnails.h"

#include "model/layers/MaskAssets.h"
#include "render/composite/DrawingContext.h"

#include <QHashFunctions>
#include <QtEndian>

#include <cmath>

namespace velmora {

// With target 40, 200 × 50 scales by 0.2 to 40 × 10; 4000 × 10 scales by 0.01, and its height of
// 0.1 rounds to 0 and is raised to 1.
QSize aspectFitSize(double width, double height, int target) {
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
    return {target, target};
  const double scale = target / std::max(width, height);
  return {std::max(1, int(std::lround(width * scale))),
          std::max(1, int(std::lround(height * scale)))};
}

std::size_t qHash(const ThumbnailKey& key, std::size_t seed) {
  const LayerTransform& t = key.transform;
  return qHashMulti(seed, key.image, t.origin.x(), t.origin.y(), t.size.width(), t.size.height(),
                    t.rotation, t.flipX, t.flipY, int(t.sampling), key.canvas.width(),
                    key.canvas.height(), key.editableText);
}

void drawLayerImage(const PixelImage& image, const LayerTransform& transform,
                    DrawingContext& context, double scale) {
  if (image.isNull() || image.width() < 1 || image.height() < 1)
    return;
  // Qt applies the left factor first: the image is placed in document units, then the result is
  // scaled to the context.
  const QTransform pixelToUser = layerPlacementTransform(transform, image.width(), image.height()) *
                                 QTransform::fromScale(scale, scale);
  DrawingStateSaver saved(context);
  context.drawImage(image, pixelToUser, transform.sampling, 1, BlendKernelMode::normal);
}

/// A premultiplied RGBA8 bitmap twice the fitted size; null when it cannot be had.
static QImage thumbnailBitmap(QSize fitted) {
  return QImage(fitted.width() * 2, fitted.height() * 2, QImage::Format_RGBA8888_Premultiplied);
}

/// Document pixels to bitmap pixels: the bitmap's width over the canvas's.
static double thumbnailScale(const QImage& bitmap, QSizeF canvas) {
  // A bitmap 80 wide for a canvas 1600 wide gives 0.05; the same factor serves both axes.
  return canvas.width() > 0 ? bitmap.width() / canvas.width() : 1;
}

QImage renderLayerThumbnail(const PixelImage& image, const LayerTransform& transform, QSizeF canvas,
                            QSize fitted) {
  QImage bitmap = thumbnailBitmap(fitted);
  if (bitmap.isNull())
    return {};
  const QRgb dark = qRgb(56, 56, 56);  // grey 0.22
  const QRgb light = qRgb(82, 82, 82); // grey 0.32
  bitmap.fill(QColor::fromRgb(dark));
  constexpr int square = 12;
  for (int y = 0; y < bitmap.height(); ++y) {
    // The format stores its bytes as R, G, B, A on every platform, so the word is built with red
    // on top and put into big-endian order.
    auto* row = reinterpret_cast<std::uint32_t*>(bitmap.scanLine(y));
    for (int x = 0; x < bitmap.width(); ++x)
      if ((x / square + y / square) % 2 == 0)
        row[x] = qToBigEndian<std::uint32_t>((qRed(light) << 24) | (qGreen(light) << 16) |
                                             (qBlue(light) << 8) | 0xff);
  }
  if (image.isNull())
    return bitmap;
  try {
    DrawingContext context(bitmap);
    drawLayerImage(image, transform, context, thumbnailScale(bitmap, canvas));
  } catch (...) {
    // The checkerboard alone stands for a picture that cannot be drawn.
  }
  return bitmap;
}

QImage renderMaskThumbnail(const PixelImage& mask, const LayerTransform& placement, QSizeF canvas,
                           QSize fitted) {
  QImage bitmap = thumbnailBitmap(fitted);
  if (bitmap.isNull())
    return {};
  const int border = maskBorderValue(mask) >= 0.5 ? 255 : 0;
  bitmap.fill(QColor(border, border, border));
  try {
    DrawingContext context(bitmap);
    drawLayerImage(mask, placement, context, thumbnailScale(bitmap, canvas));
  } catch (...) {
  }
  return bitmap;
}

} // namespace velmora
