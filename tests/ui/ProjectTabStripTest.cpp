/*
 * Checks how project tabs are placed in a strip and how the strip answers clicks, drags and drops.
 * The layout tests need no widgets: they pass tab widths and a pill width function to
 * TabStripLayout::layout, then give the result to TabReorderState to find where a dragged tab
 * lands. The button tests tie a tab's width and close button to its title, selection and saved
 * state. The strip tests mostly run on a StripFixture and drive it with events sent directly or
 * with handleReorder. Several of them call pollDrag by hand, since that is where the strip notices
 * an ended drag or a blocked tab.
 */
#include "ui/tabs/ProjectTabStrip.h"

#include "platform/JsonCoding.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/tabs/NewTabDropSlot.h"
#include "ui/tabs/OverflowTabsPill.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/TabStripLayout.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

QList<QUuid> makeIDs(int count) {
  QList<QUuid> ids;
  for (int i = 0; i < count; ++i)
    ids.append(QUuid::createUuid());
  return ids;
}

QHash<QUuid, double> sameWidths(const QList<QUuid>& ids, double width) {
  QHash<QUuid, double> widths;
  for (const QUuid& id : ids)
    widths.insert(id, width);
  return widths;
}

/// The positions of `ids` in `list`, as text ("2 3 4").
QString indicesOf(const QList<QUuid>& list, const QList<QUuid>& ids) {
  // An id that is missing from `ids` reads as -1, and an empty list gives an empty text.
  QStringList result;
  for (const QUuid& id : list)
    result.append(QString::number(ids.indexOf(id)));
  return result.join(u' ');
}

// Writes each placed slot as "index@x": "0@86 3@192" means that tab 0 starts at 86 and tab 3 at
// 192. Whole numbers print without decimals, so the expected texts can stay plain.
QString slotText(const TabStripLayout& layout, const QList<QUuid>& ids) {
  QStringList result;
  for (const ProjectTabSlot& slot : layout.tabSlots)
    result.append(QStringLiteral("%1@%2").arg(ids.indexOf(slot.id)).arg(slot.x));
  return result.join(u' ');
}

QStringList workspaceTitles(const ProjectWorkspace& workspace) {
  QStringList titles;
  for (const auto& tab : workspace.tabs())
    titles.append(tab->title());
  return titles;
}

/// A workspace of `count` tabs with documents, the first selected, shown in
/// a strip `width` points wide.
struct StripFixture {
  // The workspace starts with one tab, so the loop opens `count` - 1 more. The strip already
  // exists when this body runs and has to follow the tabs as they are opened.
  explicit StripFixture(int count, int width = 828) {
    workspace.selectedTab().session().setDocument(testDocument({pixelLayer("A")}, 20, 20));
    for (int i = 1; i < count; ++i)
      workspace.openTab(false).session().setDocument(testDocument({pixelLayer("B")}, 20, 20));
    // Opening a tab selects it, so the first one is selected again here. Tests rely on id(0) being
    // the selected tab at the start.
    workspace.selectTab(workspace.tabs().front()->id());
    strip.resize(width, 34);
    strip.show();
  }
  // Looks a tab up by its current position. After a reorder the same index can name another tab,
  // so a test that follows one tab across a move has to keep its QUuid or expect the new index.
  QUuid id(int index) const { return workspace.tabs()[std::size_t(index)]->id(); }

  ProjectWorkspace workspace;
  // Built from `workspace` and therefore declared after it: members are destroyed in reverse
  // order, so the workspace outlives the strip.
  ProjectTabStrip strip{workspace};
};

