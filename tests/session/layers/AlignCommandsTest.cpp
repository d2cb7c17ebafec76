/*
 * Checks aligning, distributing and moving layers through the layer stack controller. The
 * selection is first turned into units, where a folder is one unit and a hidden layer is none. An
 * alignment then measures the units against a reference box: the selection outline if there is
 * one, the union of several units, or the canvas for a single unit. Whole-number offsets move the
 * layers and make one undo step, or no step if nothing moves. An open transform or a blocked
 * session changes what is allowed, which the last two tests cover.
 */
#include "session/LayerSessionFixture.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/transform/TransformController.h"

using namespace velmora;
using namespace velmora::test;

TEST(AlignCommandsTest, OneLayerAlignsToTheCanvas) {
  LayerSession s({pixelLayer("A", std::nullopt, 10, 20, 100, 50)}, 1000, 800);
  s.select({"A"});
  EXPECT_TRUE(s.session.layerStack().canArrangeLayers());
  s.session.layerStack().alignLayers(LayerAlignment::right);
  // The canvas is 1000 wide and the layer 100, so its left edge goes to 1000 − 100 = 900.
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(900, 20));
  EXPECT_EQ(s.undoNames(), "Align Right Edges");
  s.session.layerStack().alignLayers(LayerAlignment::right);
  // The layer already touches the edge, so the second call moves nothing and records nothing.
  EXPECT_EQ(s.session.history().past().size(), 1);
  s.session.layerStack().alignLayers(LayerAlignment::verticalCenter);
  // (800 − 50) / 2 = 375; the x from the earlier step is kept.
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(900, 375));
}

TEST(AlignCommandsTest, ReferenceBox) {
  struct Case {
    const char* name;
    bool withSelection;
    // The first name also becomes the active layer.
    QList<const char*> selected;
    // The expected left edges. In the last case B is not selected and keeps its 200, while A is
    // the one unit left and goes to the canvas edge at 0.
    double ax, bx;
  } cases[] = {
      {"units' union", false, {"A", "B"}, 10, 10},
      {"selection outline overrides", true, {"A", "B"}, 300, 300},
      {"hidden layer is no unit: the canvas", false, {"A", "H"}, 0, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A", std::nullopt, 10, 0, 10, 10),
                    pixelLayer("B", std::nullopt, 200, 0, 10, 10),
                    hidden(pixelLayer("H", std::nullopt, 50, 0, 10, 10))});
    if (c.withSelection) {
      CanvasDocument document = *s.session.document();
      QPainterPath path;
      // An ellipse, so that the outline is no rectangle; alignment uses the left end of its
      // bounds, x = 300.
      path.addEllipse(QRectF(300, 300, 50, 50));
      document.selection = DocumentSelection{path, true, 0};
      s.session.setDocument(document);
    }
    s.session.layerSelection().setActiveLayerID(idOf(c.selected[0]));
    s.session.layerSelection().setSelectedLayerIDs({idOf(c.selected[0]), idOf(c.selected[1])});
    s.session.layerStack().alignLayers(LayerAlignment::left);
    EXPECT_EQ(s.layer("A").transform.origin.x(), c.ax);
    EXPECT_EQ(s.layer("B").transform.origin.x(), c.bx);
    EXPECT_EQ(s.layer("H").transform.origin.x(), 50);
  }
}

TEST(AlignCommandsTest, FolderMovesAsOneBlock) {
  const QUuid f = idOf("F");
  ImageLayer child = pixelLayer("C", f, 30, 0, 10, 10);
  // With the last field false the mask does not travel with its layer.
  child.mask = LayerMask{testMaskAsset(4, 4), true, std::nullopt, false};
  LayerSession s({folderLayer("F"), pixelLayer("B", f, 10, 0, 10, 10), child,
                  hidden(pixelLayer("H", f, 50, 0, 10, 10))});
  // B is selected both by itself and through its folder, and must still move only once.
  s.select({"F", "B"});
  s.session.layerStack().alignLayers(LayerAlignment::right);
  // The block B…C (x 10 to 40) goes against the canvas's right edge.
  EXPECT_EQ(s.layer("B").transform.origin.x(), 970);
  // The block ends at 40 and the canvas at 1000, so the offset is 960, giving 10 + 960 = 970 for B
  // and 30 + 960 = 990 here. The hidden H reaches to 60 but does not widen the block.
  EXPECT_EQ(s.layer("C").transform.origin.x(), 990);
  // The mask gets the layer's old place as its own placement, which keeps it still on the canvas
  // while the picture moves away.
  EXPECT_EQ(s.layer("C").mask->placement, placement(30, 0, 10, 10));
  EXPECT_EQ(s.layer("H").transform.origin.x(), 50);
  EXPECT_EQ(s.layer("F").transform, folderLayer("F").transform);
}

