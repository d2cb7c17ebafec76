/*
 * Exercises the commands that add, rename, delete, show, hide and reorder layers, each run on a
 * small in-memory session and judged by the resulting layer list, the active layer and the undo
 * names. Deleting a layer that masks another goes through a question, so those tests replace the
 * session's askUser callback and choose the button themselves. Further tests check how commands
 * behave while another edit is open, while the session is busy, and when the document has no room
 * left in its manifest. Refusals of that last kind are read from the paint controller's
 * brushError.
 */
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectManifest.h"
#include "project/ProjectImageCoding.h"
#include "project/ProjectStore.h"
#include "session/LayerSessionFixture.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Records every alert the session asks and answers it with a scripted button.
struct ScriptedAlerts {
  std::vector<UserAlert> asked;
  // Defaults to the index of Cancel, so a test that forgets to choose a button deletes nothing.
  int answer = 1;

  void install(EditorSession& session) {
    // The callback captures this, so the object must stay alive and at the same address for as
    // long as the session may ask. The reply is given before askUser returns, which means a delete
    // command has already acted on the answer when it comes back, apart from a bake that is still
    // running.
    session.askUser = [this](const UserAlert& alert, const UserAlertAnswer& reply) {
      asked.push_back(alert);
      reply(answer);
    };
  }
};

// Positions in the alert's button list, which the test of the question checks in this same order:
// Bake and Delete, Cancel, Remove Links and Delete.
constexpr int bakeButton = 0, cancelButton = 1, removeLinksButton = 2;

LayerCommandsController& commands(LayerSession& s) {
  return s.session.layerCommands();
}

/// Runs the event loop until the session is no longer busy.
void waitUntilIdle(EditorSession& session) {
  // The bake finishes through the event loop, so a plain loop on the flag would never see it
  // cleared.
  waitUntil([&] { return !session.busyState().isProjectBusy(); });
}

/// The alpha of row `y` of an 8-bit or 16-bit image, in 8 bits.
std::string alphaRow(const QImage& image, int y) {
  // Converting first gives both depths the same layout of four bytes a pixel with alpha last, so
  // the alpha of pixel x is byte 4 * x + 3. A row of two opaque and two clear pixels reads "255
  // 255 0 0".
  const QImage eight = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  std::string text;
  for (int x = 0; x < eight.width(); ++x)
    text += (x ? " " : "") + std::to_string(eight.constScanLine(y)[4 * x + 3]);
  return text;
}

} // namespace

// ---- New Blank Layer ----

TEST(LayerCommandsTest, BlankLayerTakesTheSmallestFreeNumber) {
  // The number is the first gap, not the count plus one: with 1 and 3 taken the answer is 2.
  // Folder names and names at any depth block a number too, hence Layer 3 in the last case.
  const QUuid f = idOf("F");
  struct Case {
    const char* name;
    LayerList layers;
    const char* expected;
  } cases[] = {
      {"empty document", {}, "Layer 1"},
      {"1 and 3 taken", {pixelLayer("Layer 1"), pixelLayer("Layer 3")}, "Layer 2"},
      {"names inside folders and of folders count",
       {folderLayer("Layer 1"), folderLayer("F"), pixelLayer("Layer 2", f)},
       "Layer 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(c.layers);
    commands(s).addBlankLayer();
    ASSERT_EQ(s.layers().size(), c.layers.size() + 1);
    // The new layer is found through the selection, which also proves that the command made it
    // active.
    const ImageLayer* added = s.session.layerSelection().activeLayer();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, c.expected);
    EXPECT_EQ(s.undoNames(), "New Blank Layer");
  }
}

TEST(LayerCommandsTest, BlankLayerFieldsAndPlaceWithoutActiveLayer) {
  // With nothing active the layer goes to the end of the list, at the top level. It has no asset
  // yet, but its transform already covers the whole 640 × 480 document.
  LayerSession s({pixelLayer("A"), pixelLayer("B")}, 640, 480);
  commands(s).addBlankLayer();
  const LayerList layers = s.layers();
  const ImageLayer& added = layers.last();
  EXPECT_EQ(namesOf(layers), "A B Layer 1");
  EXPECT_FALSE(added.parentID);
  EXPECT_FALSE(added.asset);
  EXPECT_FALSE(added.isGroup);
  EXPECT_TRUE(added.isVisible);
  EXPECT_EQ(added.opacity, 1);
  EXPECT_EQ(added.blendMode, LayerBlendMode::normal);
  EXPECT_EQ(added.transform, placement(0, 0, 640, 480));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), added.id);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{added.id});
}

