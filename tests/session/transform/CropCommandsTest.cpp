/*
 * Follows a crop from choosing the tool to applying it. The rectangle and the ratio choice are
 * kept by the TransformController; the CropController fits, drags, cancels and commits that
 * rectangle. A drag starts with beginCropDrag(), which returns the drag and its snapping targets,
 * and both are handed back to dragCrop() for each new pointer position. A commit reports through a
 * callback, so the fixture waits for it before the tests look at the document.
 */
#include "session/transform/CropController.h"

#include "model/document/CanvasDocument.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/import/ImportController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 3000 × 2000 document with one layer over it and a guide, the crop tool
/// chosen.
struct CropSession : LayerSession {
  CropSession() : LayerSession({pixelLayer("a", std::nullopt, 0, 0, 3000, 2000)}, 3000, 2000) {
    CanvasDocument document = *session.document();
    document.guides = {{idOf("guide"), CanvasGuide::Axis::vertical, 1200}};
    session.setDocument(document);
    CanvasViewport viewport;
    viewport.viewSize = {800, 600};
    // The zoom matters to the drag test: a snapping distance of 8 points on screen is 8 / 0.25 =
    // 32 document pixels.
    viewport.zoom = 0.25;
    session.viewport().setViewport(viewport);
    // Comes after the document is set, because the switch takes the first rectangle from the
    // canvas. Each test therefore starts with a rectangle of 3000 × 2000.
    session.toolSettings().selectTool(NavigationTool::crop);
  }
  CropController& crop() { return CropController::of(session); }
  TransformController& transform() { return session.transform(); }
  /// Commits and waits for the result; whether the document changed.
  bool commit() {
    // Empty until the callback runs, which keeps "no answer yet" apart from an answer of false.
    // The callback writes to this local variable, so the wait has to come before the return.
    std::optional<bool> changed;
    crop().commitCrop([&](bool result) { changed = result; });
    EXPECT_TRUE(waitUntil([&] { return changed.has_value(); }));
    return changed.value_or(false);
  }
};

} // namespace

TEST(CropCommandsTest, ChoosingTheToolStartsWithTheCanvasOrTheSelection) {
  CropSession s;
  EXPECT_EQ(s.transform().cropRect(), QRectF(0, 0, 3000, 2000));
  EXPECT_EQ(s.transform().cropRatioChoice(), "Free");
  s.session.toolSettings().selectTool(NavigationTool::move);
  EXPECT_FALSE(s.transform().cropRect()) << "another tool drops the rectangle";
  EXPECT_FALSE(s.crop().displayedCropRect());

  CanvasDocument document = *s.session.document();
  QPainterPath outline;
  // Covers x from 10.5 to 110.5 and y from 20.2 to 3010.2. Grown to whole pixels that is 10 to 111
  // and 20 to 3011, and the canvas cuts the bottom at 2000, which leaves 101 × 1980.
  outline.addRect(10.5, 20.2, 100, 2990);
  document.selection = DocumentSelection{outline, true, 0};
  s.session.setDocument(document);
  s.session.toolSettings().selectTool(NavigationTool::crop);
  EXPECT_EQ(s.transform().cropRect(), QRectF(10, 20, 101, 1980)) << "whole pixels, in the canvas";
}

TEST(CropCommandsTest, RatiosAndFitting) {
  CropSession s;
  s.transform().setCropRatioChoice(QStringLiteral("Canvas"));
  EXPECT_EQ(s.crop().cropRatio(), 1.5);
  s.transform().setCropRect(QRectF(100, 100, 1000, 400));
  s.transform().setCropRatioChoice(QStringLiteral("1:1"));
  // The width of 1000 is kept and the height follows from the ratio. The middle stays at y = 300,
  // so the top moves to 300 - 500 = -200; the result may reach past the canvas.
  s.crop().fitCropRectToRatio();
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, -200, 1000, 1000)) << "centred on y 300";
  s.transform().setCropRatioChoice(QStringLiteral("1:30000"));
  // A width of 1000 would need a height of 30,000,000. The height is held at 30000 instead and the
  // width shrinks to 1. The left edge stays at 100 and the middle at y = 300, so the top is 300 -
  // 15000.
  s.crop().fitCropRectToRatio();
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, -14700, 1, 30000)) << "height held at 30000";
  s.transform().setCropRatioChoice(QStringLiteral("Free"));
  const std::optional<QRectF> before = s.transform().cropRect();
  // "Free" has no ratio to fit to, so the rectangle stays as it was.
  s.crop().fitCropRectToRatio();
  EXPECT_EQ(s.transform().cropRect(), before);
  s.crop().cancelCrop();
  EXPECT_FALSE(s.transform().cropRect());

  LayerSession empty({});
  // The "Canvas" ratio is taken from the document's size, so without a document there is none.
  empty.session.setDocument(std::nullopt);
  empty.session.transform().setCropRatioChoice(QStringLiteral("Canvas"));
  EXPECT_FALSE(CropController::of(empty.session).cropRatio());
}

