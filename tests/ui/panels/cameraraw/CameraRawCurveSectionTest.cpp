// The develop panel's Curve section through the editor window: the point graph's clicks, drags
// and double-clicks, the parametric regions and splits, presets, rows and targeting.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/cameraraw/CameraRawCurveGraph.h"
#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawCurveSectionTest = WindowTest;

CameraRawControls* openCurve(RawPanelWindow& w, bool pointPage) {
  CameraRawControls* panel = w.open();
  if (!panel)
    return nullptr;
  QTest::mouseClick(&panel->sectionView(Section::curve).disclosure(), Qt::LeftButton);
  QApplication::processEvents();
  if (pointPage) {
    QTest::mouseClick(panel->curvePagePicker().group().button(1), Qt::LeftButton);
    QApplication::processEvents();
  }
  EXPECT_TRUE(panel->curveGraph().isVisible());
  return panel;
}

/// Pointer events on the graph at normalised positions (x right, y up).
struct GraphPointer {
  CameraRawCurveGraph& graph;
  QPointF at(double x, double y) const { return {x * graph.width(), (1 - y) * graph.height()}; }
  void send(QEvent::Type type, QPointF p) const {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, graph.mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(&graph, &event);
  }
  void press(double x, double y) const { send(QEvent::MouseButtonPress, at(x, y)); }
  void move(double x, double y) const { send(QEvent::MouseMove, at(x, y)); }
  void release(double x, double y) const { send(QEvent::MouseButtonRelease, at(x, y)); }
  void click(double x, double y) const {
    press(x, y);
    release(x, y);
  }
  void doubleClick(double x, double y) const {
    click(x, y);
    send(QEvent::MouseButtonDblClick, at(x, y));
    release(x, y);
  }
};

TEST_F(CameraRawCurveSectionTest, PointGraphClicksAddSelectMoveAndDoubleClicksRemove) {
  RawPanelWindow w;
  CameraRawControls* panel = openCurve(w, true);
  ASSERT_TRUE(panel);
  CameraRawCurveGraph& graph = panel->curveGraph();
  GraphPointer g{graph};
  const auto points = [&] { return w.raw().curve.rgb; };

  // An empty spot at x 0.5 adds a point, selects it, and it follows the pointer.
  g.press(0.5, 0.6);
  ASSERT_EQ(points().size(), 3u);
  EXPECT_EQ(graph.selected(), 1);
  EXPECT_TRUE(panel->curveReadout().isVisible());
  EXPECT_EQ(panel->curveReadout().text(), "In 128   Out 153");
  g.move(0.55, 0.7);
  g.release(0.55, 0.7);
  EXPECT_NEAR(points()[1].x, 0.55, 1e-9);
  EXPECT_NEAR(points()[1].y, 0.7, 1e-9);

  // Near a point (< 0.055): selects it and moves it; the ends only vertically.
  g.click(0.03, 0.03);
  EXPECT_EQ(graph.selected(), 0);
  EXPECT_EQ(points()[0].x, 0);
  EXPECT_NEAR(points()[0].y, 0.03, 1e-9);
  g.press(0.99, 0.98);
  g.move(0.7, 0.9);
  g.release(0.7, 0.9);
  EXPECT_EQ(points()[2].x, 1);
  EXPECT_NEAR(points()[2].y, 0.9, 1e-9);

  // Nothing is added at the edges or within 0.01 in x of a point.
  for (const auto& [x, y] : {std::pair{0.008, 0.5}, {0.995, 0.3}, {0.559, 0.2}}) {
    SCOPED_TRACE(x);
    g.click(x, y);
    EXPECT_EQ(points().size(), 3u);
  }

  // A drag past a neighbour stops 0.011 short of it, and the stored list keeps the point.
  g.click(0.3, 0.3);
  ASSERT_EQ(points().size(), 4u);
  ASSERT_EQ(graph.selected(), 1);
  g.press(0.3, 0.3);
  g.move(0.8, 0.4);
  g.release(0.8, 0.4);
  ASSERT_EQ(points().size(), 4u) << "the point survives the store";
  EXPECT_NEAR(points()[1].x, 0.55 - CameraRawCurveGraph::pointGap, 1e-9);

  // A double-click on an interior point removes it; on an end, or far away, nothing.
  const std::size_t before = points().size();
  g.doubleClick(1, 0.9);
  EXPECT_EQ(points().size(), before);
  g.doubleClick(0.2, 0.3);
  EXPECT_EQ(points().size(), before) << "0.04 or more from every interior point";
  g.doubleClick(0.55, 0.7);
  EXPECT_EQ(points().size(), before - 1);
  EXPECT_FALSE(graph.selected());
  EXPECT_FALSE(panel->curveReadout().isVisible());
}

TEST_F(CameraRawCurveSectionTest, AFullListTakesNoNewPointAndKeepsTheSelection) {
  RawPanelWindow w;
  CameraRawControls* panel = openCurve(w, true);
  ASSERT_TRUE(panel);
  GraphPointer g{panel->curveGraph()};
  Curve sixteen;
  for (int i = 0; i < 16; ++i)
    sixteen.push_back({i / 15.0, i / 15.0});
  panel->storeChannelPoints(sixteen);
  g.click(2 / 15.0, 2 / 15.0);
  ASSERT_EQ(panel->curveGraph().selected(), 2);
  g.click(0.5, 0.95);
  EXPECT_EQ(w.raw().curve.rgb.size(), 16u);
  EXPECT_EQ(panel->curveGraph().selected(), 2);
}

