// The commits a free transform hands over: masks, distortion and lifted pixels; and the mask
// placements and previews shown while a transform runs.
#include "session/transform/TransformController.h"

#include "kernels/KernelError.h"
#include "model/document/Thumbnail.h"
#include "model/effects/LayerEffects.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepMerge.h"
#include "model/project/ProjectError.h"
#include "model/transform/DistortQuad.h"
#include "model/transform/FloatingComposite.h"
#include "model/transform/PerspectiveWarp.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/selection/MaskPlacementCache.h"
#include "render/selection/SelectedPixels.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace velmora {

namespace {

/// A placement worked out from transforms is stored as none when it is the
/// layer's own.
std::optional<LayerTransform> storedPlacement(const LayerTransform& placement,
                                              const LayerTransform& layer) {
  if (placement.isSamePlacement(layer))
    return std::nullopt;
  return placement;
}

// A kernel error is shown with the general render message instead of its own text.
QString messageOf(const std::exception& error) {
  if (const auto* user = dynamic_cast<const UserError*>(&error))
    return user->message();
  return ExportError::render().message();
}

} // namespace

// ---- Masks ----

void TransformController::commitMaskTransform(const TransformEdit& edit) {
  maskDistortPreviewCache.reset();
  const std::optional<CanvasDocument>& document = core_.document();
  if (!edit.draft.isValid() || !document)
    return;
  const qsizetype index = document->indexOfLayer(edit.layerID);
  if (index < 0 || !document->layers[index].mask)
    return;
  const ImageLayer& layer = document->layers[index];
  const LayerMask& mask = *layer.mask;

  if (!edit.corners) {
    const std::optional<LayerTransform> placement = storedPlacement(edit.draft, layer.transform);
    // A mask dragged back onto its layer compares as none against a stored none, so no empty undo
    // step is made.
    if (placement == mask.placement)
      return;
    opens_.endOpacityEdit();
    core_.editDocument(localized("Transform Layer Mask"), [&](CanvasDocument& changed) {
      if (changed.layers[index].mask)
        changed.layers.edit(index).mask->placement = placement;
    });
    return;
  }

  // The warp works on a copy and finishes before editDocument starts, so a failure only reports
  // its message and leaves the document as it was.
  LayerMask distorted = mask;
  try {
    PerspectiveWarpOptions options;
    options.isMask = true;
    options.fullResolution = true;
    const WarpedImage warped = warpDistortedMask(mask, edit.draft, *edit.corners, options);
    if (!(warped.image == mask.asset.image))
      distorted.asset = makeMaskAsset(warped.image.image());
    distorted.placement = storedPlacement(warped.placement, layer.transform);
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  } catch (const KernelError& error) {
    feedback_.reportError(messageOf(error));
    return;
  }
  opens_.endOpacityEdit();
  core_.editDocument(localized("Distort Layer Mask"), [&](CanvasDocument& changed) {
    if (changed.layers[index].mask)
      changed.layers.edit(index).mask = distorted;
  });
}