TEST(CropCommandsTest, DragsCreateMoveAndResize) {
  CropSession s;
  // A press anywhere while the rectangle is the whole canvas draws a new one.
  auto drag = s.crop().beginCropDrag({100, 100}, std::nullopt);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->first.mode, CropDrag::Mode::create());
  EXPECT_FALSE(s.transform().cropRect()) << "cleared at the press";
  EXPECT_EQ(drag->second.tolerance, 32) << "8 points at zoom 0.25";
  // The canvas edges, the layer's edges and the guide. The layer covers the canvas exactly, so 0
  // and 3000 appear twice.
  EXPECT_EQ(drag->second.xs, (QList<double>{0, 3000, 0, 3000, 1200}));

  s.transform().setCropRatioChoice(QStringLiteral("16:9"));
  // A width of 100 at 16:9 gives a height of 56.25, rounded to 56. The drag is measured from the
  // press at (100, 100), so the same drag and targets serve for the calls that follow.
  s.crop().dragCrop(drag->first, drag->second, {200, 110}, false, false);
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, 100, 100, 56)) << "a ratio stops snapping";

  s.transform().setCropRatioChoice(QStringLiteral("Free"));
  // 1190 lies 10 pixels from the guide at 1200, within the tolerance of 32, so the right edge
  // moves to the guide.
  s.crop().dragCrop(drag->first, drag->second, {1190, 500}, false, false);
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, 100, 1100, 400)) << "snapped to the guide";
  s.crop().dragCrop(drag->first, drag->second, {1190, 500}, false, true);
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, 100, 1090, 400)) << "Ctrl: no snapping";
  s.crop().dragCrop(drag->first, drag->second, {40000, 500}, false, true);
  EXPECT_EQ(s.transform().cropRect(), QRectF(100, 100, 1090, 400)) << "past the limits: kept";

  // The rectangle now spans 100 to 1190 and 100 to 500. What a press starts depends on where it
  // falls: inside it moves, on a given handle it resizes, and outside it draws anew.
  drag = s.crop().beginCropDrag({500, 300}, std::nullopt);
  EXPECT_EQ(drag->first.mode, CropDrag::Mode::move());
  drag = s.crop().beginCropDrag({1190, 500}, 4);
  EXPECT_EQ(drag->first.mode, CropDrag::Mode::resize(4));
  drag = s.crop().beginCropDrag({2000, 1500}, std::nullopt);
  EXPECT_EQ(drag->first.mode, CropDrag::Mode::create()) << "outside the rectangle";
}

TEST(CropCommandsTest, ApplyingKeepsPixelsMovesGuidesAndUndoesInOneStep) {
  CropSession s;
  CanvasDocument document = *s.session.document();
  QPainterPath outline;
  outline.addRect(0, 0, 10, 10);
  document.selection = DocumentSelection{outline, true, 0};
  s.session.setDocument(document);
  const CanvasDocument before = *s.session.document();
  s.transform().setCropRect(QRectF(1000, 500, 800, 600));
  EXPECT_TRUE(s.commit());
  // A reference to the session's document, so the checks through it must come before the undo. The
  // copy in before is what the undone document is compared with.
  const CanvasDocument& cropped = *s.session.document();
  EXPECT_EQ(cropped.width, 800);
  EXPECT_EQ(cropped.height, 600);
  // Cropping shifts content by the rectangle's corner: the layer goes from 0 to -1000 and -500,
  // and the guide from 1200 to 200.
  EXPECT_EQ(cropped.layers[0].transform.origin, QPointF(-1000, -500));
  EXPECT_EQ(cropped.layers[0].transform.size, QSizeF(3000, 2000)) << "no pixel is cut";
  EXPECT_EQ(cropped.layers[0].asset->image, before.layers[0].asset->image);
  ASSERT_EQ(cropped.guides.size(), 1);
  EXPECT_EQ(cropped.guides[0].position, 200);
  EXPECT_FALSE(cropped.selection);
  EXPECT_FALSE(s.transform().cropRect());
  EXPECT_FALSE(s.session.busyState().isProjectBusy());
  EXPECT_EQ(s.undoNames(), "Crop");
  s.undo();
  EXPECT_EQ(*s.session.document(), before);
}

TEST(CropCommandsTest, ARectanglePastTheEdgeEnlargesTheCanvasWithTransparency) {
  CropSession s;
  // Reaches 100 pixels past the canvas on the left and on the right, which makes the new width
  // 3200.
  s.transform().setCropRect(QRectF(-100, 0, 3200, 2000));
  EXPECT_TRUE(s.commit());
  EXPECT_EQ(s.session.document()->width, 3200);
  EXPECT_EQ(s.session.document()->layers.size(), 1) << "no extension layer";
}

TEST(CropCommandsTest, NothingAppliesWhileBusyOrWithoutARectangle) {
  CropSession s;
  // Choosing the crop tool has already made a rectangle, so it must be removed to test a commit
  // without one.
  s.transform().setCropRect(std::nullopt);
  EXPECT_FALSE(s.commit());
  s.transform().setCropRect(QRectF(0, 0, 10, 10));
  s.session.busyState().setProjectBusy(true);
  EXPECT_FALSE(s.commit());
  EXPECT_EQ(s.session.document()->width, 3000);
  s.session.busyState().setProjectBusy(false);
}

TEST(CropCommandsTest, ANewCanvasDropsTheRectangle) {
  CropSession s;
  s.transform().setCropRect(QRectF(10, 10, 100, 100));
  // The old rectangle would fit inside 300 × 200, so it is dropped because the canvas is new, not
  // because of its size.
  s.session.imports().newCanvas(300, 200, true, std::nullopt, 72);
  EXPECT_FALSE(s.transform().cropRect());
}
