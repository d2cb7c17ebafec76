/*
 * Drives a ProjectWorkspace through opening, saving and closing projects, and checks the result in
 * tab titles, the selected tab, the questions asked and the packages on disk. A test queues its
 * answers in ScriptedPrompts, starts a command that takes a `done` callback, waits for it to end
 * and then looks at the workspace. Renaming the first layer serves throughout as the unsaved
 * change: it makes a save question due, and it shows whether a session was kept or read anew from
 * disk.
 */
#include "workspace/ProjectWorkspace.h"

#include "ProjectTestSupport.h"
#include "project/ProjectStore.h"
#include "project/ProjectWatcher.h"
#include "render/composite/DownsampleCache.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "support/CaseFoldingView.h"
#include "support/EventLoopWait.h"
#include "workspace/ExternalChangeState.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using Choice = ProjectPrompts::SaveChoice;

namespace {

/// A workspace with scripted prompts and packages "A.tess", "B.tess" and
/// "C.tess" (layers named after them) in a private folder.
struct WorkspaceFixture {
  // Members are destroyed in reverse order, so the workspace goes before the prompts it points to,
  // and the folder goes last.
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ProjectWorkspace workspace;

  WorkspaceFixture() {
    workspace.setPrompts(&prompts);
    for (const char* name : {"A", "B", "C"})
      ProjectStore::write(smallProject(name), package(name));
  }

  QString package(const char* name) const { return dir.filePath(QString("%1.tess").arg(name)); }

  template <typename Command> bool run(Command command) { return runToEnd(std::move(command)); }
  // With no path the workspace asks for one through the open panel, so such a call takes its paths
  // from `prompts.openAnswers`.
  bool openProject(std::optional<QString> path) {
    return run([&](auto done) { workspace.openProject(path, done); });
  }
  QStringList titles() const {
    QStringList result;
    for (const auto& tab : workspace.tabs())
      result.append(tab->title());
    return result;
  }
  // A missing title records a failure without stopping the test. The selected tab is returned only
  // because a reference must refer to something, so later checks may then be about the wrong tab.
  ProjectTab& tabTitled(const QString& title) const {
    for (const auto& tab : workspace.tabs())
      if (tab->title() == title)
        return *tab;
    ADD_FAILURE() << "no tab " << title.toStdString();
    return workspace.selectedTab();
  }
};

} // namespace

TEST(WorkspaceProjectsTest, AProjectReplacesTheEmptyStartTabAndOpensOnce) {
  WorkspaceFixture f;
  ASSERT_TRUE(f.openProject(f.package("A")));
  EXPECT_EQ(f.titles(), QStringList({"A"}));
  EXPECT_EQ(f.workspace.selectedTab().title(), "A");
  EXPECT_EQ(f.workspace.selectedTab().controller().workspace(), &f.workspace);
  EXPECT_FALSE(f.workspace.isManaging());

  ASSERT_TRUE(f.openProject(f.package("B")));
  EXPECT_EQ(f.titles(), QStringList({"A", "B"}));

  // The link gives the same package a second path, so comparing path strings alone would open A
  // twice.
  const QString link = f.dir.filePath("Link.tess");
  ASSERT_TRUE(QFile::link(f.package("A"), link));
  renameFirstLayer(f.tabTitled("A").session(), "Unsaved");
  for (const QString& path : {f.package("A"), link}) {
    SCOPED_TRACE(path.toStdString());
    // B is selected first, so that finding A selected afterwards proves the open command switched
    // tabs.
    f.workspace.selectTab(f.tabTitled("B").id());
    ASSERT_TRUE(f.openProject(path));
    EXPECT_EQ(f.titles(), QStringList({"A", "B"}));
    EXPECT_EQ(f.workspace.selectedTab().title(), "A");
    EXPECT_EQ(firstLayerName(f.workspace.selectedTab().session()), "Unsaved")
        << "an open project is not read again";
  }
  // Paths were passed in, so no panel was needed, and returning to the changed A raised no save
  // question.
  EXPECT_TRUE(f.prompts.asked.isEmpty());
}

