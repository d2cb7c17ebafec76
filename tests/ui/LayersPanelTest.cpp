// The layers panel: what each row shows, updates that touch only the rows that changed, the
// selection kept in step with the session, the row controls and the empty states.
#include "ui/layers/LayersPanel.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/selection/SelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerCellDelegate.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayerThumbnailCache.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

/// A document of 400 × 300 with a folder, a masked layer, a layer with two
/// effects, a clipped layer and a hidden folder.
CanvasDocument sampleDocument() {
  // The layers are built in document order, bottom to top, while the panel lists them top to
  // bottom. Many tests rely on the resulting rows: Hidden 0, Inside 1, Folder 2, Effects 3,
  // Clipped 4, Base 5, Masked 6.
  ImageLayer masked = pixelLayer("Masked", std::nullopt, 0, 0, 400, 300);
  // The two false values leave the mask disabled and unlinked, which the row must show as a
  // disabled mark and an open link.
  masked.mask = LayerMask{testMaskAsset(400, 300), false, std::nullopt, false};
  // At 200 × 300 from the origin this layer covers exactly the left half of the canvas. The
  // Ctrl-click test probes points on both sides of x = 200.
  ImageLayer effects = pixelLayer("Effects", idOf("Folder"), 0, 0, 200, 300);
  effects.effects = LayerEffects{};
  effects.effects->stroke = StrokeEffect{};
  effects.effects->outerGlow = OuterGlowEffect{};
  // One effect stays on and one is off, so tests can tell "Hide" from "Show" on the effect eyes.
  effects.effects->outerGlow->enabled = false;
  ImageLayer base = pixelLayer("Base", idOf("Folder"));
  ImageLayer clipped = clippedTo(pixelLayer("Clipped", idOf("Folder")), "Base");
  ImageLayer hiddenFolder = hidden(folderLayer("Hidden"));
  // This layer is not hidden itself. It is dimmed in the list only because its folder is.
  ImageLayer inside = pixelLayer("Inside", idOf("Hidden"));
  // A folder and its members are tied by the parent id given to each layer. The array order only
  // decides which row stands above which.
  return testDocument({masked, folderLayer("Folder"), base, clipped, effects, hiddenFolder, inside},
                      400, 300);
}

// Gives each test a fresh session with the sample document and a shown panel on it. Tests act on
// one side, call settle(), then read the other.
struct PanelFixture : ::testing::Test {
  // The document is set before the panel is built, so the first list is already complete. The
  // panel is shown because the mouse tests need real row rectangles; the seven rows together take
  // 6 × 52 + 100 = 412 pixels of its 700.
  PanelFixture() {
    session.setDocument(sampleDocument());
    panel = std::make_unique<LayersPanel>(session);
    panel->resize(300, 700);
    panel->show();
    settle();
  }
  // Handling one event can post another, so the queue is run three times before waiting for the
  // thumbnails. Call it after a change whose effect on the rows or their geometry is read next.
  void settle() {
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    panel->coordinator().thumbnails().waitForPictures();
  }
  NativeLayerListCoordinator& coordinator() { return panel->coordinator(); }
  // The name only serves to derive the layer's id, so it keeps finding the row after a rename:
  // once "Base" is called "Floor", cellOf("Base") still returns that row. The row number is looked
  // up anew on each call because rows move.
  const LayerCell& cellOf(const char* name) {
    return coordinator().cell(coordinator().rowOf(idOf(name)));
  }

  // The panel holds on to this session, so the session is declared first and thereby destroyed
  // last.
  EditorSession session;
  std::unique_ptr<LayersPanel> panel;
};

