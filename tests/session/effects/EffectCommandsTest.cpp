/*
 * Checks the commands on layer effects: adding, selecting, editing, toggling, copying and removing
 * them. The tests start from a small document, act through the effects controller, and compare the
 * layer's effects with the names in the undo history, so a refused command shows as no change and
 * no step. An effect editor is opened by addEffect or by selectEffect with true, and it remembers
 * the layer's effects at that moment. Parameter setters act on that open editor until
 * endEffectEdit confirms it with true or cancels it with false. Cancelling adds a step of its own
 * and leaves the earlier steps in the history.
 */
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// Takes the layer by value, so the caller's layer keeps its pixels.
ImageLayer withoutPixels(ImageLayer layer) {
  layer.asset.reset();
  return layer;
}

/// A session on layers "A" and "B" (pixels), "Folder" and "Blank" (no
/// pixels), with "A" active.
struct EffectsSession {
  EditorSession session;
  QUuid a = idOf("A");
  QUuid b = idOf("B");

  // An empty set leaves the layer's effects absent, the same form the commands leave behind when
  // the last effect goes. Setting the document adds no undo step, so the history starts empty.
  explicit EffectsSession(LayerEffects effectsOfA = {}, LayerEffects effectsOfB = {}) {
    ImageLayer layerA = pixelLayer("A");
    if (!effectsOfA.isEmpty())
      layerA.effects = effectsOfA;
    ImageLayer layerB = pixelLayer("B");
    if (!effectsOfB.isEmpty())
      layerB.effects = effectsOfB;
    session.setDocument(
        testDocument({layerA, layerB, folderLayer("Folder"), withoutPixels(pixelLayer("Blank"))}));
    session.layerSelection().setActiveLayerID(a);
  }

  // Throws for an unknown name, so a misspelt layer fails the test at once instead of
  // dereferencing null.
  const ImageLayer& layer(const char* name) const {
    const ImageLayer* found = session.document()->layer(idOf(name));
    if (!found)
      throw std::logic_error("no such layer");
    return *found;
  }
  // Returns a copy, which keeps its value when a later command changes the layer. It is nullopt
  // when the layer has no effects at all.
  std::optional<LayerEffects> effectsOf(const char* name) const { return layer(name).effects; }

  // Oldest step first, so the lists in the tests read in the order of the commands.
  QStringList undoNames() const {
    QStringList names;
    for (const auto& entry : session.history().past())
      names << entry.name;
    return names;
  }
};

// The first field is the enabled flag. Left as nullopt the effect counts as shown, and the first
// toggle turns it into an explicit false.
ShadowEffect dropShadow(double distance = 20) {
  return {std::nullopt, 90, distance, 20, 0, 0, 0, 0.5};
}

LayerEffects shadowOnly(double distance = 20) {
  LayerEffects e;
  e.shadow = dropShadow(distance);
  return e;
}

// The glow is hidden and the stroke lies inside, so tests can tell whether a command keeps the
// flags that differ from the defaults.
LayerEffects glowAndStroke() {
  LayerEffects e;
  e.outerGlow = OuterGlowEffect{false, 12, 1, 0.5, 0, 0.4};
  e.stroke = StrokeEffect{std::nullopt, 3, 0, 0, 1, 1, true};
  return e;
}

} // namespace

// Asks canAddEffect and then calls addEffect anyway, because the command has to refuse by itself
// and not rely on the caller having asked.
TEST(EffectCommandsTest, CanAddEffect) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> setUp;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"pixel layer", [](EditorSession&) {}, true},
      {"folder", [](EditorSession& s) { s.layerSelection().setActiveLayerID(idOf("Folder")); },
       false},
      {"layer without pixels",
       [](EditorSession& s) { s.layerSelection().setActiveLayerID(idOf("Blank")); }, false},
      {"no active layer",
       [](EditorSession& s) { s.layerSelection().setActiveLayerID(std::nullopt); }, false},
      {"free transform open",
       [](EditorSession& s) {
         // An open free transform on the active layer blocks adding, although the layer has pixels
         // and would otherwise qualify.
         s.transform().setTransformEdit(TransformEdit{.layerID = idOf("A")});
       },
       false},
      {"layer being renamed",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(idOf("A")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsSession s;
    c.setUp(s.session);
    EXPECT_EQ(s.session.effects().canAddEffect(), c.expected);
    s.session.effects().addEffect(LayerEffectKind::stroke);
    // Layer A is checked in each case, even where another layer or none is active. The history
    // size below catches an effect that landed on one of the others.
    EXPECT_EQ(s.effectsOf("A").has_value(), c.expected);
    EXPECT_EQ(s.session.history().past().size(), c.expected ? 1 : 0);
  }
}

