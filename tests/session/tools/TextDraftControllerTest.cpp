/*
 * Takes text through its life as a draft: begun at a point, in a box or from an existing layer,
 * changed by typing and style commands, then committed, refused or cancelled. TextSession opens a
 * session on the given layers and sets fixed defaults for new text. Tests change the open draft by
 * copying it, editing the copy and handing it back, and commitTextDraft turns it into a layer and
 * an undo step. Its result tells whether the draft was dealt with, not whether anything was
 * recorded, so the tests also read the undo names, the layers and the paint controller's error.
 */
#include "session/tools/TextDraftController.h"
#include "model/layers/EditableText.h"
#include "model/project/ProjectCapacity.h"
#include "model/text/LayerTextRuns.h"

#include "model/transform/TransformEdit.h"
#include "project/ProjectStore.h"
#include "render/text/TextRenderer.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "session/LayerSessionFixture.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// Only the content and the font are set. The other fields keep their defaults, among them the font
// size of 72 on which several expected numbers rest.
LayerTextStyle dejaVu(const QString& content) {
  LayerTextStyle style;
  style.content = content;
  style.fontName = QStringLiteral("DejaVuSans");
  return style;
}

/// A text layer named `name` whose pixels are its rendered `style`, at
/// (x, y) at its image's size.
ImageLayer textLayer(const char* name, const LayerTextStyle& style, double x = 100,
                     double y = 100) {
  const PixelImage image = TextRenderer::render(style);
  // The layer is as large as the rendered image, so the text starts out at a scale of 1. Tests
  // that need another scale multiply the size afterwards.
  ImageLayer layer = pixelLayer(name, std::nullopt, x, y, image.width(), image.height());
  layer.asset->image = image;
  // The text record keeps the same image as the layer's asset. Tests that want the text to count
  // as painted on replace the asset alone, so the two no longer match.
  layer.text = LayerText{style, image};
  return layer;
}

struct TextSession : LayerSession {
  // Bound to the session in the base, which is built before these members.
  TextDraftController& texts = session.textDrafts();
  ToolSettingsController& tools = session.toolSettings();

  explicit TextSession(decltype(CanvasDocument::layers) layers) : LayerSession(std::move(layers)) {
    // A known style, so tests can tell whether a commit replaced the defaults. New drafts take the
    // style but start with empty content.
    tools.setTextDefaults(dejaVu("Text"));
  }
  // Reads through the optional without a check, so it may be called only while a draft is open.
  // The reference leads into the controller; copy whatever must outlast a change or a commit.
  const TextDraft& draft() const { return *texts.textDraft(); }
  /// Types `content` into the open draft, as the canvas's editor does.
  void type(const QString& content) {
    // A draft is replaced as a whole, so the copy carries the style, selection and placement along
    // with the new content.
    TextDraft changed = draft();
    changed.style.content = content;
    texts.setTextDraft(changed);
  }
};

} // namespace

TEST(TextDraftControllerTest, NewTextPutsItsFirstBaselineAtThePressedPoint) {
  TextSession s({pixelLayer("A")});
  s.tools.setBrushColor({0.2, 0.4, 0.6});
  s.texts.beginTextDraft(QPointF(500, 300));
  ASSERT_TRUE(s.texts.textDraft());
  const TextDraft& draft = s.draft();
  const double descent = TextRenderer::descent(draft.style);
  // Makes sure the font's descent really enters the sum below; with a descent of zero that check
  // would say little.
  EXPECT_GT(descent, 10);
  EXPECT_DOUBLE_EQ(draft.origin.x(), 488);
  // 86.4 is the automatic line height at size 72, the value that the leading commands further down
  // also start from. The corner lies 12 to the left of the press, and the same 12 is added above
  // the line. The baseline sits a descent above the line's bottom, so 86.4 + 12 - descent is the
  // distance from corner to baseline.
  EXPECT_DOUBLE_EQ(draft.origin.y(), 300 - (86.4 + 12 - descent));
  EXPECT_EQ(draft.documentID, s.session.document()->id);
  // With neither a layer nor a transform the draft stands for new text; a draft opened from a
  // layer carries both.
  EXPECT_FALSE(draft.layerID || draft.transform);
  EXPECT_TRUE(draft.style.content.isEmpty());
  EXPECT_EQ((PaletteColor{draft.style.red, draft.style.green, draft.style.blue}),
            (PaletteColor{0.2, 0.4, 0.6}));
  // Beginning the draft also switches to the type tool, which the test did not choose itself.
  EXPECT_EQ(s.tools.tool(), NavigationTool::type);
  // The canvas shows the draft's render at the draft's corner.
  EXPECT_FALSE(draft.image.isNull());
  EXPECT_EQ(draft.placement.origin, draft.origin);

  // A second begin while the draft is open changes nothing.
  const QUuid id = draft.id;
  s.texts.beginTextDraft(QPointF(10, 10));
  s.texts.beginEditingActiveText();
  EXPECT_EQ(s.draft().id, id);
}