TEST(WorkspaceProjectsTest, APackageIsKnownByTheSpellingItsFolderListsAndFoundUnderAnyOther) {
  // A FUSE view of a folding volume that gives each spelling a node of its
  // own finds A.tess as "a.TESS" too, as a node that keeps what it showed
  // once: here a stale copy the folder does not list.
  WorkspaceFixture f;
  const QString typed = f.dir.filePath("a.TESS");
  // The first layer's name tells the two packages apart: "Stale" here, "A" in the listed one.
  ProjectStore::write(smallProject("Stale"), typed);
  const velmora::testing::OneNodePerNameView view({.hidden = {"a.TESS"}});
  f.prompts.openAnswers.push_back({typed});
  ASSERT_TRUE(f.openProject(std::nullopt));
  EXPECT_EQ(f.titles(), QStringList({"A"}));
  ProjectTab& tabA = f.workspace.selectedTab();
  // The session and the watcher must both hold the listed spelling, not the typed one; otherwise
  // saves or change checks would go to the stale node.
  EXPECT_EQ(tabA.session().projectURL(), QUrl::fromLocalFile(f.package("A")));
  EXPECT_EQ(firstLayerName(tabA.session()), "A");
  ASSERT_TRUE(tabA.controller().externalChanges().watcher);
  EXPECT_EQ(tabA.controller().externalChanges().watcher->packagePath(), f.package("A"));

  ASSERT_TRUE(f.openProject(f.package("B")));
  renameFirstLayer(tabA.session(), "Unsaved");
  // The three spellings are the stale node's, the listed one, and "A.TESS", which was never
  // written as a package. All must lead to the tab already open.
  for (const QString& path : {typed, f.package("A"), f.dir.filePath("A.TESS")}) {
    SCOPED_TRACE(path.toStdString());
    f.workspace.selectTab(f.tabTitled("B").id());
    f.prompts.openAnswers.push_back({path});
    ASSERT_TRUE(f.openProject(std::nullopt));
    EXPECT_EQ(f.titles(), QStringList({"A", "B"}));
    EXPECT_EQ(f.workspace.selectedID(), tabA.id());
    EXPECT_EQ(firstLayerName(tabA.session()), "Unsaved") << "an open project is not read again";
  }
  // File > Save As under the other spelling saves the listed package; the
  // other node is left as it was.
  f.prompts.saveAnswers.push_back(typed);
  ASSERT_TRUE(f.run([&](auto done) { tabA.controller().saveFromMenu(true, done); }));
  EXPECT_EQ(tabA.session().projectURL(), QUrl::fromLocalFile(f.package("A")));
  EXPECT_EQ(f.titles(), QStringList({"A", "B"}));
  EXPECT_EQ(ProjectStore::read(f.package("A")).manifest.layers.value(0).name, "Unsaved");
  // The manifest is read as a plain file at the typed path, to see what that node itself holds.
  QFile staleManifest(typed + "/manifest.json");
  ASSERT_TRUE(staleManifest.open(QIODevice::ReadOnly));
  EXPECT_TRUE(staleManifest.readAll().contains("Stale"));
  EXPECT_EQ(f.prompts.errors, QStringList());
}

TEST(WorkspaceProjectsTest, TheOpenPanelOpensEveryReadableProject) {
  WorkspaceFixture f;
  const QString broken = f.dir.filePath("Broken.tess");
  // An empty folder has the package's name but no manifest, so reading it fails. The command still
  // succeeds, because C opens, and the failure is reported as one error.
  QDir().mkpath(broken);
  f.prompts.openAnswers.push_back({broken, f.package("C")});
  ASSERT_TRUE(f.openProject(std::nullopt));
  EXPECT_EQ(f.prompts.asked, QStringList({"open: Open Project (several)"}));
  EXPECT_EQ(f.titles(), QStringList({"C"}));
  EXPECT_EQ(f.prompts.errors.size(), 1);

  // The single scripted answer was used up above, so this panel returns nothing, which counts as a
  // cancel: the result is false and the tabs stay as they were.
  EXPECT_FALSE(f.openProject(std::nullopt)) << "a cancelled panel";
  EXPECT_EQ(f.titles(), QStringList({"C"}));
  EXPECT_FALSE(f.workspace.isManaging());
}