// Each kind is added to a fresh session. The layer must hold that one effect with its default
// values, in one undo step.
TEST(EffectCommandsTest, AddEffectUsesTheDefaultsAndOpensTheEditor) {
  struct Case {
    LayerEffectKind kind;
    const char* undoName;
    std::function<bool(const LayerEffects&)> hasDefaults;
  };
  // Strokes and overlays take the background colour, not the foreground.
  const Case cases[] = {
      {LayerEffectKind::stroke, "Add Stroke",
       [](const LayerEffects& e) {
         return e.stroke == StrokeEffect{std::nullopt, 4, 0.2, 0.4, 0.6, 1, false};
       }},
      {LayerEffectKind::shadow, "Add Drop Shadow",
       [](const LayerEffects& e) {
         return e.shadow == ShadowEffect{std::nullopt, 90, 20, 20, 0, 0, 0, 0.5};
       }},
      {LayerEffectKind::colorOverlay, "Add Color Overlay",
       [](const LayerEffects& e) {
         return e.colorOverlay == ColorOverlayEffect{std::nullopt, 0.2, 0.4, 0.6, 1};
       }},
      {LayerEffectKind::innerShadow, "Add Inner Shadow",
       [](const LayerEffects& e) {
         return e.innerShadow == InnerShadowEffect{std::nullopt, 90, 10, 10, 0, 0, 0, 0.5};
       }},
      {LayerEffectKind::outerGlow, "Add Outer Glow",
       [](const LayerEffects& e) {
         return e.outerGlow == OuterGlowEffect{std::nullopt, 20, 1, 1, 1, 0.75};
       }},
      {LayerEffectKind::innerGlow, "Add Inner Glow",
       [](const LayerEffects& e) {
         return e.innerGlow == InnerGlowEffect{std::nullopt, 10, 1, 1, 1, 0.75};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undoName);
    EffectsSession s;
    // Three different channels, so that a swapped channel or the wrong source colour would not
    // pass. Shadows are black and glows white whatever is set here.
    s.session.toolSettings().setBackgroundColor({0.2, 0.4, 0.6});
    s.session.effects().addEffect(c.kind);
    ASSERT_TRUE(s.effectsOf("A"));
    EXPECT_EQ(s.effectsOf("A")->kinds(), std::vector{c.kind});
    EXPECT_TRUE(c.hasDefaults(*s.effectsOf("A")));
    EXPECT_EQ(s.undoNames(), QStringList{c.undoName});
    // Adding both selects the effect's row and opens its editor on it.
    const LayerEffectSelection selection{s.a, c.kind};
    EXPECT_EQ(s.session.effects().effectsEditing(), selection);
    EXPECT_EQ(s.session.effects().effectSelection(), selection);
    // The remembered state is the one before the effect was added, which is what lets a cancel
    // take the effect away again.
    EXPECT_EQ(s.session.effects().effectsEditingOriginal(), LayerEffects{});
  }
}

// Cancelling an added effect removes it, because the state it returns to had none. The addition
// and the size change stay in the history, and the cancel follows as a third step.
TEST(EffectCommandsTest, AddThenCancelLeavesNoEffects) {
  EffectsSession s;
  s.session.effects().addEffect(LayerEffectKind::outerGlow);
  s.session.effects().setOuterGlowSize(40);
  s.session.effects().endEffectEdit(false);
  EXPECT_EQ(s.effectsOf("A"), std::nullopt); // absent, not an empty set
  EXPECT_EQ(s.undoNames(), (QStringList{"Add Outer Glow", "Edit Outer Glow", "Cancel Outer Glow"}));
  EXPECT_FALSE(s.session.effects().effectsEditing());
  EXPECT_FALSE(s.session.effects().effectsEditingOriginal());
  EXPECT_FALSE(s.session.effects().effectSelection()); // its effect is gone
}

// Adding a kind the layer already has must not reset it to the defaults. What happens instead
// depends on whether its editor is open.
TEST(EffectCommandsTest, AddEffectThatIsOpenOrPresent) {
  EffectsSession s(shadowOnly());
  // Present already: no step, but its editor opens.
  s.session.effects().addEffect(LayerEffectKind::shadow);
  EXPECT_TRUE(s.undoNames().isEmpty());
  EXPECT_EQ(s.session.effects().effectsEditing(),
            (LayerEffectSelection{s.a, LayerEffectKind::shadow}));
  // Here the remembered state includes the shadow, so a cancel would keep it, unlike after a real
  // addition.
  EXPECT_EQ(s.session.effects().effectsEditingOriginal(), shadowOnly());
  // Its editor is open: nothing at all.
  s.session.effects().setShadowDistance(30);
  s.session.effects().addEffect(LayerEffectKind::shadow);
  // The one step comes from the distance change. Had the second call reset the shadow or reopened
  // its editor, the distance would be back at 20 or a cancel step would be listed.
  EXPECT_EQ(s.undoNames(), QStringList{"Edit Drop Shadow"});
  EXPECT_EQ(s.effectsOf("A"), shadowOnly(30));
}

// One editor is open at a time. Adding another kind first cancels the open one, taking the
// distance from 50 back to 20, and then adds the new effect.
TEST(EffectCommandsTest, AddEffectCancelsTheEditorOfAnotherEffect) {
  EffectsSession s(shadowOnly());
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, true);
  s.session.effects().setShadowDistance(50);
  s.session.effects().addEffect(LayerEffectKind::innerGlow);
  EXPECT_EQ(s.undoNames(),
            (QStringList{"Edit Drop Shadow", "Cancel Drop Shadow", "Add Inner Glow"}));
  EXPECT_EQ(s.effectsOf("A")->shadow, dropShadow());
  EXPECT_EQ(s.session.effects().effectsEditing(),
            (LayerEffectSelection{s.a, LayerEffectKind::innerGlow}));
  // Cancel removes only the added glow.
  s.session.effects().endEffectEdit(false);
  // The glow's editor remembered the layer after the shadow had been restored. Remembering it
  // earlier would bring the distance of 50 back here.
  EXPECT_EQ(s.effectsOf("A"), shadowOnly());
}

