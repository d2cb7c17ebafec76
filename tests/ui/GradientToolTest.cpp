// The gradient tool through the editor window: a drag from the rail's tool leaves a gradient
// pending with its handles, the option bar applies or cancels it, Return and Escape do the same,
// a click without a drag leaves nothing, and the bar's opacity field stores by its rule.
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "canvas/TransformOverlay.h"
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/options/GradientControls.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

class GradientToolTest : public WindowTest {};

/// The editor window on a 400 × 300 white layer "A" at zoom 1, with the
/// rail's gradient tool chosen.
struct GradientWindow : EditorWindowFixture {
  GradientWindow() : EditorWindowFixture(whiteLayerDocument(400, 300)) {
    choose(NavigationTool::gradient);
  }
  GradientController& gradient() const { return session().gradient(); }
  GradientControls& bar() const {
    auto* bar = window.findChild<GradientControls*>();
    EXPECT_TRUE(bar);
    return *bar;
  }
  qsizetype steps() const { return session().history().past().size(); }
};

} // namespace

// A drag leaves the gradient pending, shown on the canvas with its handles
// and with Cancel and Apply on the bar; Apply makes it one "Gradient" step
// from black at the start to the white layer at the end, which undo takes
// back.
TEST_F(GradientToolTest, ADragPlacesAGradientThatApplyCommits) {
  GradientWindow w;
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::gradient);
  EXPECT_TRUE(w.bar().applyButton().isHidden());
  const QImage before = w.pixels();
  w.drag({50, 150}, {350, 150});
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::gradient);
  const std::shared_ptr<GradientEdit> edit = w.gradient().gradientEdit();
  ASSERT_TRUE(edit);
  EXPECT_NEAR(edit->start.x(), 50, 1);
  EXPECT_NEAR(edit->end.x(), 350, 1);
  EXPECT_TRUE(w.canvas().transformOverlay().extras().gradientHandles);
  EXPECT_FALSE(w.bar().applyButton().isHidden());
  EXPECT_FALSE(w.bar().cancelButton().isHidden());
  // The raster is drawn on a later turn, before the canvas shows it.
  ASSERT_TRUE(waitUntil([&] { return edit->filled == edit->fill; }));
  EXPECT_EQ(w.steps(), 0);

  QTest::mouseClick(&w.bar().applyButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return w.steps() == 1 && !w.gradient().gradientEdit(); }));
  EXPECT_EQ(w.session().history().past().last().name, QString("Gradient"));
  EXPECT_FALSE(w.session().busyState().isProjectBusy());
  EXPECT_LT(qRed(w.pixels().pixel(40, 150)), 5);
  EXPECT_GT(qRed(w.pixels().pixel(360, 150)), 250);
  EXPECT_NEAR(qRed(w.pixels().pixel(200, 150)), 128, 3);
  EXPECT_TRUE(w.bar().applyButton().isHidden());
  w.session().undoRedo().undo();
  EXPECT_EQ(w.pixels(), before);
}

// A press on the end handle drags that handle instead of starting anew; a
// click without a drag leaves no gradient; Escape drops a pending one and
// Return applies it; Cancel on the bar drops it.
TEST_F(GradientToolTest, HandlesKeysAndCancelEndTheGradient) {
  GradientWindow w;
  w.drag({50, 150}, {250, 150});
  ASSERT_TRUE(w.gradient().gradientEdit());
  w.drag({252, 151}, {300, 100});
  const std::shared_ptr<GradientEdit> edit = w.gradient().gradientEdit();
  ASSERT_TRUE(edit);
  EXPECT_NEAR(edit->start.x(), 50, 1);
  EXPECT_NEAR(edit->end.x(), 300, 1);
  EXPECT_NEAR(edit->end.y(), 100, 1);

  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.gradient().gradientEdit());

  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({100, 100}));
  EXPECT_FALSE(w.gradient().gradientEdit());

  w.drag({50, 50}, {150, 50});
  ASSERT_TRUE(w.gradient().gradientEdit());
  QTest::mouseClick(&w.bar().cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(w.gradient().gradientEdit());
  EXPECT_EQ(w.steps(), 0);

  w.drag({50, 50}, {150, 50});
  w.canvas().setFocus();
  QTest::keyClick(&w.canvas(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return w.steps() == 1; }));
  EXPECT_FALSE(w.gradient().gradientEdit());
}

