/*
 * Copies layers between open tabs, by dropped layer rows, by paste and from a package on disk, and
 * checks the names, links, placement and pixels that arrive, along with selection and undo.
 * CopyFixture sets up a source and a target tab, and its `copy` pumps the event loop until the
 * completion callback runs, because a copy to another tab ends on a later turn. A refused copy
 * runs that callback too, so one wait serves both outcomes. Copies get new ids but keep their
 * names, so results are found by name or position.
 */
#include "workspace/ProjectWorkspace.h"

#include "io/gif/GIFDecoder.h"
#include "io/import/DroppedItem.h"
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectManifest.h"
#include "project/ProjectStore.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"

#include "../io/PNGTestFile.h"
#include "../project/ProjectStoreFixtures.h"
#include "ProjectTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A workspace whose first tab, "Untitled", holds the source document
///   F (folder: A, B), C (16-bit, with effects), and whose second tab holds
/// a 200 × 200 target document with the one layer "T".
struct CopyFixture {
  ProjectWorkspace workspace;
  QUuid source, target;

  CopyFixture() {
    source = workspace.selectedID();
    ImageLayer c = pixelLayer("C", std::nullopt, 50, 50, 20, 20);
    c.asset = sixteenBitAsset(20, 20, QStringLiteral("C"));
    // Effects, blend mode and opacity are set so that the tests can tell whether they travel with
    // the layer.
    LayerEffects effects;
    effects.shadow = ShadowEffect{};
    effects.shadow->distance = 3;
    c.effects = effects;
    c.blendMode = LayerBlendMode::multiply;
    c.opacity = 0.5;
    sourceSession().setDocument(testDocument({folderLayer("F"), pixelLayer("A", idOf("F"), 10, 10),
                                              pixelLayer("B", idOf("F"), 30, 10), c},
                                             100, 80));
    target = workspace.openTab(false).id();
    targetSession().setDocument(testDocument({pixelLayer("T")}, 200, 200));
    // Opening the target tab selected it. Going back to the source lets a test see whether a copy
    // switched tabs: a successful one shows the target, a refused one leaves the source selected.
    workspace.selectTab(source);
  }

  EditorSession& sourceSession() const { return workspace.tab(source)->session(); }
  EditorSession& targetSession() const { return workspace.tab(target)->session(); }
  const LayerList& targetLayers() const { return targetSession().document()->layers; }
  // Gives the first layer of that name, so after repeated copies it finds the oldest. When there
  // is none it records a failure and still returns a valid reference, which needs a document with
  // at least one layer.
  const ImageLayer& targetLayer(const QString& name) const {
    for (const ImageLayer& layer : targetLayers())
      if (layer.name == name)
        return layer;
    ADD_FAILURE() << "no layer " << name.toStdString();
    return targetLayers().front();
  }

  /// Runs the copy and waits until it has ended.
  void copy(const QList<QUuid>& ids, std::optional<QUuid> into,
            std::optional<QPointF> at = std::nullopt) {
    bool ended = false;
    // Without `into` the copy goes to a new tab; without `at` it is centred on an existing target.
    workspace.copyLayersFromProject(ids, into, at, [&ended] { ended = true; });
    // On a timeout this assertion leaves only the helper, and the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return ended; }));
  }

  // Looks at all tabs, because a copy involves the source as well as the target.
  void expectIdle() const {
    EXPECT_FALSE(workspace.isManaging());
    for (const auto& tab : workspace.tabs())
      EXPECT_FALSE(tab->session().busyState().isProjectBusy());
  }
};

// Prefers the deep pixels, since comparing the 8-bit image would not show a loss of depth.
QImage pixelsOf(const ImportedImage& asset) {
  return asset.deep ? asset.deep->image() : asset.image.image();
}

// Takes raw bytes rather than a string, so that a test can also pass text that is not valid UTF-8.
DroppedItem layerRow(const QByteArray& text) {
  DroppedItem item;
  item.representations.append({QString::fromLatin1(ProjectWorkspace::layerRowType), text, {}});
  return item;
}

} // namespace

