// The benchmark document: 6,000 × 4,000 pixels, 20 layers with mixed blend
// modes, two masks, one clipping run and one folder.
#pragma once

#include "model/document/CanvasDocument.h"

#include <QImage>

#include <array>
#include <vector>

namespace velmora::bench {

inline constexpr int width = 6000;
inline constexpr int height = 4000;

/// Premultiplied picture `kind` (0 … 3): colour ramps with alpha that varies
/// across the canvas, so every blend does real work.
inline QImage picture(int kind) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const int a = kind == 0 ? 255 : 128 + ((x / 7 + y / 5 + 40 * kind) % 128);
      const int r = (x * (kind + 1) / 24) & 255, g = (y * (kind + 2) / 16) & 255,
                b = ((x + y) / (kind + 3)) & 255;
      row[4 * x + 0] = uchar(r * a / 255);
      row[4 * x + 1] = uchar(g * a / 255);
      row[4 * x + 2] = uchar(b * a / 255);
      row[4 * x + 3] = uchar(a);
    }
  }
  return image;
}

inline QImage maskPicture(int kind) {
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x)
      row[x] = uchar(kind == 0 ? (x * 255 / width) : ((x / 64 + y / 64) % 2 ? 255 : 60));
  }
  return image;
}

/// The stack, bottom first: blend mode and picture of each layer. Layers 5
/// and 13 have masks, 9 and 10 are clipped to 8, 14 … 17 lie in a folder.
struct LayerPlan {
  LayerBlendMode mode;
  /// VipsBlendMode: 2 over, 5 atop, 14 multiply, 15 screen, 16 overlay, 17
  /// darken, 18 lighten, 19 colour dodge, 20 colour burn, 21 hard light, 22
  /// soft light, 23 difference, 24 exclusion.
  int vipsMode;
  int picture;
};
inline constexpr std::array<LayerPlan, 20> stack{{
    {LayerBlendMode::normal, 2, 0},      {LayerBlendMode::multiply, 14, 1},
    {LayerBlendMode::screen, 15, 2},     {LayerBlendMode::overlay, 16, 3},
    {LayerBlendMode::normal, 2, 1},      {LayerBlendMode::darken, 17, 2},
    {LayerBlendMode::lighten, 18, 3},    {LayerBlendMode::softLight, 22, 1},
    {LayerBlendMode::normal, 2, 2},      {LayerBlendMode::normal, 5, 3},
    {LayerBlendMode::multiply, 5, 1},    {LayerBlendMode::hardLight, 21, 2},
    {LayerBlendMode::difference, 23, 3}, {LayerBlendMode::colorDodge, 19, 1},
    {LayerBlendMode::normal, 2, 2},      {LayerBlendMode::colorBurn, 20, 3},
    {LayerBlendMode::exclusion, 24, 1},  {LayerBlendMode::screen, 15, 2},
    {LayerBlendMode::normal, 2, 3},      {LayerBlendMode::overlay, 16, 1},
}};
inline constexpr int maskedLayers[2] = {5, 13};
inline constexpr int clippingBase = 8;
inline constexpr int folderFirst = 14, folderEnd = 18;

inline ImportedImage assetOf(const QImage& image) {
  return {PixelImage(image), PixelImage(image), QStringLiteral("Layer"), nullptr, std::nullopt};
}

inline CanvasDocument benchDocument() {
  std::vector<ImportedImage> pictures;
  for (int kind = 0; kind < 4; ++kind)
    pictures.push_back(assetOf(picture(kind)));
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  ImageLayer folder;
  folder.id = QUuid::createUuid();
  folder.isGroup = true;
  folder.opacity = 0.8;
  folder.transform.size = {width, height};
  for (int i = 0; i < int(stack.size()); ++i) {
    if (i == folderFirst)
      document.layers.append(folder);
    ImageLayer layer = makePixelLayer(pictures[std::size_t(stack[std::size_t(i)].picture)], 0, 0);
    layer.blendMode = stack[std::size_t(i)].mode;
    if (i == maskedLayers[0] || i == maskedLayers[1]) {
      LayerMask mask;
      mask.asset = assetOf(maskPicture(i == maskedLayers[0] ? 0 : 1));
      layer.mask = mask;
    }
    if (i == clippingBase + 1 || i == clippingBase + 2)
      layer.maskSourceID = document.layers[document.layers.size() - (i - clippingBase)].id;
    if (i >= folderFirst && i < folderEnd)
      layer.parentID = folder.id;
    document.layers.append(layer);
  }
  return document;
}

/// The benchmark document, made once.
inline const CanvasDocument& sharedDocument() {
  static const CanvasDocument document = benchDocument();
  return document;
}

} // namespace velmora::bench
