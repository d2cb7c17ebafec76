// The develop panel's Color Grading section through the editor window: the grade wheel's presses,
// drags and double-clicks, its disc, the pages, readouts and the tonal sliders.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"
#include "ui/panels/cameraraw/GradeWheel.h"

#include <QComboBox>
#include <QMouseEvent>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawGradingSectionTest = WindowTest;

// Does not click the disclosure, because this section is expected to be open already. Events are
// processed so that the wheels have their final size before positions on them are used.
CameraRawControls* openGrading(RawPanelWindow& w) {
  CameraRawControls* panel = w.open();
  if (panel) {
    EXPECT_TRUE(panel->sectionView(Section::colorGrading).bodyWidget().isVisible());
    QApplication::processEvents();
  }
  return panel;
}

// Builds the event by hand because the tests need half-point positions such as 18.5 and moves far
// outside the wheel. As Qt expects, a move names no button of its own, and a release reports no
// button still held. sendEvent delivers at once, so settings can be read straight after.
void send(GradeWheel& wheel, QEvent::Type type, QPointF at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, wheel.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &event);
}

void click(GradeWheel& wheel, QPointF at) {
  send(wheel, QEvent::MouseButtonPress, at);
  send(wheel, QEvent::MouseButtonRelease, at);
}

TEST_F(CameraRawGradingSectionTest, AWheelPressSetsHueFromTheAngleAndSaturationFromTheDistance) {
  RawPanelWindow w;
  CameraRawControls* panel = openGrading(w);
  ASSERT_TRUE(panel);
  GradeWheel& wheel = panel->gradeWheel(0);
  // The positions below hold only for this size: the centre is at 43 and the knob travels 37 from
  // it.
  ASSERT_EQ(wheel.size(), QSize(86, 86));
  const QPointF c(43, 43);
  // Hue is the angle counter-clockwise from 3 o'clock, and since y grows downwards, up is 90.
  // Saturation is the distance over 37, as a percentage: 18.5 gives 50, 20 gives about 54, and 40
  // is capped at 100. The centre has no angle and gives hue 0.
  const struct {
    const char* name;
    QPointF at;
    double hue;
    double saturation;
  } cases[] = {
      {"centre", c, 0, 0},
      {"37 points up", c + QPointF(0, -37), 90, 100},
      {"18.5 points left", c + QPointF(-18.5, 0), 180, 50},
      {"below", c + QPointF(0, 20), 270, 20 / 37.0 * 100},
      {"right, past the travel", c + QPointF(40, 0), 0, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    click(wheel, k.at);
    EXPECT_NEAR(w.raw().grading.shadows.hue, k.hue, 1e-9);
    EXPECT_NEAR(w.raw().grading.shadows.saturation, k.saturation, 1e-9);
  }
  // A corner of the square is outside the disc: nothing.
  click(wheel, c + QPointF(0, -37));
  // This point is 41 left and 41 up, about 58 from the centre and so beyond the disc. The press
  // before it set hue 90, while an accepted press here would give 135.
  click(wheel, QPointF(2, 2));
  EXPECT_EQ(w.raw().grading.shadows.hue, 90);
  // A drag leaving the disc keeps following the angle at full saturation.
  send(wheel, QEvent::MouseButtonPress, c + QPointF(10, 0));
  // The press began inside the disc, so the move still counts at 243 points from the centre. It
  // lies level with the centre on the left, which gives hue 180, and the distance is capped at
  // 100.
  send(wheel, QEvent::MouseMove, QPointF(-200, 43));
  EXPECT_DOUBLE_EQ(w.raw().grading.shadows.hue, 180);
  EXPECT_DOUBLE_EQ(w.raw().grading.shadows.saturation, 100);
  send(wheel, QEvent::MouseButtonRelease, QPointF(-200, 43));
  EXPECT_EQ(w.raw().grading.midtones.saturation, 0) << "other wheels untouched";
  // The knob is drawn where the values say.
  EXPECT_NEAR(wheel.knobCentre().x(), 43 - 37, 1e-9);
  EXPECT_NEAR(wheel.knobCentre().y(), 43, 1e-9);
}

TEST_F(CameraRawGradingSectionTest, ADoubleClickResetsHueAndSaturationOfThatWheelOnly) {
  RawPanelWindow w;
  CameraRawControls* panel = openGrading(w);
  ASSERT_TRUE(panel);
  // The three numbers are hue, saturation and luminance.
  panel->changeCameraRaw([](CameraRawSettings& s) {
    s.grading.midtones = {120, 60, 25};
    s.grading.highlights = {40, 30, -10};
  });
  // 17 right and 13 up of the centre, about 21 away and so well inside the disc.
  QTest::mouseDClick(&panel->gradeWheel(1), Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_EQ(w.raw().grading.midtones.hue, 0);
  EXPECT_EQ(w.raw().grading.midtones.saturation, 0);
  EXPECT_EQ(w.raw().grading.midtones.luminance, 25);
  EXPECT_EQ(w.raw().grading.highlights.hue, 40);
  EXPECT_EQ(w.raw().grading.highlights.saturation, 30);
  // Not in a corner.
  panel->changeCameraRaw([](CameraRawSettings& s) { s.grading.midtones = {120, 60, 25}; });
  // 42 left and 41 down, about 59 from the centre, which is outside the disc though still inside
  // the widget.
  QTest::mouseDClick(&panel->gradeWheel(1), Qt::LeftButton, {}, QPoint(1, 84));
  EXPECT_EQ(w.raw().grading.midtones.hue, 120);
}

TEST_F(CameraRawGradingSectionTest, TheDiscHasHue90AtTwelveOClockAndRunsCounterClockwise) {
  RawPanelWindow w;
  CameraRawControls* panel = openGrading(w);
  ASSERT_TRUE(panel);
  const QImage image = panel->gradeWheel(0).grab().toImage();
  // On a dense screen the grabbed image has more than 86 pixels a side, so the sample positions
  // are scaled to match.
  const double scale = image.width() / 86.0;
  const struct {
    QPointF at;
    double hue;
  } cases[] = {{{43, 10}, 90}, {{10, 43}, 180}, {{43, 76}, 270}, {{66, 20}, 45}};
  // The samples sit inside the rim. The last is 23 right and 23 up, exactly 45 degrees, and it
  // tells a counter-clockwise disc from a mirrored one.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.hue);
    const QColor pixel = image.pixelColor((k.at * scale).toPoint());
    // None of the sampled hues is near 0 or 360, where a small error would wrap round and break a
    // plain difference.
    EXPECT_NEAR(pixel.hsvHueF() * 360, k.hue, 8);
    // A greyish pixel has no dependable hue, so the sample also has to be clearly coloured.
    EXPECT_GT(pixel.hsvSaturationF(), 0.5);
  }
}

TEST_F(CameraRawGradingSectionTest, PagesReadoutsAndTheTonalSlidersFollowTheSettings) {
  RawPanelWindow w;
  CameraRawControls* panel = openGrading(w);
  ASSERT_TRUE(panel);
  QComboBox& page = panel->gradePagePicker();
  ASSERT_EQ(page.count(), 5);
  EXPECT_EQ(page.currentText(), "Three-Way");
  EXPECT_TRUE(panel->gradeThreeWay().isVisible());
  EXPECT_FALSE(panel->gradeColumn(3).isVisible());
  EXPECT_EQ(panel->gradeReadout(1).text(), QString::fromUtf8("0°  0"));

  // Emitted by hand because Qt sends activated for a user's choice only. Index 2 is Midtones, and
  // column 3 is the single column that the one-tone page shows in place of the three small ones.
  emit page.activated(2);
  EXPECT_EQ(w.edit()->cameraRawGradePage, CameraRawGradePage::midtones);
  EXPECT_FALSE(panel->gradeThreeWay().isVisible());
  EXPECT_TRUE(panel->gradeColumn(3).isVisible());
  EXPECT_EQ(panel->gradeCaption(3).text(), "Midtones");
  // Wheel 3 writes to the tone of the current page. Half the travel straight up gives hue 90 and
  // saturation 50, and wheel 1 must show the same values back on the Three-Way page.
  click(panel->gradeWheel(3), QPointF(43, 43 - 18.5));
  EXPECT_EQ(w.raw().grading.midtones.hue, 90);
  EXPECT_EQ(w.raw().grading.midtones.saturation, 50);
  emit page.activated(0);
  EXPECT_TRUE(panel->gradeThreeWay().isVisible());
  EXPECT_EQ(panel->gradeReadout(1).text(), QString::fromUtf8("90°  50"));
  EXPECT_EQ(panel->gradeWheel(1).saturation(), 50);

  // Readouts round to the nearest whole number with halves going up, so 12.5 shows 13 and 0.5
  // shows 1. Hue is not wrapped: 359.6 shows 360, not 0.
  const struct {
    double hue;
    double saturation;
    const char* shown;
  } readouts[] = {{359.6, 0.5, "360°  1"}, {12.5, 49.4, "13°  49"}, {360, 100, "360°  100"}};
  for (const auto& r : readouts) {
    panel->changeCameraRaw([&](CameraRawSettings& s) {
      s.grading.highlights.hue = r.hue;
      s.grading.highlights.saturation = r.saturation;
    });
    EXPECT_EQ(panel->gradeReadout(2).text(), QString::fromUtf8(r.shown));
  }
  // Hue 360 draws the knob at 3 o'clock.
  EXPECT_NEAR(panel->gradeWheel(2).knobCentre().y(), 43, 1e-9);
  EXPECT_GT(panel->gradeWheel(2).knobCentre().x(), 43);

  // The tonal sliders: values unrounded, knob resets, Alt shows nothing.
  AltKey alt(*panel);
  // Stays down for all the slider changes below, so the clipping check covers the three of them.
  alt.held = true;
  // These sliders store what they are given, fraction included, unlike the sharpening and
  // transform rows, which round.
  panel->blendingSlider().onChange(62.25);
  panel->balanceSlider().onChange(-12.5);
  panel->gradeLuminance(0).onChange(33.3);
  EXPECT_DOUBLE_EQ(w.raw().grading.blending, 62.25);
  EXPECT_DOUBLE_EQ(w.raw().grading.balance, -12.5);
  EXPECT_DOUBLE_EQ(w.raw().grading.shadows.luminance, 33.3);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  // Blending resets to 50 and the other two to 0. The values stored above differ from these, so a
  // double-click that did nothing would fail.
  for (auto [slider, reset] : {std::pair{&panel->blendingSlider(), 50.0},
                               {&panel->balanceSlider(), 0.0},
                               {&panel->gradeLuminance(0), 0.0}}) {
    QTest::mouseDClick(slider, Qt::LeftButton, {}, slider->knobCentre().toPoint());
    EXPECT_DOUBLE_EQ(slider->value(), reset);
  }
  // The loop read the sliders' own values, and this confirms that the resets also reached the
  // settings.
  EXPECT_EQ(w.raw().grading.blending, 50);
  EXPECT_EQ(w.raw().grading.balance, 0);
  EXPECT_EQ(w.raw().grading.shadows.luminance, 0);
}

} // namespace
} // namespace velmora
