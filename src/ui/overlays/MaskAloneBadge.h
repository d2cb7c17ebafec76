// MaskAloneBadge: the canvas pill shown while a layer's mask is viewed alone.
#pragma once

#include "ui/overlays/CanvasPillView.h"

namespace velmora {

class EditorSession;
struct ImageLayer;

/// "Layer Mask" and the layer's name; its close button turns the
/// mask-alone view off. Main thread only; the session must outlive it.
class MaskAloneBadge : public CanvasPillView {
  Q_OBJECT

public:
  MaskAloneBadge(EditorSession& session, const ImageLayer& layer, QWidget* parent = nullptr);

  /// Shows the name of `layer`, whose mask is the one viewed alone.
  void setLayer(const ImageLayer& layer);
};

} // namespace velmora
