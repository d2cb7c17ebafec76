// Dragging rows inside the layers list: drop places above, below and into folders, the
// refusals, copies with Alt, masks and effects dropped on rows, and one undo step per drop.
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"
#include "support/LayerFixtures.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace velmora {
namespace {

using namespace test;

/// Rows, top first: Top, Folder, Sub, Deep, Inner2, Inner1, Bottom; Sub is
/// a folder inside Folder, Deep is inside Sub.
CanvasDocument stackDocument() {
  // The document lists layers bottom first and the panel shows them top first. Inner1, Inner2 and
  // Sub therefore appear as Sub, Inner2, Inner1 under their folder. A folder's row stands above
  // its children although it comes before them here.
  return testDocument({pixelLayer("Bottom"), folderLayer("Folder"),
                       pixelLayer("Inner1", idOf("Folder")), pixelLayer("Inner2", idOf("Folder")),
                       folderLayer("Sub", idOf("Folder")), pixelLayer("Deep", idOf("Sub")),
                       pixelLayer("Top")});
}

/// A session on `stackDocument` with its layers panel shown.
struct ListSetup {
  // The panel is built on a finished document, then sized and shown, because the pointer tests
  // read row rectangles from a list that has been laid out.
  ListSetup() {
    session.setDocument(stackDocument());
    panel = std::make_unique<LayersPanel>(session);
    panel->resize(300, 700);
    panel->show();
    settle();
  }
  void settle() {
    // Handling one round of events can post further ones, so a few rounds run before a test reads
    // rows or positions.
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
  }
  NativeLayerListCoordinator& list() { return panel->coordinator(); }
  int rowOf(const char* name) { return list().rowOf(idOf(name)); }
  /// The drag data of the named rows, as the list makes it.
  std::unique_ptr<QMimeData> rowsData(std::initializer_list<const char*> names) {
    // Rows keep the order in which the names were given, not the list's order, so a test can hand
    // them over upside down.
    QList<int> rows;
    for (const char* name : names)
      rows.append(rowOf(name));
    return std::unique_ptr<QMimeData>(list().rowsDragData(rows));
  }
  std::string names() { return panel->rowNames().join(", ").toStdString(); }
  // No value means the top level. The layer must exist, as the lookup result is used unchecked.
  std::optional<QUuid> parentOf(const char* name) {
    return session.document()->layer(idOf(name))->parentID;
  }