TEST_F(PanelFixture, RowsShowFoldersMasksEffectsClippingAndHiddenLayers) {
  // The topmost layer comes first, and a folder stands directly above its members even though it
  // precedes them in the document's bottom-to-top array.
  EXPECT_EQ(panel->rowNames(),
            QStringList({"Hidden", "Inside", "Folder", "Effects", "Clipped", "Base", "Masked"}));
  struct Case {
    const char* name;
    double indent;
    bool disclosure;
    double maskWidth;
    double maskGap;
    bool link;
    QString nameText;
    QString dimensions;
    int height;
    double alpha;
  };
  // One level of nesting indents by 24, and clipping adds another 24, so "Clipped" inside "Folder"
  // stands at 48. A row is 52 high plus 24 for each effect, which gives "Effects" 52 + 2 × 24 =
  // 100. The mask gap grows from 5 to 13 to make room for the link. "Inside" gets 0.35 from its
  // hidden folder.
  const Case cases[] = {
      {"Inside", 24, false, 0, 5, false, "Inside", "10 × 10 px", 52, 0.35},
      {"Hidden", 0, true, 0, 5, false, "Hidden", "Folder", 52, 0.35},
      {"Folder", 0, true, 0, 5, false, "Folder", "Folder", 52, 1},
      {"Effects", 24, false, 0, 5, false, "Effects", "200 × 300 px", 100, 1},
      {"Clipped", 48, false, 0, 5, false, "\u21B3 Clipped", "Clipped to Base", 52, 1},
      {"Base", 24, false, 0, 5, false, "Base", "10 × 10 px", 52, 1},
      {"Masked", 0, false, 30, 13, true, "Masked", "400 × 300 px", 52, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cell is looked up by id, so the order of the table need not match the order of the rows.
    const LayerCell& cell = cellOf(c.name);
    EXPECT_EQ(cell.indent, c.indent);
    EXPECT_EQ(cell.disclosureShown, c.disclosure);
    EXPECT_EQ(cell.maskWidth, c.maskWidth);
    EXPECT_EQ(cell.maskGap, c.maskGap);
    EXPECT_EQ(cell.linkShown, c.link);
    EXPECT_EQ(cell.nameText, c.nameText);
    EXPECT_EQ(cell.dimensions, c.dimensions);
    EXPECT_EQ(cell.height(), c.height);
    EXPECT_EQ(cell.alpha, c.alpha);
  }
  const LayerCell& masked = cellOf("Masked");
  EXPECT_TRUE(masked.disabledMaskMark);
  EXPECT_FALSE(masked.linked);
  EXPECT_EQ(masked.linkTooltip, "Link layer and mask so they move together");
  // Thumbnails keep the 4:3 shape of the 400 × 300 layer inside their box: 36 × 300 / 400 = 27,
  // and for the mask 30 × 300 / 400 = 22.5, rounded to 23.
  EXPECT_EQ(masked.thumbnailSize, QSize(36, 27));
  EXPECT_EQ(masked.maskThumbnailSize, QSize(30, 23));
  const LayerCell& effects = cellOf("Effects");
  // The size is asserted, not merely expected, because the lines below index into the list.
  ASSERT_EQ(effects.effectRows.size(), 2);
  EXPECT_EQ(effects.effectRows[0].kind, LayerEffectKind::stroke);
  EXPECT_TRUE(effects.effectRows[0].enabled);
  EXPECT_EQ(effects.effectRows[1].kind, LayerEffectKind::outerGlow);
  EXPECT_FALSE(effects.effectRows[1].enabled);
  // The eye's label names what a press will do, not the present state: the glow is off, so it
  // offers to show it.
  EXPECT_TRUE(effects.effectRows[1].eyeAccessibility.startsWith("Show "));
  EXPECT_EQ(cellOf("Clipped").depthTagShown, false);
  // Pictures arrive later than the rows. This holds only because settle() in the constructor
  // waited for them.
  EXPECT_TRUE(coordinator().thumbnailPicture(coordinator().rowOf(idOf("Masked"))));
  EXPECT_TRUE(coordinator().maskThumbnailPicture(coordinator().rowOf(idOf("Masked"))));
}

TEST(LayerCellTest, SizeTextAndDepthTags) {
  // Both sides are rounded to whole pixels for display, 20.5 to 21 and 10.49 to 10, while the
  // percentage is worked out from the unrounded size.
  ImageLayer layer = pixelLayer("L", std::nullopt, 0, 0, 20.5, 10.49);
  EXPECT_EQ(layerSizeText(layer), QString::fromUtf8("21 × 10 px · 102.5%"));
  // The scale is the shown size over the asset's own size: 600 / 1200 = 50 %.
  layer.asset = testAsset(1200, 800);
  layer.transform.size = {600, 400};
  EXPECT_EQ(layerSizeText(layer), QString::fromUtf8("600 × 400 px · 50%"));
  // 1200.5 / 1200 is about 100.04 %, close enough to full size that the percentage is left out,
  // although the rounded width already reads 1201.
  layer.transform.size = {1200.5, 800};
  EXPECT_EQ(layerSizeText(layer), QString::fromUtf8("1201 × 800 px")) << "within 0.05 %";
  EXPECT_FALSE(depthTag(layer));
  // The tag follows the pixel format of the deep image: 16-bit integer channels give "16-Bit", and
  // the half-float format below gives "HDR".
  layer.asset->deep = PixelImage(QImage(2, 2, QImage::Format_RGBA64_Premultiplied));
  EXPECT_EQ(depthTag(layer), "16-Bit");
  layer.asset->deep = PixelImage(QImage(2, 2, QImage::Format_RGBA16FPx4_Premultiplied));
  EXPECT_EQ(depthTag(layer), "HDR");
  layer.text = LayerText{};
  // The text shares the asset's own image, which is also how settingsDocument() builds an editable
  // text layer. The deep image is still set, so it is the text that suppresses the "HDR" tag.
  layer.text->image = layer.asset->image;
  EXPECT_FALSE(depthTag(layer)) << "editable text shows no tag";
  // The animation takes precedence: the layer still has its text and its deep image, yet the tag
  // reads "GIF".
  layer.gifAnimation = GIFAnimation{};
  EXPECT_EQ(depthTag(layer), "GIF");
}

// A layer turned onto its side (by a quarter turn of the canvas, either way)
// shows its sides swapped; upside down or at a slant it keeps them.
TEST(LayerCellTest, SizeTextGivesTheSidesAsTheLayerStands) {
  struct Case {
    double rotation;
    const char* expected;
  };
  // Both signs of each turn are listed, and 270 as well as -90, because a rotation may be stored
  // in any of these forms and must give the same text.
  const Case cases[] = {
      {90, "160 × 240 px · 50%"},   {-90, "160 × 240 px · 50%"}, {270, "160 × 240 px · 50%"},
      {-270, "160 × 240 px · 50%"}, {180, "240 × 160 px · 50%"}, {-180, "240 × 160 px · 50%"},
      {30, "240 × 160 px · 50%"},   {0, "240 × 160 px · 50%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    ImageLayer layer = pixelLayer("L", std::nullopt, 0, 0, 240, 160);
    // The asset is twice the layer's size, so the scale is 240 / 480 = 50 % in every case.
    // Dividing the swapped width by the asset's width would give 160 / 480, about 33 %, so the
    // swap must not reach the percentage.
    layer.asset = testAsset(480, 320);
    layer.transform.rotation = c.rotation;
    EXPECT_EQ(layerSizeText(layer), QString::fromUtf8(c.expected));
  }
}

/// Counts the model's announcements.
struct ModelSignals {
  // Counting starts at construction, so create it after the fixture has settled. It has to be
  // built on the model that the test then changes.
  explicit ModelSignals(NativeLayerListCoordinator& model)
      : changed(&model, &QAbstractItemModel::dataChanged),
        inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        reset(&model, &QAbstractItemModel::modelReset) {}
  /// The rows of every dataChanged that is no thumbnail arrival.
  QList<int> changedRows() const {
    // A row announced twice appears twice. Comparing the result with an exact list therefore also
    // catches needless repeats, not just wrong rows.
    QList<int> rows;
    for (const QList<QVariant>& each : changed) {
      // The third argument of dataChanged is the list of roles. A change of the decoration role
      // alone is a picture that has arrived, at a time the test does not control, so it is
      // skipped.
      const auto roles = each.at(2).value<QList<int>>();
      if (roles == QList<int>{Qt::DecorationRole})
        continue;
      // One signal can cover a range of rows, with both ends included, so the range is spread out
      // into single rows.
      for (int r = each.at(0).toModelIndex().row(); r <= each.at(1).toModelIndex().row(); ++r)
        rows.append(r);
    }
    return rows;
  }
  // The spies keep adding up until they are cleared, so a later count includes everything since
  // the last clear().
  QSignalSpy changed, inserted, removed, reset;
};

TEST_F(PanelFixture, AnEditUpdatesOnlyTheRowsItChanges) {
  ModelSignals spy(coordinator());
  session.layerSelection().selectLayers({idOf("Base")}, idOf("Base"));
  settle();
  // Selecting the layer may announce rows of its own. Those are dropped here so that only the
  // edits below are counted.
  spy.changed.clear();

  // The coordinator keeps a copy of each layer for its row. That copy must take the new opacity
  // even when nothing is announced, or later readers of rows() would see an old value.
  session.opacityBlend().setActiveLayerOpacity(0.5);
  settle();
  EXPECT_TRUE(spy.changedRows().isEmpty()) << "rows do not show opacity";
  EXPECT_EQ(coordinator().rows()[coordinator().rowOf(idOf("Base"))].opacity, 0.5)
      << "the row still holds its layer's new value";
  session.layerCommands().renameLayer(idOf("Base"), "Floor");
  settle();
  // Exactly one entry is expected: the renamed row, announced once.
  EXPECT_EQ(spy.changedRows(), QList<int>({coordinator().rowOf(idOf("Base"))}));
  EXPECT_EQ(cellOf("Base").nameText, "Floor");
  spy.changed.clear();

  session.layerCommands().toggleLayerVisibility(idOf("Masked"));
  settle();
  // "Masked" is the bottom row, number 6. Its visibility affects no other row, unlike that of a
  // folder, which also dims its members.
  EXPECT_EQ(spy.changedRows(), QList<int>({6}));
  EXPECT_EQ(spy.inserted.count() + spy.removed.count() + spy.reset.count(), 0);
  spy.changed.clear();

  // Collapsing takes Effects, Clipped and Base out of the list. They are neighbours, so a single
  // removal covers them, and a reset would lose the point of updating row by row.
  session.layerSelection().toggleGroupExpansion(idOf("Folder"));
  settle();
  EXPECT_EQ(spy.removed.count(), 1) << "the folder's three members go in one removal";
  EXPECT_EQ(spy.reset.count(), 0);
  EXPECT_EQ(panel->rowNames(), QStringList({"Hidden", "Inside", "Folder", "Masked"}));

  session.layerCommands().addBlankLayer();
  settle();
  // The insert spy was never cleared, so a count of 1 also shows that collapsing the folder
  // inserted nothing.
  EXPECT_EQ(spy.inserted.count(), 1);
  EXPECT_EQ(spy.reset.count(), 0);
}

TEST_F(PanelFixture, AnotherDocumentWithTheSameLayersResetsTheList) {
  ModelSignals spy(coordinator());
  CanvasDocument other = sampleDocument();
  // The layers keep the same ids as before, so only the document's id tells the two apart. Without
  // a new id, the change would look like a rename of one layer.
  other.id = QUuid::createUuid();
  // Index 0 is the bottom layer, "Masked", whose id stays while its name changes. The last check
  // finds it by that id.
  other.layers.edit(0).name = "Other";
  session.setDocument(other);
  settle();
  // A different document must arrive as one reset, with no row-by-row changes mixed in.
  EXPECT_EQ(spy.reset.count(), 1);
  EXPECT_EQ(spy.inserted.count() + spy.removed.count(), 0);
  EXPECT_EQ(cellOf("Masked").nameText, "Other");
}

TEST_F(PanelFixture, SelectionStaysInStepBothWays) {
  QItemSelectionModel& selection = *coordinator().selectionModel();
  // From session to list: the row selection follows after events have run.
  session.layerSelection().selectLayers(idSetOf({"Base", "Masked"}), idOf("Masked"));
  settle();
  QList<int> rows;
  for (const QModelIndex& index : selection.selectedRows())
    rows.append(index.row());
  // selectedRows() promises no order, so the rows are sorted before they are compared.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, QList<int>({5, 6}));

  // From list to session: the selection changes at once, with no settle() before the checks. Row 0
  // is "Hidden", which becomes both the only selected layer and the active one.
  selection.setCurrentIndex(coordinator().index(0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Hidden"}));
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("Hidden"));

  // Selecting an effect must empty the row selection, otherwise both the layer and its effect
  // would appear selected.
  session.effects().selectEffect(LayerEffectKind::stroke, idOf("Effects"), false);
  settle();
  EXPECT_TRUE(selection.selectedRows().isEmpty()) << "an effect row is selected instead";
}

TEST_F(PanelFixture, TheEyeSweepsOverRowsAsOneStep) {
  LayerTableView& list = panel->list();
  // The eyes stand in one column whatever the indent, so 18 from the left works for the folder and
  // for its indented members. 26 is half of the 52-pixel main part, which also lands on the eye in
  // the taller "Effects" row; the middle of that row would miss it.
  const auto eyeOf = [&](int row) {
    const QRect rect = list.visualRect(coordinator().index(row));
    return QPoint(rect.left() + 18, rect.top() + 26);
  };
  const int first = coordinator().rowOf(idOf("Folder"));
  // The press sets the direction of the sweep. "Folder" is visible, so it and each row passed over
  // are hidden.
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, eyeOf(first));
  // The pointer visits rows 3, 4 and 5 one by one, with the button still held from the press on
  // row 2.
  for (int row = first + 1; row <= first + 3; ++row)
    QTest::mouseMove(list.viewport(), eyeOf(row));
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, eyeOf(first + 3));
  settle();
  // Each layer's own flag is read. Hiding just the folder would dim its members in the list but
  // leave their flags true, and so fail here.
  for (const char* name : {"Folder", "Effects", "Clipped", "Base"})
    EXPECT_FALSE(session.document()->layer(idOf(name))->isVisible) << name;
  EXPECT_EQ(session.history().undoName(), "Hide Layer");
  // A single undo must bring back all four layers, which shows that the sweep was recorded as one
  // step and not as one per row.
  session.undoRedo().undo();
  for (const char* name : {"Folder", "Effects", "Clipped", "Base"})
    EXPECT_TRUE(session.document()->layer(idOf(name))->isVisible) << name;
}

TEST_F(PanelFixture, AltClickAtTheBottomOfARowTogglesClipping) {
  LayerTableView& list = panel->list();
  const QRect rect = list.visualRect(coordinator().index(coordinator().rowOf(idOf("Clipped"))));
  // Four pixels above the bottom edge lies inside the clipping zone. "Clipped" already has a base,
  // so the click releases it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier,
                    QPoint(rect.center().x(), rect.bottom() - 4));
  settle();
  // maskSourceID holds the base of a clipped layer, and a released layer has none.
  EXPECT_FALSE(session.document()->layer(idOf("Clipped"))->maskSourceID);
  EXPECT_EQ(session.history().undoName(), "Release Clipping Mask");
  // The rectangle is read after settle(), because releasing the layer changes its row. Even 2
  // pixels above its bottom edge, a folder row offers no clipping zone.
  const QRect folder = list.visualRect(coordinator().index(coordinator().rowOf(idOf("Folder"))));
  EXPECT_FALSE(list.isInClippingZone(coordinator().rowOf(idOf("Folder")),
                                     QPoint(folder.center().x(), folder.bottom() - 2)));
}

