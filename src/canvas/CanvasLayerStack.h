// CanvasLayerStack: the document's layers flattened for the canvas, as the session shows them.
#pragma once

#include "render/CompositeDisplay.h"

#include <QImage>
#include <QRect>

namespace velmora {

struct CanvasDocument;
class EditorSession;

/// What the session shows differently from the stored layers: the blend mode
/// a hovered preview shows and the mask placements of running transforms
/// and mask edits.
CompositeDisplay compositeDisplayOf(const EditorSession& session);

/// The document composite (renderDocumentComposite) of `document` for the
/// document rectangle `region` (clipped to the document), one bitmap pixel
/// per document pixel, premultiplied RGBA8 over transparency. A null image
/// when the region is empty or the bitmap cannot be made.
QImage drawLayerStack(const CanvasDocument& document, QRect region,
                      const CompositeDisplay& display = {});

} // namespace velmora
