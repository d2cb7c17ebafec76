// Project manifests for tests: one with every kind of layer record and field.
#pragma once

#include "model/project/ProjectManifest.h"
#include "platform/JsonCoding.h"

#include <QUuid>

namespace velmora::test {

inline QUuid projectID(int n) {
  return QUuid(
      QStringLiteral("{00000000-0000-4000-8000-0000000000%1}").arg(n, 2, 10, QLatin1Char('0')));
}

/// A placed layer of w × h pixels at the origin.
inline LayerTransform placedAt(double w, double h) {
  LayerTransform t;
  t.origin = {0, 0};
  t.size = {w, h};
  return t;
}

/// A plain pixel record named `name` with the image file "<ID>.png".
inline ProjectLayerRecord pixelRecord(const QUuid& id, const QString& name, int w = 4, int h = 4) {
  ProjectLayerRecord r;
  r.id = id;
  r.name = name;
  r.transform = placedAt(w, h);
  r.imageFile = uuidText(id) + QStringLiteral(".png");
  return r;
}

/// A version-21 manifest of a 4 × 4 canvas.
inline ProjectManifest emptyManifest() {
  ProjectManifest m;
  m.documentID = projectID(99);
  m.width = 4;
  m.height = 4;
  m.resolution = 72;
  return m;
}

/// A folder holding a masked pixel layer, a text layer, a shape line, an
/// adjustment layer with settings, a layer with effects and a GIF layer with
/// an edited frame, a deleted frame, an explicit order and timing; two guides.
inline ProjectManifest everyKindManifest() {
  ProjectManifest m = emptyManifest();
  m.activeLayerID = projectID(2);

  ProjectLayerRecord folder;
  folder.id = projectID(1);
  folder.name = QStringLiteral("Folder");
  folder.transform = placedAt(4, 4);
  folder.isGroup = true;
  folder.opacity = 0.5;
  folder.blendMode = LayerBlendMode::normal;
  m.layers.append(folder);

  ProjectLayerRecord masked = pixelRecord(projectID(2), QStringLiteral("Masked"));
  masked.parentID = projectID(1);
  masked.maskFile = uuidText(masked.id) + QStringLiteral(".mask.png");
  masked.maskEnabled = false;
  masked.maskLinked = true;
  masked.maskPlacement = placedAt(2, 2);
  masked.blendMode = LayerBlendMode::multiply;
  masked.opacity = 0.25;
  m.layers.append(masked);

  ProjectLayerRecord text = pixelRecord(projectID(3), QStringLiteral("Text"));
  LayerTextStyle style;
  style.content = QStringLiteral("Hello");
  style.alignment = TextAlignment::center;
  style.boxSize = QSizeF(40, 20);
  style.colorRuns = std::vector<LayerTextColorRun>{{0, 2, 1, 0, 0}};
  style.fontRuns = std::vector<LayerTextFontRun>{{2, 3, QStringLiteral("Serif")}};
  text.text = style;
  m.layers.append(text);

  ProjectLayerRecord line = pixelRecord(projectID(4), QStringLiteral("Line"));
  LayerShapeStyle shape;
  shape.kind = ShapeKind::line;
  shape.red = 0.5;
  shape.lineWidth = 3;
  shape.start = QPointF(0.1, 0.2);
  shape.end = QPointF(0.9, 0.8);
  shape.lineStyle = ShapeLineStyle::dashed;
  shape.lineCap = ShapeLineCap::square;
  line.shape = shape;
  m.layers.append(line);

  ProjectLayerRecord adjustment;
  adjustment.id = projectID(5);
  adjustment.name = QStringLiteral("Grain");
  adjustment.transform = placedAt(4, 4);
  LayerAdjustment settings;
  settings.kind = AdjustmentKind::grain;
  settings.hue = 12;
  settings.grainSettings = GrainSettings{30, 2, 40, 4000000000u};
  settings.exposureSettings = ExposureSettings{1, 0.1, 2};
  settings.blurRadius = 4;
  settings.noiseSeed = 7;
  settings.levels = LevelsSettings{};
  settings.levels->ranges[0].black = 3;
  adjustment.adjustment = settings;
  m.layers.append(adjustment);

  ProjectLayerRecord effects = pixelRecord(projectID(6), QStringLiteral("Effects"));
  LayerEffects fx;
  fx.colorOverlay = ColorOverlayEffect{};
  effects.effects = fx;
  effects.maskSourceID = projectID(2);
  m.layers.append(effects);

  ProjectLayerRecord gif = pixelRecord(projectID(7), QStringLiteral("Animation"));
  ProjectGIFRecord record;
  record.sourceFile = uuidText(gif.id) + QStringLiteral(".gif");
  record.selectedFrameIndex = 2;
  record.framePixels = {{2, uuidText(gif.id) + QStringLiteral(".frame-2.png")}};
  record.deletedFrameIndices = {1};
  record.frameOrder = std::vector<GIFFrameReference>{{0, 0}, {2, 2}};
  ProjectGIFTimingRecord timing;
  timing.mode = GIFDelayMode::uniform;
  timing.uniformDelay = 0.5;
  timing.frameDelays = {{2, 0.25}};
  record.timing = timing;
  gif.gif = record;
  m.layers.append(gif);

  m.guides = std::vector<CanvasGuide>{{projectID(50), CanvasGuide::Axis::horizontal, 1.5},
                                      {projectID(51), CanvasGuide::Axis::vertical, -3}};
  return m;
}

} // namespace velmora::test
