/*
 * Checks that the effects preview of a text being edited is redrawn in part after an edit, yet
 * equals a preview rendered in one go. The fixture commits a long text, gives its layer a shadow
 * and reopens it as a draft. The test then edits that draft, takes a fresh CanvasDrafts from the
 * session and hands it to one long-lived TextDraftEffects, whose surface carries the earlier
 * render from step to step. The snapshot has to be taken after the draft changes, and update has
 * to run before its textEffects are read.
 */
#include "canvas/live/TextDraftEffects.h"

#include "../CanvasFixtures.h"
#include "canvas/CanvasDrafts.h"
#include "render/composite/LayerEffectsSurface.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/TextDraftController.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

using namespace velmora;

namespace {

/// A session editing a wide text layer with a drop shadow, its preview
/// reduced past one half (from the halved copy of the render).
struct EditedText {
  EditorSession session;

  EditedText() {
    ImageLayer paper = pixelLayer("paper", std::nullopt, 0, 0, 4000, 1600);
    paper.asset = filledAsset(4000, 1600, qRgb(240, 240, 230));
    session.setDocument(documentOf(4000, 1600, {paper}));
    session.layerSelection().setActiveLayerID(paper.id);
    TextDraftController& texts = session.textDrafts();
    // The box is this wide so that the preview is reduced past a half; the test asserts that it
    // was before it relies on it.
    texts.beginTextBox(QRectF(100, 100, 3700, 1200));
    TextDraft draft = *texts.textDraft();
    draft.style.fontName = QStringLiteral("DejaVuSans");
    draft.style.fontSize = 64;
    draft.style.content.clear();
    // Whole phrases of 33 characters are added until 400 is reached, so the text ends up 429 long
    // and the edit positions used in the test all fall inside it.
    while (draft.style.content.size() < 400)
      draft.style.content += QStringLiteral("velmora types text on the canvas ");
    texts.setTextDraft(draft);
    EXPECT_TRUE(texts.commitTextDraft());
    CanvasDocument typed = *session.document();
    // The committed text is taken to be the last layer, which wholePreview relies on too when it
    // reads layers.back().
    const qsizetype last = typed.layers.size() - 1;
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, 120, 30, 8, 0.1, 0.1, 0.4, 0.8};
    typed.layers.edit(last).effects = effects;
    const QUuid id = typed.layers[last].id;
    session.setDocument(typed);
    // The text layer must be active again before beginEditingActiveText, as the paper was the
    // active layer until the text was made.
    session.layerSelection().setActiveLayerID(id);
    session.layerSelection().setSelectedLayerIDs({id});
    texts.beginEditingActiveText();
    EXPECT_TRUE(texts.textDraft() && texts.textDraft()->layerID);
  }

  /// What the layer's effects preview of the draft's render shows.
  EffectsPreviewCache::Result wholePreview() const {
    EffectsPreviewCache::Request request;
    request.image = session.textDrafts().textDraft()->image;
    request.effects = session.document()->layers.back().effects->activeOnly();
    // The session's own side limit is used, since a different one would scale this reference
    // differently and the images could not be compared pixel for pixel.
    request.sideLimit = session.effects().effectsPreviews().sideLimit();
    return EffectsPreviewCache::renderPreview(request);
  }
};

} // namespace

TEST(TextDraftEffectsTest, AKeystrokeRendersOnlyWhatItsRowsReachAndShowsTheWholePreview) {
  EditedText edited;
  TextDraftController& texts = edited.session.textDrafts();
  ASSERT_TRUE(texts.textDraft());
  TextDraftEffects effects;
  CanvasDrafts drafts = CanvasDrafts::of(edited.session);
  effects.update(drafts, edited.session);
  const LayerEffectsSurface* surface = effects.surface();
  ASSERT_TRUE(surface);
  const QSize whole = surface->image().image().size();
  ASSERT_LT(whole.width(), texts.textDraft()->image.width() / 2 + 200) << "reduced past a half";
  EXPECT_EQ(drafts.textEffects.image(), edited.wholePreview().image.image());

  // The length is taken once, before the edits. With 429 characters the first edit inserts at 426
  // and the second removes that same character, so the third starts from the original text.
  const qsizetype end = texts.textDraft()->style.content.size();
  const struct {
    const char* name;
    std::function<void(QString&)> edit;
  } edits[] = {
      {"a letter typed on the last line", [end](QString& text) { text.insert(end - 3, u'x'); }},
      {"the letter deleted again", [end](QString& text) { text.remove(end - 3, 1); }},
      {"a word typed in the middle", [](QString& text) { text.insert(200, "and draws "); }},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    TextDraft typed = *texts.textDraft();
    edit.edit(typed.style.content);
    texts.setTextDraft(typed);
    ASSERT_EQ(texts.textDraft()->changedFrom != 0, true) << "drawn from the render before";
    // The count is read before update, so that a rise of exactly one shows a single render for the
    // edit.
    const int renders = surface->renderCount();
    drafts = CanvasDrafts::of(edited.session);
    effects.update(drafts, edited.session);
    ASSERT_EQ(effects.surface(), surface) << "the surface stays";
    EXPECT_EQ(surface->renderCount(), renders + 1);
    // Only the rows the change reaches are rendered again.
    const QRect rendered = surface->lastRendered();
    EXPECT_LT(rendered.height(), whole.height() * 3 / 4);
    EXPECT_EQ(rendered.width(), whole.width());
    const EffectsPreviewCache::Result preview = edited.wholePreview();
    EXPECT_EQ(drafts.textEffects.image(), preview.image.image());
    EXPECT_EQ(drafts.textEffectsInset, preview.inset);

    // A redraw of the same draft renders nothing.
    CanvasDrafts again = CanvasDrafts::of(edited.session);
    effects.update(again, edited.session);
    EXPECT_EQ(surface->renderCount(), renders + 1);
    EXPECT_EQ(again.textEffects, drafts.textEffects);
  }

  // Another effect renders the whole anew; no draft, no surface.
  CanvasDocument document = *edited.session.document();
  // Only the shadow changes here while the draft stays open, so the preview has to follow the
  // document's effects as well as the text.
  document.layers.edit(document.layers.size() - 1).effects->shadow->blur = 4;
  edited.session.setDocument(document);
  drafts = CanvasDrafts::of(edited.session);
  effects.update(drafts, edited.session);
  ASSERT_TRUE(effects.surface());
  EXPECT_EQ(drafts.textEffects.image(), edited.wholePreview().image.image());
  // The raw surface pointer taken earlier is not used from here on, because the surface goes away
  // with the draft.
  texts.setTextDraft(std::nullopt);
  drafts = CanvasDrafts::of(edited.session);
  effects.update(drafts, edited.session);
  EXPECT_FALSE(effects.surface());
  EXPECT_TRUE(drafts.textEffects.isNull());
}
