/*
 * Tests what commitTransform() does with several kinds of open edit, and with none. Valid drafts
 * become one undo step, refused ones leave the placement alone, and unmoved lifted pixels are put
 * back. The commit can also end an undo group that another action opened earlier, such as a
 * duplication or an opacity change, so some tests check the history depth as well as the document.
 * Live shapes are drawn again at their new size within the same step.
 */
#include "render/shapes/ShapeDrawing.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using velmora::test::placement;

namespace {

// Two 10 × 10 layers with a gap of 10 pixels between them: a spans x from 0 to 10 and b from 20 to
// 30. Layer a is active.
struct Transformable {
  EditorSession session;
  QUuid a, b;

  Transformable() {
    ImageLayer first = makePixelLayer(eightBitAsset(10, 10, Qt::white), 0, 0);
    ImageLayer second = makePixelLayer(eightBitAsset(10, 10, Qt::white), 20, 0);
    a = first.id;
    b = second.id;
    session.setDocument(documentOf({first, second}, 100, 100));
    session.layerSelection().setActiveLayerID(a);
  }

  // The reference points into the current document, so tests that compare across a commit or an
  // undo copy the value first.
  const LayerTransform& transform(const QUuid& id) const {
    return session.document()->layer(id)->transform;
  }
};

} // namespace

TEST(TransformCommitTest, NoOpenTransformEndsPreviewsOnly) {
  Transformable t;
  EditorSession& session = t.session;
  session.opacityBlend().setBlendPreview(std::pair(t.a, LayerBlendMode::multiply));
  // One guide in each direction, so that both lists are seen to be emptied.
  session.transform().snapGuides = {{4}, {8}};
  // The group is opened and the opacity changed, but nothing here ends the group; the commit has
  // to, which leaves the change as a finished step.
  session.beginEdit("Layer Opacity");
  session.opacityBlend().setOpacityEditLayerID(t.a);
  session.modifyDocument([](CanvasDocument& d) { d.layers.edit(0).opacity = 0.5; });

  session.transform().commitTransform();
  EXPECT_FALSE(session.opacityBlend().blendPreview());
  EXPECT_TRUE(session.transform().snapGuides.xs.isEmpty());
  EXPECT_TRUE(session.transform().snapGuides.ys.isEmpty());
  EXPECT_FALSE(session.opacityBlend().opacityEditLayerID());
  EXPECT_EQ(session.history().depth(), 0);
  EXPECT_EQ(session.history().undoName(), "Layer Opacity");
}

TEST(TransformCommitTest, SingleLayerIsOneStep) {
  Transformable t;
  EditorSession& session = t.session;
  const LayerTransform before = t.transform(t.a);
  const LayerTransform moved = placement(10, 5, 10, 10);
  session.transform().setTransformEdit(TransformEdit{.layerID = t.a, .draft = moved});
  session.transform().commitTransform();
  EXPECT_FALSE(session.transform().transformEdit());
  EXPECT_EQ(t.transform(t.a), moved);
  EXPECT_EQ(session.history().undoName(), "Transform Layer");
  session.undoRedo().undo();
  EXPECT_EQ(t.transform(t.a), before);
}

TEST(TransformCommitTest, GroupScalesWithItsBox) {
  Transformable t;
  EditorSession& session = t.session;
  TransformGroup group;
  // The box encloses both layers, x from 0 to 30. The draft doubles it to 60 × 20, so b goes from
  // x = 20 to 40 and its height from 10 to 20.
  group.box = placement(0, 0, 30, 10);
  // The last entry has a fresh id that belongs to no layer, and it must not stop the other two
  // from being placed.
  group.originals = {{t.a, t.transform(t.a)},
                     {t.b, t.transform(t.b)},
                     {QUuid::createUuid(), placement(0, 0, 5, 5)}};
  session.transform().setTransformEdit(
      TransformEdit{.layerID = t.a, .draft = placement(0, 0, 60, 20), .group = group});
  session.transform().commitTransform();
  EXPECT_EQ(session.history().undoName(), "Transform Layers");
  EXPECT_EQ(session.history().past().size(), 1);
  const LayerTransform a = t.transform(t.a), b = t.transform(t.b);
  EXPECT_NEAR(a.origin.x(), 0, 1e-9);
  EXPECT_NEAR(a.size.width(), 20, 1e-9);
  EXPECT_NEAR(b.origin.x(), 40, 1e-9);
  EXPECT_NEAR(b.size.height(), 20, 1e-9);
}