TEST_F(CameraRawCurveSectionTest, ParametricPressesMoveSplitsAndLiftRegionsInWholeNumbers) {
  RawPanelWindow w;
  CameraRawControls* panel = openCurve(w, false);
  ASSERT_TRUE(panel);
  GraphPointer g{panel->curveGraph()};
  const double bottom = 5 / 150.0; // inside the bottom 18 points

  // The nearest split follows the pointer; at a tie the left one moves.
  g.click(0.3, bottom);
  EXPECT_NEAR(w.raw().curve.shadowSplit, 30, 1e-9);
  g.click(0.40, bottom); // 10 from shadow (30), 10 from dark (50)
  EXPECT_NEAR(w.raw().curve.shadowSplit, 40, 1e-9);
  EXPECT_EQ(w.raw().curve.darkSplit, 50);
  // The dark split stops 2 right of the shadow split; the light split 2 right of the dark.
  g.press(0.5, bottom);
  g.move(0.2, bottom);
  g.release(0.2, bottom);
  EXPECT_NEAR(w.raw().curve.darkSplit, 42, 1e-9);
  g.press(0.75, bottom);
  g.move(0.1, bottom);
  g.release(0.1, bottom);
  EXPECT_NEAR(w.raw().curve.lightSplit, 44, 1e-9);

  // A region press without moving stores its amount rounded; half a height up adds 100.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::curve);
  panel->updateCurve([](CameraRawCurveSettings& c) { c.lights = 12.6; });
  g.click(0.6, 0.5);
  EXPECT_EQ(w.raw().curve.lights, 13);
  panel->updateCurve([](CameraRawCurveSettings& c) { c.darks = -20; });
  g.press(0.4, 0.3);
  g.move(0.45, 0.8);
  EXPECT_EQ(w.raw().curve.darks, 80);
  g.move(0.45, 1.0);
  g.release(0.45, 1.0);
  EXPECT_EQ(w.raw().curve.darks, 100);
  EXPECT_EQ(w.raw().curve.lights, 13);
}

TEST_F(CameraRawCurveSectionTest, PresetsChannelsRowsAndTargetingFollowTheEdit) {
  RawPanelWindow w;
  CameraRawControls* panel = openCurve(w, true);
  ASSERT_TRUE(panel);
  QComboBox& preset = panel->curvePresetPicker();
  EXPECT_EQ(preset.currentText(), "Linear");
  EXPECT_TRUE(panel->curveRow(4).isVisible()) << "Refine Saturation on RGB";
  EXPECT_FALSE(panel->curveRow(0).isVisible());

  // A selection, then the Red channel: the selection and readout go.
  GraphPointer g{panel->curveGraph()};
  g.click(0.5, 0.5);
  ASSERT_TRUE(panel->curveReadout().isVisible());
  QTest::mouseClick(panel->curveChannelPicker().group().button(1), Qt::LeftButton);
  EXPECT_EQ(w.edit()->cameraRawPointChannel, CameraRawPointChannel::red);
  EXPECT_FALSE(panel->curveGraph().selected());
  EXPECT_FALSE(panel->curveReadout().isVisible());
  EXPECT_FALSE(panel->curveRow(4).isVisible());

  emit preset.activated(2);
  ASSERT_EQ(w.raw().curve.red.size(), 4u);
  EXPECT_EQ(w.raw().curve.red[1].y, 0.18);
  EXPECT_EQ(preset.currentText(), "Medium Contrast");
  EXPECT_EQ(w.raw().curve.green.size(), 2u);
  QTest::mouseClick(panel->curveChannelPicker().group().button(0), Qt::LeftButton);
  EXPECT_EQ(preset.currentText(), "Custom") << "RGB keeps its own added point";
  emit preset.activated(3);
  EXPECT_EQ(w.raw().curve.rgb[1].y, 0.1);
  EXPECT_EQ(w.raw().curve.red[1].y, 0.18);
  emit preset.activated(0);
  EXPECT_EQ(w.raw().curve.rgb[1].y, 0.1) << "Custom changes nothing";

  // Parametric rows: slider unrounded, typed clamped by the store, knob reset.
  QTest::mouseClick(panel->curvePagePicker().group().button(0), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(panel->curveRow(0).isVisible());
  EXPECT_FALSE(panel->curveRow(4).isVisible());
  panel->curveRowSlider(1).onChange(12.4);
  EXPECT_DOUBLE_EQ(w.raw().curve.lights, 12.4);
  QLineEdit& field = panel->curveRowField(0);
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, "150");
  emit field.editingFinished();
  EXPECT_EQ(w.raw().curve.highlights, 100);
  scrub(panel->curveRowLabel(3), 30);
  EXPECT_EQ(w.raw().curve.shadows, 30);
  CameraRawSlider& lights = panel->curveRowSlider(1);
  QTest::mouseDClick(&lights, Qt::LeftButton, {}, lights.knobCentre().toPoint());
  EXPECT_EQ(w.raw().curve.lights, 0);

  // Targeting: the curve's ends the mixer's.
  w.edit()->targetsCameraRawMixer = true;
  QTest::mouseClick(&panel->curveTargetButton(), Qt::LeftButton);
  EXPECT_TRUE(w.edit()->targetsCameraRawCurve);
  EXPECT_FALSE(w.edit()->targetsCameraRawMixer);
  EXPECT_TRUE(panel->curveTargetButton().property("targeting").toBool());
  QTest::mouseClick(&panel->curveTargetButton(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->targetsCameraRawCurve);
  EXPECT_FALSE(w.edit()->targetsCameraRawMixer);
  // The mixer's button turns the curve's off in turn.
  w.edit()->targetsCameraRawCurve = true;
  QTest::mouseClick(&panel->mixerTargetButton(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->targetsCameraRawCurve);
  EXPECT_TRUE(w.edit()->targetsCameraRawMixer);
}

} // namespace
} // namespace velmora
