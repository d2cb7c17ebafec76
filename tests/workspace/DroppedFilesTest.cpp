/*
 * Exercises what a project controller does with the URLs of files dropped on it: project packages,
 * pictures, a mixture, or nothing. A fixture writes real files into a temporary folder and passes
 * their URLs to receive(), which reports through a callback; tests turn the event loop until that
 * callback has run. The results are read from the session's document and from scripted prompts,
 * which record the questions and errors. An answer to a question has to be queued before the drop
 * that leads to it.
 */
#include "workspace/ProjectController.h"

#include "ProjectTestSupport.h"
#include "model/project/ProjectError.h"
#include "project/ProjectStore.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "support/EventLoopWait.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using Choice = ProjectPrompts::SaveChoice;

namespace {

/// A controller alone with "A.tess" (layer "A") and two small pictures in a
/// private folder.
struct DropFixture : LoneController {
  // The base class is constructed first, so its `dir` exists when these initialisers run. The
  // pictures are written here already, while the package is just a path until the constructor
  // body.
  QUrl packageA = QUrl::fromLocalFile(dir.filePath("A.tess"));
  QUrl red = picture("Red.png", Qt::red);
  QUrl blue = picture("Blue.png", Qt::blue);

  DropFixture() { ProjectStore::write(smallProject("A"), packageA.toLocalFile()); }

  /// A 2 × 2 picture of one colour.
  QUrl picture(const char* name, Qt::GlobalColor color) {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(color);
    const QString path = dir.filePath(name);
    // EXPECT, since ASSERT would need a function returning void.
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }

  /// Drops `files` at `point` and waits until the drop has been handled.
  void drop(const QList<QUrl>& files, std::optional<QPointF> point = std::nullopt) {
    bool handled = false;
    controller.receive(files, point, [&] { handled = true; });
    ASSERT_TRUE(waitUntil([&] { return handled; }));
  }

  QStringList layerNames() const {
    QStringList names;
    if (session->document())
      for (const ImageLayer& layer : session->document()->layers)
        names.append(layer.name);
    return names;
  }
  // Needs an open document, unlike layerNames(). Returns null when no layer has the name.
  const ImageLayer* layerNamed(const QString& name) const {
    for (const ImageLayer& layer : session->document()->layers)
      if (layer.name == name)
        return &layer;
    return nullptr;
  }
};

} // namespace

TEST(DroppedFilesTest, SeveralProjectsAreRefusedTogetherWithTheirPictures) {
  DropFixture f;
  // The capital suffix matters: if it were not recognised as a package, the drop would hold one
  // project and "A.tess" would open.
  const QUrl packageB = QUrl::fromLocalFile(f.dir.filePath("B.TESS"));
  ProjectStore::write(smallProject("B"), packageB.toLocalFile());
  f.drop({f.packageA, f.red, packageB});
  EXPECT_EQ(f.prompts.errors,
            QStringList({"Open one project at a time: " + ProjectError::invalid().message()}));
  EXPECT_FALSE(f.session->document()) << "nothing was opened or imported";
  EXPECT_FALSE(f.controller.isProcessingIncoming());
}