TEST(TransformCommitTest, InvalidDraftCommitsNothing) {
  // One draft has no width, the other an origin two million pixels away; either is refused and
  // leaves no step.
  for (const LayerTransform& draft : {placement(0, 0, 0, 10), placement(2e6, 0, 10, 10)}) {
    Transformable t;
    const LayerTransform before = t.transform(t.a);
    t.session.transform().setTransformEdit(TransformEdit{.layerID = t.a, .draft = draft});
    t.session.transform().commitTransform();
    EXPECT_FALSE(t.session.transform().transformEdit());
    EXPECT_EQ(t.transform(t.a), before);
    EXPECT_TRUE(t.session.history().past().isEmpty());
  }
}

TEST(TransformCommitTest, UnchangedLiftedPixelsGoBack) {
  Transformable t;
  EditorSession& session = t.session;
  // Taken before the group opens, since the commit has to restore the document without the added
  // layer.
  const CanvasDocument before = *session.document();
  session.beginEdit("Transform Selection");
  session.modifyDocument(
      [](CanvasDocument& d) { d.layers.append(makeBlankLayer("Lifted", 4, 4)); });
  session.layerSelection().setActiveLayerID(session.document()->layers.last().id);
  // The source is a, but the layer to activate afterwards is b. Keeping them apart shows that the
  // commit takes the active layer from this record and does not simply fall back to the source.
  FloatingTransform floating{t.a, before, t.b, placement(1, 1, 4, 4), QSizeF(4, 4)};
  session.transform().setTransformEdit(
      TransformEdit{.layerID = t.a, .draft = floating.original, .floating = floating});

  session.transform().commitTransform();
  EXPECT_EQ(session.document(), before);
  EXPECT_EQ(session.layerSelection().activeLayerID(), t.b);
  // The group opened above must be closed even though it leaves no step behind.
  EXPECT_EQ(session.history().depth(), 0);
  EXPECT_TRUE(session.history().past().isEmpty());
}

