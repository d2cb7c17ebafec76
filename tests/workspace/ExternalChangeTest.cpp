/*
 * Checks how an open project reacts when its package changes on disk: reload, ask, wait or do
 * nothing. A watcher reports activity, and a check compares the package's digest with the known
 * one, which opening, saving and answering a prompt bring up to date. The outcome then depends on
 * unsaved changes, on whether the session is busy and on whether its tab is selected. Tests write
 * the package directly through the store to play the other program, then watch the controller's
 * ExternalChangeState and the scripted prompts while the event loop turns. Answers must be queued
 * before the change that asks for them.
 */
#include "workspace/ExternalChangeState.h"

#include "ProjectTestSupport.h"
#include "project/ProjectStore.h"
#include "project/ProjectWatcher.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "support/CaseFoldingView.h"
#include "support/EventLoopWait.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Long enough for the watcher's 0.3 s delivery and a digest.
constexpr int settleMilliseconds = 500;

// Serves checks that nothing happens, which offer no condition to wait for.
void spin(int milliseconds) {
  runEventsFor(milliseconds);
}

/// The one file in the "images" folder of `package`.
QString onlyImageFile(const QString& package) {
  const QDir images(package + QStringLiteral("/images"));
  const QStringList names = images.entryList(QDir::Files);
  // With no file, value(0) gives an empty name instead of reading past the list, and this
  // expectation reports it.
  EXPECT_EQ(names.size(), 1);
  return images.filePath(names.value(0));
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

/// Rewrites `path` in place with `bytes`, keeping its modification time.
void rewriteKeepingTime(const QString& path, const QByteArray& bytes) {
  // Read before the file is opened, because truncating and writing set a new time.
  const QDateTime modified = QFileInfo(path).lastModified();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
  // Bytes still in QFile's buffer would be written after setFileTime() and change the time again.
  file.flush();
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

/// A controller alone, watching "A.tess" (layer "A") after opening it.
struct WatchedController : LoneController {
  QString packageA = dir.filePath("A.tess");

  // Opening through the controller is what starts the watch and records the digest; writing the
  // package first gives it something to open.
  WatchedController() {
    ProjectStore::write(smallProject("A"), packageA);
    EXPECT_TRUE(runToEnd([&](auto done) { controller.openProject(packageA, done); }));
  }

  // A reference to the live state, so a condition in waitUntil() sees it change.
  const ExternalChangeState& state() const { return controller.externalChanges(); }
  bool save() {
    return runToEnd([&](auto done) { controller.saveFromMenu(false, done); });
  }
  // Needs an open document whose first layer has an asset.
  QRgb firstPixel() const {
    return session->document()->layers[0].asset->image.image().pixel(0, 0);
  }
  /// Another program writes the package anew with the first layer named
  /// `name`.
  void rewriteOutside(const char* name) { ProjectStore::write(smallProject(name), packageA); }
};

} // namespace

TEST(ExternalChangeTest, OpeningWatchesThePackageWithItsDigestKnown) {
  WatchedController w;
  ASSERT_TRUE(w.state().watcher);
  EXPECT_EQ(w.state().watcher->packagePath(), w.packageA);
  ASSERT_TRUE(w.state().knownDigest);
  EXPECT_EQ(*w.state().knownDigest, ProjectDigest::compute(w.packageA));
  EXPECT_FALSE(w.isBusy());
}

TEST(ExternalChangeTest, AnOutsideRewriteIsReloadedWhenNothingIsUnsaved) {
  struct Case {
    const char* name;
    std::function<void(WatchedController&)> change;
    const char* layerAfter;
    // Also tells whether the manifest stays the same: the in-place case replaces pixels and leaves
    // the manifest's bytes alone, the other does the reverse.
    bool pixelsChange;
  };
  const Case cases[] = {
      {"manifest and images rewritten", [](WatchedController& w) { w.rewriteOutside("Outside"); },
       "Outside", false},
      {"one image rewritten in place, same size and time",
       [](WatchedController& w) {
         // Other pixels whose file has the same size as the one on disk.
         const QString image = onlyImageFile(w.packageA);
         const QByteArray before = bytesOf(image);
         // Candidates are written outside the watched package, so trying them causes no change
         // there.
         QTemporaryDir other;
         // Encoded sizes vary with the pixels, so up to 58 seeds are tried until one gives a file
         // of equal length and other bytes. Size and time then reveal nothing, and the change can
         // be found by content alone.
         for (int seed = 2; seed < 60; ++seed) {
           const QString package = other.filePath(QString("S%1.tess").arg(seed));
           ProjectStore::write(smallProject("A", seed), package);
           const QByteArray candidate = bytesOf(onlyImageFile(package));
           if (candidate.size() == before.size() && candidate != before) {
             rewriteKeepingTime(image, candidate);
             return;
           }
         }
         FAIL() << "no picture of the same file size";
       },
       "Saved", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedController w;
    // The saved rename leaves an entry in the history. In the in-place case the layer is called
    // "Saved" before and after, so an emptied history is what shows that a reload took place.
    renameFirstLayer(*w.session, "Saved");
    ASSERT_TRUE(w.save());
    const QRgb pixelBefore = w.firstPixel();
    // Lets late notices of our own save pass, so that a reload seen below comes from the outside
    // change.
    spin(settleMilliseconds);
    ASSERT_EQ(firstLayerName(*w.session), "Saved");
    const QByteArray manifestBefore = bytesOf(w.packageA + "/manifest.json");

    c.change(w);
    EXPECT_EQ(bytesOf(w.packageA + "/manifest.json") == manifestBefore, c.pixelsChange)
        << "only the picture changes in place";
    ASSERT_TRUE(waitUntil([&] {
      return w.session->history().past().isEmpty() && firstLayerName(*w.session) == c.layerAfter &&
             !w.isBusy();
    })) << "reloaded, its history started afresh";
    // The rewritten project uses the same default seed, so its picture looks as before; the
    // in-place case must show new pixels.
    EXPECT_EQ(w.firstPixel() != pixelBefore, c.pixelsChange);
    EXPECT_FALSE(w.session->history().hasUnsavedChanges());
    EXPECT_TRUE(w.prompts.asked.isEmpty()) << "a document without unsaved changes is not asked";
    EXPECT_EQ(w.session->projectURL(), QUrl::fromLocalFile(w.packageA));
    EXPECT_EQ(*w.state().knownDigest, ProjectDigest::compute(w.packageA));
    EXPECT_EQ(w.state().recheckAttempt, 0);
  }
}

TEST(ExternalChangeTest, OurOwnSaveIsNotReported) {
  WatchedController w;
  for (const char* name : {"First", "Second"}) {
    renameFirstLayer(*w.session, name);
    std::optional<bool> saved;
    w.controller.saveFromMenu(false, [&](bool result) { saved = result; });
    // Read straight after the call, before the event loop turns: the flag has to be up from the
    // start of the save, not from the first write.
    EXPECT_TRUE(w.state().saving) << "checks leave the package alone while we write it";
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
    EXPECT_FALSE(w.state().saving);
    // The save has to record the digest of what it wrote. Otherwise a later notice of these writes
    // would look like an outside change.
    EXPECT_EQ(*w.state().knownDigest, ProjectDigest::compute(w.packageA));
  }
  spin(settleMilliseconds);
  EXPECT_TRUE(w.prompts.asked.isEmpty());
  // One entry for each of the two renames; a reload would have emptied the list.
  EXPECT_EQ(w.session->history().past().size(), 2) << "no reload restarted the history";
  EXPECT_EQ(firstLayerName(*w.session), "Second");

  // The watch is still live after our writes.
  w.rewriteOutside("Outside");
  // Everything was saved, so this reloads without a question.
  EXPECT_TRUE(waitUntil([&] { return firstLayerName(*w.session) == "Outside"; }));
}

TEST(ExternalChangeTest, UnsavedChangesAskAndTheAnswerDecides) {
  struct Case {
    const char* name;
    bool revert;
    const char* layerAfter;
  };
  const Case cases[] = {
      {"Revert", true, "Outside"},
      {"Keep Mine", false, "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedController w;
    renameFirstLayer(*w.session, "Mine");
    w.prompts.revertAnswers.push_back(c.revert);
    w.rewriteOutside("Outside");
    // The question is recorded before its answer has been carried out, so the wait also covers the
    // end of the check, and the next one the end of any reload.
    ASSERT_TRUE(waitUntil([&] { return !w.prompts.asked.isEmpty() && !w.state().checking; }));
    ASSERT_TRUE(waitUntil([&] { return !w.isBusy(); }));
    EXPECT_EQ(w.prompts.asked, QStringList({"“A.tess” was changed on disk."}));
    EXPECT_EQ(firstLayerName(*w.session), c.layerAfter);
    EXPECT_EQ(w.session->history().hasUnsavedChanges(), !c.revert);
    // Holds for both answers. Keeping the edits still accepts the disk's state as known, which is
    // why the same state raises no second question.
    EXPECT_EQ(*w.state().knownDigest, ProjectDigest::compute(w.packageA));
    if (c.revert)
      continue;

    // Kept: even undoing every edit no longer matches the package on disk.
    while (w.session->history().undo()) {
    }
    EXPECT_TRUE(w.session->history().hasUnsavedChanges());
    // The same state of the package is not asked about again…
    QFile manifest(w.packageA + "/manifest.json");
    // Writing the same bytes can wake the watcher, but the digest comes out equal.
    rewriteKeepingTime(manifest.fileName(), bytesOf(manifest.fileName()));
    spin(settleMilliseconds);
    EXPECT_EQ(w.prompts.asked.size(), 1);
    // …a later change is.
    w.rewriteOutside("Later");
    EXPECT_TRUE(waitUntil([&] { return w.prompts.asked.size() == 2; }));
  }
}

TEST(ExternalChangeTest, ABusySessionIsCheckedAgainWithAGrowingDelay) {
  WatchedController w;
  // Held until endBusyOperation(), so each check in between has to be put off.
  ASSERT_TRUE(w.controller.beginBusyOperation());
  w.rewriteOutside("Outside");
  ASSERT_TRUE(waitUntil([&] { return w.state().recheck.isActive(); }));
  EXPECT_EQ(w.state().recheck.interval(), 250);
  // The change is remembered although no check is running; the timer alone carries it forward.
  EXPECT_TRUE(w.state().pending);
  EXPECT_FALSE(w.state().checking);
  // The first recheck, after 250 ms, finds the session still busy and doubles the delay to 500 ms.
  ASSERT_TRUE(waitUntil([&] { return w.state().recheck.interval() == 500; }));
  EXPECT_EQ(firstLayerName(*w.session), "A") << "nothing is reloaded while busy";

  w.controller.endBusyOperation();
  ASSERT_TRUE(waitUntil([&] { return firstLayerName(*w.session) == "Outside"; }));
  EXPECT_EQ(w.state().recheckAttempt, 0) << "a reload starts the delays afresh";
  EXPECT_TRUE(w.prompts.asked.isEmpty());
}

// A missing package or an equal digest must leave the document, its URL and the user alone. The
// deletion is tried without unsaved edits too, since that is the state in which a change would
// otherwise reload unasked.
TEST(ExternalChangeTest, ChangesThatLeadToNothing) {
  struct Case {
    const char* name;
    bool unsaved;
    std::function<void(WatchedController&)> change;
  };
  const Case cases[] = {
      {"package deleted", true, [](WatchedController& w) { QDir(w.packageA).removeRecursively(); }},
      {"package deleted, nothing unsaved", false,
       [](WatchedController& w) { QDir(w.packageA).removeRecursively(); }},
      {"manifest touched, same bytes", true,
       [](WatchedController& w) {
         const QString manifest = w.packageA + "/manifest.json";
         rewriteKeepingTime(manifest, bytesOf(manifest));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedController w;
    if (c.unsaved)
      renameFirstLayer(*w.session, "Mine");
    c.change(w);
    // A fixed time, as there is no event to wait for; the wait on `checking` below covers a check
    // that takes longer.
    spin(settleMilliseconds);
    EXPECT_TRUE(w.prompts.asked.isEmpty());
    EXPECT_EQ(firstLayerName(*w.session), c.unsaved ? "Mine" : "A");
    EXPECT_EQ(w.session->projectURL(), QUrl::fromLocalFile(w.packageA));
    // A check the change started may still be reading on a busy machine: it
    // must end without a prompt or a recheck.
    EXPECT_TRUE(waitUntil([&] { return !w.state().checking; }));
    EXPECT_FALSE(w.state().recheck.isActive());
    EXPECT_TRUE(w.prompts.asked.isEmpty());
  }
}

TEST(ExternalChangeTest, ClosingTheProjectStopsTheWatch) {
  WatchedController w;
  ASSERT_TRUE(w.controller.beginBusyOperation());
  w.rewriteOutside("Outside");
  ASSERT_TRUE(waitUntil([&] { return w.state().recheck.isActive(); }));
  // The event loop does not turn between here and the stop, so the recheck is still scheduled when
  // stopWatchingProject() has to cancel it.
  w.controller.endBusyOperation();
  w.controller.stopWatchingProject();
  EXPECT_FALSE(w.state().recheck.isActive()) << "the scheduled recheck is cancelled";
  EXPECT_FALSE(w.state().pending);
  EXPECT_FALSE(w.state().watcher);
  EXPECT_FALSE(w.state().knownDigest);

  // The same end state reached by closing the project, where the controller has to stop the watch
  // itself.
  WatchedController closed;
  std::optional<bool> answer;
  closed.controller.closeProject({}, [&](bool result) { answer = result; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_FALSE(closed.state().watcher);
  EXPECT_FALSE(closed.state().knownDigest);
}

TEST(ExternalChangeTest, AnUnselectedTabAsksOnceItIsSelected) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ProjectWorkspace workspace;
  workspace.setPrompts(&prompts);
  const QString packageA = dir.filePath("A.tess");
  ProjectStore::write(smallProject("A"), packageA);
  ProjectStore::write(smallProject("B"), dir.filePath("B.tess"));
  // "B" is opened last and so holds the selection, leaving "A" in the background.
  for (const QString& path : {packageA, dir.filePath("B.tess")}) {
    std::optional<bool> opened;
    workspace.openProject(path, [&](bool result) { opened = result; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  }
  ProjectTab& tabA = *workspace.tabs().front();
  ASSERT_EQ(tabA.title(), "A");
  ASSERT_NE(workspace.selectedID(), tabA.id());
  // An unsaved edit, so that the change calls for a question and not a silent reload.
  renameFirstLayer(tabA.session(), "Mine");

  ProjectStore::write(smallProject("Outside"), packageA);
  const ExternalChangeState& state = tabA.controller().externalChanges();
  // The check has ended but left the change pending, which is what selecting the tab picks up
  // later.
  ASSERT_TRUE(waitUntil([&] { return state.pending && !state.checking; }));
  spin(100);
  EXPECT_TRUE(prompts.asked.isEmpty()) << "nothing is asked on a tab that is not shown";

  // Queued after the empty-list check and before the selection that raises the question.
  prompts.revertAnswers.push_back(true);
  workspace.selectTab(tabA.id());
  ASSERT_TRUE(waitUntil([&] { return firstLayerName(tabA.session()) == "Outside"; }));
  EXPECT_EQ(prompts.asked, QStringList({"“A.tess” was changed on disk."}));
}

TEST(ExternalChangeTest, AWindowHoldingOneSpellingIsToldOfASaveUnderAnother) {
  // Two windows over a FUSE view of a folding volume that gives each
  // spelling a node of its own: one opens "p.TESS" from the open panel,
  // whose node keeps what it showed once and hears of no change; the other
  // opens "P.tess", the spelling the folder lists, and saves.
  QTemporaryDir dir;
  const QString listed = dir.filePath("P.tess");
  const QString typed = dir.filePath("p.TESS");
  ProjectStore::write(smallProject("First"), typed);
  ProjectStore::write(smallProject("First"), listed);
  // Hides "p.TESS" from listings while it can still be opened by name, so the folder shows
  // "P.tess" alone.
  const velmora::testing::OneNodePerNameView view({.hidden = {"p.TESS"}});
  struct Window {
    // Declared before the workspace, so that it is destroyed after it.
    ScriptedPrompts prompts;
    ProjectWorkspace workspace;
    Window() { workspace.setPrompts(&prompts); }
  };
  Window mine;
  Window theirs;
  mine.prompts.openAnswers.push_back({typed});
  ASSERT_TRUE(runToEnd([&](auto done) { mine.workspace.openProject(std::nullopt, done); }));
  theirs.prompts.openAnswers.push_back({listed});
  ASSERT_TRUE(runToEnd([&](auto done) { theirs.workspace.openProject(std::nullopt, done); }));
  ProjectTab& tab = mine.workspace.selectedTab();
  // Opened as "p.TESS" but held under the listed spelling. A watch on the typed one would hear
  // nothing of the other window's save.
  EXPECT_EQ(tab.session().projectURL(), QUrl::fromLocalFile(listed));
  // Leaves just the questions asked after opening for the comparison below.
  mine.prompts.asked.clear();

  renameFirstLayer(tab.session(), "Mine");
  ProjectTab& theirTab = theirs.workspace.selectedTab();
  renameFirstLayer(theirTab.session(), "Theirs");
  ASSERT_TRUE(runToEnd([&](auto done) { theirTab.controller().saveFromMenu(false, done); }));
  // Keep the edits: "Mine" must survive in this window while "Theirs" stays on disk.
  mine.prompts.revertAnswers.push_back(false);
  ASSERT_TRUE(waitUntil(
      [&] { return !mine.prompts.asked.isEmpty() && !tab.session().busyState().isProjectBusy(); }));
  EXPECT_EQ(mine.prompts.asked, QStringList({"“P.tess” was changed on disk."}));
  EXPECT_EQ(firstLayerName(tab.session()), "Mine");
  EXPECT_EQ(ProjectStore::read(listed).manifest.layers.value(0).name, "Theirs")
      << "the other window's work is on the disk, told of";
}
