// Fill with Foreground and Background Color and Clear Selection Pixels, each one undo step.
#include "session/paint/PixelFillController.h"

#include "model/layers/EditableText.h"
#include "model/layers/MaskAssets.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An opaque red 40 × 30 layer "A" and a layer "B" on a 40 × 30 canvas,
/// blue foreground and green background.
struct FillSession : LayerSession {
  FillSession() : LayerSession({pixelLayer("A", {}, 0, 0, 40, 30), pixelLayer("B")}, 40, 30) {
    select({"A"});
    // The first argument picks the background colour when true. Both colours differ from the
    // layer's red, so the pixels tell which one was used.
    session.toolSettings().setPaletteColor(false, PaletteColor{0, 0, 1});
    session.toolSettings().setPaletteColor(true, PaletteColor{0, 1, 0});
  }
  PixelFillController& fills() { return session.pixelFills(); }
  void selectRect(double x, double y, double w, double h, double feather = 0) {
    // Committing a selection is an undo step of its own, which is why the expected histories below
    // start with "Select".
    session.selection().commitSelection(
        DocumentSelection{polygonPath({rectLoop(x, y, w, h)}), false, feather}, "Select");
  }
  /// Runs `command` and waits for its step.
  void run(const std::function<void(PixelFillController::Done)>& command) {
    // The callback writes to this local, so the function must not return before the command has
    // ended. A command that refuses its target has to call Done too, or the wait fails.
    bool ended = false;
    command([&ended] { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
  }
  // Layer A sits at (0, 0) at its pixel size, so canvas points can be used directly as pixel
  // coordinates.
  QImage pixels() const { return layer("A").asset->image.image(); }
};

} // namespace

TEST(PixelFillTest, FillsPaintTheSelectionOrTheWholeLayer) {
  struct Case {
    const char* name;
    bool background;
    bool selection;
    QColor inside;
    QColor outside;
  };
  const Case cases[] = {
      {"foreground in the selection", false, true, Qt::blue, Qt::red},
      {"background in the selection", true, true, Qt::green, Qt::red},
      {"foreground everywhere", false, false, Qt::blue, Qt::blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillSession s;
    if (c.selection)
      s.selectRect(10, 10, 10, 10);
    s.run([&](auto done) { s.fills().fillWithPaletteColor(c.background, done); });
    // The selection spans 10 to 20 on both axes, so (15, 15) lies inside and (30, 25) outside.
    // Without a selection both points take the fill.
    EXPECT_EQ(s.pixels().pixelColor(15, 15), c.inside);
    EXPECT_EQ(s.pixels().pixelColor(30, 25), c.outside);
    EXPECT_EQ(s.undoNames(), c.selection ? "Select, Fill" : "Fill");
    // Takes back the fill alone; the selection is an earlier step.
    s.undo();
    EXPECT_EQ(s.pixels().pixelColor(15, 15), QColor(Qt::red));
  }
}

TEST(PixelFillTest, AMaskTakesWhiteOrBlackAsFillMask) {
  FillSession s;
  CanvasDocument document = *s.session.document();
  // The mask starts white all over, so the first fill shows up as black.
  document.layers.edit(0).mask = solidLayerMask(true);
  s.session.setDocument(document);
  // The target is chosen again on the new document, first the layer and then its mask.
  s.select({"A"});
  s.session.layerSelection().setMaskSelected(true);
  s.selectRect(10, 10, 10, 10);
  // The mask brush paints black, so the background is white and Clear fills
  // the selection with it; the foreground hides.
  s.run([&](auto done) { s.fills().fillWithPaletteColor(false, done); });
  const QImage mask = s.layer("A").mask->asset.image.image();
  // The mask gets true black and not the grey value of the palette's blue, for which qGray gives
  // 255 × 5 / 32 = 39.
  EXPECT_EQ(qGray(mask.pixel(15, 15)), 0);
  EXPECT_EQ(qGray(mask.pixel(30, 25)), 255);
  s.run([&](auto done) { s.fills().clearSelectedPixels(done); });
  // Read afresh, because `mask` still holds the image from before this command.
  EXPECT_EQ(qGray(s.layer("A").mask->asset.image.image().pixel(15, 15)), 255);
  // Clearing on a mask is a fill, so its step is named "Fill Mask" and not "Clear".
  EXPECT_EQ(s.undoNames(), "Select, Fill Mask, Fill Mask");
}

TEST(PixelFillTest, ClearLeavesFeatheredEdgesPartlyAndUndoesAsOneStep) {
  FillSession s;
  s.selectRect(10, 10, 20, 10, 2);
  ASSERT_TRUE(s.fills().canClearSelectedPixels());
  s.run([&](auto done) { s.fills().clearSelectedPixels(done); });
  const QImage pixels = s.pixels();
  // The selection spans 10–30 by 10–20, so this point is 5 pixels from the nearest edge, beyond
  // the reach of the feather of 2, and is cleared fully.
  EXPECT_EQ(pixels.pixelColor(20, 15).alpha(), 0);
  // This pixel lies on the selection's left edge, where the feather removes only part of the
  // alpha. The exact value is left open.
  const int edge = pixels.pixelColor(10, 15).alpha();
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  // 8 pixels away from the selection on both axes, so the feather must not reach it.
  EXPECT_EQ(pixels.pixelColor(2, 2).alpha(), 255);
  EXPECT_EQ(s.undoNames(), "Select, Clear");
  s.undo();
  EXPECT_EQ(s.pixels().pixelColor(20, 15).alpha(), 255);
}

TEST(PixelFillTest, RefusedTargetsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(FillSession&)> arrange;
  };
  const Case cases[] = {
      {"no selection to clear", [](FillSession&) {}},
      {"a hidden layer",
       [](FillSession& s) {
         CanvasDocument document = *s.session.document();
         document.layers.edit(0).isVisible = false;
         s.session.setDocument(document);
         s.selectRect(0, 0, 5, 5);
       }},
      {"two layers selected",
       [](FillSession& s) {
         s.selectRect(0, 0, 5, 5);
         s.select({"A", "B"});
       }},
      {"an empty selection",
       [](FillSession& s) {
         s.session.selection().commitSelection(DocumentSelection{QPainterPath(), false, 0},
                                               "Select");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillSession s;
    c.arrange(s);
    // Taken after `arrange`, which may itself add a "Select" step.
    const std::string steps = s.undoNames();
    // The query and the command must agree: where it says no, running the command anyway changes
    // nothing.
    EXPECT_FALSE(s.fills().canClearSelectedPixels());
    s.run([&](auto done) { s.fills().clearSelectedPixels(done); });
    EXPECT_EQ(s.undoNames(), steps);
    // (2, 2) lies inside the 5 × 5 selection of the hidden-layer and two-layer cases, so a clear
    // that went ahead would show here.
    EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(Qt::red));
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
  }
}

TEST(PixelFillTest, LiveTextTakesTheColourAsTextUnlessPixelsAreTheTarget) {
  struct Case {
    const char* name;
    bool selection;
    bool mask;
    // Black is the colour the text already has in the second case, so that fill leaves no step.
    PaletteColor foreground;
    const char* undoNames;
    bool staysText;
  };
  const Case cases[] = {
      {"no selection", false, false, {0, 0, 1}, "Fill Text", true},
      {"its own colour", false, false, {0, 0, 0}, "", true},
      {"a selection", true, false, {0, 0, 1}, "Select, Fill", false},
      {"its mask", false, true, {0, 0, 1}, "Fill Mask", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillSession s;
    CanvasDocument document = *s.session.document();
    ImageLayer& text = document.layers.edit(0);
    text.text = LayerText{};
    text.text->style.content = QStringLiteral("A");
    text.text->style.fontName = QStringLiteral("DejaVuSans");
    text.text->image = text.asset->image;
    if (c.mask)
      text.mask = solidLayerMask(true);
    // The text record and mask are set on a copy and handed over whole, so they add nothing to the
    // undo names compared below.
    s.session.setDocument(document);
    s.select({"A"});
    s.session.layerSelection().setMaskSelected(c.mask);
    s.session.toolSettings().setPaletteColor(false, c.foreground);
    if (c.selection)
      s.selectRect(10, 10, 10, 10);
    s.run([&](auto done) { s.fills().fillWithPaletteColor(false, done); });
    EXPECT_EQ(s.undoNames(), c.undoNames);
    const LayerText* live = editableText(s.layer("A"));
    // Filling a selection paints pixels, after which the layer is no longer live text. Filling the
    // whole layer or its mask keeps the text editable.
    ASSERT_EQ(live != nullptr, c.staysText);
    // A mask fill leaves the text's own colour alone, so there is no new colour to compare.
    if (live && !c.mask)
      EXPECT_EQ((PaletteColor{live->style.red, live->style.green, live->style.blue}), c.foreground);
  }
}
