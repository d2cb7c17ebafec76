// CanvasLayerStack: the document's layers flattened for the canvas, as the session shows them.
#pragma once

#include "render/CompositeDisplay.h"

#include <QImage>
#include <QRect>

namespace velmora {

struct CanvasDocument;
struct CanvasDrafts;
class DrawingContext;
class EditorSession;

/// What the session shows differently from the stored layers: the blend mode
/// a hovered preview shows and the mask placements of running transforms
/// and mask edits.
CompositeDisplay compositeDisplayOf(const EditorSession& session);

/// The document composite (renderDocumentComposite) of `document` for the
/// document rectangle `region` (clipped to the document), one bitmap pixel
/// per document pixel, premultiplied RGBA8 over transparency, with the
/// edits in progress of `drafts` (none: the stored layers only). A null
/// image when the region is empty or the bitmap cannot be made.
///
/// Drafts: a layer whose text is being typed shows only the text draft's
/// image (with the layer's effects, opacity and blend mode); the layer a
/// paint stroke paints shows the stroke's pixels (or its pixels through the
/// stroke's mask); the active layer is followed, in its stacking place, by
/// the shape draft and then by the draft of a new text box, which is
/// otherwise drawn above the whole stack.
QImage drawLayerStack(const CanvasDocument& document, QRect region,
                      const CompositeDisplay& display = {}, const CanvasDrafts* drafts = nullptr);

/// Draws the shape draft of `drafts` into `context` (user space: document
/// pixels) in the foreground colour: a rectangle or ellipse filled, a line
/// stroked with its dashes and caps. Nothing for an empty rectangle (a line
/// needs only a width or a height).
void drawShapeDraft(DrawingContext& context, const CanvasDrafts& drafts);

} // namespace velmora
