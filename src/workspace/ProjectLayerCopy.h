// ProjectLayerCopy: layers of one project, with their folders' members, copied into another.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "model/project/ProjectSnapshot.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class EditorSession;

/// One copy of layers from a source project into a target session, in the
/// stages its callers run between their own guards: `prepare` gathers the
/// layers and checks the target's budgets, `renderMaskSources` bakes the
/// layers whose live-mask source stays behind, `place` gives the copies new
/// ids and positions, and `commit` inserts them as one undo step named "Copy
/// Layers from Project". Each layer takes its pixels (16-bit and floating
/// point included) and its animation from the source snapshot, everything
/// else from the source document. Main thread only, except the bake, which
/// runs on the global pool.
class ProjectLayerCopy {
public:
  /// The copies as they go into the target.
  struct Placed {
    /// The rebuilt layers, in source order, to append to the target.
    LayerList layers;
    /// The size of the document made for a target without one.
    QSizeF canvasSize;
    /// The copy of the first requested layer.
    std::optional<QUuid> activeLayerID;
    /// The copies of the requested layers (not of members that came along).
    QSet<QUuid> selectedLayerIDs;
  };

  /// The layers `layerIDs` of `source` with all their members, in document
  /// order, assets and animations from `snapshot`; ids that name no layer are
  /// ignored. None, with the message in `target`'s import error, when the
  /// target's document and the copies would exceed the document pixel budget
  /// (equal is allowed; masks and frames not counted) or the animation
  /// memory.
  static std::shared_ptr<ProjectLayerCopy> prepare(CanvasDocument source, ProjectSnapshot snapshot,
                                                   const QList<QUuid>& layerIDs,
                                                   EditorSession& target);

  /// The requested ids, the first one leading.
  const QList<QUuid>& requestedIDs() const { return requested_; }
  /// The gathered layers, in source document order.
  const LayerList& layers() const { return layers_; }

  /// Drops the live-mask link of each layer whose source is not copied: an
  /// adjustment or filter layer is simply unlinked; any other layer is baked
  /// off the main thread, one at a time, into the 8-bit pixels it shows
  /// through its source (an animated one becomes still, with the mask the
  /// snapshot stores for it). `done` runs on the main thread, in `context`'s
  /// thread, with the message of a failed bake or none; it does not run when
  /// `context` is gone.
  static void renderMaskSources(std::shared_ptr<ProjectLayerCopy> copy, QObject* context,
                                std::function<void(std::optional<QString> error)> done);

  /// New ids and positions for a target whose document is `target` (none:
  /// the target has no document yet) and the anchor's destination `point`
  /// (none: the centre of the target).
  Placed place(const std::optional<CanvasDocument>& target, std::optional<QPointF> point) const;

  /// Inserts `placed` into `target` as one undo step named "Copy Layers from
  /// Project", first making a document of `placed.canvasSize` at 72 pixels
  /// per inch without layers when the target has none (its history then
  /// starts there without a step). The copies are appended at the end of the
  /// layers; the copy of the first requested layer becomes active and the
  /// copies of the requested layers selected. The target must not be busy.
  static void commit(EditorSession& target, const Placed& placed);

private:
  ProjectLayerCopy() = default;
  /// Bakes the layers from `index` on, each on the pool after the last.
  static void bakeFrom(std::shared_ptr<ProjectLayerCopy> copy, qsizetype index,
                       QPointer<QObject> context,
                       std::function<void(std::optional<QString> error)> done);

  CanvasDocument source_;
  ProjectSnapshot snapshot_;
  QList<QUuid> requested_;
  QSet<QUuid> copied_;
  LayerList layers_;
};

} // namespace velmora
