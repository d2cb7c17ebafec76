/*
 * Runs a resize result back into an open session and checks what the session becomes. A test takes
 * a snapshot of the session's document, alters its manifest and passes it to applyResizedSnapshot
 * with a step name and a flag that chooses between keeping the zoom and fitting the view. The
 * checks then read the document, the viewport and the undo names. A snapshot belongs to the
 * document it was taken from, so one test switches and closes the document between the two calls.
 */
#include "model/project/ProjectSnapshot.h"
#include "session/LayerSessionFixture.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/view/ViewportController.h"

#include <QPainterPath>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A session on a 1000 × 800 document with one layer, a selection, a guide
/// and a zoomed, panned view of 1096 × 896 points.
struct ResizeSession : LayerSession {
  ResizeSession() : LayerSession({pixelLayer("A", std::nullopt, 10, 20, 10, 10)}) {
    // The document is edited as a copy and set back whole. This leaves no undo step, so the names
    // the tests read come from the resize alone.
    CanvasDocument document = *session.document();
    QPainterPath path;
    path.addRect(QRectF(5, 5, 50, 50));
    document.selection = DocumentSelection{path, true, 0};
    document.guides = {CanvasGuide{}};
    document.resolution = 300;
    session.setDocument(document);
    session.layerSelection().setActiveLayerID(idOf("A"));
    CanvasViewport viewport;
    viewport.viewSize = {1096, 896};
    viewport.zoom = 3;
    viewport.pan = {40, -30};
    // The view leaves 1000 × 800 points inside its 96-point margin, so a fit would be zoom 1, not
    // 3. The flag starts true all the same, so that a test can see it being cleared.
    viewport.followsFit = true;
    session.viewport().setViewport(viewport);
  }

  /// The open document as a snapshot, resized to `width` × `height` with the
  /// layer moved to (x, y) and the resolution and guides dropped.
  ProjectSnapshot resized(int width, int height, double x = 0, double y = 0) const {
    ProjectSnapshot snapshot = *session.projectSnapshots().makeProjectSnapshot();
    snapshot.manifest.width = width;
    snapshot.manifest.height = height;
    // A manifest without a resolution installs as 72, which differs from the 300 set in the
    // constructor and so shows up in the checks.
    snapshot.manifest.resolution.reset();
    snapshot.manifest.guides.reset();
    snapshot.manifest.layers[0].transform.origin = QPointF(x, y);
    return snapshot;
  }
};

} // namespace

TEST(ResizedSnapshotTest, InstallsTheSnapshotAsOneNamedStepAndUndoRestoresAll) {
  ResizeSession s;
  // Copied, not referenced, because the document is replaced by the next call and compared again
  // after the undo.
  const CanvasDocument before = *s.session.document();
  s.session.projectSnapshots().applyResizedSnapshot(s.resized(400, 300, 7, 8),
                                                    QStringLiteral("Canvas Size"), true);

  const CanvasDocument& after = *s.session.document();
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.width, 400);
  EXPECT_EQ(after.height, 300);
  EXPECT_EQ(after.resolution, 72);
  EXPECT_TRUE(after.guides.isEmpty());
  EXPECT_FALSE(after.selection);
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(7, 8));
  EXPECT_EQ(s.layer("A").asset->image, before.layers[0].asset->image);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));
  EXPECT_EQ(s.undoNames(), "Canvas Size");

  s.undo();
  // Comparing whole documents covers the selection, the guide and the resolution of 300 in one
  // check.
  EXPECT_EQ(*s.session.document(), before);
}

TEST(ResizedSnapshotTest, KeepsTheZoomOrFitsTheView) {
  {
    ResizeSession s;
    s.session.projectSnapshots().applyResizedSnapshot(s.resized(400, 300),
                                                      QStringLiteral("Image Size"), true);
    const CanvasViewport& v = s.session.viewport().viewport();
    EXPECT_EQ(v.zoom, 3);
    // The zoom survives, but the pan of (40, -30) is reset.
    EXPECT_EQ(v.pan, QSizeF(0, 0));
    EXPECT_FALSE(v.followsFit);
  }
  {
    ResizeSession s;
    s.session.projectSnapshots().applyResizedSnapshot(s.resized(2000, 400), QStringLiteral("Crop"),
                                                      false);
    const CanvasViewport& v = s.session.viewport().viewport();
    // (1096 − 96) / 2000 is smaller than (896 − 96) / 400 and below 1.
    EXPECT_DOUBLE_EQ(v.zoom, 0.5);
    EXPECT_EQ(v.pan, QSizeF(0, 0));
    EXPECT_TRUE(v.followsFit);
    EXPECT_EQ(s.undoNames(), "Crop");
  }
}

TEST(ResizedSnapshotTest, AResultForAnotherOrNoDocumentIsDropped) {
  ResizeSession s;
  // Taken while the first document is open, so it stays tied to that one after the switch below.
  ProjectSnapshot stale = s.resized(400, 300);
  // The user opened another document while the resizer ran.
  CanvasDocument other = testDocument({}, 50, 60);
  // A new id ensures that the snapshot cannot match this document.
  other.id = QUuid::createUuid();
  s.session.setDocument(other);
  // Read after the switch, so that a refit by the dropped result would show as a difference.
  const CanvasViewport view = s.session.viewport().viewport();
  s.session.projectSnapshots().applyResizedSnapshot(stale, QStringLiteral("Canvas Size"), false);
  EXPECT_EQ(*s.session.document(), other);
  EXPECT_EQ(s.session.viewport().viewport(), view);
  EXPECT_EQ(s.undoNames(), "");

  s.session.setDocument(std::nullopt);
  s.session.projectSnapshots().applyResizedSnapshot(stale, QStringLiteral("Canvas Size"), false);
  EXPECT_FALSE(s.session.document());
  EXPECT_EQ(s.undoNames(), "");
}

TEST(ResizedSnapshotTest, OnlyTheDroppedSelectionStillMakesAStep) {
  ResizeSession s;
  // Same size, same layers, only the resolution changes.
  ProjectSnapshot snapshot = *s.session.projectSnapshots().makeProjectSnapshot();
  // The session's document has resolution 300 and a selection. After this call both are changed,
  // so there is something to record.
  snapshot.manifest.resolution = 72;
  s.session.projectSnapshots().applyResizedSnapshot(snapshot, QStringLiteral("Image Size"), true);
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "Image Size");

  // Now nothing differs: the history stores nothing.
  s.session.projectSnapshots().applyResizedSnapshot(
      *s.session.projectSnapshots().makeProjectSnapshot(), QStringLiteral("Image Size"), true);
  // The first call already removed the selection and set 72, so this snapshot equals the document
  // and the list still holds one name.
  EXPECT_EQ(s.undoNames(), "Image Size");
}
