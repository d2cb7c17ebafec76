// The text and shape drafts, committing text, and the text style commands.
#include "session/tools/TextDraftController.h"

#include "model/document/Thumbnail.h"
#include "model/layers/EditableText.h"
#include "model/project/ProjectError.h"
#include "model/text/LayerTextRuns.h"
#include "model/tools/NavigationTool.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/composite/DownsampleCache.h"
#include "render/text/TextRenderer.h"
#include "session/core/Assign.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QLocale>

#include <cmath>
#include <variant>

namespace velmora {

// Only the busy state is known here; the other services arrive through `attach`. Until then the
// commands that need them return early, and `currentTextStyle` falls back to a default style.
TextDraftController::TextDraftController(ProjectBusy& busy, QObject* parent)
    : QObject(parent), busy_(busy) {}

TextDraftController::~TextDraftController() = default;

void TextDraftController::attach(const Services& services) {
  services_.emplace(services);
}

void TextDraftController::setShapeDraft(std::optional<ShapeDraft> value) {
  // Signals only when the value differs, unlike `setTextDraft`, which signals on every call.
  if (assignChanged(shapeDraft_, std::move(value)))
    emit shapeDraftChanged();
}

void TextDraftController::cancelShapeDraft() {
  if (shapeDraft_)
    setShapeDraft(std::nullopt);
}

/// Where the top-left corner of the pixels placed by `placement` lies on
/// the document: the start of a text, wherever a turn or a flip puts it.
static QPointF textStart(const LayerTransform& placement) {
  return layerPlacementTransform(placement, 1, 1).map(QPointF(0, 0));
}

/// `placement` resized to `size`, the start of its text kept in place.
static LayerTransform resizedFromTextStart(LayerTransform placement, QSizeF size) {
  // The start is measured before and after the resize and the origin takes up the difference. If
  // it lay at x = 100 and the new size alone would put it at 140, the origin moves by -40.
  const QPointF start = textStart(placement);
  placement.size = size;
  placement.origin += start - textStart(placement);
  return placement;
}

// Fills in the image, its placement and the changed rows of `draft`. `previous` is the draft being
// replaced, or null; its render is reused only when both carry the same id and that render
// succeeded.
void TextDraftController::renderPreview(TextDraft& draft, const TextDraft* previous) const {
  try {
    // Typing in the same draft draws again only the lines it changed, into
    // the bitmap of an earlier render.
    draft.changedFrom = 0;
    draft.changedRows = QRect();
    if (previous && previous->id == draft.id && !previous->image.isNull()) {
      draft.image = TextRenderer::render(draft.style, previous->style, previous->image,
                                         &draft.changedRows, &recycling_);
      // Names the render that `changedRows` is relative to; the rows mean nothing against another
      // image.
      draft.changedFrom = previous->image.serial();
    } else {
      // The spare bitmaps stem from an earlier draft or a render that failed, so a whole render
      // starts with none.
      recycling_ = TextRenderer::Recycling();
      draft.image = TextRenderer::render(draft.style);
      // The first key typed writes into a copy made meanwhile, not into a
      // copy of the whole render made on the key.
      if (std::int64_t(draft.image.width()) * draft.image.height() <=
          TextRenderer::maxRecycledPixels) {
        recycling_.bitmaps.reset(draft.image.image());
        recycling_.bitmaps.prepareSpare();
      }
    }
  } catch (const std::exception&) {
    // The draft stays open without a picture, so typing can go on, and the next change renders
    // from scratch. No message appears here; the commit renders again and reports a `UserError`
    // then.
    draft.image = PixelImage();
    draft.placement = LayerTransform{draft.origin, QSizeF(0, 0)};
    return;
  }
  const QSizeF size(draft.image.width(), draft.image.height());
  // New text is shown at one document pixel for each pixel of the render.
  if (!draft.transform) {
    draft.placement = LayerTransform{draft.origin, size};
    return;
  }
  draft.placement = *draft.transform;
  // A box keeps the size its transform gives it, however much text it holds.
  if (draft.style.boxSize)
    return;
  // A point text keeps its on-canvas scale as it grows.
  const ImageLayer* layer =
      services_ && draft.layerID ? services_->core.documentLayer(*draft.layerID) : nullptr;
  // The scale is the layer's width on the document over the width of its pixels. A layer 200
  // pixels wide shown at 100 has a scale of 0.5, so a new render of 260 by 40 is placed at 130 by
  // 20. Without a layer or pixels, the transform stays as it is.
  const int width = layer && layer->asset ? layer->asset->image.width() : 0;
  if (width >= 1) {
    const double k = draft.transform->size.width() / width;
    draft.placement = resizedFromTextStart(*draft.transform, size * k);
  }
}

// Starting, typing, moving the caret, committing and cancelling all pass through here, which keeps
// the render in step with the style.
void TextDraftController::setTextDraft(std::optional<TextDraft> draft) {
  const bool draftEnded = textDraft_ && !draft;
  if (draft) {
    // True when only something like the selection changed; the render is then carried over instead
    // of being made again. A null image never counts, so a failed render is tried again.
    const bool sameRender = textDraft_ && textDraft_->id == draft->id &&
                            textDraft_->style == draft->style &&
                            textDraft_->transform == draft->transform &&
                            textDraft_->origin == draft->origin && !textDraft_->image.isNull();
    if (sameRender) {
      draft->image = textDraft_->image;
      draft->placement = textDraft_->placement;
      draft->changedFrom = textDraft_->changedFrom;
      draft->changedRows = textDraft_->changedRows;
    } else {
      renderPreview(*draft, textDraft_ ? &*textDraft_ : nullptr);
    }
  }
  textDraft_ = std::move(draft);
  if (draftEnded) {
    // The bitmaps kept for typing are of no use without a draft, so their memory is given back.
    recycling_ = TextRenderer::Recycling();
    // Comes after `textDraft_` was emptied, so that a look at the controller from here finds no
    // open text.
    busy_.resumeFileRequestsIfIdle();
  }
  emit textDraftChanged();
}

// ---- Starting ----

bool TextDraftController::canBegin() const {
  // A draft that is already open refuses a second one; it has to be committed or cancelled first.
  return services_ && !services_->opens.transformEdit() && services_->core.canBeginEdit() &&
         !textDraft_ && services_->core.document();
}

void TextDraftController::beginTextDraft(QPointF point) {
  if (!canBegin() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
    return;
  const Services& s = *services_;
  LayerTextStyle style = s.tools.textDefaults();
  // The defaults supply only the look. Runs refer to ranges of a text that is now empty, and a
  // click makes text without a box.
  style.content.clear();
  style.colorRuns.reset();
  style.fontRuns.reset();
  style.boxSize.reset();
  // With a mask selected, the text keeps the colour of the defaults instead of taking the brush's.
  if (!s.layers.isMaskSelected()) {
    const BrushSettings& brush = s.tools.brushSettings();
    style.red = brush.red;
    style.green = brush.green;
    style.blue = brush.blue;
  }
  // The tool switches before the draft exists, so nothing the switch does to an open draft can
  // reach this one.
  if (s.tools.tool() != NavigationTool::type)
    s.tools.setTool(NavigationTool::type);
  // The origin lies left of the press by the inset and above it by the way down to the baseline.
  // With an inset of 4, a line height of 24 and a descent of 5, a press at (50, 100) gives (46,
  // 77), since 24 + 4 − 5 = 23.
  const double inset = TextRenderer::inset;
  TextDraft draft;
  draft.documentID = s.core.document()->id;
  // The first baseline lies at the pressed point.
  draft.origin = QPointF(point.x() - inset, point.y() - (textLineHeight(style) + inset -
                                                         TextRenderer::descent(style)));
  draft.style = std::move(style);
  setTextDraft(std::move(draft));
}

/// Rounds halves away from zero.
static double roundHalfAway(double value) {
  return std::round(value);
}

void TextDraftController::beginTextBox(const QRectF& rect) {
  if (!canBegin() || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
    return;
  // A very small drag still gives a box of 16 by 16 pixels.
  const double width = std::max(roundHalfAway(rect.width()), 16.0);
  const double height = std::max(roundHalfAway(rect.height()), 16.0);
  // Both limits apply: 20,000 by 12,000 fits each side but is refused for its 240 million pixels.
  if (!(std::isfinite(width) && std::isfinite(height) && width <= 30'000 && height <= 30'000 &&
        width * height <= 200'000'000)) {
    services_->feedback.reportError(
        localized("That text box exceeds the %1-pixel or %2-megapixel limit.")
            .arg(QLocale().toString(30'000), QString::number(200)));
    return;
  }
  // Starts as a click would, for the style and the tool, and is then turned into a box. No draft
  // results when the corner is not finite, hence the check that follows.
  beginTextDraft(rect.topLeft());
  if (!textDraft_)
    return;
  TextDraft draft = *textDraft_;
  // Replaces the origin worked out from the baseline: a box begins exactly at the corner of the
  // drag.
  draft.origin = rect.topLeft();
  draft.style.boxSize = QSizeF(width, height);
  setTextDraft(std::move(draft));
}

void TextDraftController::beginEditingActiveText() {
  if (!canBegin())
    return;
  const Services& s = *services_;
  const ImageLayer* layer = s.layers.activeLayer();
  const LayerText* text = layer ? editableText(*layer) : nullptr;
  if (!text)
    return;
  if (s.tools.tool() != NavigationTool::type)
    s.tools.setTool(NavigationTool::type);
  TextDraft draft;
  draft.documentID = s.core.document()->id;
  // With this id the commit replaces the layer instead of adding one.
  draft.layerID = layer->id;
  draft.origin = layer->transform.origin;
  // Kept with the draft so that the commit can tell whether the box was moved or resized.
  draft.transform = layer->transform;
  draft.style = text->style;
  setTextDraft(std::move(draft));
}

// ---- Committing ----

bool TextDraftController::commitTextDraft() {
  // Having nothing to commit counts as success, so a caller can carry on.
  if (!textDraft_)
    return true;
  const TextDraft draft = *textDraft_;
  return commitTextDraft(draft);
}

bool TextDraftController::commitTextDraft(const TextDraft& given) {
  // A copy: the caller may hand in the open draft itself, which ends below.
  const TextDraft draft = given;
  if (!services_)
    return false;
  const Services& s = *services_;
  const std::optional<CanvasDocument>& document = s.core.document();
  // These checks come before the draft is touched, so false leaves an open draft as it was.
  if (!document || document->id != draft.documentID || !draft.style.isValid())
    return false;
  // The open draft, which need not be the one passed in. It is closed before the edit, and every
  // refusal from here on brings it back through `putBack`, which renders it afresh.
  const std::optional<TextDraft> remembered = textDraft_;
  setTextDraft(std::nullopt);
  const auto putBack = [&] {
    setTextDraft(remembered);
    return false;
  };
  if (s.opens.transformEdit() || !s.core.canBeginEdit())
    return putBack();
  // New text of nothing but white space is dropped without a layer or a message. An edited layer
  // is not caught here, even when its text was emptied.
  if (!draft.layerID && draft.style.content.trimmed().isEmpty())
    return true;
  PixelImage image;
  try {
    // Rendered anew rather than taken from the draft, whose image is null after a failed preview.
    image = TextRenderer::render(draft.style);
  } catch (const UserError& error) {
    s.feedback.reportError(error.message());
    return putBack();
  }
  const TextCommit commit =
      draft.layerID ? commitEditedText(draft, image) : commitNewText(draft, image);
  if (commit == TextCommit::refused)
    return putBack();
  // An edit that changed nothing records nothing and leaves the defaults
  // for new text as they were.
  if (commit == TextCommit::recorded)
    finishCommit(draft.style);
  return true;
}

/// The thumbnail of `image`, or the failure's message.
static std::variant<PixelImage, QString> thumbnailOf(const PixelImage& image) {
  try {
    return PixelImage(makeThumbnail(image.image()));
  } catch (const UserError& error) {
    return error.message();
  }
}

TextDraftController::TextCommit TextDraftController::commitNewText(const TextDraft& draft,
                                                                   const PixelImage& image) {
  const Services& s = *services_;
  const QString name = TextRenderer::layerName(draft.style.content);
  // Unlike a silent success, a thumbnail that cannot be made keeps the text.
  const auto thumbnail = thumbnailOf(image);
  // The variant holds either the thumbnail or the message of its failure.
  if (const QString* message = std::get_if<QString>(&thumbnail)) {
    s.feedback.reportError(*message);
    return TextCommit::refused;
  }
  ImageLayer layer =
      makePixelLayer(ImportedImage{image, std::get<PixelImage>(thumbnail), name, nullptr, {}},
                     draft.origin.x(), draft.origin.y());
  layer.name = name;
  // The text record keeps the same image as the layer's pixels, next to the style it was drawn
  // from.
  layer.text = LayerText{draft.style, image};
  const ImageLayer* active = s.layers.activeLayer();
  // An active folder takes the new layer inside; any other active layer shares its own folder with
  // it.
  if (active)
    layer.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  const QUuid id = layer.id;
  const QString undoName = localized("New Text Layer");
  const CanvasDocument& current = *s.core.document();
  const qsizetype at = active ? current.indexOfLayer(active->id) : -1;
  // Built as a copy, so a refusal by the limits leaves the document untouched and the caller can
  // reopen the draft.
  LayerList result = current.layers;
  result.insert(at >= 0 ? at + 1 : result.size(), std::move(layer));
  if (refusedByProjectLimits(s.feedback, result, undoName))
    return TextCommit::refused;
  // An opacity edit still open is ended before the new group begins, so the insertion is not made
  // inside it.
  s.opens.endOpacityEdit();
  const EditGroup group(s.core, undoName);
  s.core.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(result); });
  s.layers.setActiveLayerID(id);
  return TextCommit::recorded;
}

TextDraftController::TextCommit TextDraftController::commitEditedText(const TextDraft& draft,
                                                                      const PixelImage& image) {
  const Services& s = *services_;
  const ImageLayer* layer = s.core.documentLayer(*draft.layerID);
  const LayerText* text = layer ? editableText(*layer) : nullptr;
  // The layer may have gone or stopped being editable text since the draft was opened.
  if (!text)
    return TextCommit::refused;
  // A draft without a transform cannot have moved the layer, so the style alone decides.
  if (draft.style == text->style && (!draft.transform || *draft.transform == layer->transform)) {
    // Nothing changed: nothing is recorded.
    return TextCommit::unchanged;
  }
  const auto thumbnail = thumbnailOf(image);
  if (const QString* message = std::get_if<QString>(&thumbnail)) {
    s.feedback.reportError(*message);
    return TextCommit::refused;
  }
  LayerTransform placement = draft.transform ? *draft.transform : layer->transform;
  if (!draft.transform || !draft.style.boxSize) {
    // An automatic box keeps its on-canvas scale; its text starts where it did.
    const PixelImage& old = layer->asset->image;
    // Each side scales by the ratio of new to old pixels. A layer shown at 100 by 20 whose image
    // grows from 200 by 40 to 260 by 40 becomes 130 by 20. The lower bound of 1 prevents a
    // division by zero.
    const QSizeF size(placement.size.width() * image.width() / std::max(old.width(), 1),
                      placement.size.height() * image.height() / std::max(old.height(), 1));
    placement = resizedFromTextStart(placement, size);
  }
  if (!placement.isValid()) {
    s.feedback.reportError(ProjectError::tooLarge().message());
    return TextCommit::refused;
  }
  const QUuid id = layer->id;
  const LayerTransform oldTransform = layer->transform;
  const QString undoName = localized("Edit Text");
  LayerList result = s.core.document()->layers;
  const qsizetype at = s.core.document()->indexOfLayer(id);
  ImageLayer edited = result.at(at);
  // A mask without a placement of its own gets the layer's old transform before the layer takes
  // its new one, so the mask stays where it was while the text grows.
  if (edited.mask && !edited.mask->placement)
    edited.mask->placement = oldTransform;
  // The pixels are replaced but the asset keeps its name.
  edited.asset = ImportedImage{image, std::get<PixelImage>(thumbnail), edited.asset->name, nullptr,
                               std::nullopt};
  edited.text = LayerText{draft.style, image};
  edited.transform = placement;
  result.replace(at, std::move(edited));
  // Runs of colour and font grow the layer's record: the text stays in the
  // editor when the project could not hold it.
  if (refusedByProjectLimits(s.feedback, result, undoName))
    return TextCommit::refused;
  const EditGroup group(s.core, undoName);
  s.core.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(result); });
  return TextCommit::recorded;
}

void TextDraftController::finishCommit(const LayerTextStyle& style) {
  const Services& s = *services_;
  // The style just committed becomes the start for the next text, without its runs, which belong
  // to ranges of this text.
  LayerTextStyle defaults = style;
  defaults.colorRuns.reset();
  defaults.fontRuns.reset();
  s.tools.setTextDefaults(std::move(defaults));
  if (textDraft_)
    setTextDraft(std::nullopt);
  // A counter rather than a flag: each request gives a new value, so two in a row still count as
  // changes.
  s.viewport.setCanvasFocusRequest(s.viewport.canvasFocusRequest() + 1);
}

void TextDraftController::prepareTyping() {
  // Only a render made whole; after a key the bitmaps are in turn already.
  if (!textDraft_ || textDraft_->image.isNull() || textDraft_->changedFrom != 0 ||
      textDraft_->image.serial() == typingPrepared_ ||
      std::int64_t(textDraft_->image.width()) * textDraft_->image.height() >
          TextRenderer::maxRecycledPixels)
    return;
  // Remembered so that further calls for the same render do no work.
  typingPrepared_ = textDraft_->image.serial();
  DownsampleCache::shared().prepareRecycling(textDraft_->image, recycling_.levels);
}

// Typing changes only the draft, so dropping it is enough to leave the document as it was.
void TextDraftController::cancelTextDraft() {
  setTextDraft(std::nullopt);
  if (services_)
    services_->viewport.setCanvasFocusRequest(services_->viewport.canvasFocusRequest() + 1);
}

// ---- Style commands ----

void TextDraftController::changeStyle(const std::function<void(LayerTextStyle&)>& change) {
  // A style command goes to the open draft, otherwise to the active text layer, which is opened
  // for editing first, and otherwise to the defaults for new text. When the layer cannot be
  // opened, the defaults take the change as well.
  if (!textDraft_ && services_) {
    const ImageLayer* active = services_->layers.activeLayer();
    if (active && editableText(*active))
      beginEditingActiveText();
  }
  if (textDraft_) {
    // The change is tried on a copy, so a result that is not valid is dropped and the draft keeps
    // its style.
    TextDraft changed = *textDraft_;
    change(changed.style);
    if (changed.style.isValid())
      setTextDraft(std::move(changed));
    return;
  }
  if (!services_)
    return;
  LayerTextStyle defaults = services_->tools.textDefaults();
  change(defaults);
  if (defaults.isValid())
    services_->tools.setTextDefaults(std::move(defaults));
}

void TextDraftController::setTextColor(std::int64_t location, std::int64_t length,
                                       const PaletteColor& color) {
  changeStyle([&](LayerTextStyle& style) { style.applyColor(location, length, color); });
}

void TextDraftController::restoreTextColor(const LayerTextStyle& original) {
  changeStyle([&](LayerTextStyle& style) {
    style.red = original.red;
    style.green = original.green;
    style.blue = original.blue;
    // Runs are tied to positions in the text; once the text differs they would colour other
    // characters, so they are removed.
    style.colorRuns = style.content == original.content ? original.colorRuns : std::nullopt;
  });
}

void TextDraftController::setTextFont(const QString& name, std::int64_t location,
                                      std::int64_t length) {
  changeStyle([&](LayerTextStyle& style) { setFontName(style, name, location, length); });
}

void TextDraftController::setTextSize(double value) {
  changeStyle([&](LayerTextStyle& style) { style.fontSize = std::clamp(value, 1.0, 2000.0); });
}

void TextDraftController::setTextAlignment(TextAlignment value) {
  changeStyle([&](LayerTextStyle& style) { style.alignment = value; });
}

void TextDraftController::setTextTracking(double value) {
  // No range is imposed here; `changeStyle` drops a value that makes the style invalid.
  changeStyle([&](LayerTextStyle& style) { style.tracking = value; });
}

void TextDraftController::setTextLeading(double value) {
  changeStyle([&](LayerTextStyle& style) { style.leading = std::clamp(value, 0.0, 5000.0); });
}

void TextDraftController::stepTextLeading(double value) {
  changeStyle([&](LayerTextStyle& style) { style.leading = std::max(value, 0.0); });
}

void TextDraftController::tightenTracking(double step) {
  changeStyle([&](LayerTextStyle& style) { style.tracking -= step; });
}

void TextDraftController::loosenTracking(double step) {
  changeStyle([&](LayerTextStyle& style) { style.tracking += step; });
}

void TextDraftController::decreaseLeading(double step) {
  // Steps from the line height in effect, not from the stored leading, and stops at 1. A height of
  // 24 with a step of 2 gives 22; a height of 3 with a step of 5 gives 1.
  changeStyle(
      [&](LayerTextStyle& style) { style.leading = std::max(textLineHeight(style) - step, 1.0); });
}

void TextDraftController::increaseLeading(double step) {
  changeStyle([&](LayerTextStyle& style) { style.leading = textLineHeight(style) + step; });
}

// `field` points to a member, so a single method can set whichever number of the style the caller
// picks, such as `&LayerTextStyle::tracking`.
void TextDraftController::setTextStyleValue(double LayerTextStyle::*field, double value) {
  changeStyle([&](LayerTextStyle& style) { style.*field = value; });
}

void TextDraftController::updateTextStyle(const std::function<void(LayerTextStyle&)>& change) {
  changeStyle(change);
}

// Unlike `changeStyle`, this neither opens a draft nor touches the defaults, which is why the font
// preview can use it.
void TextDraftController::setTextStyle(const LayerTextStyle& style) {
  if (!textDraft_ || !style.isValid())
    return;
  TextDraft changed = *textDraft_;
  changed.style = style;
  setTextDraft(std::move(changed));
}

bool TextDraftController::fillText(const QUuid& layerID, const PaletteColor& color) {
  if (!services_ || services_->opens.transformEdit() || !services_->core.canBeginEdit())
    return false;
  const Services& s = *services_;
  const ImageLayer* layer = s.core.documentLayer(layerID);
  const LayerText* text = layer ? editableText(*layer) : nullptr;
  if (!text)
    return false;
  const LayerTextStyle& current = text->style;
  // The text already has this colour throughout, so success is returned without an undo step. Runs
  // rule this out, since they may hold other colours.
  if (current.red == color.red && current.green == color.green && current.blue == color.blue &&
      !current.colorRuns)
    return true;
  LayerTextStyle style = current;
  style.applyColor(0, 0, color);
  if (!style.isValid())
    return false;
  PixelImage image;
  PixelImage thumbnail;
  try {
    // Both images are made before the edit group opens, so a failure changes nothing.
    image = TextRenderer::render(style);
    thumbnail = PixelImage(makeThumbnail(image.image()));
  } catch (const UserError&) {
    return false;
  }
  s.opens.endOpacityEdit();
  const EditGroup group(s.core, localized("Fill Text"));
  s.core.modifyDocument([&](CanvasDocument& document) {
    // Looked up within the change itself. Only the pixels and the text record are replaced; the
    // transform and the mask stay.
    const qsizetype at = document.indexOfLayer(layerID);
    ImageLayer filled = document.layers.at(at);
    filled.asset = ImportedImage{image, thumbnail, filled.asset->name, nullptr, std::nullopt};
    filled.text = LayerText{style, image};
    document.layers.replace(at, std::move(filled));
  });
  return true;
}

LayerTextStyle TextDraftController::currentTextStyle() const {
  // The same order of draft, active text layer and defaults as in `changeStyle`, so the values
  // shown are those a command would start from.
  if (textDraft_)
    return textDraft_->style;
  if (services_) {
    const ImageLayer* active = services_->layers.activeLayer();
    if (const LayerText* text = active ? editableText(*active) : nullptr)
      return text->style;
    return services_->tools.textDefaults();
  }
  return LayerTextStyle();
}

void TextDraftController::previewFont(const QString& name) {
  if (!textDraft_)
    return;
  // Each preview starts from the style before the first one. Going from one font to the next
  // therefore replaces the preview instead of adding to it, and the original stays available for
  // `revertFontPreview`.
  const LayerTextStyle base = fontPreviewOriginal ? *fontPreviewOriginal : textDraft_->style;
  fontPreviewOriginal = base;
  LayerTextStyle candidate = base;
  setFontName(candidate, name, textDraft_->selection.location, textDraft_->selection.length);
  // Skipping an equal style avoids a needless signal.
  if (candidate.isValid() && !(candidate == textDraft_->style))
    setTextStyle(candidate);
}

void TextDraftController::revertFontPreview() {
  if (!fontPreviewOriginal)
    return;
  const LayerTextStyle original = *fontPreviewOriginal;
  // Cleared before the style is put back, so listeners to that change already see the preview as
  // over. If the draft has ended meanwhile, this is all that happens.
  fontPreviewOriginal.reset();
  if (textDraft_ && !(textDraft_->style == original))
    setTextStyle(original);
}

} // namespace velmora
