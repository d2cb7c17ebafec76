// TextDraft: the text being typed on the canvas.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

/// The text layer being typed into (absent for a new one), the style being
/// typed, the selection within it and the text engine's render of it with its placement on the
/// document (a null image while the text shows nothing). The text engine
/// installs a new image object on every render. No equality: every
/// assignment of a draft notifies.
struct TextDraft {
  /// A range of the text in UTF-16 units; a length of 0 is the caret.
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
  };

  /// Tells this draft from every other; kept by copies of it.
  QUuid id = QUuid::createUuid();
  std::optional<QUuid> layerID;
  LayerTextStyle style;
  PixelImage image;
  LayerTransform placement;
  /// The selected text, or the caret.
  Range selection;
};

} // namespace velmora
