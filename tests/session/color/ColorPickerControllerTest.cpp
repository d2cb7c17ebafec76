// The session's colour picker: its openers and their guards, its titles, and what finishing it
// hands over.
#include "session/color/ColorPickerController.h"
#include "model/document/CanvasDocument.h"
#include "render/paint/BrushStroke.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using Target = ColorPickerTarget;

/// A session on one layer with a mask and a drop shadow.
struct PickerSession {
  // The shadow's colour is (0.1, 0.2, 0.3) and there is no stroke, so the effect picker can be
  // tried with and without an existing effect. The layer is selected because masks and effects are
  // reached through it.
  PickerSession() {
    ImageLayer layer = pixelLayer("A");
    LayerMask mask;
    mask.asset = testMaskAsset(10, 10);
    layer.mask = mask;
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, 90, 20, 20, 0.1, 0.2, 0.3, 0.5};
    layer.effects = effects;
    session.setDocument(testDocument({layer}));
    session.layerSelection().selectLayers({idOf("A")}, idOf("A"));
  }
  ColorPickerController& picking() { return session.colorPicking(); }
  ToolSettingsController& tools() { return session.toolSettings(); }
  // Null when no picker is open. The session owns the state, so fetch it again after anything that
  // may close or replace the picker.
  ColorPickerState* picker() { return picking().colorPicker().get(); }
  /// A text draft of "Hello" typed with the type tool, `selection` selected.
  void type(TextDraft::Range selection) {
    tools().setTool(NavigationTool::type);
    TextDraft draft;
    // Ties the draft to the open document.
    draft.documentID = session.document()->id;
    draft.style.content = QStringLiteral("Hello");
    draft.style.red = 0.2;
    // The run starts at character 3 and is 2 long, so "lo" is green 0.5 while "Hel" keeps the base
    // colour (0.2, 0, 0).
    draft.style.colorRuns = std::vector<LayerTextColorRun>{{3, 2, 0, 0.5, 0}};
    draft.selection = selection;
    session.textDrafts().setTextDraft(draft);
  }
  // Needs a draft to exist; call `type` first.
  const TextDraft& draft() { return *session.textDrafts().textDraft(); }
  /// Moves the open picker to `color`, as the window's controls do.
  void pick(PaletteColor color) {
    // The conversion works from the picker's current HSB value. Only the picker changes here: text
    // and dialogs hear of it when a test calls `applyPickerColorToText` or
    // `applyPickerColorToDialog`, or finishes the picker.
    PickerHSB hsb = picker()->hsb();
    picker()->setHsb(hsb.fromRGB(color));
  }
  EditorSession session;
};

} // namespace

