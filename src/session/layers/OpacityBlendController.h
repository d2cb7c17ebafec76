// OpacityBlendController: layer opacity and blend mode, with the coalesced slider drag and the
// hover preview.
#pragma once

#include "model/layers/LayerBlendMode.h"

#include <QObject>
#include <QUuid>

#include <optional>
#include <utility>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class SessionCore;
struct ImageLayer;

/// The opacity and blend-mode commands of the layers panel. Main thread only.
class OpacityBlendController : public QObject {
  Q_OBJECT

public:
  OpacityBlendController(SessionCore& core, LayerChoice& layers, CanvasFeedback& feedback,
                         QObject* parent = nullptr);

  /// The layer whose opacity a coalesced drag is changing.
  const std::optional<QUuid>& opacityEditLayerID() const { return opacityEditLayerID_; }
  void setOpacityEditLayerID(std::optional<QUuid> layerID);
  /// The blend mode shown on a layer while the pointer hovers over a choice.
  /// Notifies on every assignment.
  const std::optional<std::pair<QUuid, LayerBlendMode>>& blendPreview() const {
    return blendPreview_;
  }
  void setBlendPreview(std::optional<std::pair<QUuid, LayerBlendMode>> preview);

  bool canEditBlendMode() const;
  bool canEditOpacity() const;
  /// Opens the "Layer Opacity" step of a slider drag on the active layer.
  void beginOpacityEdit();
  /// Sets the opacity (clamped to 0…1) of the drag's layer, or as a step of
  /// its own of the active layer; non-finite values are ignored.
  void setActiveLayerOpacity(double opacity);
  /// Closes an open opacity drag.
  void endOpacityEdit();
  /// One "Layer Opacity" step setting every selected layer's opacity.
  void setSelectedLayersOpacity(double opacity);
  /// "Layer Blend Mode" of the active layer.
  void setBlendMode(LayerBlendMode mode);
  /// The next (or previous) of the 24 modes, wrapping around.
  void stepBlendMode(bool forward);
  /// Shows `mode` on the active layer without changing the document, or
  /// withdraws the preview.
  void previewBlendMode(std::optional<LayerBlendMode> mode, std::optional<QUuid> layerID);
  /// The mode every renderer draws `layer` with.
  LayerBlendMode displayedBlendMode(const ImageLayer& layer) const;

signals:
  void opacityEditLayerIDChanged();
  void blendPreviewChanged();

private:
  SessionCore& core_;
  LayerChoice& layers_;
  CanvasFeedback& feedback_;
  std::optional<QUuid> opacityEditLayerID_;
  std::optional<std::pair<QUuid, LayerBlendMode>> blendPreview_;
};

} // namespace velmora
