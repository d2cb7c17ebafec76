// LiveMaskRenderer: draws layers through their live masks, clipping runs and adjustment layers.
#pragma once

#include "kernels/blend/BlendModeKernels.h"
#include "model/adjustments/LayerAdjustment.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSizeF>
#include <QTransform>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class DrawingContext;

/// One renderer serves one composite of one document, on one thread.
///
/// A run of layers directly above a base, in the base's folder, that all
/// name the base as mask source is a clipping stack: it is composited as one
/// picture in a bitmap of the renderer's bounds (at the destination's depth):
/// the base alone, then the stacked layers (adjustments adjust the stack)
/// over the base's colours made opaque, then everything multiplied by the
/// base's alpha; the picture goes over the destination in the base's blend
/// mode, at the opacity the base's folders give it (`stackOpacity`; the
/// layers inside are drawn without that factor, so a folder's opacity counts
/// once). Any other layer naming a source is drawn through the source's
/// appearance: the source drawn alone (through its own source, when it has
/// one) into a bitmap of the bounds, whose alpha clips the layer; each source
/// is drawn once per composite. A layer whose source cannot be had (a chain
/// of sources that comes back to a layer on it, a chain deeper than 256, a
/// bitmap that cannot be made) is not drawn, so every layer of a loop shows
/// nothing. An unclipped adjustment layer changes what lies beneath it within
/// the clip and its own clip, at its opacity and blend mode; one that names a
/// source but is not stacked has no effect; kinds without an operation
/// (AdjustmentAppliers) leave it unchanged. Bounds above 200,000,000 pixels
/// make no stacks and no appearances: bases draw alone, stacked and
/// live-masked layers not at all. A layer whose drawing fails (a buffer that
/// cannot be had, a kernel that fails) is left out and the failure recorded
/// (hasFailed), so that a whole picture can be refused.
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

  /// The size of the document drawn, which position-keyed adjustments read.
  std::optional<QSizeF> documentSize;

  /// The folder a layer lies in (none at the top level or when unknown).
  std::function<std::optional<QUuid>(const QUuid&)> parentOf;
  /// The opacity a base's folders give its clipping stack; 1 when unset.
  std::function<double(const QUuid&)> stackOpacity;

  /// The most pixels the bounds may hold for stacks and appearances.
  static constexpr std::int64_t maximumPixels = 200'000'000;

  /// Prepares for one composite: each layer's displayed blend mode (layers
  /// not named draw in normal) and the clipping stacks of `order` (the
  /// layers in drawing order, bottom first); forgets an earlier composite.
  void prepare(const QHash<QUuid, BlendKernelMode>& displayedModes, const QList<QUuid>& order = {});

  /// The layers stacked on `baseID`, in order; empty for none.
  QList<QUuid> stackOf(const QUuid& baseID) const { return stacks_.value(baseID); }
  /// Whether `layerID` is drawn by the base it is stacked on.
  bool isStacked(const QUuid& layerID) const { return stacked_.contains(layerID); }

  /// Draws `layerID` into `context`: its own pixels, or its adjustment, through
  /// its live mask when it has a source. The context's state is kept.
  void render(const QUuid& layerID, DrawingContext& context);

  /// How many source appearances were drawn since `prepare`.
  int appearanceCount() const { return int(appearances_.size()); }

  /// Some layer could not be drawn since `prepare`: a buffer could not be
  /// had or a kernel failed (the layer was left out).
  bool hasFailed() const { return failed_; }
  /// Records that a layer could not be drawn by the caller.
  void noteFailure() { failed_ = true; }

private:
  struct Appearance;
  /// `render` without saving the state or catching failures.
  void draw(const QUuid& layerID, DrawingContext& context);
  /// Applies adjustment layer `layerID` to what `context` holds.
  void applyAdjustmentLayer(const QUuid& layerID, DrawingContext& context);
  /// Composites the stack on `baseID` into `context`; false when its bitmap
  /// cannot be made (nothing is drawn then).
  bool drawStack(const QUuid& baseID, const QList<QUuid>& stacked, DrawingContext& context);
  bool hasPixelSize() const;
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
  QHash<QUuid, QList<QUuid>> stacks_;
  QSet<QUuid> stacked_;
  bool failed_ = false;
};

} // namespace velmora
