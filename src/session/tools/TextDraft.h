// TextDraft: the text being typed on the canvas.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QUuid>

#include <optional>

namespace velmora {

/// The text layer being typed into (absent for a new one), the style being
/// typed and the text engine's render of it with its placement on the
/// document (a null image while the text shows nothing). The text engine
/// installs a new image object on every render. No equality: every
/// assignment of a draft notifies.
struct TextDraft {
  std::optional<QUuid> layerID;
  LayerTextStyle style;
  PixelImage image;
  LayerTransform placement;
};

} // namespace velmora