TEST_F(PanelFixture, ClicksOnTheRowControls) {
  LayerTableView& list = panel->list();
  const int masked = coordinator().rowOf(idOf("Masked"));
  // The layout is computed from the same cell and rectangle that the list uses, so the clicks land
  // on the controls without fixed coordinates. It is valid only while the row stays where it is.
  const LayerCellLayout layout(coordinator().cell(masked),
                               QRectF(list.visualRect(coordinator().index(masked))));
  // One click both activates the layer and makes its mask the edit target. The click on the layer
  // thumbnail further down keeps the layer active but turns the target back to the pixels.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, layout.maskThumbnail.center().toPoint());
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("Masked"));
  EXPECT_TRUE(session.layerSelection().isMaskSelected());
  // The link is a toggle, and the sample mask starts unlinked, so a single click links it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, layout.link.center().toPoint());
  EXPECT_TRUE(session.document()->layer(idOf("Masked"))->mask->isLinked);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, layout.thumbnail.center().toPoint());
  EXPECT_FALSE(session.layerSelection().isMaskSelected());

  const int effects = coordinator().rowOf(idOf("Effects"));
  const LayerCellLayout effectLayout(coordinator().cell(effects),
                                     QRectF(list.visualRect(coordinator().index(effects))));
  // This point lies on the effect's row but not on its eye, so it selects the effect. The next
  // click, on the eye, switches the effect off.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    effectLayout.effectRows[0].center().toPoint() + QPoint(60, 0));
  EXPECT_EQ(session.effects().effectSelection(),
            (LayerEffectSelection{idOf("Effects"), LayerEffectKind::stroke}));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    effectLayout.effectEyes[0].center().toPoint());
  EXPECT_FALSE(
      session.document()->layer(idOf("Effects"))->effects->isEnabled(LayerEffectKind::stroke));
  EXPECT_EQ(session.history().undoName(), "Hide Stroke");

  // The edits above must reach the list before the folder's layout is read.
  settle();
  const int folder = coordinator().rowOf(idOf("Folder"));
  const LayerCellLayout folderLayout(coordinator().cell(folder),
                                     QRectF(list.visualRect(coordinator().index(folder))));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    folderLayout.disclosure.center().toPoint());
  // Folding is kept in the session as a set of collapsed ids, so no change to the document is
  // looked for.
  EXPECT_TRUE(session.layerSelection().collapsedGroupIDs().contains(idOf("Folder")));
}

