#include "canvas/CanvasDisplayState.h"
#include "canvas/CanvasLayerStack.h"
#include "render/shapes/ShapeDrawing.h"
#include "session/core/EditorSession.h"
#include "session/transform/TransformController.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// While a transform stretches a rounded rectangle shape layer, the canvas
// draws it from a render at the shown size, so the corners keep their
// radius; the render goes once the transform has ended.
TEST(CanvasShapePreviewTest, AStretchedRoundedRectangleIsDrawnAgainWhileTheTransformRuns) {
  LayerShapeStyle style;
  style.cornerRadius = 8;
  style.green = 1;
  const PixelImage image =
      renderShapeBitmap(40, 20, 0, 1, 0, ShapeOutline{ShapeKind::rectangle, 8, false});
  ImageLayer layer =
      makePixelLayer(ImportedImage{image, image, QStringLiteral("Rectangle 1")}, 0, 0);
  layer.shape = LayerShape{style, image};
  EditorSession session;
  session.setDocument(testDocument({layer}, 200, 100));

  session.transform().setTransformEdit(
      TransformEdit{.layerID = layer.id, .draft = placement(0, 0, 160, 80)});
  const CompositeDisplay display = compositeDisplayOf(session);
  ASSERT_TRUE(display.images.contains(layer.id));
  const std::optional<ImportedImage>& shown = display.images.value(layer.id);
  ASSERT_TRUE(shown);
  const PixelImage want =
      renderShapeBitmap(160, 80, 0, 1, 0, ShapeOutline{ShapeKind::rectangle, 8, false});
  EXPECT_EQ(shown->image.image(), want.image());
  const CanvasDisplayState state = CanvasDisplayState::of(session);
  ASSERT_EQ(state.layers.size(), 1);
  EXPECT_EQ(state.layers[0].imageID, shown->image.serial()) << "the cached render, drawn once";

  session.transform().setTransformEdit(std::nullopt);
  EXPECT_FALSE(compositeDisplayOf(session).images.contains(layer.id));
  EXPECT_TRUE(session.transform().shapeTransformPreviewCache.isEmpty());
}
