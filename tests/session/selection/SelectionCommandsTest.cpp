/*
 * Commits, drops and combines selections on a 100 × 80 canvas and checks both the resulting path
 * and the undo steps left behind. Each case starts from a fresh session, changes it through the
 * selection controller and reads the outcome back from the document and its history. The results
 * are there as soon as a call returns, so nothing here waits for the event loop. A failed
 * combination is read from the paint controller's error, and the switch that forces the failure
 * has to be turned off again afterwards.
 */
#include "model/export/ExportError.h"
#include "model/selection/DocumentSelection.h"
#include "model/selection/SelectionRegion.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

struct SelectionSession : LayerSession {
  SelectionSession() : LayerSession({pixelLayer("A")}, 100, 80) { select({"A"}); }

  SelectionController& selection() { return session.selection(); }
  const std::optional<DocumentSelection>& current() const { return session.document()->selection; }
  // Counts the steps that can be undone, for tests that care how many there are and not what they
  // are called.
  size_t steps() const { return session.history().past().size(); }
};

} // namespace

TEST(SelectionCommandsTest, CommitIsOneNamedStepAndEqualValuesRecordNothing) {
  SelectionSession s;
  // Antialiasing and a feather of 3 are set so that the comparison after the undo covers them as
  // well as the path.
  const DocumentSelection square{rectPath(1, 1, 5, 5), true, 3};
  s.selection().commitSelection(square, "Select");
  s.selection().commitSelection(square, "Select");
  EXPECT_EQ(s.undoNames(), "Select");
  EXPECT_EQ(s.current(), square);

  s.selection().deselect();
  // Nothing is selected any more, so the second call records no step.
  s.selection().deselect();
  EXPECT_EQ(s.undoNames(), "Select, Deselect");
  EXPECT_FALSE(s.current());

  s.undo();
  EXPECT_EQ(s.current(), square);
}

TEST(SelectionCommandsTest, DeselectRemovesAnEmptySelectionToo) {
  SelectionSession s;
  // The document now holds a selection whose path is empty, which is not the same as holding none.
  // Deselecting therefore still changes something and makes a step.
  s.selection().commitSelection(DocumentSelection{}, "Select");
  s.selection().deselect();
  EXPECT_EQ(s.undoNames(), "Select, Deselect");
  EXPECT_FALSE(s.current());
}

TEST(SelectionCommandsTest, CombiningByMode) {
  struct Case {
    const char* name;
    std::optional<QRectF> before;
    QRectF outline;
    SelectionMode mode;
    std::optional<double> area; // none: nothing changes
  };
  // Areas follow from the overlap: two 10 × 10 squares sharing 5 × 10 give 100 + 100 - 50 = 150
  // when added and 100 - 50 = 50 when subtracted. At (90, 70) only 10 × 10 of the 20 × 20 outline
  // lies on the canvas. An area of 0 means an empty selection stays in the document as a step,
  // while no area means the call left everything alone.
  const Case cases[] = {
      {"replace", QRectF(0, 0, 10, 10), QRectF(20, 20, 5, 5), SelectionMode::replace, 25},
      {"add", QRectF(0, 0, 10, 10), QRectF(5, 0, 10, 10), SelectionMode::add, 150},
      {"add without a selection replaces", std::nullopt, QRectF(5, 0, 10, 10), SelectionMode::add,
       100},
      {"subtract", QRectF(0, 0, 10, 10), QRectF(5, 0, 10, 10), SelectionMode::subtract, 50},
      {"subtract without a selection", std::nullopt, QRectF(5, 0, 10, 10), SelectionMode::subtract,
       std::nullopt},
      {"subtract everything", QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10), SelectionMode::subtract,
       0},
      {"clipped to the canvas", std::nullopt, QRectF(90, 70, 20, 20), SelectionMode::replace, 100},
      {"outside the canvas", QRectF(0, 0, 10, 10), QRectF(200, 0, 10, 10), SelectionMode::replace,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionSession s;
    if (c.before)
      s.selection().commitSelection(
          DocumentSelection{
              rectPath(c.before->x(), c.before->y(), c.before->width(), c.before->height()), true,
              0},
          "Select");
    // Taken after the starting selection is committed, as that adds a step of its own in the cases
    // that have one.
    const size_t stepsBefore = s.steps();
    s.selection().combineSelection(
        rectPath(c.outline.x(), c.outline.y(), c.outline.width(), c.outline.height()), c.mode,
        "Rectangle Select");
    if (!c.area) {
      EXPECT_EQ(s.steps(), stepsBefore);
      EXPECT_FALSE(s.current());
      continue;
    }
    EXPECT_EQ(s.steps(), stepsBefore + 1);
    ASSERT_TRUE(s.current());
    EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), *c.area);
    // The path must be truly empty when the area is 0, with no zero-width remains left in it.
    EXPECT_EQ(s.current()->path.isEmpty(), *c.area == 0);
  }
}

