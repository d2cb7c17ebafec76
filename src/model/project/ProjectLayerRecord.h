// ProjectLayerRecord: one layer as the project manifest lists it.
#pragma once

#include "model/adjustments/LayerAdjustment.h"
#include "model/effects/LayerEffects.h"
#include "model/layers/LayerBlendMode.h"
#include "model/project/ProjectGIFRecord.h"
#include "model/shapes/LayerShapeStyle.h"
#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;

/// The stored fields of a layer; optional fields are absent from the manifest
/// when unset. A record made from a layer (the constructor below) is the light
/// form the hierarchy checks and the layers list work on: it names the image
/// files the layer would be stored in but carries no shape, text or effects.
struct ProjectLayerRecord {
  QUuid id;
  QString name;
  bool isVisible = true;
  LayerTransform transform;
  /// File name inside the package's images folder; absent for layers without pixels.
  std::optional<QString> imageFile;
  std::optional<QUuid> parentID;
  std::optional<bool> isGroup;
  /// Absent means 1.
  std::optional<double> opacity;
  std::optional<LayerBlendMode> blendMode;
  std::optional<QString> maskFile;
  std::optional<bool> maskEnabled;
  std::optional<QUuid> maskSourceID;
  std::optional<LayerAdjustment> adjustment;
  std::optional<LayerTransform> maskPlacement;
  std::optional<bool> maskLinked;
  std::optional<LayerShapeStyle> shape;
  std::optional<LayerEffects> effects;
  std::optional<LayerTextStyle> text;
  std::optional<ProjectGIFRecord> gif;

  ProjectLayerRecord() = default;
  /// The light record of `layer`: id, name, visibility, transform, parent,
  /// folder flag, opacity, blend mode, mask source and adjustment copied; the
  /// image file "<ID>.exr" for a floating-point deep image, else "<ID>.png"
  /// (none without pixels); with a mask "<ID>.mask.png" and its flags and
  /// placement. ID is the upper-case 8-4-4-4-12 form of the layer id.
  explicit ProjectLayerRecord(const ImageLayer& layer);

  /// The full record a project save writes for `layer`: the light record
  /// with the layer's effects, its text style while the text is editable,
  /// its shape style while the layer shows the image the shape rendered, and
  /// its animation ("<ID>.gif" and the edited frames' files). A save that
  /// shows another frame of an animated layer changes only the selected
  /// frame's index.
  static ProjectLayerRecord saved(const ImageLayer& layer);

  bool isFolder() const { return isGroup.value_or(false); }

  /// The stored form: keys named after the fields, absent optionals left out,
  /// identifiers as upper-case text, the blend mode as its title.
  QJsonObject toJson() const;
  /// Requires "id", "name", "isVisible" and "transform"; an absent or null
  /// optional key reads as absent and unknown keys are ignored. Throws
  /// DecodingError for a missing key, a value of the wrong type or an
  /// unknown blend-mode title.
  static ProjectLayerRecord fromJson(const QJsonObject& object);

  /// This record's opacity times that of each ancestor found in
  /// `recordsByID`, at most 64 levels up; a missing ancestor ends the walk and
  /// an absent opacity counts as 1.
  double effectiveOpacity(const QHash<QUuid, ProjectLayerRecord>& recordsByID) const;

  friend bool operator==(const ProjectLayerRecord&, const ProjectLayerRecord&) = default;
};

} // namespace velmora
