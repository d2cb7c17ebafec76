// The develop panel's Geometry section through the editor window: Upright and guide drawing on
// the canvas, the projection, the transform rows and Constrain Crop.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "canvas/TransformOverlay.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawGeometrySectionTest = WindowTest;

// Returns null when there is no panel, so callers assert first. Events are processed after the
// click so that the opened section is laid out before a test clicks on its buttons.
CameraRawControls* openGeometry(RawPanelWindow& w) {
  CameraRawControls* panel = w.open();
  if (!panel)
    return nullptr;
  QTest::mouseClick(&panel->sectionView(Section::geometry).disclosure(), Qt::LeftButton);
  QApplication::processEvents();
  return panel;
}

// Button 1 is Guided and button 0 is Off. The choice goes through a real click, and events are
// processed so that the guide buttons have been shown or hidden before they are checked.
void chooseUpright(CameraRawControls& panel, bool guided) {
  QTest::mouseClick(panel.uprightPicker().group().button(guided ? 1 : 0), Qt::LeftButton);
  QApplication::processEvents();
}

TEST_F(CameraRawGeometrySectionTest, GuideDrawingFollowsUprightAndTwoDrawnGuidesAreKeptInOrder) {
  RawPanelWindow w;
  CameraRawControls* panel = openGeometry(w);
  ASSERT_TRUE(panel);
  ViewportController& viewport = w.session().viewport();
  // Off: nothing of the guides shows, whatever is stored.
  panel->changeCameraRaw([](CameraRawSettings& s) { s.geometry.guides.push_back({0, 0, 1, 1}); });
  EXPECT_FALSE(panel->drawGuidesButton().isVisible());
  EXPECT_FALSE(panel->guideNote().isVisible());
  EXPECT_FALSE(panel->clearGuidesButton().isVisible());
  panel->changeCameraRaw([](CameraRawSettings& s) { s.geometry.guides.clear(); });

  // Guided: the button, untinted, no note, no Clear while there is no guide.
  chooseUpright(*panel, true);
  EXPECT_EQ(w.raw().geometry.upright, CameraRawUprightMode::guided);
  EXPECT_TRUE(panel->drawGuidesButton().isVisible());
  EXPECT_FALSE(panel->drawGuidesButton().property("drawing").toBool());
  EXPECT_FALSE(panel->guideNote().isVisible());
  EXPECT_FALSE(panel->clearGuidesButton().isVisible());
  EXPECT_FALSE(w.edit()->drawingCameraRawGeometryGuide) << "choosing Guided does not draw";
  // Taken before the click, so the test can demand exactly one step however many the setup made.
  const int revision = viewport.brushRevision();
  QTest::mouseClick(&panel->drawGuidesButton(), Qt::LeftButton);
  EXPECT_TRUE(w.edit()->drawingCameraRawGeometryGuide);
  EXPECT_EQ(viewport.brushRevision(), revision + 1);
  EXPECT_TRUE(panel->guideNote().isVisible());
  EXPECT_TRUE(panel->drawGuidesButton().property("drawing").toBool());

  // Two guides drawn on the canvas, kept in the order drawn.
  w.drag(QPointF(10, 20), QPointF(100, 24));
  // Lets the drag's work finish before the guides are read and before the next one is drawn.
  w.settle();
  ASSERT_EQ(w.raw().geometry.guides.size(), 1u);
  EXPECT_TRUE(panel->clearGuidesButton().isVisible()) << "from the first guide on";
  w.drag(QPointF(30, 70), QPointF(36, 8));
  w.settle();
  const std::vector<CameraRawGeometryGuide>& guides = w.raw().geometry.guides;
  ASSERT_EQ(guides.size(), 2u);
  // Guides are stored as fractions of the 120 by 80 image: x 10 becomes 0.083 and y 70 becomes
  // 0.875. The tolerance of 0.02 allows about two pixels for mapping through the view. The second
  // guide starts at x 0.25, so swapped guides would fail.
  EXPECT_NEAR(guides[0].startX, 10 / 120.0, 0.02);
  EXPECT_NEAR(guides[0].endX, 100 / 120.0, 0.02);
  EXPECT_NEAR(guides[1].startY, 70 / 80.0, 0.02);
  EXPECT_NEAR(guides[1].endY, 8 / 80.0, 0.02);

  // The canvas draws them while drawing is on.
  auto* overlay = w.canvas().findChild<TransformOverlay*>();
  ASSERT_TRUE(overlay);
  // Counts guide-coloured pixels around (55, 22), the middle of the first guide from (10, 20) to
  // (100, 24). The grabbed image is in device pixels, so the view position is multiplied by its
  // ratio. The guide is nearly level, so a column of seven pixels crosses it even when the mapping
  // is a few pixels off.
  const auto guideInk = [&] {
    const QImage image = overlay->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const QPointF middle = w.viewPoint(QPointF(55, 22)) * ratio;
    int yellow = 0;
    for (int dy = -3; dy <= 3; ++dy) {
      const QColor c = image.pixelColor(middle.toPoint() + QPoint(0, dy));
      if (c.red() > 200 && c.green() > 150 && c.blue() < 120 && c.alpha() > 200)
        ++yellow;
    }
    return yellow;
  };
  EXPECT_GT(guideInk(), 0);

  // Off ends drawing and hides the guides on the canvas; Guided again keeps it off.
  chooseUpright(*panel, false);
  EXPECT_FALSE(w.edit()->drawingCameraRawGeometryGuide);
  // Off hides the guides without deleting them, which is why Clear is back as soon as Guided is
  // chosen again.
  EXPECT_EQ(w.raw().geometry.guides.size(), 2u) << "the guides stay stored";
  EXPECT_EQ(guideInk(), 0);
  chooseUpright(*panel, true);
  EXPECT_FALSE(w.edit()->drawingCameraRawGeometryGuide);
  EXPECT_TRUE(panel->clearGuidesButton().isVisible());
  QTest::mouseClick(&panel->clearGuidesButton(), Qt::LeftButton);
  EXPECT_TRUE(w.raw().geometry.guides.empty());
  EXPECT_FALSE(panel->clearGuidesButton().isVisible());
}

