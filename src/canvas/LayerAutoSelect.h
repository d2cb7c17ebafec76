// LayerAutoSelect: what a move-tool press acts on: the targets, the active layer or the layer
// under the pointer.
#pragma once

#include <QPointF>
#include <QUuid>

#include <optional>

namespace velmora {

class EditorSession;

/// The layer a move-tool press acts on, and whether the press must first
/// make it the selection.
struct AutoSelectTarget {
  QUuid layerID;
  bool selects = false;

  friend bool operator==(const AutoSelectTarget&, const AutoSelectTarget&) = default;
};

/// The choice of a move-tool press at the document point `point` with
/// Ctrl (`command`) and Shift held or not, from the session's automatic
/// layer pick (`transformAutoSelect`), its targets, its active layer and the
/// topmost effectively visible pixel layer whose turned placement holds the
/// point (transparent pixels inside the placement count). Ctrl picks the
/// layer under the pointer when auto-select is off or Shift is held too,
/// and otherwise turns auto-select off for the press. None without a
/// document, while editing is blocked and no transform runs, or when nothing
/// applies. Reads only; main thread.
std::optional<AutoSelectTarget> autoSelectTarget(const EditorSession& session, bool command,
                                                 bool shift, QPointF point);

} // namespace velmora
