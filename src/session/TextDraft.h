// TextDraft: the text being typed on the canvas.
#pragma once

#include <QUuid>

#include <optional>

namespace velmora {

/// The text layer being typed into (absent for a new one). No equality:
/// every assignment of a draft notifies. The text and its style arrive with
/// the text tool.
struct TextDraft {
  std::optional<QUuid> layerID;
};

} // namespace velmora