TEST_F(CameraRawGeometrySectionTest, TransformRowsRoundSlidersKeepTypedValuesAndStopAtTheirRange) {
  RawPanelWindow w;
  CameraRawControls* panel = openGeometry(w);
  ASSERT_TRUE(panel);
  AltKey alt(*panel);
  // Held for the whole test, so the clipping check after the first slider change shows that a
  // transform row ignores Alt.
  alt.held = true;
  CameraRawSliderRow& rotate = *panel->row("geometryRotate");
  CameraRawSliderRow& scale = *panel->row("geometryScale");
  rotate.slider().onChange(12.6);
  EXPECT_EQ(w.raw().geometry.rotate, 13);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  type(rotate, "60");
  EXPECT_EQ(w.raw().geometry.rotate, 45);
  type(rotate, "-60");
  EXPECT_EQ(w.raw().geometry.rotate, -45);
  type(scale, "12.4");
  EXPECT_DOUBLE_EQ(w.raw().geometry.scale, 12.4);
  // The field shows a whole number while the setting keeps the typed 12.4.
  EXPECT_EQ(scale.field().text(), "12");
  type(scale, "150");
  EXPECT_EQ(w.raw().geometry.scale, 100);
  QTest::mouseDClick(&scale.label(), Qt::LeftButton);
  EXPECT_EQ(w.raw().geometry.scale, 100) << "a label double-click changes nothing";
  // Scale stands at 100 here, so the knob centre is read now and lies at the end of the track.
  QTest::mouseDClick(&scale.slider(), Qt::LeftButton, {}, scale.slider().knobCentre().toPoint());
  EXPECT_EQ(w.raw().geometry.scale, 0);
  // Rotation was left at -45. Starting from there, a scrub of 80 might stop short of the upper
  // limit, while from 0 it has to be held at 45.
  type(rotate, "0");
  scrub(rotate.label(), 80);
  EXPECT_EQ(w.raw().geometry.rotate, 45);

  // Qt emits activated for a user's choice and not when code sets the index, so the test emits it
  // itself. That alone does not move the picker's index.
  emit panel->projectionPicker().activated(1);
  EXPECT_EQ(w.raw().geometry.projection, CameraRawProjection::rectilinear);
  QCheckBox& crop = panel->constrainCropToggle();
  // Aims near the left edge, where the box is drawn. The middle of a wide check box can lie
  // outside the area that takes clicks.
  QTest::mouseClick(&crop, Qt::LeftButton, {}, QPoint(6, crop.height() / 2));
  EXPECT_TRUE(w.raw().geometry.constrainCrop);
  // The reset goes through the session and not the panel, so the picker and the check box have to
  // follow a change made elsewhere.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::geometry);
  EXPECT_EQ(panel->projectionPicker().currentIndex(), 0);
  EXPECT_FALSE(crop.isChecked());
}

TEST_F(CameraRawGeometrySectionTest, ClosingTheFilterEndsEveryCanvasModeWithTheEdit) {
  RawPanelWindow w;
  CameraRawControls* panel = openGeometry(w);
  ASSERT_TRUE(panel);
  chooseUpright(*panel, true);
  QTest::mouseClick(&panel->drawGuidesButton(), Qt::LeftButton);
  panel->togglePointColorSampling();
  panel->toggleDefringe();
  panel->toggleCurveTargeting();
  // The three toggles above must not have ended drawing, or finding it off after reopening would
  // prove nothing.
  ASSERT_TRUE(w.edit()->drawingCameraRawGeometryGuide);
  w.session().adjustmentEdits().cancelFilterEdit();
  EXPECT_FALSE(w.edit());
  // The panel is looked up again because the earlier pointer came from the edit just cancelled.
  // The edit reference below is taken after this call for the same reason.
  panel = w.open();
  ASSERT_TRUE(panel);
  FilterEdit& edit = *w.edit();
  EXPECT_FALSE(edit.drawingCameraRawGeometryGuide);
  EXPECT_FALSE(edit.samplesPointColor);
  EXPECT_FALSE(edit.samplesDefringe);
  EXPECT_FALSE(edit.targetsCameraRawCurve);
  EXPECT_FALSE(edit.targetsCameraRawMixer);
  // The buttons are checked as well as the flags, since a tint left on would show a mode that the
  // new edit does not have.
  EXPECT_FALSE(panel->curveTargetButton().property("targeting").toBool());
  EXPECT_FALSE(panel->drawGuidesButton().property("drawing").toBool());
}

} // namespace
} // namespace velmora
