// TransformEdit: a free transform of layers, a mask or lifted pixels in progress.
#pragma once

#include "model/transform/FloatingTransform.h"
#include "model/transform/LayerTransform.h"

#include <QHash>
#include <QPointF>
#include <QUuid>

#include <array>
#include <optional>

namespace velmora {

/// Several layers transformed together. Each member is drawn at its entry in
/// `originals` carried by LayerTransform::relativeAffine from `box` to the
/// edit's current draft; a layer without an entry does not move.
struct TransformGroup {
  /// The common bounds of the members when the edit began (its first draft).
  LayerTransform box;
  QHash<QUuid, LayerTransform> originals;
};

/// The session holds one while a free transform is open.
struct TransformEdit {
  /// The active layer when the edit began.
  QUuid layerID{};
  /// The placement being edited: the layer's transform, the mask's placement
  /// or a group's common box.
  LayerTransform draft{};
  /// Opened by the explicit transform command: stays open until committed or
  /// cancelled. Otherwise the end of a pointer drag commits it.
  bool persistent = false;
  std::optional<FloatingTransform> floating{};
  /// The distort quad while distorting, in document coordinates.
  std::optional<std::array<QPointF, 4>> corners{};
  /// Moves the active layer's own unlinked mask instead of the layer.
  bool mask = false;
  std::optional<TransformGroup> group{};
  /// Opened by typing into the option bar's transform fields.
  bool fromFields = false;
};

} // namespace velmora