TEST(LayerCommandsTest, BlankLayerGoesAboveTheActiveLayerOrInsideTheActiveFolder) {
  // Later entries in the list lie above earlier ones. An active layer gets the new one directly
  // after its own entry and shares its parent; an active folder gets it after its last descendant,
  // as its child.
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList tree{pixelLayer("X"),     folderLayer("F"),   pixelLayer("A", f),
                       folderLayer("G", f), pixelLayer("C", g), pixelLayer("Y")};
  // F and G give the same order, since G's contents end where F's do. Only the expected parent
  // tells the two cases apart.
  struct Case {
    const char* active;
    const char* expectedOrder;
    std::optional<QUuid> parent;
  } cases[] = {
      {"A", "X F A Layer 1 G C Y", f},
      {"F", "X F A G C Layer 1 Y", f},
      {"G", "X F A G C Layer 1 Y", g},
      {"Y", "X F A G C Y Layer 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    LayerSession s(tree);
    // Both folders start collapsed so that the check below can see which of them the command
    // opens.
    s.session.layerSelection().setCollapsedGroupIDs({f, g});
    s.select({c.active});
    commands(s).addBlankLayer();
    EXPECT_EQ(namesOf(s.layers()), c.expectedOrder);
    const ImageLayer* added = s.session.layerSelection().activeLayer();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parentID, c.parent);
    // The folder that receives the layer is opened, so the new layer can be seen; the other one
    // keeps its state. At the top level neither changes.
    QSet<QUuid> stillCollapsed{f, g};
    if (c.parent)
      stillCollapsed.remove(*c.parent);
    EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), stillCollapsed);
  }
}

TEST(LayerCommandsTest, UndoingABlankLayerRestoresDocumentAndActiveLayerButNotTheFolding) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("A", f)});
  s.session.layerSelection().setCollapsedGroupIDs({f});
  s.select({"F"});
  const LayerList before = s.layers();
  // This opens F, because the new layer goes inside it. Folding is not part of the undo step, so F
  // is still open after the undo while F is active again.
  commands(s).addBlankLayer();
  s.undo();
  EXPECT_EQ(s.layers(), before);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), f);
  EXPECT_TRUE(s.session.layerSelection().collapsedGroupIDs().isEmpty());
}

// ---- Rename ----

TEST(LayerCommandsTest, RenameTrimsAndSkipsEmptyNames) {
  LayerSession s({pixelLayer("A")});
  // A name of nothing but whitespace is ignored, not stored as an empty name.
  commands(s).renameLayer(idOf("A"), QStringLiteral(" \t\n "));
  EXPECT_TRUE(s.session.history().past().isEmpty());
  commands(s).renameLayer(idOf("A"), QStringLiteral(" Sky\n"));
  EXPECT_EQ(s.layer("A").name, "Sky");
  EXPECT_EQ(s.undoNames(), "Rename Layer");
  // The same name again and an unknown id both leave the history at one step, so a rename is
  // recorded only when it changes a layer.
  commands(s).renameLayer(idOf("A"), QStringLiteral("Sky"));
  EXPECT_EQ(s.undoNames(), "Rename Layer");
  commands(s).renameLayer(idOf("missing"), QStringLiteral("Sea"));
  EXPECT_EQ(s.undoNames(), "Rename Layer");
}

TEST(LayerCommandsTest, RenameWorksDuringATransformButNotWhileBusyOrImporting) {
  LayerSession s({pixelLayer("A")});
  // A rename does not touch geometry and is allowed beside an open transform, unlike the commands
  // in RefusedCommandsChangeNothing. A busy project or a running import still blocks it.
  s.session.transform().setTransformEdit(transformOf("A", placement(1, 1, 5, 5)));
  commands(s).renameLayer(idOf("A"), QStringLiteral("Moved"));
  EXPECT_EQ(s.layer("A").name, "Moved");

  s.session.busyState().setProjectBusy(true);
  commands(s).renameLayer(idOf("A"), QStringLiteral("Busy"));
  EXPECT_EQ(s.layer("A").name, "Moved");
  s.session.busyState().setProjectBusy(false);

  s.session.imports().setImporting(true);
  commands(s).renameLayer(idOf("A"), QStringLiteral("Importing"));
  EXPECT_EQ(s.layer("A").name, "Moved");
}

// ---- Delete ----

TEST(LayerCommandsTest, DeletingTheActiveLayerActivatesTheLayerThatTakesItsPlace) {
  const LayerList six{pixelLayer("L0"), pixelLayer("L1"), pixelLayer("L2"),
                      pixelLayer("L3"), pixelLayer("L4"), pixelLayer("L5")};
  struct Case {
    LayerList layers;
    const char* deleted;
    std::optional<QUuid> expectedActive;
  } cases[] = {
      {six, "L3", idOf("L4")},
      {six, "L5", idOf("L4")},
      {{pixelLayer("L0")}, "L0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deleted);
    LayerSession s(c.layers);
    s.select({c.deleted});
    commands(s).deleteLayer(idOf(c.deleted));
    EXPECT_EQ(s.layers().size(), c.layers.size() - 1);
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), c.expectedActive);
    EXPECT_EQ(s.undoNames(), "Delete Layer");
    // Undo has to bring back the active layer along with the list, not just the layers.
    s.undo();
    EXPECT_EQ(s.layers(), c.layers);
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf(c.deleted));
  }
}

