/*
 * Decides which layer a move press acts on by reading the session and changing nothing. A walk
 * over the drawn layers first finds the topmost hit; then the rules run in a fixed order and the
 * first that applies answers: the Ctrl pick, the transform targets, the active layer, and last the
 * bare hit. While a transform edit runs, no answer asks for a new selection.
 */
#include "canvas/LayerAutoSelect.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/LayerOrder.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

namespace velmora {

std::optional<AutoSelectTarget> autoSelectTarget(const EditorSession& session, bool command,
                                                 bool shift, QPointF point) {
  const TransformController& transform = session.transform();
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  if (!edit && !session.canBeginEdit())
    return std::nullopt;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return std::nullopt;

  // The effectively visible pixel layers, bottom first.
  const LayerOrder::Resolution order = LayerOrder::resolve(document->layers);
  std::optional<QUuid> hit;
  for (auto it = order.drawable.crbegin(); it != order.drawable.crend(); ++it) {
    const ImageLayer* layer = document->layer(*it);
    if (layer && layer->asset && !layer->isGroup && layer->transform.contains(point)) {
      hit = layer->id;
      break;
    }
  }
  const ImageLayer* activeLayer = session.layerSelection().activeLayer();
  const ImageLayer* active = activeLayer && activeLayer->asset && !activeLayer->isGroup &&
                                     order.visible.contains(activeLayer->id)
                                 ? activeLayer
                                 : nullptr;
  const bool idle = !edit;
  const bool autoSelect = session.toolSettings().transformAutoSelect();

  if (command && (shift || !autoSelect) && idle && hit)
    return AutoSelectTarget{*hit, true};
  // Past the Ctrl pick above, an idle press with a hit has `picks` set only when auto-select is on
  // and Ctrl is up; Ctrl with auto-select off has already returned.
  const bool picks = autoSelect != command;

  const std::optional<QUuid>& activeID = session.layerSelection().activeLayerID();
  // Inside the targets' box the press keeps the active layer, even with another layer on top.
  // Outside it, an idle picking press goes on to the next rules unless the hit is the active layer
  // itself; an empty hit also differs from the active ID and goes on.
  if (transform.hasTransformTargets() && activeID) {
    const std::optional<LayerTransform> bounds =
        edit ? std::optional<LayerTransform>(edit->draft) : transform.transformTargetBounds();
    if (bounds && bounds->contains(point))
      return AutoSelectTarget{*activeID, false};
    // Only a press that would pick another layer goes on to the active layer's rule.
    if (!(idle && picks && hit != activeID))
      return AutoSelectTarget{*activeID, false};
  }
  if (active) {
    const bool pickable = idle && picks && hit && *hit != active->id;
    if (displayedTransform(session, *active).contains(point)) {
      // Inside the active layer only a layer drawn above it is picked.
      if (pickable && order.drawable.indexOf(*hit) > order.drawable.indexOf(active->id))
        return AutoSelectTarget{*hit, true};
      return AutoSelectTarget{active->id, false};
    }
    if (pickable)
      return AutoSelectTarget{*hit, true};
    return AutoSelectTarget{active->id, false};
  }
  if (idle && picks && hit)
    return AutoSelectTarget{*hit, true};
  return std::nullopt;
}

} // namespace velmora
