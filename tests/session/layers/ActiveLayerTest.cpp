/*
 * Checks what changing the active layer does to the rest of the editor state. Activation goes
 * through activateLayer, which clears the effect selection, may be refused by a running edit, and
 * otherwise commits an open transform, narrows the selection and unfolds the folders around the
 * layer. The tests use setActiveLayerID and the other setters to prepare a state directly, then
 * call activateLayer and read the controllers back. The last two tests cover what depends on the
 * active layer: its lookup by id after document edits, and the layer shown when the mask is viewed
 * alone.
 */
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"

#include "render/paint/BrushStroke.h"
#include "session/PixelFixtures.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/transform/WarpStroke.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Outer folder ⊃ inner folder ⊃ "Nested", and a top-level "Top" with a mask.
struct Tree {
  // The document holds the layers in the order outer, inner, nested, top, so "Top" has index 3.
  // The ids are kept apart from the layers, because the session works on its own document and a
  // test has to look a layer up there.
  EditorSession session;
  QUuid outer, inner, nested, top;

  Tree() {
    ImageLayer outerFolder = makeBlankLayer("Outer", 64, 48);
    outerFolder.isGroup = true;
    ImageLayer innerFolder = makeBlankLayer("Inner", 64, 48);
    innerFolder.isGroup = true;
    innerFolder.parentID = outerFolder.id;
    ImageLayer nestedLayer = makePixelLayer(eightBitAsset(8, 8, Qt::white), 0, 0);
    nestedLayer.name = "Nested";
    nestedLayer.parentID = innerFolder.id;
    ImageLayer topLayer = makePixelLayer(eightBitAsset(8, 8, Qt::white), 4, 4);
    topLayer.name = "Top";
    // The one mask in the tree; the test of the mask view needs a layer with a mask and one
    // without.
    topLayer.mask = LayerMask{eightBitAsset(8, 8, Qt::white), true, std::nullopt, true};
    outer = outerFolder.id;
    inner = innerFolder.id;
    nested = nestedLayer.id;
    top = topLayer.id;

    session.setDocument(documentOf({outerFolder, innerFolder, nestedLayer, topLayer}, 64, 48));
  }
};

} // namespace

TEST(ActiveLayerTest, ActivatingTheActiveLayerCollapsesTheSelectionAndUnfoldsItsFolders) {
  Tree t;
  EditorSession& session = t.session;
  // Names no layer in the tree, so it is no folder around "Nested" and has to stay in the
  // collapsed set.
  const QUuid unrelated = QUuid::createUuid();
  session.layerSelection().setActiveLayerID(t.nested);
  session.layerSelection().setSelectedLayerIDs({t.nested, t.top});
  session.layerSelection().setMaskSelected(true);
  session.effects().setEffectSelection(LayerEffectSelection{t.nested, LayerEffectKind::stroke});
  session.layerSelection().setCollapsedGroupIDs({t.outer, t.inner, unrelated});
  session.textDrafts().setTextDraft(TextDraft{});
  // An edit on the layer that is about to be activated again. Since the active layer does not
  // change, it has to stay open.
  session.transform().setTransformEdit(TransformEdit{.layerID = t.nested, .persistent = true});

  session.layerSelection().activateLayer(t.nested);
  EXPECT_FALSE(session.effects().effectSelection());
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{t.nested});
  // Both folders are gone from the set: unfolding climbs from "Nested" through the inner folder to
  // the outer one, not just to the direct parent.
  EXPECT_EQ(session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{unrelated});
  // The mask selection ends on a change of layer, not on a repeated activation.
  EXPECT_TRUE(session.layerSelection().isMaskSelected());
  EXPECT_TRUE(session.textDrafts().textDraft()) << "no commit for the same layer";
  EXPECT_TRUE(session.transform().transformEdit()) << "no commit for the same layer";
}

TEST(ActiveLayerTest, ActivatingAnotherLayerEndsTheMaskView) {
  Tree t;
  EditorSession& session = t.session;
  session.layerSelection().setActiveLayerID(t.top);
  session.layerSelection().setMaskSelected(true);
  session.layerSelection().setViewsMaskAlone(true);
  session.layerSelection().activateLayer(t.nested);
  EXPECT_EQ(session.layerSelection().activeLayerID(), t.nested);
  EXPECT_FALSE(session.layerSelection().isMaskSelected());
  EXPECT_FALSE(session.layerSelection().viewsMaskAlone());

  // Activating no layer is allowed and empties the selection as well.
  session.layerSelection().activateLayer(std::nullopt);
  EXPECT_FALSE(session.layerSelection().activeLayerID());
  EXPECT_TRUE(session.layerSelection().selectedLayerIDs().isEmpty());
}