// The cases are tried in order and the first match wins: a prepared filter preview, no transform,
// a group transform, then an edit of this very layer. A result of none means either no mask or a
// mask drawn wherever the layer is drawn.
std::optional<LayerTransform>
TransformController::displayedMaskPlacement(const ImageLayer& layer) const {
  if (!layer.mask)
    return std::nullopt;
  const LayerMask& mask = *layer.mask;
  const std::optional<LayerTransform>& stored = mask.placement;
  if (const std::shared_ptr<FilterEdit>& filter = adjustments_.filterEdit();
      filter && filter->preparedTransform && filter->preview && filter->layerID == layer.id &&
      filter->preparedPreview)
    return stored.value_or(layer.transform);
  if (!transformEdit_)
    return stored;
  const TransformEdit& edit = *transformEdit_;
  // While the layer itself is distorted, a linked mask without placement is
  // drawn distorted with it and an unlinked one stays.
  const auto distortRule = [&]() -> std::optional<LayerTransform> {
    if (stored)
      return stored;
    if (mask.isLinked)
      return std::nullopt;
    return layer.transform;
  };
  if (edit.group) {
    const auto original = edit.group->originals.constFind(layer.id);
    if (original == edit.group->originals.cend())
      return stored;
    if (edit.corners)
      return distortRule();
    // The member's starting transform is carried through the change from the group's box to the
    // draft; the mask then follows its layer to that result by the same rule as for a single layer
    // below.
    return mask.placementFollowingLayer(layer.transform,
                                        original->relativeAffine(edit.group->box, edit.draft));
  }
  if (edit.layerID != layer.id)
    return stored;
  if (edit.floating)
    return stored;
  // In a mask edit the draft is the mask's own placement, not the layer's, so it is not passed
  // through placementFollowingLayer.
  if (edit.mask)
    return storedPlacement(edit.draft, layer.transform);
  if (edit.corners)
    return distortRule();
  return mask.placementFollowingLayer(layer.transform, edit.draft);
}

std::optional<PixelImage> TransformController::maskDistortPreview(const ImageLayer& layer) {
  if (!transformEdit_)
    return std::nullopt;
  const TransformEdit& edit = *transformEdit_;
  if (!edit.mask || edit.layerID != layer.id || !edit.corners || !layer.mask ||
      !layer.mask->isEnabled)
    return std::nullopt;
  const LayerMask& mask = *layer.mask;
  // The key includes the layer's transform because the warped mask is laid into the layer's grid:
  // moving the layer alone must also make a new preview.
  if (const MaskDistortPreviewCache* cached = maskDistortPreviewCache.get();
      cached && cached->corners == *edit.corners && cached->draft == edit.draft &&
      cached->mask == mask.asset.image && cached->layer == layer.transform)
    return cached->result;

  // Stays empty if the warp throws or the placing yields a null image. The empty result is cached
  // below as well, so the same failing inputs are not tried again on the next draw.
  std::optional<PixelImage> result;
  try {
    PerspectiveWarpOptions options;
    options.isMask = true;
    options.maxSide = 2048;
    const WarpedImage warped = warpDistortedMask(mask, edit.draft, *edit.corners, options);
    double gridWidth = 0, gridHeight = 0;
    if (layer.asset) {
      gridWidth = layer.asset->image.width();
      gridHeight = layer.asset->image.height();
    } else {
      gridWidth = std::round(layer.transform.size.width());
      gridHeight = std::round(layer.transform.size.height());
    }
    // A mask that already covers the layer's rectangle needs no resampling, and a side below 1
    // leaves no grid to resample into, so the warped image is used as it is.
    if (warped.placement.isSamePlacement(layer.transform) || gridWidth < 1 || gridHeight < 1) {
      result = warped.image;
    } else {
      // The grid is scaled down to 2048 on its longer side but never up: 4096 × 1000 gives s = 0.5
      // and 2048 × 500, while 1000 × 800 keeps s = 1. Rounding up keeps a thin side alive: 4096 ×
      // 1 becomes 2048 × 1.
      const double s = std::min(2048 / std::max(gridWidth, gridHeight), 1.0);
      const int width = std::max(int(std::ceil(s * gridWidth)), 1);
      const int height = std::max(int(std::ceil(s * gridHeight)), 1);
      PixelImage placed = MaskPlacementCache::shared().image(
          warped.image, warped.placement, layer.transform, width, height, mask.asset.thumbnail);
      if (!placed.isNull())
        result = placed;
    }
  } catch (const UserError&) {
  } catch (const KernelError&) {
  }
  maskDistortPreviewCache = std::make_shared<MaskDistortPreviewCache>(MaskDistortPreviewCache{
      *edit.corners, edit.draft, mask.asset.image, layer.transform, result});
  return result;
}

