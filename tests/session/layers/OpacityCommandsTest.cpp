/*
 * Runs the opacity and blend-mode commands on small layer sessions and checks the layer values
 * together with the undo history. A slider drag is begin, any number of set calls, then end; the
 * history stays empty until the end, when the whole drag becomes one step. The later tests cover
 * what disturbs that path: another command arriving mid-drag, several selected layers, folders,
 * and an open transform. The hover preview is separate state that changes what is displayed but
 * neither the layer nor the history.
 */
#include "session/LayerSessionFixture.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/selection/SelectionController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/SelectionPaths.h"

#include <functional>
#include <limits>

using namespace velmora;
using namespace velmora::test;

// The tests count on these layers starting at opacity 1, in normal blend mode and at the top
// level, so a changed value or a parent on B must come from the command under test.
static LayerList twoLayersAndAFolder() {
  return {pixelLayer("A"), pixelLayer("B"), folderLayer("F")};
}

TEST(OpacityCommandsTest, ADragIsOneStep) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  for (double v = 1; v >= 0.4; v -= 0.05)
    s.session.opacityBlend().setActiveLayerOpacity(v);
  // Repeated subtraction of 0.05 gathers rounding error, so the loop need not end on exactly 0.4;
  // this call fixes the final value compared below.
  s.session.opacityBlend().setActiveLayerOpacity(0.4);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.opacityBlend().endOpacityEdit();
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_DOUBLE_EQ(s.layer("A").opacity, 0.4);
  s.undo();
  EXPECT_EQ(s.layer("A").opacity, 1);

  // Away and back records nothing.
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().setActiveLayerOpacity(0.2);
  s.session.opacityBlend().setActiveLayerOpacity(1);
  s.session.opacityBlend().endOpacityEdit();
  // The undo above already emptied the past, so an entry here could only come from this second
  // drag, which starts and ends at 1.
  EXPECT_TRUE(s.session.history().past().isEmpty());
}

// A drag belongs to the layer that was active when it began, not to the one active when a value
// arrives.
TEST(OpacityCommandsTest, DragStaysOnItsLayer) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().beginOpacityEdit(); // already open: ignored
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  // With B active, the next value still goes to A: A moves from 0.5 to 0.3, B stays at 1, and both
  // values share one step.
  s.session.layerSelection().setActiveLayerID(idOf("B"));
  s.session.opacityBlend().setActiveLayerOpacity(0.3);
  s.session.opacityBlend().endOpacityEdit();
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
    // Starting at 0.7 tells an ignored value from a clamped one: infinity clamped would give 1,
    // whereas ignoring it leaves 0.7.
    a.opacity = 0.7;
    LayerSession s({a});
    s.select({"A"});
    s.session.opacityBlend().setActiveLayerOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
    // The setter for the whole selection has to follow the same rule, starting from the value the
    // first call left.
    s.session.opacityBlend().setSelectedLayersOpacity(c.value);
    EXPECT_EQ(s.layer("A").opacity, c.stored);
  }
}

TEST(OpacityCommandsTest, AnotherCommandClosesTheDragFirst) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.opacityBlend().beginOpacityEdit();
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  // The names run from oldest to newest. No endOpacityEdit is called, so setBlendMode itself has
  // to commit the drag before recording its own step.
  EXPECT_EQ(s.undoNames(), "Layer Opacity, Layer Blend Mode");
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  EXPECT_EQ(s.session.history().depth(), 0);
}

