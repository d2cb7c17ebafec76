// Small layer trees for tests, built in code with ids derived from names.
#pragma once

#include "model/document/CanvasDocument.h"

#include <QImage>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <initializer_list>
#include <optional>

namespace velmora::test {

/// A stable id for a test layer named `name`.
inline QUuid idOf(const char* name) {
  static const QUuid space("{5a0e2b1c-7d3f-4e8a-9b6c-0d1e2f3a4b5c}");
  return QUuid::createUuidV5(space, QString::fromUtf8(name));
}

/// The ids of the test layers named `names`.
inline QSet<QUuid> idSetOf(std::initializer_list<const char*> names) {
  QSet<QUuid> ids;
  for (const char* name : names)
    ids.insert(idOf(name));
  return ids;
}

/// An opaque red 8-bit asset of w × h pixels named `name`.
inline ImportedImage testAsset(int w, int h, const QString& name = QStringLiteral("Picture")) {
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::red);
  return {PixelImage(pixels), PixelImage(pixels), name, nullptr, std::nullopt};
}

/// A grey mask asset of w × h pixels.
inline ImportedImage testMaskAsset(int w, int h) {
  QImage pixels(w, h, QImage::Format_Grayscale8);
  pixels.fill(255);
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Layer Mask"), nullptr,
          std::nullopt};
}

inline LayerTransform placement(double x, double y, double w, double h, double rotation = 0) {
  LayerTransform t;
  t.origin = {x, y};
  t.size = {w, h};
  t.rotation = rotation;
  return t;
}

/// A visible pixel layer named `name` at (x, y) of w × h, inside `parent`.
inline ImageLayer pixelLayer(const char* name, std::optional<QUuid> parent = std::nullopt,
                             double x = 0, double y = 0, double w = 10, double h = 10) {
  ImageLayer layer;
  layer.id = idOf(name);
  layer.name = QString::fromUtf8(name);
  layer.asset = testAsset(int(w), int(h));
  layer.transform = placement(x, y, w, h);
  layer.parentID = parent;
  return layer;
}

/// A visible, empty folder named `name` inside `parent`.
inline ImageLayer folderLayer(const char* name, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer;
  layer.id = idOf(name);
  layer.name = QString::fromUtf8(name);
  layer.transform = placement(0, 0, 100, 100);
  layer.parentID = parent;
  layer.isGroup = true;
  return layer;
}

/// `layer` clipped to (masked by) the layer named `source`.
inline ImageLayer clippedTo(ImageLayer layer, const char* source) {
  layer.maskSourceID = idOf(source);
  return layer;
}

inline ImageLayer hidden(ImageLayer layer) {
  layer.isVisible = false;
  return layer;
}

/// A Curves adjustment layer whose four curves hold 32 points each, at
/// levels that print with many digits: about 23 KB of a project's manifest.
inline ImageLayer detailedCurvesLayer(const char* name,
                                      std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer;
  layer.id = idOf(name);
  layer.name = QString::fromUtf8(name);
  layer.transform = placement(0, 0, 100, 100);
  layer.parentID = parent;
  layer.effects = LayerEffects();
  LayerAdjustment adjustment;
  adjustment.kind = AdjustmentKind::curves;
  CurvesSettings curves;
  for (Curve& curve : curves.channels) {
    curve.clear();
    for (int i = 0; i < 32; ++i)
      curve.push_back({i * 255.0 / 31, std::sqrt(i / 31.0) * 255});
  }
  adjustment.curves = curves;
  layer.adjustment = adjustment;
  return layer;
}

inline CanvasDocument testDocument(LayerList layers, int width = 1000, int height = 800) {
  CanvasDocument document;
  document.id = idOf("document");
  document.width = width;
  document.height = height;
  document.layers = std::move(layers);
  return document;
}

/// The names of `layers`, in order, joined by spaces.
inline QString namesOf(const LayerList& layers) {
  QStringList names;
  for (const ImageLayer& layer : layers)
    names.append(layer.name);
  return names.join(' ');
}

} // namespace velmora::test
