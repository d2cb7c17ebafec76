// Undo and redo as the user sees them, and restoring a snapshot of the history.
#include "session/history/UndoController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

namespace velmora {

// Steps the document history back or forward and puts the returned snapshot into the session. Both
// directions check that a step is allowed, then hand the snapshot to applyHistorySnapshot, which
// replaces the document first, then the active layer, the mask selection and, if needed, the view.
// An open gradient placement takes precedence over the history when undoing.
UndoController::UndoController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                               CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback) {}

bool UndoController::canUndo() const {
  if (!core_.canStepHistory())
    return false;
  const DocumentHistory& history = core_.history();
  if (history.depth() == 0 && !history.past().isEmpty())
    return true;
  return opens_.hasGradient();
}

bool UndoController::canRedo() const {
  const DocumentHistory& history = core_.history();
  return core_.canStepHistory() && history.depth() == 0 && !history.future().isEmpty();
}

void UndoController::undo() {
  // The early return keeps one Undo from both dropping the gradient and stepping the history.
  if (opens_.hasGradient()) {
    opens_.cancelGradient();
    return;
  }
  if (!canUndo())
    return;
  if (const std::optional<DocumentHistory::Snapshot> snapshot = core_.history().undo())
    applyHistorySnapshot(*snapshot);
}

void UndoController::redo() {
  if (!canRedo())
    return;
  if (const std::optional<DocumentHistory::Snapshot> snapshot = core_.history().redo())
    applyHistorySnapshot(*snapshot);
}

/// A different document, or the same one at another pixel size, needs the view
/// fitted again.
static bool needsRefit(const std::optional<CanvasDocument>& current,
                       const std::optional<CanvasDocument>& restored) {
  if (current.has_value() != restored.has_value())
    return true;
  if (!current)
    return false;
  // An edit that kept id and size leaves the view as it is; going from 800 × 600 back to 800 × 500
  // refits it.
  return current->id != restored->id || current->width != restored->width ||
         current->height != restored->height;
}

void UndoController::applyHistorySnapshot(const DocumentHistory::Snapshot& snapshot) {
  opens_.clearCropRect();
  opens_.cancelGradient();
  // These three values must be taken before the setters below overwrite the state they compare
  // with the snapshot.
  const bool refit = needsRefit(core_.document(), snapshot.document);
  const bool wasMaskSelected = layers_.isMaskSelected();
  const bool sameActiveLayer = layers_.activeLayerID() == snapshot.activeLayerID;

  core_.setDocument(snapshot.document);
  layers_.setActiveLayerID(snapshot.activeLayerID);
  // Looked up after both setters, so the mask test reads the restored layer; null when there is
  // none.
  const ImageLayer* active = layers_.activeLayer();
  layers_.setMaskSelected(wasMaskSelected && sameActiveLayer && active && active->mask);

  if (refit)
    feedback_.refitView();
}

} // namespace velmora