TEST(WorkspaceProjectsTest, OpenedFilesSendPackagesToTabsOfTheirOwn) {
  WorkspaceFixture f;
  bool done = false;
  // The upper-case extension checks that a package is recognised whatever the case of its suffix.
  const QString upper = f.dir.filePath("D.TESS");
  ProjectStore::write(smallProject("D"), upper);
  // This callback carries no result, so the test sets a flag and waits for it. The last package in
  // the list ends up selected.
  f.workspace.open({QUrl::fromLocalFile(f.package("A")), QUrl::fromLocalFile(upper)}, std::nullopt,
                   std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.titles(), QStringList({"A", "D"}));
  EXPECT_EQ(f.workspace.selectedTab().title(), "D");
  EXPECT_FALSE(f.workspace.isManaging());
}

TEST(WorkspaceProjectsTest, ControllerCommandsGoThroughTheWorkspace) {
  WorkspaceFixture f;
  ProjectController& first = f.workspace.selectedTab().controller();
  ASSERT_TRUE(f.run([&](auto done) { first.openProject(f.package("A"), done); }));
  EXPECT_EQ(f.titles(), QStringList({"A"}));

  // The start tab has given way to A, so the controller is fetched again instead of going on with
  // `first`.
  ProjectController& controller = f.workspace.selectedTab().controller();
  ASSERT_TRUE(f.run([&](auto done) { controller.newCanvas(done); }));
  EXPECT_EQ(f.titles(), QStringList({"A", "Untitled"}));

  // The id is a value of its own, so it can still be used without holding a reference to a tab
  // that is about to close.
  const QUuid a = f.tabTitled("A").id();
  f.workspace.selectTab(a);
  renameFirstLayer(f.tabTitled("A").session(), "Unsaved");
  // A cancel must make the command report false, keep the tab and clear both the session's and the
  // workspace's busy state, or the second close below could not run.
  f.prompts.saveChoices = {Choice::cancel};
  EXPECT_FALSE(f.run([&](auto done) { f.tabTitled("A").controller().closeProject({}, done); }));
  EXPECT_EQ(f.titles(), QStringList({"A", "Untitled"}));
  EXPECT_FALSE(f.tabTitled("A").session().busyState().isProjectBusy());
  EXPECT_FALSE(f.workspace.isManaging());

  f.prompts.saveChoices = {Choice::dontSave};
  EXPECT_TRUE(f.run([&](auto done) { f.workspace.closeTab(a, done); }));
  EXPECT_EQ(f.titles(), QStringList({"Untitled"}));
  // One question for each attempt: closing through the controller and closing through the
  // workspace both ask once.
  EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to A.tess?", "Save changes to A.tess?"}));
}

TEST(WorkspaceProjectsTest, ClosingAProjectGivesBackTheHalvedCopiesOfItsPictures) {
  WorkspaceFixture f;
  ASSERT_TRUE(f.openProject(f.package("A")));
  DownsampleCache& cache = DownsampleCache::shared();
  // The cache is shared by the whole process, so leftovers of released pictures are dropped before
  // the baseline is taken. Otherwise their later release could shift the count.
  cache.dropReleased();
  const std::int64_t before = cache.cachedPixels();
  // A weak handle shows when the picture is freed without keeping it alive.
  PixelImage::Weak picture;
  {
    // This strong handle must end with the block; held any longer, it would keep the picture from
    // expiring.
    const PixelImage image = f.tabTitled("A").session().document()->layers[0].asset->image;
    picture = image.weak();
    // As the canvas draws it at a quarter of its size.
    ASSERT_EQ(cache.imageAtLevel(image, 2).level, 2);
    ASSERT_EQ(cache.cachedLevels(image), 2);
  }
  ASSERT_TRUE(f.run([&](auto done) { f.workspace.closeTab(f.tabTitled("A").id(), done); }));
  // The release may come after the close command has finished, so the test waits for it.
  EXPECT_TRUE(waitUntil([&] { return picture.expired(); })) << "the cache let the picture go";
  EXPECT_EQ(cache.cachedPixels(), before) << "and its halved copies with it";
}

