/*
 * Checks what newCanvas leaves behind in an editor session: the sizes and resolutions it accepts,
 * the first layer it makes, and its effect on history, selection, a pending transform and the
 * view. Each test builds a fresh EditorSession, brings it into the state under test, calls
 * newCanvas and reads the outcome back through the session's controllers. A refused call shows as
 * a session whose document is still missing. The fallback for a fill without a usable bitmap is
 * tested on makeBackgroundLayer directly, since newCanvas turns such sizes away.
 */
#include "model/pixels/DocumentPixelBudget.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "session/LayerSessionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

const QColor canvasWhite(255, 255, 255);

TEST(NewCanvasTest, SidesOutsideTheLimitsLeaveTheSessionUnchanged) {
  struct Case {
    int width;
    int height;
    bool accepted;
  };
  // Both ends of the range count as inside: 1 and 30000 are accepted, 0 and 30001 are not. Width
  // and height each go past the limit alone, so a check that looks at one side only would fail
  // here.
  const Case cases[] = {{30000, 30000, true}, {30001, 10, false}, {10, 30001, false},
                        {0, 10, false},       {10, -1, false},    {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EditorSession session;
    // Without a fill the first layer gets no bitmap. With one, the 30000 x 30000 case would need
    // 900 million pixels.
    session.imports().newCanvas(c.width, c.height, true, std::nullopt, 72);
    ASSERT_EQ(session.document().has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(session.document()->width, c.width);
      EXPECT_EQ(session.document()->height, c.height);
    }
  }
}

TEST(NewCanvasTest, ResolutionOutsideItsRangeBecomes72) {
  // A value outside 1 to 9600 is replaced, not clamped: 9600.5 becomes 72 rather than 9600, and
  // 0.5 becomes 72 rather than 1. NaN compares false with every bound, so a check that only asks
  // for "too small or too large" would let it through.
  const struct {
    double given;
    double kept;
  } cases[] = {{9600, 9600}, {9600.5, 72}, {0.5, 72},
               {1, 1},       {300, 300},   {std::numeric_limits<double>::quiet_NaN(), 72},
               {-5, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EditorSession session;
    session.imports().newCanvas(20, 10, false, std::nullopt, c.given);
    ASSERT_TRUE(session.document());
    EXPECT_EQ(session.document()->resolution, c.kept);
  }
}

TEST(NewCanvasTest, FirstLayerIsBackgroundOrLayerOneOrNone) {
  {
    EditorSession session;
    session.imports().newCanvas(200, 100, true, canvasWhite, 72);
    const CanvasDocument& document = *session.document();
    ASSERT_EQ(document.layers.size(), 1);
    const ImageLayer& layer = document.layers.front();
    EXPECT_EQ(layer.name, "Background");
    ASSERT_TRUE(layer.asset);
    const QImage& image = layer.asset->image.image();
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(0, 0), canvasWhite);
    // The last pixel of a 200 x 100 image; together with (0, 0) it shows that the fill reaches
    // both far corners.
    EXPECT_EQ(image.pixelColor(199, 99), canvasWhite);
    EXPECT_LE(std::max(layer.asset->thumbnail.width(), layer.asset->thumbnail.height()), 96);
    EXPECT_EQ(layer.transform.size, QSizeF(200, 100));
    EXPECT_EQ(session.layerSelection().activeLayerID(), layer.id);
    EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{layer.id});
  }
  {
    EditorSession session;
    session.imports().newCanvas(200, 100, true, std::nullopt, 72);
    const ImageLayer& layer = session.document()->layers.front();
    EXPECT_EQ(layer.name, "Layer 1");
    EXPECT_FALSE(layer.asset);
    // The layer has no pixels yet but already spans the canvas.
    EXPECT_EQ(layer.transform.size, QSizeF(200, 100));
    EXPECT_EQ(session.layerSelection().activeLayerID(), layer.id);
  }
  {
    EditorSession session;
    // The flag wins over the fill: a colour is given, yet no layer is made and nothing becomes
    // active.
    session.imports().newCanvas(200, 100, false, canvasWhite, 72);
    EXPECT_TRUE(session.document()->layers.isEmpty());
    EXPECT_FALSE(session.layerSelection().activeLayerID());
  }
}

