// CanvasLayerStack: the document's layers flattened into one bitmap for the canvas.
#pragma once

#include <QImage>
#include <QRect>

namespace velmora {

struct CanvasDocument;

/// The layers of `document` drawn over transparency, one bitmap pixel per
/// document pixel, for the document rectangle `region` (clipped to the
/// document). Premultiplied RGBA8. A null image when the region is empty or
/// the bitmap cannot be made.
///
/// For now only plain layers are drawn: visible pixel layers at their pixel
/// size, unturned and unflipped, laid over with their effective opacity;
/// other layers are left out until the document composite takes over.
QImage drawLayerStack(const CanvasDocument& document, QRect region);

} // namespace velmora
