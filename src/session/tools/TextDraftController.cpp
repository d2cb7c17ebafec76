// The text and shape drafts and committing a text draft.
#include "session/tools/TextDraftController.h"

#include "session/core/Assign.h"
#include "session/core/ProjectBusy.h"

namespace velmora {

TextDraftController::TextDraftController(ProjectBusy& busy, QObject* parent)
    : QObject(parent), busy_(busy) {}

void TextDraftController::setShapeDraft(std::optional<ShapeDraft> value) {
  if (assignChanged(shapeDraft_, std::move(value)))
    emit shapeDraftChanged();
}

void TextDraftController::cancelShapeDraft() {
  if (shapeDraft_)
    setShapeDraft(std::nullopt);
}

void TextDraftController::setTextDraft(std::optional<TextDraft> draft) {
  const bool draftEnded = textDraft_ && !draft;
  textDraft_ = std::move(draft);
  if (draftEnded)
    busy_.resumeFileRequestsIfIdle();
  emit textDraftChanged();
}

void TextDraftController::setTextColor(TextDraft::Range range, const PaletteColor& color) {
  if (!textDraft_)
    return;
  TextDraft changed = *textDraft_;
  changed.style.applyColor(range.location, range.length, color);
  if (changed.style.isValid())
    setTextDraft(std::move(changed));
}

void TextDraftController::setTextStyle(const LayerTextStyle& style) {
  if (!textDraft_ || !style.isValid())
    return;
  TextDraft changed = *textDraft_;
  changed.style = style;
  setTextDraft(std::move(changed));
}

bool TextDraftController::commitTextDraft() {
  // Until the type tool is built a draft holds no text, so committing it
  // only ends it.
  if (textDraft_)
    setTextDraft(std::nullopt);
  return true;
}

} // namespace velmora