TEST(DroppedFilesTest, APackageOpensFirstAndThePicturesFollowIntoIt) {
  struct Case {
    const char* name;
    Choice choice;
    QStringList layersAfter;
  };
  const Case cases[] = {
      {"don’t save", Choice::dontSave, {"A", "Red", "Blue"}},
      {"cancel", Choice::cancel, {"Mine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFixture f;
    // Restoring with an empty URL and then clearing it leaves an untitled project. The rename
    // after it is the unsaved edit that makes the drop ask.
    f.session->projectSnapshots().restoreSnapshot(smallProject("Old"), QUrl());
    f.session->setProjectURL(std::nullopt);
    renameFirstLayer(*f.session, "Mine");
    f.prompts.saveChoices.push_back(c.choice);
    // The package lies between the pictures, so opening it first cannot come from its place in the
    // list. With "cancel" the pictures are dropped too, and "Mine" stays alone.
    f.drop({f.red, f.packageA, f.blue}, QPointF(0, 0));
    EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to Untitled?"}));
    QStringList names = f.layerNames();
    // Both lists are sorted because the stacking order is not under test here.
    std::sort(names.begin(), names.end());
    QStringList expected = c.layersAfter;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    if (c.choice == Choice::dontSave) {
      // The drop point (0, 0) would have put the origin at (-1, -1).
      EXPECT_EQ(f.session->projectURL(), f.packageA);
      // Without a point the pictures are centred on the 4 × 4 document.
      EXPECT_EQ(f.layerNamed("Red")->transform.origin, QPointF(1, 1));
    }
    EXPECT_FALSE(f.session->busyState().isProjectBusy());
  }
}

TEST(DroppedFilesTest, PicturesAloneAreImportedAtTheDropPoint) {
  DropFixture f;
  f.session->projectSnapshots().restoreSnapshot(smallProject("Base"), QUrl());
  f.drop({f.red}, QPointF(3, 3));
  EXPECT_EQ(f.layerNames().size(), 2);
  ASSERT_TRUE(f.layerNamed("Red"));
  // The point is the picture's centre: 3 less half of its 2 pixels gives 2.
  EXPECT_EQ(f.layerNamed("Red")->transform.origin, QPointF(2, 2));
  EXPECT_TRUE(f.prompts.asked.isEmpty());
}

TEST(DroppedFilesTest, ALaterDropWaitsForTheEarlierOne) {
  DropFixture f;
  f.session->projectSnapshots().restoreSnapshot(smallProject("Base"), QUrl());
  QStringList handled;
  // Both calls are made before the event loop turns again, so the first drop is still under way
  // when the second arrives.
  f.controller.receive({f.red}, std::nullopt, [&] { handled.append("red"); });
  f.controller.receive({f.blue}, std::nullopt, [&] { handled.append("blue"); });
  EXPECT_TRUE(f.controller.isProcessingIncoming());
  EXPECT_EQ(f.controller.incomingCount(), 1) << "the second drop is queued behind the first";
  ASSERT_TRUE(waitUntil([&] { return handled.size() == 2; }));
  EXPECT_EQ(handled, QStringList({"red", "blue"}));
  EXPECT_EQ(f.layerNames().size(), 3);
  EXPECT_FALSE(f.controller.isProcessingIncoming());
}

TEST(DroppedFilesTest, AnEmptyDropEndsAtOnce) {
  DropFixture f;
  bool handled = false;
  // No waiting here: the callback has to run inside receive() itself.
  f.controller.receive({}, QPointF(1, 1), [&] { handled = true; });
  EXPECT_TRUE(handled);
  EXPECT_FALSE(f.controller.isProcessingIncoming());
}

TEST(DroppedFilesTest, ADropOnAWorkspaceTabGoesIntoThatTab) {
  DropFixture f;
  ProjectWorkspace workspace;
  // `f` is declared before the workspace, so the prompts outlive it.
  workspace.setPrompts(&f.prompts);
  std::optional<bool> opened;
  workspace.openProject(f.packageA.toLocalFile(), [&](bool result) { opened = result; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  ProjectTab& tabA = *workspace.tabs().front();
  // The new tab takes the selection, which puts tabA in the background. The drop has to bring it
  // back to the front.
  workspace.openTab(false);
  ASSERT_NE(workspace.selectedID(), tabA.id());

  bool handled = false;
  tabA.controller().receive({f.red}, QPointF(3, 3), [&] { handled = true; });
  ASSERT_TRUE(waitUntil([&] { return handled; }));
  ASSERT_EQ(tabA.session().document()->layers.size(), 2);
  EXPECT_EQ(workspace.selectedID(), tabA.id());
  EXPECT_FALSE(workspace.isManaging());
}
