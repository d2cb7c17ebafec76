/*
 * Takes guides through the whole path from an editing session to a package and back. A crop and a
 * rotation move them in the document, a snapshot is written to a temporary folder, and the
 * manifest read from it is compared with the storage limit of 1,000,000.
 */
#include "model/project/ProjectSnapshot.h"
#include "project/ProjectStore.h"
#include "session/core/EditorSession.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// Guides at the edge of what a project stores stay storable through a crop
// and a canvas rotation: the project saves and opens again.
TEST(GuidesProjectTest, ExtremeGuidesSurviveCropRotationSaveAndReopen) {
  EditorSession session;
  CanvasDocument document = testDocument({pixelLayer("a", std::nullopt, 0, 0, 300, 200)}, 300, 200);
  document.guides = {{idOf("left"), CanvasGuide::Axis::vertical, -1'000'000},
                     {idOf("far"), CanvasGuide::Axis::horizontal, 1'000'000},
                     {idOf("near"), CanvasGuide::Axis::vertical, 150}};
  session.setDocument(document);

  session.toolSettings().selectTool(NavigationTool::crop);
  // The crop's corner (100, -50) becomes the origin. Unlimited, "left" would move to -1,000,100
  // and "far" to 1,000,050, both past the limit, while "near" goes from 150 to 50.
  session.transform().setCropRect(QRectF(100, -50, 100, 100));
  std::optional<bool> cropped;
  CropController::of(session).commitCrop([&](bool changed) { cropped = changed; });
  ASSERT_TRUE(waitUntil([&] { return cropped.has_value(); }));
  ASSERT_TRUE(*cropped);
  session.toolSettings().selectTool(NavigationTool::move);
  session.transform().rotateCanvas90(false);
  // The crop is square, so the width is 100 whether or not the sides were swapped.
  ASSERT_EQ(session.document()->width, 100);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString package = folder.filePath(QStringLiteral("Guides.tess"));
  const std::optional<ProjectSnapshot> snapshot = session.projectSnapshots().makeProjectSnapshot();
  ASSERT_TRUE(snapshot);
  ProjectStore::write(*snapshot, package);
  const ProjectSnapshot reopened = ProjectStore::read(package);
  ASSERT_TRUE(reopened.manifest.guides);
  ASSERT_EQ(reopened.manifest.guides->size(), 3);
  for (const CanvasGuide& guide : *reopened.manifest.guides)
    EXPECT_LE(std::abs(guide.position), 1'000'000);
  // A guide at 50 lies in the middle of the 100-pixel canvas, so a quarter turn either way keeps
  // it at 50.
  EXPECT_EQ((*reopened.manifest.guides)[2].position, 50) << "the ordinary guide moved along";
}
