// LayerStackController: grouping, moving, aligning and distributing the layers of a session.
#pragma once

#include "model/layers/LayerAlignment.h"
#include "model/layers/LayerArrangement.h"
#include "model/layers/LayerDistribution.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class SessionCore;

/// The commands that rearrange the layer stack: folders, moves between
/// folders, alignment and distribution. Holds no state. Main thread only.
class LayerStackController : public QObject {
  Q_OBJECT

public:
  LayerStackController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                       CanvasFeedback& feedback, QObject* parent = nullptr);

  /// "Group Layers": the selected layers go into a new folder, which becomes
  /// active; refused with a message when the folder would pass a project
  /// limit.
  void groupLayers();
  /// "Ungroup Layers": dissolves the active folder; its members become the
  /// selection.
  void ungroupLayers();
  bool canUngroupLayers() const;
  /// Whether `layerID` may move into folder `targetParent` (none: the top level).
  bool canMoveLayer(const QUuid& layerID, const std::optional<QUuid>& targetParent) const;
  /// "Move Layer": moves the layer into `targetParent` directly above
  /// `anchor`, or to the top (bottom with `atBottom`) of its new siblings, and
  /// activates it. False when refused.
  bool moveLayer(const QUuid& layerID, const std::optional<QUuid>& targetParent,
                 const std::optional<QUuid>& anchor, bool atBottom);
  /// Moves the active layer directly above its folder.
  void moveOutOfFolder();

  bool canArrangeLayers() const;
  void alignLayers(LayerAlignment alignment);
  void distributeLayers(LayerDistribution distribution);
  /// The blocks the selected layers move in; empty without a document, with
  /// an open transform or when the edit guard fails.
  QList<ArrangeUnit> arrangeUnits() const;
  /// Moves each unit by its offset, rounded to whole pixels, as one step
  /// named `undoName`; nothing when no unit moves, with an open transform or
  /// when the edit guard fails.
  void moveArrangeUnits(const QList<ArrangeUnit>& units, const QList<QPointF>& offsets,
                        const QString& undoName);

private:
  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
};

} // namespace velmora
