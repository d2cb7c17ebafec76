/*
 * Drives the opacity and blend mode commands of a session and checks three things after them: the
 * layers' stored values, the undo history and whether an opacity drag is still open. Each test
 * builds its own session, selects layers by name, since the selection decides which commands
 * apply, and then calls the controller as a slider or menu would. A drag runs from
 * beginOpacityEdit to endOpacityEdit, and the values set in between reach the history as one step
 * at most. A blend mode preview is kept beside the document and changes neither layers nor
 * history.
 */
#include "LayerSessionFixture.h"
#include "session/LayerSelectionController.h"
#include "session/OpacityBlendController.h"
#include "session/TransformController.h"
#include "session/UndoController.h"
#include "session/ViewportController.h"

#include <limits>

using namespace velmora;
using namespace velmora::test;

// The tests count on these layers starting at opacity 1 and blend mode normal, because they
// compare untouched layers with those values.
static QList<ImageLayer> twoLayersAndAFolder() {
  return {pixelLayer("A"), pixelLayer("B"), folderLayer("F")};
}

TEST(OpacityCommandsTest, ADragIsOneStep) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  for (double v = 1; v >= 0.4; v -= 0.05)
    s.session.opacityBlend().setActiveLayerOpacity(v);
  // Repeated subtraction of 0.05 is inexact and need not land on 0.4, so the drag's last value is
  // set outright.
  s.session.opacityBlend().setActiveLayerOpacity(0.4);
  // The layer already changes during the drag, but the step enters the past only when the drag
  // ends.
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.opacityBlend().endOpacityEdit();
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_DOUBLE_EQ(s.layer("A").opacity, 0.4);
  // This also empties the past again, which the last check of the test relies on, and puts A back
  // to 1 as the start of the second drag.
  s.undo();
  EXPECT_EQ(s.layer("A").opacity, 1);

  // Away and back records nothing.
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().setActiveLayerOpacity(0.2);
  s.session.opacityBlend().setActiveLayerOpacity(1);
  // The drag went 1, 0.2, 1. Its end equals its start, so there is no net change to record.
  s.session.opacityBlend().endOpacityEdit();
  EXPECT_TRUE(s.session.history().past().isEmpty());
}

TEST(OpacityCommandsTest, DragStaysOnItsLayer) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().beginOpacityEdit(); // already open: ignored
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  // The drag belongs to the layer that was active when it began. The 0.3 set after this switch
  // therefore still goes to A, and B keeps 1.
  s.session.layerSelection().setActiveLayerID(idOf("B"));
  s.session.opacityBlend().setActiveLayerOpacity(0.3);
  s.session.opacityBlend().endOpacityEdit();
  EXPECT_EQ(s.layer("A").opacity, 0.3);
  EXPECT_EQ(s.layer("B").opacity, 1);
  // One step covers both values, and the ignored second begin has left no nested group that would
  // need another end.
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(OpacityCommandsTest, ValuesAreClampedAndNonFiniteIgnored) {
  struct Case {
    const char* name;
    double value;
    // Opacity expected after the command. The layer starts at 0.7, so an ignored value (still 0.7)
    // can be told from a clamped one (0 or 1); infinity must not be clamped to 1.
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
    s.session.opacityBlend().setActiveLayerOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
    // The command for several layers must apply the same rule: storing 1.5 unclamped, for example,
    // would replace the 1 left by the call above.
    s.session.opacityBlend().setSelectedLayersOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
  }
}

TEST(OpacityCommandsTest, AnotherCommandClosesTheDragFirst) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  // No endOpacityEdit comes before this. The command ends the open drag itself, so the opacity
  // step is recorded first and the blend mode gets a step of its own.
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  EXPECT_EQ(s.undoNames(), "Layer Opacity, Layer Blend Mode");
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  // A depth of 0 means that no undo group is left open by the interrupted drag.
  EXPECT_EQ(s.session.history().depth(), 0);
}

TEST(OpacityCommandsTest, SeveralSelectedLayers) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A", "B"});
  EXPECT_FALSE(s.session.opacityBlend().canEditOpacity());
  EXPECT_FALSE(s.session.opacityBlend().canEditBlendMode());
  // With two layers selected the commands for a single layer are refused, so this opens no drag
  // and the three calls below change, preview and record nothing.
  s.session.opacityBlend().beginOpacityEdit();
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.opacityBlend().setBlendMode(LayerBlendMode::screen);
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // This is the command that accepts several layers. It writes A and B in one step and leaves the
  // unselected F alone.
  s.session.opacityBlend().setSelectedLayersOpacity(0.25);
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_EQ(s.layer("A").opacity, 0.25);
  EXPECT_EQ(s.layer("B").opacity, 0.25);
  EXPECT_EQ(s.layer("F").opacity, 1);

  // Every selected layer already has it: nothing recorded.
  s.session.opacityBlend().setSelectedLayersOpacity(0.25);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

TEST(OpacityCommandsTest, Folders) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"F"});
  EXPECT_TRUE(s.session.opacityBlend().canEditOpacity());
  // A folder takes an opacity but no blend mode, so setting, stepping and previewing a mode must
  // each leave it at normal.
  EXPECT_FALSE(s.session.opacityBlend().canEditBlendMode());
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  s.session.opacityBlend().stepBlendMode(true);
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("F"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_EQ(s.layer("F").blendMode, LayerBlendMode::normal);
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  EXPECT_EQ(s.layer("F").opacity, 0.5);
  // The single name also shows that the refused blend mode calls above recorded nothing.
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
}

TEST(OpacityCommandsTest, BlendModeSteps) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  // A already has this mode, so choosing it again is no change and makes no step.
  s.session.opacityBlend().setBlendMode(LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  // Stepping wraps round at the ends: back from normal gives luminosity, forward from there gives
  // normal again, and one more step forward gives darken.
  s.session.opacityBlend().stepBlendMode(false);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::luminosity);
  s.session.opacityBlend().stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  s.session.opacityBlend().stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::darken);
  EXPECT_EQ(s.undoNames(), "Layer Blend Mode, Layer Blend Mode, Layer Blend Mode");
}

TEST(OpacityCommandsTest, HoverPreviewDrawsWithoutEditing) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  int refreshes = 0;
  s.session.viewport().refreshCanvasPreview = [&] { ++refreshes; };
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("A"));
  EXPECT_EQ(s.session.opacityBlend().displayedBlendMode(s.layer("A")), LayerBlendMode::multiply);
  EXPECT_EQ(s.session.opacityBlend().displayedBlendMode(s.layer("B")), LayerBlendMode::normal);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);

  // B is not the active layer, so its preview is refused, and the earlier preview on A goes as
  // well.
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("B"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.opacityBlend().previewBlendMode(std::nullopt, idOf("A"));
  EXPECT_EQ(s.session.opacityBlend().displayedBlendMode(s.layer("A")), LayerBlendMode::normal);
  // One refresh for each of the four calls so far: multiply on A, the refused B that cleared it,
  // screen on A, and the empty mode that withdrew it.
  EXPECT_EQ(refreshes, 4);
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // Choosing a mode withdraws the preview.
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.opacityBlend().setBlendMode(LayerBlendMode::overlay);
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::overlay);
}

TEST(OpacityCommandsTest, RefusedWhileATransformIsOpen) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  // An open transform blocks all three commands below, so the layer and the history must stay as
  // they were.
  s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.opacityBlend().setSelectedLayersOpacity(0.5);
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  EXPECT_EQ(s.layer("A").opacity, 1);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
}