TEST(ActiveLayerTest, RefusedActivationOnlyClearsTheEffectSelection) {
  struct Case {
    const char* name;
    // Puts the session into a state in which activation is refused.
    std::function<void(EditorSession&)> block;
  } cases[] = {
      {"brush stroke",
       [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }},
      {"warp stroke",
       [](EditorSession& s) { s.paint().warpStroke = std::make_shared<WarpStroke>(); }},
      {"levels",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that the edit started by one case does not block the next.
    Tree t;
    t.session.layerSelection().setActiveLayerID(t.top);
    t.session.effects().setEffectSelection(LayerEffectSelection{t.top, LayerEffectKind::stroke});
    t.session.layerSelection().setCollapsedGroupIDs({t.outer});
    c.block(t.session);
    t.session.layerSelection().activateLayer(t.nested);
    // Cleared although the activation is refused, so this happens ahead of the refusal, not as
    // part of the change of layer.
    EXPECT_FALSE(t.session.effects().effectSelection());
    EXPECT_EQ(t.session.layerSelection().activeLayerID(), t.top);
    // The outer folder encloses "Nested", so an accepted activation would have unfolded it.
    EXPECT_EQ(t.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{t.outer});
  }
}

TEST(ActiveLayerTest, ActivatingAnotherLayerCommitsTheOpenTransform) {
  Tree t;
  EditorSession& session = t.session;
  session.layerSelection().setActiveLayerID(t.top);
  LayerTransform moved = session.document()->layer(t.top)->transform;
  // Moves the draft away from the stored transform, so that the commit has a change to record.
  moved.origin += QPointF(10, 5);
  session.transform().setTransformEdit(
      TransformEdit{.layerID = t.top, .draft = moved, .persistent = true});

  session.layerSelection().activateLayer(t.nested);
  EXPECT_FALSE(session.transform().transformEdit());
  EXPECT_EQ(session.document()->layer(t.top)->transform, moved);
  // The transform is stored as a step on "Top", the layer it was opened for, before "Nested"
  // becomes active.
  EXPECT_EQ(session.history().undoName(), "Transform Layer");
  EXPECT_EQ(session.layerSelection().activeLayerID(), t.nested);
}

TEST(ActiveLayerTest, ActiveLayerFollowsItsIdThroughReordersAndDeletes) {
  Tree t;
  EditorSession& session = t.session;
  session.layerSelection().activateLayer(t.top);
  // Brings "Top" from index 3 to index 0. A lookup by position would now find a different layer.
  session.editDocument("Move Layer", [](CanvasDocument& d) { d.layers.move(3, 0); });
  ASSERT_TRUE(session.layerSelection().activeLayer());
  EXPECT_EQ(session.layerSelection().activeLayer()->id, t.top);

  session.editDocument("Delete Layer",
                       [&](CanvasDocument& d) { d.layers.removeAt(d.indexOfLayer(t.top)); });
  EXPECT_EQ(session.layerSelection().activeLayerID(), t.top) << "an id that names no layer is kept";
  // The id and the layer have to be told apart: after the delete the id is still set, but looking
  // it up gives nothing. Code that needs the layer must test activeLayer, not activeLayerID.
  EXPECT_FALSE(session.layerSelection().activeLayer());
  EXPECT_FALSE(session.gifTimelines().activeAnimatedLayerID());
  // With an id that names no layer, the frame list comes back empty instead of failing.
  EXPECT_TRUE(session.gifTimelines().activeGIFFrames().empty());
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{t.top});
}

TEST(ActiveLayerTest, MaskAloneImage) {
  Tree t;
  EditorSession& session = t.session;
  session.layerSelection().setActiveLayerID(t.top);
  session.layerSelection().setViewsMaskAlone(true);
  EXPECT_FALSE(session.pixelCommit().maskAloneImage()) << "the mask is not selected";
  session.layerSelection().setMaskSelected(true);
  // Set again after the mask is selected, so that both conditions hold here whatever the first
  // call left behind.
  session.layerSelection().setViewsMaskAlone(true);
  const std::optional<ImageLayer> shown = session.pixelCommit().maskAloneImage();
  ASSERT_TRUE(shown);
  // The result is the whole layer, not just the picture of its mask.
  EXPECT_EQ(*shown, *session.document()->layer(t.top));

  session.layerSelection().setActiveLayerID(t.nested); // no mask
  session.layerSelection().setMaskSelected(true);
  session.layerSelection().setViewsMaskAlone(true);
  // Both flags are requested as before, but the layer has no mask to show.
  EXPECT_FALSE(session.pixelCommit().maskAloneImage());
}
