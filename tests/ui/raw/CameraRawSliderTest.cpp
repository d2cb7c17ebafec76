// The develop slider: painted tracks, pointer values, knob drags and resets, the glide of a track
// click and its guard against outside updates.
#include "ui/raw/CameraRawSlider.h"

#include "support/EventLoopWait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using Track = CameraRawSlider::Track;

/// A 212-point slider over −100…100 that records what it reports.
struct Slider {
  Slider() {
    // At 212 points wide, 6 points at each end are kept for the knob, leaving 200 points for 200
    // units. One point is thus one unit: x 6 is −100, x 106 is 0 and x 206 is 100. The positions
    // in the tests below rest on this width and range.
    slider.resize(212, 22);
    slider.setRange(-100, 100);
    slider.onChange = [this](double v) { changes.push_back(v); };
    slider.onReset = [this] { ++resets; };
    slider.show();
  }
  QPoint at(double x) const { return QPoint(int(x), 11); }
  CameraRawSlider slider;
  std::vector<double> changes;
  int resets = 0;
};

// In degrees from 0 up to 360. A grey has no hue and Qt reports −1 for it, so it comes out as −360
// and fails a comparison with a real hue.
double hueOf(const QColor& color) {
  return color.hsvHueF() * 360;
}

TEST(CameraRawSliderTest, TracksPaintTheirColoursFromTheMinimumEnd) {
  const std::vector<QColor> hue = CameraRawSlider::trackColors(Track::hue, 0);
  ASSERT_EQ(hue.size(), 2u);
  // For a hue of 0 the ends lie 50 degrees to either side, and −50 wraps round to 310.
  EXPECT_NEAR(hueOf(hue[0]), 310, 0.5);
  EXPECT_NEAR(hueOf(hue[1]), 50, 0.5);
  const std::vector<QColor> spectrum = CameraRawSlider::trackColors(Track::spectrum, 0);
  ASSERT_EQ(spectrum.size(), 13u);
  EXPECT_EQ(spectrum.front(), spectrum.back());
  EXPECT_NEAR(hueOf(spectrum.front()), 180, 0.5);
  // Thirteen stops make twelve steps, so index 6 is halfway round the circle from 180. The
  // comparison does not wrap: a hue of 359.9 would fail here.
  EXPECT_NEAR(hueOf(spectrum[6]), 0, 0.5);
  EXPECT_TRUE(CameraRawSlider::trackColors(Track::plain).empty());
  const struct {
    Track track;
    QColor first;
    QColor last;
  } fixed[] = {
      {Track::temperature, QColor::fromRgbF(0.22f, 0.46f, 0.95f),
       QColor::fromRgbF(0.98f, 0.82f, 0.18f)},
      {Track::tint, QColor::fromRgbF(0.28f, 0.70f, 0.34f), QColor::fromRgbF(0.70f, 0.40f, 0.64f)},
      {Track::chroma, QColor::fromRgbF(0.62f, 0.62f, 0.64f), QColor::fromRgbF(0.86f, 0.18f, 0.20f)},
      {Track::opposing, Qt::black, Qt::white},
  };
  for (const auto& c : fixed) {
    const std::vector<QColor> colors = CameraRawSlider::trackColors(c.track);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0], c.first);
    EXPECT_EQ(colors[1], c.last);
  }
  // Changing the track keeps the knob where it is.
  Slider s;
  s.slider.setValue(40);
  s.slider.setTrack(Track::temperature);
  EXPECT_EQ(s.slider.value(), 40);
}

