/*
 * Gathers what the open edits show in place of the document's stored values. `compositeDisplay`
 * walks the layers once and asks the transform, opacity, adjustment and GIF controllers for each
 * layer's displayed state. It records only what differs, so a layer without an entry is drawn from
 * the document itself. The document is only read here.
 */
#include "session/core/SessionComposite.h"

#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/transform/TransformController.h"

namespace velmora {

LayerTransform displayedTransform(const EditorSession& session, const ImageLayer& layer) {
  if (const std::optional<LayerTransform> draft = session.transform().draftTransform(layer.id))
    return *draft;
  // The placement counts only together with the prepared image, so the layer does not move before
  // the filtered pixels that belong to it are there.
  if (const std::shared_ptr<FilterEdit>& filter = session.adjustmentEdits().filterEdit();
      filter && filter->preview && filter->layerID == layer.id && filter->preparedPreview &&
      filter->preparedTransform)
    return *filter->preparedTransform;
  return layer.transform;
}

std::optional<ImportedImage> editPreviewImage(const EditorSession& session,
                                              const ImageLayer& layer) {
  const AdjustmentEditController& edits = session.adjustmentEdits();
  // The first preview found wins: Levels, then Hue/Saturation, then the filter, each later one
  // being tried only while `image` is still null.
  PixelImage image = session.levelsAdjustment().previewFor(layer);
  if (const std::shared_ptr<HueSaturationEdit>& hue = edits.hueSaturation();
      image.isNull() && hue && hue->layerID == layer.id && hue->preview && hue->preparedPreview)
    image = *hue->preparedPreview;
  if (const std::shared_ptr<FilterEdit>& filter = edits.filterEdit();
      image.isNull() && filter && filter->layerID == layer.id && filter->preview &&
      filter->preparedPreview)
    image = *filter->preparedPreview;
  if (image.isNull())
    return std::nullopt;
  return ImportedImage{image, image, layer.name, nullptr, {}};
}

CompositeDisplay compositeDisplay(const EditorSession& session) {
  CompositeDisplay display;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return display;
  for (const ImageLayer& layer : document->layers) {
    if (const LayerTransform shown = displayedTransform(session, layer); shown != layer.transform)
      display.transforms.insert(layer.id, shown);
    if (layer.mask) {
      const std::optional<LayerTransform> placement =
          session.transform().displayedMaskPlacement(layer);
      // Both sides are optional, so a displayed placement that is absent where the mask has one
      // also differs and is stored as an entry without a value.
      if (placement != layer.mask->placement)
        display.maskPlacements.insert(layer.id, placement);
    }
    if (const LayerBlendMode mode = session.opacityBlend().displayedBlendMode(layer);
        mode != layer.blendMode)
      display.blendModes.insert(layer.id, mode);
    if (std::optional<ImportedImage> preview = editPreviewImage(session, layer)) {
      // An edit preview takes precedence over the animation frame of the same layer.
      display.images.insert(layer.id, std::move(preview));
    } else if (layer.gifAnimation && session.gifTimelines().gifTimeline(layer)) {
      const std::optional<ImportedImage> shown = session.gifTimelines().displayedImage(layer);
      // Comparing presence first keeps `layer.asset` from being dereferenced when empty: two
      // absent images are the same, and a missing frame over an existing asset is recorded as an
      // empty entry.
      const bool same = shown.has_value() == layer.asset.has_value() &&
                        (!shown || shown->image == layer.asset->image);
      if (!same)
        display.images.insert(layer.id, shown);
    }
  }
  return display;
}

} // namespace velmora
