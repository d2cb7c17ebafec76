// The copy rectangle of a selection and the selected pixels of a layer drawn over it.
#include "render/selection/SelectedPixels.h"

#include "support/LayerFixtures.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The path holds one rectangular loop in canvas pixels, and the feather defaults to 0, so a case
// that omits it has a hard edge.
DocumentSelection rectSelection(QRectF rect, double feather = 0) {
  return {polygonPath({rectLoop(rect.x(), rect.y(), rect.width(), rect.height())}), true, feather};
}

} // namespace

// The expected rectangles take in every pixel the selection touches: x from 10.5 to 13.5 becomes
// 10 to 14, so 4 wide. A feather adds twice its size on each side, rounded up: 1.2 gives 2.4, then
// 3. Only then is the result cut to the 100 × 80 canvas, and nullopt stands for nothing left.
TEST(SelectedPixelsTest, TheCopyRectangleGrowsByTheFeatherAndStaysOnTheCanvas) {
  struct Case {
    const char* name;
    std::optional<DocumentSelection> selection;
    std::optional<QRect> rect;
  };
  const Case cases[] = {
      {"no selection: the canvas", std::nullopt, QRect(0, 0, 100, 80)},
      {"whole pixels", rectSelection({10, 20, 30, 5}), QRect(10, 20, 30, 5)},
      {"edges within the tolerance stay", rectSelection({10.0005, 20, 29.999, 5}),
       QRect(10, 20, 30, 5)},
      {"fractions grow outward", rectSelection({10.5, 20.25, 3, 2}), QRect(10, 20, 4, 3)},
      {"a feather of 3 grows 6 a side", rectSelection({20, 20, 10, 10}, 3), QRect(14, 14, 22, 22)},
      {"a feather of 1.2 grows 3 a side", rectSelection({20, 20, 10, 10}, 1.2),
       QRect(17, 17, 16, 16)},
      {"cut to the canvas", rectSelection({-5, 70, 20, 20}), QRect(0, 70, 15, 10)},
      {"beyond the canvas", rectSelection({200, 10, 5, 5}), std::nullopt},
      {"thinner than a pixel", rectSelection({10.2, 10, 0.5, 5}), QRect(10, 10, 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectionCopyRect(c.selection, 100, 80), c.rect);
  }
}

TEST(SelectedPixelsTest, PixelsOutsideTheFeatheredCoverageAreTransparent) {
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 100, 80);
  const std::optional<SelectedPixels> copied =
      selectedPixelsImage(layer, rectSelection({20, 20, 10, 10}, 3), 100, 80, false);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rect, QRect(14, 14, 22, 22));
  // The image starts at the copy rectangle's corner, so its pixel (0, 0) is canvas pixel (14, 14).
  EXPECT_EQ(copied->image.pixelColor(0, 0).alpha(), 0);
  // Image pixel (11, 11) is canvas pixel (25, 25), in the middle of the selection from 20 to 30.
  EXPECT_GE(copied->image.pixelColor(11, 11).alpha(), 250) << "all but fully selected";
  // Column 6 is canvas column 20, right at the selection's left edge, where the feather leaves
  // coverage partial.
  const int edge = copied->image.pixelColor(6, 11).alpha();
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);

  // Without a selection: the layer at its place over the whole canvas.
  layer.transform = placement(30, 10, 100, 80);
  const std::optional<SelectedPixels> whole =
      selectedPixelsImage(layer, std::nullopt, 100, 80, false);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->rect, QRect(0, 0, 100, 80));
  // The layer now starts at x = 30, so column 29 is still empty canvas.
  EXPECT_EQ(whole->image.pixelColor(29, 40).alpha(), 0);
  EXPECT_EQ(whole->image.pixelColor(30, 10), QColor(Qt::red));
}
