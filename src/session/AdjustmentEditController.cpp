// The adjustment and filter edits open in a session, and their change handlers.
#include "session/AdjustmentEditController.h"

#include "session/Assign.h"
#include "session/FilterEdit.h"
#include "session/HueSaturationEdit.h"
#include "session/LevelsEdit.h"
#include "session/ProjectBusy.h"

namespace velmora {

AdjustmentEditController::AdjustmentEditController(ProjectBusy& busy, QObject* parent)
    : QObject(parent), busy_(busy) {}

// The edit is stored before the idle hook runs and before the signal, so both find the new value.
// There is no comparison: assigning the same pointer again still notifies.
void AdjustmentEditController::setLevels(std::shared_ptr<LevelsEdit> value) {
  levels_ = std::move(value);
  busy_.resumeFileRequestsIfIdle();
  emit levelsChanged();
}

void AdjustmentEditController::setHueSaturation(std::shared_ptr<HueSaturationEdit> value) {
  hueSaturation_ = std::move(value);
  emit hueSaturationChanged();
}

// The idle hook runs even when the id stays the same; the signal is sent only for a real change,
// and after the hook.
void AdjustmentEditController::setAdjustmentEditingID(std::optional<QUuid> value) {
  const bool changed = assignChanged(adjustmentEditingID_, std::move(value));
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit adjustmentEditingIDChanged();
}

void AdjustmentEditController::setAdjustmentOriginal(std::optional<LayerAdjustment> value) {
  if (assignChanged(adjustmentOriginal_, std::move(value)))
    emit adjustmentOriginalChanged();
}

void AdjustmentEditController::setFilterEdit(std::shared_ptr<FilterEdit> value) {
  filterEdit_ = std::move(value);
  emit filterEditChanged();
}

// With no edit open this does nothing, so a second cancel neither notifies nor runs the idle hook
// again.
void AdjustmentEditController::cancelLevels() {
  if (levels_)
    setLevels(nullptr);
}

// The drag and the waiting request are dropped even when no edit is open, and before the signal,
// so its listeners find neither. A preview render held in hueSaturationTask is left as it is.
void AdjustmentEditController::cancelHueSaturation() {
  hueTargetDrag.reset();
  hueSaturationPending.reset();
  if (hueSaturation_)
    setHueSaturation(nullptr);
}

void AdjustmentEditController::cancelFilterEdit() {
  if (filterEdit_)
    setFilterEdit(nullptr);
}

void AdjustmentEditController::setFilterSettings(FilterSettings value) {
  if (assignChanged(filterSettings_, std::move(value)))
    emit filterSettingsChanged();
}

void AdjustmentEditController::setLastFilter(std::optional<FilterKind> value) {
  if (assignChanged(lastFilter_, std::move(value)))
    emit lastFilterChanged();
}

void AdjustmentEditController::setPreparingDepth(bool value) {
  if (assignChanged(preparingDepth_, value))
    emit preparingDepthChanged();
}

} // namespace velmora