TEST(WorkspaceLayerCopyTest, CopiesFoldersWithTheirMembersAsOneStep) {
  CopyFixture f;
  const CanvasDocument sourceBefore = *f.sourceSession().document();
  // Only the folder and C are named; A and B come along as members of F.
  f.copy({idOf("F"), idOf("C")}, f.target);

  EXPECT_EQ(namesOf(f.targetLayers()), "T F A B C");
  const ImageLayer& folder = f.targetLayer("F");
  const ImageLayer& c = f.targetLayer("C");
  EXPECT_NE(folder.id, idOf("F"));
  EXPECT_TRUE(folder.isGroup);
  EXPECT_EQ(f.targetLayer("A").parentID, folder.id);
  EXPECT_EQ(f.targetLayer("B").parentID, folder.id);
  EXPECT_FALSE(c.parentID);
  // Pixels come at their full depth, the rest of the layer unchanged.
  ASSERT_TRUE(c.asset && c.asset->deep);
  EXPECT_EQ(c.asset->deep->format(), QImage::Format_RGBA64_Premultiplied);
  // In the source order F, A, B, C, index 3 is C.
  EXPECT_EQ(pixelsOf(*c.asset), pixelsOf(*sourceBefore.layers[3].asset));
  EXPECT_EQ(c.effects, sourceBefore.layers[3].effects);
  EXPECT_EQ(c.blendMode, LayerBlendMode::multiply);
  EXPECT_EQ(c.opacity, 0.5);
  // Several layers: the centre of the union of the placements, (10, 10) to
  // (70, 70), lands on the target's centre.
  EXPECT_EQ(f.targetLayer("A").transform.origin, QPointF(70, 70));
  EXPECT_EQ(c.transform.origin, QPointF(110, 110));

  const LayerSelectionController& selection = f.targetSession().layerSelection();
  EXPECT_EQ(selection.activeLayerID(), folder.id);
  // Only the layers at the top of the copy are selected. A and B are reached through their folder,
  // and the first id asked for becomes the active layer.
  EXPECT_EQ(selection.selectedLayerIDs(), QSet<QUuid>({folder.id, c.id}));
  EXPECT_EQ(f.workspace.selectedID(), f.target);
  EXPECT_EQ(*f.sourceSession().document(), sourceBefore);
  f.expectIdle();

  EXPECT_EQ(f.targetSession().history().undoName(), "Copy Layers from Project");
  // A single undo takes away all four layers, so the copy was recorded as one edit.
  f.targetSession().undoRedo().undo();
  EXPECT_EQ(namesOf(f.targetLayers()), "T");
}

