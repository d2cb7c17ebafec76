// Moving and duplicating selected pixels: the lift, whole-pixel offsets, the commit with the
// outline as one step, cancelling, nudges and a busy project.
#include "session/selection/PixelMoveController.h"

#include "model/layers/MaskAssets.h"
#include "render/paint/BrushStroke.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/transform/PixelMove.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An opaque 40 × 30 layer "A" whose pixel (x, y) is (6x, 8y, 0), on a
/// 40 × 30 canvas, with (5, 5, 10, 10) selected.
struct MoveSession : LayerSession {
  // The selection is committed as a normal step, so the undo lists in these tests begin with
  // "Select". It has hard edges and no feather, which means a pixel is either moved whole or not
  // at all.
  MoveSession() : LayerSession({pixelLayer("A", {}, 0, 0, 40, 30)}, 40, 30) {
    // The largest values are 6 × 39 = 234 and 8 × 29 = 232, so no channel overflows and each pixel
    // has a colour of its own that tells where it came from.
    QImage pixels(40, 30, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        pixels.setPixelColor(x, y, QColor(6 * x, 8 * y, 0));
    CanvasDocument document = *session.document();
    document.layers.edit(0).asset =
        ImportedImage{PixelImage(pixels), PixelImage(pixels), "A", nullptr, std::nullopt};
    session.setDocument(document);
    select({"A"});
    session.selection().commitSelection(
        DocumentSelection{polygonPath({rectLoop(5, 5, 10, 10)}), false, 0}, "Select");
  }
  PixelMoveController& moves() { return session.pixelMoves(); }
  // Null when no move is pending, which is how the tests see that one has ended.
  const std::shared_ptr<PixelMove>& move() const { return session.selectionEdits().pixelMove(); }
  // Commits the pending move and waits for its callback, since the commit may finish after the
  // call returns. It returns void because ASSERT_TRUE can only be used in such a function; a
  // timeout therefore ends this helper but not the test calling it.
  void commit() {
    bool ended = false;
    moves().commitPixelMove([&ended] { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
  }
  /// The layer's colour at document pixel (x, y), transparent beyond it.
  QColor at(int x, int y) const {
    // Subtracting the layer's origin turns a document position into an image position, so the
    // lookup still holds if the layer's origin changes. Scale and rotation are not considered, and
    // the layer must have an asset.
    const ImageLayer& a = layer("A");
    const QPoint p = QPoint(x, y) - a.transform.origin.toPoint();
    const QImage image = a.asset->image.image();
    return image.rect().contains(p) ? image.pixelColor(p) : QColor(0, 0, 0, 0);
  }
  // Needs a selection in the document, as it is dereferenced unchecked.
  QRectF outline() const { return session.document()->selection->path.boundingRect(); }
};

} // namespace

TEST(PixelMoveTest, AMoveRoundsToWholePixelsAndUndoesWithItsOutline) {
  struct Case {
    const char* name;
    QPointF drag;
    QPoint moved;
  };
  // Halves round away from zero in both directions, so 2.5 gives 3 and -2.5 gives -3. The last
  // case rounds each axis on its own: -1.2 to -1 and 4.6 to 5.
  const Case cases[] = {
      {"2.5 right moves 3", {2.5, 0}, {3, 0}},
      {"2.5 left moves 3", {-2.5, 0}, {-3, 0}},
      {"down and left", {-1.2, 4.6}, {-1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveSession s;
    ASSERT_TRUE(s.moves().beginPixelMove(false));
    s.moves().setPixelMoveOffset(c.drag.x(), c.drag.y());
    EXPECT_EQ(s.move()->offset, c.moved);
    // The outline shown during the drag already follows the rounded offset, while the document
    // keeps its own until the commit.
    EXPECT_EQ(s.moves().displayedSelection()->path.boundingRect(),
              QRectF(QPointF(5, 5) + c.moved, QSizeF(10, 10)));
    EXPECT_EQ(s.at(5, 5), QColor(30, 40, 0)) << "the layer is untouched while dragging";
    s.commit();
    EXPECT_FALSE(s.move());
    EXPECT_EQ(s.at(5 + c.moved.x(), 5 + c.moved.y()), QColor(30, 40, 0));
    // Pixel (14, 14) is the last one inside the selection, with 6 × 14 = 84 and 8 × 14 = 112.
    // Together with (5, 5) it shows that both corners landed.
    EXPECT_EQ(s.at(14 + c.moved.x(), 14 + c.moved.y()), QColor(84, 112, 0));
    // Where the pixels left and nothing landed, the layer is empty.
    const QPoint left = c.moved.x() > 0 ? QPoint(5, 10) : QPoint(14, 10);
    // The probe must be a place the moved square does not cover again. For 3 right that is column
    // 5, for 3 left column 14; for (-1, 5) it is (14, 5), since the square now spans x 4 to 13 and
    // y 10 to 19.
    EXPECT_EQ(s.at(left.x(), left.y() + (c.moved.y() > 0 ? -5 : 0)).alpha(), 0);
    EXPECT_EQ(s.at(30, 25), QColor(180, 200, 0)) << "outside the selection nothing moves";
    EXPECT_EQ(s.outline(), QRectF(QPointF(5, 5) + c.moved, QSizeF(10, 10)));
    EXPECT_EQ(s.undoNames(), "Select, Move Pixels");
    // A single undo brings back the pixels and the outline together.
    s.undo();
    EXPECT_EQ(s.at(5, 5), QColor(30, 40, 0));
    EXPECT_EQ(s.at(14, 14), QColor(84, 112, 0));
    EXPECT_EQ(s.outline(), QRectF(5, 5, 10, 10));
  }
}

TEST(PixelMoveTest, ADuplicateLeavesThePixelsWhereTheyWere) {
  MoveSession s;
  ASSERT_TRUE(s.moves().beginPixelMove(true));
  // The copy lands on x 25 to 34 and y 15 to 24, clear of the source, so the original pixels can
  // be checked without being covered.
  s.moves().setPixelMoveOffset(20, 10);
  s.commit();
  EXPECT_EQ(s.at(5, 5), QColor(30, 40, 0));
  EXPECT_EQ(s.at(25, 15), QColor(30, 40, 0));
  EXPECT_EQ(s.undoNames(), "Select, Duplicate Pixels");
}

TEST(PixelMoveTest, MovingAwayAndBackLeavesNoTraceAndNoStep) {
  MoveSession s;
  const PixelImage before = s.layer("A").asset->image;
  ASSERT_TRUE(s.moves().beginPixelMove(false));
  s.moves().setPixelMoveOffset(10, 0);
  // Applying at 10 first makes the move touch tiles away from the start; applying again at 0 then
  // has to restore them.
  s.move()->apply();
  s.moves().setPixelMoveOffset(0, 0);
  s.move()->apply();
  // Every tile the move touched shows the layer's own pixels again.
  for (const BrushPatch& tile : s.move()->raster->displayTiles()) {
    // A tile's image has its own origin, so the tile's rectangle is added to find the matching
    // pixel of the layer.
    const QImage shown = tile.image.image();
    for (int y = 0; y < tile.rect.height(); ++y)
      for (int x = 0; x < tile.rect.width(); ++x)
        ASSERT_EQ(shown.pixelColor(x, y),
                  before.image().pixelColor(tile.rect.x() + x, tile.rect.y() + y))
            << x << ", " << y;
  }
  // Committing at offset 0 still ends the move, but changes neither the image nor the history.
  s.commit();
  EXPECT_EQ(s.layer("A").asset->image, before);
  EXPECT_EQ(s.undoNames(), "Select");
}

TEST(PixelMoveTest, CancellingLeavesNothingBehind) {
  MoveSession s;
  const PixelImage before = s.layer("A").asset->image;
  ASSERT_TRUE(s.moves().beginPixelMove(false));
  s.moves().setPixelMoveOffset(7, 3);
  EXPECT_FALSE(s.session.canBeginEdit()) << "a pending move holds the document";
  s.moves().cancelPixelMove();
  EXPECT_FALSE(s.move());
  EXPECT_EQ(s.layer("A").asset->image, before);
  EXPECT_EQ(s.outline(), QRectF(5, 5, 10, 10));
  EXPECT_EQ(s.undoNames(), "Select");
}

TEST(PixelMoveTest, AMoveDoesNotStartWhereThereIsNothingToMove) {
  struct Case {
    const char* name;
    std::function<void(MoveSession&)> arrange;
  };
  const Case cases[] = {
      {"the mask is the target",
       [](MoveSession& s) {
         CanvasDocument document = *s.session.document();
         document.layers.edit(0).mask = solidLayerMask(true);
         s.session.setDocument(document);
         s.select({"A"});
         s.session.layerSelection().setMaskSelected(true);
       }},
      {"no selection", [](MoveSession& s) { s.session.selection().deselect(); }},
      {"an empty selection",
       [](MoveSession& s) {
         // An empty path is still a selection in the document, unlike the case above where there
         // is none. Both leave nothing to lift.
         s.session.selection().commitSelection(DocumentSelection{QPainterPath(), false, 0}, "x");
       }},
      {"a hidden layer",
       [](MoveSession& s) {
         CanvasDocument document = *s.session.document();
         document.layers.edit(0).isVisible = false;
         s.session.setDocument(document);
       }},
      {"another move is pending", [](MoveSession& s) { s.moves().beginPixelMove(false); }},
      {"the selection misses the layer",
       [](MoveSession& s) {
         CanvasDocument document = *s.session.document();
         // The layer now covers x 30 to 70, while the selection stays at 5 to 15.
         document.layers.edit(0).transform.origin = QPointF(30, 0);
         s.session.setDocument(document);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveSession s;
    c.arrange(s);
    EXPECT_FALSE(s.moves().beginPixelMove(false));
  }
}

TEST(PixelMoveTest, NudgesAreOneStepEach) {
  MoveSession s;
  for (int i = 0; i < 3; ++i) {
    // A nudge begins a move and commits it in one call. The move stays pending until the commit is
    // through, so the second nudge is refused and the loop has to wait before the next round.
    ASSERT_TRUE(s.moves().nudgePixels(10, 0));
    // A nudge while the previous one commits is refused.
    EXPECT_FALSE(s.moves().nudgePixels(10, 0));
    ASSERT_TRUE(waitUntil([&] { return !s.move(); }));
  }
  // Three nudges of 10 take the left edge from 5 to 35. The right edge reaches 45 on a canvas 40
  // wide, so the outline is not clipped by a move.
  EXPECT_EQ(s.outline(), QRectF(35, 5, 10, 10));
  EXPECT_EQ(s.at(35, 5), QColor(30, 40, 0));
  EXPECT_EQ(s.undoNames(), "Select, Move Pixels, Move Pixels, Move Pixels");
}

TEST(PixelMoveTest, ACommitMeetingABusyProjectRunsOnceItIsFree) {
  MoveSession s;
  // The move begins while the project is free, so it is only the commit that meets the busy flag.
  ASSERT_TRUE(s.moves().beginPixelMove(false));
  s.moves().setPixelMoveOffset(3, 0);
  s.session.busyState().setProjectBusy(true);
  bool ended = false;
  s.moves().commitPixelMove([&ended] { ended = true; });
  // Gives a commit that wrongly ignored the flag a chance to run before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended);
  EXPECT_TRUE(s.move()) << "still pending while busy";
  // The flag is cleared before the waiters are resumed, because they are resumed only if the
  // project is not busy.
  s.session.busyState().setProjectBusy(false);
  s.session.busyState().resumeProjectWaitersIfNotBusy();
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_FALSE(s.move());
  EXPECT_EQ(s.undoNames(), "Select, Move Pixels");
}
