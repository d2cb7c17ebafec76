// MergeController: merging layers into one pixel layer.
#pragma once

#include "render/composite/CompositeDisplay.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class SessionCore;

/// What a merge takes part in and where its result goes.
struct MergePlan {
  /// The layers composited, in layer-list order.
  QList<QUuid> ids;
  /// The layers taken out of the document.
  QSet<QUuid> removed;
  /// The merged layer's name.
  QString name;
  /// The folder that will hold the merged layer; none: the top level.
  std::optional<QUuid> parent;
  /// The layer whose place the merged layer takes.
  QUuid anchor;
  /// The localized title and undo name: "Merge Layers", "Merge Group" or "Merge Down".
  QString action;

  friend bool operator==(const MergePlan&, const MergePlan&) = default;
};

/// "Merge Layers" (several layers selected), "Merge Group" (a folder active)
/// and "Merge Down" (an ordinary layer onto the nearest sibling below).
/// Holds no state but its two slots. Main thread only.
class MergeController : public QObject {
  Q_OBJECT

public:
  MergeController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                  CanvasFeedback& feedback, QObject* parent = nullptr);

  /// The merge the selection asks for, worked out afresh; none while a free
  /// transform is open, the edit guard fails, without a document or active
  /// layer, or when nothing can be merged.
  std::optional<MergePlan> mergePlan() const;
  /// The plan's action, or "Merge Down" without a plan.
  QString mergeCommandTitle() const;
  /// Commits an open free transform (a step of its own), then replaces the
  /// planned layers by one pixel layer showing what they showed, trimmed to
  /// its visible pixels and deep when a merged layer is, in one step named
  /// after the plan's action. Layers that took their mask from a merged
  /// layer take it from the new one. Silent without a plan. When the picture
  /// cannot be made whole (a bitmap, a buffer or a kernel fails) it changes
  /// nothing and reports the render error ("The canvas could not be
  /// rendered. Try a smaller canvas.") as the session's command error, with
  /// a beep; it beeps and changes nothing when the new layer list is not a
  /// sound tree.
  void mergeLayers();

  /// The system beep; empty: silent.
  std::function<void()> beep;
  /// The display state the merge composite honours; empty: the document as stored.
  std::function<CompositeDisplay()> display;

private:
  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
};

} // namespace velmora