// The added effect is validated as a whole, and a colour channel of 1.5 lies above the limit of 1.
// The editor state may be set only after the edit has gone through, or it would point to an effect
// the layer lacks.
TEST(EffectCommandsTest, RefusedAddOpensNoEditor) {
  EffectsSession s;
  s.session.toolSettings().setBackgroundColor({1.5, 0, 0}); // a stroke in this colour is invalid
  s.session.effects().addEffect(LayerEffectKind::stroke);
  EXPECT_FALSE(s.effectsOf("A"));
  EXPECT_TRUE(s.undoNames().isEmpty());
  EXPECT_FALSE(s.session.effects().effectsEditing());
  EXPECT_FALSE(s.session.effects().effectsEditingOriginal());
}

// A cancel puts back the one effect being edited, not the whole remembered set. The stroke returns
// from 9 to 3, while the glow shown in the meantime stays shown; restoring the full set would hide
// it again.
TEST(EffectCommandsTest, CancelRestoresOnlyTheEditedEffect) {
  EffectsSession s(glowAndStroke());
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.a, true);
  s.session.effects().setStrokeSize(9);
  s.session.effects().toggleEffect(LayerEffectKind::outerGlow, s.a); // shown meanwhile
  s.session.effects().endEffectEdit(false);
  LayerEffects expected = glowAndStroke();
  expected.outerGlow->enabled = true;
  EXPECT_EQ(s.effectsOf("A"), expected);
  EXPECT_EQ(s.undoNames(), (QStringList{"Edit Stroke", "Show Outer Glow", "Cancel Stroke"}));
}