// ---- Distortion ----

void TransformController::distortLayer(const QUuid& layerID, const LayerTransform& placement,
                                       const DistortQuad& quad) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return;
  const ImageLayer* found = document->layer(layerID);
  if (!found || !found->asset)
    return;
  // Everything is worked out from this copy first and the document is changed in one
  // modifyDocument at the end, so an exception from a warp leaves the layer as it was. Errors are
  // not caught here; commitDistort reports them and goes on to the next layer.
  const ImageLayer layer = *found;
  const ImportedImage& asset = *layer.asset;
  // Deep pixels, with later 8-bit edits merged in, are preferred over the 8-bit image, so the
  // distortion keeps their depth.
  const std::optional<PixelImage> deep =
      mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
  const DistortedPixels pixels =
      distortLayerPixels(deep ? *deep : asset.image, placement, quad, deep.has_value());
  ImportedImage newAsset;
  if (deep) {
    newAsset = ImportedImage::fromDeepImage(pixels.image.image(), layer.name);
  } else {
    newAsset.image = pixels.image;
    newAsset.thumbnail = PixelImage(makeThumbnail(pixels.image.image()));
    newAsset.name = layer.name;
  }
  std::optional<LayerMask> mask = layer.mask;
  // A linked mask without placement shares the layer's grid, so it takes the same placement and
  // quad as the pixels. A changed mask is cut to `pixels.crop` to match the trimmed layer pixels;
  // without the cut the two would no longer line up.
  if (mask && mask->isLinked && !mask->placement) {
    PerspectiveWarpOptions options;
    options.isMask = true;
    options.fullResolution = true;
    const WarpedImage warped = perspectiveWarp(mask->asset.image, placement, quad, options);
    if (!(warped.image == mask->asset.image)) {
      const QImage cut = warped.image.image().copy(pixels.crop);
      if (cut.isNull())
        throw ExportError::render();
      mask->asset = makeMaskAsset(cut);
    }
  } else if (mask && mask->isLinked) {
    // This mask has its own placement, so it is first carried through the layer's change from its
    // stored transform to `placement`; its quad is then the one its rectangle takes under the
    // layer's distortion.
    const LayerTransform carried = mask->placement->relativeAffine(layer.transform, placement);
    const DistortQuad maskQuad = mappedQuadCorners(carried, placement, quad);
    if (isConvexDistortQuad(maskQuad)) {
      PerspectiveWarpOptions options;
      options.isMask = true;
      options.fullResolution = true;
      const WarpedImage warped = warpDistortedMask(*mask, carried, maskQuad, options);
      if (!(warped.image == mask->asset.image))
        mask->asset = makeMaskAsset(warped.image.image());
      mask->placement = warped.placement;
    }
  } else if (mask) {
    // An unlinked mask must stay put while the layer gets a new transform below. A stored none
    // would move with the layer, so the old transform is written out as the mask's placement.
    mask->placement = mask->placement.value_or(layer.transform);
  }
  core_.modifyDocument([&](CanvasDocument& changed) {
    const qsizetype index = changed.indexOfLayer(layerID);
    if (index < 0)
      return;
    changed.layers.edit(index).asset = newAsset;
    changed.layers.edit(index).transform = pixels.placement;
    changed.layers.edit(index).mask = mask;
  });
}