TEST(TextDraftControllerTest, BoxesAreRoundedAndLimited) {
  // 15.5 × 16.5 becomes 16 × 17, and 10 × 5 is raised to 16 × 16. The last three probe the limits:
  // 30,001 passes the longest side, 20,000 × 10,001 passes 200 million pixels by 20,000, and
  // 20,000 × 10,000 meets that limit exactly and is still accepted.
  const struct {
    const char* name;
    QRectF rect;
    std::optional<QSizeF> box;
  } cases[] = {
      {"a small drag is at least 16 × 16", {40, 30, 10, 5}, QSizeF(16, 16)},
      {"halves round away from zero", {40, 30, 15.5, 16.5}, QSizeF(16, 17)},
      {"30,001 wide", {0, 0, 30'001, 20}, std::nullopt},
      {"200,020,000 pixels", {0, 0, 20'000, 10'001}, std::nullopt},
      {"200,000,000 pixels", {0, 0, 20'000, 10'000}, QSizeF(20'000, 10'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSession s({pixelLayer("A")});
    s.texts.beginTextBox(c.rect);
    // Fatal, because the branch below reads through the draft.
    ASSERT_EQ(s.texts.textDraft().has_value(), c.box.has_value());
    if (c.box) {
      EXPECT_EQ(s.draft().style.boxSize, c.box);
      // Unlike text begun at a point, a box starts exactly at the dragged corner, with no offset
      // for padding or baseline.
      EXPECT_EQ(s.draft().origin, c.rect.topLeft());
      EXPECT_FALSE(s.session.paint().brushError());
    } else {
      EXPECT_EQ(s.session.paint().brushError(),
                "That text box exceeds the 30,000-pixel or 200-megapixel limit.");
    }
  }
}

TEST(TextDraftControllerTest, BeginningIsRefusedWhileSomethingIsEdited) {
  TextSession s({pixelLayer("A")});
  // An open transform keeps both ways of beginning new text from opening a draft, even though the
  // transform changes nothing.
  s.session.transform().setTransformEdit(transformOf("A", s.layer("A").transform));
  s.texts.beginTextDraft(QPointF(5, 5));
  s.texts.beginTextBox(QRectF(5, 5, 50, 50));
  EXPECT_FALSE(s.texts.textDraft());
}

TEST(TextDraftControllerTest, CommittingNewText) {
  const struct {
    const char* name;
    const char* active; // nullptr: no active layer
    int index;          // where the new layer lands
    std::optional<QUuid> parent;
  } cases[] = {
      {"above the active layer", "A", 1, std::nullopt},
      {"into the active folder", "F", 2, idOf("F")},
      {"beside a layer in a folder", "inner", 3, idOf("F")},
      {"at the top without an active layer", nullptr, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSession s({pixelLayer("A"), folderLayer("F"), pixelLayer("inner", idOf("F"))});
    s.session.layerSelection().setActiveLayerID(c.active ? std::optional(idOf(c.active))
                                                         : std::nullopt);
    s.texts.beginTextDraft(QPointF(200, 200));
    // The outer spaces and the line break are there for the name, which is trimmed and put on one
    // line. The content itself is committed as typed.
    s.type("  Hello\nworld ");
    // The run is added after typing, since its position counts characters of the final content: 2
    // characters from index 2 are "He", after the two leading spaces.
    TextDraft draft = s.draft();
    draft.style.colorRuns = std::vector<LayerTextColorRun>{{2, 2, 1, 0, 0}};
    s.texts.setTextDraft(draft);
    EXPECT_TRUE(s.texts.commitTextDraft(s.draft()));
    EXPECT_FALSE(s.texts.textDraft());
    EXPECT_EQ(s.undoNames(), "New Text Layer");
    // Keeps the list alive for the reference taken from it on the next line.
    const auto layers = s.layers();
    const ImageLayer& added = layers[c.index];
    EXPECT_EQ(added.name, "Hello world");
    EXPECT_EQ(added.parentID, c.parent);
    EXPECT_TRUE(editableText(added));
    // The coloured run and the outer spaces must reach the layer unchanged.
    EXPECT_EQ(added.text->style, draft.style);
    EXPECT_EQ(added.transform.origin, draft.origin);
    EXPECT_EQ(added.transform.size,
              QSizeF(added.asset->image.width(), added.asset->image.height()));
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), added.id);
    // The next text starts in this style, without its runs.
    LayerTextStyle defaults = draft.style;
    // Runs are tied to positions in this text and would mean nothing in the next one.
    defaults.colorRuns.reset();
    EXPECT_EQ(s.tools.textDefaults(), defaults);
  }
}

TEST(TextDraftControllerTest, CommitsThatRecordNothing) {
  // Blank new text is dealt with and adds nothing.
  TextSession s({textLayer("T", dejaVu("Hello"))});
  const LayerTextStyle defaults = s.tools.textDefaults();
  s.texts.beginTextDraft(QPointF(20, 20));
  s.type(" \n \n");
  // True although no layer is added: blank text counts as dealt with, so the editor may close.
  EXPECT_TRUE(s.texts.commitTextDraft(s.draft()));
  EXPECT_EQ(s.layers().size(), 1);
  EXPECT_EQ(s.undoNames(), "");
  EXPECT_EQ(s.tools.textDefaults(), defaults);

  // An edit that changes nothing leaves the defaults for new text and the
  // keyboard where they were.
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  s.texts.beginEditingActiveText();
  ASSERT_TRUE(s.texts.textDraft());
  // Guards the check further down. If the layer's style equalled the defaults, a commit that
  // wrongly replaced them would go unnoticed.
  ASSERT_NE(s.draft().style, defaults);
  // A counter that goes up when the canvas is asked to take the keyboard. Comparing it before and
  // after shows whether a request was made.
  const int unchangedFocus = s.session.viewport().canvasFocusRequest();
  EXPECT_TRUE(s.texts.commitTextDraft(s.draft()));
  EXPECT_FALSE(s.texts.textDraft());
  EXPECT_EQ(s.undoNames(), "");
  EXPECT_EQ(s.tools.textDefaults(), defaults);
  EXPECT_EQ(s.session.viewport().canvasFocusRequest(), unchangedFocus);

  // Cancelling records nothing and hands the keyboard back to the canvas.
  const int focus = s.session.viewport().canvasFocusRequest();
  s.texts.beginEditingActiveText();
  s.type("Changed");
  s.texts.cancelTextDraft();
  EXPECT_FALSE(s.texts.textDraft());
  // Typing changed only the draft, so the layer still has its old content after the cancel.
  EXPECT_EQ(s.layer("T").text->style.content, "Hello");
  EXPECT_EQ(s.session.viewport().canvasFocusRequest(), focus + 1);
}

TEST(TextDraftControllerTest, EditingATextLayer) {
  const LayerTextStyle style = dejaVu("Ab");
  ImageLayer layer = textLayer("T", style);
  const double oldWidth = layer.asset->image.width();
  // Shown at twice its rendered size, turned by 90°, with a mask that
  // follows the layer.
  layer.transform.size *= 2;
  layer.transform.rotation = 90;
  // No placement is given, so the mask moves with the layer until the edit.
  layer.mask = LayerMask{testMaskAsset(4, 4)};
  TextSession s({layer});
  const LayerTransform before = layer.transform;
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  // The draft takes over the layer's id and transform, so the commit can update that layer in
  // place.
  s.texts.beginEditingActiveText();
  ASSERT_TRUE(s.texts.textDraft());
  EXPECT_EQ(s.draft().layerID, idOf("T"));
  EXPECT_EQ(s.draft().transform, before);
  s.type("Abcdef");
  EXPECT_TRUE(s.texts.commitTextDraft(s.draft()));
  EXPECT_EQ(s.undoNames(), "Edit Text");
  const ImageLayer& edited = s.layer("T");
  EXPECT_EQ(edited.text->style.content, "Abcdef");
  EXPECT_TRUE(editableText(edited));
  // New text is named after its content, but editing an existing layer keeps the name it has.
  EXPECT_EQ(edited.name, "T");
  // Rescaled with the image; its first corner stays where it was.
  const double newWidth = edited.asset->image.width();
  // The scale of 2 is kept, not the size: if the image grew from 100 to 250 pixels, the layer
  // would grow from 200 to 500.
  EXPECT_NEAR(edited.transform.size.width(), before.size.width() * newWidth / oldWidth, 1e-9);
  EXPECT_EQ(edited.transform.rotation, 90);
  // Compares the corner as it appears after the turn, which is what has to stay still when the
  // size changes.
  const QPointF a = edited.transform.unitPoint(0, 0), b = before.unitPoint(0, 0);
  EXPECT_NEAR(a.x(), b.x(), 1e-9);
  EXPECT_NEAR(a.y(), b.y(), 1e-9);
  // The layer's rect has changed, so the mask is now pinned to the old placement. If it still
  // followed the layer, it would be stretched along with the text.
  EXPECT_EQ(edited.mask->placement, before);

  s.undo();
  EXPECT_EQ(s.layer("T").text->style.content, "Ab");
}

/// Where the first pixel of a text placed by `placement` lies: the start of
/// its text, wherever a turn or a flip puts it.
static QPointF textStart(const LayerTransform& placement) {
  // An image size of 1 × 1 makes the mapping independent of the rendered size, so starts can be
  // compared between texts of different widths.
  return layerPlacementTransform(placement, 1, 1).map(QPointF(0, 0));
}

TEST(TextDraftControllerTest, TurnedTextKeepsItsStartWhileItGrowsAndShrinks) {
  const struct {
    const char* name;
    double rotation;
    bool flipX;
    bool flipY;
  } turns[] = {
      {"a quarter turn", 90, false, false},
      {"a half turn", 180, false, false},
      {"three quarter turns", 270, false, false},
      {"a half turn made of two flips", 0, true, true},
      {"flipped across", 0, true, false},
      {"flipped upside down", 0, false, true},
      {"a quarter turn, flipped across", 90, true, false},
  };
  const struct {
    const char* name;
    std::function<void(TextSession&)> change;
  } changes[] = {
      {"typing", [](TextSession& s) { s.type("Velmora Ay"); }},
      {"another face",
       [](TextSession& s) {
         // The range covers the whole content of the moment, so the base face and not just a part
         // changes.
         s.texts.setTextFont("DejaVuSerif-Bold", 0, s.draft().style.content.size());
       }},
      {"a larger size", [](TextSession& s) { s.texts.setTextSize(96); }},
      {"deleting", [](TextSession& s) { s.type("V"); }},
  };
  for (const bool box : {false, true})
    for (const auto& turn : turns) {
      SCOPED_TRACE(std::string(turn.name) + (box ? ", box text" : ", point text"));
      LayerTextStyle style = dejaVu("Ay");
      if (box)
        style.boxSize = QSizeF(300, 120);
      ImageLayer layer = textLayer("T", style);
      // Shown at one and a half times its rendered size.
      layer.transform.size *= 1.5;
      layer.transform.rotation = turn.rotation;
      layer.transform.flipX = turn.flipX;
      layer.transform.flipY = turn.flipY;
      const LayerTransform before = layer.transform;
      // Later positions are compared with this first one and not with the step before, so small
      // shifts cannot add up unseen.
      const QPointF start = textStart(before);
      TextSession s({layer});
      s.session.layerSelection().setActiveLayerID(idOf("T"));
      s.texts.beginEditingActiveText();
      ASSERT_TRUE(s.texts.textDraft());
      for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // Copied, because the change below replaces the draft it comes from.
        const QSizeF sizeBefore = s.draft().placement.size;
        change.change(s);
        const TextDraft& draft = s.draft();
        ASSERT_FALSE(draft.image.isNull());
        if (box) {
          // A box keeps its place and size whatever it holds.
          EXPECT_EQ(draft.placement, before);
        } else {
          // A change that left the size alone would make the position check worthless, so the test
          // insists on a new size.
          EXPECT_NE(draft.placement.size, sizeBefore) << "the text changed size";
          // The layer's scale of 1.5 carries over to each new render: an image 200 pixels wide is
          // shown 300 wide.
          EXPECT_NEAR(draft.placement.size.width(), 1.5 * draft.image.width(), 1e-9);
          EXPECT_NEAR(draft.placement.size.height(), 1.5 * draft.image.height(), 1e-9);
        }
        const QPointF now = textStart(draft.placement);
        EXPECT_NEAR(now.x(), start.x(), 1e-6);
        EXPECT_NEAR(now.y(), start.y(), 1e-6);
        EXPECT_EQ(draft.placement.rotation, turn.rotation);
        EXPECT_EQ(draft.placement.flipX, turn.flipX);
        EXPECT_EQ(draft.placement.flipY, turn.flipY);
      }
      // The committed layer lies where its draft was shown.
      const LayerTransform shown = s.draft().placement;
      ASSERT_TRUE(s.texts.commitTextDraft(s.draft()));
      const LayerTransform committed = s.layer("T").transform;
      EXPECT_NEAR(committed.origin.x(), shown.origin.x(), 1e-6);
      EXPECT_NEAR(committed.origin.y(), shown.origin.y(), 1e-6);
      EXPECT_NEAR(committed.size.width(), shown.size.width(), 1e-6);
      EXPECT_NEAR(committed.size.height(), shown.size.height(), 1e-6);
      const QPointF kept = textStart(committed);
      EXPECT_NEAR(kept.x(), start.x(), 1e-6);
      EXPECT_NEAR(kept.y(), start.y(), 1e-6);
    }
}

TEST(TextDraftControllerTest, RefusedCommitsKeepTheDraft) {
  const struct {
    const char* name;
    // Receives the session and a copy of the draft, so a case can spoil either the document or
    // what is handed to the commit.
    std::function<void(TextSession&, TextDraft&)> spoil;
  } cases[] = {
      {"the layer was painted on",
       [](TextSession& s, TextDraft&) {
         // The document is copied, changed and set again. The layer keeps its id and its text
         // record, but its pixels are no longer those rendered from the text.
         CanvasDocument document = *s.session.document();
         ImageLayer painted = document.layers.at(0);
         painted.asset = testAsset(10, 10);
         document.layers.replace(0, painted);
         s.session.setDocument(document);
       }},
      {"another document", [](TextSession&, TextDraft& d) { d.documentID = QUuid::createUuid(); }},
      {"an invalid style", [](TextSession&, TextDraft& d) { d.style.fontSize = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSession s({textLayer("T", dejaVu("Hello"))});
    s.session.layerSelection().setActiveLayerID(idOf("T"));
    s.texts.beginEditingActiveText();
    s.type("Changed");
    // Spoiling a copy leaves the controller's own draft as it was. The check for "Changed" below
    // therefore shows that a refusal neither closes that draft nor overwrites it.
    TextDraft draft = s.draft();
    c.spoil(s, draft);
    EXPECT_FALSE(s.texts.commitTextDraft(draft));
    ASSERT_TRUE(s.texts.textDraft());
    EXPECT_EQ(s.draft().style.content, "Changed");
    EXPECT_EQ(s.undoNames(), "");
  }
}

TEST(TextDraftControllerTest, ChangingTheSelectionCommitsTheDraft) {
  TextSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  s.texts.beginTextDraft(QPointF(50, 50));
  s.type("Hi");
  // No commit is called here; moving the selection to another layer has to finish the text by
  // itself, or the typed words would be lost.
  s.session.layerSelection().selectLayers(idSetOf({"B"}), std::nullopt);
  EXPECT_FALSE(s.texts.textDraft());
  EXPECT_EQ(s.undoNames(), "New Text Layer");
}

TEST(TextDraftControllerTest, StyleCommandsWithoutADraft) {
  // An editable text layer is opened as a draft and changed there.
  TextSession s({textLayer("T", dejaVu("Hello")), pixelLayer("P")});
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  // Starts from a different tool, so the switch to the type tool can be seen.
  s.tools.setTool(NavigationTool::move);
  s.texts.setTextSize(48);
  ASSERT_TRUE(s.texts.textDraft());
  EXPECT_EQ(s.draft().style.fontSize, 48);
  EXPECT_EQ(s.tools.tool(), NavigationTool::type);
  // The new size lives in the draft only. The layer keeps 72 and no undo step exists until a
  // commit.
  EXPECT_EQ(s.layer("T").text->style.fontSize, 72);
  EXPECT_EQ(s.undoNames(), "");
  // Closes the draft, since the commands below would otherwise change it instead of the defaults.
  s.texts.cancelTextDraft();

  // Otherwise the defaults for new text change.
  s.session.layerSelection().setActiveLayerID(idOf("P"));
  const struct {
    const char* name;
    std::function<void(TextDraftController&)> command;
    // Points at the one field the command should change, so a single check serves size, leading
    // and tracking.
    double LayerTextStyle::*field;
    double expected;
  } cases[] = {
      {"size 5000", [](auto& t) { t.setTextSize(5000); }, &LayerTextStyle::fontSize, 2000},
      {"size 0", [](auto& t) { t.setTextSize(0); }, &LayerTextStyle::fontSize, 1},
      {"leading 6000", [](auto& t) { t.setTextLeading(6000); }, &LayerTextStyle::leading, 5000},
      {"leading -3", [](auto& t) { t.setTextLeading(-3); }, &LayerTextStyle::leading, 0},
      {"stepped leading 6000 is dropped", [](auto& t) { t.stepTextLeading(6000); },
       &LayerTextStyle::leading, 40},
      {"stepped leading -3", [](auto& t) { t.stepTextLeading(-3); }, &LayerTextStyle::leading, 0},
      {"tracking -105 is dropped", [](auto& t) { t.tightenTracking(10); },
       &LayerTextStyle::tracking, -95},
      {"tracking 150", [](auto& t) { t.setTextTracking(150); }, &LayerTextStyle::tracking, 150},
      {"decrease leading from automatic", [](auto& t) { t.decreaseLeading(1); },
       &LayerTextStyle::leading, 85.4},
      {"increase leading from automatic", [](auto& t) { t.increaseLeading(10); },
       &LayerTextStyle::leading, 96.4},
      {"a size of 2001 through the field path is dropped",
       [](auto& t) { t.setTextStyleValue(&LayerTextStyle::fontSize, 2001); },
       &LayerTextStyle::fontSize, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle defaults = dejaVu("Text");
    // Only the case that expects 40 starts from 40, which shows that the old value survived. The
    // other cases start at 0, which means automatic leading.
    defaults.leading = c.field == &LayerTextStyle::leading && c.expected == 40 ? 40 : 0;
    // Likewise, only the dropped tightening starts at -95.
    defaults.tracking = c.field == &LayerTextStyle::tracking && c.expected == -95 ? -95 : 0;
    s.tools.setTextDefaults(defaults);
    c.command(s.texts);
    // The active layer has no text, so the command must not open a draft.
    EXPECT_FALSE(s.texts.textDraft());
    EXPECT_NEAR(s.tools.textDefaults().*c.field, c.expected, 1e-9);
  }
  LayerTextStyle defaults = dejaVu("Text");
  // Taking 1 from 1.5 would leave 0.5. The result stops at 1, and so also stays clear of 0, which
  // would switch to automatic leading.
  defaults.leading = 1.5;
  s.tools.setTextDefaults(defaults);
  s.texts.decreaseLeading(1);
  EXPECT_EQ(s.tools.textDefaults().leading, 1) << "never below 1";
}

TEST(TextDraftControllerTest, ColourCommands) {
  TextSession s({textLayer("T", dejaVu("abcdef"))});
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  s.texts.beginEditingActiveText();
  // The arguments are a start and a length: 3 characters from index 2, "cde", become red and are
  // stored as one run.
  s.texts.setTextColor(2, 3, {1, 0, 0});
  EXPECT_EQ(s.draft().style.colorRuns, (std::vector<LayerTextColorRun>{{2, 3, 1, 0, 0}}));
  // A copy that holds the red run and the old content, to be offered for restoring after the text
  // has changed.
  const LayerTextStyle original = s.draft().style;
  // The text was edited since: the base colour comes back without runs.
  s.texts.setTextColor(0, 0, {0, 1, 0});
  s.type("abcdefg");
  // The content now differs from that of the saved style, so its runs might cover the wrong
  // characters. The base colour alone is taken back.
  s.texts.restoreTextColor(original);
  EXPECT_EQ(s.draft().style.green, 0);
  EXPECT_FALSE(s.draft().style.colorRuns);
  EXPECT_EQ(s.draft().style.content, "abcdefg") << "typed text is kept";
  s.texts.cancelTextDraft();

  // Fill Text.
  EXPECT_TRUE(s.texts.fillText(idOf("T"), {0, 0, 0}));
  EXPECT_EQ(s.undoNames(), "") << "already that colour";
  CanvasDocument document = *s.session.document();
  LayerTextStyle runs = dejaVu("abcdef");
  runs.colorRuns = std::vector<LayerTextColorRun>{{1, 1, 0, 0, 1}};
  // The base colour is already black here, but one character is blue. Filling has to remove that
  // run, so this time there is a step to undo.
  document.layers.replace(0, textLayer("T", runs));
  s.session.setDocument(document);
  EXPECT_TRUE(s.texts.fillText(idOf("T"), {0, 0, 0}));
  EXPECT_EQ(s.undoNames(), "Fill Text");
  EXPECT_FALSE(s.layer("T").text->style.colorRuns);
  EXPECT_TRUE(editableText(s.layer("T")));
  // Read again, because the fill changed the session's document and the earlier copy would bring
  // the run back.
  document = *s.session.document();
  ImageLayer painted = document.layers.at(0);
  painted.asset = testAsset(5, 5);
  document.layers.replace(0, painted);
  s.session.setDocument(document);
  // Rendering the text anew would wipe out what was painted, so the fill is refused.
  EXPECT_FALSE(s.texts.fillText(idOf("T"), {1, 0, 0})) << "painted on";
}

TEST(TextDraftControllerTest, FontPreviewsStartFromTheStyleBeforeThem) {
  TextSession s({textLayer("T", dejaVu("abcdef"))});
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  s.texts.beginEditingActiveText();
  TextDraft draft = s.draft();
  // The preview applies to the selection, here 2 characters from index 1.
  draft.selection = {1, 2};
  s.texts.setTextDraft(draft);
  const LayerTextStyle before = s.draft().style;
  s.texts.previewFont("DejaVuSerif");
  s.texts.previewFont("DejaVuSans-Bold");
  // The second preview replaces the first instead of building on it, which leaves one run with the
  // last font.
  EXPECT_EQ(s.draft().style.fontRuns, (std::vector<LayerTextFontRun>{{1, 2, "DejaVuSans-Bold"}}));
  s.texts.revertFontPreview();
  EXPECT_EQ(s.draft().style, before);
  // The remembered style is cleared, so a later preview starts from the style of that time.
  EXPECT_FALSE(s.texts.fontPreviewOriginal);
  s.texts.previewFont("DejaVuSerif");
  // Keeping the font forgets the remembered style, so the revert that follows has nothing to go
  // back to and the serif font stays.
  s.texts.keepFontPreview();
  s.texts.revertFontPreview();
  EXPECT_EQ(fontNameAt(s.draft().style, 1), "DejaVuSerif");
}

TEST(TextDraftControllerTest, CurrentStyleFollowsTheDraftThenTheLayer) {
  LayerTextStyle other = dejaVu("Other");
  other.fontSize = 20;
  TextSession s({textLayer("T", dejaVu("Hello")), textLayer("U", other)});
  // With no text layer active and no draft open, the defaults for new text are what counts.
  EXPECT_EQ(s.texts.currentTextStyle(), s.tools.textDefaults());
  s.session.layerSelection().setActiveLayerID(idOf("U"));
  EXPECT_EQ(s.texts.currentTextStyle(), other);
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  s.texts.beginEditingActiveText();
  // Makes another text layer active while the draft on T is open. The draft comes first, so the
  // style is still that of "Hello" and not that of "Other".
  s.session.layerSelection().setActiveLayerID(idOf("U"));
  EXPECT_EQ(s.texts.currentTextStyle().content, "Hello");
}

TEST(TextDraftControllerTest, RunsSurviveSavingAndReopeningTheProject) {
  TextSession s({pixelLayer("A")});
  s.select({"A"});
  s.texts.beginTextDraft(QPointF(40, 120));
  s.type("Velmora Ay");
  TextDraft draft = s.draft();
  // The font run covers the 7 letters of "Velmora" and the colour run the 2 of "Ay", with the
  // space between them in neither.
  setFontName(draft.style, "DejaVuSerif-Bold", 0, 7);
  draft.style.applyColor(8, 2, {0.8, 0.1, 0.2});
  s.texts.setTextDraft(draft);
  ASSERT_TRUE(s.texts.commitTextDraft(s.draft()));
  const auto layers = s.layers();
  const LayerTextStyle committed = editableText(layers[1])->style;
  // Without this the comparison after reopening could pass even though no runs had been there to
  // save.
  ASSERT_TRUE(committed.fontRuns && committed.colorRuns);

  // Removed with its contents when the test ends.
  QTemporaryDir folder;
  const QString path = folder.filePath("Typed.tess");
  std::optional<ProjectSnapshot> snapshot = s.session.projectSnapshots().makeProjectSnapshot();
  ASSERT_TRUE(snapshot);
  ProjectStore::write(*snapshot, path);
  // Goes through the file and back, so nothing is shared with the layers still held in the
  // session.
  const auto reopened = ProjectSnapshotController::makeLayers(ProjectStore::read(path));
  ASSERT_EQ(reopened.size(), 2);
  const LayerText* text = editableText(reopened[1]);
  // The text must still count as matching its pixels after loading; otherwise it could be shown
  // but no longer edited.
  ASSERT_TRUE(text) << "the text stays editable";
  EXPECT_EQ(text->style, committed);

  // It opens for editing again.
  TextSession again({reopened[0], reopened[1]});
  again.session.layerSelection().setActiveLayerID(reopened[1].id);
  again.texts.beginEditingActiveText();
  ASSERT_TRUE(again.texts.textDraft());
  EXPECT_EQ(again.draft().style, committed);
}

TEST(TextDraftControllerTest, AnEditPastTheManifestIsRefusedAndTheDraftKept) {
  // Curves layers take 3.9 MB of a project's manifest; 2,000 coloured runs
  // would take the text layer's record past the 4 MiB.
  LayerList layers;
  for (int i = 0; i < 170; ++i)
    layers.append(detailedCurvesLayer(qPrintable(QStringLiteral("Curves %1").arg(i))));
  layers.append(textLayer("T", dejaVu("Hello")));
  // The project has to be within its limits before the edit, so that the refusal can be put down
  // to the edit alone.
  ASSERT_EQ(passedProjectLimit(layers), std::nullopt);
  TextSession s(layers);
  s.session.layerSelection().setActiveLayerID(idOf("T"));
  s.texts.beginEditingActiveText();
  TextDraft draft = s.draft();
  QString content;
  // Makes 40 lines of 50 letters and a line break, 2,040 characters in all.
  for (int line = 0; line < 40; ++line)
    content += QString(50, u'x') + u'\n';
  draft.style.content = content;
  std::vector<LayerTextColorRun> runs;
  // Adding i / 50 steps over the line breaks: run 49 sits on index 49, run 50 on index 51, and the
  // last, 1999, on 2038. The red value differs from one run to the next, so neighbouring runs do
  // not share a colour and remain 2,000 separate records.
  for (int i = 0; i < 2'000; ++i)
    runs.push_back({i + i / 50, 1, (i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0});
  draft.style.colorRuns = runs;
  s.texts.setTextDraft(draft);
  EXPECT_FALSE(s.texts.commitTextDraft(s.draft()));
  ASSERT_TRUE(s.texts.textDraft());
  // The refused draft keeps its runs, so the user can shorten the text and try again.
  EXPECT_EQ(s.draft().style.colorRuns, runs);
  EXPECT_EQ(s.layer("T").text->style.content, "Hello");
  EXPECT_EQ(s.undoNames(), "");
  const QString message = s.session.paint().brushError().value_or(QString());
  // The message has to name both the action that was refused and the limit it ran into.
  EXPECT_TRUE(message.contains(QLatin1String("Edit Text"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
}

TEST(TextDraftControllerTest, NewTextWhoseNameWouldPassTheProjectsNameLimitIsRefusedByName) {
  // The name is the first 40 letters; with 300 combining marks each they
  // take 24,040 bytes.
  QString marked;
  // In UTF-8 the letter takes 1 byte and a combining mark 2, so each round adds 601 bytes and 40
  // rounds make 24,040, well over the 16,384 allowed.
  for (int i = 0; i < 40; ++i)
    marked += u'a' + QString(300, QChar(0x301));
  TextSession s({pixelLayer("A")});
  s.texts.beginTextDraft(QPointF(10, 10));
  s.type(marked);
  EXPECT_FALSE(s.texts.commitTextDraft(s.draft()));
  EXPECT_TRUE(s.texts.textDraft()) << "the text stays in the editor";
  // The refusal comes before any layer is added, so the project still holds only the one it
  // started with.
  EXPECT_EQ(namesOf(s.layers()), "A");
  EXPECT_EQ(s.undoNames(), "");
  const QString message = s.session.paint().brushError().value_or(QString());
  EXPECT_TRUE(message.contains(QStringLiteral("“New Text Layer”"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("16,384 bytes"))) << message.toStdString();
}
