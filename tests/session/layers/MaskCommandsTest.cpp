/*
 * Checks how layer masks are made, copied, switched, chosen and refused, by driving the mask
 * controller and reading back mask bytes, undo names and the selection state. Masks come either
 * from the document's selection, which the command then consumes, or as a uniform value. Which
 * target is active, pixels or mask, and whether the mask is viewed alone belong to the layer
 * selection and add no undo steps. Failures surface through the paint controller's brushError.
 */
#include "model/pixels/DocumentPixelBudget.h"
#include "model/selection/DocumentSelection.h"
#include "session/LayerSessionFixture.h"
#include "session/layers/MaskController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Pixel layers A (10 × 10 at 0, 0) and B (20 × 10 at 5, 5), and folder F.
struct MaskSession : LayerSession {
  // A starts out selected, so the mask commands have a single active layer without further setup.
  MaskSession()
      : LayerSession(
            {pixelLayer("A"), pixelLayer("B", std::nullopt, 5, 5, 20, 10), folderLayer("F")}, 100,
            80) {
    select({"A"});
  }

  MaskController& masks() { return session.masks(); }
  bool maskSelected() const { return session.layerSelection().isMaskSelected(); }
  // Swaps in a copy of the document that carries the selection. This bypasses the edit history, so
  // the undo names the tests compare hold only the mask commands.
  void selectRect(double x, double y, double w, double h, double feather = 0) {
    session.setDocument([&] {
      CanvasDocument d = *session.document();
      d.selection = DocumentSelection{polygonPath({rectLoop(x, y, w, h)}), false, feather};
      return d;
    }());
  }
  // Reads one byte per pixel at mask coordinates, not canvas ones. The layer must have a mask and
  // (x, y) must lie inside its image: a uniform mask is 1 × 1, so only (0, 0) is valid there.
  int maskPixel(const char* name, int x, int y) const {
    return layer(name).mask->asset.image.image().constScanLine(y)[x];
  }
};

} // namespace

TEST(MaskCommandsTest, UniformMasksWithoutASelection) {
  struct Case {
    bool reveal;
    const char* undoName;
    int value;
  };
  for (const Case& c :
       {Case{true, "Add Reveal-All Mask", 255}, Case{false, "Add Hide-All Mask", 0}}) {
    SCOPED_TRACE(c.undoName);
    MaskSession s;
    // With no selection in the document, the command falls back to a uniform mask, and the flag
    // picks white or black.
    s.masks().maskFromSelection(c.reveal);
    EXPECT_EQ(s.undoNames(), c.undoName);
    ASSERT_TRUE(s.layer("A").mask);
    const LayerMask& mask = *s.layer("A").mask;
    // One pixel is enough for a uniform mask, whatever the layer's size.
    EXPECT_EQ(mask.asset.image.width(), 1);
    EXPECT_EQ(mask.asset.image.height(), 1);
    EXPECT_EQ(s.maskPixel("A", 0, 0), c.value);
    EXPECT_TRUE(mask.isEnabled && mask.isLinked && !mask.placement);
    EXPECT_EQ(mask.asset.name, "Layer Mask");
    EXPECT_TRUE(s.maskSelected());
    s.undo();
    EXPECT_FALSE(s.layer("A").mask);
  }
}