TEST(WorkspaceLayerCopyTest, PlacesTheAnchorOnThePointOrTheCentre) {
  // `moved` names the layer whose new origin is checked, `added` the target's layers in order, and
  // `active` the layer that must be active afterwards.
  struct Case {
    const char* name;
    QList<QUuid> ids;
    std::optional<QPointF> at;
    const char* moved;
    QPointF origin;
    const char* added;
    const char* active;
  };
  // Each layer moves by the shift of the anchor's centre. A's centre goes from (15, 15) to (5, 5),
  // a shift of -10, so its origin becomes (0, 0). The folder's goes from (50, 50) to (100, 100),
  // so A lands on (60, 60). The union's goes from (25, 15) to (0, 0), so B moves from (30, 10) to
  // (5, -5). In the last case B is active because it was asked for first, while the layers keep
  // the source's order.
  const Case cases[] = {
      // A's centre (15, 15) lands on the point; its folder stays behind.
      {"one layer at a point", {idOf("A")}, QPointF(5, 5), "A", {0, 0}, "T A", "A"},
      // The folder's own placement (0, 0, 100, 100) is the anchor.
      {"one folder", {idOf("F")}, std::nullopt, "A", {60, 60}, "T F A B", "F"},
      // The union of A and B, (10, 10) to (40, 20), is centred on the point.
      {"several at a point", {idOf("B"), idOf("A")}, QPointF(0, 0), "B", {5, -5}, "T A B", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case keeps earlier copies out of the name lists and lookups.
    CopyFixture f;
    f.copy(c.ids, f.target, c.at);
    EXPECT_EQ(namesOf(f.targetLayers()), c.added);
    EXPECT_EQ(f.targetLayer(c.moved).transform.origin, c.origin);
    EXPECT_EQ(f.targetSession().layerSelection().activeLayerID(), f.targetLayer(c.active).id);
  }
  CopyFixture f;
  f.copy({idOf("A")}, f.target);
  EXPECT_FALSE(f.targetLayer("A").parentID) << "a layer without its folder lands at the top";
}

TEST(WorkspaceLayerCopyTest, ANewTabIsAsLargeAsTheTurnedContent) {
  CopyFixture f;
  // A 20 × 10 layer turned by 90° covers 10 × 20 pixels around (55, 55).
  f.sourceSession().beginEdit("Turn");
  f.sourceSession().modifyDocument([](CanvasDocument& d) {
    d.layers.append(pixelLayer("Turned", std::nullopt, 45.5, 50, 20, 10));
    // 450 is a full turn plus 90, so width and height change places just as they would at 90.
    d.layers.editLast().transform.rotation = 450;
  });
  f.sourceSession().endEdit();
  const std::size_t tabs = f.workspace.tabs().size();
  f.copy({idOf("Turned")}, std::nullopt);

  ASSERT_EQ(f.workspace.tabs().size(), tabs + 1);
  EditorSession& made = f.workspace.selectedTab().session();
  ASSERT_TRUE(made.document());
  // Bounds x 50.5 … 60.5, y 45 … 65, widened to whole pixels: 50 … 61.
  EXPECT_EQ(made.document()->width, 11);
  EXPECT_EQ(made.document()->height, 20);
  EXPECT_EQ(made.document()->resolution, 72);
  const ImageLayer& turned = made.document()->layers.at(0);
  // The origin belongs to the unturned frame. It is moved by the bounds' corner (50, 45) to (-4.5,
  // 5), so it lies left of the canvas although the turned pixels fit inside.
  EXPECT_EQ(turned.transform.origin, QPointF(45.5 - 50, 50 - 45));
  EXPECT_EQ(made.history().undoName(), "") << "the history starts with the new document";
  f.expectIdle();

  // Only a folder without content: the source's size.
  CopyFixture g;
  g.sourceSession().beginEdit("Empty");
  g.sourceSession().modifyDocument(
      [](CanvasDocument& d) { d.layers.append(folderLayer("Empty")); });
  g.sourceSession().endEdit();
  g.copy({idOf("Empty")}, std::nullopt);
  ASSERT_TRUE(g.workspace.selectedTab().session().document());
  EXPECT_EQ(g.workspace.selectedTab().session().document()->width, 100);
  EXPECT_EQ(g.workspace.selectedTab().session().document()->height, 80);
}

TEST(WorkspaceLayerCopyTest, RefusalsChangeNothing) {
  struct Case {
    // These are functions because each case gets its own fixture: the tab ids exist, and the setup
    // can act, only once that has been built.
    const char* name;
    std::function<void(CopyFixture&)> setup;
    std::function<QList<QUuid>()> ids;
    std::function<std::optional<QUuid>(const CopyFixture&)> into;
  };
  const auto toTarget = [](const CopyFixture& f) { return std::optional(f.target); };
  const auto noSetup = [](CopyFixture&) {};
  const auto idsOfA = [] { return QList<QUuid>{idOf("A")}; };
  // The first id decides which document is the source, so an unknown first id refuses the copy
  // even though A, named second, exists. A pending import error is enough to make the target count
  // as not idle.
  const Case cases[] = {
      {"no ids", noSetup, [] { return QList<QUuid>(); }, toTarget},
      {"no open document holds the first id", noSetup,
       [] {
         return QList<QUuid>{QUuid::createUuid(), idOf("A")};
       },
       toTarget},
      {"into the source", noSetup, idsOfA,
       [](const CopyFixture& f) { return std::optional(f.source); }},
      {"into no tab", noSetup, idsOfA,
       [](const CopyFixture&) { return std::optional(QUuid::createUuid()); }},
      {"target not idle",
       [](CopyFixture& f) { f.targetSession().imports().setImportError(QStringLiteral("x")); },
       idsOfA, toTarget},
      {"source busy", [](CopyFixture& f) { f.sourceSession().busyState().setProjectBusy(true); },
       idsOfA, toTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyFixture f;
    c.setup(f);
    const CanvasDocument before = *f.targetSession().document();
    f.copy(c.ids(), c.into(f));
    EXPECT_EQ(*f.targetSession().document(), before);
    EXPECT_EQ(f.workspace.tabs().size(), 2u);
    EXPECT_EQ(f.workspace.selectedID(), f.source);
    // expectIdle would not do here, because one of the cases marks the source as busy itself and
    // leaves it so.
    EXPECT_FALSE(f.workspace.isManaging());
  }
}

TEST(WorkspaceLayerCopyTest, ACopyTheProjectCouldNotSaveIsRefusedWithAMessage) {
  CopyFixture f;
  // As many one-letter blank layers as a project's manifest holds.
  const ImageLayer blank = makeBlankLayer(QStringLiteral("T"), 1, 1);
  LayerList full;
  // The bytes left beside an empty manifest, divided by the size of one record and rounded down,
  // give the number of layers that still fit. With 35 bytes left and 10 per record, that would be
  // 3. One more layer then goes over the limit.
  for (qsizetype i = (manifestByteLimit - manifestBytes({})) / manifestRecordBytes(blank); i > 0;
       --i) {
    full.append(blank);
    // The appended layers are copies of one blank, and each needs an id of its own.
    full.editLast().id = QUuid::createUuid();
  }
  f.targetSession().setDocument(testDocument(full, 200, 200));
  f.copy({idOf("A")}, f.target);
  EXPECT_EQ(f.targetLayers().size(), full.size());
  // The message belongs to the target even though the source stays the tab shown. A missing
  // message turns into an empty string, so the checks below fail instead of reading an empty
  // optional.
  const QString message = f.targetSession().imports().importError().value_or(QString());
  EXPECT_TRUE(message.startsWith(QStringLiteral("The copied layers weren’t pasted.")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
  EXPECT_EQ(f.workspace.selectedID(), f.source);
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, ANewTabOpenedForARefusedCopyStaysOpen) {
  CopyFixture f;
  // A folder with one member more than a project can hold beside it.
  const QString name = QStringLiteral("M");
  LayerList members;
  // The members alone use up the room of a manifest, so it is the folder's own record that takes
  // the copy over the limit.
  for (qsizetype i = (manifestByteLimit - manifestBytes({})) /
                     manifestRecordBytes(makeBlankLayer(name, 1, 1));
       i > 0; --i) {
    members.append(makeBlankLayer(name, 1, 1));
    ImageLayer& member = members.editLast();
    member.id = QUuid::createUuid();
    member.parentID = idOf("Big");
  }
  f.sourceSession().beginEdit("Fill");
  // The folder goes in before its members, the same order as F, A, B in the fixture.
  f.sourceSession().modifyDocument(
      [&](CanvasDocument& d) { d.layers += LayerList{folderLayer("Big")} + members; });
  f.sourceSession().endEdit();

  f.copy({idOf("Big")}, std::nullopt);
  // The tab is opened before the copy is refused. It stays, selected and without a document,
  // because it is the place where the message is shown.
  ASSERT_EQ(f.workspace.tabs().size(), 3u);
  const ProjectTab& made = *f.workspace.tabs().back();
  EXPECT_EQ(f.workspace.selectedID(), made.id());
  EXPECT_FALSE(made.session().document());
  EXPECT_TRUE(made.session().imports().importError());
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, LiveMaskLinksFollowOnlyCopiedSources) {
  CopyFixture f;
  ImageLayer grain;
  grain.id = idOf("Grain");
  grain.name = QStringLiteral("Grain");
  grain.transform = placement(0, 0, 100, 80);
  // An adjustment layer has no pixels of its own, which makes it the counterpart to the pixel
  // layer "OnA" when the base is missing.
  grain.adjustment = LayerAdjustment{};
  grain.adjustment->kind = AdjustmentKind::grain;
  f.sourceSession().beginEdit("Clip");
  // Both layers are clipped to A, so the first copy below takes the base along and the second
  // leaves it behind.
  f.sourceSession().modifyDocument([&](CanvasDocument& d) {
    d.layers.append(clippedTo(pixelLayer("OnA", std::nullopt, 10, 10), "A"));
    d.layers.append(clippedTo(grain, "A"));
  });
  f.sourceSession().endEdit();

  f.copy({idOf("A"), idOf("OnA"), idOf("Grain")}, f.target);
  // The link must name the copy of A in the target. The id it had in the source means nothing
  // there.
  EXPECT_EQ(f.targetLayer("OnA").maskSourceID, f.targetLayer("A").id)
      << "a layer copied with its base stays clipped to the copy";
  f.copy({idOf("Grain")}, f.target);
  // Looks at the last layer and not by name, because "Grain" from the first copy is still in the
  // target and would be found first. With no pixels to bake, the layer just loses its link.
  EXPECT_FALSE(f.targetLayers().last().maskSourceID) << "an adjustment without its base";
  EXPECT_TRUE(f.targetLayers().last().adjustment);
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, APixelLayerLeftWithoutItsBaseIsBakedThroughIt) {
  CopyFixture f;
  // The 10 × 10 layer "Over" is clipped to "Half", which covers its left half.
  ImageLayer over = pixelLayer("Over", std::nullopt, 0, 0, 10, 10);
  // Starting from 16-bit pixels makes the drop to 8-bit by baking visible below.
  over.asset = sixteenBitAsset(10, 10, QStringLiteral("Over"));
  f.sourceSession().beginEdit("Clip");
  f.sourceSession().modifyDocument([&](CanvasDocument& d) {
    // Replaces the fixture's layers, so the document holds only the base and the layer clipped to
    // it.
    d.layers = {pixelLayer("Half", std::nullopt, 0, 0, 5, 10), clippedTo(over, "Half")};
  });
  f.sourceSession().endEdit();

  f.copy({idOf("Over")}, f.target);
  const ImageLayer& baked = f.targetLayers().last();
  EXPECT_EQ(baked.name, "Over");
  // The base was not copied, so the clipping has to be contained in the pixels and the link has to
  // go.
  EXPECT_FALSE(baked.maskSourceID);
  ASSERT_TRUE(baked.asset);
  EXPECT_FALSE(baked.asset->deep) << "the baked pixels are 8-bit";
  const QImage pixels = baked.asset->image.image();
  ASSERT_EQ(pixels.size(), QSize(10, 10));
  // Column 2 lies over the base, which is 5 pixels wide, and stays opaque; column 8 lies beyond it
  // and becomes transparent.
  EXPECT_EQ(pixel8(pixels, 2, 5)[3], 255);
  EXPECT_EQ(pixel8(pixels, 8, 5)[3], 0);
  EXPECT_EQ(f.targetSession().history().undoName(), "Copy Layers from Project");
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, AnAnimatedLayerLeftWithoutItsBaseBecomesStill) {
  CopyFixture f;
  ImageLayer animated = pixelLayer("Animated", std::nullopt, 0, 0, 2, 1);
  std::vector<velmora::testing::GIFTestFrame> frames;
  // Two frames, so that there is an animation to lose.
  for (int i = 0; i < 2; ++i)
    frames.push_back(velmora::testing::solidGIFFrame({0, 0, 2, 1}, static_cast<unsigned char>(i)));
  animated.gifAnimation = GIFAnimation{};
  animated.gifAnimation->source =
      decodeGIF(velmora::testing::makeGIF(2, 1, velmora::testing::basicGIFPalette(), frames));
  // The layer has a mask of its own besides the clipping, which shows whether the two are kept
  // apart.
  animated.mask = LayerMask{testMaskAsset(2, 1)};
  f.sourceSession().beginEdit("Clip");
  f.sourceSession().modifyDocument([&](CanvasDocument& d) {
    d.layers = {pixelLayer("Base", std::nullopt, 0, 0, 2, 1), clippedTo(animated, "Base")};
  });
  f.sourceSession().endEdit();

  f.copy({idOf("Animated")}, f.target);
  const ImageLayer& still = f.targetLayers().last();
  EXPECT_EQ(still.name, "Animated");
  // Both the frames and the link to the base are gone, while the layer's own mask arrives with the
  // same image.
  EXPECT_FALSE(still.gifAnimation);
  EXPECT_FALSE(still.maskSourceID);
  ASSERT_TRUE(still.mask);
  EXPECT_EQ(still.mask->asset.image, animated.mask->asset.image) << "the mask stored for it";
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, LayerRowDropsCopyEachRowInTurn) {
  CopyFixture f;
  bool ended = false;
  // The spaces and the line break around the first id are ignored. The row that is no id and the
  // row that is not valid UTF-8 are passed over without stopping the last one. C is still found
  // after the first row has been copied, because the source is looked up by layer id and not by
  // the selected tab.
  f.workspace.receiveProviders({layerRow(" " + uuidText(idOf("A")).toUtf8() + "\r\n"),
                                layerRow("not a layer"), layerRow("\xff\xfe"),
                                layerRow(uuidText(idOf("C")).toUtf8())},
                               f.target, QPointF(100, 100), [&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_EQ(namesOf(f.targetLayers()), "T A C");
  // Each row is placed on the point by itself: C is 20 × 20, so a centre at (100, 100) puts its
  // origin at (90, 90).
  EXPECT_EQ(f.targetLayer("C").transform.origin, QPointF(90, 90));
  f.targetSession().undoRedo().undo();
  EXPECT_EQ(namesOf(f.targetLayers()), "T A") << "each row is a step of its own";

  // Onto the new-project target: a new tab per row, in row order.
  ended = false;
  // The first drop left the target tab selected.
  f.workspace.selectTab(f.source);
  f.workspace.receiveProviders({layerRow(uuidText(idOf("A")).toUtf8()),
                                layerRow(uuidText(idOf("B")).toUtf8()),
                                layerRow(uuidText(idOf("C")).toUtf8())},
                               std::nullopt, std::nullopt, [&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  // The two tabs of the fixture and one for each of the three rows.
  ASSERT_EQ(f.workspace.tabs().size(), 5u);
  QStringList made;
  // Tabs 0 and 1 belong to the fixture, so the new ones start at index 2.
  for (std::size_t i = 2; i < 5; ++i)
    made.append(namesOf(f.workspace.tabs()[i]->session().document()->layers));
  EXPECT_EQ(made, QStringList({"A", "B", "C"}));
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, AnUnreadableDropIsNotedOnTheTabThatReceivedIt) {
  CopyFixture f; // the source tab is selected
  DroppedItem text;
  // A type that is neither a layer row nor a file.
  text.representations.append({QStringLiteral("public.utf8-plain-text"), "just words", {}});
  bool ended = false;
  f.workspace.receiveProviders({text}, f.target, std::nullopt, [&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  // The note goes to the tab named as the destination, so it has to be looked for there.
  const std::optional<QString>& note = f.targetSession().imports().importError();
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->startsWith("Some dropped items couldn’t be read.")) << note->toStdString();
  EXPECT_FALSE(f.sourceSession().imports().importError()) << "not the tab that is shown";
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, AFloodOfJunkRowsIsPassedOverAndTheRealOneCopied) {
  // 100,000 rows of junk and unknown layers around one real row: the drop
  // ends with that one layer copied.
  CopyFixture f;
  QList<DroppedItem> rows;
  // Half of the junk is text that is no id; the other half is made of proper ids that no open
  // document holds. The two are turned down at different points, so both kinds are needed.
  for (int i = 0; i < 50'000; ++i) {
    rows.append(layerRow(QByteArray(64, 'x')));
    rows.append(layerRow(uuidText(idOf("Gone")).toUtf8()));
  }
  // Put in the middle, so that junk comes both before and after the real row.
  rows.insert(rows.size() / 2, layerRow(uuidText(idOf("C")).toUtf8()));
  bool ended = false;
  f.workspace.receiveProviders(rows, f.target, std::nullopt, [&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_EQ(namesOf(f.targetLayers()), "T C");
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, PasteTakesTheLayersATabCopiedWhileTheClipboardHoldsThem) {
  CopyFixture f;
  // The record holds the copied ids and the clipboard's change count at the time, here 7. A paste
  // uses it only while the count it is given is the same. "Gone" stands for a layer deleted since
  // the copy, which is left out.
  f.sourceSession().selectionEdits().copiedLayer =
      CopiedLayer{{idOf("B"), idOf("Gone"), idOf("C")}, 7};
  // In the tab that copied them: duplicates in place.
  ASSERT_TRUE(f.workspace.pasteCopiedLayers(7));
  const LayerList& layers = f.sourceSession().document()->layers;
  ASSERT_EQ(namesOf(layers), "F A B C B copy C copy");
  // After the four layers of the source, index 4 is "B copy" and index 5 is "C copy".
  EXPECT_NE(layers[4].id, idOf("B"));
  EXPECT_EQ(layers[4].parentID, std::nullopt)
      << "the copies gather above the topmost copied layer, C, in its folder";
  EXPECT_EQ(f.sourceSession().layerSelection().activeLayerID(), layers[4].id);
  EXPECT_EQ(f.sourceSession().layerSelection().selectedLayerIDs(),
            QSet<QUuid>({layers[4].id, layers[5].id}));
  EXPECT_EQ(f.sourceSession().history().undoName(), "Paste");
  // Takes the duplicates away again, so the paste into the other tab starts from the original four
  // layers.
  f.sourceSession().undoRedo().undo();

  // In another tab: copied there on a later turn.
  f.workspace.selectTab(f.target);
  // True means only that the paste has been taken on. The layers come later and there is no
  // callback, so the test waits for the layer count: T, B and C make 3.
  ASSERT_TRUE(f.workspace.pasteCopiedLayers(7));
  EXPECT_EQ(namesOf(f.targetLayers()), "T");
  ASSERT_TRUE(waitUntil([&] { return f.targetLayers().size() == 3; }));
  EXPECT_EQ(namesOf(f.targetLayers()), "T B C");
  // Between tabs the paste runs as a layer copy, so the edit has that name and not "Paste".
  EXPECT_EQ(f.targetSession().history().undoName(), "Copy Layers from Project");
  f.expectIdle();
}

TEST(WorkspaceLayerCopyTest, PasteIsLeftToTheSessionWhenTheRecordCannotServe) {
  struct Case {
    const char* name;
    QList<QUuid> ids;
    int changeCount;
    bool busy;
  };
  // Each case breaks one condition and keeps the others: 8 differs from the recorded 7, no
  // recorded id exists any more, or the copying tab is busy.
  const Case cases[] = {
      {"the clipboard changed since the copy", {idOf("A")}, 8, false},
      {"every copied layer is gone", {idOf("Gone")}, 7, false},
      {"the copying tab cannot take an edit", {idOf("A")}, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyFixture f;
    f.sourceSession().selectionEdits().copiedLayer = CopiedLayer{c.ids, 7};
    f.sourceSession().busyState().setProjectBusy(c.busy);
    const CanvasDocument before = *f.sourceSession().document();
    // False tells the caller that nothing was pasted here, so the session's own paste can still
    // run.
    EXPECT_FALSE(f.workspace.pasteCopiedLayers(c.changeCount));
    EXPECT_EQ(*f.sourceSession().document(), before);
  }
}

TEST(WorkspaceLayerCopyTest, CopyingFromAClosedProjectKeepsFullDepth) {
  // A package on disk: folder "Folder" holding "Deep" (16-bit, masked, with
  // effects), and "Float" (half float above 1) at the top level.
  ProjectSnapshot stored;
  // The snapshot is built by hand, so the manifest's records and the image and mask tables have to
  // agree: each entry is stored under the id of its record, and the folder has none.
  stored.manifest = emptyManifest();
  stored.manifest.width = 40;
  stored.manifest.height = 30;
  ProjectLayerRecord folder;
  folder.id = projectID(1);
  folder.name = QStringLiteral("Folder");
  folder.transform = placedAt(40, 30);
  folder.isGroup = true;
  ProjectLayerRecord deep = pixelRecord(projectID(2), QStringLiteral("Deep"));
  deep.parentID = projectID(1);
  // The mask's file name is formed from the layer's id, as is the name of the image file below.
  deep.maskFile = uuidText(deep.id) + QStringLiteral(".mask.png");
  LayerEffects effects;
  effects.stroke = StrokeEffect{};
  effects.stroke->size = 2;
  deep.effects = effects;
  ProjectLayerRecord floating = pixelRecord(projectID(3), QStringLiteral("Float"), 3, 2);
  // Half-float pixels go to an EXR file, because a PNG cannot hold values above 1.
  floating.imageFile = uuidText(floating.id) + QStringLiteral(".exr");
  stored.manifest.layers = {folder, deep, floating};
  stored.images.insert(projectID(2), sixteenBitAsset(4, 4, QStringLiteral("Deep")));
  stored.images.insert(projectID(3), floatAsset(3, 2, QStringLiteral("Float")));
  stored.masks.insert(projectID(2), greyMaskAsset(4, 4));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Stored.tess"));
  // The package is complete on disk before the workspace below asks for it.
  ProjectStore::write(stored, path);

  ScriptedPrompts prompts;
  ProjectWorkspace workspace;
  workspace.setPrompts(&prompts);
  EditorSession& session = workspace.selectedTab().session();
  session.setDocument(testDocument({pixelLayer("T")}, 200, 200));
  // No path is passed to the copy, so the controller asks for one, and the answer has to be queued
  // before that.
  prompts.openAnswers.push_back({path});
  std::optional<bool> copied;
  workspace.selectedTab().controller().copyLayersFromProjectFile(
      std::nullopt, [&copied](bool result) { copied = result; });
  ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }));
  ASSERT_TRUE(*copied);
  // The recorded text would end in "(several)" if the panel allowed more than one project.
  EXPECT_EQ(prompts.asked, QStringList({"open: Copy Layers from Project"}));

  const LayerList& layers = session.document()->layers;
  ASSERT_EQ(namesOf(layers), "T Folder Deep Float");
  const ImageLayer& copiedFolder = layers[1];
  const ImageLayer& copiedDeep = layers[2];
  const ImageLayer& copiedFloat = layers[3];
  EXPECT_NE(copiedFolder.id, projectID(1));
  EXPECT_EQ(copiedDeep.parentID, copiedFolder.id);
  EXPECT_FALSE(copiedFloat.parentID);
  ASSERT_TRUE(copiedDeep.asset && copiedDeep.asset->deep);
  EXPECT_EQ(copiedDeep.asset->deep->format(), QImage::Format_RGBA64_Premultiplied);
  // Compared with the pixels handed to the store, so a loss of depth on writing or on reading
  // would show.
  EXPECT_EQ(copiedDeep.asset->deep->image(), stored.images[projectID(2)].deep->image());
  ASSERT_TRUE(copiedDeep.mask);
  EXPECT_EQ(copiedDeep.mask->asset.image.image(), stored.masks[projectID(2)].image.image());
  EXPECT_EQ(copiedDeep.effects, effects);
  ASSERT_TRUE(copiedFloat.asset && copiedFloat.asset->deep);
  const QImage floatPixels = copiedFloat.asset->deep->image();
  EXPECT_EQ(floatPixels.format(), QImage::Format_RGBA16FPx4_Premultiplied);
  // Integer pixels would have been cut off at 1, so a value near 2 shows that the layer stayed in
  // floating point all the way.
  EXPECT_NEAR(pixelF(floatPixels, 2, 0)[0], 2.0f, 4e-3f) << "colour above 1 is kept";

  EXPECT_EQ(session.layerSelection().activeLayerID(), copiedFolder.id);
  EXPECT_EQ(session.history().undoName(), "Copy Layers from Project");
  EXPECT_FALSE(session.busyState().isProjectBusy());
  session.undoRedo().undo();
  EXPECT_EQ(namesOf(session.document()->layers), "T");
}

TEST(WorkspaceLayerCopyTest, AnUnreadableProjectFileIsReported) {
  ScriptedPrompts prompts;
  ProjectWorkspace workspace;
  workspace.setPrompts(&prompts);
  QTemporaryDir dir;
  std::optional<bool> copied;
  // With a path given no panel is needed, and the missing package is found only when it is read.
  workspace.selectedTab().controller().copyLayersFromProjectFile(
      dir.filePath(QStringLiteral("Missing.tess")), [&copied](bool result) { copied = result; });
  ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }));
  EXPECT_FALSE(*copied);
  // One alert and the answer false; the empty tab gets no document and is not left busy.
  ASSERT_EQ(prompts.errors.size(), 1);
  EXPECT_TRUE(prompts.errors.front().startsWith("Couldn’t open the project: "));
  EXPECT_FALSE(workspace.selectedTab().session().document());
  EXPECT_FALSE(workspace.selectedTab().session().busyState().isProjectBusy());
}

TEST(WorkspaceLayerCopyTest, DamagedProjectFilesAreReportedOrCopyWhatArrived) {
  // A stored one-layer package, then damaged: what cannot be read ends in the
  // alert with the tab untouched; junk after an image's end still copies.
  const auto replace = [](const QString& path, const std::function<QByteArray(QByteArray)>& f) {
    // The file is read in full before it is opened for writing, so `f` sees the undamaged bytes.
    writeBytes(path, f(fileBytes(path)));
  };
  const auto manifestOf = [](const QString& package) { return package + "/manifest.json"; };
  // The image file carries the id of the one layer in the stored project.
  const auto imageOf = [](const QString& package) {
    return package + "/images/" + uuidText(projectID(1)) + ".png";
  };
  // Declares 1,000,000 × 1,000,000 pixels over five bytes of data. At four bytes a pixel that
  // would be about 4 TB, so the file has to be turned down by its declared size.
  const QByteArray huge = pngFile(1'000'000, 1'000'000, 8, 6, QByteArray(5, '\0'));
  const struct {
    const char* name;
    std::function<void(const QString& package)> damage;
    // True where the damage still leaves a project that can be read, so the copy has to succeed.
    bool copies;
  } cases[] = {
      {"no package at all", [](const QString& p) { QDir(p).removeRecursively(); }, false},
      {"manifest cut half-way",
       [&](const QString& p) {
         replace(manifestOf(p), [](QByteArray b) { return b.left(b.size() / 2); });
       },
       false},
      {"junk after the manifest",
       [&](const QString& p) {
         // Text after the end of the manifest makes the JSON invalid, whereas bytes after the end
         // of a PNG lie outside the image and do no harm.
         replace(manifestOf(p), [](QByteArray b) { return b + "\n}junk"; });
       },
       false},
      {"a canvas that declares two billion pixels a side",
       [&](const QString& p) {
         // Decoded and encoded again, so the manifest stays well formed and only the canvas size
         // is wrong.
         ProjectManifest m = ProjectManifest::decode(fileBytes(manifestOf(p)));
         m.width = m.height = 2'000'000'000;
         writeBytes(manifestOf(p), m.encoded());
       },
       false},
      {"an image cut half-way",
       [&](const QString& p) {
         replace(imageOf(p), [](QByteArray b) { return b.left(b.size() / 2); });
       },
       false},
      {"an image that declares a million pixels a side",
       [&](const QString& p) { writeBytes(imageOf(p), huge); }, false},
      {"junk after an image's end",
       [&](const QString& p) { replace(imageOf(p), [](QByteArray b) { return b + "junk"; }); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Stored.tess"));
    // A sound package is written anew for each case, so the damage of one does not reach the next.
    ProjectStore::write(oneLayerSnapshot(QStringLiteral("Stored")), path);
    c.damage(path);

    ScriptedPrompts prompts;
    ProjectWorkspace workspace;
    workspace.setPrompts(&prompts);
    EditorSession& session = workspace.selectedTab().session();
    // The layer "T" is there to show that a failed copy leaves the document alone.
    session.setDocument(testDocument({pixelLayer("T")}, 20, 20));
    std::optional<bool> copied;
    workspace.selectedTab().controller().copyLayersFromProjectFile(
        path, [&copied](bool result) { copied = result; });
    ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, c.copies);
    EXPECT_EQ(namesOf(session.document()->layers), c.copies ? "T Stored" : "T");
    if (c.copies) {
      EXPECT_TRUE(prompts.errors.isEmpty());
    } else {
      ASSERT_EQ(prompts.errors.size(), 1);
      EXPECT_TRUE(prompts.errors.front().startsWith("Couldn’t open the project: "));
    }
    // The tab must be free again after a failure as well as after a copy, or it would take no
    // further commands.
    EXPECT_FALSE(session.busyState().isProjectBusy());
  }
}