// The percentage field stores by its rule, a mask target shows "Mask", and
// a busy project disables the bar.
// Alt turns the gradient tool into the eyedropper, but not while a handle
// is dragged: the drag keeps its cursor and goes on moving the handle, and
// the colours stay.
TEST_F(GradientToolTest, AltDuringAHandleDragKeepsTheDrag) {
  GradientWindow w;
  const auto foreground = [&] {
    const BrushSettings& brush = w.session().toolSettings().brushSettings();
    return QColor::fromRgbF(float(brush.red), float(brush.green), float(brush.blue));
  };
  const QColor before = foreground();
  const auto moveTo = [&](QPointF d, Qt::KeyboardModifiers keys) {
    const QPointF v = w.viewPoint(d);
    QMouseEvent move(QEvent::MouseMove, v, w.canvas().mapToGlobal(v), Qt::NoButton, Qt::LeftButton,
                     keys);
    QApplication::sendEvent(&w.canvas(), &move);
  };
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({50, 150}));
  moveTo({150, 150}, {});
  ASSERT_TRUE(w.canvas().pointer().gradientDrag());
  const Qt::CursorShape dragging = w.canvas().cursor().shape();
  QTest::keyPress(&w.canvas(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(w.canvas().cursor().shape(), dragging);
  EXPECT_FALSE(w.canvas().isSampling());
  moveTo({250, 100}, Qt::AltModifier);
  EXPECT_EQ(w.canvas().cursor().shape(), dragging);
  EXPECT_FALSE(w.canvas().isSampling());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::AltModifier, w.viewPoint({250, 100}));
  const std::shared_ptr<GradientEdit> edit = w.gradient().gradientEdit();
  ASSERT_TRUE(edit);
  EXPECT_NEAR(edit->end.x(), 250, 1) << "the handle followed the pointer";
  EXPECT_NEAR(edit->end.y(), 100, 1);
  EXPECT_EQ(foreground(), before);
  QTest::keyRelease(&w.canvas(), Qt::Key_Alt, {});
}

// Alt alone makes the gradient tool an eyedropper, even where the key's own
// press does not yet carry Alt among its modifiers, as on X11.
TEST_F(GradientToolTest, TheAltKeyAloneTurnsTheEyedropperOnAndOff) {
  GradientWindow w;
  ASSERT_FALSE(w.canvas().isEyedropperActive());
  QTest::keyPress(&w.canvas(), Qt::Key_Alt, Qt::NoModifier);
  EXPECT_TRUE(w.canvas().isEyedropperActive());
  QTest::keyRelease(&w.canvas(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_FALSE(w.canvas().isEyedropperActive());
}

TEST_F(GradientToolTest, TheBarStoresOpacityByItsRule) {
  struct Case {
    const char* typed;
    double opacity;
  } const cases[] = {{"0.4", 0.01}, {"0", 0.01}, {"250", 1}, {"37", 0.37}, {"nan", 1}};
  GradientWindow w;
  QLineEdit& field = w.bar().percentField();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    GradientSettings settings = w.session().toolSettings().gradientSettings();
    settings.opacity = 0.5;
    w.session().toolSettings().setGradientSettings(settings);
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QString::fromLatin1(c.typed));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w.session().toolSettings().gradientSettings().opacity, c.opacity);
  }
  EXPECT_EQ(GradientControls::storedOpacity(-5), 0.01);
  EXPECT_EQ(GradientControls::storedOpacity(std::numeric_limits<double>::infinity()), 1);

  auto* mask = w.bar().findChild<QLabel*>("gradientMaskHint");
  ASSERT_TRUE(mask);
  EXPECT_TRUE(mask->isHidden());
  w.session().busyState().setShowsBusy(true);
  EXPECT_FALSE(w.bar().isEnabled());
  w.session().busyState().setShowsBusy(false);
  EXPECT_TRUE(w.bar().isEnabled());
}
