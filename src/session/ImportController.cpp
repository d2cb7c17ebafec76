// The import state of a session and its change handlers.
#include "session/ImportController.h"

#include "session/Assign.h"
#include "session/ProjectBusy.h"

namespace velmora {

// Holds the import state of a session and announces each change by signal. Setters for the
// importing state, the dialog flags and the error store the value, let the shared ProjectBusy
// resume file requests if idle, and emit last, so listeners run after the hook. The queue, the
// conversion request and the raw-develop values skip the hook. `busy_` is kept as a reference, so
// that object must outlive the controller.
ImportController::ImportController(ProjectBusy& busy, QObject* parent)
    : QObject(parent), busy_(busy) {}

void ImportController::setImporting(bool importing) {
  const bool changed = assignChanged(isImporting_, importing);
  // Runs on an unchanged value too, because `changed` gates only the signal.
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit isImportingChanged();
}

void ImportController::setShowsImporter(bool shows) {
  const bool changed = assignChanged(showsImporter_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsImporterChanged();
}

void ImportController::setImportError(std::optional<QString> message) {
  const bool changed = assignChanged(importError_, std::move(message));
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit importErrorChanged();
}

void ImportController::setShowsNewDocument(bool shows) {
  const bool changed = assignChanged(showsNewDocument_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsNewDocumentChanged();
}

void ImportController::setShowsConversionSheet(bool shows) {
  const bool changed = assignChanged(showsConversionSheet_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsConversionSheetChanged();
}

void ImportController::setShowsRawDevelop(bool shows) {
  const bool changed = assignChanged(showsRawDevelop_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsRawDevelopChanged();
}

// ImportRequest holds a std::function and has no equality, so the lists cannot be compared;
// assigning an empty list over an empty one still notifies.
void ImportController::setPendingImports(QList<ImportRequest> value) {
  pendingImports_ = std::move(value);
  emit pendingImportsChanged();
}

void ImportController::setConversionRequest(std::optional<PSDConversionRequest> value) {
  if (assignChanged(conversionRequest_, std::move(value)))
    emit conversionRequestChanged();
}

// RawDevelop defines no equality either, hence the signal without a check.
void ImportController::setRawDevelop(std::optional<RawDevelop> value) {
  rawDevelop_ = std::move(value);
  emit rawDevelopChanged();
}

void ImportController::setRawImporting(bool value) {
  if (assignChanged(rawImporting_, value))
    emit rawImportingChanged();
}

} // namespace velmora