void sendMouse(QWidget& widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
  // Worked out anew for each event, because a dragged tab can move under the pointer. The global
  // position stays the fixed measure of the drag.
  const QPointF local = widget.mapFromGlobal(global);
  // Qt reports a move without a button of its own; what is held down travels in `buttons`. A
  // release names the left button here, while its caller passes no button as still held.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(TabStripLayoutTest, PlacesHidesAndKeepsTheSelectedTabVisible) {
  const QList<QUuid> ids = makeIDs(5);
  // A fixed width keeps the sums simple: once a tab is hidden, the row starts at 80 + 6 = 86,
  // after the pill and one gap.
  const auto pill = [](int) { return 80.0; };
  // At 195 the first tab leaves room for one more: 86 + 195 = 281, and 6 + 100 brings the row to
  // 387 of 400. A third tab would need 493.
  QHash<QUuid, double> wideFirst = sameWidths(ids, 100);
  wideFirst[ids[0]] = 195;
  struct Case {
    const char* name;
    int count;
    QHash<QUuid, double> widths;
    int selected;
    double available;
    bool fitsAll;
    QString hidden;
    QString placed;
  };
  // Neighbours stand 6 apart, so three tabs of 100 need 3 * 100 + 2 * 6 = 312: that width fits
  // them all, 311 does not. At 311 the pill and two tabs take 86 + 206 = 292. Tabs hide from the
  // front, except that a selected one is kept and moves to the first slot. An available width of 0
  // means that the strip has no size yet, so nothing is hidden.
  const Case cases[] = {
      {"no tabs", 0, {}, 0, 500, true, "", ""},
      {"not measured yet", 5, sameWidths(ids, 100), 0, 0, true, "", "0@0 1@106 2@212 3@318 4@424"},
      {"exactly filled", 3, sameWidths(ids, 100), 0, 312, true, "", "0@0 1@106 2@212"},
      {"one point short", 3, sameWidths(ids, 100), 2, 311, false, "0", "1@86 2@192"},
      {"three of five fit, the last three", 5, sameWidths(ids, 100), 4, 400, false, "0 1",
       "2@86 3@192 4@298"},
      {"a hidden selected tab comes first", 5, sameWidths(ids, 100), 0, 400, false, "1 2",
       "0@86 3@192 4@298"},
      {"and the tabs after it hide until it fits", 5, wideFirst, 0, 400, false, "1 2 3",
       "0@86 4@287"},
      {"when two do not fit, one", 3, sameWidths(ids, 150), 2, 250, false, "0 1", "2@86"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the "no tabs" case this list is empty while ids[0] is still passed as selected, so the
    // layout also has to cope with a selected id that is not among its tabs.
    const QList<QUuid> shown = ids.mid(0, c.count);
    const TabStripLayout layout =
        TabStripLayout::layout(shown, c.widths, ids[c.selected], c.available, pill);
    EXPECT_EQ(layout.fitsAll, c.fitsAll);
    EXPECT_EQ(indicesOf(layout.hiddenIDs, ids), c.hidden);
    EXPECT_EQ(slotText(layout, ids), c.placed);
    EXPECT_EQ(layout.overflowX, 0);
    // Without hidden tabs the pill takes no room, so the width must be 0 and not the 80 the
    // function would give.
    EXPECT_EQ(layout.overflowWidth, c.fitsAll ? 0 : 80);
  }
}

TEST(TabStripLayoutTest, ThePillWidthFollowsTheHiddenCount) {
  const QList<QUuid> ids = makeIDs(4);
  // Wider for more hidden tabs: three tabs would fit beside a pill of 80
  // points, not beside the pill for one hidden tab (80 + 6 + 312 > 397).
  const auto pill = [](int hidden) { return 60.0 + 20 * hidden; };
  // Two hidden tabs make the pill 60 + 2 * 20 = 100 wide, and the other two tabs then end at 100 +
  // 6 + 206 = 312. The pill has to be measured for the number of tabs really hidden, as a width
  // taken for another count would place the row wrongly.
  const TabStripLayout layout =
      TabStripLayout::layout(ids, sameWidths(ids, 100), ids[3], 397, pill);
  EXPECT_EQ(indicesOf(layout.hiddenIDs, ids), "0 1");
  EXPECT_EQ(layout.overflowWidth, 100);
  EXPECT_EQ(layout.rowEndX(), 106 + 206);

  // Without tab slots the row ends at 0, or at the pill's own end when there is one. No gap is
  // added after a pill that stands alone.
  EXPECT_EQ(TabStripLayout{}.rowEndX(), 0);
  TabStripLayout pillOnly;
  pillOnly.fitsAll = false;
  pillOnly.overflowWidth = 70;
  EXPECT_EQ(pillOnly.rowEndX(), 70);
}

TEST(TabStripLayoutTest, ReorderTargetsOffsetsAndTheCommittedIndex) {
  const QList<QUuid> ids = makeIDs(3);
  const QHash<QUuid, double> widths = sameWidths(ids, 100);
  // The three tabs need 312 of 828 points, so no pill has to be measured and a null function will
  // do.
  const TabStripLayout layout = TabStripLayout::layout(ids, widths, ids[0], 828, nullptr);
  struct Case {
    const char* name;
    int dragged;
    double translation;
    int target;
    int committed;
  };
  // The slots start at 0, 106 and 212, and the dragged tab goes to the one nearest its own start.
  // Moved by 52 it is 52 from the first slot and 54 from the second; at 53 both are equally far
  // and the lower index wins; at 60 the second is nearer, 46 against 60. Beyond an end, the end
  // slot is nearest: 212 - 500 = -288 gives index 0.
  const Case cases[] = {
      {"not far enough", 0, 52, 0, 0},
      {"equal distance takes the lower place", 0, 53, 0, 0},
      {"past half the neighbour", 0, 60, 1, 1},
      {"past the last tab", 0, 500, 2, 2},
      {"to the far left", 2, -500, 0, 0},
      {"one place left", 2, -100, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabReorderState state = TabReorderState::begin(ids[c.dragged], layout, widths);
    state.translation = c.translation;
    // The target does not follow `translation` by itself. The caller stores it, and committedIndex
    // then turns it into a place in the full tab list.
    state.targetIndex = state.nearestTargetIndex();
    EXPECT_EQ(state.targetIndex, c.target);
    EXPECT_EQ(state.committedIndex(ids), c.committed);
  }

  TabReorderState state = TabReorderState::begin(ids[0], layout, widths);
  EXPECT_EQ(state.others, QList<QUuid>({ids[1], ids[2]}));
  // Compacted positions are those of the row with the dragged tab taken out: tab 1 moves up to 0
  // and tab 2 to 106.
  EXPECT_EQ(state.compactedX.value(ids[2]), 106);
  state.translation = 60;
  state.targetIndex = 1;
  // The result is a place in the row, not a distance from the slot. With the gap at index 1, tab 1
  // stands at its compacted 0 and tab 2 at 106 + 100 + 6 = 212, making room for the dragged width
  // and one gap. The dragged tab itself is held between 0 and 312 - 100 = 212.
  EXPECT_EQ(state.offsetX(layout.tabSlots[0], 312), 60) << "the dragged tab follows the pointer";
  EXPECT_EQ(state.offsetX(layout.tabSlots[1], 312), 0) << "before the gap";
  EXPECT_EQ(state.offsetX(layout.tabSlots[2], 312), 212) << "after the gap";
  state.translation = 900;
  EXPECT_EQ(state.offsetX(layout.tabSlots[0], 312), 212) << "never past the row's end";
  state.translation = -900;
  EXPECT_EQ(state.offsetX(layout.tabSlots[0], 312), 0) << "never before the first slot";
  // The answer is empty rather than some index, so a caller can tell that there is nothing left to
  // move.
  EXPECT_FALSE(state.committedIndex({ids[1], ids[2]})) << "the dragged tab is gone";
}

TEST(TabStripLayoutTest, AReorderAmongVisibleTabsKeepsTheHiddenOnes) {
  const QList<QUuid> ids = makeIDs(5);
  const QHash<QUuid, double> widths = sameWidths(ids, 100);
  const TabStripLayout layout =
      TabStripLayout::layout(ids, widths, ids[4], 400, [](int) { return 80.0; });
  ASSERT_EQ(indicesOf(layout.hiddenIDs, ids), "0 1");
  TabReorderState state = TabReorderState::begin(ids[4], layout, widths);
  // This is where the visible row begins, after the pill, not where the dragged tab was picked up.
  // That tab stood at 298, so moving it by -400 puts it at -102, nearest to the first slot.
  EXPECT_EQ(state.startX, 86);
  state.translation = -400;
  state.targetIndex = state.nearestTargetIndex();
  EXPECT_EQ(state.targetIndex, 0);
  // Target indexes count visible tabs, committed ones the whole list. Tab 2 is the first visible
  // one, so target 0 becomes index 2 and the new order would be 0 1 4 2 3.
  EXPECT_EQ(state.committedIndex(ids), 2) << "before the first visible tab, after the hidden";
}

TEST(ProjectTabButtonTest, WidthsFollowTitleSelectionUnsavedAndClosability) {
  ProjectWorkspace workspace;
  ProjectTab& only = workspace.selectedTab();
  // The second argument tells whether the tab is selected, which is measured in semibold, and the
  // third whether it has unsaved changes. The width is rounded up and kept from 35 to 155; the 10
  // points of the unsaved mark count within that limit. Around the title, tabWidth adds 22 points,
  // or 40 once the tab can be closed.
  const double title = ProjectTabButton::titleWidth("Untitled", true, false);
  EXPECT_EQ(title, std::ceil(title));
  EXPECT_EQ(ProjectTabButton::tabWidth(workspace, only), title + 22) << "an empty sole tab";
  EXPECT_EQ(ProjectTabButton::titleWidth("W", false, false), 35);
  EXPECT_EQ(ProjectTabButton::titleWidth(QString(80, u'W'), false, false), 155);
  EXPECT_EQ(ProjectTabButton::titleWidth(QString(80, u'W'), false, true), 155);
  EXPECT_EQ(ProjectTabButton::titleWidth("Untitled", true, true), title + 10);
  EXPECT_GE(ProjectTabButton::titleWidth("Untitled Mountain", true, false),
            ProjectTabButton::titleWidth("Untitled Mountain", false, false))
      << "semibold is no narrower";

  // Opening this tab changes both widths. Neither tab is the sole one any more, so both can close
  // although they are empty, and the new one takes the selection from `only`.
  ProjectTab& second = workspace.openTab(false);
  EXPECT_EQ(ProjectTabButton::tabWidth(workspace, second),
            ProjectTabButton::titleWidth("Untitled 2", true, false) + 40)
      << "closable once two are open";
  EXPECT_EQ(ProjectTabButton::tabWidth(workspace, only),
            ProjectTabButton::titleWidth("Untitled", false, false) + 40)
      << "measured in medium once another tab is selected";
}

TEST(ProjectTabButtonTest, ShowsItsCloseButtonAndUnsavedMark) {
  ProjectWorkspace workspace;
  ProjectTabStrip strip(workspace);
  strip.resize(828, 34);
  strip.show();
  ProjectTabButton* sole = strip.buttons().at(0);
  EXPECT_FALSE(sole->closeButton().isVisible()) << "an empty sole tab cannot close";
  EXPECT_EQ(sole->width(), ProjectTabButton::titleWidth("Untitled", true, false) + 22);

  EditorSession& session = workspace.selectedTab().session();
  // A document is enough to make the sole tab closable. Nothing refreshes the strip between this
  // line and the check, so the button has to follow the session by itself.
  session.setDocument(testDocument({pixelLayer("A")}, 20, 20));
  EXPECT_TRUE(sole->closeButton().isVisible());
  EXPECT_EQ(sole->closeButton().toolTip(), "Close Untitled");
  // A saved revision that matches nothing in the history makes the tab count as unsaved, without
  // an edit to the document.
  session.history().setSavedRevision(QUuid::createUuid());
  ASSERT_TRUE(sole->hasUnsavedChanges());
  EXPECT_EQ(sole->width(), ProjectTabButton::titleWidth("Untitled", true, true) + 40);

  // The close button closes through the workspace, which asks to save first
  // (without prompts it refuses); a saved second tab goes at once.
  ProjectTab& second = workspace.openTab(false);
  // Copied before the click below, because closing destroys the tab that `second` refers to.
  const QUuid secondID = second.id();
  second.session().setDocument(testDocument({pixelLayer("B")}, 20, 20));
  second.session().history().setSavedRevision(second.session().history().revision());
  ProjectTabButton* secondButton = strip.button(secondID);
  ASSERT_TRUE(secondButton);
  secondButton->closeButton().click();
  EXPECT_FALSE(workspace.tab(secondID));
  EXPECT_EQ(strip.buttons().size(), 1);
}

TEST(ProjectTabStripTest, ATabDraggedPastHalfItsNeighbourMovesThere) {
  StripFixture f(3);
  const QStringList before = workspaceTitles(f.workspace);
  ProjectTabButton* last = f.strip.button(f.id(2));
  ASSERT_TRUE(last);
  const QPointF start = last->mapToGlobal(QPointF(20, 14));
  sendMouse(*last, QEvent::MouseButtonPress, start, Qt::LeftButton);
  sendMouse(*last, QEvent::MouseMove, start + QPointF(-2, 0), Qt::LeftButton);
  EXPECT_FALSE(f.strip.reorder()) << "2 points start nothing";
  EXPECT_EQ(f.workspace.selectedID(), f.id(0));

  sendMouse(*last, QEvent::MouseMove, start + QPointF(-3, 0), Qt::LeftButton);
  ASSERT_TRUE(f.strip.reorder()) << "3 points start the drag";
  EXPECT_EQ(f.workspace.selectedID(), f.id(2)) << "and select the tab";

  // The two slots lie neighbour + 6 apart, so the target changes after half of that, neighbour / 2
  // + 3. Moving neighbour / 2 + 10 is 7 points past it, whatever width the font gives the title.
  const double neighbour = f.strip.tabWidths().value(f.id(1));
  sendMouse(*last, QEvent::MouseMove, start + QPointF(-(neighbour / 2 + 10), 0), Qt::LeftButton);
  EXPECT_EQ(f.strip.reorder()->targetIndex, 1);
  EXPECT_EQ(f.strip.placedX(f.id(1)), f.strip.reorder()->compactedX.value(f.id(1)) +
                                          f.strip.reorder()->widths.value(f.id(2)) + 6)
      << "the neighbour makes room";
  sendMouse(*last, QEvent::MouseButtonRelease, start + QPointF(-(neighbour / 2 + 10), 0),
            Qt::NoButton);
  EXPECT_FALSE(f.strip.reorder());
  EXPECT_EQ(workspaceTitles(f.workspace), QStringList({before[0], before[2], before[1]}));
  // id(1) reads the new order here and so names the tab that was id(2) during the drag.
  EXPECT_EQ(f.workspace.selectedID(), f.id(1)) << "the moved tab stays selected";
}

TEST(ProjectTabStripTest, EscapePutsTheDraggedTabBack) {
  StripFixture f(3);
  const QStringList before = workspaceTitles(f.workspace);
  // The translation is measured from the start of the drag. A closable tab is at most 155 + 40 =
  // 195 wide, so the third slot starts at 2 * 201 = 402 or earlier, and 400 is sure to be nearest
  // to it.
  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::changed, 400});
  ASSERT_TRUE(f.strip.reorder());
  EXPECT_EQ(f.strip.reorder()->targetIndex, 2);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&f.strip, &escape);
  EXPECT_FALSE(f.strip.reorder());
  // The button is still held after Escape, so more changes of the same drag arrive and must not
  // start it again. Once its ended phase has passed, a new change does start a reorder.
  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::changed, 420});
  EXPECT_FALSE(f.strip.reorder()) << "the rest of that drag is ignored";
  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::ended, 420});
  EXPECT_EQ(workspaceTitles(f.workspace), before);

  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::changed, 400});
  EXPECT_TRUE(f.strip.reorder()) << "the next drag works again";
}