// The first editor is closed without a change, so its cancel has nothing to record. The second is
// confirmed after an edit that already has its own step, so OK adds none.
TEST(EffectCommandsTest, OkAndUnchangedCancelRecordNothing) {
  EffectsSession s(glowAndStroke());
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.a, true);
  s.session.effects().endEffectEdit(false);
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.a, true);
  s.session.effects().setStrokeOpacity(50);
  s.session.effects().endEffectEdit(true);
  EXPECT_EQ(s.undoNames(), QStringList{"Edit Stroke"});
  EXPECT_EQ(s.effectsOf("A")->stroke->opacity, 0.5);
  EXPECT_FALSE(s.session.effects().effectsEditing());
  // Closing the editor keeps the row selected as long as the effect exists.
  EXPECT_EQ(s.session.effects().effectSelection(),
            (LayerEffectSelection{s.a, LayerEffectKind::stroke}));
}

TEST(EffectCommandsTest, SelectEffectActivatesTheLayer) {
  EffectsSession s({}, shadowOnly());
  // Starts from a selected mask on A, so that the switch to B is also seen to drop the mask
  // selection.
  s.session.layerSelection().setMaskSelected(true);
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.b, false);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), s.b);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{s.b});
  EXPECT_FALSE(s.session.layerSelection().isMaskSelected());
  EXPECT_EQ(s.session.effects().validEffectSelection(),
            (LayerEffectSelection{s.b, LayerEffectKind::shadow}));
  EXPECT_FALSE(s.session.effects().effectsEditing());

  // An effect the layer lacks selects nothing.
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.b, true);
  EXPECT_EQ(s.session.effects().effectSelection(),
            (LayerEffectSelection{s.b, LayerEffectKind::shadow}));
  EXPECT_FALSE(s.session.effects().effectsEditing());
}

// effectSelection() is the raw value and may outlive what it points to. validEffectSelection()
// checks it against the present document and active layer, so code about to act on the selection
// should ask for the latter.
TEST(EffectCommandsTest, ValidEffectSelectionGoesStale) {
  EffectsSession s(shadowOnly(), shadowOnly());
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, false);
  // B has a shadow too, yet the selection names A's, so it is not carried over to the new active
  // layer.
  s.session.layerSelection().setActiveLayerID(s.b);
  EXPECT_FALSE(s.session.effects().validEffectSelection());

  EffectsSession u;
  u.session.effects().addEffect(LayerEffectKind::innerShadow);
  u.session.effects().endEffectEdit(true);
  ASSERT_TRUE(u.session.effects().validEffectSelection());
  // Puts back the document from before the addition. The layer is the same and still active, but
  // the effect is gone.
  u.session.setDocument(u.session.history().past()[0].before.document); // as undo would
  EXPECT_FALSE(u.session.effects().validEffectSelection());
  EXPECT_TRUE(u.session.effects().effectSelection()); // stale, not cleared
}

// The step is named after the result, Hide or Show. Toggling an effect the layer lacks, or one on
// a layer without effects, records nothing.
TEST(EffectCommandsTest, ToggleEffect) {
  EffectsSession s(shadowOnly());
  s.session.effects().toggleEffect(LayerEffectKind::shadow, s.a);
  EXPECT_EQ(s.effectsOf("A")->shadow->enabled, false);
  s.session.effects().toggleEffect(LayerEffectKind::shadow, s.a);
  EXPECT_EQ(s.effectsOf("A")->shadow->enabled, true);
  s.session.effects().toggleEffect(LayerEffectKind::innerGlow, s.a); // absent
  s.session.effects().toggleEffect(LayerEffectKind::shadow, idOf("Blank"));
  EXPECT_EQ(s.undoNames(), (QStringList{"Hide Drop Shadow", "Show Drop Shadow"}));
}

