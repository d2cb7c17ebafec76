// UndoController: undo and redo as the user of a session sees them.
#pragma once

#include "session/history/DocumentHistory.h"

#include <QObject>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class SessionCore;

/// The Edit menu's Undo and Redo, and putting a snapshot of the history into
/// effect. Holds no state. Main thread only.
class UndoController : public QObject {
  Q_OBJECT

public:
  UndoController(SessionCore& core, LayerChoice& layers, OpenEdits& opens, CanvasFeedback& feedback,
                 QObject* parent = nullptr);

  /// Undo is enabled: a step can be undone between groups, or a gradient
  /// placement is open (Undo then cancels it).
  bool canUndo() const;
  bool canRedo() const;
  /// Cancels an open gradient placement; otherwise undoes one step.
  void undo();
  void redo();
  /// Puts a snapshot of the history into effect: its document and active
  /// layer, keeping the mask selected only when the active layer stayed and
  /// still has a mask, and refitting the view when the document's identity
  /// or size changed. Records nothing.
  void applyHistorySnapshot(const DocumentHistory::Snapshot& snapshot);

private:
  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
};

} // namespace velmora
