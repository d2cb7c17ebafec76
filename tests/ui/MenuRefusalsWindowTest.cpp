// Menu items that cannot act are greyed, and those that find nothing to do say so, through the
// editor window.
#include "canvas/CanvasView.h"
#include "model/layers/LayerMask.h"
#include "model/selection/DocumentSelection.h"
#include "session/paint/PaintController.h"
#include "session/selection/ClipboardController.h"
#include "session/selection/SelectionController.h"
#include "session/transform/TransformController.h"
#include "support/EditorWindowFixture.h"

#include <QAction>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using MenuRefusalsWindowTest = WindowTest;

/// A selection whose outline is the rectangle `box`; an empty box gives a
/// selection that selects nothing.
DocumentSelection selectionOf(const QRectF& box) {
  // An empty box leaves the path without elements. The document then still has a selection, which
  // is not the same as having none.
  QPainterPath path;
  if (!box.isEmpty())
    path.addRect(box);
  return DocumentSelection{path, false, 0};
}

TEST_F(MenuRefusalsWindowTest, DuplicateLayerFollowsTheSelectionAndTheActiveLayer) {
  struct Case {
    const char* name;
    // No value means the document has no selection; an empty rectangle means a selection that
    // holds nothing.
    std::optional<QRectF> selection;
    const char* active;
    bool enabled;
    const char* title;
  };
  // The title depends only on whether there is a selection, even an empty one. Whether the item is
  // enabled depends on there being something to copy: a folder can be duplicated whole but has no
  // pixels of its own to lift through a selection.
  const Case cases[] = {
      {"a layer without a selection", std::nullopt, "A", true, "Duplicate Layer"},
      {"a folder without a selection", std::nullopt, "F", true, "Duplicate Layer"},
      {"pixels under a selection", QRectF(10, 10, 40, 30), "A", true, "Layer via Copy"},
      {"an empty selection", QRectF(), "A", false, "Layer via Copy"},
      {"a folder under a selection", QRectF(10, 10, 40, 30), "F", false, "Layer via Copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDocument document = whiteLayerDocument(200, 100);
    document.layers.append(folderLayer("F"));
    if (c.selection)
      document.selection = selectionOf(*c.selection);
    EditorWindowFixture w(document);
    w.session().layerSelection().selectLayers({idOf(c.active)}, idOf(c.active));
    int beeps = 0;
    // Counts the beeps in place of the session's own handler; it is set before the shortcut so
    // that a beep from there would be counted too.
    w.session().clipboard().beep = [&beeps] { ++beeps; };
    QAction& duplicate = w.action("Layer/Duplicate Layer");
    EXPECT_EQ(duplicate.isEnabled(), c.enabled);
    EXPECT_EQ(duplicate.text(), c.title);
    w.key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(w.undoNames(), c.enabled ? c.title : "");
    // A refusal that still reaches the command says so.
    if (!c.enabled) {
      // The shortcut of a disabled action does not fire, so the command is called directly to see
      // its own refusal. A total of exactly one beep also shows that the key press caused none.
      w.session().clipboard().duplicateOrLayerViaCopy();
      EXPECT_EQ(beeps, 1);
      EXPECT_EQ(w.undoNames(), "");
    }
  }
}

TEST_F(MenuRefusalsWindowTest, HueSaturationNeedsALayerWithPixels) {
  CanvasDocument document = whiteLayerDocument(200, 100);
  ImageLayer empty = pixelLayer("Empty", std::nullopt, 0, 0, 200, 100);
  // The layer keeps its 200 × 100 frame but loses its image, so it is the missing pixels and not
  // the size that disable the item.
  empty.asset.reset();
  document.layers.append(empty);
  EditorWindowFixture w(document);
  EXPECT_TRUE(w.action("Image/Hue/Saturation…").isEnabled());
  w.session().layerSelection().selectLayers({idOf("Empty")}, idOf("Empty"));
  EXPECT_FALSE(w.action("Image/Hue/Saturation…").isEnabled());
}

TEST_F(MenuRefusalsWindowTest, TransformSelectionLiftsOnlyFromALayerThatCanBePainted) {
  struct Case {
    const char* name;
    bool hidden;
    bool both;
    const char* title;
  };
  const Case cases[] = {
      {"one visible layer", false, false, "Transform Selection"},
      {"a hidden layer", true, false, "Transform Layer"},
      {"two layers selected", false, true, "Transform Layer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDocument document = whiteLayerDocument(200, 100);
    document.layers.append(pixelLayer("B", std::nullopt, 0, 0, 200, 100));
    document.layers.edit(0).isVisible = !c.hidden;
    document.selection = selectionOf(QRectF(10, 10, 40, 30));
    EditorWindowFixture w(document);
    if (c.both)
      w.session().layerSelection().selectLayers({idOf("A"), idOf("B")}, idOf("A"));
    EXPECT_EQ(w.action("Layer/Transform Selection").text(), c.title);
    // Pixels are lifted only from a single, visible layer; in the other two cases the same item
    // offers to transform the layer instead.
    const bool lifts = !c.hidden && !c.both;
    // The return value and the presence of a transform edit must agree: a refusal returns false
    // and leaves no edit behind.
    EXPECT_EQ(w.session().transform().transformSelection(), lifts);
    EXPECT_EQ(w.session().transform().transformEdit().has_value(), lifts);
    if (lifts)
      w.session().transform().cancelTransform();
    else
      EXPECT_EQ(w.undoNames(), "") << "nothing lifted";
  }
}

TEST_F(MenuRefusalsWindowTest, AMaskTooDetailedToOutlineSaysWhyNothingWasSelected) {
  // Every dark pixel of a 2001 × 2001 checkerboard stands alone: over
  // 8,000,000 edges.
  constexpr int side = 2001;
  // With an odd side there are 4,004,001 pixels, of which 2,002,000 are black. None shares a side
  // with another, so each adds four edges, 8,008,000 in all.
  QImage board(side, side, QImage::Format_Grayscale8);
  for (int y = 0; y < side; ++y) {
    // Each row is fetched through scanLine because QImage pads rows to a multiple of four bytes:
    // 2001 grey pixels take 2004 bytes, so the image is not one unbroken run.
    uchar* row = board.scanLine(y);
    for (int x = 0; x < side; ++x)
      row[x] = (x + y) % 2 ? 0 : 255;
  }
  CanvasDocument document = whiteLayerDocument(side, side);
  document.layers.edit(0).mask = LayerMask{
      {PixelImage(board), PixelImage(board), QStringLiteral("Layer Mask"), nullptr, std::nullopt}};
  EditorWindowFixture w(document);
  int beeps = 0;
  w.session().selection().beep = [&beeps] { ++beeps; };
  QAction& load = w.action("Select/Mask's Black Areas");
  // The item is enabled although it will fail, as the number of edges only comes to light when the
  // command runs.
  ASSERT_TRUE(load.isEnabled());
  load.trigger();
  // The failure is not awaited by trigger(), so the test waits for the message to appear.
  ASSERT_TRUE(waitUntil([&] { return w.session().paint().brushError().has_value(); }));
  EXPECT_EQ(*w.session().paint().brushError(),
            "That outline has too many edges to become a selection.");
  EXPECT_FALSE(w.session().document()->selection);
  EXPECT_EQ(w.undoNames(), "");
  // The message takes the place of the beep, so the user is told once. The document is left
  // without a selection or an undo step.
  EXPECT_EQ(beeps, 0);
}

} // namespace
} // namespace velmora::test