TEST(WorkspaceProjectsTest, CloseAllAsksSelectedFirstAndStopsAtTheFirstCancel) {
  WorkspaceFixture f;
  for (const char* name : {"A", "B", "C"})
    ASSERT_TRUE(f.openProject(f.package(name)));
  for (const char* name : {"A", "B", "C"})
    renameFirstLayer(f.tabTitled(name).session(), "Changed");
  f.workspace.selectTab(f.tabTitled("B").id());

  // B is selected, so it is asked first and declined; A comes next and cancels, so C is never
  // asked.
  f.prompts.saveChoices = {Choice::dontSave, Choice::cancel};
  EXPECT_FALSE(f.run([&](auto done) { f.workspace.confirmCloseAll(done); }));
  EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to B.tess?", "Save changes to A.tess?"}));
  EXPECT_EQ(f.workspace.selectedTab().title(), "A") << "the refusing tab stays selected";
  EXPECT_FALSE(f.workspace.isManaging());
  EXPECT_EQ(f.titles(), QStringList({"A", "B", "C"}));
  // Declining to save B must not discard anything once A cancels: all three tabs keep their
  // changes and none stays busy.
  for (const auto& tab : f.workspace.tabs()) {
    EXPECT_FALSE(tab->session().busyState().isProjectBusy());
    EXPECT_EQ(firstLayerName(tab->session()), "Changed");
  }

  f.prompts.asked.clear();
  // A is selected now, so the order is A, B, C: A is saved, the other two are dropped.
  f.prompts.saveChoices = {Choice::save, Choice::dontSave, Choice::dontSave};
  // A counter rather than a flag, so that closing the window twice would show.
  int windowsClosed = 0;
  EXPECT_TRUE(f.run([&](auto done) { f.workspace.closeWindow([&] { ++windowsClosed; }, done); }));
  EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to A.tess?", "Save changes to B.tess?",
                                          "Save changes to C.tess?"}));
  EXPECT_EQ(windowsClosed, 1);
  // The closed window leaves the workspace with one fresh untitled tab, not with none.
  EXPECT_EQ(f.titles(), QStringList({"Untitled"}));
  // The disk shows which answer went to which project: A holds the change, B still has its first
  // layer name.
  EXPECT_EQ(ProjectStore::read(f.package("A")).manifest.layers[0].name, "Changed");
  EXPECT_EQ(ProjectStore::read(f.package("B")).manifest.layers[0].name, "B");
}

TEST(WorkspaceProjectsTest, CloseAllWithNothingChangedAsksNothing) {
  WorkspaceFixture f;
  ASSERT_TRUE(f.openProject(f.package("A")));
  ASSERT_TRUE(f.openProject(f.package("B")));
  // Confirming only settles unsaved changes; removing the tabs is a separate step, which
  // `closeWindow` adds.
  EXPECT_TRUE(f.run([&](auto done) { f.workspace.confirmCloseAll(done); }));
  EXPECT_TRUE(f.prompts.asked.isEmpty());
  EXPECT_EQ(f.titles(), QStringList({"A", "B"})) << "asking removes no tab";
}

TEST(WorkspaceProjectsTest, FileCommandsWaitWhileTheWorkspaceIsBusy) {
  WorkspaceFixture f;
  ProjectController& controller = f.workspace.selectedTab().controller();
  EXPECT_TRUE(controller.canRunFileCommands());
  // The open panel is on screen while the workspace opens projects.
  bool couldRun = true;
  struct Watching : ScriptedPrompts {
    std::function<void()> onOpen;
    QStringList chooseProjectsToOpen(const QString& title, bool multiple) override {
      // Runs before the base class answers, while the open command is still under way. An empty
      // `onOpen` would throw here, so it is set before these prompts are installed.
      onOpen();
      return ScriptedPrompts::chooseProjectsToOpen(title, multiple);
    }
  } watching;
  watching.onOpen = [&] { couldRun = controller.canRunFileCommands(); };
  f.workspace.setPrompts(&watching);
  EXPECT_FALSE(f.openProject(std::nullopt));
  EXPECT_FALSE(couldRun);
  // The cancelled panel ends the command, and file commands must be allowed again.
  EXPECT_TRUE(controller.canRunFileCommands());
}
