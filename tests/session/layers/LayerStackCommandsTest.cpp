/*
 * Checks the commands that group, ungroup and move layers: each test builds a LayerSession from a
 * short layer list, runs commands, then compares names, parents, selection and undo names. The
 * list runs from the bottom layer up, and parentID, not position, says which folder holds a layer.
 * Commands work on the current selection or on ids passed in, so a test selects before it calls.
 * Collapsed folder ids are kept by the layer selection rather than the document, so they are
 * asserted separately.
 */
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"

#include "session/tools/TextDraft.h"

using namespace velmora;
using namespace velmora::test;

// The new folder takes the place of the topmost selected layer. B stood last, so the folder and
// its members A and B end the list, while C and D drop below it.
TEST(LayerStackCommandsTest, GroupMakesTheFolderActiveAndIsOneStep) {
  LayerSession s({pixelLayer("X"), pixelLayer("Y"), pixelLayer("A"), pixelLayer("C"),
                  pixelLayer("D"), pixelLayer("B")});
  const LayerList before = s.layers();
  s.select({"A", "B"});
  s.session.layerStack().groupLayers();
  EXPECT_EQ(s.undoNames(), "Group Layers");
  EXPECT_EQ(namesOf(s.layers()), "X Y C D Folder 1 A B");
  // X, Y, C and D stay below the folder, so it stands at index 4. The command makes its id, which
  // therefore has to be read back from the list.
  const QUuid folder = s.layers()[4].id;
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), folder);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{folder});
  EXPECT_EQ(s.layer("A").parentID, folder);
  s.undo();
  EXPECT_EQ(s.layers(), before);
}

TEST(LayerStackCommandsTest, GroupInsideACollapsedFolderUnfoldsIt) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f), pixelLayer("B", f), folderLayer("G")});
  // G is collapsed too, as a control: only F, which receives the new folder, may unfold.
  s.session.layerSelection().setCollapsedGroupIDs({f, idOf("G")});
  s.select({"A", "B"});
  s.session.layerStack().groupLayers();
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{idOf("G")});
  // The new folder is now the active layer, so its parentID shows whether it was made inside F or
  // at the top level.
  EXPECT_EQ(s.session.document()->layer(*s.session.layerSelection().activeLayerID())->parentID, f);
}

TEST(LayerStackCommandsTest, RefusedCommandsChangeNothing) {
  const QUuid f = idOf("F");
  const LayerList layers{pixelLayer("A"), folderLayer("F"), pixelLayer("B", f)};
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> block;
  } cases[] = {
      {"open transform",
       [](EditorSession& s) {
         s.transform().setTransformEdit(transformOf("A", placement(0, 0, 9, 9)));
       }},
      {"text draft", [](EditorSession& s) { s.textDrafts().setTextDraft(TextDraft{}); }},
      {"busy project", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"no document", [](EditorSession& s) { s.setDocument(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(layers);
    // With F selected and holding B, grouping and ungrouping would both have something to do, so
    // an unchanged document means a refusal.
    s.select({"F"});
    s.session.layerSelection().setCollapsedGroupIDs({f});
    c.block(s.session);
    // Copied after the block has run, because the "no document" case changes the document itself.
    // The later comparison then covers the commands alone.
    const auto document = s.session.document();
    s.session.layerStack().groupLayers();
    s.session.layerStack().ungroupLayers();
    EXPECT_FALSE(s.session.layerStack().canUngroupLayers());
    EXPECT_FALSE(s.session.layerStack().canMoveLayer(idOf("A"), f));
    EXPECT_FALSE(s.session.layerStack().moveLayer(idOf("A"), f, std::nullopt, false));
    // moveOutOfFolder needs an active layer that lies in a folder. B does, so only the blocking
    // state can stop it.
    s.session.layerSelection().setActiveLayerID(idOf("B"));
    s.session.layerStack().moveOutOfFolder();
    EXPECT_EQ(s.session.document(), document);
    EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f});
    EXPECT_TRUE(s.session.history().past().isEmpty());
  }
}

TEST(LayerStackCommandsTest, GroupRefusesDeepNesting) {
  LayerList layers;
  std::optional<QUuid> parent;
  // Each folder becomes the parent of the next, F0 down to F63, so A and B sit inside 64 folders
  // and grouping them would add a 65th level.
  for (int i = 0; i < 64; ++i) {
    const std::string name = "F" + std::to_string(i);
    layers.append(folderLayer(name.c_str(), parent));
    parent = layers.last().id;
  }
  layers.append(pixelLayer("A", parent));
  layers.append(pixelLayer("B", parent));
  LayerSession s(layers);
  s.select({"A", "B"});
  s.session.layerStack().groupLayers();
  EXPECT_EQ(s.layers(), layers);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), (QSet<QUuid>{idOf("A"), idOf("B")}));
  EXPECT_TRUE(s.session.history().past().isEmpty());
}