TEST(ColorPickerControllerTest, OpenersRefuseWhenTheirGuardFails) {
  const auto openEffect = [](PickerSession& s) {
    s.picking().openEffectColorPicker(LayerEffectKind::shadow);
  };
  const struct {
    const char* name;
    // Brings about the state the guard looks at; empty where the fresh session will do.
    std::function<void(PickerSession&)> before;
    std::function<void(PickerSession&)> open;
    bool opens;
  } cases[] = {
      {"foreground", {}, [](PickerSession& s) { s.picking().openPaletteColorPicker(false); }, true},
      {"foreground while busy",
       [](PickerSession& s) { s.session.busyState().setProjectBusy(true); },
       [](PickerSession& s) { s.picking().openPaletteColorPicker(false); }, false},
      {"background while painting",
       [](PickerSession& s) { s.session.paint().brushStroke = std::make_shared<BrushStroke>(); },
       [](PickerSession& s) { s.picking().openPaletteColorPicker(true); }, false},
      {"foreground of a mask",
       [](PickerSession& s) { s.session.layerSelection().setMaskSelected(true); },
       [](PickerSession& s) { s.picking().openPaletteColorPicker(false); }, false},
      {"text without the type tool",
       {},
       [](PickerSession& s) { s.picking().openTextColorPicker(); },
       false},
      {"text with the type tool", [](PickerSession& s) { s.tools().setTool(NavigationTool::type); },
       [](PickerSession& s) { s.picking().openTextColorPicker(); }, true},
      {"effect without its editor", {}, openEffect, false},
      {"effect with its editor",
       [](PickerSession& s) {
         // The effect opener needs an effect selected for editing, which the case before this one
         // lacks.
         s.session.effects().selectEffect(LayerEffectKind::shadow, idOf("A"), true);
       },
       openEffect, true},
      {"dialog while busy", [](PickerSession& s) { s.session.busyState().setProjectBusy(true); },
       [](PickerSession& s) { s.picking().openDialogColorPicker("Grid Color", {}, {}); }, true},
      {"vignette of a vignette edit",
       [](PickerSession& s) {
         auto edit = std::make_shared<FilterEdit>();
         edit->kind = FilterKind::vignette;
         s.session.adjustmentEdits().setFilterEdit(edit);
       },
       [](PickerSession& s) { s.picking().openVignetteColorPicker(); }, true},
      {"vignette of an edit being applied",
       [](PickerSession& s) {
         auto edit = std::make_shared<FilterEdit>();
         edit->kind = FilterKind::vignette;
         // The kind is right here, so the commit under way is the only reason to refuse.
         edit->committing = true;
         s.session.adjustmentEdits().setFilterEdit(edit);
       },
       [](PickerSession& s) { s.picking().openVignetteColorPicker(); }, false},
      {"gradient map of a vignette edit",
       [](PickerSession& s) {
         auto edit = std::make_shared<FilterEdit>();
         // The wrong kind on purpose: an open filter edit is not enough, it has to be the one
         // whose colour is asked for.
         edit->kind = FilterKind::vignette;
         s.session.adjustmentEdits().setFilterEdit(edit);
       },
       [](PickerSession& s) { s.picking().openGradientMapColorPicker(true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, so no busy flag, tool or open picker carries over to the next.
    PickerSession s;
    // Calling an empty std::function throws, so cases without a preparation skip it.
    if (c.before)
      c.before(s);
    c.open(s);
    EXPECT_EQ(s.picker() != nullptr, c.opens);
  }

  // With a picker open only the palette opener acts: it replaces the picker.
  PickerSession s;
  s.picking().openDialogColorPicker("Grid Color", {0.1, 0.1, 0.1}, {});
  ColorPickerState* dialog = s.picker();
  // With the type tool chosen the text opener would otherwise succeed, so its refusal below comes
  // from the open picker alone.
  s.tools().setTool(NavigationTool::type);
  s.picking().openTextColorPicker();
  s.picking().openDialogColorPicker("Other", {}, {});
  // Comparing the pointers shows the dialog's picker is still the same one, not an equal one
  // opened in its place.
  EXPECT_EQ(s.picker(), dialog);
  s.picking().openPaletteColorPicker(true);
  ASSERT_NE(s.picker(), dialog);
  EXPECT_EQ(s.picker()->target, Target::palette(true));
}

TEST(ColorPickerControllerTest, APickerOpensOnTheTargetsColourWithAFreshHue) {
  PickerSession s;
  s.tools().setPaletteColor(true, {0.5, 0.5, 0.5});
  s.picking().openPaletteColorPicker(true);
  ASSERT_TRUE(s.picker());
  EXPECT_EQ(s.picker()->original, (PaletteColor{0.5, 0.5, 0.5}));
  // Grey has no hue of its own, so hue and saturation start at 0 and the brightness is 0.5.
  EXPECT_EQ(s.picker()->hsb(), (PickerHSB{0, 0, 0.5}));
  // No text draft is open, so this picker has no text to colour or restore.
  EXPECT_FALSE(s.picker()->editedText());

  // The effect opener refuses while a picker is open, so the previous one is closed first.
  s.picking().finishColorPicker(false);
  s.session.effects().selectEffect(LayerEffectKind::shadow, idOf("A"), true);
  s.picking().openEffectColorPicker(LayerEffectKind::shadow);
  EXPECT_EQ(s.picker()->original, (PaletteColor{0.1, 0.2, 0.3}));
  s.picking().finishColorPicker(false);
  // The shadow is still the effect being edited, yet the stroke's picker opens; the layer has no
  // stroke to take a colour from.
  s.picking().openEffectColorPicker(LayerEffectKind::stroke);
  EXPECT_EQ(s.picker()->original, (PaletteColor{0, 0, 0})) << "no stroke: black";
}

TEST(ColorPickerControllerTest, TitlesNameTheColour) {
  // Lights are counted from 0 in the target and from 1 in the title, and a dialog's title uses the
  // text its caller passed in.
  const struct {
    Target target;
    const char* title;
  } cases[] = {
      {Target::palette(false), "Color Picker (Foreground Color)"},
      {Target::palette(true), "Color Picker (Background Color)"},
      {Target::effect(LayerEffectKind::shadow), "Color Picker (Drop Shadow Color)"},
      {Target::gradientMap(false), "Color Picker (Gradient Map Shadows)"},
      {Target::gradientMap(true), "Color Picker (Gradient Map Highlights)"},
      {Target::rimLight(0), "Color Picker (Light 1)"},
      {Target::dither(true), "Color Picker (Light Color)"},
      {Target::dither(false), "Color Picker (Dark Color)"},
      {Target::text(std::nullopt), "Color Picker (Text Color)"},
      {Target::dialog("Grid Color"), "Color Picker (Grid Color)"},
      {Target::vignette(), "Color Picker (Vignette Color)"},
      {Target::volumetricLight(), "Color Picker (Light Color)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.target.windowTitle(), QString::fromUtf8(c.title));
  }
  // The draft's id takes part in the comparison, so pickers for two different drafts are not the
  // same target.
  EXPECT_NE(Target::text(QUuid::createUuid()), Target::text(QUuid::createUuid()));
  EXPECT_EQ(Target::vignette(), Target::vignette());
  // Both are titled "Light Color", so a target must be told apart by what it stands for and not by
  // its title.
  EXPECT_NE(Target::dither(true), Target::volumetricLight());
}

TEST(ColorPickerControllerTest, OKHandsOverThePickedColourOnTheGridAndCancelTheOriginalExactly) {
  PickerSession s;
  // None of these values is a multiple of 1/255, so any rounding on the way to Cancel would show
  // up in an exact comparison.
  const PaletteColor offGrid{0.123456789, 0.3, 0.987654321};
  s.tools().setPaletteColor(false, offGrid);
  s.picking().openPaletteColorPicker(false);
  // 0.30001 × 255 is about 76.503, which rounds to 77; the colour handed over is therefore 77/255,
  // about 0.302, and not the value picked.
  s.pick({0.30001, 0.30001, 0.30001});
  EXPECT_EQ(s.tools().paletteColor(false), offGrid) << "the swatch changes only on OK";
  s.picking().finishColorPicker(true);
  EXPECT_FALSE(s.picker());
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{77.0 / 255, 77.0 / 255, 77.0 / 255}));

  // A dialog's colour: live writes and OK are rounded, Cancel hands back the original.
  std::vector<PaletteColor> heard;
  // Records every call, so the tests below check how often the dialog is told as well as what it
  // is told.
  const auto listen = [&heard](const PaletteColor& c) { heard.push_back(c); };
  s.picking().openDialogColorPicker("Grid Color", offGrid, listen);
  s.pick({0.30001, 0, 0});
  s.picking().applyPickerColorToDialog();
  s.picking().finishColorPicker(false);
  // Two calls: the live one rounded to the grid, then the original from Cancel with all its
  // digits.
  EXPECT_EQ(heard, (std::vector<PaletteColor>{{77.0 / 255, 0, 0}, offGrid}));
  // Finishing drops the callback, so a later picker cannot write into a dialog that is done with
  // it.
  EXPECT_FALSE(s.picking().dialogColorChange);
  heard.clear();
  s.picking().openDialogColorPicker("Grid Color", offGrid, listen);
  s.pick({0.30001, 0, 0});
  s.picking().finishColorPicker(true);
  // Nothing was applied live this time, so OK has to deliver the colour itself, and only once.
  EXPECT_EQ(heard, (std::vector<PaletteColor>{{77.0 / 255, 0, 0}}));
  EXPECT_FALSE(s.picking().dialogColorChange);
}

TEST(ColorPickerControllerTest, SelectingAMaskCancelsAndFinishingOnAMaskChangesNoColour) {
  PickerSession s;
  s.tools().setPaletteColor(false, {0.2, 0.2, 0.2});
  s.picking().openPaletteColorPicker(false);
  s.pick({1, 0, 0});
  s.session.layerSelection().setMaskSelected(true);
  // Selecting the mask closes the picker as Cancel does, so the red picked above never reaches the
  // foreground.
  EXPECT_FALSE(s.picker());
  s.session.layerSelection().setMaskSelected(false);
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0.2, 0.2, 0.2}));

  // A picker finished with OK while a mask is the target leaves the flag.
  s.picking().openPaletteColorPicker(false);
  s.pick({1, 1, 1});
  s.session.layerSelection().setMaskSelected(true);
  EXPECT_FALSE(s.picker()) << "cancelled by the mask";
  // The palette opener refuses while a mask is selected, so the picker is built by hand and put in
  // place to reach OK in that state.
  auto replaced = std::make_shared<ColorPickerState>(Target::palette(false), PaletteColor{});
  // Brightness 1 without saturation is white, so an OK that did write to the mask's paint colour
  // would turn the flag checked below to true.
  replaced->setHsb({0, 0, 1});
  s.picking().setColorPicker(replaced);
  s.picking().finishColorPicker(true);
  EXPECT_FALSE(s.tools().maskPaintWhite());
  s.session.layerSelection().setMaskSelected(false);
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0.2, 0.2, 0.2}));
}

