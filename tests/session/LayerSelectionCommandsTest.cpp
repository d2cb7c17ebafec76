/*
 * Exercises the session's layer selection commands on small named layer trees: selecting,
 * toggling, revealing the active layer and folding folders. Selection, active layer and collapsed
 * folders are tied together, so the tests check how a change to one moves the others. They also
 * cover work in progress, which a selection change may finish first or which may block the change.
 * Layers are found by IDs derived from their names, so a name absent from the tree stands for an
 * unknown layer.
 */
#include "LayerSessionFixture.h"

#include "model/LayerEffectKind.h"
#include "session/BrushStroke.h"
#include "session/GradientEdit.h"
#include "session/TextDraft.h"

#include <QCoreApplication>

using namespace velmora;
using namespace velmora::test;

static QSet<QUuid> idSet(std::initializer_list<const char*> names) {
  QSet<QUuid> result;
  for (const char* name : names)
    result.insert(idOf(name));
  return result;
}

TEST(LayerSelectionCommandsTest, SelectLayers) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  s.session.selectLayers(idSet({"A", "B"}), idOf("B"));
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A", "B"}));

  // X is not in the document, so it is dropped from the selection and cannot become active; A
  // takes over as the one layer left.
  s.session.selectLayers(idSet({"A", "X"}), idOf("X"));
  EXPECT_EQ(s.session.activeLayerID(), idOf("A"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A"}));

  // Without a usable preferred layer the lowest selected one becomes active.
  s.session.selectLayers(idSet({"C", "B"}), std::nullopt);
  // The set has no order of its own, so the layer list decides: B comes before C there.
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));

  // An empty selection wins over the preferred layer: A exists but is not selected, so nothing
  // stays active.
  s.session.selectLayers({}, idOf("A"));
  EXPECT_FALSE(s.session.activeLayerID());
  EXPECT_TRUE(s.session.selectedLayerIDs().isEmpty());
}

TEST(LayerSelectionCommandsTest, SelectingUnfoldsTheFoldersAround) {
  const QUuid f = idOf("F"), g = idOf("G"), h = idOf("H");
  LayerSession s({folderLayer("F"), folderLayer("G", f), pixelLayer("A", g), folderLayer("H")});
  s.session.setCollapsedGroupIDs({f, g, h});
  s.session.selectLayers(idSet({"A"}), std::nullopt);
  // A sits in G, which sits in F, so both open; H does not contain A and stays folded.
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{h});
}

TEST(LayerSelectionCommandsTest, SelectionChangesFinishWorkInProgress) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  s.session.setEffectSelection(LayerEffectSelection{idOf("A"), LayerEffectKind::stroke});
  s.session.setTextDraft(TextDraft{});
  s.session.setGradientEdit(std::make_shared<GradientEdit>());
  LayerTransform moved = s.layer("A").transform;
  moved.origin += QPointF(10, 5);
  // The draft differs from the layer's transform by (10, 5), so finishing it changes the document
  // and leaves the undo step checked below.
  s.session.setTransformEdit(transformOf("A", moved));

  s.session.selectLayers(idSet({"B"}), std::nullopt);
  EXPECT_FALSE(s.session.effectSelection());
  EXPECT_FALSE(s.session.textDraft());
  EXPECT_FALSE(s.session.transformEdit());
  EXPECT_EQ(s.layer("A").transform, moved);
  EXPECT_EQ(s.undoNames(), "Transform Layer");
  // The gradient is committed later, on the main thread.
  EXPECT_TRUE(s.session.gradientEdit());
  // The commit waits in the event queue, so the edit is still set until events are processed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.session.gradientEdit());
}

TEST(LayerSelectionCommandsTest, NothingDuringABrushStroke) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  s.session.brushStroke = std::make_shared<BrushStroke>();
  s.session.selectLayers(idSet({"B"}), std::nullopt);
  s.session.toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A"}));
}