// Ungrouping F frees only its direct children. G and L take its place and lose their parent, while
// C stays in G and is listed after them. The freed layers become the selection, with G, the first
// of them, active.
TEST(LayerStackCommandsTest, Ungroup) {
  const QUuid f = idOf("F"), g = idOf("G");
  LayerSession s({pixelLayer("X"), folderLayer("F"), folderLayer("G", f), pixelLayer("C", g),
                  pixelLayer("L", f)});
  s.session.layerSelection().setCollapsedGroupIDs({f, g});
  s.select({"F"});
  EXPECT_TRUE(s.session.layerStack().canUngroupLayers());
  s.session.layerStack().ungroupLayers();
  EXPECT_EQ(s.undoNames(), "Ungroup Layers");
  EXPECT_EQ(namesOf(s.layers()), "X G L C");
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), (QSet<QUuid>{g, idOf("L")}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), g);
  EXPECT_EQ(s.layer("C").parentID, g);
  EXPECT_FALSE(s.layer("L").parentID);
  // F's id leaves the collapsed set together with the folder; G survives and stays collapsed.
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{g});

  s.select({"X"});
  EXPECT_FALSE(s.session.layerStack().canUngroupLayers());
}

// An empty folder frees no children to select, and the command does not fall back to X.
TEST(LayerStackCommandsTest, UngroupingAnEmptyFolderClearsTheSelection) {
  LayerSession s({pixelLayer("X"), folderLayer("F")});
  s.select({"F"});
  s.session.layerStack().ungroupLayers();
  EXPECT_EQ(namesOf(s.layers()), "X");
  EXPECT_FALSE(s.session.layerSelection().activeLayerID());
  EXPECT_TRUE(s.session.layerSelection().selectedLayerIDs().isEmpty());
}

TEST(LayerStackCommandsTest, UngroupClosesAnOpacityDragFirst) {
  LayerSession s({folderLayer("F"), pixelLayer("A", idOf("F"))});
  s.select({"F"});
  // No call ends this edit. The ungroup has to close it first, so the opacity change becomes a
  // step of its own below the ungroup step.
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.layerStack().ungroupLayers();
  EXPECT_EQ(s.undoNames(), "Layer Opacity, Ungroup Layers");
}

TEST(LayerStackCommandsTest, Move) {
  const QUuid f = idOf("F");
  LayerSession s({pixelLayer("A"), folderLayer("F"), pixelLayer("B", f), pixelLayer("C")});
  s.session.layerSelection().setCollapsedGroupIDs({f});
  s.select({"B"});
  EXPECT_TRUE(s.session.layerStack().canMoveLayer(idOf("C"), f));
  // A folder cannot go into itself, A is no folder, and an unknown id is refused. F may move to
  // the top level although it is there already, since such a move can still change its order.
  EXPECT_FALSE(s.session.layerStack().canMoveLayer(idOf("F"), f));
  EXPECT_FALSE(s.session.layerStack().canMoveLayer(idOf("F"), idOf("A")));
  EXPECT_FALSE(s.session.layerStack().canMoveLayer(idOf("ghost"), std::nullopt));
  EXPECT_TRUE(s.session.layerStack().canMoveLayer(idOf("F"), std::nullopt));

  // B lies inside F, so it cannot be the neighbour for a place at the top level. The refusal
  // leaves no undo step.
  EXPECT_FALSE(s.session.layerStack().moveLayer(idOf("C"), std::nullopt, idOf("B"), false));
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // With no neighbour given, true sends the layer to the very start of the list. C thus lands
  // before its own folder F and still belongs to it through parentID. The move also selects C and
  // unfolds F.
  EXPECT_TRUE(s.session.layerStack().moveLayer(idOf("C"), f, std::nullopt, true));
  EXPECT_EQ(s.undoNames(), "Move Layer");
  EXPECT_EQ(namesOf(s.layers()), "C A F B");
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("C"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{idOf("C")});
  EXPECT_TRUE(s.session.layerSelection().collapsedGroupIDs().isEmpty());

  EXPECT_TRUE(s.session.layerStack().moveLayer(idOf("A"), std::nullopt, std::nullopt, true));
  EXPECT_EQ(namesOf(s.layers()), "A C F B");
}

// The layer rises by one level only: L goes from P to P's parent Q, not to the top level, and
// keeps its place above P.
TEST(LayerStackCommandsTest, MoveOutOfFolder) {
  const QUuid p = idOf("P"), q = idOf("Q");
  LayerSession s({folderLayer("Q"), folderLayer("P", q), pixelLayer("L", p), pixelLayer("M", q),
                  pixelLayer("T")});
  s.select({"L"});
  s.session.layerStack().moveOutOfFolder();
  EXPECT_EQ(namesOf(s.layers()), "Q P L M T");
  EXPECT_EQ(s.layer("L").parentID, q);
  EXPECT_EQ(s.undoNames(), "Move Layer");

  // T has no folder to leave, so the history still holds just the step made for L.
  s.select({"T"});
  s.session.layerStack().moveOutOfFolder();
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(LayerStackCommandsTest, MovesInsideAnEnclosingStepUndoTogether) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A"), pixelLayer("B")});
  const LayerList before = s.layers();
  // The open edit collects both moves under its own name. Without it each move would be recorded
  // as its own "Move Layer" step.
  s.session.beginEdit("Move Layers");
  EXPECT_TRUE(s.session.layerStack().moveLayer(idOf("A"), f, std::nullopt, false));
  EXPECT_TRUE(s.session.layerStack().moveLayer(idOf("B"), f, std::nullopt, false));
  s.session.endEdit();
  EXPECT_EQ(s.undoNames(), "Move Layers");
  s.undo();
  EXPECT_EQ(s.layers(), before);
}