TEST(ColorPickerControllerTest, APickerOpenedWhileTypingColoursTheTextLiveAndCancelRestoresItAll) {
  PickerSession s;
  // Selects "He", which lies outside the green run, so a new run has to be added beside the old
  // one.
  s.type({0, 2});
  // A full copy of the style, taken before the picker opens, to compare with what Cancel restores.
  const LayerTextStyle before = s.draft().style;
  s.picking().openPaletteColorPicker(false);
  // The foreground's picker notices the open draft and takes its text along, which is why it can
  // colour both.
  ASSERT_TRUE(s.picker()->editedText());
  s.pick({0, 0, 1});
  s.picking().applyPickerColorToText();
  ASSERT_TRUE(s.draft().style.colorRuns);
  // The new run covers characters 0 and 1 in blue and comes before the run that starts at 3.
  EXPECT_EQ(s.draft().style.colorRuns->front(), (LayerTextColorRun{0, 2, 0, 0, 1}));
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0, 0, 0})) << "the swatch waits for OK";
  // Read before finishing, because the test looks for a single further request and not for a fixed
  // number.
  const int focus = s.session.viewport().canvasFocusRequest();
  s.picking().finishColorPicker(false);
  // The whole style is compared, so the added run must be gone and the old one unchanged.
  EXPECT_EQ(s.draft().style, before);
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0, 0, 0}));
  EXPECT_EQ(s.session.viewport().canvasFocusRequest(), focus + 1) << "typing goes on";

  // OK changes both.
  s.picking().openPaletteColorPicker(false);
  s.pick({0, 0, 1});
  // Without a live apply before it, OK writes the colour to the text as well as to the foreground.
  s.picking().finishColorPicker(true);
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0, 0, 1}));
  EXPECT_EQ(s.draft().style.colorRuns->front(), (LayerTextColorRun{0, 2, 0, 0, 1}));
}

