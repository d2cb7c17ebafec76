// Layers, settings and readers shared by the stroke engine's tests.
#pragma once

#include "render/paint/BrushStroke.h"

#include "support/LayerFixtures.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>

namespace velmora::test {

/// A pixel layer of w × h pixels at (x, y), every pixel `color`.
inline ImageLayer filledLayer(double x, double y, int w, int h, QColor color = Qt::white,
                              double rotation = 0) {
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(color);
  ImageLayer layer = pixelLayer("painted", std::nullopt, x, y, w, h);
  layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels), QStringLiteral("painted"),
                              nullptr, std::nullopt};
  layer.transform.rotation = rotation;
  return layer;
}

inline BrushSettings brushOf(double diameter, double hardness, double opacity = 1) {
  BrushSettings settings;
  settings.diameter = diameter;
  settings.hardness = hardness;
  settings.opacity = opacity;
  return settings;
}

/// The coverage the stroke holds at raster pixel (x, y); none where no tile
/// has coverage.
inline std::optional<int> coverageAt(const BrushStroke& stroke, int x, int y) {
  const std::int64_t key = stroke.tileKey(x / BrushStroke::tileSide, y / BrushStroke::tileSide);
  const auto tile = stroke.tiles.find(key);
  const auto plane = stroke.coverage.find(key);
  if (tile == stroke.tiles.end() || plane == stroke.coverage.end())
    return std::nullopt;
  const QPoint local = QPoint(x, y) - tile->second.rect.topLeft();
  return plane->second[std::size_t(local.y()) * std::size_t(tile->second.rect.width()) +
                       std::size_t(local.x())];
}

/// The stroke's shown pixel at raster (x, y) (a grey level for a mask), or
/// none where no tile has an image.
inline std::optional<QRgb> shownAt(const BrushStroke& stroke, int x, int y) {
  for (const BrushPatch& patch : stroke.displayTiles())
    if (patch.rect.contains(x, y)) {
      const QImage& image = patch.image.image();
      const QPoint local = QPoint(x, y) - patch.rect.topLeft();
      if (image.format() == QImage::Format_Grayscale8)
        return image.constScanLine(local.y())[local.x()];
      const std::uint8_t* p = image.constScanLine(local.y()) + 4 * local.x();
      return qRgba(p[0], p[1], p[2], p[3]);
    }
  return std::nullopt;
}

} // namespace velmora::test
