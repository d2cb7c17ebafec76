// The Camera Raw Filter through the editor window: its menu item, the canvas
// tools its panel arms, the readout under the pointer, and applying it.
#include "canvas/CanvasView.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/ContentView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/menus/EditorMenus.h"

#include "support/EditorWindowFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace velmora {
namespace {

using namespace test;

struct RawWindow : EditorWindowFixture {
  RawWindow()
      : EditorWindowFixture(pictureDocument([] {
          QImage warm(120, 80, QImage::Format_RGBA8888_Premultiplied);
          warm.fill(QColor(200, 150, 100));
          return warm;
        }())) {}
  AdjustmentEditController& edits() const { return session().adjustmentEdits(); }
  const std::shared_ptr<FilterEdit>& edit() const { return edits().filterEdit(); }
  bool panelShown() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
        return true;
    return false;
  }
  void open() const {
    action("Filter/Camera Raw Filter…").trigger();
    ASSERT_TRUE(edit());
    ASSERT_TRUE(waitUntil([&] { return edit() && edit()->preparedPreview.has_value(); }));
  }
};

class CameraRawFilterWindowTest : public WindowTest {};

TEST_F(CameraRawFilterWindowTest, TheMenuOpensTheFilterAndTheCanvasFeedsItsTools) {
  RawWindow w;
  ASSERT_TRUE(w.action("Filter/Camera Raw Filter…").isEnabled());
  w.open();
  EXPECT_EQ(w.edit()->kind, FilterKind::cameraRaw);

  // The pointer's readout.
  w.hover(QPointF(60, 40));
  ASSERT_TRUE(waitUntil([&] { return w.edit()->cameraRawReadout.has_value(); }));
  EXPECT_EQ(*w.edit()->cameraRawReadout, (std::array<int, 3>{200, 150, 100}));

  // The white-balance eyedropper takes a click on the picture, and the
  // filter's panel is asked to take the keyboard back.
  QSignalSpy panelWanted(&w.canvas(), &CanvasView::panelWanted);
  w.edit()->samplesWhiteBalance = true;
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint(QPointF(60, 40)));
  EXPECT_LT(w.edit()->settings.cameraRaw.temperature, 0);
  EXPECT_EQ(panelWanted.count(), 1);
  w.edit()->samplesWhiteBalance = false;

  // A guide drawn across the picture.
  w.edit()->drawingCameraRawGeometryGuide = true;
  w.drag(QPointF(10, 30), QPointF(110, 36));
  ASSERT_EQ(w.edit()->settings.cameraRaw.geometry.guides.size(), 1u);
  EXPECT_EQ(panelWanted.count(), 1); // the guide tool is no eyedropper
  EXPECT_EQ(w.edit()->settings.cameraRaw.geometry.upright, CameraRawUprightMode::guided);
  w.edit()->drawingCameraRawGeometryGuide = false;

  // A targeted drag upwards on the parametric curve.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::geometry);
  w.edit()->targetsCameraRawCurve = true;
  ASSERT_TRUE(waitUntil([&] { return !w.edit()->preparing && !w.edit()->pending; }));
  w.drag(QPointF(60, 60), QPointF(60, 20));
  EXPECT_FALSE(w.edit()->cameraRawDrag);
  const CameraRawCurveSettings& curve = w.edit()->settings.cameraRaw.curve;
  EXPECT_GT(curve.shadows + curve.darks + curve.lights + curve.highlights, 0);

  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
  EXPECT_EQ(w.undoNames(), "Camera Raw Filter");
  EXPECT_EQ(w.action("Filter/Last Filter").text(), "Last Filter: Camera Raw Filter");
  // The panel leaves the screen with the edit.
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }));
}

TEST_F(CameraRawFilterWindowTest, ThePanelDocksBesideTheCanvasWhichGivesItRoom) {
  RawWindow w;
  w.window.resize(1400, 900);
  ASSERT_TRUE(waitUntil([&] { return w.window.width() == 1400; }));
  ASSERT_TRUE(waitUntil([&] { return w.canvas().width() > 0; }));
  const int before = w.canvas().width();
  const QRect layersBefore = w.content().layersPanel().geometry();
  w.open();
  ASSERT_TRUE(waitUntil([&] { return w.panelShown(); }));
  ASSERT_TRUE(waitUntil([&] { return w.canvas().width() < before; }))
      << "the canvas keeps its width under the panel";
  // Nothing of the window's contents lies under the panel.
  QWidget* panel = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("filterPanel"))
      panel = top;
  ASSERT_TRUE(panel);
  const int panelLeft = panel->frameGeometry().left();
  const QWidget& layers = w.content().layersPanel();
  EXPECT_LE(layers.mapToGlobal(QPoint(layers.width(), 0)).x(), panelLeft);
  EXPECT_LE(w.canvas().mapToGlobal(QPoint(w.canvas().width(), 0)).x(), panelLeft);
  EXPECT_EQ(layers.width(), layersBefore.width()) << "the layers panel keeps its width";
  // The window's toolbar keeps its tabs and zoom buttons in the narrower room.
  auto* tabs = w.window.findChild<QWidget*>(QStringLiteral("projectTabs"));
  auto* fit = w.window.findChild<QWidget*>(QStringLiteral("fitCanvas"));
  ASSERT_TRUE(tabs && fit);
  EXPECT_TRUE(waitUntil([&] { return tabs->isVisible() && fit->isVisible(); }))
      << "not hidden behind the toolbar's overflow button";

  w.key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !w.edit() && !w.panelShown(); }));
  EXPECT_TRUE(waitUntil([&] { return w.canvas().width() == before; }))
      << "the room goes back to the canvas";
}

} // namespace
} // namespace velmora