// Ctrl-click on a thumbnail loads the layer's pixels or its mask as the
// selection; Shift adds it, Alt subtracts it, each one undo step.
TEST_F(PanelFixture, CtrlClickOnAThumbnailLoadsItsSelection) {
  LayerTableView& list = panel->list();
  // The layout is computed again for each click, because a click may change rows before the next
  // one.
  const auto layoutOf = [&](const char* name) {
    const int row = coordinator().rowOf(idOf(name));
    return LayerCellLayout(coordinator().cell(row),
                           QRectF(list.visualRect(coordinator().index(row))));
  };
  // Waiting is part of the click: the history and the selection are only final once the session is
  // no longer busy.
  const auto click = [&](QRectF target, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, target.center().toPoint());
    // The outline is traced on a worker while the project shows busy.
    EXPECT_TRUE(waitUntil([&] { return !session.busyState().isProjectBusy(); }));
    settle();
  };
  // The mask of "Masked" is made black over the canvas's right half: its
  // black areas are what a Ctrl-click on the mask loads.
  CanvasDocument document = sampleDocument();
  const qsizetype maskedIndex = document.indexOfLayer(idOf("Masked"));
  ASSERT_GE(maskedIndex, 0);
  // The layer is changed as a copy and put back with replace(), so the document sees a whole new
  // layer.
  ImageLayer masked = document.layers[maskedIndex];
  QImage grey(400, 300, QImage::Format_Grayscale8);
  grey.fill(255);
  // The painter is a temporary that ends with this statement. Painting is thus finished before the
  // image is copied into the mask below.
  QPainter(&grey).fillRect(200, 0, 200, 300, Qt::black);
  masked.mask->asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                        std::nullopt};
  document.layers.replace(maskedIndex, masked);
  session.setDocument(document);
  settle();
  SelectionController& selection = session.selection();
  // The test starts without a selection, so what the first click shows can come only from that
  // click.
  ASSERT_FALSE(session.document()->selection);

  // "Effects" covers the left half; the mask of "Masked" is black on the right half.
  click(layoutOf("Effects").thumbnail, Qt::ControlModifier);
  EXPECT_EQ(session.history().undoName(), "Load Layer Selection");
  EXPECT_TRUE(selection.selectionContains({100, 150}));
  EXPECT_FALSE(selection.selectionContains({300, 150}));

  // Shift adds the mask's black area, x from 200 to 400, so the point at 300 becomes selected.
  click(layoutOf("Masked").maskThumbnail, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(session.history().undoName(), "Load Mask Selection");
  EXPECT_TRUE(selection.selectionContains({300, 150}));

  // Subtracting the left half removes the point at 100 and leaves the one that came from the mask.
  // This would fail if Alt replaced the selection instead.
  click(layoutOf("Effects").thumbnail, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(selection.selectionContains({100, 150}));
  EXPECT_TRUE(selection.selectionContains({300, 150}));
  // Three clicks give three steps. Setting the document beforehand left none in the history.
  EXPECT_EQ(session.history().past().size(), 3);
  // The clicks load a selection only: the mask did not become the edit target.
  EXPECT_FALSE(session.layerSelection().isMaskSelected());
}

TEST_F(PanelFixture, ARightClickReadiesTheSelectionForTheMenu) {
  LayerTableView& list = panel->list();
  const int masked = coordinator().rowOf(idOf("Masked"));
  const LayerCellLayout layout(coordinator().cell(masked),
                               QRectF(list.visualRect(coordinator().index(masked))));
  // The caller owns the returned menu, hence the unique_ptr. The selection is already updated when
  // the call returns, so it can be checked without showing the menu.
  std::unique_ptr<QMenu> menu(list.prepareContextMenu(layout.maskThumbnail.center().toPoint()));
  ASSERT_TRUE(menu);
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Masked"}));
  EXPECT_TRUE(session.layerSelection().isMaskSelected());
  // The wording of the delete action follows the edit target, which the right-click on the mask
  // thumbnail has just set to the mask.
  EXPECT_EQ(menu->findChild<QAction*>("deleteLayerAction")->text(), "Delete Mask");

  session.layerSelection().selectLayers(idSetOf({"Base", "Masked"}), idOf("Masked"));
  settle();
  const int base = coordinator().rowOf(idOf("Base"));
  // A right-click inside a multiple selection keeps it and only moves the active layer, here from
  // "Masked" to "Base". The delete action then speaks of all selected layers.
  menu.reset(list.prepareContextMenu(list.visualRect(coordinator().index(base)).center()));
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Base", "Masked"}));
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("Base"));
  EXPECT_EQ(menu->findChild<QAction*>("deleteLayerAction")->text(), "Delete Selected Layers");
  // Row 6 is the last one, so 40 pixels below it there is no row. No menu is made, and the result
  // is null.
  const QRect below = list.visualRect(coordinator().index(6));
  EXPECT_FALSE(list.prepareContextMenu(QPoint(below.center().x(), below.bottom() + 40)));
}

