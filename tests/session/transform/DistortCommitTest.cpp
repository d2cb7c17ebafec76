/*
 * Checks that committing a distort on a layer carries its cached effects preview through the same
 * warp as its pixels. The fixture seeds the preview cache, opens an edit with four free corners
 * and commits it; the tests then read the document, the undo history and the cache. The preview is
 * stored under the layer's id, which is how the tests find it again.
 */
#include "model/transform/DistortQuad.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// A 20 × 10 layer at the origin with a finished effects preview made with a
/// margin of 2 pixels.
struct Distorting {
  EditorSession session;
  QUuid id;
  PixelImage effects;

  Distorting() {
    ImageLayer layer = makePixelLayer(eightBitAsset(20, 10, Qt::white), 0, 0);
    id = layer.id;
    session.setDocument(documentOf({layer}, 100, 100));
    session.layerSelection().setActiveLayerID(id);
    // 24 × 14 is the 20 × 10 layer plus the margin on each side: 20 + 2 + 2 and 10 + 2 + 2.
    QImage shadow(24, 14, QImage::Format_RGBA8888_Premultiplied);
    shadow.fill(Qt::black);
    effects = PixelImage(shadow);
    session.effects().effectsPreviews().storeResult({effects, 2, std::nullopt}, id);
  }
  // The draft is the layer's present placement, copied out of the document, so the corners alone
  // carry the change.
  void distort(const DistortQuad& corners) {
    const LayerTransform layer = session.document()->layer(id)->transform;
    session.transform().setTransformEdit(
        TransformEdit{.layerID = id, .draft = layer, .corners = corners});
    session.transform().commitTransform();
  }
};

} // namespace

TEST(DistortCommitTest, TheEffectsPreviewIsDistortedWithThePixels) {
  Distorting d;
  const DistortQuad trapezoid{QPointF(0, 0), QPointF(20, 0), QPointF(30, 20), QPointF(-10, 20)};
  d.distort(trapezoid);
  ASSERT_FALSE(d.session.paint().brushError());
  EXPECT_EQ(d.session.history().undoName(), "Distort");
  const ImageLayer& layer = *d.session.document()->layer(d.id);
  // The new box encloses the quad: x runs from -10 to 30 and y from 0 to 20, which gives 40 × 20.
  EXPECT_EQ(layer.transform.size, QSizeF(40, 20));

  const std::optional<EffectsPreviewCache::Result> shown =
      d.session.effects().effectsPreviews().cachedResult(d.id);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->image == d.effects);
  EXPECT_EQ(shown->inset, 2);
  // The padded effects quad reaches 2 pixels (scaled by the trapezoid) past
  // the layer's quad on every side.
  ASSERT_TRUE(shown->placement);
  EXPECT_LT(shown->placement->origin.x(), -10);
  EXPECT_LT(shown->placement->origin.y(), 0);
  EXPECT_GT(shown->placement->size.width(), 40);
  EXPECT_GT(shown->placement->size.height(), 20);
  // The warp cache is emptied with the commit.
  EXPECT_TRUE(d.session.transform().distortEffectsCache.isEmpty());
}

TEST(DistortCommitTest, WithoutAnEffectsPreviewNothingIsStored) {
  Distorting d;
  // Emptied before the commit so that there is no preview to warp; the distort itself must still
  // be recorded.
  d.session.effects().effectsPreviews().prune({});
  d.distort({QPointF(0, 0), QPointF(20, 0), QPointF(30, 20), QPointF(-10, 20)});
  EXPECT_EQ(d.session.history().undoName(), "Distort");
  EXPECT_FALSE(d.session.effects().effectsPreviews().cachedResult(d.id));
}