TEST(ProjectTabStripTest, AReleaseNeverReportedEndsTheReorderAtTheNextTick) {
  StripFixture f(3);
  const QStringList before = workspaceTitles(f.workspace);
  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::changed, 400});
  ASSERT_TRUE(f.strip.reorder());
  // Plays the strip's tick. No ended phase came, so the reorder is dropped without moving the tab,
  // and an ended phase arriving later finds nothing to commit.
  f.strip.pollDrag();
  EXPECT_FALSE(f.strip.reorder());
  f.strip.handleReorder(f.id(0), {TabDragPhase::Kind::ended, 400});
  EXPECT_EQ(workspaceTitles(f.workspace), before);
}

TEST(ProjectTabStripTest, NothingMovesOrClosesWhileTheSelectedTabCannotBeLeft) {
  StripFixture f(3);
  EditorSession& selected = f.workspace.selectedTab().session();
  // A pending import error is enough to keep the selected tab from being left.
  selected.imports().setImportError(QStringLiteral("Refused."));
  ASSERT_FALSE(f.workspace.canLeaveSelectedTab());
  // Called after each change of the error, so that the buttons have taken over the new state
  // before they are read.
  f.strip.pollDrag();
  EXPECT_TRUE(f.strip.button(f.id(0))->isSelectable()) << "the selected tab stays clickable";
  EXPECT_FALSE(f.strip.button(f.id(1))->isSelectable());
  EXPECT_FALSE(f.strip.button(f.id(0))->closeButton().isEnabled());
  // A drag selects its tab when it starts, which would leave the current one. It is therefore
  // refused just as a click would be.
  f.strip.handleReorder(f.id(1), {TabDragPhase::Kind::changed, 300});
  EXPECT_FALSE(f.strip.reorder());
  EXPECT_EQ(f.workspace.selectedID(), f.id(0));

  selected.imports().setImportError(std::nullopt);
  f.strip.pollDrag();
  EXPECT_TRUE(f.strip.button(f.id(1))->isSelectable());
  EXPECT_TRUE(f.strip.button(f.id(0))->closeButton().isEnabled());
}