TEST_F(PanelFixture, DoubleClickRenamesInPlace) {
  LayerTableView& list = panel->list();
  const int base = coordinator().rowOf(idOf("Base"));
  const LayerCellLayout layout(coordinator().cell(base),
                               QRectF(list.visualRect(coordinator().index(base))));
  // The double-click must hit the name. On a thumbnail it can open a layer's settings or text
  // instead.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, layout.name.center().toPoint());
  settle();
  // The editor exists only while renaming, so it is looked up after settle() and must not be used
  // once Return has closed it.
  auto* editor = list.findChild<QLineEdit*>("layerNameEditor");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), "Base");
  editor->setText("Ground");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(session.document()->layer(idOf("Base"))->name, "Ground");
  EXPECT_EQ(session.history().undoName(), "Rename Layer");
  // Committing also ends the renaming state in the session. If it stayed set, the row would still
  // count as being edited.
  EXPECT_FALSE(session.layerSelection().renamingLayerID());
}

TEST_F(PanelFixture, EmptyStatesAndTheKindMenu) {
  session.layerSelection().setLayerSearchText("nothing like it");
  settle();
  EXPECT_EQ(panel->emptyTitle(), "No layers match the filter.");
  // The button clears the search, and the message goes away at once, without another settle().
  panel->findChild<QPushButton*>("layersClearAll")->click();
  EXPECT_TRUE(session.layerSelection().layerSearchText().isEmpty());
  EXPECT_EQ(panel->emptyTitle(), "");

  // Each call builds a new menu that the caller owns. Its actions belong to it, so "folders" must
  // not be used after the reset below.
  std::unique_ptr<QMenu> menu(panel->makeKindMenu());
  QAction* folders = menu->findChild<QAction*>("layerFilterFolder");
  ASSERT_TRUE(folders);
  folders->trigger();
  EXPECT_EQ(session.layerSelection().layerTypeFilter(), QSet<LayerType>({LayerType::folder}));
  // The menu is built again to read its tick marks afresh: with a kind filter on, "All" is not
  // ticked, and triggering it empties the filter.
  menu.reset(panel->makeKindMenu());
  QAction* all = menu->findChild<QAction*>("layerFilterAll");
  EXPECT_FALSE(all->isChecked());
  all->trigger();
  EXPECT_TRUE(session.layerSelection().layerTypeFilter().isEmpty());

  // An open document without layers and a session without any document are different empty states.
  // They get different advice.
  session.setDocument(testDocument({}));
  settle();
  EXPECT_EQ(panel->emptyTitle(), "No layers yet");
  EXPECT_EQ(panel->emptyText(), "Import a file or add a blank layer.");
  // The session is declared before its panel so that it outlives it.
  EditorSession empty;
  LayersPanel emptyPanel(empty);
  EXPECT_EQ(emptyPanel.emptyText(), "Create a canvas or import a file.");
}

