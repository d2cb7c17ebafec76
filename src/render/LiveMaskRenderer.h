// LiveMaskRenderer: draws layers through their live masks, clipping runs and adjustment layers.
#pragma once

#include "kernels/BlendModeKernels.h"
#include "model/LayerAdjustment.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QTransform>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class DrawingContext;

/// One renderer serves one composite of one document. A layer with a mask
/// source is drawn through the source's appearance: the source drawn alone
/// (through its own source, when it has one) into a bitmap of the renderer's
/// bounds, whose alpha then clips the layer. Every layer of a clipping run
/// shares its base, so each source is drawn once per composite. A chain of
/// sources that returns to a layer already on it is cut there: that link
/// draws unclipped. An adjustment layer changes what lies beneath it within
/// the clip, its live mask and its own clip, at its opacity and blend mode;
/// kinds without an operation (AdjustmentAppliers) leave it unchanged.
/// Used by one thread at a time.
class LiveMaskRenderer {
public:
  using SourceLookup = std::function<std::optional<QUuid>(const QUuid&)>;
  using DrawLookup = std::function<void(const QUuid&, DrawingContext&)>;

  /// `bounds`: the device pixels of the context the renderer draws into
  /// (its clip rectangle), which bound every bitmap it makes.
  LiveMaskRenderer(SourceLookup maskSource, DrawLookup draw, QRect bounds);
  ~LiveMaskRenderer();

  /// The adjustment settings of a layer; none for an ordinary layer.
  std::function<std::optional<LayerAdjustment>(const QUuid&)> adjustment;
  /// The opacity an adjustment layer applies with.
  std::function<double(const QUuid&)> adjustmentOpacity;
  /// Narrows a context's clip to an adjustment layer's own mask.
  std::function<void(const QUuid&, DrawingContext&)> adjustmentClip;
  /// Draws an adjustment layer's kept render in place of its operation
  /// (through the clip, at the opacity and mode given); false when it has none.
  std::function<bool(const QUuid&, DrawingContext&, float, BlendKernelMode)> replaceAdjustment;

  /// Prepares for one composite: each layer's displayed blend mode (layers
  /// not named draw in normal), and forgets the appearances of an earlier one.
  void prepare(const QHash<QUuid, BlendKernelMode>& displayedModes);

  /// Draws `layerID` into `context`: its own pixels, or its adjustment, through
  /// its live mask when it has a source. The context's state is kept.
  void render(const QUuid& layerID, DrawingContext& context);

  /// How many source appearances were drawn since `prepare`.
  int appearanceCount() const { return int(appearances_.size()); }

private:
  struct Appearance;
  /// `render` without saving the state or catching failures.
  void draw(const QUuid& layerID, DrawingContext& context);
  /// The coverage of `sourceID`'s appearance over the bounds, drawn on first
  /// use; null when it cannot be made. `chain` holds the layers already on
  /// the way to it.
  /// `transform` maps user space to the device pixels the bounds are given in.
  const Appearance* appearance(const QUuid& sourceID, const QTransform& transform,
                               std::vector<QUuid>& chain);
  /// Narrows the clip of `context`, whose device pixel (0, 0) lies at
  /// `origin` of the bounds' device space, to the source of the layer at the
  /// end of `chain`; false when the layer must not be drawn.
  bool clipToSource(DrawingContext& context, QPoint origin, const QTransform& transform,
                    std::vector<QUuid>& chain);

  SourceLookup maskSource_;
  DrawLookup draw_;
  QRect bounds_;
  QHash<QUuid, BlendKernelMode> modes_;
  QHash<QUuid, std::shared_ptr<Appearance>> appearances_;
};

} // namespace velmora
