// Guides dragged out of the rulers and moved on the canvas, and the crop tool with its bar, through
// the editor window as a user drives them.
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasRulerView.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "model/transform/CropRect.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "ui/ToolOptionsBar.h"
#include "ui/tools/CropControls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

class CropAndGuidesTest : public WindowTest {};

/// The crop bar the option bar shows now (a row replaced by a tool switch
/// may still wait for its deletion).
CropControls* shownCropBar(QWidget& window) {
  auto* options = window.findChild<ToolOptionsBar*>();
  return options ? qobject_cast<CropControls*>(&options->rowWidget()) : nullptr;
}

/// The window on a 400 × 300 white document with the rulers shown and
/// snapping off, so that guides land where the pointer leaves them.
struct GuideWindow : EditorWindowFixture {
  GuideWindow() : EditorWindowFixture(whiteLayerDocument(400, 300)) {
    session().toolSettings().setSnapEnabled(false);
    session().viewport().setShowsRulers(true);
    waitUntil([&] { return ruler(CanvasGuide::Axis::horizontal).isVisible(); });
    // The rulers took room from the canvas: the view follows its size.
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
  }
  CanvasRulerView& ruler(CanvasGuide::Axis axis) const {
    CanvasArea& area = content().canvasArea();
    return axis == CanvasGuide::Axis::horizontal ? area.horizontalRuler() : area.verticalRuler();
  }
  /// `d` (document pixels) in the coordinates of `widget`.
  QPoint pointIn(QWidget& widget, QPointF d) const {
    return widget.mapFromGlobal(canvas().mapToGlobal(viewPoint(d)));
  }
  QString undoName() const { return session().history().undoName(); }
  const QList<CanvasGuide>& guides() const { return session().document()->guides; }
};

} // namespace

TEST_F(CropAndGuidesTest, AGuideDraggedOutOfARulerIsAddedOrDroppedBackOnIt) {
  GuideWindow w;
  CanvasRulerView& top = w.ruler(CanvasGuide::Axis::horizontal);
  // The horizontal ruler makes horizontal guides, at the y the pointer reaches.
  QTest::mousePress(&top, Qt::LeftButton, Qt::NoModifier, QPoint(50, 9));
  ASSERT_TRUE(w.session().transform().guideDrag());
  QTest::mouseMove(&top, w.pointIn(top, {100, 60}));
  QTest::mouseMove(&top, w.pointIn(top, {100, 120}));
  QTest::mouseRelease(&top, Qt::LeftButton, Qt::NoModifier, w.pointIn(top, {100, 120}));
  ASSERT_EQ(w.guides().size(), 1);
  EXPECT_EQ(w.guides()[0].axis, CanvasGuide::Axis::horizontal);
  EXPECT_NEAR(w.guides()[0].position, 120, 1);
  EXPECT_EQ(w.undoName(), QStringLiteral("New Guide"));

  // Out of the vertical ruler and back onto it: nothing is added.
  CanvasRulerView& left = w.ruler(CanvasGuide::Axis::vertical);
  QTest::mousePress(&left, Qt::LeftButton, Qt::NoModifier, QPoint(9, 50));
  QTest::mouseMove(&left, w.pointIn(left, {80, 50}));
  QTest::mouseRelease(&left, Qt::LeftButton, Qt::NoModifier, QPoint(9, 60));
  EXPECT_EQ(w.guides().size(), 1);
  EXPECT_FALSE(w.session().transform().guideDrag());
  EXPECT_EQ(w.session().history().past().size(), 1);
}