  EditorSession session;
  // Declared after the session so that the panel, which works on it, is destroyed first.
  std::unique_ptr<LayersPanel> panel;
};

// Gives a test one prepared list as its own members. The table test below makes a ListSetup per
// case instead.
struct DropFixture : ::testing::Test, ListSetup {};

// Both the starting order and the expected result of refused or idle drops. The row numbers in the
// tests count along it: Top is 0, Folder 1, Sub 2, Deep 3, Inner2 4, Inner1 5, Bottom 6, and 7 is
// the gap after the end.
const char* const unchanged = "Top, Folder, Sub, Deep, Inner2, Inner1, Bottom";

// Runs each case the way a drag does: make the drag data, validate the target, then drop on the
// target that validation left behind. Row numbers refer to the list before the drop, so Top
// dropped into gap 6 ends up at row 5, directly above Bottom, once its old row is gone.
TEST(LayerDragDropTest, DropPlacesAndRefusals) {
  struct Case {
    const char* what;
    // The names live as long as the case table, because the lists are initialized inside it. A
    // Case copied out of the table would not keep them alive.
    std::initializer_list<const char*> dragged;
    int row; // 7: below the last row
    LayerDropOperation operation;
    bool copy;
    LayerDragOperation answer;
    // What validation turns the proposed target into. It differs from the proposal when a row is
    // dropped on a plain layer: {4, on} becomes {4, above}, since Inner2 cannot hold children.
    LayerDropTarget retargeted;
    const char* rows;   // after the drop
    const char* undo;   // the step recorded, "" for none
    const char* parent; // the first dragged layer's folder afterwards, "" for the top level
  };
  using enum LayerDropOperation;
  using Drag = LayerDragOperation;
  // A gap takes its folder from the row below it. Gap 2 lies above Sub, a child of Folder, so
  // Bottom lands inside Folder; gap 6 lies above Bottom, so Top stays at the top level. Dragging
  // Sub together with Deep counts as one layer, because Deep travels inside Sub, and the step is
  // named in the singular. For copies the folder column is left blank and not checked.
  const Case cases[] = {
      {"gap above a top-level row",
       {"Top"},
       6,
       above,
       false,
       Drag::move,
       {6, above},
       "Folder, Sub, Deep, Inner2, Inner1, Top, Bottom",
       "Move Layer",
       ""},
      {"gap below the last row",
       {"Top"},
       7,
       above,
       false,
       Drag::move,
       {7, above},
       "Folder, Sub, Deep, Inner2, Inner1, Bottom, Top",
       "Move Layer",
       ""},
      {"onto a folder: its top",
       {"Bottom"},
       1,
       on,
       false,
       Drag::move,
       {1, on},
       "Top, Folder, Bottom, Sub, Deep, Inner2, Inner1",
       "Move Layer",
       "Folder"},
      {"onto a layer: the gap above it",
       {"Top"},
       4,
       on,
       false,
       Drag::move,
       {4, above},
       "Folder, Sub, Deep, Top, Inner2, Inner1, Bottom",
       "Move Layer",
       "Folder"},
      {"gap above a folder's first row",
       {"Bottom"},
       2,
       above,
       false,
       Drag::move,
       {2, above},
       "Top, Folder, Bottom, Sub, Deep, Inner2, Inner1",
       "Move Layer",
       "Folder"},
      {"out of a folder",
       {"Deep"},
       0,
       above,
       false,
       Drag::move,
       {0, above},
       "Deep, Top, Folder, Sub, Inner2, Inner1, Bottom",
       "Move Layer",
       ""},
      {"two layers keep their order",
       {"Top", "Bottom"},
       4,
       above,
       false,
       Drag::move,
       {4, above},
       "Folder, Sub, Deep, Top, Bottom, Inner2, Inner1",
       "Move Layers",
       "Folder"},
      {"two layers into a folder",
       {"Top", "Bottom"},
       2,
       on,
       false,
       Drag::move,
       {2, on},
       "Folder, Sub, Top, Bottom, Deep, Inner2, Inner1",
       "Move Layers",
       "Sub"},
      {"a folder with its own layer moves alone",
       {"Sub", "Deep"},
       0,
       above,
       false,
       Drag::move,
       {0, above},
       "Sub, Deep, Top, Folder, Inner2, Inner1, Bottom",
       "Move Layer",
       ""},
      {"the gap above itself changes nothing",
       {"Top"},
       0,
       above,
       false,
       Drag::move,
       {0, above},
       unchanged,
       "",
       ""},
      {"Alt copies onto a folder",
       {"Top"},
       1,
       on,
       true,
       Drag::copy,
       {1, on},
       "Top, Folder, Top copy, Sub, Deep, Inner2, Inner1, Bottom",
       "Duplicate Layer",
       ""},
      {"Alt copies two layers",
       {"Top", "Inner1"},
       7,
       above,
       true,
       Drag::copy,
       {7, above},
       "Top, Folder, Sub, Deep, Inner2, Inner1, Bottom, Top copy, Inner1 copy",
       "Duplicate Layers",
       ""},
      {"a folder onto itself", {"Folder"}, 1, on, false, Drag::none, {1, on}, unchanged, "", ""},
      {"a folder into a folder inside it",
       {"Folder"},
       2,
       on,
       false,
       Drag::none,
       {2, on},
       unchanged,
       "",
       ""},
      {"a folder into a gap inside it",
       {"Folder"},
       3,
       above,
       false,
       Drag::none,
       {3, above},
       unchanged,
       "",
       ""},
      {"a row past the list", {"Top"}, 8, above, false, Drag::none, {8, above}, unchanged, "", ""},
      {"a negative row", {"Top"}, -1, above, false, Drag::none, {-1, above}, unchanged, "", ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // A new session and panel per case, so that neither the order nor the history of one drop
    // reaches the next.
    ListSetup f;
    ASSERT_EQ(f.names(), unchanged);
    const std::unique_ptr<QMimeData> data = f.rowsData(each.dragged);
    ASSERT_TRUE(data);
    LayerDropTarget target{each.row, each.operation};
    // The target is passed to be changed: validation writes the place it settled on back into it,
    // and the drop below uses that. The -1 says that no row lies under the pointer, which rows
    // being dragged do not need.
    EXPECT_EQ(f.list().validateLayerDrop(*data, target, -1, each.copy), each.answer);
    EXPECT_EQ(target, each.retargeted);
    // An allowed drop can still change nothing. Top dropped into the gap above itself is answered
    // with a move, yet the drop returns false and records no step. Refused cases are not dropped
    // at all.
    if (each.answer != Drag::none)
      EXPECT_EQ(f.list().performLayerDrop(*data, target, each.copy), *each.undo != '\0');
    f.settle();
    EXPECT_EQ(f.names(), each.rows);
    EXPECT_EQ(f.session.history().past().size(), *each.undo ? 1 : 0) << "one step per drop";
    EXPECT_EQ(f.session.history().undoName(), each.undo);
    // Copies are skipped because the dragged layer itself stays where it was, and its folder would
    // say nothing about the copy.
    if (*each.undo && !each.copy)
      EXPECT_EQ(f.parentOf(*each.dragged.begin()),
                *each.parent ? std::optional(idOf(each.parent)) : std::optional<QUuid>());
  }
}

TEST_F(DropFixture, AMoveSelectsTheDraggedLayersAndUndoesAsOne) {
  // Bottom is named first on purpose. The upper layer of the list must become active all the same,
  // not the first one in the data.
  const std::unique_ptr<QMimeData> data = rowsData({"Bottom", "Top"});
  LayerDropTarget target{rowOf("Sub"), LayerDropOperation::above};
  ASSERT_EQ(list().validateLayerDrop(*data, target, -1, false), LayerDragOperation::move);
  EXPECT_TRUE(list().performLayerDrop(*data, target, false));
  // Compared as a set, so only the membership counts here. The order shows in the active layer
  // checked next.
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), idSetOf({"Top", "Bottom"}));
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("Top")) << "the upper one";
  EXPECT_EQ(session.history().undoName(), "Move Layers");
  // A single undo has to bring both layers back to their places.
  session.undoRedo().undo();
  settle();
  EXPECT_EQ(names(), unchanged);
}

