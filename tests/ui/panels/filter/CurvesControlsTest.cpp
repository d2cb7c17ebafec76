// The curves editor alone, over a plain settings value: adding, grabbing, dragging, removing and
// resetting points per channel.
#include "ui/panels/filter/CurvesControls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora {
namespace {

/// The editor bound to `settings`, its graph 255 × 255 points so that one
/// point is one curve unit (y upward from the bottom edge).
struct Editor {
  // The controls read and write the settings through the two callbacks below and the tests look at
  // them directly. Declared before the controls, so they exist by the time the controls'
  // constructor could ask for them.
  CurvesSettings settings;
  int writes = 0;
  CurvesControls controls{{[this] { return settings; },
                           [this](const CurvesSettings& s) {
                             settings = s;
                             ++writes;
                           }}};
  Editor() {
    controls.resize(300, 400);
    // Fixes the graph's size so that the helpers can turn curve units into widget points by
    // flipping y alone.
    controls.graph().setFixedSize(255, 255);
  }
  // Widget y grows downward, so curve point (100, 150) is pressed at (100, 105). The casts cut
  // fractions off: an x of 0.5 lands at 0.
  static QPoint at(double x, double y) { return QPoint(int(x), int(255 - y)); }
  void press(double x, double y) {
    QTest::mousePress(&controls.graph(), Qt::LeftButton, {}, at(x, y));
  }
  void move(double x, double y) {
    // Built by hand so that the event names the left button as held, which is what makes a move a
    // drag.
    QMouseEvent event(QEvent::MouseMove, at(x, y), at(x, y), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&controls.graph(), &event);
  }
  void release(double x, double y) {
    // On release the left button is the cause of the event and no longer counts among the held
    // ones.
    QMouseEvent event(QEvent::MouseButtonRelease, at(x, y), at(x, y), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&controls.graph(), &event);
  }
  void click(double x, double y) {
    press(x, y);
    release(x, y);
  }
  // The curve of the channel being edited, so its meaning changes when a test switches channels.
  const Curve& curve() const { return settings.channels[std::size_t(settings.channel)]; }
};

// A new curve has its two end points, so a click in the open makes three and the new one sits at
// index 1, selected.
TEST(CurvesControlsTest, AClickAddsAPointOrGrabsANearOne) {
  Editor e;
  e.click(100, 150);
  ASSERT_EQ(e.curve().size(), 3u);
  EXPECT_EQ(e.curve()[1], (CurvePoint{100, 150}));
  EXPECT_EQ(e.controls.selected(), 1u);
  EXPECT_EQ(e.controls.readout().text(), "Input 100 · Output 150");
  // Within 14 units: grabbed and moved only to the click's height.
  e.click(108, 140);
  // The click at (108, 140) is about 12.8 units from (100, 150), inside the grabbing distance, so
  // the count stays at three and the point takes the click's position.
  ASSERT_EQ(e.curve().size(), 3u);
  EXPECT_DOUBLE_EQ(e.curve()[1].x, 108);
  EXPECT_DOUBLE_EQ(e.curve()[1].y, 140);
  EXPECT_TRUE(e.settings.isValid());
}

TEST(CurvesControlsTest, DraggedPointsKeepTheirLimits) {
  Editor e;
  // A neighbour at 150 gives the dragged point a limit: the move to 200 stops at 149, which keeps
  // the points in order of x.
  e.settings.channels[0] = Curve{{0, 0}, {100, 100}, {150, 150}, {255, 255}};
  e.press(100, 100);
  e.move(200, 90);
  e.release(200, 90);
  EXPECT_EQ(e.curve()[1], (CurvePoint{149, 90})) << "stops 1 unit before its neighbour";
  e.press(0, 0);
  e.move(60, 40);
  e.release(60, 40);
  EXPECT_EQ(e.curve()[0], (CurvePoint{0, 40})) << "an end point only moves up and down";
  // A drag starting where nothing can be grabbed or added adds once it reaches a valid spot.
  Editor late;
  late.press(0.5, 200);
  // The press falls on the left edge, far above the end point at (0, 0): too far to grab it and
  // too close to the edge to add. Nothing happens until the move reaches x 128.
  EXPECT_EQ(late.curve().size(), 2u);
  late.move(128, 200);
  EXPECT_EQ(late.curve().size(), 3u);
}

// Checks the rules for adding on the static drag step, without a widget or events. A refused press
// must leave the curve alone and start no drag.
TEST(CurvesControlsTest, RefusedPoints) {
  struct Case {
    const char* name;
    Curve curve;
    QPointF press;
  };
  // Builds 32 points: the first, thirty at steps of 8 up to 240, and the last at 255. The press at
  // (250, 100) is far from both neighbours, so it would have to add a point rather than grab one.
  Curve full{{0, 0}};
  for (int i = 1; i < 31; ++i)
    full.push_back({i * 8.0, i * 8.0});
  full.push_back({255, 0});
  const Case cases[] = {
      {"a 33rd point", full, {250, 100}},
      {"x at 1", Curve{{0, 255}, {255, 0}}, {1, 100}},
      {"x at 254", Curve{{0, 255}, {255, 0}}, {254, 100}},
      {"within 1 unit of a point", Curve{{0, 255}, {100, 255}, {255, 255}}, {100.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curve curve = c.curve;
    std::optional<std::size_t> dragging;
    std::optional<std::size_t> selected;
    // The cases give y in curve units and the step expects widget coordinates, hence the flip. In
    // the last case the press is level with x 100.5 but 255 units below the point at 100, so the
    // spacing in x alone refuses it.
    CurvesControls::dragStep(curve, dragging, selected, QPointF(c.press.x(), 255 - c.press.y()),
                             QSizeF(255, 255));
    EXPECT_EQ(curve.size(), c.curve.size());
    EXPECT_FALSE(dragging);
  }
}

// Removing applies to the selected inner point; afterwards nothing is selected and the button is
// disabled until another inner point is chosen. Switching channels also clears the selection,
// since an index means nothing on another curve.
TEST(CurvesControlsTest, RemoveResetAndChannelSwitch) {
  Editor e;
  e.click(64, 100);
  e.click(192, 220);
  ASSERT_EQ(e.curve().size(), 4u);
  EXPECT_TRUE(e.controls.removeButton().isEnabled());
  QTest::mouseClick(&e.controls.removeButton(), Qt::LeftButton);
  EXPECT_EQ(e.curve().size(), 3u);
  EXPECT_FALSE(e.controls.selected());
  EXPECT_FALSE(e.controls.removeButton().isEnabled());
  e.click(0, 0);
  EXPECT_EQ(e.controls.selected(), 0u);
  EXPECT_FALSE(e.controls.removeButton().isEnabled()) << "end points stay";

  // Setting the index from code does not emit activated, the signal of a user's choice, so it is
  // sent by hand.
  e.controls.channelPicker().setCurrentIndex(2);
  emit e.controls.channelPicker().activated(2);
  EXPECT_EQ(e.settings.channel, LevelsChannel::green);
  EXPECT_FALSE(e.controls.selected());
  e.click(128, 64);
  EXPECT_EQ(e.settings.channels[2].size(), 3u);
  EXPECT_EQ(e.settings.channels[0].size(), 3u) << "the master curve is untouched";
  // Restores the straight line between the two corners on the current channel, green.
  QTest::mouseClick(&e.controls.resetButton(), Qt::LeftButton);
  EXPECT_EQ(e.settings.channels[2], (Curve{{0, 0}, {255, 255}}));
}

TEST(CurvesControlsTest, ReadoutTruncates) {
  // A graph ten points to the unit places a press at fractions of a unit.
  Editor e;
  e.controls.graph().setFixedSize(2550, 2550);
  // At ten widget points to the unit, x 1279 is 127.9, and 1908 from the top is 642 from the
  // bottom, or 64.2. The readout cuts both off, giving 127 where rounding would give 128. The
  // event is built by hand because the helper works with whole points on the smaller graph.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1279, 2550 - 642), QPointF(1279, 1908),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&e.controls.graph(), &press);
  ASSERT_EQ(e.curve().size(), 3u);
  EXPECT_NEAR(e.curve()[1].x, 127.9, 1e-9);
  EXPECT_NEAR(e.curve()[1].y, 64.2, 1e-9);
  EXPECT_EQ(e.controls.readout().text(), "Input 127 · Output 64");
}

} // namespace
} // namespace velmora
