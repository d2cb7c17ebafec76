/*
 * Draws named SVG symbols in one colour. paintBundledSymbol works out the size and pixel ratio and
 * asks bundledSymbolImage for a tinted image, which in turn gets the parsed drawing from
 * rendererOf. Two static tables, one of parsed drawings and one of finished images, keep what was
 * made; they have no lock, so calls must stay on one thread.
 */
#include "ui/chrome/BundledSymbol.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace velmora {

static QString symbolPath(const QString& name) {
  return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

bool hasBundledSymbol(const QString& name) {
  // A name is a file name: nothing that could leave the folder.
  if (name.isEmpty() || name.contains(QLatin1Char('/')))
    return false;
  return QFile::exists(symbolPath(name));
}

/// The parsed drawing of `name`, parsed once; null when it cannot be read.
static QSvgRenderer* rendererOf(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  const auto found = renderers.constFind(name);
  if (found != renderers.constEnd())
    return found->get();
  std::shared_ptr<QSvgRenderer> renderer;
  if (hasBundledSymbol(name)) {
    renderer = std::make_shared<QSvgRenderer>(symbolPath(name));
    if (!renderer->isValid())
      renderer.reset();
  }
  // A failed name is stored too, as null, so it is not looked up or parsed again.
  renderers.insert(name, renderer);
  return renderer.get();
}

QImage bundledSymbolImage(const QString& name, double side, double ratio, const QColor& ink) {
  const auto usable = [](double value) { return std::isfinite(value) && value > 0 && value < 512; };
  if (!usable(side) || !usable(ratio))
    return {};
  QSvgRenderer* renderer = rendererOf(name);
  if (!renderer)
    return {};
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(name)
                          .arg(side, 0, 'g', 10)
                          .arg(ratio, 0, 'g', 10)
                          .arg(ink.rgba(), 8, 16, QLatin1Char('0'));
  static QHash<QString, QImage> images;
  const auto found = images.constFind(key);
  if (found != images.constEnd())
    return *found;
  const int pixels = std::max(1, static_cast<int>(std::ceil(side * ratio)));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawing's coverage, in the ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
  }
  // Rounding up changes the ratio slightly, so the real one is stored: side 15 at ratio 1.5 needs
  // 22.5 pixels, gets 23, and 23 / 15 keeps the image 15 points wide.
  image.setDevicePixelRatio(static_cast<double>(pixels) / side);
  images.insert(key, image);
  return image;
}

bool paintBundledSymbol(QPainter& painter, const QString& name, const QRectF& rect,
                        const QColor& ink, bool mirrored) {
  const double side = std::min(rect.width(), rect.height());
  // The pixels a point covers where the painter draws, turns and scales included.
  const QTransform device = painter.deviceTransform();
  // The determinant is an area factor, so its root is the length factor: doubling both axes gives
  // 4 and so 2. A flip makes it negative, hence the absolute value.
  const double scale = std::sqrt(std::abs(device.determinant()));
  const QImage image = bundledSymbolImage(name, side, scale > 0 ? scale : 1, ink);
  if (image.isNull())
    return false;
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (mirrored) {
    // Moves the centre to the origin, flips, and moves it back: with the centre at x = 10, a point
    // at 4 lands at 16.
    painter.translate(square.center());
    painter.scale(-1, 1);
    painter.translate(-square.center());
  }
  painter.drawImage(square, image);
  painter.restore();
  return true;
}

} // namespace velmora
