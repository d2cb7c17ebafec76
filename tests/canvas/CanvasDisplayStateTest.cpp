/*
 * Takes snapshots of what the canvas shows from an EditorSession and compares them, to settle when
 * the canvas has to be drawn again and how much of it. Equality tells whether anything differs,
 * hasSamePicture whether the drawn pixels do, and changedRegion(before) which document rectangle
 * does. An empty optional from changedRegion means the change can't be bounded and the whole
 * picture is due. The tests take a state, alter the session and take another, so a state has to
 * keep its values when the session moves on.
 */
#include "canvas/CanvasDisplayState.h"

#include "CanvasFixtures.h"
#include "canvas/CanvasLayerStack.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(CanvasDisplayStateTest, FollowsWhatTheCanvasShows) {
  EditorSession session;
  const CanvasDisplayState empty = CanvasDisplayState::of(session);
  EXPECT_FALSE(empty.documentID);
  EXPECT_TRUE(empty.layers.isEmpty());

  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 20, 10);
  session.setDocument(documentOf(20, 10, {layer}));
  const CanvasDisplayState shown = CanvasDisplayState::of(session);
  ASSERT_EQ(shown.layers.size(), 1);
  // The layer is identified by its image's serial rather than by its pixels, which is what makes
  // the last step of this test count as a change.
  EXPECT_EQ(shown.layers[0].imageID, layer.asset->image.serial());
  EXPECT_EQ(shown.size, QSize(20, 10));
  EXPECT_EQ(CanvasDisplayState::of(session), shown) << "nothing changed";

  CanvasViewport zoomed = session.viewport().viewport();
  zoomed.zoom = 3;
  session.viewport().setViewport(zoomed);
  const CanvasDisplayState moved = CanvasDisplayState::of(session);
  EXPECT_NE(moved, shown);
  EXPECT_TRUE(moved.hasSamePicture(shown)) << "a zoom shows the same pixels";

  // A crop reaching outside the canvas widens what is drawn while the crop
  // tool shows it; the pixels stay the same.
  session.transform().setCropRect(QRectF(-5, 2, 30, 4));
  EXPECT_EQ(CanvasDisplayState::of(session).renderBounds, QRectF(0, 0, 20, 10));
  session.toolSettings().setTool(NavigationTool::crop);
  const CanvasDisplayState cropping = CanvasDisplayState::of(session);
  // The union of the canvas and the crop: x runs from -5 to -5 + 30 = 25, while the crop's y from
  // 2 to 6 lies inside the canvas's 0 to 10.
  EXPECT_EQ(cropping.renderBounds, QRectF(-5, 0, 30, 10));
  EXPECT_TRUE(cropping.hasSamePicture(moved));
  session.toolSettings().setTool(NavigationTool::move);
  EXPECT_EQ(CanvasDisplayState::of(session).renderBounds, QRectF(0, 0, 20, 10));

  CanvasDocument copy = *session.document();
  copy.layers.edit(0).asset = testAsset(20, 10);
  session.setDocument(copy);
  EXPECT_FALSE(CanvasDisplayState::of(session).hasSamePicture(moved))
      << "equal pixels in a new image object count as a change";
}

