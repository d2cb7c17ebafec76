#include "LayerSessionFixture.h"

#include <limits>

using namespace velmora;
using namespace velmora::test;

static QList<ImageLayer> twoLayersAndAFolder() {
  return {pixelLayer("A"), pixelLayer("B"), folderLayer("F")};
}

TEST(OpacityCommandsTest, ADragIsOneStep) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.beginOpacityEdit();
  for (double v = 1; v >= 0.4; v -= 0.05)
    s.session.setActiveLayerOpacity(v);
  s.session.setActiveLayerOpacity(0.4);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.endOpacityEdit();
  EXPECT_FALSE(s.session.opacityEditLayerID());
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_DOUBLE_EQ(s.layer("A").opacity, 0.4);
  s.undo();
  EXPECT_EQ(s.layer("A").opacity, 1);

  // Away and back records nothing.
  s.session.beginOpacityEdit();
  s.session.setActiveLayerOpacity(0.2);
  s.session.setActiveLayerOpacity(1);
  s.session.endOpacityEdit();
  EXPECT_TRUE(s.session.history().past().isEmpty());
}

TEST(OpacityCommandsTest, DragStaysOnItsLayer) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.beginOpacityEdit();
  s.session.beginOpacityEdit(); // already open: ignored
  s.session.setActiveLayerOpacity(0.5);
  s.session.setActiveLayerID(idOf("B"));
  s.session.setActiveLayerOpacity(0.3);
  s.session.endOpacityEdit();
  EXPECT_EQ(s.layer("A").opacity, 0.3);
  EXPECT_EQ(s.layer("B").opacity, 1);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(OpacityCommandsTest, ValuesAreClampedAndNonFiniteIgnored) {
  struct Case {
    const char* name;
    double value;
    double stored;
  } cases[] = {
      {"above 1", 1.5, 1},
      {"below 0", -0.2, 0},
      {"infinite", std::numeric_limits<double>::infinity(), 0.7},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer a = pixelLayer("A");
    a.opacity = 0.7;
    LayerSession s({a});
    s.select({"A"});
    s.session.setActiveLayerOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
    s.session.setSelectedLayersOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
  }
}

TEST(OpacityCommandsTest, AnotherCommandClosesTheDragFirst) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.beginOpacityEdit();
  s.session.setActiveLayerOpacity(0.5);
  s.session.setBlendMode(LayerBlendMode::multiply);
  EXPECT_EQ(s.undoNames(), "Layer Opacity, Layer Blend Mode");
  EXPECT_FALSE(s.session.opacityEditLayerID());
  EXPECT_EQ(s.session.history().depth(), 0);
}

TEST(OpacityCommandsTest, SeveralSelectedLayers) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A", "B"});
  EXPECT_FALSE(s.session.canEditOpacity());
  EXPECT_FALSE(s.session.canEditBlendMode());
  s.session.beginOpacityEdit();
  EXPECT_FALSE(s.session.opacityEditLayerID());
  s.session.setActiveLayerOpacity(0.5);
  s.session.setBlendMode(LayerBlendMode::screen);
  s.session.previewBlendMode(LayerBlendMode::screen, idOf("A"));
  EXPECT_FALSE(s.session.blendPreview());
  EXPECT_TRUE(s.session.history().past().isEmpty());

  s.session.setSelectedLayersOpacity(0.25);
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_EQ(s.layer("A").opacity, 0.25);
  EXPECT_EQ(s.layer("B").opacity, 0.25);
  EXPECT_EQ(s.layer("F").opacity, 1);

  // Every selected layer already has it: nothing recorded.
  s.session.setSelectedLayersOpacity(0.25);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(OpacityCommandsTest, Folders) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"F"});
  EXPECT_TRUE(s.session.canEditOpacity());
  EXPECT_FALSE(s.session.canEditBlendMode());
  s.session.setBlendMode(LayerBlendMode::multiply);
  s.session.stepBlendMode(true);
  s.session.previewBlendMode(LayerBlendMode::multiply, idOf("F"));
  EXPECT_FALSE(s.session.blendPreview());
  EXPECT_EQ(s.layer("F").blendMode, LayerBlendMode::normal);
  s.session.setActiveLayerOpacity(0.5);
  EXPECT_EQ(s.layer("F").opacity, 0.5);
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
}

TEST(OpacityCommandsTest, BlendModeSteps) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.setBlendMode(LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.stepBlendMode(false);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::luminosity);
  s.session.stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  s.session.stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::darken);
  EXPECT_EQ(s.undoNames(), "Layer Blend Mode, Layer Blend Mode, Layer Blend Mode");
}

TEST(OpacityCommandsTest, HoverPreviewDrawsWithoutEditing) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  int refreshes = 0;
  s.session.refreshCanvasPreview = [&] { ++refreshes; };
  s.session.previewBlendMode(LayerBlendMode::multiply, idOf("A"));
  EXPECT_EQ(s.session.displayedBlendMode(s.layer("A")), LayerBlendMode::multiply);
  EXPECT_EQ(s.session.displayedBlendMode(s.layer("B")), LayerBlendMode::normal);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);

  s.session.previewBlendMode(LayerBlendMode::multiply, idOf("B"));
  EXPECT_FALSE(s.session.blendPreview());
  s.session.previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.previewBlendMode(std::nullopt, idOf("A"));
  EXPECT_EQ(s.session.displayedBlendMode(s.layer("A")), LayerBlendMode::normal);
  EXPECT_EQ(refreshes, 4);
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // Choosing a mode withdraws the preview.
  s.session.previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.setBlendMode(LayerBlendMode::overlay);
  EXPECT_FALSE(s.session.blendPreview());
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::overlay);
}

TEST(OpacityCommandsTest, RefusedWhileATransformIsOpen) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
  s.session.setActiveLayerOpacity(0.5);
  s.session.setSelectedLayersOpacity(0.5);
  s.session.setBlendMode(LayerBlendMode::multiply);
  EXPECT_EQ(s.layer("A").opacity, 1);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
}
