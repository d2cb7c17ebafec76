/*
 * Stops an opening of several files at a camera-raw question, then closes the tab or window,
 * removes the tab or ends the imports, and checks that the files behind the question are dropped.
 * The question goes first and the opening winds down on later turns of the event loop, so the
 * tests wait for callbacks or for the idle state. Save questions are answered from the scripted
 * queues, which is why an answer is pushed before the call that asks.
 */
#include "workspace/ProjectWorkspace.h"

#include "ProjectTestSupport.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "support/DNGTestFile.h"
#include "workspace/ProjectTab.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A workspace whose selected tab holds a canvas with an imported picture
/// (an unsaved change, which undo takes back) and then opens a camera-raw
/// file, whose develop question waits.
struct AskingWorkspace {
  QTemporaryDir dir;
  // Declared before the workspace, which is given a pointer to the prompts, so that they are
  // destroyed after it.
  ScriptedPrompts prompts;
  ProjectWorkspace workspace;
  QUuid tabID;

  AskingWorkspace() {
    workspace.setPrompts(&prompts);
    tabID = workspace.selectedID();
    imports().newCanvas(20, 20, true, std::nullopt, 72);
    // This opening runs to its end first, so the canvas has an undoable, unsaved change before the
    // question comes up.
    open({png("first.png")});
    EXPECT_TRUE(session().document());
    // No callback is passed, since this opening halts at the question for the raw file;
    // "later.png" waits behind it and shows whether the rest is dropped.
    workspace.open({dng("asked.dng"), png("later.png")}, tabID);
    EXPECT_TRUE(waitUntil([&] { return imports().showsRawDevelop(); }));
  }

  // Looks the tab up anew on each call, so it may be used only while the tab exists.
  EditorSession& session() const { return workspace.tab(tabID)->session(); }
  ImportController& imports() const { return session().imports(); }
  ProjectController& controller() const { return workspace.tab(tabID)->controller(); }

