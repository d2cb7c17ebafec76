/*
 * Takes an outline from its first point to a finished selection. The tests choose a tool and its
 * kind, begin a draft through the selection controller, feed it marquee updates or lasso points,
 * and then commit or cancel it. The draft is read back from the edit controller, the result from
 * the document, and the recorded steps from the undo names. The tool settings come before the
 * begin, because they decide whether a draft may start and which kind it gets.
 */
#include "model/selection/DocumentSelection.h"
#include "session/LayerSessionFixture.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The constructor selects the one layer and sets the tool, so a test can begin a draft straight
// away. A test that needs another kind or mode changes the tool settings before it begins.
struct DraftSession : LayerSession {
  explicit DraftSession(NavigationTool tool = NavigationTool::marquee)
      : LayerSession({pixelLayer("A")}, 100, 80) {
    select({"A"});
    session.toolSettings().setTool(tool);
  }

  SelectionController& selection() { return session.selection(); }
  const std::optional<LassoDraft>& draft() const { return session.selectionEdits().lassoDraft(); }
  const std::optional<DocumentSelection>& current() const { return session.document()->selection; }
};

} // namespace

TEST(SelectionDraftsTest, MarqueeSnapsToWholePixelsAndSquaresOnTheLongerSide) {
  struct Case {
    const char* name;
    QPointF start;
    QPointF end;
    bool square;
    QRectF box;
  };
  // In the first case the start rounds to (10, 21) and the end to (4, 25), which gives a box 6
  // wide and 4 high. Squared, the longer side 6 is used for the height too, still downwards from
  // 21. With no height there is no direction to follow, so the square of side 3 goes down. In the
  // last case -0.5 becomes -1 and 2.5 becomes 3, hence a width of 4.
  const Case cases[] = {
      {"drag up-left", {10.4, 20.6}, {3.5, 25.2}, false, QRectF(4, 21, 6, 4)},
      {"squared", {10.4, 20.6}, {3.5, 25.2}, true, QRectF(4, 21, 6, 6)},
      {"squared without height goes down", {10, 20}, {7, 20}, true, QRectF(7, 20, 3, 3)},
      {"halves round away from zero", {-0.5, 0.5}, {2.5, 2.5}, false, QRectF(-1, 1, 4, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DraftSession s;
    s.selection().beginLassoDraft(SelectionMode::add, c.start);
    ASSERT_TRUE(s.draft());
    // The anchor is the rounded start, so later updates measure from a whole pixel.
    EXPECT_EQ(s.draft()->anchor, QPointF(std::round(c.start.x()), std::round(c.start.y())));
    s.selection().updateMarqueeDraft(c.square, c.end);
    ASSERT_TRUE(s.draft());
    // List equality depends on order: the corners must run from the top left by way of the top
    // right, even when the drag went up or left.
    const QList<QPointF> corners{c.box.topLeft(), c.box.topRight(), c.box.bottomRight(),
                                 c.box.bottomLeft()};
    EXPECT_EQ(s.draft()->points, corners);
    EXPECT_EQ(s.draft()->mode, SelectionMode::add);
    EXPECT_EQ(s.draft()->kind, LassoKind::rectangle);
  }
}

TEST(SelectionDraftsTest, CommitCombinesUnderTheKindsNameOrDeselectsAClick) {
  // Each case starts from the same 10 × 10 selection and draws one outline over it.
  struct Case {
    const char* name;
    NavigationTool tool;
    LassoKind kind;
    QList<QPointF> points; // the first begins the draft
    SelectionMode mode;
    // The undo names joined from the oldest on, beginning with the step that made the starting
    // selection.
    const char* steps;
    std::optional<double> area; // none: no selection afterwards
  };
  // The areas follow from the starting 100: the subtracted polygon takes away 5 × 10 and leaves
  // 50, and the lasso is a triangle of 20 × 10 / 2 = 100. A click in add mode keeps the 100 and
  // records no step. The slanted line has three points and a box with width and height but
  // encloses nothing, so it commits as a lasso and leaves a selection of area 0, where the
  // horizontal line deselects.
  const Case cases[] = {
      {"rectangle",
       NavigationTool::marquee,
       LassoKind::rectangle,
       {{10, 10}, {30, 20}},
       SelectionMode::replace,
       "Select, Rectangular Marquee",
       200},
      {"click deselects",
       NavigationTool::marquee,
       LassoKind::rectangle,
       {{10, 10}},
       SelectionMode::replace,
       "Select, Deselect",
       std::nullopt},
      {"click adds nothing",
       NavigationTool::marquee,
       LassoKind::rectangle,
       {{10, 10}},
       SelectionMode::add,
       "Select",
       100},
      {"ellipse of one point deselects",
       NavigationTool::marquee,
       LassoKind::ellipse,
       {{10, 10}},
       SelectionMode::replace,
       "Select, Deselect",
       std::nullopt},
      {"lasso",
       NavigationTool::lasso,
       LassoKind::freehand,
       {{50, 50}, {70, 50}, {70, 60}},
       SelectionMode::replace,
       "Select, Lasso",
       100},
      {"polygon subtracts",
       NavigationTool::lasso,
       LassoKind::polygonal,
       {{0, 0}, {5, 0}, {5, 10}, {0, 10}},
       SelectionMode::subtract,
       "Select, Polygonal Lasso",
       50},
      {"two points deselect",
       NavigationTool::lasso,
       LassoKind::freehand,
       {{50, 50}, {60, 60}},
       SelectionMode::replace,
       "Select, Deselect",
       std::nullopt},
      {"a horizontal line deselects",
       NavigationTool::lasso,
       LassoKind::freehand,
       {{50, 50}, {60, 50}, {70, 50}},
       SelectionMode::replace,
       "Select, Deselect",
       std::nullopt},
      {"a slanted line leaves an empty selection",
       NavigationTool::lasso,
       LassoKind::freehand,
       {{50, 50}, {60, 60}, {70, 70}},
       SelectionMode::replace,
       "Select, Lasso",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DraftSession s(c.tool);
    // Both kinds are set whatever the tool is. A kind that belongs to the other tool falls back to
    // freehand or rectangle here, so an ellipse case leaves the lasso at freehand.
    s.session.toolSettings().setLassoKind(c.kind == LassoKind::polygonal ? LassoKind::polygonal
                                                                         : LassoKind::freehand);
    s.session.toolSettings().setMarqueeKind(c.kind == LassoKind::ellipse ? LassoKind::ellipse
                                                                         : LassoKind::rectangle);
    // Gives add and subtract something to work on, and makes a deselect visible.
    s.selection().commitSelection(DocumentSelection{rectPath(0, 0, 10, 10), true, 0}, "Select");
    s.selection().beginLassoDraft(c.mode, c.points.front());
    // Starts at 1 because the first point already began the draft. A case with one point skips the
    // loop and so stands for a click.
    for (qsizetype i = 1; i < c.points.size(); ++i) {
      if (c.tool == NavigationTool::marquee)
        s.selection().updateMarqueeDraft(false, c.points[i]);
      else
        s.selection().addLassoPoint(c.points[i]);
    }
    s.selection().commitLassoDraft();
    EXPECT_FALSE(s.draft());
    EXPECT_EQ(s.undoNames(), c.steps);
    // Stops here on a mismatch, before the path of an absent selection is read.
    ASSERT_EQ(s.current().has_value(), c.area.has_value());
    if (c.area)
      EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), *c.area);
  }
}

TEST(SelectionDraftsTest, AnEllipseMarqueeIsTheInscribedEllipse) {
  DraftSession s;
  s.session.toolSettings().setMarqueeKind(LassoKind::ellipse);
  s.selection().beginLassoDraft(SelectionMode::replace, {10, 10});
  s.selection().updateMarqueeDraft(false, {50, 30});
  s.selection().commitLassoDraft();
  // There was no selection beforehand, so the commit is the sole step.
  EXPECT_EQ(s.undoNames(), "Elliptical Marquee");
  ASSERT_TRUE(s.current());
  // π·20·10, less what flattening the curve within half a pixel cuts off.
  EXPECT_NEAR(enclosedArea(s.current()->path), M_PI * 200, 15);
  EXPECT_TRUE(s.current()->path.contains(QPointF(30, 20)));
  // This point is inside the dragged box but outside the ellipse centred on (30, 20): (19/20)² +
  // (9/10)² is about 1.71, more than 1.
  EXPECT_FALSE(s.current()->path.contains(QPointF(11, 11)));
}

TEST(SelectionDraftsTest, LassoPointsAndTheirGuards) {
  DraftSession s(NavigationTool::lasso);
  s.selection().beginLassoDraft(SelectionMode::replace, {10, 10});
  s.selection().addLassoPoint({10.2, 10}); // nearer than 0.25
  // Exactly 0.25 from the last point kept, so it is taken. The distance is not measured from the
  // refused 10.2, which would be just 0.05 away.
  s.selection().addLassoPoint({10.25, 10});
  // A coordinate that is not a number is dropped and leaves the list as it was.
  s.selection().addLassoPoint({std::nan(""), 3});
  EXPECT_EQ(s.draft()->points, (QList<QPointF>{{10, 10}, {10.25, 10}}));
  EXPECT_FALSE(s.draft()->anchor);
  // A marquee update does nothing to a lasso.
  s.selection().updateMarqueeDraft(false, {40, 40});
  EXPECT_EQ(s.draft()->points.size(), 2);
  // Two points are left: the first removal keeps the draft with its starting point, the second
  // takes that point and ends the draft.
  s.selection().removeLastLassoPoint();
  EXPECT_TRUE(s.draft());
  s.selection().removeLastLassoPoint();
  EXPECT_FALSE(s.draft());

  s.selection().beginLassoDraft(SelectionMode::replace, {10, 10});
  s.selection().cancelLassoDraft();
  EXPECT_FALSE(s.draft());
  // A cancelled draft records no step.
  EXPECT_EQ(s.undoNames(), "");
}

TEST(SelectionDraftsTest, BeginIsRefusedWithTheWandOrDuringAnOutlineDrag) {
  {
    DraftSession s(NavigationTool::wand);
    s.selection().beginLassoDraft(SelectionMode::replace, {10, 10});
    EXPECT_FALSE(s.draft());
  }
  DraftSession s;
  s.selection().commitSelection(DocumentSelection{rectPath(0, 0, 10, 10), true, 0}, "Select");
  // The running drag is what blocks the draft here, as the marquee tool would allow one.
  ASSERT_TRUE(s.selection().beginSelectionMove());
  s.selection().beginLassoDraft(SelectionMode::replace, {10, 10});
  EXPECT_FALSE(s.draft());
  s.selection().endSelectionMove();
}

TEST(SelectionDraftsTest, ModesFromModifierKeys) {
  struct Case {
    bool shift;
    bool option;
    // The mode put into the tool settings for held keys. Without one the option bar's choice
    // stands.
    std::optional<SelectionMode> held;
    SelectionMode click;
  };
  // With both keys down, option wins over shift and the mode is subtract.
  const Case cases[] = {
      {false, false, std::nullopt, SelectionMode::subtract}, // the option bar's choice
      {true, false, SelectionMode::add, SelectionMode::add},
      {false, true, SelectionMode::subtract, SelectionMode::subtract},
      {true, true, SelectionMode::subtract, SelectionMode::subtract},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shift << c.option);
    DraftSession s;
    s.session.toolSettings().setSelectionModeChoice(SelectionMode::subtract);
    // Asked before the held mode is set, so the answer comes from the two key arguments and the
    // choice. The effective mode below takes no keys and goes by the held mode instead.
    EXPECT_EQ(s.selection().selectionModeForClick(c.shift, c.option), c.click);
    s.session.toolSettings().setHeldSelectionMode(c.held);
    EXPECT_EQ(s.selection().effectiveSelectionMode(), c.held.value_or(SelectionMode::subtract));
    // While an outline is drawn its own mode wins.
    s.selection().beginLassoDraft(SelectionMode::add, {1, 1});
    // The draft was begun with add, which beats the subtract that the choice or the option key
    // would give.
    EXPECT_EQ(s.selection().selectionModeForClick(c.shift, c.option), SelectionMode::add);
    EXPECT_EQ(s.selection().effectiveSelectionMode(), SelectionMode::add);
  }
}
