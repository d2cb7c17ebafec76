/*
 * Checks how the selected layers, the active layer and the folded folders change together, and
 * what a change of selection does to work in progress. Each case sets up a LayerSession, calls the
 * selection controller and reads back selectedLayerIDs, activeLayerID and collapsedGroupIDs.
 * Selecting a layer unfolds the folders around it, and folding a folder over the active layer
 * moves the selection to that folder. An open transform is finished first, while a brush stroke or
 * a text draft blocks the change.
 */
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/effects/EffectsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"

#include "model/effects/LayerEffectKind.h"
#include "render/paint/BrushStroke.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/tools/TextDraft.h"

#include <QCoreApplication>

using namespace velmora;
using namespace velmora::test;

// Gives the ids the fixtures use for layers of these names. A name without a layer, such as "X",
// gives an id the document does not hold.
static QSet<QUuid> idSet(std::initializer_list<const char*> names) {
  QSet<QUuid> result;
  for (const char* name : names)
    result.insert(idOf(name));
  return result;
}

TEST(LayerSelectionCommandsTest, SelectLayers) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  s.session.layerSelection().selectLayers(idSet({"A", "B"}), idOf("B"));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A", "B"}));

  // X is in no layer, so it is dropped from the selection and cannot become active; the remaining
  // A takes its place.
  s.session.layerSelection().selectLayers(idSet({"A", "X"}), idOf("X"));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A"}));

  // Without a usable preferred layer the lowest selected one becomes active.
  s.session.layerSelection().selectLayers(idSet({"C", "B"}), std::nullopt);
  // B is below C in the document. The order in which the ids are given does not count, as a set
  // has none.
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));

  // An empty selection leaves no active layer, even though the preferred A exists.
  s.session.layerSelection().selectLayers({}, idOf("A"));
  EXPECT_FALSE(s.session.layerSelection().activeLayerID());
  EXPECT_TRUE(s.session.layerSelection().selectedLayerIDs().isEmpty());
}

// A lies in G and G in F. Both unfold, not just the direct parent, since A would still be hidden
// under a folded F. H is not around A and stays folded.
TEST(LayerSelectionCommandsTest, SelectingUnfoldsTheFoldersAround) {
  const QUuid f = idOf("F"), g = idOf("G"), h = idOf("H");
  LayerSession s({folderLayer("F"), folderLayer("G", f), pixelLayer("A", g), folderLayer("H")});
  s.session.layerSelection().setCollapsedGroupIDs({f, g, h});
  s.session.layerSelection().selectLayers(idSet({"A"}), std::nullopt);
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{h});
}

TEST(LayerSelectionCommandsTest, SelectionChangesFinishWorkInProgress) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  s.session.effects().setEffectSelection(LayerEffectSelection{idOf("A"), LayerEffectKind::stroke});
  s.session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  // A copy of A's transform moved by (10, 5). It is only pending in the edit until the selection
  // changes, and is then expected in the layer itself.
  LayerTransform moved = s.layer("A").transform;
  moved.origin += QPointF(10, 5);
  s.session.transform().setTransformEdit(transformOf("A", moved));

  // Moving to B drops the effect selection at once and commits the open transform of A as an undo
  // entry.
  s.session.layerSelection().selectLayers(idSet({"B"}), std::nullopt);
  EXPECT_FALSE(s.session.effects().effectSelection());
  EXPECT_FALSE(s.session.transform().transformEdit());
  EXPECT_EQ(s.layer("A").transform, moved);
  EXPECT_EQ(s.undoNames(), "Transform Layer");
  // The gradient is committed later, on the main thread.
  EXPECT_TRUE(s.session.gradient().gradientEdit());
  // Runs the commit that is waiting in the event queue; without this the gradient edit would still
  // be there.
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.session.gradient().gradientEdit());
}

TEST(LayerSelectionCommandsTest, NothingDuringABrushStroke) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  // Any stroke in progress will do. While it is set, both selectLayers and toggleLayerSelection
  // leave A as the only selected layer.
  s.session.paint().brushStroke = std::make_shared<BrushStroke>();
  s.session.layerSelection().selectLayers(idSet({"B"}), std::nullopt);
  s.session.layerSelection().toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A"}));
}

