// TransformController: the free transform, guides being dragged and the crop of a session.
#pragma once

#include "model/transform/LayerTransform.h"
#include "model/transform/TransformEdit.h"
#include "platform/PixelImage.h"
#include "session/view/GuideDrag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class AdjustmentEditController;
class CanvasFeedback;
class EffectsPreviewCache;
class LayerChoice;
class LayerCommandsController;
class OpenEdits;
class PaintController;
class PixelCommitController;
class SessionCore;
struct ImageLayer;

/// A layer's pixels warped onto its quad for the canvas (at most 2048 pixels
/// on the longer side), the layer's enabled mask aligned with them (null
/// when none) and the placement both are drawn at.
struct DistortPreview {
  PixelImage image;
  PixelImage mask;
  LayerTransform placement;
};
class LayerList;

/// The effects image of a layer warped onto its distorted quad, valid
/// while the quad and the effects image object are those it was made for.
struct DistortEffectsCache {
  std::array<QPointF, 4> corners;
  PixelImage image;
  /// Absent when warping failed.
  std::optional<PixelImage> result;
  LayerTransform placement;
};

/// The last distort preview of a layer, valid while its quad, its placement
/// under the edit, its image object and its mask image object are those it
/// was made for.
struct DistortPreviewCache {
  std::array<QPointF, 4> corners;
  LayerTransform draft;
  PixelImage image;
  /// The enabled mask's image; null without an enabled mask.
  PixelImage mask;
  /// Absent when warping failed.
  std::optional<DistortPreview> result;
};

/// The last preview of a mask being distorted, valid while its corners,
/// draft, mask image object and layer placement are those it was made for.
struct MaskDistortPreviewCache {
  std::array<QPointF, 4> corners;
  LayerTransform draft;
  PixelImage mask;
  LayerTransform layer;
  /// Absent when making it failed.
  std::optional<PixelImage> result;
};

