/*
 * Puts a workspace through its tab operations and its file opening, and checks the tab list, the
 * titles and the selection after each step. Tab operations take effect at once, so their tests
 * read the result straight after the call. Opening files ends on a later turn of the event loop,
 * so those tests pump it until the completion callback sets a flag. Tabs are remembered by id,
 * because an id can still be compared once its tab has been removed.
 */
#include "workspace/ProjectWorkspace.h"

#include "io/CorpusFiles.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "workspace/ProjectTab.h"

#include <gtest/gtest.h>

using namespace velmora;

// Keeps tab order, so one comparison checks which tabs exist and where they stand.
static QStringList titles(const ProjectWorkspace& workspace) {
  QStringList result;
  for (const auto& tab : workspace.tabs())
    result.append(tab->title());
  return result;
}

TEST(ProjectWorkspaceTest, StartsWithOneEmptyUntitledTab) {
  ProjectWorkspace workspace;
  ASSERT_EQ(workspace.tabs().size(), 1u);
  const ProjectTab& tab = workspace.selectedTab();
  EXPECT_EQ(tab.title(), "Untitled");
  EXPECT_EQ(workspace.selectedID(), tab.id());
  EXPECT_FALSE(tab.session().document());
  EXPECT_TRUE(tab.session().skipsInitialClipboardCanvasSize());
  EXPECT_FALSE(workspace.isManaging());
}

TEST(ProjectWorkspaceTest, NewTabsTakeTheLowestFreeUntitledNumber) {
  ProjectWorkspace workspace;
  // With false the empty starting tab is not reused, so the three calls end with four tabs.
  workspace.openTab(false);
  const QUuid third = workspace.openTab(false).id();
  workspace.openTab(false);
  EXPECT_EQ(titles(workspace), QStringList({"Untitled", "Untitled 2", "Untitled 3", "Untitled 4"}));
  EXPECT_EQ(workspace.selectedTab().title(), "Untitled 4");
  // Unlike the starting tab, a tab opened later does not skip the clipboard's canvas size.
  EXPECT_FALSE(workspace.tab(third)->session().skipsInitialClipboardCanvasSize());

  // The numbers 1, 2 and 4 remain, so the next tab fills the gap at 3. Once the first tab is gone
  // too, 1 is the lowest free number, and it is written as plain "Untitled".
  workspace.removeTab(third);
  EXPECT_EQ(workspace.openTab(false).title(), "Untitled 3");
  workspace.removeTab(workspace.tabs().front()->id());
  EXPECT_EQ(workspace.openTab(false).title(), "Untitled");
}

TEST(ProjectWorkspaceTest, ReusesOnlyASoleEmptyTab) {
  ProjectWorkspace workspace;
  const QUuid first = workspace.selectedID();
  EXPECT_EQ(workspace.openTab(true).id(), first);
  EXPECT_EQ(workspace.tabs().size(), 1u);
  // A document is enough to make the sole tab count as used, so the same call now adds a tab
  // instead of giving back the first.
  workspace.selectedTab().session().setDocument(CanvasDocument{QUuid::createUuid(), 10, 10});
  EXPECT_NE(workspace.openTab(true).id(), first);
  EXPECT_EQ(workspace.tabs().size(), 2u);
}

TEST(ProjectWorkspaceTest, RemovingTabsKeepsOneSelected) {
  ProjectWorkspace workspace;
  const QUuid a = workspace.selectedID();
  const QUuid b = workspace.openTab(false).id();
  const QUuid c = workspace.openTab(false).id();

  // From a, b, c the middle tab is closed, which leaves c at the index b had.
  workspace.selectTab(b);
  workspace.removeTab(b);
  EXPECT_EQ(workspace.selectedID(), c) << "the tab to the right takes the closed tab's place";
  workspace.removeTab(c);
  EXPECT_EQ(workspace.selectedID(), a) << "closing the last tab selects the new last tab";
  // Closing the sole tab does not leave the list empty: a new untitled tab with another id takes
  // its place.
  workspace.removeTab(a);
  ASSERT_EQ(workspace.tabs().size(), 1u);
  EXPECT_EQ(workspace.selectedTab().title(), "Untitled");
  EXPECT_NE(workspace.selectedID(), a);
}