TEST(ColorPickerControllerTest, TheTextPickerFollowsItsDraftOrTheColourOfNewText) {
  // Without a draft: dragging changes nothing, OK sets new text's colour and the foreground.
  PickerSession s;
  s.tools().setTool(NavigationTool::type);
  s.picking().openTextColorPicker();
  // An empty id stands for text yet to be typed, as there is no draft to name.
  EXPECT_EQ(s.picker()->target, Target::text(std::nullopt));
  s.pick({0, 1, 0});
  s.picking().applyPickerColorToText();
  // Green is still 0: with no draft to colour, the live apply leaves the defaults for new text
  // alone.
  EXPECT_EQ(s.tools().textDefaults().green, 0);
  s.picking().finishColorPicker(true);
  EXPECT_EQ(s.tools().textDefaults().green, 1);
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0, 1, 0}));
  s.picking().openTextColorPicker();
  s.pick({1, 0, 0});
  s.picking().finishColorPicker(false);
  // Green 1 is what the earlier OK stored; the red picked since then is dropped.
  EXPECT_EQ(s.tools().textDefaults().green, 1) << "Cancel changes nothing";

  // A draft committed meanwhile: nothing on OK, but the picker closes.
  s.type({1, 1});
  s.picking().openTextColorPicker();
  // The selection starts at character 1, before the green run, so the picker opens on the base
  // colour.
  EXPECT_EQ(s.picker()->original, (PaletteColor{0.2, 0, 0}));
  // Commits the draft while its picker is open, so OK no longer finds the draft the target names.
  s.session.textDrafts().commitTextDraft();
  s.pick({0, 0, 1});
  s.picking().finishColorPicker(true);
  EXPECT_FALSE(s.picker());
  // The foreground keeps the green from the first OK; the blue is not passed on to it as a
  // substitute for the lost draft.
  EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0, 1, 0}));
}

TEST(ColorPickerControllerTest, TheTextColourIsTheColourAtTheSelectionsStart) {
  // The run covers characters 3 and 4. A caret takes the colour of the character before it, or the
  // first one's at position 0; a selection takes that of its first character. So 3 gives the base
  // colour as a caret but green as the start of a selection.
  const struct {
    const char* name;
    TextDraft::Range selection;
    PaletteColor color;
  } cases[] = {
      {"caret at 0 looks at 0", {0, 0}, {0.2, 0, 0}},
      {"caret at 4 looks at 3, in the run", {4, 0}, {0, 0.5, 0}},
      {"caret at 3 looks at 2", {3, 0}, {0.2, 0, 0}},
      {"a selection from 3", {3, 1}, {0, 0.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickerSession s;
    s.type(c.selection);
    EXPECT_EQ(s.picking().currentTextColor(), c.color);
  }
  PickerSession s;
  s.tools().setPaletteColor(false, {0.4, 0.5, 0.6});
  // Without a draft there is no character to look at, and the answer is the colour just set as
  // foreground.
  EXPECT_EQ(s.picking().currentTextColor(), (PaletteColor{0.4, 0.5, 0.6})) << "no draft";
}