/// The running free transform with its targets and commit, the flips that
/// act on the same targets, the guide drag, the snap lines of a drag and the
/// crop rectangle. Main thread only.
class TransformController : public QObject {
  Q_OBJECT

public:
  TransformController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                      CanvasFeedback& feedback, PixelCommitController& pixels,
                      LayerCommandsController& layerCommands,
                      const AdjustmentEditController& adjustments,
                      EffectsPreviewCache& effectsPreviews, const PaintController& paint,
                      QObject* parent = nullptr);

  /// The running free transform. Notifies on every assignment.
  const std::optional<TransformEdit>& transformEdit() const { return transformEdit_; }
  void setTransformEdit(std::optional<TransformEdit> edit);
  /// The guide being dragged.
  const std::optional<GuideDrag>& guideDrag() const { return guideDrag_; }
  void setGuideDrag(std::optional<GuideDrag> drag);
  /// The crop rectangle being edited.
  const std::optional<QRectF>& cropRect() const { return cropRect_; }
  void setCropRect(std::optional<QRectF> rect);
  /// Chosen crop aspect ratio.
  const QString& cropRatioChoice() const { return cropRatioChoice_; }
  void setCropRatioChoice(QString value);
  /// Message of a failed crop, shown in an alert.
  const std::optional<QString>& cropError() const { return cropError_; }
  void setCropError(std::optional<QString> value);

  /// Snap lines shown during the current drag, in document pixels.
  struct SnapLines {
    QList<double> xs;
    QList<double> ys;
  };
  SnapLines snapGuides;
  /// Layers duplicated by an Alt-drag of the running transform, with the
  /// layer selection and the active layer from before the copy. The
  /// duplication's edit group stays open until the commit or the cancel
  /// closes it.
  struct TransformDuplicate {
    QList<QUuid> copies;
    QSet<QUuid> selectionBefore;
    std::optional<QUuid> activeBefore;
  };
  std::optional<TransformDuplicate> transformDuplicate;
  /// Cached distort previews and effect renders of distorted layers, by layer.
  QHash<QUuid, std::shared_ptr<DistortPreviewCache>> distortPreviewCache;
  QHash<QUuid, std::shared_ptr<DistortEffectsCache>> distortEffectsCache;
  /// Cached preview of a mask being distorted.
  std::shared_ptr<MaskDistortPreviewCache> maskDistortPreviewCache;
  /// Shape layers re-rendered at the size of a running transform.
  QHash<QUuid, std::pair<QSizeF, PixelImage>> shapeTransformPreviewCache;

  /// Ends an open free transform as an undo step of its own ("Transform
  /// Layer", or "Transform Layers" for a group) and clears `transformEdit`;
  /// an open Option-drag duplication (`transformDuplicate`) is cleared and
  /// its edit group closed with it, so both make one step. Also clears the
  /// snap lines, withdraws the blend-mode preview and ends an open opacity
  /// drag. Never refuses; with nothing open it changes no document.
  void commitTransform();
  /// The placement to draw `layer`'s mask with now; absent for a layer
  /// without a mask or a mask drawn over the layer's displayed placement.
  /// Follows a running transform of the layer or its group (a linked mask
  /// moves along, an unlinked one stays), shows a mask edit's draft, and
  /// keeps the mask where it is stored while a filter preview is shown.
  std::optional<LayerTransform> displayedMaskPlacement(const ImageLayer& layer) const;
  /// The mask being distorted, aligned with the layer's pixel grid (at most
  /// 2048 pixels on its longer side); absent unless the running edit
  /// distorts this layer's enabled mask, or when it cannot be made. The last
  /// result is reused while its inputs are unchanged.
  std::optional<PixelImage> maskDistortPreview(const ImageLayer& layer);

  /// The selected pixels of the active layer can be lifted: it may be
  /// painted on (one visible layer selected, no transform open, the edit
  /// guard holds), the layer (not its mask) is edited, it has pixels, and
  /// the document has a selection with area.
  bool canTransformSelection() const;
  /// "Transform Selection": lifts the selected pixels of the active layer
  /// into a layer "Floating Selection" just above it and opens a free
  /// transform of it with the move tool, inside an edit group of that name
  /// that the commit or the cancel closes. False, changing nothing, when
  /// nothing can be lifted; a failure to render goes into `brushError`.
  bool transformSelection();

  // ---- Opening, moving and ending a transform ----
  /// Clears the crop rectangle, then opens a transform of the targets (group
  /// mode) or of the active layer or its own unlinked selected mask, with
  /// the move tool; nothing opens when one is open already or
  /// `canBeginTransform` refuses. A `persistent` edit stays open when a drag
  /// ends.
  void beginTransform(bool persistent);
  /// Replaces the open edit's draft by `draft` when it is a valid placement.
  void setTransformDraft(const LayerTransform& draft);
  /// Moves the open edit's draft (and its distort corners) by (dx, dy). With
  /// no transform open it opens one, moves it and commits it as one step.
  void nudgeTransform(double dx, double dy);
  /// The Alt-drag copy: commits an open transform, copies the selected
  /// layers (a selected folder with what is inside it) inside a "Duplicate
  /// Layer(s)" group left open, and opens a transform of the copies that the
  /// commit or the cancel ends, closing the group.
  void duplicateLayers();
  /// Drops the open edit: the draft is forgotten, Alt-drag copies are
  /// removed and lifted pixels put back, leaving no undo step.
  void cancelTransform();

  /// The placement the open edit gives layer `layerID`: the draft for the
  /// edited layer, a group member's original carried by the box; none for a
  /// mask edit, another layer or with no edit open.
  std::optional<LayerTransform> draftTransform(const QUuid& layerID) const;
  /// The size the move tool's Scale calls 100 %: an open group's box, the
  /// targets' bounds, lifted pixels' size or the active layer's pixel size;
  /// none for a mask transform or when there is nothing to size.
  std::optional<QSizeF> transformReferenceSize() const;
  /// The open edit moves a mask; with none open, the active layer's own
  /// unlinked mask is selected.
  bool isMaskTransform() const;

  // ---- Distortion ----
  /// Puts the open edit into four-corner distortion from its draft's turned
  /// corners and makes it persistent; nothing when it distorts already or
  /// its draft is not a valid placement.
  void beginDistort();
  /// Takes `quad` as the open distortion's corners when it is a valid quad;
  /// an invalid one leaves the last valid corners.
  void setDistortCorners(const std::array<QPointF, 4>& quad);
  /// The placement and quad of layer `layerID` under the open distortion;
  /// none without one, for a mask edit, a layer that is not distorted or a
  /// group member whose own quad is not valid.
  std::optional<std::pair<LayerTransform, std::array<QPointF, 4>>>
  distortPlacement(const QUuid& layerID) const;
  /// The layer's pixels and enabled mask warped onto its quad for the
  /// canvas; none when the layer is not distorted or warping failed. The
  /// last result per layer is reused while its inputs are the same objects.
  std::optional<DistortPreview> distortPreview(const ImageLayer& layer);
  /// The layer's effects preview (the layer with its effects) warped onto
  /// its quad under the open distortion, and where it is drawn: what the
  /// commit shows until the effects of the warped pixels are rendered.
  /// None when the layer is not distorted, has no finished preview, or
  /// warping failed.
  std::optional<std::pair<PixelImage, LayerTransform>>
  distortEffectsPreview(const ImageLayer& layer);

  // ---- The canvas ----
  /// "Rotate Canvas 90° Clockwise" / "… Counterclockwise": commits an open
  /// transform and clears the crop rectangle, then turns the document a
  /// quarter turn as one step and fits the view; nothing while an edit
  /// blocks document commands.
  void rotateCanvas90(bool clockwise);

  /// More than one layer is selected, or one is and the active layer is a folder.
  bool hasTransformTargets() const;
  /// With transform targets, the effectively visible non-folder layers with
  /// pixels that are selected or lie inside a selected folder (among their
  /// first 63 ancestors), in array order; otherwise empty.
  LayerList transformTargets() const;
  /// The unturned box around the turned rectangles of the transform targets
  /// (each side at least 1), absent without targets.
  std::optional<LayerTransform> transformTargetBounds() const;
  /// No transform is open, the edit guard holds, and there are transform
  /// targets or an effectively visible active pixel layer.
  bool canBeginTransform() const;
  /// The box the transform handles frame for `layer`: the open edit's draft
  /// when the edit is of this layer; for the active layer with no edit open,
  /// the targets' bounds when there are transform targets, and its mask's
  /// placement when the mask is selected and unlinked (or the open edit
  /// moves the mask); otherwise the layer's own transform.
  LayerTransform transformBox(const ImageLayer& layer) const;
  /// The document's guides (none without a document) with the guide drag
  /// applied: the dragged guide at its live position, a new one at the end.
  QList<CanvasGuide> displayedGuides() const;

  /// "Flip Horizontal" / "Flip Vertical" of the transform targets about their
  /// common centre, or of the active layer about its own.
  void flipLayers(bool horizontal);
  /// "Flip Canvas Horizontal" / "Flip Canvas Vertical": every layer, mask
  /// placement, the selection and the guides about the canvas centre.
  void flipCanvas(bool horizontal);

