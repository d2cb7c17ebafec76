/*
 * Reshapes finished selections and checks what is left of them. The tests commit a rectangle or
 * select the whole canvas, run a command that combines, feathers, resizes, inverts or moves it,
 * and read back the path, the feather, the antialias flag and the undo names. Two tests go down to
 * pixels and compare the rendered coverage with a result they work out themselves. An open amount
 * dialog and a running outline drag are states of the session: the first holds back feathering,
 * the second a further drag.
 */
#include "model/selection/DocumentSelection.h"
#include "session/LayerSessionFixture.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

using Amount = SelectionEditController::SelectionAmountOperation;

// Starts with the layer selected and no selection, so a test that needs one makes it first.
struct RefineSession : LayerSession {
  RefineSession() : LayerSession({pixelLayer("A")}, 100, 80) {
    select({"A"});
    session.toolSettings().setTool(NavigationTool::marquee);
  }

  SelectionController& selection() { return session.selection(); }
  const std::optional<DocumentSelection>& current() const { return session.document()->selection; }
  // Goes through the normal commit, so it records a step. That is why the undo names in these
  // tests begin with "Select".
  void selectRect(QRectF r, double feather = 0, bool antialiased = true) {
    selection().commitSelection(
        DocumentSelection{polygonPath({rectLoop(r.x(), r.y(), r.width(), r.height())}), antialiased,
                          feather},
        "Select");
  }
  /// The selection's coverage over the whole canvas, 0 … 255 a pixel.
  QImage coverage() const {
    // A new image has undefined pixels, hence the fill before anything is copied in.
    QImage canvas(100, 80, QImage::Format_Grayscale8);
    canvas.fill(0);
    // Needs a current selection, as it is read without a check. The clip holds coverage for its
    // own rectangle alone, so its pixel (0, 0) belongs at the rectangle's corner on the canvas.
    // Without a coverage image the canvas stays 0.
    const SelectionClip clip = current()->clip(100, 80);
    if (clip.coverage)
      for (int y = 0; y < clip.rect.height(); ++y)
        for (int x = 0; x < clip.rect.width(); ++x)
          canvas.scanLine(clip.rect.y() + y)[clip.rect.x() + x] =
              clip.coverage->constScanLine(y)[x];
    return canvas;
  }
};

} // namespace

TEST(SelectionRefineTest, CombinedCoverageFollowsThePixelRule) {
  // Hard-edged coverages: each pixel of the result is the rule applied to
  // the pixel of the selection before and that of the outline alone.
  struct Shape {
    const char* name;
    QPainterPath outline;
  };
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(20, 15, 50, 40));
  const Shape shapes[] = {{"rectangle", polygonPath({rectLoop(30, 20, 40, 30)})},
                          {"ellipse", ellipse}};
  // Nothing selected, a square that partly overlaps both shapes, and the whole canvas.
  const std::optional<QRectF> befores[] = {std::nullopt, QRectF(10, 10, 30, 30),
                                           QRectF(0, 0, 100, 80)};
  for (const Shape& shape : shapes)
    for (const std::optional<QRectF>& before : befores)
      for (const SelectionMode mode :
           {SelectionMode::replace, SelectionMode::add, SelectionMode::subtract}) {
        SCOPED_TRACE(::testing::Message() << shape.name << " mode " << int(mode) << " over "
                                          << (before ? before->width() : 0));
        RefineSession s;
        // Has to be off before combining: the rule is checked on yes or no pixels, and soft edges
        // would give values in between.
        s.session.toolSettings().setSelectionAntialiased(false);
        QImage was(100, 80, QImage::Format_Grayscale8);
        was.fill(0);
        if (before) {
          s.selectRect(*before, 0, false);
          was = s.coverage();
        }
        // A second session draws the outline with nothing before it. Its edge pixels come from the
        // same rendering as the result, so a curved edge can't cause a mismatch by being
        // rasterised differently.
        RefineSession alone;
        alone.session.toolSettings().setSelectionAntialiased(false);
        alone.selection().combineSelection(shape.outline, SelectionMode::replace, "Shape");
        const QImage outline = alone.coverage();
        s.selection().combineSelection(shape.outline, mode, "Shape");
        // Subtracting from nothing leaves no selection at all, and there would be no coverage to
        // read.
        if (mode == SelectionMode::subtract && !before) {
          EXPECT_FALSE(s.current());
          continue;
        }
        const QImage result = s.coverage();
        int wrong = 0;
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 100; ++x) {
            // Coverage above 127 counts as selected. Pixel (35, 25), for example, lies in the
            // rectangle and in the 30 × 30 square, so replace and add select it and subtract
            // doesn't.
            const bool a = was.constScanLine(y)[x] > 127;
            const bool b = outline.constScanLine(y)[x] > 127;
            const bool expected = mode == SelectionMode::replace ? b
                                  : mode == SelectionMode::add   ? (a || b)
                                                                 : (a && !b);
            // Adds 1 for a pixel that differs, so a bad result gives one failure with a count and
            // not thousands of them.
            wrong += expected != (result.constScanLine(y)[x] > 127);
          }
        EXPECT_EQ(wrong, 0);
      }
}