// The mask is sampled in the layer's own pixels, so it stays 20 wide whatever the placement.
// Upright, canvas x 10 … 15 less the layer's left edge 5 gives columns 5 … 9. Scaled twice, canvas
// x 0 … 20 halves to columns 0 … 9. Turned, column 5 lands at y 0.5 and column 9 at 4.5, inside
// the selected rows 0 … 5, while columns 4 and 10 land at -0.5 and 5.5, outside.
TEST(MaskCommandsTest, MaskFromTheSelectionFollowsItsCoverageInTheLayerGrid) {
  // B's 20 × 10 pixels, placed in three ways; each selection covers its
  // pixel columns 5 … 9 (0 … 9 scaled), every row.
  struct Case {
    const char* name;
    LayerTransform placement;
    QRectF selection;
    std::vector<std::pair<int, int>> columnValues; // on row 3
  };
  const Case cases[] = {
      {"upright",
       placement(5, 5, 20, 10),
       QRectF(10, 5, 5, 10),
       {{4, 0}, {5, 255}, {9, 255}, {10, 0}}},
      {"scaled twice",
       placement(0, 0, 40, 20),
       QRectF(0, 0, 20, 20),
       {{0, 255}, {9, 255}, {10, 0}, {19, 0}}},
      // Pixel (x, y) lands at (14.5 - y, x - 4.5).
      {"turned a quarter",
       placement(0, 0, 20, 10, 90),
       QRectF(0, 0, 100, 5),
       {{4, 0}, {5, 255}, {9, 255}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskSession s;
    s.session.setDocument([&] {
      CanvasDocument d = *s.session.document();
      d.layers.edit(d.indexOfLayer(idOf("B"))).transform = c.placement;
      return d;
    }());
    s.select({"B"});
    s.selectRect(c.selection.x(), c.selection.y(), c.selection.width(), c.selection.height());
    s.masks().maskFromSelection(true);
    EXPECT_EQ(s.undoNames(), "Reveal Selection");
    // Making the mask uses up the selection. Both changes share one step, so the undo below has to
    // bring the selection back as it removes the mask.
    EXPECT_FALSE(s.session.document()->selection);
    ASSERT_TRUE(s.layer("B").mask);
    EXPECT_EQ(s.layer("B").mask->asset.image.width(), 20);
    for (const auto& [x, value] : c.columnValues)
      EXPECT_EQ(s.maskPixel("B", x, 3), value) << "column " << x;
    EXPECT_TRUE(s.maskSelected());

    s.undo();
    EXPECT_FALSE(s.layer("B").mask);
    EXPECT_TRUE(s.session.document()->selection);
  }
}

TEST(MaskCommandsTest, HideMasksAndSelectionsMissingTheLayer) {
  MaskSession s;
  // The selection starts at (50, 50) and A ends at (10, 10), so they never meet. Hiding nothing
  // leaves the mask white from corner to corner, yet the step is recorded and the selection is
  // still consumed.
  s.selectRect(50, 50, 10, 10);
  s.masks().maskFromSelection(false);
  EXPECT_EQ(s.undoNames(), "Hide Selection");
  EXPECT_EQ(s.maskPixel("A", 0, 0), 255);
  EXPECT_EQ(s.maskPixel("A", 9, 9), 255);
  EXPECT_FALSE(s.session.document()->selection);
}

TEST(MaskCommandsTest, FeatheredSelectionsGiveGreyLevels) {
  MaskSession s;
  s.selectRect(0, 0, 5, 10, 2);
  s.masks().maskFromSelection(false);
  // Column 5 lies just outside the selection's edge at x = 5, where the feather blends hidden and
  // shown. The bounds are loose so that the test asks for a grey rather than an exact falloff.
  // Column 1 lies well inside and must be fully hidden.
  const int edge = s.maskPixel("A", 5, 5);
  EXPECT_GT(edge, 60);
  EXPECT_LT(edge, 200);
  EXPECT_EQ(s.maskPixel("A", 1, 5), 0);
}

TEST(MaskCommandsTest, ALayerWithAMaskKeepsIt) {
  MaskSession s;
  s.masks().addSolidMask(true);
  // A copy, not a reference, so the comparison still holds the first mask after the two refused
  // commands. Neither of them may replace it or add a step.
  const LayerMask before = *s.layer("A").mask;
  s.selectRect(0, 0, 5, 5);
  s.masks().maskFromSelection(false);
  s.masks().addSolidMask(false);
  EXPECT_EQ(*s.layer("A").mask, before);
  EXPECT_EQ(s.undoNames(), "Add Reveal-All Mask");
}

TEST(MaskCommandsTest, OversizedFoldersReportTheFailure) {
  ImageLayer huge = folderLayer("H");
  // 20000 × 10001 is 200,010,000 pixels, just over 200 megapixels. A folder can have that size
  // without any pixels of its own to allocate.
  huge.transform = placement(0, 0, 20000, 10001);
  LayerSession s({huge}, 100, 80);
  s.select({"H"});
  s.session.setDocument([&] {
    CanvasDocument d = *s.session.document();
    d.selection = DocumentSelection{polygonPath({rectLoop(0, 0, 5, 5)}), true, 0};
    return d;
  }());
  // A machine whose document budget is 800 megapixels: the message quotes
  // the mask's own limit, not the budget.
  setPhysicalMemoryBytesForTesting(64ull << 30);
  s.session.masks().maskFromSelection(true);
  // The override is global, so it is removed before the first assertion; a failed ASSERT returns
  // early and would otherwise leave it set for later tests.
  setPhysicalMemoryBytesForTesting(std::nullopt);
  EXPECT_FALSE(s.layer("H").mask);
  // A failed command must not consume the selection, so the user can try again.
  EXPECT_TRUE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "");
  ASSERT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(*s.session.paint().brushError(),
            "This project exceeds the supported canvas, layer, file-size, or 200-megapixel "
            "document limit.");
}

TEST(MaskCommandsTest, FoldersGetMasksOfTheirRoundedSize) {
  ImageLayer folder = folderLayer("G");
  // A folder has no pixel grid, so its mask takes its size from the placement, rounded to the
  // nearest whole pixel: 30.5 gives 31 and 12.4 gives 12.
  folder.transform = placement(0, 0, 30.5, 12.4);
  LayerSession s({folder}, 100, 80);
  s.select({"G"});
  s.session.setDocument([&] {
    CanvasDocument d = *s.session.document();
    d.selection = DocumentSelection{polygonPath({rectLoop(0, 0, 5, 5)}), true, 0};
    return d;
  }());
  s.session.masks().maskFromSelection(true);
  ASSERT_TRUE(s.layer("G").mask);
  EXPECT_EQ(s.layer("G").mask->asset.image.width(), 31);
  EXPECT_EQ(s.layer("G").mask->asset.image.height(), 12);
}

// Each toggle is named after the state it leads to, so two toggles in a row give two different
// names. Switching the mask off and on keeps it chosen as the target.
TEST(MaskCommandsTest, EnableDeleteAndLinkAreNamedSteps) {
  MaskSession s;
  s.masks().addSolidMask(true);
  s.masks().toggleMaskEnabled();
  EXPECT_FALSE(s.layer("A").mask->isEnabled);
  s.masks().toggleMaskEnabled();
  EXPECT_TRUE(s.layer("A").mask->isEnabled);
  EXPECT_TRUE(s.maskSelected());
  s.masks().toggleMaskLink(idOf("A"));
  EXPECT_FALSE(s.layer("A").mask->isLinked);
  s.masks().toggleMaskLink(idOf("A"));
  // Viewing the mask alone makes sense only while there is one, so deleting the mask must end this
  // view and hand the target back to the pixels.
  s.session.layerSelection().setViewsMaskAlone(true);
  s.masks().deleteLayerMask();
  EXPECT_FALSE(s.layer("A").mask);
  EXPECT_FALSE(s.maskSelected());
  EXPECT_FALSE(s.session.layerSelection().viewsMaskAlone());
  EXPECT_EQ(s.undoNames(), "Add Reveal-All Mask, Disable Layer Mask, Enable Layer Mask, "
                           "Unlink Layer Mask, Link Layer Mask, Delete Layer Mask");
}

TEST(MaskCommandsTest, GatedCommandsAreRefused) {
  struct Case {
    const char* name;
    void (*setUp)(MaskSession&);
  };
  const Case cases[] = {
      {"two layers selected",
       [](MaskSession& s) {
         s.select({"A", "B"});
       }},
      {"no active layer", [](MaskSession& s) { s.select({}); }},
      {"free transform",
       [](MaskSession& s) {
         s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskSession s;
    // The mask is added before the gate closes, since afterwards this command would be refused as
    // well. It also gives the toggle and the delete something to act on.
    s.masks().addSolidMask(true);
    c.setUp(s);
    EXPECT_FALSE(s.masks().canEditLayerMask());
    s.masks().toggleMaskEnabled();
    s.masks().deleteLayerMask();
    s.masks().addSolidMask(false);
    EXPECT_EQ(s.undoNames(), "Add Reveal-All Mask");
  }
}

TEST(MaskCommandsTest, CopyingAMaskKeepsItsPlaceOnTheCanvas) {
  MaskSession s;
  s.masks().addSolidMask(false);
  // Refused are a copy onto the same layer, a copy onto a folder, and a copy from a layer that has
  // no mask.
  EXPECT_FALSE(s.masks().canCopyMask(idOf("A"), idOf("A")));
  EXPECT_FALSE(s.masks().canCopyMask(idOf("A"), idOf("F")));
  EXPECT_FALSE(s.masks().canCopyMask(idOf("B"), idOf("A")));
  ASSERT_TRUE(s.masks().canCopyMask(idOf("A"), idOf("B")));
  s.masks().copyMask(idOf("A"), idOf("B"));
  ASSERT_TRUE(s.layer("B").mask);
  EXPECT_EQ(s.layer("B").mask->asset.image, s.layer("A").mask->asset.image);
  // A and B differ in place and size, so the copy carries A's transform as its own placement.
  // Without it the mask would be stretched over B.
  EXPECT_EQ(s.layer("B").mask->placement, s.layer("A").transform);
  EXPECT_TRUE(s.layer("A").mask);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));
  EXPECT_TRUE(s.maskSelected());
  // B already has this very mask, so a second copy records nothing. Once B's mask is unlinked the
  // two differ, and the same call becomes a "Replace Layer Mask" step.
  s.masks().copyMask(idOf("A"), idOf("B"));
  EXPECT_EQ(s.undoNames(), "Add Hide-All Mask, Copy Layer Mask");
  s.select({"B"});
  s.masks().toggleMaskLink(idOf("B"));
  s.masks().copyMask(idOf("A"), idOf("B"));
  EXPECT_EQ(s.undoNames(),
            "Add Hide-All Mask, Copy Layer Mask, Unlink Layer Mask, Replace Layer Mask");
}

TEST(MaskCommandsTest, ChoosingTheMaskAndViewingItAlone) {
  MaskSession s;
  s.masks().addSolidMask(true);
  s.masks().setMaskSelected(idOf("A"), false);
  EXPECT_FALSE(s.maskSelected());
  // B has no mask: it becomes active with its pixels as the target.
  s.masks().setMaskSelected(idOf("B"), true);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("B"));
  EXPECT_FALSE(s.maskSelected());

  // B is active at this point. Viewing A's mask alone has to make A active and choose its mask
  // first; the second call only ends the view.
  s.masks().toggleMaskAlone(idOf("A"));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));
  EXPECT_TRUE(s.maskSelected());
  EXPECT_TRUE(s.session.layerSelection().viewsMaskAlone());
  s.masks().toggleMaskAlone(idOf("A"));
  EXPECT_FALSE(s.session.layerSelection().viewsMaskAlone());
  EXPECT_EQ(s.undoNames(), "Add Reveal-All Mask");
}