TEST(ProjectTabStripTest, HiddenTabsAreListedBehindThePill) {
  // A closable tab is at least 35 + 40 = 75 wide, so six of them need 6 * 75 + 5 * 6 = 480 points
  // and cannot fit in 420 with any font.
  StripFixture f(6, 420);
  // With the last tab selected, the hidden tabs are the leading ones. Their index in the pill's
  // menu then equals their index in the workspace, which the choices below rely on.
  f.workspace.selectTab(f.id(5));
  const TabStripLayout& layout = f.strip.tabLayout();
  ASSERT_FALSE(layout.fitsAll);
  OverflowTabsPill& pill = f.strip.overflowPill();
  EXPECT_TRUE(pill.isVisible());
  EXPECT_EQ(pill.objectName(), "projectTabsOverflow");
  const auto hidden = int(layout.hiddenIDs.size());
  ASSERT_GE(hidden, 2);
  EXPECT_EQ(pill.toolTip(), QStringLiteral("%1 more tabs").arg(hidden));
  EXPECT_EQ(ProjectTabStrip::overflowLabel(1), "1 more tab");
  EXPECT_EQ(pill.width(), std::lround(OverflowTabsPill::widthFor(hidden)));
  EXPECT_FALSE(f.strip.button(f.id(0))) << "the leading tabs hide";
  EXPECT_TRUE(f.strip.button(f.id(5)));

  // This tab is hidden and has no button in the strip, so its unsaved mark has to show in the
  // menu, as a bullet before the title.
  f.workspace.tabs()[0]->session().history().setSavedRevision(QUuid::createUuid());
  const QList<OverflowTabsPill::Item> items = pill.items();
  ASSERT_EQ(items.size(), hidden);
  EXPECT_EQ(items[0].title, QStringLiteral("\u2022 Untitled"));
  EXPECT_EQ(items[1].title, "Untitled 2");

  pill.showMenu();
  ASSERT_TRUE(pill.menu());
  EXPECT_EQ(pill.menu()->actions().size(), hidden);
  pill.menu()->close();
  pill.choose(99);
  EXPECT_EQ(f.workspace.selectedID(), f.id(5)) << "an index outside the menu does nothing";
  pill.choose(1);
  EXPECT_EQ(f.workspace.selectedID(), f.id(1));
  EXPECT_TRUE(f.strip.button(f.id(1))) << "a selected hidden tab shows first";
  EXPECT_EQ(f.strip.tabLayout().tabSlots.front().id, f.id(1));

  f.workspace.selectedTab().session().imports().setImportError(QStringLiteral("Refused."));
  // No pollDrag comes between the error and this check: the list has to reflect the blocked tab at
  // once.
  EXPECT_TRUE(pill.items().isEmpty()) << "no menu while the selected tab cannot be left";
  f.workspace.selectedTab().session().imports().setImportError(std::nullopt);
}

