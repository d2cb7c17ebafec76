// The selection edits in progress and their change handlers.
#include "session/selection/SelectionEditController.h"

#include "session/core/Assign.h"
#include "session/core/ProjectBusy.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/transform/PixelMove.h"

namespace velmora {

// Keeps a reference to the busy state, which therefore has to outlive this object.
SelectionEditController::SelectionEditController(ProjectBusy& busy, QObject* parent)
    : QObject(parent), busy_(busy) {}

void SelectionEditController::setColorRange(std::shared_ptr<ColorRangeEdit> value) {
  colorRange_ = std::move(value);
  // The new value is stored before the idle hook runs and the signal goes out, so a listener
  // reading colorRange() gets it.
  busy_.resumeFileRequestsIfIdle();
  emit colorRangeChanged();
}

void SelectionEditController::setSelectionAmountOperation(
    std::optional<SelectionAmountOperation> value) {
  // The comparison result is kept rather than tested at once, because the idle hook runs even for
  // an equal value and comes before the signal, which is emitted only on a change.
  const bool changed = assignChanged(selectionAmountOperation_, std::move(value));
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit selectionAmountOperationChanged();
}

void SelectionEditController::setLassoDraft(std::optional<LassoDraft> value) {
  lassoDraft_ = std::move(value);
  emit lassoDraftChanged();
}

void SelectionEditController::setPixelMove(std::shared_ptr<PixelMove> value) {
  pixelMove_ = std::move(value);
  emit pixelMoveChanged();
}

void SelectionEditController::setHiddenSelectionEdges(std::optional<DocumentSelection> value) {
  if (assignChanged(hiddenSelectionEdges_, std::move(value)))
    emit hiddenSelectionEdgesChanged();
}

} // namespace velmora
