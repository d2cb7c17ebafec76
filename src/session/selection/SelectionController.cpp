// Committing, removing and combining the document's selection.
#include "session/selection/SelectionController.h"

#include "model/selection/NormalizedSelectionPath.h"
#include "model/selection/SelectionRegion.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/selection/SelectionOptions.h"

namespace velmora {

SelectionController::SelectionController(SessionCore& core, OpenEdits& opens,
                                         CanvasFeedback& feedback, const SelectionOptions& options,
                                         QObject* parent)
    : QObject(parent), core_(core), opens_(opens), feedback_(feedback), options_(options) {}

bool SelectionController::canChangeSelection() const {
  return core_.canEditDocument();
}

void SelectionController::commitSelection(std::optional<DocumentSelection> selection,
                                          const QString& undoName) {
  if (!canChangeSelection() || core_.document()->selection == selection)
    return;
  opens_.endOpacityEdit();
  core_.editDocument(undoName,
                     [&](CanvasDocument& document) { document.selection = std::move(selection); });
}

void SelectionController::deselect() {
  commitSelection(std::nullopt, localized("Deselect"));
}

void SelectionController::combineSelection(const QPainterPath& outline, SelectionMode mode,
                                           const QString& undoName) {
  if (!canChangeSelection())
    return;
  const CanvasDocument& document = *core_.document();
  const std::optional<DocumentSelection>& current = document.selection;
  if (mode == SelectionMode::subtract && !current)
    return;
  QPainterPath canvas;
  canvas.addRect(QRectF(0, 0, document.width, document.height));
  QPainterPath combined;
  try {
    const QPainterPath clipped = intersectSelectionPaths(outline, canvas);
    switch (mode) {
    case SelectionMode::replace:
      combined = clipped;
      break;
    case SelectionMode::add:
      combined = current ? uniteSelectionPaths(current->path, clipped) : clipped;
      break;
    case SelectionMode::subtract:
      combined = subtractSelectionPaths(current->path, clipped);
      break;
    }
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  commitSelection(
      DocumentSelection{normalizedSelectionPath(combined), options_.selectionAntialiased(), 0},
      undoName);
}

} // namespace velmora