TEST_F(CropAndGuidesTest, TheMoveToolMovesAGuideAndDeletesItOverARuler) {
  GuideWindow w;
  CanvasDocument document = *w.session().document();
  document.guides = {{idOf("g"), CanvasGuide::Axis::vertical, 200}};
  w.session().setDocument(document);
  w.choose(NavigationTool::move);

  // Grabbed and let go where it was: no step.
  w.drag({200, 250}, {200, 250});
  EXPECT_EQ(w.session().history().past().size(), 0);

  // Grabbed a point beside it, the guide follows the pointer.
  w.drag({202, 250}, {251, 250});
  ASSERT_EQ(w.guides().size(), 1);
  EXPECT_NEAR(w.guides()[0].position, 250, 1);
  EXPECT_EQ(w.undoName(), QStringLiteral("Move Guide"));
  EXPECT_EQ(w.session().document()->layer(idOf("A"))->transform.origin, QPointF(0, 0))
      << "the layer under the guide stays";

  // Escape during a drag leaves it where it was.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier,
                    w.viewPoint({w.guides()[0].position, 100}));
  QTest::mouseMove(&w.canvas(), w.viewPoint({300, 100}));
  ASSERT_TRUE(w.session().transform().guideDrag());
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.session().transform().guideDrag());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({300, 100}));
  EXPECT_NEAR(w.guides()[0].position, 250, 1);

  // Released over the vertical ruler (left of the canvas) it is deleted.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier,
                    w.viewPoint({w.guides()[0].position, 100}));
  QTest::mouseMove(&w.canvas(), QPoint(-5, 100));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(-5, 100));
  EXPECT_TRUE(w.guides().isEmpty());
  EXPECT_EQ(w.undoName(), QStringLiteral("Delete Guide"));
}

TEST_F(CropAndGuidesTest, ACropDrawnOnTheCanvasAppliesWithReturnAsOneStep) {
  EditorWindowFixture w(whiteLayerDocument(400, 300));
  w.session().toolSettings().setSnapEnabled(false);
  w.choose(NavigationTool::crop);
  EXPECT_EQ(w.session().transform().cropRect(), QRectF(0, 0, 400, 300));
  CropControls* bar = shownCropBar(w.window);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->sizeLabel().text(), QStringLiteral("400 × 300 px"));

  // The document points under the view points the drag presses at.
  const auto pressed = [&](QPointF d) {
    return w.session().viewport().viewport().documentPoint(QPointF(w.viewPoint(d)), 400, 300);
  };
  w.drag({50, 40}, {250, 140});
  const QRectF drawn = wholePixelCropRect(QRectF(pressed({50, 40}), pressed({250, 140})));
  EXPECT_EQ(drawn.size(), QSizeF(200, 100));
  EXPECT_EQ(w.session().transform().cropRect(), drawn);
  EXPECT_EQ(bar->sizeLabel().text(), QStringLiteral("200 × 100 px"));
  // A drag inside moves it.
  w.drag({100, 100}, {110, 90});
  const QRectF moved = drawn.translated(10, -10);
  EXPECT_EQ(w.session().transform().cropRect(), moved);

  QTest::keyClick(&w.canvas(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return w.session().document()->width == 200; }));
  EXPECT_EQ(w.session().document()->height, 100);
  EXPECT_EQ(w.session().document()->layer(idOf("A"))->transform.origin, -moved.topLeft());
  EXPECT_EQ(w.session().history().undoName(), QStringLiteral("Crop"));
  EXPECT_EQ(w.session().history().past().size(), 1);
  EXPECT_FALSE(w.session().transform().cropRect());
}

TEST_F(CropAndGuidesTest, EveryWayOutDropsTheCropRectangle) {
  EditorWindowFixture w(whiteLayerDocument(400, 300));
  w.choose(NavigationTool::crop);
  w.drag({50, 40}, {250, 140});
  ASSERT_TRUE(w.session().transform().cropRect());
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.session().transform().cropRect()) << "Escape";

  w.drag({50, 40}, {250, 140});
  w.choose(NavigationTool::move);
  EXPECT_FALSE(w.session().transform().cropRect()) << "another tool";

  w.choose(NavigationTool::crop);
  CropControls* bar = shownCropBar(w.window);
  ASSERT_TRUE(bar);
  w.drag({50, 40}, {250, 140});
  ASSERT_TRUE(bar->cancelButton().isEnabled());
  QTest::mouseClick(&bar->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(w.session().transform().cropRect()) << "the bar's Cancel";
  EXPECT_FALSE(bar->cancelButton().isEnabled());
  EXPECT_FALSE(bar->applyButton().isEnabled());
  EXPECT_EQ(w.session().document()->width, 400);
  EXPECT_EQ(w.session().history().past().size(), 0);
}

