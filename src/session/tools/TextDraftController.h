// TextDraftController: the text and shape drafts being made on a session's canvas.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "session/tools/ShapeDraft.h"
#include "session/tools/TextDraft.h"

#include <QObject>

#include <optional>

namespace velmora {

class ProjectBusy;

/// The text being typed, the shape being dragged out and the style a font
/// preview replaced. Main thread only.
class TextDraftController : public QObject {
  Q_OBJECT

public:
  explicit TextDraftController(ProjectBusy& busy, QObject* parent = nullptr);

  /// The shape being dragged out.
  const std::optional<ShapeDraft>& shapeDraft() const { return shapeDraft_; }
  void setShapeDraft(std::optional<ShapeDraft> value);
  /// Drops the shape being dragged out, when there is one.
  void cancelShapeDraft();
  /// The text being typed on the canvas. Notifies on every assignment; ending
  /// a draft runs the idle hook.
  const std::optional<TextDraft>& textDraft() const { return textDraft_; }
  void setTextDraft(std::optional<TextDraft> draft);
  /// Text style before a font preview, restored when the preview ends.
  std::optional<LayerTextStyle> fontPreviewOriginal;

  /// Gives the range of the open draft's text the colour `color` (see
  /// LayerTextStyle::applyColor); dropped when the result is not a valid
  /// style. Nothing without a draft.
  void setTextColor(TextDraft::Range range, const PaletteColor& color);
  /// Makes `style` the whole style of the open draft when it is valid.
  /// Nothing without a draft.
  void setTextStyle(const LayerTextStyle& style);

  /// Commits the open text draft; false when it cannot be committed.
  bool commitTextDraft();

signals:
  void shapeDraftChanged();
  void textDraftChanged();

private:
  ProjectBusy& busy_;
  std::optional<TextDraft> textDraft_;
  std::optional<ShapeDraft> shapeDraft_;
};

} // namespace velmora
