/*
 * Checks the transform controller's two flip commands, flipLayers for the selection and flipCanvas
 * for the whole document, where true flips horizontally and false vertically. The tests build a
 * LayerSession, run a command, then read back the geometry and the names of the undo steps. Later
 * tests cover what may be open when a flip arrives: a transform edit, a crop rectangle or a text
 * draft.
 */
#include "session/LayerSessionFixture.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"

#include "session/tools/TextDraft.h"

using namespace velmora;
using namespace velmora::test;

// Mirroring a box about its own centre leaves its origin in place, so the flip shows in flipX and
// in the rotation, which turns from 30 to -30 because a mirror reverses its direction.
TEST(FlipCommandsTest, ActiveLayerAboutItsOwnCentre) {
  ImageLayer a = pixelLayer("A", std::nullopt, 10, 20, 100, 50);
  a.transform.rotation = 30;
  LayerSession s({a, pixelLayer("B")});
  s.select({"A"});
  s.session.transform().flipLayers(true);
  const LayerTransform& t = s.layer("A").transform;
  EXPECT_EQ(t.origin, QPointF(10, 20));
  EXPECT_EQ(t.rotation, -30);
  EXPECT_TRUE(t.flipX);
  EXPECT_EQ(s.layer("A").asset->image, a.asset->image);
  EXPECT_EQ(s.layer("B").transform, pixelLayer("B").transform);
  EXPECT_EQ(s.undoNames(), "Flip Horizontal");

  // The second vertical flip cancels the first, so flipY ends false, yet both stay in the history
  // as separate steps.
  s.session.transform().flipLayers(false);
  s.session.transform().flipLayers(false);
  EXPECT_EQ(s.undoNames(), "Flip Horizontal, Flip Vertical, Flip Vertical");
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(10, 20));
  EXPECT_FALSE(s.layer("A").transform.flipY);
}

TEST(FlipCommandsTest, SelectedLayersSwapAboutTheirCommonCentre) {
  // Together the layers span x 0 to 400, so the mirror line is x = 200 and A's span of 0 to 100
  // becomes 300 to 400.
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 100, 10),
                  pixelLayer("B", std::nullopt, 300, 0, 100, 10)});
  s.select({"A", "B"});
  s.session.transform().flipLayers(true);
  EXPECT_EQ(s.layer("A").transform.origin.x(), 300);
  EXPECT_EQ(s.layer("B").transform.origin.x(), 0);
  EXPECT_TRUE(s.layer("A").transform.flipX && s.layer("B").transform.flipX);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(FlipCommandsTest, FolderFlipsItsVisibleLayersOnly) {
  const QUuid f = idOf("F");
  // The visible members span x 0 to 100, which sends V from 0 to 100 - 10 = 90 and W from 90 to 0.
  LayerSession s({folderLayer("F"), pixelLayer("V", f, 0, 0, 10, 10),
                  hidden(pixelLayer("H", f, 50, 0, 10, 10)), pixelLayer("W", f, 90, 0, 10, 10)});
  s.select({"F"});
  s.session.transform().flipLayers(true);
  EXPECT_EQ(s.layer("V").transform.origin.x(), 90);
  EXPECT_EQ(s.layer("W").transform.origin.x(), 0);
  EXPECT_EQ(s.layer("H").transform.origin.x(), 50);
  EXPECT_FALSE(s.layer("H").transform.flipX);
  EXPECT_EQ(s.layer("F").transform, folderLayer("F").transform);
}

TEST(FlipCommandsTest, OpenTransformIsCommittedFirst) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10)});
  s.select({"A"});
  // The pending move to x 5 must become its own step before the flip; mirroring A about its own
  // centre then keeps that 5.
  s.session.transform().setTransformEdit(transformOf("A", placement(5, 0, 10, 10)));
  s.session.transform().flipLayers(true);
  EXPECT_EQ(s.undoNames(), "Transform Layer, Flip Horizontal");
  EXPECT_EQ(s.layer("A").transform.origin.x(), 5);
}

/// A 1000 × 800 document: a layer at (100, 50) of 200 × 100 with an
/// unlinked mask of its own placement, a hidden folder, a vertical and a
/// horizontal guide at 250, and a selection from x 0 to 100.
static CanvasDocument canvasFixture() {
  ImageLayer a = pixelLayer("A", std::nullopt, 100, 50, 200, 100);
  a.mask = LayerMask{testMaskAsset(4, 4), true, placement(0, 0, 10, 10), false};
  CanvasDocument document = testDocument({hidden(folderLayer("F")), a}, 1000, 800);
  document.guides = {{idOf("v"), CanvasGuide::Axis::vertical, 250},
                     {idOf("h"), CanvasGuide::Axis::horizontal, 250}};
  QPainterPath path;
  path.addRect(0, 0, 100, 800);
  document.selection = DocumentSelection{path, true, 0};
  return document;
}

TEST(FlipCommandsTest, Canvas) {
  LayerSession s({});
  s.session.setDocument(canvasFixture());
  s.session.transform().flipCanvas(true);
  EXPECT_EQ(s.undoNames(), "Flip Canvas Horizontal");
  // A box's new x is 1000 - x - width: 1000 - 100 - 200 = 700 for the layer and 1000 - 0 - 10 =
  // 990 for its mask. The hidden folder moves too, although flipLayers leaves hidden members
  // alone.
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(700, 50));
  EXPECT_EQ(s.layer("A").mask->placement->origin, QPointF(990, 0));
  EXPECT_EQ(s.layer("F").transform.origin, QPointF(900, 0));
  const CanvasDocument& flipped = *s.session.document();
  // The vertical guide goes to 1000 - 250 = 750; the horizontal one waits for the vertical flip
  // below, which takes it to 800 - 250 = 550.
  EXPECT_EQ(flipped.guides[0].position, 750);
  EXPECT_EQ(flipped.guides[1].position, 250);
  EXPECT_EQ(flipped.selection->path.boundingRect(), QRectF(900, 0, 100, 800));

  s.session.transform().flipCanvas(false);
  EXPECT_EQ(s.undoNames(), "Flip Canvas Horizontal, Flip Canvas Vertical");
  EXPECT_EQ(s.session.document()->guides[1].position, 550);
}

TEST(FlipCommandsTest, PendingCropRectangle) {
  // The canvas flip discards the crop rectangle and goes ahead; the layer flip is refused.
  LayerSession s({});
  s.session.setDocument(canvasFixture());
  s.select({"A"});
  s.session.transform().setCropRect(QRectF(0, 0, 10, 10));
  s.session.transform().flipLayers(true);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.transform().flipCanvas(true);
  EXPECT_FALSE(s.session.transform().cropRect());
  EXPECT_EQ(s.undoNames(), "Flip Canvas Horizontal");

  // Refused for another reason, the crop rectangle is still gone.
  s.session.transform().setCropRect(QRectF(0, 0, 10, 10));
  s.session.textDrafts().setTextDraft(TextDraft{});
  s.session.transform().flipCanvas(true);
  EXPECT_FALSE(s.session.transform().cropRect());
  EXPECT_EQ(s.session.history().past().size(), 1);
}
