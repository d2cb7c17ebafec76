// Documents and a shown canvas for the canvas tests.
#pragma once

#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <functional>

namespace velmora::test {

/// An 8-bit asset whose pixel (x, y) is `pixel(x, y)` (premultiplied ARGB32 value).
inline ImportedImage assetOf(int w, int h, const std::function<QRgb(int, int)>& pixel) {
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.setPixel(x, y, pixel(x, y));
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"), nullptr, std::nullopt};
}

/// An 8-bit asset of w × h whose every pixel is `pixel` (premultiplied ARGB32 value).
inline ImportedImage filledAsset(int w, int h, QRgb pixel) {
  // One pixel set as assetOf sets it, then its stored bytes repeated.
  QImage one(1, 1, QImage::Format_RGBA8888_Premultiplied);
  one.setPixel(0, 0, pixel);
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(*reinterpret_cast<const uint*>(one.constBits()));
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"), nullptr, std::nullopt};
}

/// A grey mask of `size` whose pixels ramp diagonally through 40 … 239, so
/// that a shift, a resampling or a halving of it shows.
inline LayerMask rampMask(QSize size) {
  QImage grey(size, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x)
      grey.scanLine(y)[x] = std::uint8_t(40 + (x * 5 + y * 3) % 200);
  const PixelImage pixels(grey);
  LayerMask mask;
  mask.asset = {pixels, pixels, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
  return mask;
}

constexpr QRgb red = 0xffff0000;
constexpr QRgb green = 0xff00ff00;
constexpr QRgb blue = 0xff0000ff;

/// A pixel layer over `rect` filled with `color`.
inline ImageLayer layerOf(const char* name, QRect rect, QRgb color) {
  ImageLayer layer =
      pixelLayer(name, std::nullopt, rect.x(), rect.y(), rect.width(), rect.height());
  layer.asset = filledAsset(rect.width(), rect.height(), color);
  return layer;
}

/// A document of w × h with the given layers, bottom first.
inline CanvasDocument documentOf(int w, int h, LayerList layers) {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = w;
  document.height = h;
  document.layers = std::move(layers);
  return document;
}

/// Delivers `event` to `widget` as the window system would.
inline void send(QWidget& widget, QEvent& event) {
  QApplication::sendEvent(&widget, &event);
}

/// Moves the pointer to `at` over `view` with no button down.
inline void moveTo(CanvasView& view, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   modifiers);
  QApplication::sendEvent(&view, &move);
}

/// A shown canvas of `size` view points over `session`, its viewport in step.
struct ShownCanvas {
  explicit ShownCanvas(EditorSession& session, QSize size = {600, 400}) : view(session) {
    view.resize(size);
    view.show();
    waitUntil([&] { return session.viewport().viewport().viewSize == QSizeF(size); });
  }
  /// Waits until the composite of the document is shown.
  bool waitForPicture() {
    return waitUntil([&] { return view.isPictureReady(); });
  }
  /// The frame drawn once the composite is ready, as ARGB32.
  QImage frame() {
    waitForPicture();
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  CanvasView view;
};

} // namespace velmora::test