TEST_F(PanelFixture, TheSearchButtonOpensAndClosesTheSearch) {
  auto* button = panel->findChild<QToolButton*>("layerSearchButton");
  button->click();
  EXPECT_TRUE(panel->isSearching());
  auto* field = panel->findChild<QLineEdit*>("layerSearch");
  // Lower-case "clip" finds "Clipped", so the search ignores case. The matching layer is listed
  // without the folder that holds it.
  QTest::keyClicks(field, "clip");
  EXPECT_EQ(session.layerSelection().layerSearchText(), "clip");
  settle();
  EXPECT_EQ(panel->rowNames(), QStringList({"Clipped"}));
  // Escape clears the text but leaves the field open. Here it is the button that closes it.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(session.layerSelection().layerSearchText().isEmpty());
  EXPECT_TRUE(panel->isSearching()) << "the first Escape only empties the field";
  button->click();
  EXPECT_FALSE(panel->isSearching());
}

TEST_F(PanelFixture, AClickOnTheRowBodyReturnsTheEditTargetToThePixels) {
  LayerTableView& list = panel->list();
  const int masked = coordinator().rowOf(idOf("Masked"));
  // One layout serves all the cases, since changing the edit target does not move the row.
  const LayerCellLayout layout(coordinator().cell(masked),
                               QRectF(list.visualRect(coordinator().index(masked))));
  struct Case {
    const char* where;
    QPointF point;
    bool maskStaysTarget;
  };
  const Case cases[] = {
      {"name", layout.name.center(), false},
      {"size line", layout.dimensions.center(), false},
      {"empty part of the row", QPointF(layout.row.right() - 4, layout.row.top() + 4), false},
      {"mask thumbnail", layout.maskThumbnail.center(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each case begins by making the mask the target. Otherwise the first click that returned to
    // the pixels would let the following cases pass without doing anything.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, layout.maskThumbnail.center().toPoint());
    settle();
    ASSERT_TRUE(session.layerSelection().isMaskSelected());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, c.point.toPoint());
    settle();
    EXPECT_EQ(session.layerSelection().isMaskSelected(), c.maskStaysTarget);
    // Whatever part of the row is clicked, the layer itself stays the only one selected.
    EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Masked"}));
  }
}

/// A plain layer, an editable text layer, a Curves and an Invert layer.
CanvasDocument settingsDocument() {
  ImageLayer text = pixelLayer("Text", std::nullopt, 0, 0, 40, 20);
  text.text = LayerText{};
  // Sharing the asset's image is what makes this an editable text layer, as in the size text test.
  text.text->image = text.asset->image;
  ImageLayer curves = pixelLayer("Curves");
  // An adjustment layer has no pixels of its own, so the asset is taken away.
  curves.asset.reset();
  curves.adjustment = LayerAdjustment{};
  curves.adjustment->kind = AdjustmentKind::curves;
  // The copy carries the id of "Curves" as well, so id and name have to be replaced. With two
  // layers of the same id, looking up a row by id would be ambiguous.
  ImageLayer invert = curves;
  invert.id = idOf("Invert");
  invert.name = "Invert";
  invert.adjustment->kind = AdjustmentKind::invert;
  return testDocument({pixelLayer("Plain"), text, curves, invert}, 400, 300);
}

TEST(LayersPanelDoubleClickTest, ThumbnailsOfLayersWithSettingsOpenThemOrWait) {
  // The expected results exclude one another: a double-click either renames, reopens the
  // adjustment or opens the text. Cases name only what differs from the defaults.
  struct Case {
    const char* layer;
    bool onThumbnail;
    bool renames;
    bool reopens = false;
    bool editsText = false;
  };
  // On its thumbnail an adjustment layer asks for its settings (Invert has
  // none) and an editable text layer opens its text for typing.
  const Case cases[] = {
      {"Curves", true, false, true},      {"Curves", false, true}, {"Invert", true, true},
      {"Text", true, false, false, true}, {"Text", false, true},   {"Plain", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + (c.onThumbnail ? " thumbnail" : " name"));
    // Each case gets its own session and panel, so an editor or tool left active by one cannot
    // affect the next.
    EditorSession session;
    session.setDocument(settingsDocument());
    LayersPanel panel(session);
    panel.resize(300, 600);
    panel.show();
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    LayerTableView& list = panel.list();
    const int row = panel.coordinator().rowOf(idOf(c.layer));
    ASSERT_GE(row, 0);
    const LayerCellLayout layout(panel.coordinator().cell(row),
                                 QRectF(list.visualRect(panel.coordinator().index(row))));
    // The same layer is tried at both points, which shows that the place of the click decides and
    // not just the kind of layer.
    const QPointF at = c.onThumbnail ? layout.thumbnail.center() : layout.name.center();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at.toPoint());
    // The gesture ends with the button let go, as the hand does.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(session.layerSelection().activeLayerID(), idOf(c.layer));
    EXPECT_EQ(session.layerSelection().renamingLayerID().has_value(), c.renames);
    // An empty optional is expected where no settings should open, so a request for the wrong
    // layer fails just like a missing one.
    EXPECT_EQ(session.adjustmentEdits().adjustmentEditingID(),
              c.reopens ? std::optional(idOf(c.layer)) : std::nullopt);
    const std::optional<TextDraft>& draft = session.textDrafts().textDraft();
    EXPECT_EQ(draft ? draft->layerID : std::nullopt,
              c.editsText ? std::optional(idOf(c.layer)) : std::nullopt);
    // Opening a text for typing also switches to the type tool. The other cases must leave the
    // tool as it was.
    EXPECT_EQ(session.toolSettings().tool() == NavigationTool::type, c.editsText);
    // The request opened for "Curves" is taken back and the events are run while panel and session
    // still exist, so that nothing of it is pending when they are destroyed.
    session.adjustmentEdits().withdrawAdjustmentRequest();
    QApplication::processEvents();
  }
}