TEST(OpacityCommandsTest, ClippingSelectionAndStackCommandsCloseTheDragFirst) {
  struct Case {
    // Doubles as the expected name of the command's undo step, so it must match that text exactly.
    const char* name;
    std::function<void(LayerSession&)> run;
    // Read after the command and again after one undo; it must turn from true to false.
    std::function<bool(const LayerSession&)> applied;
  };
  const auto clipped = [](const LayerSession& s) { return s.layer("B").maskSourceID.has_value(); };
  const auto selected = [](const LayerSession& s) {
    return s.session.document()->selection.has_value();
  };
  const Case cases[] = {
      {"Create Clipping Mask", [](LayerSession& s) { s.session.masks().toggleClipping(idOf("B")); },
       clipped},
      {"Create Clipping Mask", [](LayerSession& s) { s.session.masks().setClipping(); }, clipped},
      {"Create Clipping Mask",
       [](LayerSession& s) { s.session.masks().setMaskSource(idOf("A"), idOf("B")); }, clipped},
      {"Rectangle Selection",
       [](LayerSession& s) {
         // This command takes its step name as an argument, so the text is the same as the case
         // name.
         s.session.selection().combineSelection(polygonPath({rectLoop(0, 0, 5, 5)}),
                                                SelectionMode::replace, "Rectangle Selection");
       },
       selected},
      {"Group Layers", [](LayerSession& s) { s.session.layerStack().groupLayers(); },
       [](const LayerSession& s) { return s.layer("B").parentID.has_value(); }},
      {"Move Layer",
       [](LayerSession& s) { s.session.layerStack().moveLayer(idOf("B"), idOf("F"), {}, true); },
       [](const LayerSession& s) { return s.layer("B").parentID.has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(twoLayersAndAFolder());
    // B is both the dragged layer and the one the clipping, grouping and moving cases act on, so
    // opacity and command result can be checked on the same layer after each undo.
    s.select({"B"});
    s.session.opacityBlend().beginOpacityEdit();
    s.session.opacityBlend().setActiveLayerOpacity(0.5);
    c.run(s);
    EXPECT_EQ(s.undoNames(), std::string("Layer Opacity, ") + c.name);
    EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
    EXPECT_EQ(s.session.history().depth(), 0);
    EXPECT_TRUE(c.applied(s));
    // The first undo takes back only the command, so B keeps the dragged 0.5; the second takes
    // back the drag and returns it to 1. A merged step would lose both at once.
    s.undo();
    EXPECT_FALSE(c.applied(s));
    EXPECT_EQ(s.layer("B").opacity, 0.5);
    s.undo();
    EXPECT_EQ(s.layer("B").opacity, 1);
  }
}

TEST(OpacityCommandsTest, ReleasingAClippingMaskClosesTheDragFirst) {
  // The same setClipping call that creates a mask for an unclipped B releases it here, because B
  // starts out clipped to A.
  for (const bool wholeSelection : {false, true}) {
    SCOPED_TRACE(wholeSelection ? "setClipping" : "releaseClippingMask");
    LayerSession s({pixelLayer("A"), clippedTo(pixelLayer("B"), "A")});
    s.select({"B"});
    s.session.opacityBlend().beginOpacityEdit();
    s.session.opacityBlend().setActiveLayerOpacity(0.5);
    if (wholeSelection)
      s.session.masks().setClipping();
    else
      s.session.masks().releaseClippingMask(idOf("B"));
    EXPECT_EQ(s.undoNames(), "Layer Opacity, Release Clipping Mask");
    EXPECT_FALSE(s.layer("B").maskSourceID);
    s.undo();
    EXPECT_EQ(s.layer("B").maskSourceID, idOf("A"));
    EXPECT_EQ(s.layer("B").opacity, 0.5);
    s.undo();
    EXPECT_EQ(s.layer("B").opacity, 1);
  }
}

// The commands for a single active layer do nothing while two layers are selected, even though one
// of them could be active; only setSelectedLayersOpacity reaches both.
TEST(OpacityCommandsTest, SeveralSelectedLayers) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A", "B"});
  EXPECT_FALSE(s.session.opacityBlend().canEditOpacity());
  EXPECT_FALSE(s.session.opacityBlend().canEditBlendMode());
  s.session.opacityBlend().beginOpacityEdit();
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.opacityBlend().setBlendMode(LayerBlendMode::screen);
  // Naming A explicitly does not help: the preview is refused as well.
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_TRUE(s.session.history().past().isEmpty());

  s.session.opacityBlend().setSelectedLayersOpacity(0.25);
  // Two layers change but one step is recorded, and the unselected F keeps its 1.
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
  EXPECT_EQ(s.layer("A").opacity, 0.25);
  EXPECT_EQ(s.layer("B").opacity, 0.25);
  EXPECT_EQ(s.layer("F").opacity, 1);

  // Every selected layer already has it: nothing recorded.
  s.session.opacityBlend().setSelectedLayersOpacity(0.25);
  EXPECT_EQ(s.session.history().past().size(), 1);
}

// A folder takes an opacity but no blend mode, whether set, stepped or previewed.
TEST(OpacityCommandsTest, Folders) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"F"});
  EXPECT_TRUE(s.session.opacityBlend().canEditOpacity());
  EXPECT_FALSE(s.session.opacityBlend().canEditBlendMode());
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  s.session.opacityBlend().stepBlendMode(true);
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("F"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_EQ(s.layer("F").blendMode, LayerBlendMode::normal);
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  EXPECT_EQ(s.layer("F").opacity, 0.5);
  // A single name also shows that the refused blend-mode calls above recorded nothing.
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
}

TEST(OpacityCommandsTest, BlendModeSteps) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  // A already has this mode, so no step is recorded.
  s.session.opacityBlend().setBlendMode(LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  // Stepping wraps around: backwards from normal reaches luminosity, and forwards from there
  // returns to normal and then goes on to darken.
  s.session.opacityBlend().stepBlendMode(false);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::luminosity);
  s.session.opacityBlend().stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  s.session.opacityBlend().stepBlendMode(true);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::darken);
  // Each step call records its own entry; successive ones are not merged.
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

  // B is not the active layer, so its preview is refused, and the one shown on A is withdrawn too.
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("B"));
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.opacityBlend().previewBlendMode(std::nullopt, idOf("A"));
  EXPECT_EQ(s.session.opacityBlend().displayedBlendMode(s.layer("A")), LayerBlendMode::normal);
  // One refresh for each preview call so far: multiply on A, the refused call for B that clears
  // A's preview, screen on A, and the withdrawal by nullopt.
  EXPECT_EQ(refreshes, 4);
  EXPECT_TRUE(s.session.history().past().isEmpty());

  // Choosing a mode withdraws the preview.
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::screen, idOf("A"));
  s.session.opacityBlend().setBlendMode(LayerBlendMode::overlay);
  EXPECT_FALSE(s.session.opacityBlend().blendPreview());
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::overlay);
}

// While a transform is open, both opacity setters and the blend mode setter leave the layer and
// the history as they were.
TEST(OpacityCommandsTest, RefusedWhileATransformIsOpen) {
  LayerSession s(twoLayersAndAFolder());
  s.select({"A"});
  s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.opacityBlend().setSelectedLayersOpacity(0.5);
  s.session.opacityBlend().setBlendMode(LayerBlendMode::multiply);
  EXPECT_EQ(s.layer("A").opacity, 1);
  EXPECT_EQ(s.layer("A").blendMode, LayerBlendMode::normal);
  EXPECT_TRUE(s.session.history().past().isEmpty());
}
