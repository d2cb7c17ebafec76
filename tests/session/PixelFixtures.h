// Small layers, assets and documents with random ids, for the session tests.
#pragma once

#include "model/document/CanvasDocument.h"

#include <QColor>
#include <QImage>

namespace velmora::testing {

/// A `format` image of w × h pixels filled with `color`.
inline PixelImage filledImage(int w, int h, QColor color,
                              QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  QImage image(w, h, format);
  image.fill(color);
  return PixelImage(image);
}

/// An 8-bit asset of w × h pixels, without a deep image.
inline ImportedImage eightBitAsset(int w, int h, QColor color = Qt::red) {
  ImportedImage asset;
  asset.image = filledImage(w, h, color);
  asset.thumbnail = asset.image;
  asset.name = "Pixels";
  return asset;
}

/// An asset whose deep image has the given format (16-bit or half float).
inline ImportedImage deepAsset(int w, int h, QImage::Format deepFormat, QColor color = Qt::red) {
  ImportedImage asset = eightBitAsset(w, h, color);
  asset.deep = filledImage(w, h, color, deepFormat);
  return asset;
}

inline ImageLayer pixelLayer(const QString& name, const std::optional<ImportedImage>& asset) {
  ImageLayer layer = makeBlankLayer(name, 10, 10);
  layer.asset = asset;
  if (asset)
    layer.transform.size = QSizeF(asset->image.width(), asset->image.height());
  return layer;
}

inline ImageLayer folderLayer(const QString& name) {
  ImageLayer layer = makeBlankLayer(name, 10, 10);
  layer.isGroup = true;
  return layer;
}

inline ImageLayer childOf(ImageLayer layer, const ImageLayer& folder) {
  layer.parentID = folder.id;
  return layer;
}

inline CanvasDocument documentOf(LayerList layers, int width = 100, int height = 80) {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.layers = std::move(layers);
  return document;
}

} // namespace velmora::testing
