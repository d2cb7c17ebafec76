/*
 * Checks mirroring at three levels: a bare placement, a layer with its mask, and a whole canvas
 * with guides and selection. The first two take the position of the mirror axis, while the canvas
 * flip uses the middle of the document.
 */
#include "model/layers/LayerFlip.h"

#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(LayerFlipTest, MirroredPlacement) {
  LayerTransform t = placement(10, 20, 100, 50, 30);
  t.sampling = LayerSampling::nearest;
  // The axis x = 60 runs through the centre of the box, 10 + 100 / 2, so the origin stays put
  // while the rotation changes sign.
  const LayerTransform h = mirroredPlacement(t, true, 60);
  EXPECT_EQ(h.origin, QPointF(10, 20));
  EXPECT_EQ(h.size, t.size);
  EXPECT_EQ(h.rotation, -30);
  EXPECT_TRUE(h.flipX);
  EXPECT_FALSE(h.flipY);
  EXPECT_EQ(h.sampling, LayerSampling::nearest);

  const LayerTransform v = mirroredPlacement(t, false, 100);
  // Mirroring about y = 100 puts the origin at 2 × 100 - 20 - 50 = 130.
  EXPECT_EQ(v.origin, QPointF(10, 130));
  EXPECT_TRUE(v.flipY);
  EXPECT_FALSE(v.flipX);
  EXPECT_EQ(mirroredPlacement(v, false, 100), t);
}

TEST(LayerFlipTest, LayerMasksFollowLikeATransform) {
  const LayerTransform old = placement(0, 0, 100, 50);
  // The layer lands at x 2 × 200 - 0 - 100 = 300.
  const LayerTransform flipped = mirroredPlacement(old, true, 200);
  struct Case {
    const char* name;
    LayerMask mask;
    std::optional<LayerTransform> expected;
  } cases[] = {
      {"linked without placement", {testMaskAsset(4, 4), true, std::nullopt, true}, std::nullopt},
      {"unlinked without placement gets the old placement",
       {testMaskAsset(4, 4), true, std::nullopt, false},
       old},
      {"unlinked equal to the new placement",
       {testMaskAsset(4, 4), true, flipped, false},
       std::nullopt},
      {"1 × 1 mask", {testMaskAsset(1, 1), true, placement(1, 1, 5, 5), true}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 100, 50);
    layer.mask = c.mask;
    const ImageLayer result = flippedLayer(layer, true, 200);
    EXPECT_EQ(result.transform, flipped);
    EXPECT_EQ(result.mask->placement, c.expected);
    // The image is untouched: the mirror is held in the placement alone.
    EXPECT_EQ(result.asset->image, layer.asset->image);
  }

  // A linked mask with its own placement is carried by the mirror: it lands
  // mirrored at x 370…390 (possibly written as a half turn with flipY).
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 100, 50);
  layer.mask = LayerMask{testMaskAsset(4, 4), true, placement(10, 10, 20, 20), true};
  const LayerTransform carried = *flippedLayer(layer, true, 200).mask->placement;
  LayerTransform expected = placement(370, 10, 20, 20);
  expected.flipX = true;
  const QTransform a = layerPlacementTransform(carried, 1, 1);
  const QTransform b = layerPlacementTransform(expected, 1, 1);
  // Comparing mapped corners accepts either way of writing the same placement. Three corners are
  // enough, since they fix an affine transform.
  for (const QPointF corner : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}) {
    EXPECT_NEAR(a.map(corner).x(), b.map(corner).x(), 1e-9);
    EXPECT_NEAR(a.map(corner).y(), b.map(corner).y(), 1e-9);
  }
}

TEST(LayerFlipTest, Canvas) {
  const QUuid f = idOf("F");
  ImageLayer layer = pixelLayer("A", f, 100, 50, 200, 100);
  // Although unlinked, this mask must mirror too, because the whole canvas turns over: its x goes
  // from 0 to 1000 - 0 - 10 = 990.
  layer.mask = LayerMask{testMaskAsset(4, 4), true, placement(0, 0, 10, 10), false};
  CanvasDocument document = testDocument({hidden(folderLayer("F")), layer}, 1000, 800);
  document.guides = {{idOf("g1"), CanvasGuide::Axis::vertical, 250},
                     {idOf("g2"), CanvasGuide::Axis::horizontal, 250}};
  QPainterPath path;
  path.addRect(0, 0, 100, 800);
  document.selection = DocumentSelection{path, false, 3};

  // The layer spans x 100 to 300 and so lands at 1000 - 300 = 700. Only the vertical guide moves,
  // from 250 to 750, as a horizontal one has no x position. The hidden folder is mirrored as well,
  // which keeps it in step with its contents.
  const CanvasDocument h = flippedCanvas(document, true);
  EXPECT_EQ(h.layers[1].transform.origin, QPointF(700, 50));
  EXPECT_TRUE(h.layers[1].transform.flipX);
  EXPECT_EQ(h.layers[1].mask->placement->origin, QPointF(990, 0));
  EXPECT_EQ(h.layers[0].transform.origin, QPointF(900, 0));
  EXPECT_EQ(h.guides[0].position, 750);
  EXPECT_EQ(h.guides[1].position, 250);
  EXPECT_EQ(h.selection->path.boundingRect(), QRectF(900, 0, 100, 800));
  EXPECT_FALSE(h.selection->antialiased);
  EXPECT_EQ(h.selection->feather, 3);
  EXPECT_EQ(h.width, 1000);

  // Now the height of 800 counts: the layer goes to 800 - 50 - 100 = 650 and the horizontal guide
  // to 550, while the vertical guide stays.
  const CanvasDocument v = flippedCanvas(document, false);
  EXPECT_EQ(v.layers[1].transform.origin, QPointF(100, 650));
  EXPECT_EQ(v.guides[0].position, 250);
  EXPECT_EQ(v.guides[1].position, 550);

  // Twice the same way gives the document back.
  EXPECT_EQ(flippedCanvas(v, false).layers, document.layers);
  EXPECT_EQ(flippedCanvas(v, false).guides, document.guides);
}
