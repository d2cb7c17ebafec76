// TextDraftController: the text and shape drafts being made on a session's canvas, and the text
// style commands.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/tools/PaletteColor.h"
#include "render/text/TextRenderer.h"
#include "session/tools/ShapeDraft.h"
#include "session/tools/TextDraft.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class ProjectBusy;
class SessionCore;
class ToolSettingsController;
class ViewportController;

/// The text being typed, the shape being dragged out and the commands that
/// start, change, commit and cancel text. While a text draft is open the
/// document is not touched: typing, style commands, font previews and box
/// changes change only the draft, which the canvas shows rendered. A draft
/// becomes at most one undo step, "New Text Layer" or "Edit Text". Main
/// thread only.
class TextDraftController : public QObject {
  Q_OBJECT

public:
  /// What the text commands use of the rest of the session; given once the
  /// session has made its controllers.
  struct Services {
    SessionCore& core;
    LayerChoice& layers;
    ToolSettingsController& tools;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    ViewportController& viewport;
  };

  explicit TextDraftController(ProjectBusy& busy, QObject* parent = nullptr);
  ~TextDraftController() override;
  void attach(const Services& services);

  /// The shape being dragged out.
  const std::optional<ShapeDraft>& shapeDraft() const { return shapeDraft_; }
  void setShapeDraft(std::optional<ShapeDraft> value);
  /// Drops the shape being dragged out, when there is one.
  void cancelShapeDraft();
  /// The text being typed on the canvas. Notifies on every assignment;
  /// renders the draft again when its style or box changed; ending a draft
  /// runs the idle hook.
  const std::optional<TextDraft>& textDraft() const { return textDraft_; }
  void setTextDraft(std::optional<TextDraft> draft);
  /// Text style before a font preview, restored when the preview ends.
  std::optional<LayerTextStyle> fontPreviewOriginal;

  // ---- Drafts ----
  /// Starts new text whose first baseline lies at `point` (document pixels),
  /// in the style of the text defaults without content, box or runs and in
  /// the painting colour (unless the mask is the paint target); makes the
  /// type tool current. Refused silently while anything is being edited.
  void beginTextDraft(QPointF point);
  /// Starts new text in the box `rect`, its sides rounded and at least 16;
  /// a box over 30,000 pixels a side or 200,000,000 pixels is refused with
  /// a message.
  void beginTextBox(const QRectF& rect);
  /// Opens the active layer's editable text as a draft and makes the type
  /// tool current.
  void beginEditingActiveText();
  /// Commits `draft` (a copy of the open one): new text becomes a layer
  /// above the active one ("New Text Layer"), an edited layer is rewritten
  /// ("Edit Text"). True when the draft has been dealt with; on false the
  /// draft stays open as it was, with a message where the failure has one.
  bool commitTextDraft(const TextDraft& draft);
  /// Commits the open draft; true without one.
  bool commitTextDraft();
  /// Drops the draft; the document and the history are untouched.
  void cancelTextDraft();
  /// Called once the canvas shows the open draft: the bitmaps the first key
  /// will write into, the render's and its halved copies the canvas drew
  /// from, are copied ahead in the background.
  void prepareTyping();

  // ---- Style commands: the open draft, else the active editable text
  // (opened as a draft), else the defaults for new text. A change whose
  // result is not a valid style is dropped. ----
  void setTextColor(std::int64_t location, std::int64_t length, const PaletteColor& color);
  void setTextColor(TextDraft::Range range, const PaletteColor& color) {
    setTextColor(range.location, range.length, color);
  }
  /// Puts back the colour of `style`, and its colour runs while the content
  /// is still that of `style` (the colour picker cancelled).
  void restoreTextColor(const LayerTextStyle& style);
  void setTextFont(const QString& name, std::int64_t location, std::int64_t length);
  /// The size, clamped to 1 … 2000.
  void setTextSize(double value);
  void setTextAlignment(TextAlignment value);
  void setTextTracking(double value);
  /// The leading, clamped to 0 … 5000 (0 is automatic).
  void setTextLeading(double value);
  /// The leading, at least 0 (the Leading field's arrow keys).
  void stepTextLeading(double value);
  void tightenTracking(double step);
  void loosenTracking(double step);
  /// From the effective line height, at least 1.
  void decreaseLeading(double step);
  void increaseLeading(double step);
  /// Sets one numeric field of the style.
  void setTextStyleValue(double LayerTextStyle::*field, double value);
  void updateTextStyle(const std::function<void(LayerTextStyle&)>& change);
  /// Makes `style` the whole style of the open draft when it is valid.
  /// Nothing without a draft.
  void setTextStyle(const LayerTextStyle& style);

  /// Recolours the editable text of layer `layerID` as one undo step "Fill
  /// Text": its colour becomes `color` and its colour runs go. False when
  /// refused or failed (the fill then fills pixels instead).
  bool fillText(const QUuid& layerID, const PaletteColor& color);
  /// The style the type options show: the draft's, else the active editable
  /// text's, else the defaults.
  LayerTextStyle currentTextStyle() const;
  /// Shows the draft's selection in font `name`, always on top of the style
  /// from before the first preview. Nothing without a draft.
  void previewFont(const QString& name);
  /// Puts back the style from before the preview.
  void revertFontPreview();
  /// Keeps the previewed font.
  void keepFontPreview() { fontPreviewOriginal.reset(); }

signals:
  void shapeDraftChanged();
  void textDraftChanged();

private:
  /// Where a style command lands (see the commands' group comment).
  void changeStyle(const std::function<void(LayerTextStyle&)>& change);
  /// New text or the edit of a layer may start: nothing else is edited.
  bool canBegin() const;
  /// The draft's render and placement, for the canvas; made from the render
  /// of `previous` when that is the same draft before a change.
  void renderPreview(TextDraft& draft, const TextDraft* previous = nullptr) const;
  /// How a commit of a draft's text into the document ended.
  enum class TextCommit { refused, unchanged, recorded };
  TextCommit commitNewText(const TextDraft& draft, const PixelImage& image);
  TextCommit commitEditedText(const TextDraft& draft, const PixelImage& image);
  void finishCommit(const LayerTextStyle& style);

  ProjectBusy& busy_;
  /// The bitmaps of the draft's renders while it is typed.
  mutable TextRenderer::Recycling recycling_;
  /// The render whose halved copies `prepareTyping` last made ready.
  std::uint64_t typingPrepared_ = 0;
  std::optional<Services> services_;
  std::optional<TextDraft> textDraft_;
  std::optional<ShapeDraft> shapeDraft_;
};

} // namespace velmora
