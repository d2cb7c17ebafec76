#include "model/gif/GIFStripThumbnail.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velmora {

/// Whether `transform` moves no point by more than a rounding error.
static bool isIdentityWithinRounding(const QTransform& transform) {
  constexpr double tolerance = 1e-9;
  return std::abs(transform.m11() - 1) < tolerance && std::abs(transform.m22() - 1) < tolerance &&
         std::abs(transform.m12()) < tolerance && std::abs(transform.m21()) < tolerance &&
         std::abs(transform.dx()) < tolerance && std::abs(transform.dy()) < tolerance;
}

/// `transform` with each coefficient within a rounding error of a whole
/// number made that number, so that a quarter turn or a mirror worked out
/// through several scales maps pixels onto pixels exactly.
static QTransform snappedToWholeNumbers(const QTransform& transform) {
  const auto snap = [](double value) {
    const double whole = std::round(value);
    return std::abs(value - whole) < 1e-9 ? whole : value;
  };
  return QTransform(snap(transform.m11()), snap(transform.m12()), snap(transform.m21()),
                    snap(transform.m22()), snap(transform.dx()), snap(transform.dy()));
}

/// Whether `transform` only turns by quarters, mirrors and moves by whole
/// pixels.
static bool movesWholePixels(const QTransform& transform) {
  const auto isUnitOrZero = [](double value) { return value == 0 || std::abs(value) == 1; };
  return isUnitOrZero(transform.m11()) && isUnitOrZero(transform.m12()) &&
         isUnitOrZero(transform.m21()) && isUnitOrZero(transform.m22()) &&
         std::abs(transform.m11() * transform.m22() - transform.m12() * transform.m21()) == 1 &&
         transform.dx() == std::round(transform.dx()) &&
         transform.dy() == std::round(transform.dy());
}

PixelImage shownGIFThumbnail(const PixelImage& thumbnail, bool fileFrame,
                             const GIFFrameShowing& showing) {
  const int thumbnailWidth = thumbnail.width();
  const int thumbnailHeight = thumbnail.height();
  const double frameWidth = showing.framePixels.width();
  const double frameHeight = showing.framePixels.height();
  if (thumbnailWidth < 1 || thumbnailHeight < 1 || frameWidth < 1 || frameHeight < 1 ||
      showing.canvas.width() < 1 || showing.canvas.height() < 1 || !showing.placement.isValid())
    return {};
  const bool throughGeometry = fileFrame && showing.geometry && showing.geometry->isValid();

  // Thumbnail pixels to the frame's pixels.
  QTransform toFrame =
      QTransform::fromScale(frameWidth / thumbnailWidth, frameHeight / thumbnailHeight);
  if (throughGeometry) {
    const GIFFrameGeometry& g = *showing.geometry;
    toFrame = QTransform::fromScale(1.0 / thumbnailWidth, 1.0 / thumbnailHeight) *
              QTransform(g.a, g.b, g.c, g.d, g.tx, g.ty) *
              QTransform::fromScale(frameWidth, frameHeight);
  }
  // The frame's pixels to the canvas, and the part of them on it.
  const QTransform toCanvas = layerPlacementTransform(showing.placement, frameWidth, frameHeight);
  const QRectF placed = toCanvas.mapRect(QRectF(0, 0, frameWidth, frameHeight));
  QRectF shown = placed.intersected(QRectF(QPointF(0, 0), QSizeF(showing.canvas)));
  if (shown.width() <= 0 || shown.height() <= 0)
    shown = placed;
  if (!(shown.width() > 0 && shown.height() > 0))
    return {};
  // That part, its longer side as long as the thumbnail's.
  const double longest = std::max(thumbnailWidth, thumbnailHeight);
  const double k = longest / std::max(shown.width(), shown.height());
  const int width = std::clamp(int(std::lround(shown.width() * k)), 1, int(longest));
  const int height = std::clamp(int(std::lround(shown.height() * k)), 1, int(longest));
  const QTransform toShown = QTransform::fromTranslate(-shown.left(), -shown.top()) *
                             QTransform::fromScale(width / shown.width(), height / shown.height());

  const QTransform frameToShown = snappedToWholeNumbers(toCanvas * toShown);
  const QTransform whole = snappedToWholeNumbers(toFrame * toCanvas * toShown);
  if (width == thumbnailWidth && height == thumbnailHeight && isIdentityWithinRounding(whole))
    return thumbnail;
  return PixelImage::deferred(
      width, height, QImage::Format_RGBA8888_Premultiplied,
      [thumbnail, frameToShown, whole, throughGeometry, width, height, frameWidth, frameHeight] {
        QImage drawn(width, height, QImage::Format_RGBA8888_Premultiplied);
        if (drawn.isNull())
          return drawn;
        drawn.fill(Qt::transparent);
        QImage source;
        try {
          source = thumbnail.image();
        } catch (...) {
          // Left without pixels, the strip shows an empty cell.
          return QImage();
        }
        if (source.isNull())
          return QImage();
        QPainter painter(&drawn);
        // A turn or a mirror at the thumbnail's own scale moves whole
        // pixels; anything else is resampled smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !movesWholePixels(whole));
        if (throughGeometry) {
          // A geometry may carry a file frame past the frame's pixels,
          // which end it.
          painter.setTransform(frameToShown);
          painter.setClipRect(QRectF(0, 0, frameWidth, frameHeight));
        }
        painter.setTransform(whole);
        painter.drawImage(QPointF(0, 0), source);
        painter.end();
        return drawn;
      },
      {});
}

} // namespace velmora
