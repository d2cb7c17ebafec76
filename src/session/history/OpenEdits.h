// OpenEdits: the edits in progress that a command settles or checks before it acts.
#pragma once

#include "model/transform/TransformEdit.h"

#include <QRectF>

#include <optional>

namespace velmora {

/// The running interactions of a session (free transform, opacity drag,
/// text draft, strokes, gradient, effect selection…), each owned by its
/// feature, as the commands of other features must settle or respect them.
class OpenEdits {
public:
  /// The running free transform.
  virtual const std::optional<TransformEdit>& transformEdit() const = 0;
  /// Ends an open free transform as an undo step of its own.
  virtual void commitTransform() = 0;
  /// Closes an open opacity drag.
  virtual void endOpacityEdit() = 0;
  /// Withdraws a blend-mode preview.
  virtual void clearBlendPreview() = 0;
  /// Ends the crop rectangle being edited.
  virtual void clearCropRect() = 0;
  virtual bool hasCropRect() const = 0;
  /// Starts editing `rect` as the crop rectangle with a free aspect ratio.
  virtual void startCrop(const QRectF& rect) = 0;
  /// Drops the lasso or marquee outline being drawn.
  virtual void clearLassoDraft() = 0;
  /// Drops the shape being dragged out.
  virtual void cancelShapeDraft() = 0;
  /// Empties the snap lines shown during a drag.
  virtual void clearSnapGuides() = 0;
  /// Makes the move tool current, as a transform opened by a command needs.
  virtual void chooseMoveTool() = 0;
  virtual bool hasTextDraft() const = 0;
  /// Commits the open text draft; false when it cannot be committed.
  virtual bool commitTextDraft() = 0;
  /// A paint, smudge or liquify stroke runs.
  virtual bool isStrokeRunning() const = 0;
  /// A paint stroke (not a warp stroke) runs.
  virtual bool isBrushStrokeRunning() const = 0;
  /// The Levels edit is open.
  virtual bool isLevelsOpen() const = 0;
  /// A gradient is being placed.
  virtual bool hasGradient() const = 0;
  /// Refreshes a pending gradient after a change of its paint settings.
  virtual void updateGradientPreview() = 0;
  /// Commits a pending gradient on a later turn of the event loop.
  virtual void commitGradientLater() = 0;
  /// Drops the gradient being placed.
  virtual void cancelGradient() = 0;
  /// Deselects the effect row of the layers panel.
  virtual void clearEffectSelection() = 0;
  /// An import runs.
  virtual bool isImporting() const = 0;
  /// Ends the inline renaming of a layer.
  virtual void endLayerRenaming() = 0;
  /// Forgets every layer's shown GIF frame (the document is being replaced).
  virtual void resetGIFTimelines() = 0;

protected:
  ~OpenEdits() = default;
};

} // namespace velmora