TEST_F(DropFixture, NothingDragsOrDropsWhileATransformIsOpen) {
  // Made before the transform opens, because the list hands out no drag data afterwards. This way
  // the refusal of a drag already under way is tested apart from the refusal to start one.
  const std::unique_ptr<QMimeData> data = rowsData({"Top"});
  TransformEdit edit;
  edit.layerID = idOf("Top");
  edit.draft = placement(1, 1, 5, 5);
  // From here on a transform of Top is open, and both starting and validating a drag must fail.
  session.transform().setTransformEdit(edit);
  EXPECT_FALSE(list().rowDragData(0));
  // The same drop of Top into gap 6 is a valid move in the table above, so only the open transform
  // can be the reason for the refusal.
  LayerDropTarget target{6, LayerDropOperation::above};
  EXPECT_EQ(list().validateLayerDrop(*data, target, -1, false), LayerDragOperation::none);
}

TEST_F(DropFixture, RowsOfAnotherListAndBadTextAreRefused) {
  EditorSession other;
  // The second session holds the same stack with the same layer ids. Its row therefore names a
  // layer that exists here too, and the refusal has to come from the list the data belongs to.
  other.setDocument(stackDocument());
  NativeLayerListCoordinator otherList(other);
  const std::unique_ptr<QMimeData> foreign(otherList.rowsDragData({0}));
  LayerDropTarget target{6, LayerDropOperation::above};
  EXPECT_EQ(list().validateLayerDrop(*foreign, target, -1, false), LayerDragOperation::none)
      << "left to the window, which copies rows between projects";
  // Dropping without a successful validation must be refused as well, so the drop makes its own
  // check of the source.
  EXPECT_FALSE(list().performLayerDrop(*foreign, target, false));

  // Built on this list, so the data passes as its own and only the text in it is left to be
  // judged.
  LayerListDragData junk(list());
  junk.setData(QString::fromLatin1(ProjectWorkspace::layerRowType), "not a uuid\n\n");
  // One line that is no UUID and the blank lines after it give no ids, and data without ids is
  // refused.
  EXPECT_TRUE(list().draggedLayerIDs(junk).isEmpty());
  EXPECT_EQ(list().validateLayerDrop(junk, target, -1, false), LayerDragOperation::none);

  // Lines that are not UUID text are skipped; the rest are read in list order.
  junk.setData(QString::fromLatin1(ProjectWorkspace::layerRowType),
               idOf("Bottom").toByteArray() + "\nxyz\n" + idOf("Top").toByteArray());
  // The text names Bottom first, yet Top leads the result because it stands higher in the list.
  EXPECT_EQ(list().draggedLayerIDs(junk), QList<QUuid>({idOf("Top"), idOf("Bottom")}));
}

