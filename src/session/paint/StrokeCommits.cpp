// A finished stroke becomes its layer's new pixels or mask as one named undo step: at once for dab
// strokes, on the shared commit worker for rasters.
#include "session/paint/PaintController.h"

#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PixelCommitController.h"

namespace velmora {

// The order of the tests decides the name. An explicit name wins, which lets a warp stroke,
// committed as a clone, read "Smudge" instead of "Clone Stamp". The mask test comes before
// erasing, so erasing on a mask is still "Paint Mask".
QString PaintController::strokeEditName(const BrushStroke& stroke) {
  if (stroke.editName)
    return *stroke.editName;
  if (stroke.isMask)
    return localized("Paint Mask");
  if (stroke.settings.erasing)
    return localized("Erase");
  if (stroke.isBlur)
    return localized("Blur");
  if (stroke.clone)
    return localized("Clone Stamp");
  if (stroke.settings.healing)
    return localized("Spot Healing");
  return localized("Brush Stroke");
}

/// The mask a mask stroke's result makes: the old mask's flags, its own
/// placement when it had one or the result moved off the stroke's source
/// rectangle (carried along for an animated layer whose transform moved).
static LayerMask paintedMask(const ImageLayer& current, const BrushStroke& stroke,
                             const ImportedImage& asset, const LayerTransform& placement,
                             bool movedOff) {
  LayerMask mask;
  mask.asset = asset;
  if (!current.mask)
    return mask;
  mask.isEnabled = current.mask->isEnabled;
  mask.isLinked = current.mask->isLinked;
  // Without a placement of its own, a mask follows the layer's rectangle. That stays true only
  // while the result covers exactly the stroke's source rectangle; otherwise the placement has to
  // be written down.
  if (current.mask->placement || movedOff)
    mask.placement = placement;
  if (current.gifAnimation)
    mask.placement = mask.placementFollowingLayer(stroke.layer.transform, current.transform);
  return mask;
}

/// The layer's mask for a pixel result that moved off the stroke's source
/// rectangle: a mask following the layer is laid out anew over `bounds`,
/// revealing the new area.
static std::optional<LayerMask> rebasedMask(const ImageLayer& current, const BrushStroke& stroke,
                                            const QRect& bounds) {
  // A mask with its own placement does not depend on the layer's pixel rectangle, and equal bounds
  // leave nothing to move, so both return the mask as it is.
  if (!current.mask || current.mask->placement || bounds == stroke.sourceRect)
    return current.mask;
  BrushCommit::Input input;
  input.sourceRect = stroke.sourceRect;
  LayerMask mask = *current.mask;
  // The name is saved first because the rebased asset replaces the old one as a whole.
  const QString name = mask.asset.name;
  mask.asset = BrushCommit::rebaseMask(mask.asset, input, bounds);
  mask.asset.name = name;
  mask.asset.deep.reset();
  return mask;
}

// Renders and stores in one go on the calling thread. The layer is found again by id and compared
// with the one the stroke began on; if it is gone or changed, the stroke is dropped silently.
// Errors are not caught here but pass to the caller, as commitWarpStroke expects.
void PaintController::finishBrushStroke(const BrushStroke& stroke) {
  const BrushStroke::CommitResult result = stroke.commit();
  if (!result.placement.isValid() || !f_)
    return;
  const std::optional<CanvasDocument>& document = f_->core.document();
  if (!document)
    return;
  const qsizetype index = document->indexOfLayer(stroke.layer.id);
  if (index < 0)
    return;
  const ImageLayer& current = document->layers[index];
  if (!current.hasSameTransform(stroke.layer) ||
      !f_->pixels.isLayerUnchanged(current, stroke.layer))
    return;
  if (stroke.isMask) {
    // Built as a separate value before the edit, since `current` refers into the document that
    // editDocument changes.
    const LayerMask mask = paintedMask(current, stroke, result.asset, result.placement,
                                       result.bounds != stroke.sourceRect);
    f_->core.editDocument(strokeEditName(stroke),
                          [&](CanvasDocument& changed) { changed.layers.edit(index).mask = mask; });
    return;
  }
  // Starts from `current`, not from the stroke's layer, so that a name or opacity changed since
  // the stroke began is kept; isLayerUnchanged does not count those as changes.
  const ImageLayer committed = f_->pixels.commitLayerPixels(
      current, result.asset, result.placement, rebasedMask(current, stroke, result.bounds));
  f_->core.editDocument(strokeEditName(stroke),
                        [&](CanvasDocument& changed) { changed.layers.edit(index) = committed; });
}

// Works in three stages: copy what the render needs out of the stroke, render on the commit
// worker, then check the layer again and store the result back in this object's callback. The
// project stays busy from the first stage until `finish` runs. `done` gets a message on failure
// and nothing otherwise, also when the result was dropped because the layer had changed.
void PaintController::commitStroke(const BrushStroke& stroke, const QString& name,
                                   std::function<void()> inStep,
                                   std::function<void(std::optional<QString>)> done) {
  if (!f_)
    return;
  BusyStateController& busy = f_->busy;
  busy.setProjectBusy(true);
  // Every way out clears the busy flag and wakes what waits for the project.
  const auto finish = [this, done](std::optional<QString> error) {
    f_->busy.setProjectBusy(false);
    f_->busy.resumeProjectWaitersIfNotBusy();
    if (done)
      done(std::move(error));
  };
  const QRect area =
      (stroke.allocatedBounds ? QRectF(*stroke.allocatedBounds) : QRectF(stroke.sourceRect))
          .toAlignedRect();
  // Checks the largest area the result could take before the render starts, so an unusable
  // placement fails at once and still clears the busy flag through `finish`.
  if (!stroke.placement(area).isValid()) {
    finish(ProjectError::tooLarge().message());
    return;
  }
  BrushCommit::Input input = stroke.commitInput();
  const ImageLayer captured = stroke.layer;
  const bool isMask = stroke.isMask;
  const QRect sourceRect = stroke.sourceRect;
  // Placements of the result are worked out from a copy of the stroke's
  // fixed fields: the stroke itself may be gone when the result arrives.
  auto layout = std::make_shared<BrushStroke>(stroke.displayCopy());
  // Only a mask that follows the layer must be laid out again when the pixel bounds change. A mask
  // stroke replaces the mask itself and needs none of this.
  const bool rebases = !isMask && captured.mask && !captured.mask->placement;
  std::optional<ImportedImage> maskAsset;
  if (rebases)
    maskAsset = captured.mask->asset;
  // The mask is rebased in the same task because its new rectangle, `output.pixelBounds`, is known
  // only after the render. The task works on copies and touches neither the stroke nor the
  // document.
  QFuture<std::pair<BrushCommit::Output, std::optional<ImportedImage>>> future =
      runOnPool(BrushCommit::pool(), [input, maskAsset] {
        BrushCommit::Output output = BrushCommit::render(input);
        std::optional<ImportedImage> rebased;
        if (maskAsset)
          rebased = BrushCommit::rebaseMask(*maskAsset, input, output.pixelBounds);
        return std::pair{std::move(output), std::move(rebased)};
      });
  whenFinished(
      this, future,
      [this, finish, captured, isMask, sourceRect, area, layout, name,
       inStep](const QFuture<std::pair<BrushCommit::Output, std::optional<ImportedImage>>>& ended) {
        try {
          // QFuture::result rethrows an exception stored by the task, so a failed render ends in
          // the catch below and its message reaches `finish`.
          const auto [output, rebased] = ended.result();
          // The rendered bounds count from the corner of `area`. With `area` starting at (100,
          // 50), bounds starting at (5, 3) become (105, 53).
          const QRect bounds = output.pixelBounds.translated(area.topLeft());
          const LayerTransform placement = layout->placement(bounds);
          if (!placement.isValid())
            throw ProjectError::tooLarge();
          const std::optional<CanvasDocument>& document = f_->core.document();
          const qsizetype index = document ? document->indexOfLayer(captured.id) : -1;
          if (index < 0) {
            finish(std::nullopt);
            return;
          }
          const ImageLayer& current = document->layers[index];
          // Masks are compared on their own because isLayerUnchanged looks at the transform and
          // the shown pixels. Without this, a mask edited during the render would be overwritten
          // by the captured one. A missing mask counts as an empty image, so adding or removing
          // one also drops the result.
          const PixelImage currentMask = current.mask ? current.mask->asset.image : PixelImage();
          const PixelImage capturedMask = captured.mask ? captured.mask->asset.image : PixelImage();
          if (!current.hasSameTransform(captured) ||
              !f_->pixels.isLayerUnchanged(current, captured) || currentMask != capturedMask) {
            finish(std::nullopt);
            return;
          }
          ImageLayer committed = current;
          if (isMask) {
            // `layout` stands in for the stroke here: paintedMask reads the layer's old transform
            // from it to carry an animated layer's mask along.
            committed.mask =
                paintedMask(current, *layout, output.asset, placement, bounds != sourceRect);
          } else {
            std::optional<LayerMask> mask = captured.mask;
            if (mask && rebased) {
              const QString maskName = mask->asset.name;
              mask->asset = *rebased;
              mask->asset.name = maskName;
            }
            // Switching the mask on or off during the render does not drop the result, so the flag
            // is taken from the layer as it is now.
            if (mask && current.mask)
              mask->isEnabled = current.mask->isEnabled;
            committed = f_->pixels.commitLayerPixels(current, output.asset, placement, mask);
          }
          {
            // `inStep` runs while the group is open, so that its edits join the same undo step.
            // The inner braces close the group before `finish` clears the busy flag and wakes
            // waiting work.
            const EditGroup group(f_->core, name);
            f_->core.modifyDocument(
                [&](CanvasDocument& changed) { changed.layers.edit(index) = committed; });
            if (inStep)
              inStep();
          }
          finish(std::nullopt);
        } catch (const UserError& error) {
          finish(error.message());
        }
      });
}

} // namespace velmora
