// DocumentComposite: a whole document flattened on the CPU, the way the user sees it.
#pragma once

#include "kernels/blend/BlendModeKernels.h"
#include "model/document/CanvasDocument.h"
#include "render/composite/CompositeDisplay.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class DrawingContext;
class LiveMaskRenderer;
struct LayerEffectsRender;

/// The most pixels the composite of a document with adjustment layers
/// renders: more square units of clip draw nothing, more device pixels are
/// rendered at document resolution and scaled up.
inline constexpr std::int64_t maxAdjustedCompositePixels = 200'000'000;

/// The limit one composite pass with adjustment layers keeps to:
/// maxAdjustedCompositePixels, unless a test lowered it.
std::int64_t adjustedCompositePixelLimit();

/// Tests only: makes adjustedCompositePixelLimit answer `pixels`; none
/// returns to maxAdjustedCompositePixels.
void setAdjustedCompositePixelLimitForTesting(std::optional<std::int64_t> pixels);

/// How renderDocumentComposite draws into a context.
struct CompositePass {
  enum class Kind {
    /// Nothing is drawn.
    nothing,
    /// Straight into the context.
    direct,
    /// Into a bitmap of `rect` (document units) at scale 1, then scaled
    /// into the context.
    documentResolution,
  };
  Kind kind = Kind::direct;
  QRect rect;

  friend bool operator==(const CompositePass&, const CompositePass&) = default;
};

/// The pass for a clip bounding box `clip` (user space = document pixels)
/// at `deviceScale` device pixels a unit. Without adjustment layers: direct.
/// With them (they read back the pixels beneath them, so their work grows
/// with the pixels rendered): the clip rounded outward to whole units;
/// nothing when it is empty or above adjustedCompositePixelLimit units;
/// direct while deviceScale² × its area is at most that; else at document
/// resolution.
CompositePass compositePass(const QRectF& clip, double deviceScale, bool hasAdjustments);

/// Draws the own pixels of one layer (by id, into the context, the layers
/// by id) in place of drawCompositeLayer: how a view shows edits in
/// progress on a layer.
using OwnLayerDrawing =
    std::function<void(const QUuid&, DrawingContext&, const QHash<QUuid, ImageLayer>&)>;

/// How a caller that keeps composites between frames takes part in one:
/// every hook is optional and called on the compositing thread.
struct CompositeHooks {
  /// Called once before any layer is drawn, with the drawing order and the
  /// context (still empty): the hook may lay into it the composite after
  /// some layer of the order, kept from an earlier composite, and returns
  /// that layer's index; the composite then goes on above it. -1: nothing
  /// restored.
  std::function<int(const QList<QUuid>& order, DrawingContext&)> restore;
  /// Called after the adjustment layer at `index` of the order has been
  /// drawn, with the context holding the composite up to it and nothing
  /// above it: never for an adjustment layer drawn inside its base's
  /// clipping stack (the stack holds the layers above it too). The context
  /// may be a bitmap of its own, wider than the one the composite draws
  /// into (its transform then differs by a whole-pixel translation).
  std::function<void(int index, const QUuid& id, DrawingContext&)> adjusted;
  /// Draws an adjustment layer's kept render in place of its live
  /// operation, through the clip already set (the layer's live mask and
  /// own mask), at `opacity` in `mode`; false when the layer has none.
  std::function<bool(const QUuid& id, DrawingContext&, float opacity, BlendKernelMode mode)>
      replaceAdjustment;
  /// Whether replaceAdjustment draws the layer: the composite then reads
  /// nothing around it for that layer.
  std::function<bool(const QUuid& id)> replaces;
};

/// Draws `document` into `context` (whose user space must be document
/// pixels) as the user sees it: the layers of
/// CanvasDocument::layersInDrawingOrder, each clipped by the enabled masks of
/// its folders, through its live mask or clipping base, with its own mask,
/// effects, effective opacity and blend mode (all 24 by the blend kernels, at
/// the context's depth); adjustment and filter layers change what lies
/// beneath them. `display` supplies what a session shows differently. Only
/// the context's clip is drawn and layers outside it are skipped; nested
/// bitmaps are the clip's size. `drawOwn`, when set, draws each layer's own
/// pixels instead of drawCompositeLayer; `hooks`, when given, let the
/// caller reuse and replace adjustment composites. Never throws: a layer that
/// cannot be drawn is left out, and a pass that cannot be made draws nothing;
/// false then (a buffer that could not be had, a kernel that failed, a clip
/// beyond what one pass may draw), true when every layer was drawn.
bool renderDocumentComposite(const CanvasDocument& document, DrawingContext& context,
                             const CompositeDisplay& display = {},
                             const OwnLayerDrawing& drawOwn = {},
                             const CompositeHooks* hooks = nullptr);

/// Draws the whole clip of `context` as renderDocumentComposite does, but a
/// document with adjustment layers whose clip is larger than one pass may
/// render is drawn in bands of device rows, each within the limit (and each
/// with nested bitmaps of its own size): how a whole picture, such as a
/// merge, is taken whatever the canvas's size. Only a single row beyond the
/// limit stays undrawn. False when some part could not be drawn.
bool renderDocumentCompositeInBands(const CanvasDocument& document, DrawingContext& context,
                                    const CompositeDisplay& display = {});

/// Draws the own pixels of layer `layerID` (looked up in `layersByID`; none:
/// nothing) as the composite does: its displayed image, placement and blend
/// mode, its effective opacity, its enabled mask (placed into the layer's
/// pixel grid when it lies elsewhere) and its effects. For a deep context a
/// layer with deep pixels is drawn from them, brought up to date with its
/// 8-bit edits.
void drawCompositeLayer(const QUuid& layerID, DrawingContext& context,
                        const QHash<QUuid, ImageLayer>& layersByID,
                        const CompositeDisplay& display);

/// Draws one layer image: with `effects`, its padded image over the padded
/// placement (the mask is inside it); otherwise `image` over `placement`,
/// through `mask` (grey, stretched over the same rectangle; `maskOutside` is
/// its value beyond its pixels) when given. Sampling from the placement.
void drawLayerInContext(LayerBlendMode mode, DrawingContext& context,
                        const LayerEffectsRender* effects, const LayerTransform& placement,
                        const PixelImage& image, const PixelImage& mask, float maskOutside,
                        double opacity);

/// Draws `layerIDs` in order through `renderer`, each clipped by the
/// enabled masks of the folders that contain it (at most 64 levels up),
/// each folder's mask laid over the folder's displayed placement (the
/// mask's own placement is not consulted). A layer inside a folder whose
/// mask cannot be laid out is left undrawn, as any layer that cannot be
/// drawn: what the mask hides is never shown.
void drawLayersWithFolderMasks(const QList<QUuid>& layerIDs,
                               const QHash<QUuid, ImageLayer>& layersByID,
                               LiveMaskRenderer& renderer, DrawingContext& context,
                               const CompositeDisplay& display);

} // namespace velmora
