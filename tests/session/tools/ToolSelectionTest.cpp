/*
 * Checks what choosing a tool and stepping through its modes do to the rest of an EditorSession.
 * selectTool() makes the full switch: it commits a pending transform, drops drafts, exchanges
 * brush tips and sets up the crop rectangle, or does nothing while the session is held by other
 * work. cycleToolMode() acts on the current tool, which the tests put in place with setTool(), a
 * plainer call that leaves drafts open. The drafts and strokes belong to other controllers of the
 * same session, so the tests set them there, call the tool controller and then look at those
 * controllers again.
 */
#include "render/paint/BrushStroke.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/transform/WarpStroke.h"

#include "session/LayerSessionFixture.h"
#include "session/SignalCounter.h"
#include "support/LayerFixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A session on a 100 × 80 canvas with one pixel layer.
struct ToolSession {
  EditorSession session;
  // Refers to a part of session, so session must stay declared above it.
  ToolSettingsController& tools = session.toolSettings();

  ToolSession() { session.setDocument(testDocument({pixelLayer("A")}, 100, 80)); }

  // Works on a copy of the document and puts the copy back whole, so the selection reaches the
  // session through setDocument().
  void select(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    CanvasDocument document = *session.document();
    document.selection = DocumentSelection{path, true, 0};
    session.setDocument(document);
  }
  /// Opens a draft of every kind that a switch of tools drops.
  void openDrafts() {
    session.transform().setCropRect(QRectF(1, 1, 5, 5));
    session.selectionEdits().setLassoDraft(LassoDraft{{QPointF(1, 1)}});
    session.textDrafts().setShapeDraft(ShapeDraft{});
    session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  }
};

} // namespace

TEST(ToolSelectionTest, SwitchingDropsTheOldToolsDrafts) {
  ToolSession s;
  s.openDrafts();
  // A pending transform is treated differently from the drafts: the switch commits it. Layer A
  // therefore ends with its origin at (5, 5), and the history gains a step that can be undone.
  s.session.transform().setTransformEdit(transformOf("A", placement(5, 5, 100, 100)));
  // Created after the set-up, so that it counts just the signals of the switch below.
  SignalCounter toolChanges(&s.tools, &ToolSettingsController::toolChanged);

  s.tools.selectTool(NavigationTool::lasso);

  EXPECT_EQ(s.tools.tool(), NavigationTool::lasso);
  EXPECT_EQ(toolChanges.count(), 1);
  EXPECT_FALSE(s.session.transform().transformEdit());
  EXPECT_EQ(s.session.document()->layer(idOf("A"))->transform.origin, QPointF(5, 5));
  EXPECT_EQ(s.session.history().undoName(), "Transform Layer");
  EXPECT_FALSE(s.session.transform().cropRect());
  EXPECT_FALSE(s.session.selectionEdits().lassoDraft());
  EXPECT_FALSE(s.session.textDrafts().shapeDraft());
  // The pending gradient is committed on a later turn of the event loop.
  EXPECT_TRUE(s.session.gradient().gradientEdit());
  // Runs the queued commit of the gradient. Without this call the edit would still be open at the
  // next check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.session.gradient().gradientEdit());
}

TEST(ToolSelectionTest, ReselectingTheCurrentToolChangesNothing) {
  ToolSession s;
  // Must come before the drafts are opened, because this first call is a real switch and would
  // drop them.
  s.tools.selectTool(NavigationTool::lasso);
  s.openDrafts();
  s.session.textDrafts().setTextDraft(TextDraft{});
  SignalCounter toolChanges(&s.tools, &ToolSettingsController::toolChanged);
  SignalCounter brushChanges(&s.tools, &ToolSettingsController::brushSettingsChanged);

  s.tools.selectTool(NavigationTool::lasso);

  EXPECT_EQ(toolChanges.count(), 0);
  EXPECT_EQ(brushChanges.count(), 0);
  EXPECT_TRUE(s.session.textDrafts().textDraft());
  EXPECT_EQ(s.session.transform().cropRect(), QRectF(1, 1, 5, 5));
  EXPECT_TRUE(s.session.selectionEdits().lassoDraft());
  EXPECT_TRUE(s.session.textDrafts().shapeDraft());
}

