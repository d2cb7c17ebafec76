// Undo and redo as the user sees them, and restoring a snapshot of the history.
#include "session/EditorSession.h"

namespace velmora {

// Gates undo and redo and puts a history snapshot back into the session. Both refuse while
// canStepHistory finds another edit, prompt or import open, then take a snapshot from `history_`
// and hand it to applyHistorySnapshot. That ends the crop and the pending gradient, restores
// document and active layer, and refits the view if needed.
bool EditorSession::canStepHistory() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && !isProjectBusy &&
         !isImporting_ && !brushStroke && !warpStroke && !levels_ && !showsNewDocument_ &&
         !showsImporter_ && !renamingLayerID_ && !importError_ && !transformEdit_ &&
         !showsConversionSheet_;
}

bool EditorSession::canUndo() const {
  if (!canStepHistory())
    return false;
  // A nonzero depth rules out stepping the history, but a pending gradient can still be undone.
  if (history_->depth() == 0 && !history_->past().isEmpty())
    return true;
  return gradientEdit_ != nullptr;
}

bool EditorSession::canRedo() const {
  return canStepHistory() && history_->depth() == 0 && !history_->future().isEmpty();
}

void EditorSession::undo() {
  // The first undo only drops the pending gradient; the history is untouched until the next one.
  if (gradientEdit_) {
    cancelGradient();
    return;
  }
  if (!canUndo())
    return;
  if (const std::optional<DocumentHistory::Snapshot> snapshot = history_->undo())
    applyHistorySnapshot(*snapshot);
}

void EditorSession::redo() {
  if (!canRedo())
    return;
  if (const std::optional<DocumentHistory::Snapshot> snapshot = history_->redo())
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
  // Going from 800 by 600 to 1000 by 600 refits; a change of layers alone keeps the user's zoom.
  return current->id != restored->id || current->width != restored->width ||
         current->height != restored->height;
}

void EditorSession::applyHistorySnapshot(const DocumentHistory::Snapshot& snapshot) {
  setCropRect(std::nullopt);
  cancelGradient();
  // This and the two values below compare with the old state, so they must be read before
  // setDocument.
  const bool refit = needsRefit(document_, snapshot.document);
  const bool wasMaskSelected = isMaskSelected_;
  const bool sameActiveLayer = activeLayerID_ == snapshot.activeLayerID;

  setDocument(snapshot.document);
  setActiveLayerID(snapshot.activeLayerID);
  const ImageLayer* active = activeLayer();
  // The mask stays selected only if the same layer is active and its restored version still has a
  // mask.
  setMaskSelected(wasMaskSelected && sameActiveLayer && active && active->mask);

  if (refit && document_) {
    const double width = document_->width, height = document_->height;
    changeViewport([&](CanvasViewport& v) { v.zoomToFit(false, width, height); });
  }
}

} // namespace velmora