std::optional<std::pair<PixelImage, LayerTransform>>
TransformController::distortedEffects(const QUuid& layerID, const LayerTransform& placement,
                                      const DistortQuad& quad, double& inset) {
  const std::optional<EffectsPreviewCache::Result> cached = effectsPreviews_.cachedResult(layerID);
  if (!cached || cached->image.isNull())
    return std::nullopt;
  inset = cached->inset;
  // The effects image is padded beyond the layer by the inset, so it needs its own rectangle. The
  // corners of that rectangle go through the same distortion that takes `placement` onto `quad`,
  // which keeps the effects aligned with the pixels.
  const LayerTransform padded = LayerEffects::paddedPlacement(
      placement, QSize(cached->image.width(), cached->image.height()), cached->inset);
  const DistortQuad corners = mappedQuadCorners(padded, placement, quad);
  std::shared_ptr<DistortEffectsCache>& entry = distortEffectsCache[layerID];
  // The commit shares this cache with distortEffectsPreview, so the last preview of a drag is
  // reused when corners and image are unchanged. The entry is stored before the warp runs: after
  // an exception it stays with an empty result and is not tried again for the same inputs.
  if (!entry || entry->corners != corners || !(entry->image == cached->image)) {
    entry = std::make_shared<DistortEffectsCache>(
        DistortEffectsCache{corners, cached->image, std::nullopt, padded});
    try {
      PerspectiveWarpOptions options;
      options.maxSide = 2048;
      WarpedImage warped = perspectiveWarp(cached->image, padded, corners, options);
      entry->result = std::move(warped.image);
      entry->placement = warped.placement;
    } catch (const UserError&) {
    } catch (const KernelError&) {
    }
  }
  if (!entry->result)
    return std::nullopt;
  return std::pair(*entry->result, entry->placement);
}

void TransformController::commitDistort(const TransformEdit& edit) {
  distortPreviewCache.clear();
  QList<std::pair<QUuid, LayerTransform>> targets;
  if (edit.group) {
    for (auto it = edit.group->originals.cbegin(); it != edit.group->originals.cend(); ++it)
      targets.append({it.key(), it.value().relativeAffine(edit.group->box, edit.draft)});
  } else {
    targets.append({edit.layerID, edit.draft});
  }
  // The layers are changed between this beginEdit and the endEdit below, so a group becomes one
  // undo step. `edit.corners` must be set, since it is read without a check.
  core_.beginEdit(edit.group ? localized("Distort Layers") : localized("Distort"));
  for (const auto& [layerID, placement] : targets) {
    if (!core_.document() || !core_.document()->layer(layerID))
      continue;
    // A group member's quad is the one its own rectangle takes inside the
    // distorted box.
    const DistortQuad quad =
        edit.group ? mappedQuadCorners(placement, edit.draft, *edit.corners) : *edit.corners;
    if (!isValidDistortQuad(quad))
      continue;
    // The effects of the old pixels, distorted with them, show until the
    // effects of the new pixels are rendered.
    double inset = 0;
    const std::optional<std::pair<PixelImage, LayerTransform>> effects =
        distortedEffects(layerID, placement, quad, inset);
    // The try sits inside the loop: one layer's failure is reported and the others still go ahead.
    try {
      distortLayer(layerID, placement, quad);
    } catch (const UserError& error) {
      feedback_.reportError(error.message());
    } catch (const KernelError& error) {
      feedback_.reportError(messageOf(error));
    }
    if (effects)
      effectsPreviews_.storeResult({effects->first, inset, effects->second}, layerID);
  }
  core_.endEdit();
  // Cleared only after the loop, because distortedEffects fills and reads it for each layer.
  distortEffectsCache.clear();
}

// ---- Lifted pixels ----

bool TransformController::canTransformSelection() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (transformEdit_ || !paint_.canPaint() || layers_.isMaskSelected() || !document ||
      !document->selection || document->selection->path.isEmpty())
    return false;
  const QRectF bounds = document->selection->path.boundingRect();
  if (bounds.isNull() || bounds.isEmpty())
    return false;
  const ImageLayer* active = layers_.activeLayer();
  return active && active->asset;
}