TEST(ProjectTabStripTest, ADragOverTheProgramShowsTheNewTabSlotUntilItEnds) {
  StripFixture f(2);
  QWidget elsewhere;
  // Qt hands a drag only to widgets that accept drops; without this the event would not be
  // delivered.
  elsewhere.setAcceptDrops(true);
  // The events keep just a pointer to the data, so it has to outlive them.
  QMimeData rows;
  rows.setData(QString::fromLatin1(ProjectWorkspace::layerRowType), uuidText(idOf("A")).toUtf8());
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &rows, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&elsewhere, &enter);
  f.strip.pollDrag();
  ASSERT_TRUE(f.strip.isDragging());
  NewTabDropSlot& slot = f.strip.newTabSlot();
  EXPECT_TRUE(slot.isVisible());
  EXPECT_EQ(slot.x(), std::lround(f.strip.tabLayout().rowEndX() + 6));
  EXPECT_EQ(slot.toolTip(), "Drop to open in a new canvas");

  // Dropped on the slot: the layer is copied into a new tab.
  const QPoint onSlot = slot.geometry().center();
  // The enter comes before the move and the drop, because Qt sends those to the widget that
  // accepted the enter.
  QDragEnterEvent arrive(onSlot, Qt::CopyAction, &rows, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.strip, &arrive);
  ASSERT_TRUE(arrive.isAccepted());
  QDragMoveEvent move(onSlot, Qt::CopyAction, &rows, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.strip, &move);
  EXPECT_TRUE(move.isAccepted());
  EXPECT_TRUE(slot.isTargeted());
  EXPECT_TRUE(f.strip.isNewTargeted());
  QDropEvent drop(QPointF(onSlot), Qt::CopyAction, &rows, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.strip, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_FALSE(slot.isTargeted());
  ASSERT_TRUE(waitUntil([&] { return f.workspace.tabs().size() == 3; })) << "copied into a new tab";
  // A drop is the last event of a drag, with no leave after it, so the strip learns from this poll
  // that the drag is over.
  f.strip.pollDrag();
  EXPECT_FALSE(f.strip.isDragging()) << "the slot goes once the drag has ended";
  EXPECT_FALSE(slot.isVisible());

  QMimeData text;
  text.setText("words");
  QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&elsewhere, &plain);
  f.strip.pollDrag();
  EXPECT_FALSE(f.strip.isDragging()) << "text is not taken";
  QDragLeaveEvent end;
  QApplication::sendEvent(&elsewhere, &end);
}

