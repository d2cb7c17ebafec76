/*
 * Exercises what activating a layer does to the rest of a session: the selection, the mask view,
 * collapsed folders, an open transform and a text draft. Tests build a fresh Tree, bring the
 * session into some state through its setters, then call activateLayer or edit the document and
 * read the state back. The order of the setup matters: setActiveLayerID reduces the selection to
 * that one layer and a switch to another layer deselects the mask, so the active layer is set
 * before either of them.
 */
#include "session/EditorSession.h"

#include "PixelFixtures.h"
#include "session/BrushStroke.h"
#include "session/LevelsEdit.h"
#include "session/WarpStroke.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Outer folder ⊃ inner folder ⊃ "Nested", and a top-level "Top" with a mask.
struct Tree {
  EditorSession session;
  QUuid outer, inner, nested, top;

  // Folders are linked by parentID alone, so each parent's id has to exist before its child is
  // linked. The four ids are copied out because the document is given layer values, and tests find
  // them again by id.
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
    topLayer.mask = LayerMask{eightBitAsset(8, 8, Qt::white), true, std::nullopt, true};
    outer = outerFolder.id;
    inner = innerFolder.id;
    nested = nestedLayer.id;
    top = topLayer.id;

    // The list order fixes the indices: Outer 0, Inner 1, Nested 2, Top 3. The reorder test relies
    // on Top being at 3.
    session.setDocument(documentOf({outerFolder, innerFolder, nestedLayer, topLayer}, 64, 48));
  }
};

} // namespace

TEST(ActiveLayerTest, ActivatingTheActiveLayerCollapsesTheSelectionAndUnfoldsItsFolders) {
  Tree t;
  EditorSession& session = t.session;
  const QUuid unrelated = QUuid::createUuid();
  session.setActiveLayerID(t.nested);
  session.setSelectedLayerIDs({t.nested, t.top});
  session.setMaskSelected(true);
  session.setEffectSelection(LayerEffectSelection{t.nested, LayerEffectKind::stroke});
  // The unrelated id belongs to no folder of the tree; it shows that activation takes out just the
  // folders around the layer and doesn't clear the set.
  session.setCollapsedGroupIDs({t.outer, t.inner, unrelated});
  session.setTextDraft(TextDraft{});
  session.setTransformEdit(TransformEdit{.layerID = t.nested, .persistent = true});

  session.activateLayer(t.nested);
  EXPECT_FALSE(session.effectSelection());
  EXPECT_EQ(session.selectedLayerIDs(), QSet<QUuid>{t.nested});
  EXPECT_EQ(session.collapsedGroupIDs(), QSet<QUuid>{unrelated});
  EXPECT_TRUE(session.isMaskSelected());
  EXPECT_TRUE(session.textDraft()) << "no commit for the same layer";
  EXPECT_TRUE(session.transformEdit()) << "no commit for the same layer";
}

TEST(ActiveLayerTest, ActivatingAnotherLayerEndsTheMaskView) {
  Tree t;
  EditorSession& session = t.session;
  session.setActiveLayerID(t.top);
  session.setMaskSelected(true);
  session.setViewsMaskAlone(true);
  session.activateLayer(t.nested);
  EXPECT_EQ(session.activeLayerID(), t.nested);
  EXPECT_FALSE(session.isMaskSelected());
  EXPECT_FALSE(session.viewsMaskAlone());

  // Activating no layer is accepted too, and it empties the selection instead of leaving Nested
  // selected.
  session.activateLayer(std::nullopt);
  EXPECT_FALSE(session.activeLayerID());
  EXPECT_TRUE(session.selectedLayerIDs().isEmpty());
}

TEST(ActiveLayerTest, RefusedActivationOnlyClearsTheEffectSelection) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> block;
  } cases[] = {
      {"brush stroke", [](EditorSession& s) { s.brushStroke = std::make_shared<BrushStroke>(); }},
      {"warp stroke", [](EditorSession& s) { s.warpStroke = std::make_shared<WarpStroke>(); }},
      {"levels", [](EditorSession& s) { s.setLevels(std::make_shared<LevelsEdit>()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.session.setActiveLayerID(t.top);
    t.session.setEffectSelection(LayerEffectSelection{t.top, LayerEffectKind::stroke});
    // Nested lies inside Outer, so an activation that went through would take Outer out of this
    // set. Finding it still there proves the refusal came before any unfolding.
    t.session.setCollapsedGroupIDs({t.outer});
    c.block(t.session);
    t.session.activateLayer(t.nested);
    EXPECT_FALSE(t.session.effectSelection());
    EXPECT_EQ(t.session.activeLayerID(), t.top);
    EXPECT_EQ(t.session.collapsedGroupIDs(), QSet<QUuid>{t.outer});
  }
}

TEST(ActiveLayerTest, ActivatingAnotherLayerCommitsTheOpenTransform) {
  Tree t;
  EditorSession& session = t.session;
  session.setActiveLayerID(t.top);
  LayerTransform moved = session.document()->layer(t.top)->transform;
  // The shift makes the draft differ from the stored transform, so the comparison below can tell a
  // committed draft from a discarded one.
  moved.origin += QPointF(10, 5);
  session.setTransformEdit(TransformEdit{.layerID = t.top, .draft = moved, .persistent = true});

  session.activateLayer(t.nested);
  EXPECT_FALSE(session.transformEdit());
  EXPECT_EQ(session.document()->layer(t.top)->transform, moved);
  EXPECT_EQ(session.history().undoName(), "Transform Layer");
  EXPECT_EQ(session.activeLayerID(), t.nested);
}

TEST(ActiveLayerTest, ActiveLayerFollowsItsIdThroughReordersAndDeletes) {
  Tree t;
  EditorSession& session = t.session;
  session.activateLayer(t.top);
  // Top goes from the last index to the first. The active layer is found by id, so the lookup
  // still lands on it.
  session.editDocument("Move Layer", [](CanvasDocument& d) { d.layers.move(3, 0); });
  ASSERT_TRUE(session.activeLayer());
  EXPECT_EQ(session.activeLayer()->id, t.top);

  session.editDocument("Delete Layer",
                       [&](CanvasDocument& d) { d.layers.removeAt(d.indexOfLayer(t.top)); });
  EXPECT_EQ(session.activeLayerID(), t.top) << "an id that names no layer is kept";
  EXPECT_FALSE(session.activeLayer());
  // Queries that look the id up in the document come back empty for a deleted layer, while the
  // stored id and the selection are left as they were. Callers must therefore check activeLayer()
  // and not just activeLayerID().
  EXPECT_FALSE(session.activeAnimatedLayerID());
  EXPECT_TRUE(session.activeGIFFrames().empty());
  EXPECT_EQ(session.selectedLayerIDs(), QSet<QUuid>{t.top});
}

TEST(ActiveLayerTest, MaskAloneImage) {
  Tree t;
  EditorSession& session = t.session;
  session.setActiveLayerID(t.top);
  session.setViewsMaskAlone(true);
  EXPECT_FALSE(session.maskAloneImage()) << "the mask is not selected";
  session.setMaskSelected(true);
  session.setViewsMaskAlone(true);
  const std::optional<ImageLayer> shown = session.maskAloneImage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, *session.document()->layer(t.top));

  // Switching layers drops the mask selection and its view, so both are set again; the missing
  // mask is then the one reason left for an empty result.
  session.setActiveLayerID(t.nested); // no mask
  session.setMaskSelected(true);
  session.setViewsMaskAlone(true);
  EXPECT_FALSE(session.maskAloneImage());
}
