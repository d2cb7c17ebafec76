// TextDraft: the text being typed on the canvas.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QPointF>
#include <QRect>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

/// New text (no `layerID`) or a text layer being edited, with the style
/// being typed, the selection within it and the text engine's render of it
/// with its placement on the document (a null image while the style cannot
/// be rendered). The session renders it again whenever the style or the
/// box changes. No equality: every assignment of a draft notifies.
struct TextDraft {
  /// A range of the text in UTF-16 units; a length of 0 is the caret.
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  /// Tells this draft from every other; kept by copies of it.
  QUuid id = QUuid::createUuid();
  /// The document the draft belongs to.
  QUuid documentID;
  /// The text layer being edited; none while the draft becomes a new layer.
  std::optional<QUuid> layerID;
  /// Where the box's top-left corner lies, in document pixels (of the
  /// edited layer: its transform's origin).
  QPointF origin;
  /// Where an edited layer's text sits on the document; none for new text
  /// until a handle turns it into a box.
  std::optional<LayerTransform> transform;
  LayerTextStyle style;
  /// The selected text, or the caret.
  Range selection;
  /// The render of `style` and where it shows on the document.
  PixelImage image;
  LayerTransform placement;
  /// The rows of `image` whose pixels may differ from the render with
  /// serial `changedFrom` (the draft's render before its text last changed,
  /// when `image` was drawn from it); 0 when not known.
  std::uint64_t changedFrom = 0;
  QRect changedRows;
};

} // namespace velmora