TEST(LayerSelectionCommandsTest, Toggle) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  s.select({"A"});
  // Toggling off the sole selected layer is ignored, so a toggle here never empties the selection.
  s.session.toggleLayerSelection(idOf("A"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A"}));
  EXPECT_EQ(s.session.activeLayerID(), idOf("A"));

  s.session.toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A", "B"}));
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));

  // A is selected but not active, so removing it leaves B active.
  s.session.toggleLayerSelection(idOf("A"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"B"}));
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));

  // The first toggle adds C and makes it active; the second removes it, and the active layer falls
  // back to B, which is still selected.
  s.session.toggleLayerSelection(idOf("C"));
  s.session.toggleLayerSelection(idOf("C"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"B"}));
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));

  s.session.toggleLayerSelection(idOf("ghost"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"B"}));
}

TEST(LayerSelectionCommandsTest, ToggleWorksWhileATransformIsOpen) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  // An open text draft blocks the toggle, unlike selectLayers, which ends the draft and goes on.
  // It has to be cleared before the transform case can be tried.
  s.session.setTextDraft(TextDraft{});
  s.session.toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A"}));
  s.session.setTextDraft(std::nullopt);

  s.session.setTransformEdit(transformOf("A", s.layer("A").transform));
  s.session.toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.selectedLayerIDs(), idSet({"A", "B"}));
  EXPECT_FALSE(s.session.transformEdit());
}

TEST(LayerSelectionCommandsTest, RevealActiveLayer) {
  const QUuid f = idOf("F"), g = idOf("G");
  // A malformed cycle between F and G still ends.
  LayerSession s({folderLayer("F", g), folderLayer("G", f), pixelLayer("A", g), folderLayer("H")});
  // The walk up from A goes to G, F and then G again, so it has to stop at a folder already seen.
  // Both are unfolded on the way, and H is left alone.
  s.session.setCollapsedGroupIDs({f, g, idOf("H")});
  s.session.setActiveLayerID(idOf("A"));
  s.session.revealActiveLayer();
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{idOf("H")});
}

TEST(LayerSelectionCommandsTest, Descendants) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f), pixelLayer("B")});
  // The result leaves out the folder itself. A layer without children, or a session without a
  // document, gives an empty set.
  EXPECT_EQ(s.session.layerIDsWithDescendants(f), idSet({"A"}));
  EXPECT_TRUE(s.session.layerIDsWithDescendants(idOf("B")).isEmpty());
  s.session.setDocument(std::nullopt);
  EXPECT_TRUE(s.session.layerIDsWithDescendants(f).isEmpty());
}

TEST(LayerSelectionCommandsTest, FoldingAFolder) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f), pixelLayer("B")});
  s.select({"A"});
  // Folding F would hide the active layer A, so F becomes active and replaces the selection.
  s.session.toggleGroupExpansion(f);
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{f});
  EXPECT_EQ(s.session.activeLayerID(), f);
  EXPECT_EQ(s.session.selectedLayerIDs(), QSet<QUuid>{f});

  // Unfolding does not bring back the earlier selection: F stays active rather than A.
  s.session.toggleGroupExpansion(f);
  EXPECT_TRUE(s.session.collapsedGroupIDs().isEmpty());
  EXPECT_EQ(s.session.activeLayerID(), f);

  // A layer outside the folder stays active; non-folders and a busy project are ignored.
  s.select({"B"});
  s.session.toggleGroupExpansion(f);
  EXPECT_EQ(s.session.activeLayerID(), idOf("B"));
  s.session.toggleGroupExpansion(idOf("B"));
  s.session.toggleGroupExpansion(idOf("ghost"));
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{f});
  // F is folded at this point, so an accepted toggle would empty the set; finding F still in it
  // shows the call was ignored.
  s.session.isProjectBusy = true;
  s.session.toggleGroupExpansion(f);
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{f});
}

TEST(LayerSelectionCommandsTest, FoldingHappensEvenWhenActivationIsRefused) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f)});
  s.select({"A"});
  // The stroke keeps A active, yet the fold goes through. The active layer can therefore lie
  // inside a folded folder, and code must not assume it is visible in the list.
  s.session.brushStroke = std::make_shared<BrushStroke>();
  s.session.toggleGroupExpansion(f);
  EXPECT_EQ(s.session.collapsedGroupIDs(), QSet<QUuid>{f});
  EXPECT_EQ(s.session.activeLayerID(), idOf("A"));
}
