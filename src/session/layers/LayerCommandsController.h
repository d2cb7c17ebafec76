// LayerCommandsController: adding, deleting, renaming, showing, hiding and reordering the layers
// of a session.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/layers/LayerList.h"
#include "model/pixels/ImportedImage.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class ProjectSnapshotController;
class SessionCore;
struct ProjectSnapshot;

/// The layer commands of the layers panel and the Layer menu, and Split
/// Channels. Each change of the document is one named undo step; a refused
/// call changes nothing and reports nothing. A command that opens a step
/// first closes a running opacity drag, so the drag keeps its own step.
/// Deleting a layer that other layers take their live mask from asks the user
/// first. Main thread only.
class LayerCommandsController : public QObject {
  Q_OBJECT

public:
  LayerCommandsController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                          CanvasFeedback& feedback, BusyStateController& busy,
                          const ProjectSnapshotController& snapshots, QObject* parent = nullptr);

  /// "New Blank Layer": a layer without pixels the size of the canvas,
  /// named "Layer n" (the smallest n no layer uses), directly above the
  /// active layer, or above the last member of an active folder, inside it;
  /// at the top without an active layer. It becomes active and selected alone.
  void addBlankLayer();
  /// "Delete Layer" of `layerID` (and its members, for a folder).
  void deleteLayer(const QUuid& layerID);
  /// "Delete Layers" of the selected layers; with fewer than two selected,
  /// deletes the active layer.
  void deleteSelectedLayers();
  /// "Rename Layer" to `name` without surrounding blanks and newlines. Needs
  /// only that no project operation or import runs.
  void renameLayer(const QUuid& layerID, const QString& name);
  /// "Hide Layer" / "Show Layer" of one layer.
  void toggleLayerVisibility(const QUuid& layerID);
  /// Shows or hides the selected layers and the active one together: they all
  /// take the opposite of the active layer's visibility.
  void toggleSelectedLayersVisibility();
  /// "Show Layer", "Hide Layer", "Show Layers" or "Hide Layers": Show when the
  /// active layer is hidden, plural with two or more selected layers.
  QString visibilityToggleTitle() const;
  /// Starts a drag across the layers' eye buttons: opens a step that stays
  /// open, flips the layer's visibility and returns the new value, which the
  /// caller applies to every row crossed with `setLayerVisibility` before it
  /// closes the step with the session's `endEdit`. None when refused; then
  /// nothing is open and `endEdit` must not follow.
  std::optional<bool> beginVisibilitySweep(const QUuid& layerID);
  /// Shows or hides one layer inside the open step; without an open step it
  /// records a step of its own. Nothing when the value is already set.
  void setLayerVisibility(const QUuid& layerID, bool visible);
  /// Whether the active layer can move `step` places (+1 up, −1 down) among
  /// its siblings.
  bool canReorderLayers(int step) const;
  /// "Reorder Layers": swaps the active layer's entry with that of the
  /// sibling `step` places away; a folder's members keep their places.
  void reorderLayers(int step);

  /// Pastes copies of the layers `layerIDs` of the document (folders with
  /// their members, masks, effects and animations) as one step named
  /// `undoName`. A copy lands directly above the layer it copies, in the
  /// same folder; several copies gather in one run directly above the
  /// topmost copied layer as the layers panel shows it, in the order of the
  /// layers they copy. Links follow the copies: a copied folder holds the
  /// copies of its members, a live-mask source copied along is the copy's
  /// source. Each listed layer's copy is named with " copy" after its name
  /// (its members keep theirs), shows what the layer shows (an animated
  /// layer's current frame), and folded folders are folded in the copy. The
  /// copy of the active layer (else of the first listed layer) becomes
  /// active and every copy selected. Ids that name no layer, and layers
  /// inside another listed one, are not copied on their own; a layer whose
  /// copies would pass 10,000 layers or the animation memory is skipped. False, changing nothing,
  /// when none is left, the edit guard or an open free transform refuses.
  bool pasteLayers(const QList<QUuid>& layerIDs, const QString& undoName);
  /// What a copy of a layer shows: an animated layer's current frame as its
  /// pixels; installed by the session (none: the layer as it is).
  std::function<ImageLayer(const ImageLayer&)> shownPixels;

  /// "Layer n" with the smallest n ≥ 1 that no layer of `layers`, folders
  /// included, is named.
  static QString nextLayerName(const LayerList& layers);
  /// Inserts a new pixel layer made from pasted or copied pixels as one
  /// step named `undoName`: into the active folder, or the active layer's
  /// folder, directly above the active layer in the list (at the top
  /// without one); the selection is removed and the layer becomes active.
  /// Refused like the other commands.
  void insertPixelLayer(ImageLayer layer, const QString& undoName);

  // ---- Split Channels ----
  /// No free transform, the edit guard passes, the pixels (not the mask) of
  /// one active layer with pixels are the target, and it is neither a folder
  /// nor an adjustment or filter layer.
  bool canSplitChannels() const;
  /// "Split Channels": the active layer's place goes to a folder of its name
  /// holding four opaque grey layers "Red", "Green", "Blue" and "Alpha" (top
  /// first) made from its 8-bit pixels at its placement; Red becomes active.
  /// A picture that cannot be split reports through `brushError`; a result
  /// nested too deep changes nothing.
  void splitChannels();

  // ---- Deleting layers that supply live masks ----
  /// When layers outside the deleted set (the listed layers and their
  /// members) take their live mask from a layer in it, asks the user to bake
  /// and delete, cancel, or remove the links and delete, carries out the
  /// answer, and returns true. False when there are no such layers: the
  /// caller deletes at once.
  bool confirmDeleteMaskSources(const QList<QUuid>& layerIDs);
  /// Removes the listed layers as one "Delete Layers" step (one layer: as
  /// `removeLayer`). Does not consult the edit guard.
  void removeLayers(const QList<QUuid>& layerIDs, const QHash<QUuid, ImportedImage>& bakedImages);
  /// "Delete Layer": removes the layer and its members. Layers that took
  /// their live mask from a removed layer lose the link and, when
  /// `bakedImages` holds an image for them, show it in place of their pixels
  /// and animation. A removed active layer passes the activation to the layer
  /// that moves into its place. Does not consult the edit guard.
  void removeLayer(const QUuid& layerID, const QHash<QUuid, ImportedImage>& bakedImages);
  /// The task behind "Bake and Delete", started with the session marked
  /// busy: bakes each dependant of `snapshot` in order off the main thread
  /// (bakeDependantLayer), then, back on the main thread, removes `layerIDs`
  /// with the baked images. A failed bake removes nothing and reports through
  /// `brushError`. Either way the session is no longer busy afterwards. The
  /// future finishes once all of this is done.
  QFuture<void> bakeAndRemoveLayers(const QList<QUuid>& dependantIDs, ProjectSnapshot snapshot,
                                    const QList<QUuid>& layerIDs);

private:
  /// No free transform and the edit guard passes.
  bool canEdit() const;
  /// Carries out the user's answer to the live-mask question.
  void carryOutDeleteAnswer(int button, const QList<QUuid>& layerIDs);
  /// "Bake and Delete": bakes the dependants' masked appearance off the main
  /// thread while the session is busy, then removes the layers.
  void startBake(const QList<QUuid>& layerIDs);

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  BusyStateController& busy_;
  const ProjectSnapshotController& snapshots_;
};

} // namespace velmora
