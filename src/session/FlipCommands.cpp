// Mirroring layers and the whole canvas.
#include "session/EditorSession.h"

#include "model/LayerFlip.h"
#include "platform/Localization.h"

namespace velmora {

// Flips the transform targets, or the active layer when there are none. An open transform is
// committed first, so the bounds are taken from the settled placement.
void EditorSession::flipLayers(bool horizontal) {
  commitTransform();
  if (!canBeginTransform() || !document_)
    return;

  QSet<QUuid> targets;
  double axis = 0;
  if (hasTransformTargets()) {
    const std::optional<LayerTransform> box = transformTargetBounds();
    if (!box)
      return;
    for (const ImageLayer& layer : transformTargets())
      targets.insert(layer.id);
    // All targets share the centre line of their common box, so they also swap places: with the
    // axis at x = 100, a layer centred at 80 belongs at 120.
    axis = horizontal ? box->center().x() : box->center().y();
  } else {
    const ImageLayer* active = activeLayer();
    if (!active)
      return;
    targets.insert(active->id);
    // A single layer is mirrored about its own centre and so stays where it is.
    axis = horizontal ? active->transform.center().x() : active->transform.center().y();
  }
  if (targets.isEmpty())
    return;

  endOpacityEdit();
  editDocument(horizontal ? localized("Flip Horizontal") : localized("Flip Vertical"),
               [&](CanvasDocument& document) {
                 for (ImageLayer& layer : document.layers)
                   if (targets.contains(layer.id))
                     layer = flippedLayer(layer, horizontal, axis);
               });
}

// The open transform is committed first; if one is still open afterwards, the flip is refused.
void EditorSession::flipCanvas(bool horizontal) {
  commitTransform();
  setCropRect(std::nullopt);
  if (transformEdit_ || !canBeginEdit() || !document_)
    return;
  endOpacityEdit();
  editDocument(horizontal ? localized("Flip Canvas Horizontal") : localized("Flip Canvas Vertical"),
               [&](CanvasDocument& document) { document = flippedCanvas(document, horizontal); });
}

} // namespace velmora