// A crop drag moves the rectangle only while the crop tool stays chosen and
// the project is free: the drag's other moves and key changes leave it as it
// was, and a tool chosen mid-drag (which drops the rectangle) brings none back.
TEST_F(CropAndGuidesTest, ACropDragGoesOnOnlyWithTheCropToolWhileTheProjectIsFree) {
  struct Case {
    const char* name;
    std::function<void(EditorWindowFixture&)> interrupt;
    bool keepsRectangle;
  };
  const Case cases[] = {
      {"the project busy",
       [](EditorWindowFixture& w) { w.session().busyState().setProjectBusy(true); }, true},
      {"another tool chosen",
       [](EditorWindowFixture& w) { w.session().toolSettings().selectTool(NavigationTool::move); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorWindowFixture w(whiteLayerDocument(400, 300));
    w.session().toolSettings().setSnapEnabled(false);
    w.choose(NavigationTool::crop);
    const auto moveTo = [&](QPointF d) {
      const QPointF v = w.viewPoint(d);
      QMouseEvent move(QEvent::MouseMove, v, w.canvas().mapToGlobal(v), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w.canvas(), &move);
    };
    const auto cropRect = [&] { return w.session().transform().cropRect(); };
    QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({50, 40}));
    moveTo({150, 100});
    ASSERT_TRUE(cropRect());
    const std::optional<QRectF> before = c.keepsRectangle ? cropRect() : std::nullopt;
    c.interrupt(w);
    ASSERT_EQ(cropRect(), before);
    ASSERT_TRUE(w.canvas().pointer().cropDrag()) << "the drag is still under way";
    moveTo({250, 140});
    EXPECT_EQ(cropRect(), before);
    QTest::keyPress(&w.canvas(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(cropRect(), before) << "Alt, which would grow it about its centre";
    QTest::keyRelease(&w.canvas(), Qt::Key_Alt, {});
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({250, 140}));
    EXPECT_EQ(cropRect(), before);
    w.session().busyState().setProjectBusy(false);
    EXPECT_EQ(w.session().history().past().size(), 0);
  }
}

TEST_F(CropAndGuidesTest, TheBarsRatioMenuFitsTheRectangle) {
  EditorWindowFixture w(whiteLayerDocument(300, 200));
  w.choose(NavigationTool::crop);
  CropControls* bar = shownCropBar(w.window);
  ASSERT_TRUE(bar);
  QComboBox& menu = bar->ratioMenu();
  const int square = menu.findData(QStringLiteral("1:1"));
  ASSERT_GE(square, 0);
  menu.setCurrentIndex(square);
  emit menu.activated(square);
  EXPECT_EQ(w.session().transform().cropRatioChoice(), QStringLiteral("1:1"));
  EXPECT_EQ(w.session().transform().cropRect(), QRectF(0, -50, 300, 300));

  // A custom ratio typed with blanks is stored in its plain form and listed.
  const int custom = menu.findData(QStringLiteral("Custom"));
  emit menu.activated(custom);
  ASSERT_TRUE(bar->customRatioForm() && bar->customRatioForm()->isVisible());
  EXPECT_EQ(bar->customRatioField()->text(), QStringLiteral("1:1"));
  bar->customRatioField()->setText(QStringLiteral("0:5"));
  EXPECT_FALSE(bar->customRatioApply()->isEnabled());
  EXPECT_FALSE(bar->customRatioWarning()->isHidden());
  bar->customRatioField()->setText(QStringLiteral(" 5 : 7 "));
  EXPECT_TRUE(bar->customRatioApply()->isEnabled());
  QTest::keyClick(bar->customRatioField(), Qt::Key_Return);
  EXPECT_EQ(w.session().transform().cropRatioChoice(), QStringLiteral("5:7"));
  EXPECT_GE(menu.findData(QStringLiteral("5:7")), 0);
  EXPECT_FALSE(bar->customRatioForm()->isVisible());
}