// Like the test for adding, this asks canCopyEffect and then calls copyEffect in any case, so the
// command's own refusal is covered.
TEST(EffectCommandsTest, CopyEffect) {
  struct Case {
    const char* name;
    QUuid target;
    bool allowed;
  };
  const Case cases[] = {
      {"onto another pixel layer", idOf("B"), true},
      {"onto the same layer", idOf("A"), false},
      {"onto a folder", idOf("Folder"), false},
      {"onto a layer without pixels", idOf("Blank"), false},
      {"onto a missing layer", idOf("Nobody"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsSession s(glowAndStroke());
    EXPECT_EQ(s.session.effects().canCopyEffect(LayerEffectKind::outerGlow, s.a, c.target),
              c.allowed);
    s.session.effects().copyEffect(LayerEffectKind::outerGlow, s.a, c.target);
    EXPECT_EQ(s.undoNames(), c.allowed ? QStringList{"Copy Outer Glow"} : QStringList{});
  }
  EffectsSession s(glowAndStroke());
  EXPECT_FALSE(
      s.session.effects().canCopyEffect(LayerEffectKind::shadow, s.a, s.b)); // source lacks it

  // The copy replaces the target's effect whole, stays hidden, and its row
  // becomes the selection of the now active target, without an editor.
  LayerEffects targetEffects = shadowOnly();
  // Differs from the source's glow in every field, with size 99 against 12 and shown against
  // hidden, so a merge of the two would be noticed. The target's shadow must remain.
  targetEffects.outerGlow = OuterGlowEffect{std::nullopt, 99, 0, 0, 0, 1};
  EffectsSession t(glowAndStroke(), targetEffects);
  t.session.effects().copyEffect(LayerEffectKind::outerGlow, t.a, t.b);
  LayerEffects expected = shadowOnly();
  expected.outerGlow = glowAndStroke().outerGlow;
  EXPECT_EQ(t.effectsOf("B"), expected);
  EXPECT_EQ(t.effectsOf("A"), glowAndStroke());
  EXPECT_EQ(t.session.layerSelection().activeLayerID(), t.b);
  EXPECT_EQ(t.session.effects().effectSelection(),
            (LayerEffectSelection{t.b, LayerEffectKind::outerGlow}));
  EXPECT_FALSE(t.session.effects().effectsEditing());
}

// The effect being edited is about to be replaced, so its editor is closed as if by OK. A cancel
// would add a step and put back values the copy overwrites straight away. The blur of 3 is gone
// afterwards, because the copied shadow has 20.
TEST(EffectCommandsTest, CopyOntoTheEditedEffectConfirmsItsEdit) {
  EffectsSession s(shadowOnly(), shadowOnly());
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.b, true);
  s.session.effects().setShadowBlur(3);
  s.session.effects().copyEffect(LayerEffectKind::shadow, s.a, s.b);
  EXPECT_EQ(s.undoNames(), (QStringList{"Edit Drop Shadow", "Copy Drop Shadow"}));
  EXPECT_EQ(s.effectsOf("B"), shadowOnly());
  EXPECT_FALSE(s.session.effects().effectsEditing());
}

// Removes the selected effect. Its editor is dropped without a cancel step, since restoring the
// stroke would bring back what is being removed.
TEST(EffectCommandsTest, RemoveEffect) {
  EffectsSession s(glowAndStroke());
  s.session.effects().removeEffect(); // nothing selected
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.a, true);
  s.session.effects().setStrokeSize(7);
  s.session.effects().removeEffect(); // closes the editor without restoring
  EXPECT_FALSE(s.session.effects().effectsEditing());
  EXPECT_FALSE(s.session.effects().effectsEditingOriginal());
  EXPECT_FALSE(s.session.effects().effectSelection());
  s.session.effects().selectEffect(LayerEffectKind::outerGlow, s.a, false);
  s.session.effects().removeEffect();
  // With the last effect gone the layer has no effects at all, not an empty set.
  EXPECT_EQ(s.effectsOf("A"), std::nullopt);
  EXPECT_EQ(s.undoNames(), (QStringList{"Edit Stroke", "Remove Stroke", "Remove Outer Glow"}));
}