TEST(CanvasDisplayStateTest, ChangedRegionCoversTheChangedLayersOnly) {
  EditorSession session;
  ImageLayer a = pixelLayer("a", std::nullopt, 0, 0, 10, 10);
  ImageLayer b = pixelLayer("b", std::nullopt, 50, 40, 10, 10);
  session.setDocument(documentOf(100, 100, {a, b}));
  const CanvasDisplayState before = CanvasDisplayState::of(session);

  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> change;
    std::optional<QRectF> expected;
  } cases[] = {
      {"moved layer: old and new place",
       [](CanvasDocument& d) {
         // Layer b moves from x 50..60 to 70..80, so one rectangle from 50 to 80 takes in both the
         // place to clear and the place to draw.
         d.layers.edit(1).transform.origin = {70, 40};
       },
       QRectF(50, 40, 30, 10)},
      {"opacity", [](CanvasDocument& d) { d.layers.edit(0).opacity = 0.5; }, QRectF(0, 0, 10, 10)},
      {"hidden", [](CanvasDocument& d) { d.layers.edit(0).isVisible = false; },
       QRectF(0, 0, 10, 10)},
      {"removed", [](CanvasDocument& d) { d.layers.removeAt(1); }, QRectF(50, 40, 10, 10)},
      {"reordered", [](CanvasDocument& d) { d.layers.swapItemsAt(0, 1); }, std::nullopt},
      {"effects reach beyond the layer",
       [](CanvasDocument& d) {
         d.layers.edit(0).effects = LayerEffects();
         d.layers.edit(0).effects->shadow = ShadowEffect{.distance = 4, .blur = 2};
       },
       std::nullopt},
      // As a Photoshop import leaves every layer: effects none of which is on.
      {"effects none of which is on draw nothing: hidden",
       [](CanvasDocument& d) {
         d.layers.edit(0).effects = LayerEffects();
         d.layers.edit(0).isVisible = false;
       },
       QRectF(0, 0, 10, 10)},
      {"effects none of which is on draw nothing: a shadow switched off",
       [](CanvasDocument& d) {
         d.layers.edit(1).effects = LayerEffects();
         d.layers.edit(1).effects->shadow = ShadowEffect{.enabled = false, .distance = 4};
         d.layers.edit(1).opacity = 0.5;
       },
       QRectF(50, 40, 10, 10)},
      {"a mask source changes what it masks",
       [](CanvasDocument& d) {
         // The opacity change is on layer 0, but layer 1 is now drawn through it, so the bounds of
         // layer 0 alone would miss pixels that change elsewhere.
         d.layers.edit(1).maskSourceID = d.layers[0].id;
         d.layers.edit(0).opacity = 0.5;
       },
       std::nullopt},
      {"an adjustment layer reads everything beneath",
       [](CanvasDocument& d) {
         ImageLayer adjustment;
         adjustment.id = QUuid::createUuid();
         adjustment.adjustment = LayerAdjustment();
         d.layers.append(adjustment);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt from the same two layers for each case, so changes don't pile up while the images
    // stay the ones recorded in `before`.
    CanvasDocument changed = documentOf(100, 100, {a, b});
    // Both states have to describe one document; with the id carried over, the case's own change
    // is what sets them apart.
    changed.id = session.document()->id;
    c.change(changed);
    session.setDocument(changed);
    EXPECT_EQ(CanvasDisplayState::of(session).changedRegion(before), c.expected);
  }
}

TEST(CanvasDisplayStateTest, ChangedRegionGrowsByWhatTheAdjustmentsAboveTheChangeRead) {
  LayerAdjustment blur;
  blur.kind = AdjustmentKind::gaussianBlur;
  blur.blurRadius = 6;
  LayerAdjustment invert;
  invert.kind = AdjustmentKind::invert;
  LayerAdjustment lens;
  lens.kind = AdjustmentKind::lensEffects;
  lens.filterLayerSettings = FilterLayerSettings{};
  lens.filterLayerSettings->lens = LensEffectSettings{};
  struct Case {
    const char* name;
    LayerAdjustment adjustment;
    bool adjustmentShown;
    /// The layer changed: 0 beneath the adjustment, 2 above it.
    int changed;
    /// How far the region reaches beyond the changed layer; none: the whole picture.
    std::optional<double> reach;
  };
  // The sessions below keep the viewport they start with, so an untouched session with a document
  // of the same size gives the zoom, and from it the scale, that they composite at.
  EditorSession probe;
  probe.setDocument(documentOf(100, 100, {}));
  const double scale = compositeScaleAt(CanvasDisplayState::of(probe).viewport.zoom);
  // The margin counts composite pixels. One more is added and the sum is divided by the scale to
  // get document pixels: a margin of 18 at scale 0.5 would reach (18 + 1) / 0.5 = 38.
  const double blurReach = (adjustmentMargin(blur, scale) + 1) / scale;
  ASSERT_GT(blurReach, 6);
  const Case cases[] = {
      {"beneath a point adjustment: the layer alone", invert, true, 0, 0.0},
      {"beneath a blur: as far as the blur reads", blur, true, 0, blurReach},
      {"above a blur: the layer alone", blur, true, 2, 0.0},
      {"beneath a hidden blur: the layer alone", blur, false, 0, 0.0},
      {"beneath an adjustment reading the whole document", lens, true, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    ImageLayer a = pixelLayer("a", std::nullopt, 20, 30, 10, 10);
    ImageLayer adjusting = pixelLayer("adjusting", std::nullopt, 0, 0, 100, 100);
    // An adjustment layer has no pixels of its own; it works on what lies beneath it in the list,
    // here layer 0.
    adjusting.asset.reset();
    adjusting.adjustment = c.adjustment;
    adjusting.isVisible = c.adjustmentShown;
    ImageLayer b = pixelLayer("b", std::nullopt, 50, 40, 10, 10);
    session.setDocument(documentOf(100, 100, {a, adjusting, b}));
    const CanvasDisplayState before = CanvasDisplayState::of(session);
    CanvasDocument changed = *session.document();
    changed.layers.edit(c.changed).opacity = 0.5;
    session.setDocument(changed);
    const QRectF bounds = c.changed == 0 ? QRectF(20, 30, 10, 10) : QRectF(50, 40, 10, 10);
    // A reach of 0.0 still holds a value and gives the layer's own rectangle; an empty reach gives
    // no rectangle at all.
    const std::optional<QRectF> expected =
        c.reach ? std::optional<QRectF>(bounds.adjusted(-*c.reach, -*c.reach, *c.reach, *c.reach))
                : std::nullopt;
    EXPECT_EQ(CanvasDisplayState::of(session).changedRegion(before), expected);
  }
}