TEST(ProjectTabStripTest, LayerRowsAreRefusedWithAltOrOnTheirOwnTab) {
  StripFixture f(2);
  QMimeData rows;
  rows.setData(QString::fromLatin1(ProjectWorkspace::layerRowType),
               uuidText(f.workspace.tabs()[0]->session().document()->layers[0].id).toUtf8());
  ProjectTabButton& own = *f.strip.button(f.id(0));
  ProjectTabButton& other = *f.strip.button(f.id(1));
  // Entering anywhere makes the strip the target of the drag's moves.
  QDragEnterEvent enter(own.geometry().center(), Qt::CopyAction, &rows, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(&f.strip, &enter);
  ASSERT_TRUE(enter.isAccepted());
  struct Case {
    const char* name;
    const ProjectTabButton* over;
    Qt::KeyboardModifiers modifiers;
    bool accepted;
  };
  const Case cases[] = {
      {"own tab", &own, Qt::NoModifier, false},
      {"another tab", &other, Qt::NoModifier, true},
      {"another tab with Alt", &other, Qt::AltModifier, false},
      {"the free area", nullptr, Qt::NoModifier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two tabs end at 195 + 6 + 195 = 396 or earlier, so a point 10 from the right edge of the 828
    // wide strip lies clear of them. 17 is half the strip's height.
    const QPoint at = c.over ? c.over->geometry().center() : QPoint(f.strip.width() - 10, 17);
    QDragMoveEvent move(at, Qt::CopyAction, &rows, Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(&f.strip, &move);
    EXPECT_EQ(move.isAccepted(), c.accepted);
    if (c.over)
      EXPECT_EQ(c.over->isTargeted(), c.accepted);
    else
      EXPECT_EQ(f.strip.isNewTargeted(), c.accepted);
    // The "Add to" tip shows just as long as the tab is a target. For the free area both sides are
    // false.
    EXPECT_EQ(c.over ? c.over->toolTip().startsWith("Add to ") : false,
              c.over != nullptr && c.accepted);
  }
  // The last case left the free area targeted, so the leave has something to clear.
  QDragLeaveEvent leave;
  QApplication::sendEvent(&f.strip, &leave);
  EXPECT_FALSE(other.isTargeted());
  EXPECT_FALSE(f.strip.isNewTargeted());

  // Files come from no tab, so neither refusal for rows applies to them, not even on the tab that
  // refused its own row above.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  QDragEnterEvent again(own.geometry().center(), Qt::CopyAction, &files, Qt::LeftButton,
                        Qt::AltModifier);
  QApplication::sendEvent(&f.strip, &again);
  QDragMoveEvent withAlt(own.geometry().center(), Qt::CopyAction, &files, Qt::LeftButton,
                         Qt::AltModifier);
  QApplication::sendEvent(&f.strip, &withAlt);
  EXPECT_TRUE(withAlt.isAccepted()) << "files are taken with Alt held, on any tab";
  // The drag ends as one does: the application keeps its target until then,
  // and the strip is gone after this test.
  QDragLeaveEvent end;
  QApplication::sendEvent(&f.strip, &end);
}