TEST(TransformCommitTest, OptionDragGroupClosesWithTheTransform) {
  // The duplication left its group open; the transform's own step joins it,
  // and an invalid draft still closes it.
  struct Case {
    const char* name;
    LayerTransform draft;
    // Where the copy ends up: at the draft's x = 10 when the draft is valid, or still at 0, on top
    // of its original, when it is refused.
    double copyX;
  } cases[] = {{"moved", placement(10, 5, 10, 10), 10}, {"invalid", placement(0, 0, 0, 10), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Transformable t;
    EditorSession& session = t.session;
    session.beginEdit("Duplicate Layer");
    ImageLayer copy = session.document()->layers[0];
    // The copy needs an id of its own, as layers are looked up by id and the original stays in the
    // document.
    copy.id = QUuid::createUuid();
    session.modifyDocument([&](CanvasDocument& d) { d.layers.append(copy); });
    session.layerSelection().setActiveLayerID(copy.id);
    session.transform().transformDuplicate =
        TransformController::TransformDuplicate{{copy.id}, {t.a}, t.a};
    session.transform().setTransformEdit(TransformEdit{.layerID = copy.id, .draft = c.draft});

    session.transform().commitTransform();
    EXPECT_FALSE(session.transform().transformDuplicate);
    EXPECT_EQ(session.history().depth(), 0);
    EXPECT_EQ(session.history().past().size(), 1);
    // The step bears the name given when the outer group was opened, not that of the transform.
    // With the refused draft it still holds the duplication.
    EXPECT_EQ(session.history().undoName(), "Duplicate Layer");
    EXPECT_EQ(t.transform(copy.id).origin.x(), c.copyX);
  }
}

namespace {

/// A live shape layer of `kind`, w × h pixels at (x, 0), radius 8.
ImageLayer liveShape(ShapeKind kind, double x, int w, int h) {
  LayerShapeStyle style;
  style.kind = kind;
  style.red = 1;
  // The same radius goes into the style and into the outline drawn below, so that the picture
  // agrees with the style; a line gets none.
  style.cornerRadius = kind == ShapeKind::rectangle ? 8 : 0;
  const PixelImage image =
      renderShapeBitmap(w, h, 1, 0, 0, ShapeOutline{kind, style.cornerRadius, false});
  ImageLayer layer = makePixelLayer(ImportedImage{image, image, QStringLiteral("Shape")}, x, 0);
  // The shape keeps the very picture that the asset shows. This match tells an untouched shape
  // from one that was painted over later.
  layer.shape = LayerShape{style, image};
  return layer;
}

} // namespace

TEST(TransformCommitTest, ShapeLayersAreDrawnAgainInTheSameStep) {
  ImageLayer rectangle = liveShape(ShapeKind::rectangle, 0, 100, 50);
  ImageLayer line = liveShape(ShapeKind::line, 100, 40, 4);
  ImageLayer painted = liveShape(ShapeKind::rectangle, 140, 100, 50);
  // Replacing the asset alone leaves shape->image at the drawn shape. The two no longer match, so
  // the commit must keep these pixels and not draw the shape over them.
  painted.asset = eightBitAsset(100, 50, Qt::white);
  EditorSession session;
  session.setDocument(documentOf({rectangle, line, painted}, 400, 200));
  session.layerSelection().setActiveLayerID(rectangle.id);

  // The three scaled twice over as one box.
  TransformGroup group;
  // The layers lie side by side, from 0 to 100, 100 to 140 and 140 to 240, so the box is 240 wide
  // and 50 high. Doubling it makes the rectangle 200 × 100.
  group.box = placement(0, 0, 240, 50);
  for (const ImageLayer& layer : {rectangle, line, painted})
    group.originals.insert(layer.id, layer.transform);
  session.transform().setTransformEdit(
      TransformEdit{.layerID = rectangle.id, .draft = placement(0, 0, 480, 100), .group = group});
  session.transform().commitTransform();
  EXPECT_EQ(session.history().undoName(), "Transform Layers");

  const CanvasDocument& after = *session.document();
  const ImageLayer& redrawn = *after.layer(rectangle.id);
  ASSERT_TRUE(redrawn.shape);
  EXPECT_EQ(redrawn.asset->image.width(), 200);
  EXPECT_EQ(redrawn.asset->image.height(), 100);
  // The stored picture has to be renewed together with the asset, or the redrawn shape would look
  // like a painted one from then on.
  EXPECT_EQ(redrawn.shape->image, redrawn.asset->image);
  // Drawn directly at the new size with radius 8; stretching the old picture would have doubled
  // the radius to 16.
  const PixelImage want =
      renderShapeBitmap(200, 100, 1, 0, 0, ShapeOutline{ShapeKind::rectangle, 8, false});
  EXPECT_EQ(redrawn.asset->image.image(), want.image()) << "the same radius, not stretched";
  const ImageLayer& flat = *after.layer(line.id);
  EXPECT_FALSE(flat.shape) << "a line keeps its stretched pixels as a plain layer";
  // The line's image is unchanged, so its new size lies in the transform alone.
  EXPECT_EQ(flat.asset->image, line.asset->image);
  EXPECT_EQ(after.layer(painted.id)->asset->image, painted.asset->image);

  // One undo must bring back the picture, the placement and the dropped line shape together, as
  // they all changed in one step.
  session.undoRedo().undo();
  const CanvasDocument& undone = *session.document();
  EXPECT_EQ(undone.layer(rectangle.id)->asset->image, rectangle.asset->image);
  EXPECT_EQ(undone.layer(rectangle.id)->transform, rectangle.transform);
  EXPECT_TRUE(undone.layer(line.id)->shape);
}