bool TransformController::transformSelection() {
  if (!canTransformSelection())
    return false;
  // Copies, because the document is changed below: `before` is what a failure here or in the later
  // commit restores, and `source` still has the layer's original pixels and mask.
  const CanvasDocument before = *core_.document();
  const ImageLayer source = *layers_.activeLayer();
  const DocumentSelection selection = *before.selection;
  ImageLayer editable = pixels_.editablePixels(source);
  bool deep = false;
  std::optional<SelectedPixels> lifted;
  QImage cleared;
  try {
    // Deep pixels are lifted with the 8-bit edits made since folded in.
    if (editable.asset && editable.asset->deep) {
      const ImportedImage& asset = *editable.asset;
      editable.asset->deep = mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
      deep = editable.asset->deep.has_value();
    }
    lifted = selectedPixelsImage(editable, selection, before.width, before.height, deep);
    if (lifted) {
      const PixelImage& pixels = deep ? *editable.asset->deep : editable.asset->image;
      cleared = clearedPixels(pixels.image(), editable.transform, selection);
    }
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return false;
  } catch (const KernelError& error) {
    feedback_.reportError(messageOf(error));
    return false;
  }
  // Lifting and clearing both finish before beginEdit, so the returns up to here leave no edit
  // open and nothing to roll back. Finding no pixels to lift is not an error and gives no message.
  if (!lifted)
    return false;

  const QString name = localized("Floating Selection");
  // On success this edit stays open: commitFloatingTransform ends it, which puts lifting,
  // transforming and merging back into one undo step.
  core_.beginEdit(localized("Transform Selection"));
  try {
    ImportedImage hole;
    if (deep) {
      hole = ImportedImage::fromDeepImage(cleared, editable.asset->name);
    } else {
      hole.image = PixelImage(cleared);
      hole.thumbnail = PixelImage(makeThumbnail(cleared));
      hole.name = editable.asset->name;
    }
    const ImageLayer stored =
        pixels_.commitLayerPixels(source, hole, editable.transform, source.mask);

    ImportedImage floatingAsset;
    if (lifted->image.depth() > 32) {
      floatingAsset = ImportedImage::fromDeepImage(lifted->image, name);
    } else {
      // The thumbnail comes first, because the next line moves the image out of `lifted`.
      floatingAsset.thumbnail = PixelImage(makeThumbnail(lifted->image));
      floatingAsset.image = PixelImage(std::move(lifted->image));
      floatingAsset.name = name;
    }
    ImageLayer floating = makePixelLayer(floatingAsset, lifted->rect.x(), lifted->rect.y());
    floating.name = name;
    floating.parentID = source.parentID;
    floating.opacity = source.opacity;
    floating.blendMode = source.blendMode;
    floating.transform.sampling = LayerSampling::high;

    core_.modifyDocument([&](CanvasDocument& changed) {
      const qsizetype index = changed.indexOfLayer(source.id);
      if (index < 0)
        throw ProjectError::invalid();
      changed.layers.edit(index) = stored;
      // The floating layer goes directly after its source, so no other layer comes between the
      // hole and the pixels cut from it.
      changed.layers.insert(index + 1, floating);
    });
    layers_.setActiveLayerID(floating.id);
    opens_.chooseMoveTool();
    TransformEdit edit;
    edit.layerID = floating.id;
    edit.draft = floating.transform;
    edit.persistent = true;
    // Keeps what the commit needs: the source to merge into, the document and active layer to
    // restore on failure, and the starting placement and pixel size from which the selection
    // outline is mapped.
    edit.floating = FloatingTransform{source.id, before, source.id, floating.transform,
                                      QSizeF(lifted->rect.size())};
    setTransformEdit(std::move(edit));
    return true;
  } catch (const std::exception& error) {
    if (!dynamic_cast<const UserError*>(&error) && !dynamic_cast<const KernelError*>(&error))
      throw;
    // The document is put back before the edit ends, so the edit closes on the state it began
    // with.
    core_.setDocument(before);
    core_.endEdit();
    feedback_.reportError(messageOf(error));
    return false;
  }
}

