// selectionPixelSize: the size of the selection in whole pixels, as the status strip shows it.
#pragma once

#include "model/document/CanvasDocument.h"
#include "session/selection/LassoDraft.h"

#include <QSize>

#include <optional>

namespace velmora {

/// While a marquee is dragged (`marquee`: the marquee tool is active, and
/// `draft` holds exactly the four corners of its box), the rounded width and
/// height of the corners' bounding box. Otherwise the bounding box of the
/// document's selection cut to the canvas and widened to whole pixels. None
/// without a document, without a selection, with an empty selection path or
/// when that box is empty.
std::optional<QSize> selectionPixelSize(const std::optional<CanvasDocument>& document,
                                        const std::optional<LassoDraft>& draft, bool marquee);

} // namespace velmora