TEST(LayerCommandsTest, DeletingAFolderDeletesItsMembers) {
  const QUuid f = idOf("F"), g = idOf("G");
  // C is two levels down, inside G inside F, so the delete must follow parents all the way. X is
  // outside the folder and stays active.
  LayerSession s({pixelLayer("X"), folderLayer("F"), folderLayer("G", f), pixelLayer("C", g),
                  pixelLayer("A", f), pixelLayer("Y")});
  s.select({"X"});
  commands(s).deleteLayer(f);
  EXPECT_EQ(namesOf(s.layers()), "X Y");
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("X"));
}

TEST(LayerCommandsTest, DeletingOneSelectedLayerDeletesTheActiveOne) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  // Active and selected layer disagree on purpose. With a single selected layer the command goes
  // by the active one, so A is deleted and B remains.
  s.session.layerSelection().setActiveLayerID(idOf("A"));
  s.session.layerSelection().setSelectedLayerIDs({idOf("B")});
  commands(s).deleteSelectedLayers();
  EXPECT_EQ(namesOf(s.layers()), "B C");
}

TEST(LayerCommandsTest, DeletingSeveralLayersIsOneStep) {
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  const LayerList before = s.layers();
  // Both deletions share one step with the plural name, so a single undo restores the complete
  // list.
  s.select({"A", "C"});
  commands(s).deleteSelectedLayers();
  EXPECT_EQ(namesOf(s.layers()), "B");
  EXPECT_EQ(s.undoNames(), "Delete Layers");
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));
  s.undo();
  EXPECT_EQ(s.layers(), before);
}

// ---- Deleting live-mask sources ----

TEST(LayerCommandsTest, DeletingALayerNobodyMasksWithAsksNothing) {
  // D does have a mask source, but it is D2. The question depends on whether a surviving layer
  // uses the deleted one, not on whether live masks exist in the document.
  LayerSession s({pixelLayer("S"), clippedTo(pixelLayer("D"), "D2"), pixelLayer("D2")});
  ScriptedAlerts alerts;
  alerts.install(s.session);
  s.select({"S"});
  commands(s).deleteLayer(idOf("S"));
  EXPECT_TRUE(alerts.asked.empty());
  EXPECT_EQ(namesOf(s.layers()), "D D2");
}