TEST(SelectionCommandsTest, AddingTouchingRectanglesLeavesOneOutline) {
  SelectionSession s;
  s.selection().combineSelection(rectPath(0, 0, 10, 10), SelectionMode::replace, "Select");
  // The squares share the edge x = 10. It has to vanish in the union, leaving a single 20 × 10
  // loop.
  s.selection().combineSelection(rectPath(10, 0, 10, 10), SelectionMode::add, "Select");
  ASSERT_TRUE(s.current());
  EXPECT_EQ(loopsOf(s.current()->path).size(), 1u);
  EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), 200);
  // The same combination again gives an equal path: no new step.
  const size_t steps = s.steps();
  s.selection().combineSelection(rectPath(10, 0, 10, 10), SelectionMode::add, "Select");
  EXPECT_EQ(s.steps(), steps);
}

TEST(SelectionCommandsTest, CombiningDropsFeatherAndTakesTheAntialiasChoice) {
  SelectionSession s;
  // Starts with a feather of 12 and antialiasing on, the opposite of what the combination should
  // end with: no feather, and the tool setting in place of the old selection's value.
  s.selection().commitSelection(DocumentSelection{rectPath(0, 0, 10, 10), true, 12}, "Feather");
  s.session.toolSettings().setSelectionAntialiased(false);
  s.selection().combineSelection(rectPath(20, 0, 10, 10), SelectionMode::add, "Select");
  ASSERT_TRUE(s.current());
  EXPECT_EQ(s.current()->feather, 0);
  EXPECT_FALSE(s.current()->antialiased);
}

TEST(SelectionCommandsTest, AFailedCombinationKeepsTheSelectionAndIsReported) {
  for (const SelectionMode mode :
       {SelectionMode::replace, SelectionMode::add, SelectionMode::subtract}) {
    SCOPED_TRACE(int(mode));
    SelectionSession s;
    const DocumentSelection square{rectPath(0, 0, 10, 10), true, 0};
    s.selection().commitSelection(square, "Select");
    // Switched on only after the starting square is committed and off again before the checks, so
    // that the forced failure stays confined to this one call. Replace fails as well, so it too
    // depends on a path operation.
    failSelectionBooleansForTesting(true);
    s.selection().combineSelection(rectPath(5, 0, 10, 10), mode, "Rectangle Select");
    failSelectionBooleansForTesting(false);
    EXPECT_EQ(s.undoNames(), "Select");
    EXPECT_EQ(s.current(), square);
    EXPECT_EQ(s.session.paint().brushError(), ExportError::render().message());
  }
}

TEST(SelectionCommandsTest, RefusedWhileATransformRunsOrTheProjectIsBusy) {
  struct Case {
    const char* name;
    void (*block)(SelectionSession&);
  };
  const Case cases[] = {
      {"free transform",
       [](SelectionSession& s) {
         // Leaves a free transform pending on the layer, which blocks selection changes in the
         // same way as a busy project.
         s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
       }},
      {"busy project", [](SelectionSession& s) { s.session.busyState().setProjectBusy(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionSession s;
    s.selection().commitSelection(DocumentSelection{rectPath(0, 0, 10, 10), true, 0}, "Select");
    // Comes after the first commit, so there is a selection that the three refused calls could
    // damage.
    c.block(s);
    s.selection().commitSelection(DocumentSelection{rectPath(0, 0, 5, 5), true, 0}, "Select");
    s.selection().deselect();
    s.selection().combineSelection(rectPath(20, 0, 10, 10), SelectionMode::replace, "Select");
    EXPECT_EQ(s.undoNames(), "Select");
    // The 5 × 5 square would give 25, and deselecting would leave no selection to measure. The
    // last rectangle has an area of 100 too, so it is the single "Select" step that rules it out.
    EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), 100);
  }
}
