// CanvasDisplayState: everything the canvas drawing of a session depends on, to tell what changed.
#pragma once

#include "canvas/CanvasDrafts.h"
#include "canvas/SharedOptional.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/effects/LayerEffects.h"
#include "model/layers/LayerBlendMode.h"
#include "model/transform/LayerTransform.h"
#include "session/view/CanvasViewport.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

class DrawingOrderMemo;
class EditorSession;

/// A value built from the session on every refresh and compared with the one
/// last shown. It holds identities and small values only, never pixels:
/// pixels live in immutable shared images, so the serial of an image object
/// stands for its pixels (a new object with equal pixels counts as a change).
struct CanvasDisplayState {
  /// One drawn layer (one that has pixels or an adjustment), in drawing order.
  struct Layer {
    QUuid id;
    LayerTransform transform;
    /// Serial of the image shown for the layer; 0 when it has none.
    std::uint64_t imageID = 0;
    /// Serial of the enabled mask's image; 0 without an enabled mask.
    std::uint64_t maskID = 0;
    std::optional<QUuid> maskSourceID;
    std::optional<QUuid> parentID;
    bool visible = true;
    double opacity = 1;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    SharedOptional<LayerAdjustment> adjustment;
    /// The layer's effects, none when none is switched on (they draw
    /// nothing); only whether it has any for a layer drawn from its effects
    /// preview, whose serial then stands for what they show (0 while the
    /// layer waits for its first preview). A layer under a draft keeps its
    /// effects and the serial of the preview shown where the draft keeps no
    /// live picture of them.
    SharedOptional<LayerEffects> effects;
    std::uint64_t effectsPreviewID = 0;
    std::optional<LayerTransform> maskPlacement;
    /// The document rectangle the layer's placement covers.
    QRectF bounds;

    friend bool operator==(const Layer&, const Layer&) = default;
  };

  /// A folder whose mask has an image.
  struct FolderMask {
    QUuid id;
    /// Serial of the mask's image when the mask is enabled, else 0.
    std::uint64_t maskID = 0;
    LayerTransform transform;

    friend bool operator==(const FolderMask&, const FolderMask&) = default;
  };

  int brushRevision = 0;
  bool pixelGrid = false;
  std::optional<QUuid> documentID;
  std::optional<QSize> size;
  /// The region drawn, in document pixels.
  std::optional<QRectF> renderBounds;
  CanvasViewport viewport;
  QList<Layer> layers;
  QList<FolderMask> folderMasks;
  /// Serial of the mask image shown alone; 0 when none is.
  std::uint64_t maskAlone = 0;
  /// The edits in progress drawn over the layers.
  CanvasDrafts drafts;

  /// The state of `session` now; with `order`, the drawing order kept there.
  static CanvasDisplayState of(const EditorSession& session, DrawingOrderMemo* order = nullptr);
  /// The region the canvas of `session` draws, in document pixels: the
  /// document, united with the crop rectangle while the crop tool shows one;
  /// none without a document.
  static std::optional<QRectF> renderBoundsOf(const EditorSession& session);

  /// The two states show the same document pixels: everything but the
  /// viewport, the render bounds, the brush revision and the pixel grid is
  /// equal.
  bool hasSamePicture(const CanvasDisplayState& other) const;

  /// The document rectangle whose pixels differ between `before` and this
  /// state, when the change is confined to the placements of the layers
  /// that changed and to the drafts' changed parts, grown by the margins of
  /// the adjustment layers above them (how far around a pixel each reads
  /// at the scale the canvas composites at): same document and folder
  /// masks, no changed adjustment layer, no adjustment above the change
  /// that reads the whole document or is previewed over the part drawn
  /// only, and no changed layer (or layer under a changed draft) with
  /// effects (which reach beyond it) or serving as another layer's mask
  /// source. None when the whole picture must be drawn again. An empty
  /// rectangle when nothing in the picture changed.
  std::optional<QRectF> changedRegion(const CanvasDisplayState& before) const;

  /// `layer` (of this state) differs from `previous` (the same layer in
  /// `before`) only in the effects a stroke just begun on it
  /// (CanvasDrafts::isBegunPixelStroke) draws itself, while its live
  /// surface shows its exact part alone and the effects preview shown
  /// before the stroke elsewhere.
  bool showsBegunStrokeOver(const Layer& layer, const Layer& previous,
                            const CanvasDisplayState& before) const;

  friend bool operator==(const CanvasDisplayState&, const CanvasDisplayState&) = default;

private:
  /// How far, in document units, the adjustment layers above the lowest of
  /// the `changed` layers carry a change of it; none when one of them
  /// carries it over the whole picture.
  std::optional<double> adjustmentReach(const QSet<QUuid>& changed) const;
};

} // namespace velmora