TEST(LayerCommandsTest, DeletingALiveMaskSourceAsksFirst) {
  const QUuid f = idOf("F");
  // The wording follows the number of selected entries, not the number of sources: three selected
  // layers with one source get the plural, and a folder selected alone gets the singular.
  struct Case {
    const char* name;
    LayerList layers;
    std::initializer_list<const char*> selected;
    const char* message; // nullptr: no question
  } cases[] = {
      {"one source",
       {pixelLayer("S"), clippedTo(pixelLayer("D"), "S"), pixelLayer("X")},
       {"S"},
       "This layer supplies a live mask"},
      {"three selected, one a source",
       {pixelLayer("S"), clippedTo(pixelLayer("D"), "S"), pixelLayer("X"), pixelLayer("Y")},
       {"S", "X", "Y"},
       "These layers supply live masks"},
      {"a folder holding the source",
       {folderLayer("F"), pixelLayer("S", f), clippedTo(pixelLayer("D"), "S")},
       {"F"},
       "This layer supplies a live mask"},
      {"the dependant is deleted with the folder",
       {folderLayer("F"), pixelLayer("S", f), clippedTo(pixelLayer("D", f), "S"), pixelLayer("X")},
       {"F"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(c.layers);
    ScriptedAlerts alerts;
    // Cancel is the scripted answer in all cases, so a deletion that still happens was made
    // without asking.
    alerts.answer = cancelButton;
    alerts.install(s.session);
    s.select(c.selected);
    commands(s).deleteSelectedLayers();
    // When the dependant goes together with its source, no remaining layer would change its look,
    // so the delete runs at once and leaves X.
    if (!c.message) {
      EXPECT_TRUE(alerts.asked.empty());
      EXPECT_EQ(namesOf(s.layers()), "X");
      continue;
    }
    ASSERT_EQ(alerts.asked.size(), 1u);
    const UserAlert& alert = alerts.asked.front();
    EXPECT_EQ(alert.message, c.message);
    EXPECT_EQ(alert.informativeText,
              QString::fromUtf8("Bake keeps the current masked appearance in the dependent "
                                "layers’ pixels. Remove Links reveals their pixels. You can undo "
                                "either choice."));
    EXPECT_EQ(alert.buttons, (QStringList{"Bake and Delete", "Cancel", "Remove Links and Delete"}));
    // Cancel changes nothing and records nothing.
    EXPECT_EQ(s.layers(), c.layers);
    EXPECT_TRUE(s.session.history().past().isEmpty());
  }
}

TEST(LayerCommandsTest, RemoveLinksAndDeleteIsOneUndoableStep) {
  // Kept aside to show that removing the link leaves the dependant's pixels as they were; only
  // maskSourceID is cleared.
  ImageLayer dependant = clippedTo(pixelLayer("D"), "S");
  const LayerList before{pixelLayer("S"), dependant, pixelLayer("X")};
  LayerSession s(before);
  ScriptedAlerts alerts;
  alerts.answer = removeLinksButton;
  alerts.install(s.session);
  s.select({"S"});
  commands(s).deleteSelectedLayers();
  ASSERT_EQ(alerts.asked.size(), 1u);
  EXPECT_EQ(namesOf(s.layers()), "D X");
  EXPECT_FALSE(s.layer("D").maskSourceID);
  EXPECT_EQ(s.layer("D").asset->image, dependant.asset->image);
  // Clearing the link and deleting the source form one step, so the undo below restores the source
  // and the link together.
  EXPECT_EQ(s.undoNames(), "Delete Layer");
  s.undo();
  EXPECT_EQ(s.layers(), before);
}

TEST(LayerCommandsTest, BakeAndDeleteKeepsTheMaskedAppearanceInOneStep) {
  // D is four pixels wide and its mask source S, at the same origin, only two, so the mask covers
  // exactly the left half of D.
  ImageLayer dependant = clippedTo(pixelLayer("D", std::nullopt, 0, 0, 4, 1), "S");
  dependant.asset = velmora::testing::deepAsset(4, 1, QImage::Format_RGBA64_Premultiplied);
  // Nearest sampling keeps the mask edge hard; interpolation could leave partial alpha beside the
  // edge and spoil the exact values expected below.
  dependant.transform.sampling = LayerSampling::nearest;
  const LayerList before{pixelLayer("S", std::nullopt, 0, 0, 2, 1), dependant, pixelLayer("X")};
  LayerSession s(before);
  ScriptedAlerts alerts;
  alerts.answer = bakeButton;
  alerts.install(s.session);
  s.select({"S"});
  commands(s).deleteLayer(idOf("S"));
  ASSERT_EQ(alerts.asked.size(), 1u);
  // deleteLayer returns while the bake is still going. The session has to stay busy until then, or
  // another edit could change the layers the bake is working from.
  EXPECT_TRUE(s.session.busyState().isProjectBusy()) << "busy until the bake is done";
  EXPECT_FALSE(s.session.canBeginEdit());
  waitUntilIdle(s.session);

  EXPECT_EQ(namesOf(s.layers()), "D X");
  const ImageLayer& baked = s.layer("D");
  EXPECT_FALSE(baked.maskSourceID);
  EXPECT_EQ(baked.transform, dependant.transform);
  // Pixels 0 and 1 lie under S and keep alpha 255; pixels 2 and 3 lie outside it and become 0. The
  // mask is now part of the pixels, which is why the link can go.
  EXPECT_EQ(alphaRow(baked.asset->image.image(), 0), "255 255 0 0");
  // The 16-bit image must receive the same mask as the 8-bit one, and keep its format, or the two
  // versions of the layer would disagree.
  ASSERT_TRUE(baked.asset->deep) << "deep pixels carry the baked change again";
  EXPECT_EQ(baked.asset->deep->format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(alphaRow(baked.asset->deep->image(), 0), "255 255 0 0");
  EXPECT_EQ(s.undoNames(), "Delete Layer");
  EXPECT_FALSE(s.session.paint().brushError());
  s.undo();
  EXPECT_EQ(s.layers(), before);
}

TEST(LayerCommandsTest, AnUnansweredQuestionChangesNothing) {
  const LayerList before{pixelLayer("S"), clippedTo(pixelLayer("D"), "S")};
  LayerSession s(before);
  // Here no test callback is installed, so no button is ever chosen and the source must stay.
  s.select({"S"});
  commands(s).deleteLayer(idOf("S"));
  EXPECT_EQ(s.layers(), before);

  // An answer that arrives after the session became busy is dropped.
  UserAlertAnswer pending;
  // Storing the reply instead of calling it lets the test answer later, after the session's state
  // has changed.
  s.session.askUser = [&](const UserAlert&, UserAlertAnswer reply) { pending = std::move(reply); };
  commands(s).deleteLayer(idOf("S"));
  ASSERT_TRUE(pending);
  s.session.busyState().setProjectBusy(true);
  // The late answer is used up even though it is dropped. The second call arrives when the session
  // is idle again and still must not delete, since the layers may have changed since the question
  // was asked.
  pending(removeLinksButton);
  EXPECT_EQ(s.layers(), before);
  s.session.busyState().setProjectBusy(false);
  pending(removeLinksButton);
  EXPECT_EQ(s.layers(), before) << "answered at most once";
}

TEST(LayerCommandsTest, RemovedLayersTakeBakedImagesOnlyForDependants) {
  // The layer carries an animation because a baked still image must replace it as well as the
  // asset.
  ImageLayer animated = clippedTo(pixelLayer("D"), "S");
  animated.gifAnimation = GIFAnimation{};
  LayerSession s({pixelLayer("S"), animated, clippedTo(pixelLayer("E"), "X"), pixelLayer("X")});
  const ImportedImage baked = testAsset(10, 10, QStringLiteral("Baked"));
  // An image is offered for E too, although its source X is not being removed, to check that such
  // an image is ignored.
  const QHash<QUuid, ImportedImage> images{{idOf("D"), baked}, {idOf("E"), baked}};
  // The unknown id is skipped without stopping the removal of S. The step still has the plural
  // name, although only one layer goes.
  commands(s).removeLayers({idOf("S"), idOf("missing")}, images);
  EXPECT_EQ(namesOf(s.layers()), "D E X");
  // D loses its source, so it takes the baked image and drops both animation and link. Its
  // transform stays, so the image appears in the same place.
  EXPECT_EQ(s.layer("D").asset->image, baked.image);
  EXPECT_FALSE(s.layer("D").gifAnimation);
  EXPECT_FALSE(s.layer("D").maskSourceID);
  EXPECT_EQ(s.layer("D").transform, animated.transform);
  EXPECT_NE(s.layer("E").asset->image, baked.image) << "E still has its source";
  EXPECT_EQ(s.layer("E").maskSourceID, idOf("X"));
  EXPECT_EQ(s.undoNames(), "Delete Layers");
}

// ---- Visibility ----

TEST(LayerCommandsTest, ToggleOneLayer) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  commands(s).toggleLayerVisibility(idOf("B"));
  EXPECT_FALSE(s.layer("B").isVisible);
  EXPECT_TRUE(s.layer("A").isVisible);
  commands(s).toggleLayerVisibility(idOf("B"));
  EXPECT_TRUE(s.layer("B").isVisible);
  // The step is named after the new state, Hide for the first toggle and Show for the second.
  EXPECT_EQ(s.undoNames(), "Hide Layer, Show Layer");
}

TEST(LayerCommandsTest, VisibilityToggleTitle) {
  // The verb comes from the active layer and the plural from the size of the selection. With H
  // hidden and A visible, making H active turns Hide Layers into Show Layers. Without a selection
  // the title falls back to Hide Layer.
  struct Case {
    const char* name;
    std::initializer_list<const char*> selected;
    const char* active;
    const char* title;
  } cases[] = {
      {"two selected, active visible", {"A", "H"}, "A", "Hide Layers"},
      {"two selected, active hidden", {"A", "H"}, "H", "Show Layers"},
      {"one hidden", {"H"}, "H", "Show Layer"},
      {"none", {}, nullptr, "Hide Layer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), hidden(pixelLayer("H"))});
    s.select(c.selected, c.active);
    EXPECT_EQ(commands(s).visibilityToggleTitle(), c.title);
  }
}

TEST(LayerCommandsTest, ToggleSelectedLayersFollowsTheActiveLayer) {
  LayerSession s({hidden(pixelLayer("H")), pixelLayer("V"), pixelLayer("Other")});
  // H is active and hidden, so the command shows. Both layers receive that one value; inverting
  // each separately would have hidden V.
  s.select({"H", "V"}, "H");
  commands(s).toggleSelectedLayersVisibility();
  EXPECT_TRUE(s.layer("H").isVisible);
  EXPECT_TRUE(s.layer("V").isVisible);
  EXPECT_EQ(s.undoNames(), "Show Layers");

  // With an empty selection the command does nothing and leaves no empty step in the history.
  LayerSession none({pixelLayer("A")});
  none.select({});
  none.session.layerCommands().toggleSelectedLayersVisibility();
  EXPECT_TRUE(none.layer("A").isVisible);
  EXPECT_TRUE(none.session.history().past().isEmpty());
}

TEST(LayerCommandsTest, AVisibilitySweepIsOneStep) {
  // L3 is already hidden, so the sweep passes over a layer that needs no change.
  LayerSession s({pixelLayer("L1"), pixelLayer("L2"), hidden(pixelLayer("L3")), pixelLayer("L4"),
                  pixelLayer("L5")});
  const LayerList before = s.layers();
  // Starting the sweep toggles L1, returns its new value and leaves an edit open. The calls that
  // follow apply that value, false here, to the other layers within the same edit.
  const std::optional<bool> value = commands(s).beginVisibilitySweep(idOf("L1"));
  ASSERT_EQ(value, false);
  for (const char* name : {"L2", "L3", "L4", "L5"})
    commands(s).setLayerVisibility(idOf(name), *value);
  // The caller has to close the edit; that is what turns the five layers into one step, named Hide
  // Layer after the first.
  s.session.endEdit();
  for (const ImageLayer& layer : s.layers())
    EXPECT_FALSE(layer.isVisible) << layer.name.toStdString();
  EXPECT_EQ(s.undoNames(), "Hide Layer");
  s.undo();
  EXPECT_EQ(s.layers(), before);
}

TEST(LayerCommandsTest, SetLayerVisibilityOutsideASweepRecordsItsOwnStep) {
  LayerSession s({pixelLayer("A")});
  // Setting the value a layer already has records nothing.
  commands(s).setLayerVisibility(idOf("A"), true);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  commands(s).setLayerVisibility(idOf("A"), false);
  EXPECT_FALSE(s.layer("A").isVisible);
  EXPECT_EQ(s.undoNames(), "Hide Layer");
  // Outside a sweep the call opens and closes its own edit, so none may remain open.
  EXPECT_EQ(s.session.history().depth(), 0);
}

TEST(LayerCommandsTest, CommandsDuringAnOpacityDragCloseItFirst) {
  // An opacity drag does not block these commands, as an open transform does. It is ended first
  // and becomes its own step, so undoing the command does not also undo the opacity.
  struct Case {
    const char* name;
    std::function<void(LayerSession&)> command;
    const char* steps;
  } cases[] = {
      {"toggle", [](LayerSession& s) { commands(s).toggleLayerVisibility(idOf("A")); },
       "Layer Opacity, Hide Layer"},
      {"set visibility", [](LayerSession& s) { commands(s).setLayerVisibility(idOf("B"), false); },
       "Layer Opacity, Hide Layer"},
      {"rename", [](LayerSession& s) { commands(s).renameLayer(idOf("A"), "Z"); },
       "Layer Opacity, Rename Layer"},
      {"blank layer", [](LayerSession& s) { commands(s).addBlankLayer(); },
       "Layer Opacity, New Blank Layer"},
      {"delete", [](LayerSession& s) { commands(s).deleteLayer(idOf("B")); },
       "Layer Opacity, Delete Layer"},
      {"reorder", [](LayerSession& s) { commands(s).reorderLayers(1); },
       "Layer Opacity, Reorder Layers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), pixelLayer("B")});
    s.select({"A"});
    // The test never ends this edit itself, so the depth of 0 and the cleared edit id below can
    // only come from the command.
    s.session.opacityBlend().beginOpacityEdit();
    s.session.opacityBlend().setActiveLayerOpacity(0.5);
    c.command(s);
    EXPECT_EQ(s.undoNames(), c.steps);
    EXPECT_EQ(s.session.history().depth(), 0);
    EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  }
}

// ---- Reorder ----

TEST(LayerCommandsTest, ReorderSwapsWithTheNextSibling) {
  const QUuid f = idOf("F");
  // A's siblings are F and B; M is inside F and does not count. A step of 1 therefore passes F,
  // while -1 and 3 lead outside the siblings.
  LayerSession s({pixelLayer("A"), folderLayer("F"), pixelLayer("M", f), pixelLayer("B")});
  s.select({"A"});
  EXPECT_FALSE(commands(s).canReorderLayers(-1));
  EXPECT_TRUE(commands(s).canReorderLayers(1));
  EXPECT_FALSE(commands(s).canReorderLayers(3));
  commands(s).reorderLayers(-1);
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // M keeps its parent, so it still belongs to F although A now stands between their two entries.
  // The list order matters among siblings, not as a grouping.
  commands(s).reorderLayers(1);
  EXPECT_EQ(namesOf(s.layers()), "F A M B") << "only the folder's entry moves";
  EXPECT_EQ(s.undoNames(), "Reorder Layers");
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));

  // B is the last of the top-level siblings and M is the only child of F, so neither can move,
  // even though other entries stand next to them in the list.
  s.select({"B"});
  EXPECT_FALSE(commands(s).canReorderLayers(1));
  s.select({"M"});
  EXPECT_FALSE(commands(s).canReorderLayers(1));
  EXPECT_FALSE(commands(s).canReorderLayers(-1));
}

// ---- Refusals ----

TEST(LayerCommandsTest, RefusedCommandsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> block;
  } cases[] = {
      {"open transform",
       [](EditorSession& s) {
         s.transform().setTransformEdit(transformOf("A", placement(0, 0, 9, 9)));
       }},
      {"busy project", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"no document", [](EditorSession& s) { s.setDocument(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), pixelLayer("B")});
    ScriptedAlerts alerts;
    alerts.answer = removeLinksButton;
    alerts.install(s.session);
    s.select({"A", "B"});
    c.block(s.session);
    // Taken after the block is applied, because one of the blocks removes the document. The
    // comparison then covers just what the commands do.
    const auto document = s.session.document();
    LayerCommandsController& command = s.session.layerCommands();
    command.addBlankLayer();
    command.deleteLayer(idOf("A"));
    command.deleteSelectedLayers();
    command.toggleLayerVisibility(idOf("A"));
    command.toggleSelectedLayersVisibility();
    EXPECT_FALSE(command.beginVisibilitySweep(idOf("A")));
    EXPECT_FALSE(command.canReorderLayers(1));
    command.reorderLayers(1);
    // An open transform is neither committed nor dropped by the refused commands: the document is
    // the same and the history stays empty.
    EXPECT_EQ(s.session.document(), document);
    EXPECT_TRUE(s.session.history().past().isEmpty());
    EXPECT_EQ(s.session.history().depth(), 0);
  }
}

/// Curves layers and then small pads named "P" up to the last bytes of a
/// project's manifest: no record larger than a pad's still fits.
static LayerList manifestFilledLayers() {
  LayerList layers;
  // Starts with the size of a manifest without layers and adds each record's bytes, so the total
  // is known without encoding the whole list again for every layer.
  std::int64_t used = manifestBytes(LayerList());
  for (int i = 0;; ++i) {
    const ImageLayer curves = detailedCurvesLayer(qPrintable(QStringLiteral("Curves %1").arg(i)));
    // The check comes before the append, so the list never passes the limit. The large records
    // fill most of the space quickly and the small pads then use up what is left.
    if (used + manifestRecordBytes(curves) > manifestByteLimit)
      break;
    used += manifestRecordBytes(curves);
    layers.append(curves);
  }
  for (int i = 0;; ++i) {
    ImageLayer pad =
        pixelLayer(qPrintable(QStringLiteral("Pad %1").arg(i)), std::nullopt, 0, 0, 1, 1);
    // The layer is created under a numbered name so that idOf("Pad 0") and the others can find it.
    // Only then is the name cut to one letter to keep the record small.
    pad.name = QStringLiteral("P");
    if (used + manifestRecordBytes(pad) > manifestByteLimit)
      break;
    used += manifestRecordBytes(pad);
    layers.append(pad);
  }
  return layers;
}

TEST(LayerCommandsTest, CommandsThatAddLayersPastTheManifestAreRefusedWithItsMessage) {
  const LayerList full = manifestFilledLayers();
  // The list must be valid to begin with, or a refusal below would say nothing about the added
  // layer.
  ASSERT_EQ(passedProjectLimit(full), std::nullopt);
  ASSERT_LT(full.size(), 1000) << "large records, not a count";
  struct Case {
    const char* command;
    std::function<void(EditorSession&)> run;
  } cases[] = {
      {"New Blank Layer", [](EditorSession& s) { s.layerCommands().addBlankLayer(); }},
      {"Duplicate Layer",
       [](EditorSession& s) { s.layerCommands().pasteLayers({idOf("Pad 0")}, "Duplicate Layer"); }},
      {"Group Layers", [](EditorSession& s) { s.layerStack().groupLayers(); }},
      {"New Curves Adjustment",
       [](EditorSession& s) { s.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::curves); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    LayerSession s(full);
    // An active layer is needed by the commands that duplicate or group; the pad is the smallest
    // one at hand.
    s.select({"Pad 0"});
    // All four commands need one more layer record, whatever they do otherwise, so each has to be
    // refused without a partial change or an undo step.
    c.run(s.session);
    EXPECT_EQ(s.layers(), full);
    EXPECT_EQ(s.undoNames(), "");
    const QString message = s.session.paint().brushError().value_or(QString());
    EXPECT_TRUE(message.contains(QLatin1String(c.command))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
  }
  // With room for one more record the same new layer is made.
  LayerList roomier = full;
  // Two pads are removed because the record of a layer named Layer 1 can be longer than that of a
  // pad named P.
  roomier.removeLast();
  roomier.removeLast();
  LayerSession s(roomier);
  s.session.layerCommands().addBlankLayer();
  EXPECT_EQ(s.layers().size(), roomier.size() + 1);
  EXPECT_EQ(s.undoNames(), "New Blank Layer");
}

/// The manifest a save of `session`'s document writes, its pictures stood
/// for by a few bytes; throws as the save does.
static QByteArray savedManifest(const EditorSession& session) {
  ProjectEncoders encoders = ProjectEncoders::standard();
  // Replacing both encoders avoids compressing real pictures; the test needs only the manifest
  // entry of the package. The snapshot is dereferenced, so the session must have a document.
  encoders.png = encoders.exr = [](const QImage&) { return QByteArray("picture"); };
  for (const PackageEntry& entry : ProjectStore::encodePackage(
           *session.projectSnapshots().makeProjectSnapshot(), std::nullopt, encoders))
    if (entry.name == QLatin1String("manifest.json"))
      return entry.bytes;
  return {};
}

TEST(LayerCommandsTest, AFullDocumentWithGuidesRefusesEditsThatGrowItAndSavesWhatItTook) {
  // Filled to the limit less room for a few effects, with 300 guides.
  LayerList layers = manifestFilledLayers();
  // Pads are taken off the end until at least 1,000 bytes are free, enough for some effects but
  // not for all 36 tried below.
  while (manifestByteLimit - manifestBytes(layers) < 1'000)
    layers.removeLast();
  CanvasDocument document = testDocument(layers);
  // The many digits make each guide's entry long, so guides that were left out of the size count
  // would show up as a saved manifest over the limit.
  for (int i = 0; i < 300; ++i)
    document.guides.append({QUuid::createUuid(),
                            i % 2 ? CanvasGuide::Axis::vertical : CanvasGuide::Axis::horizontal,
                            123.45678901234567 + i});
  LayerSession s({});
  s.session.setDocument(document);
  s.select({"Pad 0"});
  // Reads the message and clears it, so that a later check cannot pass on the text of an earlier
  // refusal.
  const auto refusal = [&] {
    const QString message = s.session.paint().brushError().value_or(QString());
    s.session.paint().setBrushError(std::nullopt);
    return message;
  };

  // Six effects on each of 6 pads, as the Layer Style menu adds them and
  // their window's OK keeps them: what the room holds is added, the rest is
  // refused by name.
  int added = 0;
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    const QByteArray name = QStringLiteral("Pad %1").arg(i).toUtf8();
    s.session.layerSelection().setActiveLayerID(idOf(name.constData()));
    for (const LayerEffectKind kind : allLayerEffectKinds) {
      SCOPED_TRACE(name.toStdString() + " " + rawValue(kind).toStdString());
      s.session.effects().addEffect(kind);
      // The effect's window opens on an added effect; OK keeps it.
      s.session.effects().endEffectEdit(true);
      const ImageLayer& pad = s.layer(name.constData());
      // The layer itself decides how the attempt is counted. An effect that was kept needs no
      // message; one that is missing must have left a refusal naming it.
      if (pad.effects && pad.effects->contains(kind)) {
        ++added;
        continue;
      }
      ++refused;
      const QString message = refusal();
      EXPECT_TRUE(message.contains(QStringLiteral("“Add %1”").arg(title(kind))))
          << message.toStdString();
      EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
    }
  }
  // Both counts must be above zero, or the loop would have tested only one side of the limit.
  EXPECT_GT(added, 0);
  EXPECT_GT(refused, 0);

  // A rename that grows a record is refused with the limit it passes; one
  // that shrinks a record is done although the document is full.
  const struct {
    const char* name;
    QString newName;
    const char* limit;
  } renames[] = {
      {"a longer name", QString(2'000, u'p'), "4 MiB"},
      {"a 20,000-byte name", QString(20'000, u'n'), "16,384 bytes"},
  };
  for (const auto& c : renames) {
    SCOPED_TRACE(c.name);
    s.session.layerCommands().renameLayer(idOf("Pad 1"), c.newName);
    EXPECT_EQ(s.layer("Pad 1").name, "P");
    const QString message = refusal();
    EXPECT_TRUE(message.contains(QStringLiteral("“Rename Layer”"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(c.limit))) << message.toStdString();
  }
  // Going from "Curves 0" to "C" makes the record shorter, so this edit must succeed without a
  // message.
  s.session.layerCommands().renameLayer(idOf("Curves 0"), QStringLiteral("C"));
  EXPECT_EQ(s.layer("Curves 0").name, "C");
  EXPECT_EQ(refusal(), "");

  QByteArray manifest;
  ASSERT_NO_THROW(manifest = savedManifest(s.session));
  // This size includes the 300 guides and the accepted effects, so it confirms that the running
  // checks agree with what a save really writes.
  EXPECT_LE(manifest.size(), manifestByteLimit);
  EXPECT_EQ(ProjectManifest::decode(manifest).guides->size(), 300u);
}