TEST(ProjectWorkspaceTest, MovesATabToAClampedIndex) {
  ProjectWorkspace workspace;
  workspace.openTab(false);
  workspace.openTab(false);
  const QUuid first = workspace.tabs().front()->id();
  int changes = 0;
  QObject::connect(&workspace, &ProjectWorkspace::tabsChanged, [&] { ++changes; });
  struct Case {
    const char* name;
    int index;
    QStringList order;
    int changes;
  };
  // The cases share one workspace and run in order, so each starts from the order the one before
  // left, and `changes` is a running total. Index 2 twice signals only once, since the second move
  // changes nothing. With three tabs, -5 is clamped to 0 and 99 to 2.
  const Case cases[] = {
      {"to the end", 2, {"Untitled 2", "Untitled 3", "Untitled"}, 1},
      {"where it stands", 2, {"Untitled 2", "Untitled 3", "Untitled"}, 1},
      {"before the start", -5, {"Untitled", "Untitled 2", "Untitled 3"}, 2},
      {"past the end", 99, {"Untitled 2", "Untitled 3", "Untitled"}, 3},
      {"to the middle", 1, {"Untitled 2", "Untitled", "Untitled 3"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workspace.moveTab(first, c.index);
    EXPECT_EQ(titles(workspace), c.order);
    EXPECT_EQ(changes, c.changes);
  }
  workspace.moveTab(QUuid::createUuid(), 0);
  EXPECT_EQ(changes, 4) << "an unknown tab moves nothing";
  EXPECT_EQ(workspace.selectedTab().title(), "Untitled 3") << "the selection stays";
}

TEST(ProjectWorkspaceTest, StaleSelectionMeansTheFirstTab) {
  ProjectWorkspace workspace;
  const QUuid first = workspace.selectedID();
  workspace.openTab(false);
  // An id that no tab has is ignored, so the second tab, selected when it was opened, stays
  // selected. Removing it then leaves the first.
  workspace.selectTab(QUuid::createUuid());
  EXPECT_NE(workspace.selectedTab().id(), first);
  workspace.removeTab(workspace.selectedID());
  EXPECT_EQ(workspace.selectedTab().id(), first);
}

TEST(ProjectWorkspaceTest, OpensPicturesIntoTheEmptyTabThenIntoNewTabs) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  ProjectWorkspace workspace;
  const QUuid first = workspace.selectedID();
  const QUrl picture = QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"));
  bool done = false;
  workspace.open({picture}, std::nullopt, std::nullopt, [&] { done = true; });
  // The call has returned with the work still to do; `done` runs when the whole opening has ended.
  EXPECT_TRUE(workspace.isManaging());
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(workspace.isManaging());
  ASSERT_EQ(workspace.tabs().size(), 1u);
  const std::optional<CanvasDocument>& document = workspace.selectedTab().session().document();
  ASSERT_TRUE(document);
  EXPECT_EQ(document->width, 227);
  EXPECT_EQ(document->height, 149);
  EXPECT_EQ(workspace.selectedID(), first);

  // The flag must be cleared, or the wait below would end at once on the first opening's answer.
  done = false;
  workspace.open({picture, QUrl::fromLocalFile("/nowhere/missing.png")}, std::nullopt, std::nullopt,
                 [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(titles(workspace), QStringList({"Untitled", "Untitled 2"}))
      << "an unreadable file leaves no tab";
  EXPECT_TRUE(workspace.tabs()[1]->session().document());
  EXPECT_EQ(workspace.selectedID(), workspace.tabs()[1]->id());
  const std::optional<QString> message = workspace.tabs()[1]->session().imports().importError();
  ASSERT_TRUE(message) << "its message goes to the tab shown";
  EXPECT_TRUE(message->contains(QStringLiteral("missing.png")));
}

TEST(ProjectWorkspaceTest, OpensIntoADestinationTabAndSkipsAClosedOne) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  ProjectWorkspace workspace;
  const QUuid first = workspace.selectedID();
  workspace.openTab(false);
  const QUrl picture = QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"));
  bool done = false;
  // The second tab is selected here, so this shows that the destination decides where the picture
  // goes and that it becomes the selected tab.
  workspace.open({picture}, first, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(workspace.tabs().size(), 2u);
  EXPECT_EQ(workspace.selectedID(), first);
  EXPECT_TRUE(workspace.tab(first)->session().document());

  done = false;
  // A new id plays the part of a destination closed in the meantime. The callback still runs, so a
  // waiting caller is not left hanging, and no tab is made for the picture.
  workspace.open({picture}, QUuid::createUuid(), std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(workspace.tabs().size(), 2u);
}
