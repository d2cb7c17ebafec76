// MaskController: the layer mask commands and the live-mask and clipping links of a session.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class ProjectBusy;
class SessionCore;
struct ImageLayer;
class LayerList;

/// Adding, enabling, deleting, copying and linking layer masks, choosing the
/// mask as edit target, and making and breaking the mask-source links of live
/// masks and clipping masks. Each document change is one named undo step;
/// refused commands change nothing and report nothing, and refused predicates
/// answer false. Only a mask made from the selection can fail once its checks
/// pass; it reports through the session's `brushError`. Holds no state of its
/// own. Main thread only.
class MaskController : public QObject {
  Q_OBJECT

public:
  MaskController(SessionCore& core, LayerChoice& layers, OpenEdits& opens, ProjectBusy& busy,
                 CanvasFeedback& feedback, QObject* parent = nullptr);

  // ---- Layer masks ----
  /// No free transform, the edit guard passes, one layer selected and active.
  bool canEditLayerMask() const;
  /// The layer's pixels (`mask` false) or its mask become the edit target:
  /// activates the layer and selects its mask when it has one. Does nothing
  /// while the project is busy, an import or a brush stroke runs.
  void setMaskSelected(const QUuid& layerID, bool mask);
  /// Shows the layer's mask alone, or stops showing it when it already is.
  void toggleMaskAlone(const QUuid& layerID);
  /// Gives the active layer a mask from the selection ("Reveal Selection" /
  /// "Hide Selection") and removes the selection in the same step; without a
  /// selection, a uniform mask instead. A layer with a mask keeps it.
  void maskFromSelection(bool reveal);
  /// "Add Reveal-All Mask" / "Add Hide-All Mask" on the active layer.
  void addSolidMask(bool reveal);
  /// "Disable Layer Mask" / "Enable Layer Mask" of the active layer's mask.
  void toggleMaskEnabled();
  /// "Delete Layer Mask" of the active layer; the pixels become the target.
  void deleteLayerMask();
  bool canCopyMask(const QUuid& sourceID, const QUuid& targetID) const;
  /// "Copy Layer Mask" / "Replace Layer Mask": the source's mask at its
  /// place on the canvas goes to the target, which becomes active with its
  /// mask selected.
  void copyMask(const QUuid& sourceID, const QUuid& targetID);
  /// "Unlink Layer Mask" / "Link Layer Mask"; the placement stays.
  void toggleMaskLink(const QUuid& layerID);

  // ---- Live masks and clipping masks ----
  /// The link of `targetID` to `sourceID` may be made: both exist, differ,
  /// the target is no folder, the source no folder or adjustment, and the
  /// links stay valid.
  bool canSetMaskSource(const QUuid& sourceID, const QUuid& targetID) const;
  /// Links the target to the source ("Create Clipping Mask"); true when the
  /// link is in place afterwards.
  bool setMaskSource(const QUuid& sourceID, const QUuid& targetID);
  /// "Release Clipping Mask" of the layer and of the siblings above it that
  /// share its source without a break.
  void releaseClippingMask(const QUuid& layerID);
  bool canToggleClipping(const QUuid& layerID) const;
  /// Releases a clipped layer, or clips an unclipped one to its clipping base.
  void toggleClipping(const QUuid& layerID);
  /// The selected layers and the active layer.
  QSet<QUuid> clippingTargetIDs() const;
  /// There are clipping targets and every one has a source.
  bool selectionIsClipped() const;
  /// "Release Clipping Mask" or "Create Clipping Mask", localized.
  QString clippingCommandTitle() const;
  bool canToggleClippingMask() const;
  /// The document's layers with every unclipped target clipped to its base,
  /// or none when a target has no base or the links would be invalid.
  std::optional<LayerList> plannedClippedLayers() const;
  /// Releases the clipped selection, or clips the targets as planned.
  void setClipping();

private:
  bool clippingGuard() const;
  /// The layer's clipping base: the sibling just beneath it, or that
  /// sibling's source when it has one; none for the lowest sibling or a
  /// folder beneath.
  std::optional<QUuid> clippingBase(const QUuid& layerID) const;
  /// The layer and the siblings above it whose source is the layer's own.
  QSet<QUuid> releasedRun(const LayerList& layers, const QUuid& layerID) const;
  /// One mask step: ends an opacity drag, opens `name`, changes the layer
  /// in place, updates the edit target, closes. Takes the id by value:
  /// callers pass a layer's own id, and ending the drag may replace the
  /// document that layer lives in.
  template <typename Change>
  void editLayer(QUuid layerID, const QString& name, Change&& change,
                 std::optional<bool> maskSelected);

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  ProjectBusy& busy_;
  CanvasFeedback& feedback_;
};

} // namespace velmora