TEST(NewCanvasTest, AFillWhoseBitmapCannotBeMadeFallsBackToAnEmptyLayer) {
  struct Case {
    const char* name;
    double width, height;
  };
  const Case cases[] = {{"no width", 0, 10}, {"no height", 10, 0}, {"negative", -5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageLayer layer = ImportController::makeBackgroundLayer(canvasWhite, c.width, c.height);
    EXPECT_EQ(layer.name, "Layer 1");
    EXPECT_FALSE(layer.asset);
  }
}

TEST(NewCanvasTest, IsOneUndoStepOverAnOpenDocument) {
  EditorSession session;
  session.setDocument(testDocument({pixelLayer("A")}, 50, 40));
  session.layerSelection().setActiveLayerID(idOf("A"));
  // A copy, because newCanvas replaces the document that the session holds.
  const CanvasDocument before = *session.document();

  // Opened first so that the later check can see newCanvas close it.
  session.imports().setShowsNewDocument(true);
  session.imports().newCanvas(300, 200, true, canvasWhite, 144);
  EXPECT_EQ(session.document()->width, 300);
  EXPECT_FALSE(session.imports().showsNewDocument());
  ASSERT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().past().back().name, "New Canvas");

  session.undoRedo().undo();
  EXPECT_EQ(*session.document(), before);
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("A"));
}

// No step is recorded when there was no document, so undo cannot lead back to an empty session.
TEST(NewCanvasTest, WithoutAPreviousDocumentTheHistoryStartsAtTheNewCanvas) {
  EditorSession session;
  session.imports().newCanvas(300, 200, true, canvasWhite, 72);
  EXPECT_TRUE(session.document());
  EXPECT_FALSE(session.undoRedo().canUndo());
}

TEST(NewCanvasTest, RefusedWhileBusyOrImporting) {
  // Either state alone must be enough to refuse the call, so each round sets just one of them.
  for (bool importing : {false, true}) {
    SCOPED_TRACE(importing);
    EditorSession session;
    if (importing)
      session.imports().setImporting(true);
    else
      session.busyState().setProjectBusy(true);
    session.imports().newCanvas(300, 200, true, canvasWhite, 72);
    EXPECT_FALSE(session.document());
  }
}

TEST(NewCanvasTest, CommitsAnOpenTransformAsItsOwnStepAndEndsRenaming) {
  EditorSession session;
  session.setDocument(testDocument({pixelLayer("A")}, 50, 40));
  session.layerSelection().setActiveLayerID(idOf("A"));
  LayerTransform moved = session.document()->layers.front().transform;
  // The shift makes the pending transform differ from the layer's own, so there is a change to
  // commit.
  moved.origin += QPointF(5, 0);
  session.transform().setTransformEdit(transformOf("A", moved));
  session.layerSelection().setRenamingLayerID(idOf("A"));

  session.imports().newCanvas(300, 200, true, canvasWhite, 72);
  EXPECT_FALSE(session.transform().transformEdit());
  EXPECT_FALSE(session.layerSelection().renamingLayerID());
  // The pending move comes first and the new canvas second, so undoing the canvas does not also
  // undo the move.
  ASSERT_EQ(session.history().past().size(), 2);
  EXPECT_EQ(session.history().past().back().name, "New Canvas");
}

TEST(NewCanvasTest, FitsTheViewWithoutEnlarging) {
  EditorSession session;
  session.imports().newCanvas(300, 200, false, std::nullopt, 72);
  EXPECT_TRUE(session.viewport().viewport().followsFit);
  EXPECT_FALSE(session.viewport().viewport().fitEnlarges);
}

} // namespace