// Runs inside the edit that transformSelection left open, and both the normal end and the handled
// failures close it. An invalid draft or a missing layer is thrown into the catch below, like a
// failing warp.
void TransformController::commitFloatingTransform(const TransformEdit& edit) {
  const FloatingTransform& floating = *edit.floating;
  try {
    const std::optional<CanvasDocument>& document = core_.document();
    if (!edit.draft.isValid() || !document)
      throw ProjectError::invalid();
    const ImageLayer* lifted = document->layer(edit.layerID);
    const ImageLayer* source = document->layer(floating.sourceID);
    if (!lifted || !lifted->asset || lifted->asset->image.isNull() || !source)
      throw ProjectError::invalid();
    const ImportedImage& asset = *lifted->asset;
    const std::optional<PixelImage> deep =
        mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
    PixelImage pixels = deep ? *deep : asset.image;
    LayerTransform placement = edit.draft;
    // A distortion is baked into the pixels first, since compositeFloatingPixels takes only an
    // image and a placement.
    if (edit.corners) {
      const DistortedPixels warped =
          distortLayerPixels(pixels, edit.draft, *edit.corners, deep.has_value());
      pixels = warped.image;
      placement = warped.placement;
    }
    const ImageLayer editable = pixels_.editablePixels(*source);
    const FloatingComposite composite = compositeFloatingPixels(pixels, placement, editable);
    const ImageLayer stored =
        pixels_.commitLayerPixels(*source, composite.asset, composite.placement, composite.mask);

    // Stays empty when the outline cannot be mapped, and the commit then leaves the document
    // without a selection.
    std::optional<DocumentSelection> selection;
    const double pixelWidth = std::trunc(floating.pixelSize.width());
    const double pixelHeight = std::trunc(floating.pixelSize.height());
    if (document->selection && std::isfinite(pixelWidth) && std::isfinite(pixelHeight)) {
      const QTransform original =
          layerPlacementTransform(floating.original, pixelWidth, pixelHeight);
      bool invertible = false;
      // Takes document points back to the lifted image's own pixels at its starting placement, so
      // the outline can be sent out again through the draft or the distorted corners.
      const QTransform toLifted = original.inverted(&invertible);
      if (edit.corners) {
        if (invertible && isConvexDistortQuad(*edit.corners) && pixelWidth > 0 && pixelHeight > 0) {
          selection = *document->selection;
          selection->path =
              distortedPath(document->selection->path, toLifted, pixelWidth, pixelHeight,
                            edit.draft.flipX, edit.draft.flipY, squareToQuadMap(*edit.corners));
        }
      } else if (invertible) {
        selection = *document->selection;
        // QTransform products apply the left side first: back to the lifted pixels, then out
        // through the draft. If the draft only moves the pixels 30 to the right, an outline point
        // at (110, 60) ends at (140, 60).
        selection->path = (toLifted * layerPlacementTransform(edit.draft, pixelWidth, pixelHeight))
                              .map(document->selection->path);
      }
    }

    const QUuid floatingID = edit.layerID;
    const QUuid sourceID = floating.sourceID;
    core_.modifyDocument([&](CanvasDocument& changed) {
      // The floating layer is removed before the index is looked up, because a removal can shift
      // the source. `lifted` and `source` point into the document and must not be used from here
      // on.
      changed.layers.removeIf([&](const ImageLayer& layer) { return layer.id == floatingID; });
      const qsizetype index = changed.indexOfLayer(sourceID);
      if (index < 0)
        throw ProjectError::invalid();
      changed.layers.edit(index) = stored;
      changed.selection = selection;
    });
    layers_.setActiveLayerID(sourceID);
    core_.endEdit();
  } catch (const std::exception& error) {
    if (!dynamic_cast<const UserError*>(&error) && !dynamic_cast<const KernelError*>(&error))
      throw;
    core_.setDocument(floating.before);
    layers_.setActiveLayerID(floating.beforeActive);
    feedback_.reportError(messageOf(error));
    core_.endEdit();
  }
}

} // namespace velmora