TEST_F(PanelFixture, ADoubleClickOnAnEffectRowOpensItsEditor) {
  LayerTableView& list = panel->list();
  const int effects = coordinator().rowOf(idOf("Effects"));
  const LayerCellLayout layout(coordinator().cell(effects),
                               QRectF(list.visualRect(coordinator().index(effects))));
  // Row 1 is the outer glow, which is switched off in the sample. Its editor must open all the
  // same.
  const QPoint at = layout.effectRows[1].center().toPoint() + QPoint(60, 0);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(session.effects().effectsEditing(),
            (LayerEffectSelection{idOf("Effects"), LayerEffectKind::outerGlow}));
  EXPECT_FALSE(session.layerSelection().renamingLayerID());
  // The edit is ended before the fixture is torn down.
  session.effects().endEffectEdit(false);
}

TEST_F(PanelFixture, EachControlShowsItsOwnTooltip) {
  CanvasDocument document = sampleDocument();
  // "Base" gets a 16-bit image because none of the sample layers shows a depth tag, and that tag
  // has a tooltip of its own.
  for (qsizetype i = 0; i < document.layers.size(); ++i)
    if (document.layers[i].id == idOf("Base"))
      document.layers.edit(i).asset->deep =
          PixelImage(QImage(10, 10, QImage::Format_RGBA64_Premultiplied));
  session.setDocument(document);
  settle();
  LayerTableView& list = panel->list();
  const auto layoutOf = [&](const char* name) {
    const int row = coordinator().rowOf(idOf(name));
    return LayerCellLayout(coordinator().cell(row),
                           QRectF(list.visualRect(coordinator().index(row))).adjusted(0, 0, 0, -2));
  };
  const LayerCellLayout masked = layoutOf("Masked");
  const LayerCellLayout effects = layoutOf("Effects");
  const LayerCellLayout base = layoutOf("Base");
  const LayerCellLayout clipped = layoutOf("Clipped");
  const LayerCell& baseCell = cellOf("Base");
  // The layout has no rectangle for the depth tag. Its place depends on the text before it, so it
  // is taken from the delegate's own measuring, with the list's font; another font would shift it.
  const std::optional<QRectF> baseTag =
      LayerCellDelegate::dimensionsLine(baseCell, layerCellMarks(baseCell, session), base,
                                        list.font())
          .tag;
  // The tag is optional and is dereferenced in the table below, so the test stops here if it is
  // missing.
  ASSERT_TRUE(baseTag);
  struct Case {
    const char* control;
    QPointF point;
    QString tooltip;
  };
  // Several controls lie on the same row, so a point must resolve to the smallest part under it.
  // The eye texts again name the coming action: "Masked" is visible and gets "Hide", while the
  // glow is off and gets "Show".
  const Case cases[] = {
      {"thumbnail", masked.thumbnail.center(), "Select image pixels"},
      {"mask", masked.maskThumbnail.center(),
       "Select layer mask; Alt-click to view it alone; Shift-click to enable/disable; Ctrl-click "
       "to select its black areas (Ctrl-Shift adds, Ctrl-Alt subtracts)"},
      {"link", masked.link.center(), "Link layer and mask so they move together"},
      {"eye", masked.eye.center(), "Hide Masked"},
      {"effect row", effects.effectRows[0].center() + QPointF(60, 0),
       "Click to select; double-click to edit; Alt-drag to copy stroke"},
      {"effect eye", effects.effectEyes[1].center(), "Show Outer Glow"},
      {"depth tag", baseTag->center(), "16-bit layer: keeps 16 bits a channel"},
      {"clipping label", clipped.dimensions.topLeft() + QPointF(10, 6),
       "Clipping mask based on Base. Alt-click the bottom of its row to release."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const QPoint point = c.point.toPoint();
    // The text is checked twice: once straight from the lookup, and once through a real tooltip
    // event, which shows that the list passes the text on to Qt. sendEvent() returns after
    // handling, so the result can be read at once.
    EXPECT_EQ(list.tooltipAt(point), c.tooltip);
    QHelpEvent help(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
    QApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), c.tooltip);
  }
}

/// The names of the children of `parent`.
QStringList childNames(QAccessibleInterface& parent) {
  // The names come in child order, so comparing the list also fixes the indices that the tests use
  // to pick a child.
  QStringList names;
  for (int i = 0; i < parent.childCount(); ++i)
    names.append(parent.child(i)->text(QAccessible::Name));
  return names;
}