TEST(CameraRawSliderTest, PointerPositionsGiveValuesOnTheTracksSteps) {
  Slider s;
  EXPECT_EQ(s.slider.valueAt(-50), -100);
  EXPECT_EQ(s.slider.valueAt(500), 100);
  EXPECT_EQ(s.slider.valueAt(106), 0);
  const double v = s.slider.valueAt(57.3);
  // The position is rounded to a ten-thousandth of the track: 51.3 / 200 = 0.2565, which gives
  // −100 + 51.3 = −48.7.
  EXPECT_DOUBLE_EQ(v, -100 + 200 * (std::round((57.3 - 6) / 200 * 10000) / 10000));
  s.slider.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(s.slider.valueAt(-50), 100);
  EXPECT_EQ(s.slider.valueAt(500), -100);
  // No room beyond the knob: the value stays.
  s.slider.setLayoutDirection(Qt::LeftToRight);
  s.slider.setValue(30);
  // A widget is not resized below its minimum width, so that is cleared first. At 12 points the
  // two 6-point ends use up the whole width and no track is left to divide by.
  s.slider.setMinimumWidth(0);
  s.slider.resize(12, 22);
  EXPECT_EQ(s.slider.valueAt(2), 30);
}

TEST(CameraRawSliderTest, ATrackClickReportsOnceAndGlidesUntouchedByUpdates) {
  Slider s;
  // One point short of the right end: (205 − 6) / 200 of the track is the value 99.
  QTest::mouseClick(&s.slider, Qt::LeftButton, {}, s.at(206 - 1));
  ASSERT_EQ(s.changes.size(), 1u) << "reported at once";
  EXPECT_NEAR(s.changes[0], 100, 1);
  EXPECT_TRUE(s.slider.isTrackingValue());
  s.slider.setValue(-70);
  EXPECT_NE(s.slider.value(), -70) << "an update does not move a gliding knob";
  ASSERT_TRUE(waitUntil([&] { return !s.slider.isTrackingValue(); }));
  EXPECT_EQ(s.slider.value(), -70) << "the last update shows once it rests";
  s.slider.setValue(10);
  EXPECT_EQ(s.slider.value(), 10);
  // A double-click on the track away from the knob jumps as a click does.
  s.changes.clear();
  // The knob rests at 10, which is x 116, so x 20 is well clear of it and must not count as a
  // reset.
  QTest::mouseDClick(&s.slider, Qt::LeftButton, {}, s.at(20));
  EXPECT_FALSE(s.changes.empty());
  EXPECT_EQ(s.resets, 0);
}

TEST(CameraRawSliderTest, TheKnobDragsFromWhereItWasTakenAndResetsOnADoubleClick) {
  Slider s;
  s.slider.setValue(0);
  const QPoint knob = s.slider.knobCentre().toPoint();
  QTest::mousePress(&s.slider, Qt::LeftButton, {}, knob + QPoint(3, 0));
  EXPECT_TRUE(s.changes.empty()) << "taking the knob moves nothing";
  QTest::mouseMove(&s.slider, knob + QPoint(23, 0));
  ASSERT_EQ(s.changes.size(), 1u);
  // The grip offset is kept: pressed 3 points right of the centre and moved to 23, the knob
  // travels 20 points, hence 20 units and not 23.
  EXPECT_NEAR(s.changes[0], 20, 0.05);
  s.slider.setValue(-50);
  EXPECT_NEAR(s.slider.value(), 20, 0.05) << "held: the knob stays under the pointer";
  QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, knob + QPoint(23, 0));
  EXPECT_FALSE(s.slider.isTrackingValue());
  // The value set while the knob was held takes effect on release, with no glide in between.
  EXPECT_EQ(s.slider.value(), -50);

  s.changes.clear();
  // The centre is read again because the knob now stands at −50, near x 56.
  QTest::mouseDClick(&s.slider, Qt::LeftButton, {}, s.slider.knobCentre().toPoint());
  EXPECT_EQ(s.resets, 1);
  EXPECT_TRUE(s.changes.empty()) << "no drag, no jump";
  EXPECT_FALSE(s.slider.isTrackingValue());
  s.slider.setValue(0);
  EXPECT_EQ(s.slider.value(), 0) << "the reset value shows at once";
}

} // namespace
} // namespace velmora