// Each case opens the editor of its kind and makes one edit. The table probes the limits from both
// sides: a stroke size of 500 is accepted, while 500.5 and 501 are refused and not clamped.
// Opacities are given in percent and stored as fractions.
TEST(EffectCommandsTest, ParameterEditsAreCheckedAndConverted) {
  struct Case {
    const char* name;
    LayerEffectKind kind;
    std::function<void(EditorSession&)> edit;
    std::function<bool(const LayerEffects&)> stored; // empty: refused
  };
  // Holds all the kinds the cases use, because selectEffect opens no editor for an effect the
  // layer lacks.
  LayerEffects all;
  all.stroke = StrokeEffect{std::nullopt, 4, 1, 1, 1, 1, false};
  all.shadow = dropShadow();
  all.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
  all.innerShadow = InnerShadowEffect{std::nullopt, 90, 10, 10, 0, 0, 0, 0.5};
  all.outerGlow = OuterGlowEffect{std::nullopt, 20, 1, 1, 1, 0.75};
  all.innerGlow = InnerGlowEffect{std::nullopt, 10, 1, 1, 1, 0.75};
  using K = LayerEffectKind;
  // Exact comparison works for the percentages used here: 40 / 100 gives the same double as the
  // literal 0.4. The NaN case matters because every ordered comparison with NaN is false, so a
  // check that merely looks for values too low or too high would let it through.
  const std::vector<Case> cases = {
      {"stroke size 500", K::stroke, [](EditorSession& s) { s.effects().setStrokeSize(500); },
       [](const LayerEffects& e) { return e.stroke->size == 500; }},
      {"stroke size 500.5",
       K::stroke,
       [](EditorSession& s) { s.effects().setStrokeSize(500.5); },
       {}},
      {"stroke size 501", K::stroke, [](EditorSession& s) { s.effects().setStrokeSize(501); }, {}},
      {"stroke opacity 40 %", K::stroke, [](EditorSession& s) { s.effects().setStrokeOpacity(40); },
       [](const LayerEffects& e) { return e.stroke->opacity == 0.4; }},
      {"stroke opacity 100.5 %",
       K::stroke,
       [](EditorSession& s) { s.effects().setStrokeOpacity(100.5); },
       {}},
      {"shadow angle -360", K::shadow, [](EditorSession& s) { s.effects().setShadowAngle(-360); },
       [](const LayerEffects& e) { return e.shadow->angle == -360; }},
      {"shadow angle 361",
       K::shadow,
       [](EditorSession& s) { s.effects().setShadowAngle(361); },
       {}},
      {"shadow distance 5000", K::shadow,
       [](EditorSession& s) { s.effects().setShadowDistance(5000); },
       [](const LayerEffects& e) { return e.shadow->distance == 5000; }},
      {"shadow distance -1",
       K::shadow,
       [](EditorSession& s) { s.effects().setShadowDistance(-1); },
       {}},
      {"shadow blur -0.5",
       K::shadow,
       [](EditorSession& s) { s.effects().setShadowBlur(-0.5); },
       {}},
      {"shadow blur NaN",
       K::shadow,
       [](EditorSession& s) { s.effects().setShadowBlur(std::nan("")); },
       {}},
      {"shadow opacity", K::shadow, [](EditorSession& s) { s.effects().setShadowOpacity(100); },
       [](const LayerEffects& e) { return e.shadow->opacity == 1; }},
      {"overlay opacity", K::colorOverlay,
       [](EditorSession& s) { s.effects().setColorOverlayOpacity(25); },
       [](const LayerEffects& e) { return e.colorOverlay->opacity == 0.25; }},
      {"inner shadow angle", K::innerShadow,
       [](EditorSession& s) { s.effects().setInnerShadowAngle(45); },
       [](const LayerEffects& e) { return e.innerShadow->angle == 45; }},
      {"inner shadow distance", K::innerShadow,
       [](EditorSession& s) { s.effects().setInnerShadowDistance(3); },
       [](const LayerEffects& e) { return e.innerShadow->distance == 3; }},
      {"inner shadow blur", K::innerShadow,
       [](EditorSession& s) { s.effects().setInnerShadowBlur(0); },
       [](const LayerEffects& e) { return e.innerShadow->blur == 0; }},
      {"inner shadow opacity", K::innerShadow,
       [](EditorSession& s) { s.effects().setInnerShadowOpacity(0); },
       [](const LayerEffects& e) { return e.innerShadow->opacity == 0; }},
      {"outer glow size", K::outerGlow, [](EditorSession& s) { s.effects().setOuterGlowSize(0); },
       [](const LayerEffects& e) { return e.outerGlow->size == 0; }},
      {"outer glow opacity", K::outerGlow,
       [](EditorSession& s) { s.effects().setOuterGlowOpacity(10); },
       [](const LayerEffects& e) { return e.outerGlow->opacity == 0.1; }},
      {"inner glow size", K::innerGlow, [](EditorSession& s) { s.effects().setInnerGlowSize(250); },
       [](const LayerEffects& e) { return e.innerGlow->size == 250; }},
      {"inner glow opacity", K::innerGlow,
       [](EditorSession& s) { s.effects().setInnerGlowOpacity(90); },
       [](const LayerEffects& e) { return e.innerGlow->opacity == 0.9; }},
      {"colour", K::outerGlow,
       [](EditorSession& s) {
         s.effects().setEffectColor(LayerEffectKind::outerGlow, 0.1, 0.2, 0.3);
       },
       [](const LayerEffects& e) {
         return e.color(LayerEffectKind::outerGlow) == PaletteColor{0.1, 0.2, 0.3};
       }},
      {"colour channel above 1",
       K::outerGlow,
       [](EditorSession& s) { s.effects().setEffectColor(LayerEffectKind::outerGlow, 1.01, 0, 0); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsSession s(all);
    s.session.effects().selectEffect(c.kind, s.a, true);
    c.edit(s.session);
    const LayerEffects after = *s.effectsOf("A");
    // An empty function marks a refused edit. The layer, the history and the values the open
    // editor shows must all be as before.
    if (!c.stored) {
      EXPECT_EQ(after, all);
      EXPECT_TRUE(s.undoNames().isEmpty());
      EXPECT_EQ(s.session.effects().effectEditTarget(), all);
      continue;
    }
    EXPECT_TRUE(c.stored(after));
    // One step per accepted edit, named after the kind and not after the parameter, so size and
    // opacity of a stroke share a name.
    EXPECT_EQ(s.undoNames(), QStringList{QStringLiteral("Edit ") + title(c.kind)});
  }
}

// The setters act through the open editor. Without one they do nothing, even though the active
// layer has the effect in question.
TEST(EffectCommandsTest, ParameterEditsNeedTheOpenEditorsEffect) {
  EffectsSession s(shadowOnly());
  // No editor open.
  s.session.effects().setShadowDistance(40);
  s.session.effects().setEffectColor(LayerEffectKind::shadow, 1, 0, 0);
  EXPECT_TRUE(s.undoNames().isEmpty());
  // The same value again, or the stroke's own setting while the layer has
  // no stroke: no step.
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, true);
  s.session.effects().setShadowDistance(20);
  s.session.effects().setStrokeSize(9);
  EXPECT_TRUE(s.undoNames().isEmpty());
  EXPECT_EQ(s.effectsOf("A"), shadowOnly());
}

// Setting the side the stroke already has is no change and records no step. The other side is
// stored and recorded as an ordinary edit.
TEST(EffectCommandsTest, StrokeInside) {
  LayerEffects e;
  e.stroke = StrokeEffect{std::nullopt, 4, 1, 1, 1, 1, false};
  EffectsSession s(e);
  s.session.effects().selectEffect(LayerEffectKind::stroke, s.a, true);
  s.session.effects().setStrokeInside(false);
  EXPECT_TRUE(s.undoNames().isEmpty());
  s.session.effects().setStrokeInside(true);
  EXPECT_EQ(s.undoNames(), QStringList{"Edit Stroke"});
  EXPECT_TRUE(s.effectsOf("A")->stroke->inside);
}

// Successive edits are not merged: distances 21 to 30 give ten steps with the same name. One
// cancel then goes back to 20, the value at opening, and not to the step before.
TEST(EffectCommandsTest, TenEditsThenCancel) {
  EffectsSession s(shadowOnly());
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, true);
  for (int i = 1; i <= 10; ++i)
    s.session.effects().setShadowDistance(20 + i);
  EXPECT_EQ(s.undoNames().size(), 10);
  EXPECT_EQ(s.undoNames().count("Edit Drop Shadow"), 10);
  s.session.effects().endEffectEdit(false);
  EXPECT_EQ(s.effectsOf("A"), shadowOnly());
  EXPECT_EQ(s.undoNames().last(), "Cancel Drop Shadow");
}