TEST_F(PanelFixture, AssistiveTechnologyReadsAndPressesEachControl) {
  LayerTableView& list = panel->list();
  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&list);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->role(), QAccessible::List);
  // Each row of the model has exactly one child, so row numbers serve as child indices below.
  ASSERT_EQ(rows->childCount(), coordinator().rowCount());

  QAccessibleInterface* masked = rows->child(coordinator().rowOf(idOf("Masked")));
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->role(), QAccessible::ListItem);
  EXPECT_EQ(masked->text(QAccessible::Name), "Masked");
  // Looking up a child and asking for its index must agree in both directions, or a screen reader
  // would lose its place.
  EXPECT_EQ(rows->indexOfChild(masked), coordinator().rowOf(idOf("Masked")));
  EXPECT_EQ(childNames(*masked), QStringList({"Hide Masked", "Select image: Masked",
                                              "Link mask: Masked", "Select mask: Masked"}));
  // Child 2 is the link and child 3 the mask, following the order of names checked just above.
  QAccessibleInterface* link = masked->child(2);
  EXPECT_EQ(link->text(QAccessible::Description), "Link layer and mask so they move together");
  EXPECT_EQ(link->parent(), masked);

  QAccessibleInterface* effects = rows->child(coordinator().rowOf(idOf("Effects")));
  EXPECT_EQ(childNames(*effects), QStringList({"Hide Effects", "Select image: Effects",
                                               "Stroke effect", "Outer Glow effect"}));
  // The eye, the image and the stroke come first, so the glow is child 3. It is a group because it
  // holds an eye of its own.
  QAccessibleInterface* glow = effects->child(3);
  EXPECT_EQ(glow->role(), QAccessible::Grouping);
  EXPECT_EQ(childNames(*glow), QStringList({"Show Outer Glow"}));

  // Pressing a control does what a click on it does.
  QAccessibleInterface* mask = masked->child(3);
  mask->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Masked"}));
  EXPECT_TRUE(session.layerSelection().isMaskSelected());
  // The glow starts switched off, so pressing its eye turns it on.
  glow->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(
      session.document()->layer(idOf("Effects"))->effects->isEnabled(LayerEffectKind::outerGlow));

  // A row that leaves the list leaves its interfaces invalid.
  session.layerSelection().toggleGroupExpansion(idOf("Folder"));
  settle();
  EXPECT_FALSE(effects->isValid());
  EXPECT_FALSE(glow->isValid());
  EXPECT_TRUE(masked->isValid());
}

/// The colour of the most opaque pixel of the filter button's symbol.
QColor filterInk(const QToolButton& button) {
  // The icon is drawn into a picture so that its actual colour can be read rather than a property.
  const QImage picture = button.icon().pixmap(QSize(28, 28)).toImage();
  QColor ink;
  // Starting below zero lets even a fully transparent pixel count, so the result is always taken
  // from the picture if it has any pixels. Among equally opaque ones the first found wins.
  int best = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (const QColor pixel = picture.pixelColor(x, y); pixel.alpha() > best) {
        best = pixel.alpha();
        ink = pixel;
      }
  // Going through rgb() drops the alpha, so a softly drawn symbol can still equal the accent
  // colour.
  return ink.rgb();
}

TEST_F(PanelFixture, TheFilterButtonShowsWhetherAKindFilterIsOn) {
  auto* button = panel->findChild<QToolButton*>("layerFilterButton");
  ASSERT_TRUE(button);
  // The accent is reduced to its RGB value in the same way as the ink. Otherwise the two could
  // differ in alpha alone.
  const QColor accent = QColor(panel->palette().color(QPalette::Highlight).rgb());
  EXPECT_NE(filterInk(*button), accent);
  session.layerSelection().setLayerSearchText("Base");
  settle();
  EXPECT_NE(filterInk(*button), accent) << "the search text plays no part";
  session.layerSelection().setLayerTypeFilter({LayerType::folder});
  settle();
  EXPECT_EQ(filterInk(*button), accent);
  // An empty set means no kind filter, so the button must return to its plain colour.
  session.layerSelection().setLayerTypeFilter({});
  settle();
  EXPECT_NE(filterInk(*button), accent);
}

TEST_F(PanelFixture, TheKindMenuStaysOpenWhileKindsAreToggled) {
  // The click returns while the menu is showing, so the button opens it without blocking. That
  // lets the test go on to use it.
  QTest::mouseClick(panel->findChild<QToolButton*>("layerFilterButton"), Qt::LeftButton);
  auto* menu = panel->findChild<QMenu*>("layerKindMenu");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(menu->isVisible());
  // A real mouse click on the entry is needed here. Calling trigger() would bypass the menu's
  // mouse handling, which is what normally closes a menu after a choice.
  const auto click = [&](const char* name) {
    QAction* action = menu->findChild<QAction*>(name);
    EXPECT_TRUE(action) << name;
    if (action)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  };
  const auto ticked = [&](const char* name) {
    QAction* action = menu->findChild<QAction*>(name);
    return action && action->isChecked();
  };
  // The steps build on each other: each starts from the filter that the previous one left.
  struct Step {
    const char* click;
    QSet<LayerType> filter;
    bool allTicked;
  };
  // Kinds add up and a second click takes one away: folder, then folder and image, then image
  // alone, then nothing, which ticks "All". Clicking "All" with no filter on changes nothing and
  // does not untick it.
  const Step steps[] = {
      {"layerFilterFolder", {LayerType::folder}, false},
      {"layerFilterImage", {LayerType::folder, LayerType::image}, false},
      {"layerFilterFolder", {LayerType::image}, false},
      {"layerFilterImage", {}, true},
      {"layerFilterAll", {}, true},
      {"layerFilterText", {LayerType::text}, false},
      {"layerFilterAll", {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click);
    click(step.click);
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
    EXPECT_EQ(session.layerSelection().layerTypeFilter(), step.filter);
    // The tick marks are read from the menu that is still open, so they have to be updated in
    // place after each click.
    EXPECT_EQ(ticked("layerFilterAll"), step.allTicked);
    EXPECT_EQ(ticked("layerFilterFolder"), step.filter.contains(LayerType::folder));
    EXPECT_EQ(ticked("layerFilterImage"), step.filter.contains(LayerType::image));
  }
  // Since choosing entries no longer closes the menu, Escape has to.
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
}

} // namespace
} // namespace velmora