TEST_F(DropFixture, MasksAndEffectsGoOntoTheRowUnderThePointer) {
  ImageLayer masked = pixelLayer("Masked");
  masked.mask = LayerMask{testMaskAsset(10, 10), false, std::nullopt, false};
  masked.effects = LayerEffects{};
  masked.effects->stroke = StrokeEffect{};
  // Replaces the stack of the fixture. The rows are now Folder, Masked and Plain, numbered 0 to 2,
  // and the history holds no step yet.
  session.setDocument(testDocument({pixelLayer("Plain"), masked, folderLayer("Folder")}));
  settle();
  const int plain = rowOf("Plain");

  // Mask data is the id of the mask's owner as upper-case text without braces, unlike the row data
  // above, which keeps the braces.
  LayerListDragData mask(list());
  mask.setData(QString::fromLatin1(NativeLayerListCoordinator::layerMaskType),
               idOf("Masked").toByteArray(QUuid::WithoutBraces).toUpper());
  // The proposal is a gap at row 0, away from the row under the pointer. Masks ignore it:
  // validation goes by the row passed separately and writes that row into the target, giving {2,
  // on}.
  LayerDropTarget target{0, LayerDropOperation::above};
  EXPECT_EQ(list().validateLayerDrop(mask, target, rowOf("Masked"), false),
            LayerDragOperation::none)
      << "not onto its own layer";
  EXPECT_EQ(list().validateLayerDrop(mask, target, -1, false), LayerDragOperation::none)
      << "no row under the pointer";
  // The answer is a copy even though no copy was asked for.
  EXPECT_EQ(list().validateLayerDrop(mask, target, plain, false), LayerDragOperation::copy);
  EXPECT_EQ(target, (LayerDropTarget{plain, LayerDropOperation::on}));
  EXPECT_TRUE(list().performLayerDrop(mask, target, true));
  EXPECT_TRUE(session.document()->layer(idOf("Plain"))->mask);
  EXPECT_EQ(session.history().past().size(), 1);

  LayerListDragData effect(list());
  // Effect data is the owner's id in the same form, a colon and the name of the effect.
  effect.setData(QString::fromLatin1(NativeLayerListCoordinator::layerEffectType),
                 idOf("Masked").toByteArray(QUuid::WithoutBraces).toUpper() + ":Stroke");
  // Set back to the gap, because validating the mask changed it to Plain's row.
  target = {0, LayerDropOperation::above};
  EXPECT_EQ(list().validateLayerDrop(effect, target, plain, false), LayerDragOperation::copy);
  EXPECT_TRUE(list().performLayerDrop(effect, target, true));
  ASSERT_TRUE(session.document()->layer(idOf("Plain"))->effects);
  EXPECT_TRUE(session.document()->layer(idOf("Plain"))->effects->contains(LayerEffectKind::stroke));

  // An effect row of another project's list is refused.
  EditorSession other;
  // Masked and Plain have the same ids in this second document, so looking up the ids would not
  // tell the two projects apart. The source list has to.
  other.setDocument(testDocument({masked, pixelLayer("Plain")}));
  NativeLayerListCoordinator otherList(other);
  LayerListDragData foreign(otherList);
  foreign.setData(QString::fromLatin1(NativeLayerListCoordinator::layerEffectType),
                  idOf("Masked").toByteArray(QUuid::WithoutBraces).toUpper() + ":Stroke");
  target = {0, LayerDropOperation::above};
  EXPECT_EQ(list().validateLayerDrop(foreign, target, plain, false), LayerDragOperation::none);
  EXPECT_FALSE(list().performLayerDrop(foreign, target, false));
}