signals:
  void transformEditChanged();
  void guideDragChanged();
  void cropRectChanged();
  void cropRatioChoiceChanged();
  void cropErrorChanged();

private:
  /// Applies the transform `edit`, already taken out of `transformEdit`.
  void commitTransformEdit(const TransformEdit& edit);
  /// "Transform Layer Mask" or "Distort Layer Mask" of a mask edit.
  void commitMaskTransform(const TransformEdit& edit);
  /// Lifted pixels laid back into their layer, closing the "Transform
  /// Selection" group; on failure the document before the lift returns.
  void commitFloatingTransform(const TransformEdit& edit);
  /// "Distort" or "Distort Layers": each target's pixels warped onto its quad.
  void commitDistort(const TransformEdit& edit);
  /// The layer's finished effects preview warped onto the quad its padded
  /// placement takes within `quad`, reusing the last warp of the same image
  /// and corners; absent without a preview or when warping fails.
  std::optional<std::pair<PixelImage, LayerTransform>>
  distortedEffects(const QUuid& layerID, const LayerTransform& placement,
                   const std::array<QPointF, 4>& quad, double& inset);
  /// Removes the Alt-drag copies with what is inside them, restores the
  /// selection from before and closes the duplication's group.
  void dropDuplicates();
  /// One layer of a distort commit; throws, leaving the layer unchanged.
  void distortLayer(const QUuid& layerID, const LayerTransform& placement,
                    const std::array<QPointF, 4>& quad);

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  PixelCommitController& pixels_;
  LayerCommandsController& layerCommands_;
  const AdjustmentEditController& adjustments_;
  EffectsPreviewCache& effectsPreviews_;
  const PaintController& paint_;
  std::optional<TransformEdit> transformEdit_;
  std::optional<GuideDrag> guideDrag_;
  std::optional<QRectF> cropRect_;
  QString cropRatioChoice_ = QStringLiteral("Free");
  std::optional<QString> cropError_;
};

} // namespace velmora
