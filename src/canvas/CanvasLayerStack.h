// CanvasLayerStack: the document's layers flattened for the canvas, as the session shows them.
#pragma once

#include "canvas/CompositeSignature.h"
#include "model/effects/LayerEffects.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "render/composite/CompositeDisplay.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QUuid>

#include <cstdint>
#include <functional>

namespace velmora {

class BrushStroke;
struct CanvasDocument;
struct CanvasDrafts;
struct ImageLayer;
class AdjustmentCache;
class DrawingContext;
class EditorSession;
class ScaledPictureCache;

/// The longest side a mask with a placement of its own is laid into a
/// layer's or a draft's pixel grid at on the canvas, so that its render
/// stays small enough to be cached.
constexpr double canvasMaskSide = 2048;

/// What the session shows differently from the stored layers: the blend mode
/// a hovered preview shows, the mask placements of running transforms and
/// mask edits, the frame an animated layer is on, and the effects previews
/// the layers with effects are drawn from (requestEffectsPreviews).
CompositeDisplay compositeDisplayOf(const EditorSession& session);

/// Whether the canvas draws `layer` from its effects preview: the layer has
/// active effects and every one of them is valid (others draw it plainly).
bool drawsEffectsPreview(const ImageLayer& layer);
/// Whether any of `effects` is present and switched on (what
/// LayerEffects::activeOnly keeps), without copying them.
bool hasActiveEffect(const LayerEffects& effects);

/// Brings the effects previews of `session` up to date for its canvas: drops
/// those of layers gone or without active effects, then asks for the
/// preview of every shown layer with active effects as the canvas shows it
/// (the frame an animated layer is on, its mask where it is displayed).
/// Each is answered at once from what is at hand; a changed layer is
/// rendered in the background at the previews' side limit, and `redraw`
/// runs on the main thread once that render is stored.
void requestEffectsPreviews(const EditorSession& session, const std::function<void()>& redraw,
                            DrawingOrderMemo* order = nullptr);

/// The document composite (renderDocumentComposite) of `document` for the
/// document rectangle `region` (clipped to the document), one bitmap pixel
/// per document pixel, premultiplied RGBA8 over transparency, with the
/// edits in progress of `drafts` (none: the stored layers only). A mask
/// with a placement of its own is laid into its layer's pixel grid at most
/// 2048 pixels on the longer side. A null image when the region is empty or
/// the bitmap cannot be made.
///
/// Drafts: a layer whose text is being typed shows only the text draft's
/// image (with the layer's effects, opacity and blend mode); the layer a
/// paint stroke paints shows the stroke's pixels (or its pixels through the
/// stroke's mask); the active layer is followed, in its stacking place, by
/// the shape draft and then by the draft of a new text box, which is
/// otherwise drawn above the whole stack.
QImage drawLayerStack(const CanvasDocument& document, QRect region,
                      const CompositeDisplay& display = {}, const CanvasDrafts* drafts = nullptr);

/// What a canvas keeps from one composite to the next: the composites after
/// its adjustment layers, by the signature of what lies beneath them, the
/// pictures of the layers resampled at the zoom (so that a redraw at the
/// same zoom and place blends them without resampling), and the exact
/// renders that replace the live operation of some adjustment layers
/// (ExactAdjustments). Copied to the thread that composites.
struct CanvasCaches {
  AdjustmentCache* adjustments = nullptr;
  /// The signature of the document drawn; its frame entry is set for each
  /// composite from the scale it draws at.
  CompositeSignature signature;
  /// The exact renders by layer id: document-sized, drawn over the
  /// document rectangle in place of the layer's live operation.
  QHash<QUuid, PixelImage> exact;
  ScaledPictureCache* pictures = nullptr;
};

/// The part `zoomed` of the document seen at `zoom` (device pixels per
/// document pixel): device pixel (x, y) of the zoomed document covers
/// document points [x / zoom, (x + 1) / zoom) × [y / zoom, (y + 1) / zoom),
/// its origin the document's top-left corner. Premultiplied RGBA8 of the
/// region's size, transparent beyond the document, with the drafts over
/// the layers they belong to. Below zoom 2 the layers are drawn at the
/// zoom, each from the reduced copy of its pixels nearest above the scale
/// it is drawn at, so the work follows the region's pixels and never the
/// document's size; from zoom 2 up the document pixels under the region
/// are composited once and each shows as a sharp square. With `caches`,
/// composites after adjustment layers are reused and kept, and exact
/// renders drawn. A null image when the region is empty, the zoom is not a
/// positive number or the composite cannot be made.
QImage drawViewRegion(const CanvasDocument& document, QRect zoomed, double zoom,
                      const CompositeDisplay& display = {}, const CanvasDrafts* drafts = nullptr,
                      const CanvasCaches* caches = nullptr);

/// The part `zoomed` of the view at `zoom` (as drawViewRegion) while the
/// mask of `layer` is viewed alone: in place of the document, the mask's
/// grey levels over its displayed placement (the layer's when it has none
/// of its own), the grey of the mask's border everywhere else on the page;
/// a mask stroke painting that mask shows as it paints. Opaque; null when
/// the layer has no mask or the region cannot be made.
QImage drawMaskAloneRegion(const CanvasDocument& document, const ImageLayer& layer, QRect zoomed,
                           double zoom, const CompositeDisplay& display = {},
                           const CanvasDrafts* drafts = nullptr);

/// How many times in this process the canvas drew a mask stroke through
/// the full-resolution pixels of the painted mask over the area shown
/// rather than in pieces around the dabs.
std::uint64_t maskStrokeWholeDrawings();

/// Where `frame` of a stroke's grid lies on the document: the stroke's own
/// placement for the whole grid.
LayerTransform strokeFramePlacement(const BrushStroke& stroke, const QRect& frame);

/// How many times in this process the canvas drew a pixel stroke through
/// the full-resolution pixels of its grid over the area shown rather than
/// in pieces around the dabs.
std::uint64_t pixelStrokeWholeDrawings();

/// The scale a view at `zoom` composites at: the zoom below 2, else 1
/// (document pixels, then magnified).
double compositeScaleAt(double zoom);

/// Draws the shape draft of `drafts` into `context` (user space: document
/// pixels) in the foreground colour: a rectangle or ellipse filled, a line
/// stroked with its dashes and caps. Nothing for an empty rectangle (a line
/// needs only a width or a height).
void drawShapeDraft(DrawingContext& context, const CanvasDrafts& drafts);

} // namespace velmora
