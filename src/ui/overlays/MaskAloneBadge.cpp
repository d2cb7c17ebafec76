/*
 * Fills a canvas pill with a fixed heading and a layer's name, and ties its close button to the
 * session's mask-alone switch.
 */
#include "ui/overlays/MaskAloneBadge.h"

#include "model/layers/ImageLayer.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"

namespace velmora {

MaskAloneBadge::MaskAloneBadge(EditorSession& session, const ImageLayer& layer, QWidget* parent)
    : CanvasPillView(
          QStringLiteral("rectangle.inset.filled"), localized("Stop viewing the mask"),
          localized("Show the image again (or Alt-click the mask thumbnail)"),
          [&session] { session.layerSelection().setViewsMaskAlone(false); }, parent) {
  setObjectName(QStringLiteral("maskAloneBadge"));
  // No signal is followed here, so a renamed or different layer shows after the next setLayer
  // call.
  setLayer(layer);
}

void MaskAloneBadge::setLayer(const ImageLayer& layer) {
  setTexts(localized("Layer Mask"), layer.name);
}

} // namespace velmora