TEST(ToolSelectionTest, RefusedWhileBusyStrokingOrInLevels) {
  struct Case {
    const char* name;
    // Puts the session into the state that must block the switch.
    std::function<void(EditorSession&)> hold;
  };
  const Case cases[] = {
      {"project busy", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"brush stroke",
       [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }},
      {"warp stroke",
       [](EditorSession& s) { s.paint().warpStroke = std::make_shared<WarpStroke>(); }},
      {"levels open",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s;
    s.openDrafts();
    TextDraft typed;
    // Ties the typed text to the open document.
    typed.documentID = s.session.document()->id;
    s.session.textDrafts().setTextDraft(typed);
    c.hold(s.session);

    // The clone stamp has a tip of its own, with a diameter of 40 and a hardness of 0. The brush
    // tip of a new session is also 40 wide but has a hardness of 1, so the hardness check below is
    // the one that would reveal a tip exchanged despite the refusal.
    s.tools.selectTool(NavigationTool::cloneStamp);

    EXPECT_EQ(s.tools.tool(), NavigationTool::move);
    EXPECT_EQ(s.tools.brushSettings().diameter, 40);
    EXPECT_EQ(s.tools.brushSettings().hardness, 1);
    EXPECT_EQ(s.session.transform().cropRect(), QRectF(1, 1, 5, 5));
    EXPECT_TRUE(s.session.selectionEdits().lassoDraft());
    EXPECT_TRUE(s.session.textDrafts().shapeDraft());
    // The text draft cannot be committed meanwhile: it stays, typed text and all.
    EXPECT_TRUE(s.session.textDrafts().textDraft());
  }
}

// The brush and the clone stamp belong to different groups, and each group keeps its own diameter,
// hardness and opacity. On a switch between groups the current tip is parked and the other group's
// tip is brought in, while the colour stays in the shared brush settings.
TEST(ToolSelectionTest, PaintingToolGroupsParkTheirTips) {
  ToolSession s;
  s.tools.selectTool(NavigationTool::brush);
  BrushSettings mine = s.tools.brushSettings();
  mine.diameter = 25;
  mine.red = 0.5;
  s.tools.setBrushSettings(mine);

  // Parks the brush's tip with its diameter of 25 and brings in the clone stamp's first tip: 40
  // wide, fully soft and opaque.
  s.tools.selectTool(NavigationTool::cloneStamp);
  EXPECT_EQ(s.tools.brushSettings().diameter, 40);
  EXPECT_EQ(s.tools.brushSettings().hardness, 0);
  EXPECT_EQ(s.tools.brushSettings().opacity, 1);
  EXPECT_EQ(s.tools.brushSettings().red, 0.5); // only the tip is exchanged
  BrushSettings clone = s.tools.brushSettings();
  clone.diameter = 70;
  s.tools.setBrushSettings(clone);

  s.tools.selectTool(NavigationTool::brush);
  EXPECT_EQ(s.tools.brushSettings().diameter, 25);
  EXPECT_EQ(s.tools.brushSettings().hardness, 1);
  // Slot 1 belongs to the clone stamp. It holds the 70 set above with the untouched hardness of 0
  // and opacity of 1.
  EXPECT_EQ(s.tools.parkedBrushTips.at(1), (BrushTip{70, 0, 1}));

  // The spot-healing brush and the eraser share the brush's tip.
  s.tools.selectTool(NavigationTool::spotHealing);
  EXPECT_EQ(s.tools.brushSettings().diameter, 25);
  // Coming from spot healing gives the same result as coming from the brush: the parked 70
  // returns.
  s.tools.selectTool(NavigationTool::cloneStamp);
  EXPECT_EQ(s.tools.brushSettings().diameter, 70);
}

TEST(ToolSelectionTest, CropStartsAroundTheSelectionOrTheCanvas) {
  struct Case {
    const char* name;
    std::optional<QRectF> selection;
    QRectF crop;
  };
  // The selection's bounds grow outwards to whole pixels and are then cut to the canvas. In the
  // second case x runs from 3.7 to 14.1 and becomes 3 to 15, so the width is 12; y runs from 2.2
  // to 12.8 and becomes 2 to 13, so the height is 11. In the third, 90.5 to 120.5 becomes 90 to
  // 121 and is cut at 100. If no area is left, the whole canvas is used.
  const Case cases[] = {
      {"no selection", std::nullopt, QRectF(0, 0, 100, 80)},
      {"integral box", QRectF(3.7, 2.2, 10.4, 10.6), QRectF(3, 2, 12, 11)},
      {"cut to the canvas", QRectF(90.5, 70, 30, 30), QRectF(90, 70, 10, 10)},
      {"outside the canvas", QRectF(200, 200, 10, 10), QRectF(0, 0, 100, 80)},
      {"no area", QRectF(5, 5, 0, 10), QRectF(0, 0, 100, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s;
    if (c.selection)
      s.select(*c.selection);
    // Set beforehand so that the last check can show the crop tool putting the ratio back to
    // "Free".
    s.session.transform().setCropRatioChoice(QStringLiteral("1:1"));
    s.tools.selectTool(NavigationTool::crop);
    EXPECT_EQ(s.tools.tool(), NavigationTool::crop);
    EXPECT_EQ(s.session.transform().cropRect(), c.crop);
    EXPECT_EQ(s.session.transform().cropRatioChoice(), "Free");
  }
}

TEST(ToolSelectionTest, ReselectingCropAfterItsRectangleWentStartsAFreshOne) {
  ToolSession s;
  s.tools.selectTool(NavigationTool::crop);
  s.session.transform().setCropRect(QRectF(10, 10, 20, 20));
  s.tools.selectTool(NavigationTool::crop);
  EXPECT_EQ(s.session.transform().cropRect(), QRectF(10, 10, 20, 20));
  // With no rectangle left, choosing crop again is not a plain reselection: it starts a new
  // rectangle although the tool does not change.
  s.session.transform().setCropRect(std::nullopt);
  s.tools.selectTool(NavigationTool::crop);
  EXPECT_EQ(s.session.transform().cropRect(), QRectF(0, 0, 100, 80));
}

TEST(ToolSelectionTest, CropWithoutADocumentOnlySwitches) {
  // A bare session, since ToolSession would open a document. Without one there is no canvas to
  // take a rectangle from.
  EditorSession session;
  session.toolSettings().selectTool(NavigationTool::crop);
  EXPECT_EQ(session.toolSettings().tool(), NavigationTool::crop);
  EXPECT_FALSE(session.transform().cropRect());
}

TEST(ToolSelectionTest, CycleToolModeStepsTheCurrentToolsMode) {
  ToolSession s;
  ToolSettingsController& t = s.tools;
  // Steps once, so the first check after it sees the mode that follows the initial one. Modes are
  // kept per tool and carry over between the blocks of this test.
  const auto cycleWith = [&](NavigationTool tool) {
    t.setTool(tool);
    t.cycleToolMode();
  };

  // Freehand is not one of the marquee's own kinds. Stepping from it must lead into the marquee's
  // cycle at rectangle, not on to polygonal as it does for the lasso.
  t.setMarqueeKind(LassoKind::freehand);
  cycleWith(NavigationTool::marquee);
  EXPECT_EQ(t.marqueeKind(), LassoKind::rectangle);
  t.cycleToolMode();
  EXPECT_EQ(t.marqueeKind(), LassoKind::ellipse);

  cycleWith(NavigationTool::lasso);
  EXPECT_EQ(t.lassoKind(), LassoKind::polygonal);
  t.cycleToolMode();
  EXPECT_EQ(t.lassoKind(), LassoKind::freehand);

  cycleWith(NavigationTool::wand);
  EXPECT_EQ(t.wandMode(), WandMode::object);
  t.cycleToolMode();
  EXPECT_EQ(t.wandMode(), WandMode::wand);

  cycleWith(NavigationTool::brush);
  EXPECT_EQ(t.brushMode(), BrushToolMode::erase);

  cycleWith(NavigationTool::spotHealing);
  EXPECT_EQ(t.spotHealingMode(), SpotHealingMode::createTexture);
  // Two more steps make three in all, which ends at contentAware.
  t.cycleToolMode();
  t.cycleToolMode();
  EXPECT_EQ(t.spotHealingMode(), SpotHealingMode::contentAware);

  cycleWith(NavigationTool::cloneStamp);
  // The clone stamp has no list of modes; a step switches the sampling of all layers on.
  EXPECT_TRUE(t.cloneSettings().sampleAllLayers);

  cycleWith(NavigationTool::blur);
  EXPECT_EQ(t.blurMode(), BlurToolMode::blur);
  t.cycleToolMode();
  t.cycleToolMode();
  EXPECT_EQ(t.blurMode(), BlurToolMode::liquify);

  cycleWith(NavigationTool::gradient);
  EXPECT_EQ(t.gradientSettings().shape, GradientSettings::Shape::radial);

  cycleWith(NavigationTool::shape);
  EXPECT_EQ(t.shapeKind(), ShapeKind::ellipse);
  // A new session starts with the rectangle, so three steps in all close the circle.
  t.cycleToolMode();
  t.cycleToolMode();
  EXPECT_EQ(t.shapeKind(), ShapeKind::rectangle);
}

TEST(ToolSelectionTest, CyclingKindsDropsTheirDrafts) {
  ToolSession s;
  s.openDrafts();
  // setTool() is needed here: selectTool() would drop the drafts itself and hide what cycling
  // does. Stepping the marquee then removes the lasso draft alone, and the shape draft stays until
  // the shape tool is stepped.
  s.tools.setTool(NavigationTool::marquee);
  s.tools.cycleToolMode();
  EXPECT_FALSE(s.session.selectionEdits().lassoDraft());
  EXPECT_TRUE(s.session.textDrafts().shapeDraft());
  s.tools.setTool(NavigationTool::shape);
  s.tools.cycleToolMode();
  EXPECT_FALSE(s.session.textDrafts().shapeDraft());
}

TEST(ToolSelectionTest, CycleToolModeIsRefusedOrEmpty) {
  {
    SCOPED_TRACE("tools without modes");
    ToolSession s;
    SignalCounter any(&s.tools, &ToolSettingsController::brushModeChanged);
    for (NavigationTool tool : {NavigationTool::move, NavigationTool::crop, NavigationTool::type,
                                NavigationTool::eyedropper, NavigationTool::hand,
                                NavigationTool::zoom, NavigationTool::idle}) {
      s.tools.setTool(tool);
      s.tools.cycleToolMode();
    }
    EXPECT_EQ(s.tools.marqueeKind(), LassoKind::rectangle);
    EXPECT_EQ(s.tools.shapeKind(), ShapeKind::rectangle);
    EXPECT_EQ(any.count(), 0);
  }
  {
    SCOPED_TRACE("busy or stroking");
    ToolSession s;
    s.tools.setTool(NavigationTool::brush);
    s.session.busyState().setProjectBusy(true);
    s.tools.cycleToolMode();
    // The busy state is lifted before the stroke begins, so the second refusal is due to the
    // stroke alone.
    s.session.busyState().setProjectBusy(false);
    s.session.paint().warpStroke = std::make_shared<WarpStroke>();
    s.tools.cycleToolMode();
    EXPECT_EQ(s.tools.brushMode(), BrushToolMode::paint);
  }
  {
    SCOPED_TRACE("Levels open does not stop it");
    ToolSession s;
    s.tools.setTool(NavigationTool::brush);
    // An open Levels edit blocks selectTool(), but the mode of the current tool may still change.
    s.session.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
    s.tools.cycleToolMode();
    EXPECT_EQ(s.tools.brushMode(), BrushToolMode::erase);
  }
}

TEST(ToolSelectionTest, ToolSymbolNameShowsTheEraser) {
  ToolSession s;
  EXPECT_EQ(s.tools.toolSymbolName(NavigationTool::brush), "paintbrush.pointed");
  // The symbol follows the brush mode even though the current tool is still move.
  s.tools.setBrushMode(BrushToolMode::erase);
  EXPECT_EQ(s.tools.toolSymbolName(NavigationTool::brush), "eraser");
  EXPECT_EQ(s.tools.toolSymbolName(NavigationTool::spotHealing), "bandage");
  EXPECT_EQ(s.tools.toolSymbolName(NavigationTool::move), "arrow.up.left.and.arrow.down.right");
}