/// Sends a drag over `point` of the list's viewport and drops it there;
/// whether the drop was taken.
bool dropAt(LayerTableView& view, const QMimeData& data, QPoint point,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Qt delivers the drag events of a scroll area to its viewport, and the points are in viewport
  // coordinates.
  QWidget* target = view.viewport();
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  // Enter and move come before the drop, as in a real drag, so the view has gone through its usual
  // steps when the drop arrives.
  QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(point, actions, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST_F(DropFixture, ThePointerChoosesAboveOnOrBelowARow) {
  LayerTableView& view = panel->list();
  // Both rectangles are taken before anything moves. After the drops below, this one is merely a
  // point somewhere over the rows, which is enough for the refusals it is used for.
  const QRect inner2 = view.visualRect(list().index(rowOf("Inner2")));
  const QRect last = view.visualRect(list().index(rowOf("Bottom")));
  struct Case {
    const char* what;
    QPoint point;
    LayerDropTarget proposal;
  };
  // The lower edge of Inner2, row 4, and the upper edge of Inner1, row 5, mean the same gap, which
  // is written as {5, above}. Below the last of seven rows the gap is {7, above}.
  const Case cases[] = {
      {"top edge", QPoint(40, inner2.top() + 1), {rowOf("Inner2"), LayerDropOperation::above}},
      {"middle", inner2.center(), {rowOf("Inner2"), LayerDropOperation::on}},
      {"bottom edge",
       QPoint(40, inner2.bottom() - 1),
       {rowOf("Inner1"), LayerDropOperation::above}},
      {"past the rows", QPoint(40, last.bottom() + 20), {7, LayerDropOperation::above}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // This is the proposal from the position alone, before validation. The middle of Inner2 is
    // still "on" here, although a plain layer cannot take the drop that way.
    EXPECT_EQ(view.proposedDrop(each.point), each.proposal);
  }

  // A drag over the list shows where it goes; leaving clears it.
  const std::unique_ptr<QMimeData> top = rowsData({"Top"});
  QDragEnterEvent enter(inner2.center(), Qt::CopyAction | Qt::MoveAction, top.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The indicator shows the validated target, not the raw proposal.
  EXPECT_EQ(view.dropIndicator(), (LayerDropTarget{rowOf("Inner2"), LayerDropOperation::above}))
      << "onto a layer: the gap above it";
  QDragLeaveEvent leave;
  QApplication::sendEvent(view.viewport(), &leave);
  EXPECT_FALSE(view.dropIndicator());

  // Dropped in the middle of a folder's row: into it, one step.
  EXPECT_TRUE(dropAt(view, *top, view.visualRect(list().index(rowOf("Sub"))).center()));
  // The rows must be up to date before the next rectangle is read from them.
  settle();
  EXPECT_EQ(names(), "Folder, Sub, Top, Deep, Inner2, Inner1, Bottom");
  EXPECT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().undoName(), "Move Layer");

  // With Alt held: a copy, the original staying.
  const std::unique_ptr<QMimeData> bottom = rowsData({"Bottom"});
  // One pixel below the top of row 0 is its upper edge, so the copy goes into the gap above the
  // whole list.
  EXPECT_TRUE(dropAt(view, *bottom, view.visualRect(list().index(0)).topLeft() + QPoint(40, 1),
                     Qt::AltModifier));
  settle();
  EXPECT_EQ(names(), "Bottom copy, Folder, Sub, Top, Deep, Inner2, Inner1, Bottom");
  // The move and the copy are one step each.
  EXPECT_EQ(session.history().past().size(), 2);
  EXPECT_EQ(session.history().undoName(), "Duplicate Layer");

  // Refused: a folder into itself; files and rows of other lists go on to
  // the window.
  const std::unique_ptr<QMimeData> folder = rowsData({"Folder"});
  // Sub lies inside Folder, so this would put the folder into its own child.
  EXPECT_FALSE(dropAt(view, *folder, view.visualRect(list().index(rowOf("Sub"))).center()));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
  EXPECT_FALSE(dropAt(view, files, inner2.center()));
  EditorSession other;
  other.setDocument(stackDocument());
  NativeLayerListCoordinator otherList(other);
  const std::unique_ptr<QMimeData> foreign(otherList.rowsDragData({0}));
  EXPECT_FALSE(dropAt(view, *foreign, inner2.center()));
  // Still the two steps from before, so none of the refused drops recorded anything.
  EXPECT_EQ(session.history().past().size(), 2);
}

} // namespace
} // namespace velmora
