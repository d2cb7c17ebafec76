// PixelClipboard: the pixels the copy command copied.
#pragma once

#include "model/pixels/ImportedImage.h"

#include <QPointF>

namespace velmora {

/// The copied pixels and where their top-left corner lay in the document.
/// What else a paste needs arrives with the selection tools.
struct PixelClipboard {
  ImportedImage image;
  QPointF origin;
};

} // namespace velmora