  QUrl png(const QString& name) {
    QImage image(6, 4, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }
  QUrl dng(const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(DNGTestFile().write(path));
    return QUrl::fromLocalFile(path);
  }
  void open(const QList<QUrl>& urls) {
    bool done = false;
    workspace.open(urls, tabID, std::nullopt, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
  }
  QStringList layerNames() const {
    QStringList names;
    for (const ImageLayer& layer : session().document()->layers)
      names.append(layer.name);
    return names;
  }

  /// The session takes commands again: undo, and a save to a new package.
  void expectUsable() {
    // The order counts: the session has to be idle before it accepts the save, and the path is
    // queued before the save panel asks for it. Since the save succeeds, the document has no
    // unsaved changes afterwards.
    EXPECT_FALSE(workspace.isManaging());
    EXPECT_TRUE(session().isIdle());
    EXPECT_FALSE(imports().waitsForAnswer());
    EXPECT_TRUE(controller().canRunFileCommands());
    EXPECT_TRUE(session().undoRedo().canUndo());
    prompts.saveAnswers.push_back(dir.filePath("Saved.tess"));
    EXPECT_TRUE(runToEnd([&](auto done) { controller().saveFromMenu(false, done); }));
    EXPECT_FALSE(session().history().hasUnsavedChanges());
  }
};

} // namespace

TEST(WorkspaceImportQuestionsTest, ClosingTheTabWhileAskingEndsTheImportThenAsksToSave) {
  AskingWorkspace w;
  w.prompts.saveChoices.push_back(ProjectPrompts::SaveChoice::cancel);
  EXPECT_FALSE(runToEnd([&](auto done) { w.workspace.closeTab(w.tabID, done); }));
  // An empty queue would answer with a cancel as well, so the number of recorded questions is what
  // proves that the user was asked, and asked once.
  EXPECT_EQ(w.prompts.asked.size(), 1) << w.prompts.asked.join(" | ").toStdString();
  ASSERT_TRUE(w.workspace.tab(w.tabID)) << "the user kept the tab";
  EXPECT_FALSE(w.imports().showsRawDevelop());
  EXPECT_EQ(w.layerNames(), QStringList({"Layer 1", "first"}))
      << "the rest of the opening was dropped";
  w.expectUsable();

  // Asked again, with the answer "Don’t Save", the tab goes.
  w.workspace.open({w.dng("again.dng")}, w.tabID);
  ASSERT_TRUE(waitUntil([&] { return w.imports().showsRawDevelop(); }));
  w.prompts.saveChoices.push_back(ProjectPrompts::SaveChoice::dontSave);
  const QUuid closed = w.tabID;
  EXPECT_TRUE(runToEnd([&](auto done) { w.workspace.closeTab(closed, done); }));
  EXPECT_FALSE(w.workspace.tab(closed));
  EXPECT_FALSE(w.workspace.isManaging());
}

TEST(WorkspaceImportQuestionsTest, ClosingTheWindowWhileAskingEndsTheImportThenAsksToSave) {
  AskingWorkspace w;
  // Set only if the window is allowed to close, which the cancelled save question prevents.
  bool windowClosed = false;
  w.prompts.saveChoices.push_back(ProjectPrompts::SaveChoice::cancel);
  EXPECT_FALSE(
      runToEnd([&](auto done) { w.workspace.closeWindow([&] { windowClosed = true; }, done); }));
  EXPECT_FALSE(windowClosed);
  ASSERT_TRUE(w.workspace.tab(w.tabID));
  w.expectUsable();
}

TEST(WorkspaceImportQuestionsTest, RemovingTheTabWhileAskingAnswersTheQuestion) {
  AskingWorkspace w;
  // The shared pointer keeps the session alive after its tab is gone, so its state can still be
  // read.
  const std::shared_ptr<EditorSession> kept = w.workspace.tab(w.tabID)->sharedSession();
  w.workspace.removeTab(w.tabID);
  EXPECT_FALSE(kept->imports().waitsForAnswer());
  EXPECT_FALSE(kept->imports().showsRawDevelop());
  // The question is gone as soon as the tab is removed, but the import behind it still has to wind
  // down.
  ASSERT_TRUE(waitUntil([&] { return !w.workspace.isManaging() && kept->isIdle(); }));
  // The one tab here is the empty one that replaced the removed tab; "later.png" must not land in
  // it.
  EXPECT_EQ(w.workspace.tabs().size(), 1u) << "the rest went to no tab";
  EXPECT_FALSE(w.workspace.selectedTab().session().document());
}

TEST(WorkspaceImportQuestionsTest, EndingImportsStopsAnOpeningOfSeveralFiles) {
  ScriptedPrompts prompts;
  QTemporaryDir dir;
  ProjectWorkspace workspace;
  workspace.setPrompts(&prompts);
  // The raw file comes first in the list, so the opening stops before it reaches the picture.
  const QString raw = dir.filePath("one.dng");
  ASSERT_TRUE(DNGTestFile().write(raw));
  QImage image(6, 4, QImage::Format_RGBA8888);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(dir.filePath("two.png")));
  bool opened = false;
  workspace.open({QUrl::fromLocalFile(raw), QUrl::fromLocalFile(dir.filePath("two.png"))},
                 std::nullopt, std::nullopt, [&] { opened = true; });
  ASSERT_TRUE(waitUntil([&] { return workspace.waitsForAnswer(); }));

  bool ended = false;
  workspace.endImports([&] { ended = true; });
  EXPECT_FALSE(workspace.waitsForAnswer());
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  // The callback of the interrupted opening has run too by the time the imports have ended, so its
  // caller is not left waiting.
  EXPECT_TRUE(opened);
  EXPECT_FALSE(workspace.isManaging());
  EXPECT_EQ(workspace.tabs().size(), 1u) << "the picture after it was not opened";
  EXPECT_TRUE(workspace.selectedTab().session().isIdle());
}
