/*
 * Covers transforms aimed at a layer's mask rather than at the layer, and what happens to a mask
 * when its layer moves. A mask without a placement covers the layer's own box; a placement is
 * stored once the two differ. Mask edits go through the same setTransformEdit() and
 * commitTransform() pair as layer edits, with the mask flag choosing the target, and a failed
 * distort is reported through brushError().
 */
#include "model/layers/MaskAssets.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using velmora::test::placement;

namespace {

// Every pixel gets the same value, so resampling in a warp cannot change what the tests read well
// inside the quad.
LayerMask greyMask(int w, int h, int value, bool linked = true) {
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(value);
  LayerMask mask;
  mask.asset = makeMaskAsset(image);
  mask.isLinked = linked;
  return mask;
}

// A 20 × 10 layer at the origin that carries the given mask and is active. layer() looks it up
// afresh on each call, because a commit or an undo may change what the document holds.
struct Masked {
  EditorSession session;
  QUuid id;

  explicit Masked(LayerMask mask) {
    ImageLayer layer = makePixelLayer(eightBitAsset(20, 10, Qt::white), 0, 0);
    layer.mask = std::move(mask);
    id = layer.id;
    session.setDocument(documentOf({layer}, 100, 100));
    session.layerSelection().setActiveLayerID(id);
  }
  const ImageLayer& layer() const { return *session.document()->layer(id); }
  void commit(TransformEdit edit) {
    session.transform().setTransformEdit(std::move(edit));
    session.transform().commitTransform();
  }
};

} // namespace

TEST(MaskTransformCommitTest, MaskPlacementStepsAndNoOps) {
  Masked m(greyMask(20, 10, 200, false));
  const LayerTransform layer = m.layer().transform;
  const LayerTransform moved = placement(5, 5, 20, 10, 30);
  m.commit({.layerID = m.id, .draft = moved, .mask = true});
  EXPECT_EQ(m.layer().mask->placement, moved);
  EXPECT_EQ(m.layer().transform, layer); // the layer stays
  EXPECT_EQ(m.session.history().undoName(), "Transform Layer Mask");

  // Back onto the layer's own placement: the placement is cleared in a step;
  // doing it again records nothing.
  m.commit({.layerID = m.id, .draft = layer, .mask = true});
  EXPECT_FALSE(m.layer().mask->placement);
  // Counted after the clearing step, so what follows must add nothing: first the same placement
  // once more, then one that differs in its sampling alone.
  const qsizetype steps = m.session.history().past().size();
  m.commit({.layerID = m.id, .draft = layer, .mask = true});
  LayerTransform resampled = layer;
  resampled.sampling = LayerSampling::nearest;
  m.commit({.layerID = m.id, .draft = resampled, .mask = true});
  EXPECT_EQ(m.session.history().past().size(), steps);
  // One undo brings back the earlier placement, which it could not do if a no-op had recorded a
  // step of its own.
  m.session.undoRedo().undo();
  EXPECT_EQ(m.layer().mask->placement, moved);
}

TEST(MaskTransformCommitTest, DistortKeepsTheBorderValueOutsideTheQuad) {
  struct Case {
    const char* name;
    int value;
    int outside;
  };
  const Case cases[] = {{"revealing border", 255, 255}, {"hiding border", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Masked m(greyMask(20, 10, c.value, false));
    // The bottom edge shrinks to x from 5 to 15 while the bounding box stays 20 × 10, so the mask
    // keeps its size and needs no placement.
    const std::array<QPointF, 4> quad{QPointF(0, 0), QPointF(20, 0), QPointF(15, 10),
                                      QPointF(5, 10)};
    m.commit({.layerID = m.id, .draft = m.layer().transform, .corners = quad, .mask = true});
    EXPECT_EQ(m.session.history().undoName(), "Distort Layer Mask");
    const QImage& image = m.layer().mask->asset.image.image();
    ASSERT_EQ(image.size(), QSize(20, 10));
    // At the middle of row 9 the left edge is at x = 4.75, so column 0 is outside. The 255 case
    // would catch a black fill there, the 0 case a white one.
    EXPECT_EQ(image.constScanLine(9)[0], c.outside); // beyond the slanted edge
    EXPECT_EQ(image.constScanLine(5)[10], c.value);  // inside
    EXPECT_FALSE(m.layer().mask->placement);         // the box is the layer's own
  }
}

TEST(MaskTransformCommitTest, FailedDistortReportsAndKeepsTheMask) {
  Masked m(greyMask(20, 10, 128, false));
  const LayerMask before = *m.layer().mask;
  // A quad 40000 pixels wide is refused; the old mask must stay as it was, and no step is added.
  const std::array<QPointF, 4> wide{QPointF(0, 0), QPointF(40000, 0), QPointF(40000, 10),
                                    QPointF(0, 10)};
  m.commit({.layerID = m.id, .draft = m.layer().transform, .corners = wide, .mask = true});
  EXPECT_EQ(*m.layer().mask, before);
  EXPECT_TRUE(m.session.paint().brushError());
  EXPECT_TRUE(m.session.history().past().isEmpty());
}

TEST(MaskTransformCommitTest, DisplayedMaskPlacementFollowsOrStays) {
  const LayerTransform offset = placement(3, 4, 20, 10);
  struct Case {
    const char* name;
    bool linked;
    std::optional<LayerTransform> stored;
    // What is shown during the drag and also stored by the commit; empty means that the mask goes
    // on using the layer's box.
    std::optional<LayerTransform> whileMoved; // layer dragged to (10, 0)
  };
  const Case cases[] = {
      {"linked without placement rides along", true, std::nullopt, std::nullopt},
      {"unlinked without placement stays", false, std::nullopt, placement(0, 0, 20, 10)},
      {"linked with placement moves along", true, offset, placement(13, 4, 20, 10)},
      {"unlinked with placement stays", false, offset, offset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerMask mask = greyMask(20, 10, 255, c.linked);
    mask.placement = c.stored;
    Masked m(mask);
    // With no edit open, the stored placement is shown as it is.
    EXPECT_EQ(m.session.transform().displayedMaskPlacement(m.layer()), c.stored);
    m.session.transform().setTransformEdit(
        TransformEdit{.layerID = m.id, .draft = placement(10, 0, 20, 10)});
    EXPECT_EQ(m.session.transform().displayedMaskPlacement(m.layer()), c.whileMoved);
    m.session.transform().commitTransform();
    EXPECT_EQ(m.layer().mask->placement, c.whileMoved);
  }
}

TEST(MaskTransformCommitTest, DistortPreviewIsReusedUntilAnInputChanges) {
  Masked m(greyMask(20, 10, 255, false));
  const std::array<QPointF, 4> quad{QPointF(0, 0), QPointF(20, 0), QPointF(15, 10), QPointF(5, 10)};
  m.session.transform().setTransformEdit(
      TransformEdit{.layerID = m.id, .draft = m.layer().transform, .corners = quad, .mask = true});
  const std::optional<PixelImage> first = m.session.transform().maskDistortPreview(m.layer());
  ASSERT_TRUE(first);
  EXPECT_EQ(m.session.transform().maskDistortPreview(m.layer()), first);
  // New mask pixels (another image object) force a new preview.
  CanvasDocument changed = *m.session.document();
  // Size and grey value are the same as before, so equal contents are not enough for the old
  // preview to be reused.
  changed.layers.edit(0).mask = greyMask(20, 10, 255, false);
  m.session.setDocument(changed);
  const std::optional<PixelImage> second = m.session.transform().maskDistortPreview(m.layer());
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second == *first);
}