TEST(LayerSelectionCommandsTest, Toggle) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  s.select({"A"});
  // The last selected layer cannot be toggled off, so toggling never empties the selection.
  s.session.layerSelection().toggleLayerSelection(idOf("A"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A"}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));

  // A layer added by toggling becomes the active one.
  s.session.layerSelection().toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A", "B"}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));

  // Removing a layer that is not active leaves the active one, B, as it is.
  s.session.layerSelection().toggleLayerSelection(idOf("A"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"B"}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));

  // The first call adds C and makes it active, the second removes it. The active layer then has to
  // fall back to one still selected, here B.
  s.session.layerSelection().toggleLayerSelection(idOf("C"));
  s.session.layerSelection().toggleLayerSelection(idOf("C"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"B"}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));

  s.session.layerSelection().toggleLayerSelection(idOf("ghost"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"B"}));
}

// A text draft makes toggling do nothing, whereas an open transform is closed and the toggle goes
// ahead.
TEST(LayerSelectionCommandsTest, ToggleWorksWhileATransformIsOpen) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"A"});
  s.session.textDrafts().setTextDraft(TextDraft{});
  s.session.layerSelection().toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A"}));
  // The draft has to go before the second half, or it would block that toggle as well.
  s.session.textDrafts().setTextDraft(std::nullopt);

  s.session.transform().setTransformEdit(transformOf("A", s.layer("A").transform));
  s.session.layerSelection().toggleLayerSelection(idOf("B"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSet({"A", "B"}));
  EXPECT_FALSE(s.session.transform().transformEdit());
}

TEST(LayerSelectionCommandsTest, RevealActiveLayer) {
  const QUuid f = idOf("F"), g = idOf("G");
  // A malformed cycle between F and G still ends.
  LayerSession s({folderLayer("F", g), folderLayer("G", f), pixelLayer("A", g), folderLayer("H")});
  // Going up from A leads to G, F and then G again, so the walk has to stop at a folder it has
  // already met. F and G unfold; H is not on the way and stays folded.
  s.session.layerSelection().setCollapsedGroupIDs({f, g, idOf("H")});
  s.session.layerSelection().setActiveLayerID(idOf("A"));
  s.session.layerSelection().revealActiveLayer();
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{idOf("H")});
}

// The folder's own id is not part of the result. A layer that is no folder gives an empty set, and
// so does a session without a document.
TEST(LayerSelectionCommandsTest, Descendants) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f), pixelLayer("B")});
  EXPECT_EQ(s.session.layerSelection().layerIDsWithDescendants(f), idSet({"A"}));
  EXPECT_TRUE(s.session.layerSelection().layerIDsWithDescendants(idOf("B")).isEmpty());
  s.session.setDocument(std::nullopt);
  EXPECT_TRUE(s.session.layerSelection().layerIDsWithDescendants(f).isEmpty());
}

TEST(LayerSelectionCommandsTest, FoldingAFolder) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f), pixelLayer("B")});
  s.select({"A"});
  // Folding hides the active A, so the folder becomes the active and only selected layer in its
  // place.
  s.session.layerSelection().toggleGroupExpansion(f);
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f});
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), f);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{f});

  // Unfolding does not bring the earlier selection back; F stays active.
  s.session.layerSelection().toggleGroupExpansion(f);
  EXPECT_TRUE(s.session.layerSelection().collapsedGroupIDs().isEmpty());
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), f);

  // A layer outside the folder stays active; non-folders and a busy project are ignored.
  s.select({"B"});
  s.session.layerSelection().toggleGroupExpansion(f);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));
  s.session.layerSelection().toggleGroupExpansion(idOf("B"));
  s.session.layerSelection().toggleGroupExpansion(idOf("ghost"));
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f});
  // F is folded at this point, so a toggle that got through would unfold it; finding it still in
  // the set shows that the call was ignored.
  s.session.busyState().setProjectBusy(true);
  s.session.layerSelection().toggleGroupExpansion(f);
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f});
}

// The stroke blocks the change of selection but not the fold. A therefore stays active inside a
// folded folder, and code that reads the active layer cannot count on it having a row.
TEST(LayerSelectionCommandsTest, FoldingHappensEvenWhenActivationIsRefused) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f)});
  s.select({"A"});
  s.session.paint().brushStroke = std::make_shared<BrushStroke>();
  s.session.layerSelection().toggleGroupExpansion(f);
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f});
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));
}