// The editor's layer can vanish while it is open. A is the first layer of the document, so
// removeFirst deletes it, and the target is then reported as an empty set instead of failing.
TEST(EffectCommandsTest, EffectEditTargetOfADeletedLayerIsEmpty) {
  EffectsSession s(shadowOnly());
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, true);
  EXPECT_EQ(s.session.effects().effectEditTarget(), shadowOnly());
  s.session.editDocument("Delete Layer", [](CanvasDocument& d) { d.layers.removeFirst(); });
  EXPECT_EQ(s.session.effects().effectEditTarget(), LayerEffects{});
}

TEST(EffectCommandsTest, ColourPicker) {
  // Builds the state of an open picker for the shadow's colour: a current colour in HSB and the
  // original one to return to.
  const auto picker = [](PickerHSB hsb, PaletteColor original) {
    auto state = std::make_shared<ColorPickerState>(
        ColorPickerTarget::effect(LayerEffectKind::shadow), original);
    state->setHsb(hsb);
    return state;
  };
  // A brightness of 0.5 is 127.5 out of 255 and rounds up to 128, so the stored channel is 128/255
  // and not 0.5.
  const PickerHSB halfGrey{0, 0, 0.5};
  EffectsSession s(shadowOnly());
  ColorPickerController& picking = s.session.colorPicking();
  s.session.effects().selectEffect(LayerEffectKind::shadow, s.a, true);

  // Live colour: rounded to 1/255.
  picking.setColorPicker(picker(halfGrey, {}));
  picking.applyPickerColorToEffect();
  EXPECT_EQ(s.effectsOf("A")->color(LayerEffectKind::shadow),
            (PaletteColor{128.0 / 255, 128.0 / 255, 128.0 / 255}));

  // Cancelled pick: the original colour.
  picking.setColorPicker(picker({0, 1, 1}, {0.3, 0.2, 0.1}));
  picking.finishColorPicker(false);
  EXPECT_FALSE(picking.colorPicker());
  EXPECT_EQ(s.effectsOf("A")->color(LayerEffectKind::shadow), (PaletteColor{0.3, 0.2, 0.1}));

  // OK of the editor applies an open pick first; no step of its own.
  picking.setColorPicker(picker({0, 1, 1}, {}));
  s.session.effects().endEffectEdit(true);
  EXPECT_FALSE(picking.colorPicker());
  EXPECT_EQ(s.effectsOf("A")->color(LayerEffectKind::shadow), (PaletteColor{1, 0, 0}));
  // One step each for the live colour, the cancelled pick and the pick taken over by OK.
  EXPECT_EQ(s.undoNames().size(), 3);
  EXPECT_EQ(s.undoNames().count("Edit Drop Shadow"), 3);
}

