// The benchmark document with one adjustment layer of each colour kind spread through its stack.
#pragma once

#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"

namespace velmora::bench {

/// `document` with Hue/Saturation, Levels, Curves, Exposure, Gradient Map,
/// Grain, Invert, Black & White and Color Balance layers, each with settings
/// that change every pixel, appended above its stack.
inline CanvasDocument withColourAdjustments(CanvasDocument document) {
  const AdjustmentKind kinds[] = {
      AdjustmentKind::hsv,      AdjustmentKind::levels,      AdjustmentKind::curves,
      AdjustmentKind::exposure, AdjustmentKind::gradientMap, AdjustmentKind::grain,
      AdjustmentKind::invert,   AdjustmentKind::blackWhite,  AdjustmentKind::colorBalance};
  for (const AdjustmentKind kind : kinds) {
    LayerAdjustment adjustment;
    adjustment.kind = kind;
    LevelsSettings levels;
    levels.ranges[0] = {12, 1.2, 240, 0, 255};
    CurvesSettings curves;
    curves.channels[0] = {{0, 0}, {110, 150}, {255, 255}};
    switch (kind) {
    case AdjustmentKind::hsv:
      adjustment.hue = 25;
      adjustment.saturation = 15;
      adjustment.lightness = -5;
      break;
    case AdjustmentKind::levels:
      adjustment.levels = levels;
      break;
    case AdjustmentKind::curves:
      adjustment.curves = curves;
      break;
    case AdjustmentKind::exposure:
      adjustment.exposureSettings = ExposureSettings{0.4, 0, 1.1};
      break;
    case AdjustmentKind::gradientMap:
      adjustment.gradientMapSettings = GradientMapSettings{{0.1, 0, 0.3}, {1, 0.95, 0.8}, false};
      break;
    case AdjustmentKind::grain:
      adjustment.grainSettings = GrainSettings{30, 1.5, 50, 11};
      break;
    case AdjustmentKind::colorBalance:
      adjustment.colorBalanceSettings = ColorBalanceSettings{};
      adjustment.colorBalanceSettings->midCyanRed = 20;
      break;
    default:
      break;
    }
    ImageLayer layer = makeBlankLayer(adjustmentKindTitle(kind), document.width, document.height);
    layer.adjustment = adjustment;
    document.layers.append(layer);
  }
  return document;
}

} // namespace velmora::bench