TEST(AlignCommandsTest, OffsetsRoundPerUnit) {
  LayerSession s({pixelLayer("A", std::nullopt, 10.4, 0, 10, 10)});
  s.select({"A"});
  s.session.layerStack().alignLayers(LayerAlignment::left);
  // The offset of −10.4 is rounded to −10, so the layer keeps its fraction and ends at 0.4, not at
  // 0.
  EXPECT_NEAR(s.layer("A").transform.origin.x(), 0.4, 1e-9);
  EXPECT_TRUE(s.session.history().past().size() == 1);
}

TEST(AlignCommandsTest, Distribute) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10),
                  pixelLayer("B", std::nullopt, 15, 0, 30, 10),
                  pixelLayer("C", std::nullopt, 90, 0, 10, 10),
                  hidden(pixelLayer("H", std::nullopt, 5, 0, 10, 10))});
  s.select({"A", "B", "C"});
  s.session.layerStack().distributeLayers(LayerDistribution::horizontalSpacing);
  EXPECT_EQ(s.undoNames(), "Distribute Horizontal Spacing");
  // The span of 100 holds widths of 10 + 30 + 10 = 50, which leaves two gaps of 25. B starts at 10
  // + 25 = 35, and the outer two stay.
  EXPECT_EQ(s.layer("B").transform.origin.x(), 35);
  s.session.layerStack().distributeLayers(LayerDistribution::horizontalSpacing);
  EXPECT_EQ(s.session.history().past().size(), 1);

  // Three selected but only two units: nothing.
  s.select({"A", "B", "H"});
  s.session.layerStack().distributeLayers(LayerDistribution::horizontalCenters);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(AlignCommandsTest, Guards) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({});
  EXPECT_FALSE(s.session.layerStack().canArrangeLayers());
  s.select({"A"});
  s.session.transform().setTransformEdit(transformOf("A", placement(5, 0, 10, 10)));
  EXPECT_TRUE(s.session.layerStack().canArrangeLayers());
  // The command is enabled during a plain transform, yet there are no units until that transform
  // is committed.
  EXPECT_TRUE(s.session.layerStack().arrangeUnits().isEmpty());
  // Aligning commits the open transform first, as a step of its own.
  s.session.layerStack().alignLayers(LayerAlignment::top);
  // The commit puts A at y = 0, which is already the top edge, so the alignment adds no second
  // step.
  EXPECT_EQ(s.undoNames(), "Transform Layer");
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(5, 0));

  TransformEdit distort = transformOf("A", placement(5, 0, 10, 10));
  // Setting corners makes the edit a distortion, and that disables the command.
  distort.corners = std::array<QPointF, 4>{};
  s.session.transform().setTransformEdit(distort);
  EXPECT_FALSE(s.session.layerStack().canArrangeLayers());
}

TEST(AlignCommandsTest, MovingUnitsIsGuarded) {
  LayerSession s({pixelLayer("A"), pixelLayer("B", std::nullopt, 50, 0, 10, 10)});
  s.select({"A", "B"});
  // Taken while nothing blocks, so that the calls below are refused by moveArrangeUnits itself and
  // not for lack of units.
  const QList<ArrangeUnit> units = s.session.layerStack().arrangeUnits();
  ASSERT_EQ(units.size(), 2);
  const QList<QPointF> offsets{QPointF(5, 0), QPointF(5, 0)};
  s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
  s.session.layerStack().moveArrangeUnits(units, offsets, "Nudge");
  // Closed without a commit, so the second refusal can come from the new-document state alone.
  s.session.transform().setTransformEdit(std::nullopt);
  s.session.imports().setShowsNewDocument(true);
  s.session.layerStack().moveArrangeUnits(units, offsets, "Nudge");
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(0, 0));
  EXPECT_TRUE(s.session.history().past().isEmpty());
}