// Stores a complete set in one go, without an open editor, under the step name it is given. The
// set is validated as a whole, so a stroke of 501 also keeps the valid shadow beside it from being
// stored.
TEST(EffectCommandsTest, ApplyEditedEffects) {
  EffectsSession s;
  LayerEffects invalid = shadowOnly();
  invalid.stroke = StrokeEffect{std::nullopt, 501, 0, 0, 0, 1, false};
  s.session.effects().applyEditedEffects(invalid, std::nullopt, "Edit Stroke");
  // A layer named explicitly must exist and take effects. A folder or an unknown ID is refused,
  // with no fallback to the active layer.
  s.session.effects().applyEditedEffects(shadowOnly(), idOf("Folder"), "Edit Drop Shadow");
  s.session.effects().applyEditedEffects(shadowOnly(), idOf("Nobody"), "Edit Drop Shadow");
  EXPECT_TRUE(s.undoNames().isEmpty());

  s.session.effects().applyEditedEffects(shadowOnly(), std::nullopt,
                                         "Edit Drop Shadow"); // active layer
  EXPECT_EQ(s.effectsOf("A"), shadowOnly());
  // B is not the active layer; naming it is enough.
  s.session.effects().applyEditedEffects(shadowOnly(), s.b, "Edit Drop Shadow");
  EXPECT_EQ(s.effectsOf("B"), shadowOnly());
  // An empty set clears the effects, and the layer goes back to having none instead of keeping an
  // empty set.
  s.session.effects().applyEditedEffects(LayerEffects{}, s.b, "Remove Drop Shadow");
  EXPECT_EQ(s.effectsOf("B"), std::nullopt);
  EXPECT_EQ(s.undoNames(),
            (QStringList{"Edit Drop Shadow", "Edit Drop Shadow", "Remove Drop Shadow"}));
}