TEST(SelectionRefineTest, FeatherIsAGaussianOfTheHardCoverage) {
  // σ = feather / 2. Below σ 2 the blur samples the Gaussian itself; from
  // there on a cascade of three boxes of the same variance stands in for it.
  struct Case {
    int feather;
    int tolerance; // levels of 255
  };
  // The sigmas are 0.5 and 1.5, then 3 and 5, two on each side of the change of method. The boxes
  // only approximate the curve, so they get 4 levels of tolerance and the sampled blur gets 1.
  const Case cases[] = {{1, 1}, {3, 1}, {6, 4}, {10, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feather);
    RefineSession s;
    s.selectRect(QRectF(30, 20, 40, 30), 0, false);
    // Taken before the feather is applied, as the reference blur below starts from the hard
    // coverage.
    const QImage hard = s.coverage();
    s.selection().featherSelection(c.feather);
    ASSERT_TRUE(s.current());
    EXPECT_DOUBLE_EQ(s.current()->feather, c.feather);
    const QImage soft = s.coverage();
    const double sigma = c.feather / 2.0;
    // Reaches five sigmas out, where the weight is next to nothing. Feather 3 gives sigma 1.5,
    // radius 8 and a kernel of 17 weights.
    const int radius = int(std::ceil(5 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
      sum += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
    // Weights that add up to 1 keep a fully covered area at 255.
    for (double& k : kernel)
      k /= sum;
    // The blur is done along the rows and then down the columns, which equals the two-dimensional
    // Gaussian. The values in between stay unrounded, so the reference is rounded once, at the
    // end.
    std::vector<double> rows(100 * 80);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        double v = 0;
        // Clamping repeats the border pixel beyond the canvas. The rectangle stays clear of the
        // border, so that pixel is 0.
        for (int i = -radius; i <= radius; ++i)
          v += kernel[i + radius] * hard.constScanLine(y)[std::clamp(x + i, 0, 99)];
        rows[y * 100 + x] = v;
      }
    int worst = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        double v = 0;
        for (int i = -radius; i <= radius; ++i)
          v += kernel[i + radius] * rows[std::clamp(y + i, 0, 79) * 100 + x];
        worst = std::max(worst, std::abs(int(std::lround(v)) - soft.constScanLine(y)[x]));
      }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(SelectionRefineTest, FeatherAddsInQuadratureUpTo250) {
  struct Case {
    double before;
    int amount;
    double after;
    bool recorded;
  };
  // 4 and 3 give √(16 + 9) = 5. 250 and 5 would give about 250.05, which the limit brings back to
  // 250. Nothing changes then, nor with an amount of 0, and no step is recorded.
  const Case cases[] = {
      {4, 3, 5, true}, {0, 250, 250, true}, {250, 5, 250, false}, {4, 0, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    RefineSession s;
    s.selectRect(QRectF(10, 10, 20, 20), c.before);
    s.selection().featherSelection(c.amount);
    EXPECT_DOUBLE_EQ(s.current()->feather, c.after);
    EXPECT_EQ(s.undoNames(), c.recorded ? "Select, Feather Selection" : "Select");
  }
}

TEST(SelectionRefineTest, ExpandStaysOnTheCanvasAndContractPastHalfLeavesAnEmptySelection) {
  struct Case {
    const char* name;
    QRectF before;
    // Positive grows the outline and negative shrinks it, in pixels on each side.
    double distance;
    QRectF bounds; // empty: an empty path
  };
  // The square at the corner would grow to -10 … 30, and the canvas cuts that to 0 … 30. A side of
  // 20 is used up once 10 is taken from both ends, so -11 leaves nothing.
  const Case cases[] = {
      {"expand inside", QRectF(40, 30, 20, 20), 5, QRectF(35, 25, 30, 30)},
      {"expand at the edge", QRectF(0, 0, 20, 20), 10, QRectF(0, 0, 30, 30)},
      {"contract", QRectF(40, 30, 20, 20), -5, QRectF(45, 35, 10, 10)},
      {"contract past half", QRectF(40, 30, 20, 20), -11, QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefineSession s;
    // Feather 3 and a hard edge differ from the defaults, so the checks below show that resizing
    // carries both over.
    s.selectRect(c.before, 3, false);
    s.selection().resizeSelection("Resize", c.distance);
    EXPECT_EQ(s.undoNames(), "Select, Resize");
    ASSERT_TRUE(s.current());
    EXPECT_EQ(s.current()->feather, 3);
    EXPECT_FALSE(s.current()->antialiased);
    // The selection itself must still be there, as asserted above: it has an empty path, which is
    // not the same as no selection.
    if (c.bounds.isEmpty()) {
      EXPECT_TRUE(s.current()->path.isEmpty());
      continue;
    }
    const QRectF bounds = s.current()->path.boundingRect();
    EXPECT_NEAR(bounds.left(), c.bounds.left(), 0.01);
    EXPECT_NEAR(bounds.top(), c.bounds.top(), 0.01);
    EXPECT_NEAR(bounds.right(), c.bounds.right(), 0.01);
    EXPECT_NEAR(bounds.bottom(), c.bounds.bottom(), 0.01);
  }
  // Out of range or zero: nothing.
  for (const double distance : {0.0, 501.0, -501.0}) {
    // A refused distance leaves the first step alone in the history.
    RefineSession s;
    s.selectRect(QRectF(40, 30, 20, 20));
    s.selection().resizeSelection("Resize", distance);
    EXPECT_EQ(s.undoNames(), "Select");
  }
}

TEST(SelectionRefineTest, InverseOfEverythingSelectsNothingAndRefusesPainting) {
  RefineSession s;
  s.selection().inverseSelection(); // nothing to invert
  s.selection().selectAll();
  s.selection().inverseSelection();
  // The first call, made without a selection, left no step.
  EXPECT_EQ(s.undoNames(), "Select All, Inverse");
  ASSERT_TRUE(s.current());
  EXPECT_TRUE(s.current()->path.isEmpty());
  // A selection that is present but encloses nothing leaves no pixel to paint on.
  EXPECT_FALSE(s.session.paint().canPaint());
  // Inverting the empty selection gives the whole canvas back.
  s.selection().inverseSelection();
  ASSERT_TRUE(s.current());
  EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), 8000);
  EXPECT_TRUE(s.session.paint().canPaint());
}

TEST(SelectionRefineTest, InverseKeepsFeatherAndAntialiasAndSelectAllIgnoresTheChoice) {
  RefineSession s;
  s.session.toolSettings().setSelectionAntialiased(false);
  // Covers the left half of the canvas, so the inverse is the right half, 50 × 80 = 4000, with
  // (75, 40) at its centre.
  s.selectRect(QRectF(0, 0, 50, 80), 7, false);
  s.selection().inverseSelection();
  ASSERT_TRUE(s.current());
  EXPECT_DOUBLE_EQ(enclosedArea(s.current()->path), 4000);
  EXPECT_TRUE(s.current()->path.contains(QPointF(75, 40)));
  EXPECT_EQ(s.current()->feather, 7);
  EXPECT_FALSE(s.current()->antialiased);
  s.selection().selectAll();
  EXPECT_EQ(s.current()->feather, 0);
  // The choice in the tool settings is still off, yet selecting all gives an antialiased edge
  // without feather.
  EXPECT_TRUE(s.current()->antialiased);
}

TEST(SelectionRefineTest, AmountDialogChecksItsRangeThenClosesBeforeItRuns) {
  struct Case {
    Amount operation;
    int amount;
    bool runs;
    const char* step;
  };
  // The ends of the ranges: feather takes 250 and refuses 251, while expand refuses both 0 and
  // 501.
  const Case cases[] = {
      {Amount::feather, 251, false, ""},
      {Amount::feather, 250, true, "Feather Selection"},
      {Amount::expand, 501, false, ""},
      {Amount::expand, 0, false, ""},
      {Amount::expand, 4, true, "Expand Selection"},
      {Amount::contract, 8, true, "Contract Selection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    RefineSession s;
    s.selectRect(QRectF(20, 20, 40, 40));
    // Setting the operation is what opens the dialog, and an operation that is still set means it
    // is open.
    s.session.selectionEdits().setSelectionAmountOperation(c.operation);
    // The open dialog holds the commands back.
    s.selection().featherSelection(3);
    EXPECT_FALSE(s.selection().canRefineSelection());
    // A valid amount has to clear the operation before the command runs, or the command would be
    // held back like the feather above.
    s.selection().applySelectionAmount(c.amount);
    // A refused amount leaves the dialog open.
    EXPECT_EQ(s.session.selectionEdits().selectionAmountOperation().has_value(), !c.runs);
    // Also shows that the feather of 3 recorded nothing, as it would add a step of its own.
    EXPECT_EQ(s.undoNames(), std::string("Select") + (c.runs ? ", " : "") + c.step);
    const ToolSettingsController& tools = s.session.toolSettings();
    if (c.runs) {
      // An amount that ran is stored under its own operation in the tool settings.
      const int remembered = c.operation == Amount::feather  ? tools.selectionFeatherAmount()
                             : c.operation == Amount::expand ? tools.selectionExpandAmount()
                                                             : tools.selectionContractAmount();
      EXPECT_EQ(remembered, c.amount);
    }
  }
}

TEST(SelectionRefineTest, DraggingTheOutlineRoundsFromItsStartAndADragBackRecordsNothing) {
  RefineSession s;
  s.selectRect(QRectF(10, 10, 20, 20));
  EXPECT_TRUE(s.selection().selectionContains({15, 15}));
  EXPECT_FALSE(s.selection().selectionContains({5, 5}));
  ASSERT_TRUE(s.selection().beginSelectionMove());
  // A second begin is refused while the first drag is running.
  EXPECT_FALSE(s.selection().beginSelectionMove());
  s.selection().moveSelection(1, 1);
  s.selection().moveSelection(3.5, -2.5);
  // Offsets count from the start of the drag and replace one another. 3.5 rounds to 4 and -2.5 to
  // -3, so (10, 10) goes to (14, 7). Adding the earlier (1, 1) would give (15, 8).
  EXPECT_EQ(s.current()->path.boundingRect(), QRectF(14, 7, 20, 20));
  s.selection().endSelectionMove();
  EXPECT_EQ(s.undoNames(), "Select, Move Selection");

  ASSERT_TRUE(s.selection().beginSelectionMove());
  s.selection().moveSelection(6, 6);
  // Back at the start nothing has moved, so ending the drag adds no step.
  s.selection().moveSelection(0, 0);
  s.selection().endSelectionMove();
  EXPECT_EQ(s.undoNames(), "Select, Move Selection");

  // A nudge needs no begin or end and makes its own step at once.
  s.selection().nudgeSelection(-10, 0);
  EXPECT_EQ(s.current()->path.boundingRect(), QRectF(4, 7, 20, 20));
  EXPECT_EQ(s.undoNames(), "Select, Move Selection, Move Selection");
  s.undo();
  // The undo takes back the nudge alone: two steps of the same name are not merged into one.
  EXPECT_EQ(s.current()->path.boundingRect(), QRectF(14, 7, 20, 20));
}
