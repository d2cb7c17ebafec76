/*
 * Clicks on real sliders to check that a press on a horizontal track brings the knob to the
 * pointer instead of moving it by a page step. The fixture joins the style to a slider of known
 * size, range and value, so an x position gives a predictable result. The second half covers
 * presses that keep their usual effect.
 */
#include "ui/chrome/SliderClickStyle.h"

#include <QApplication>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

/// A shown slider of 0…100 at 50, 200 points wide, drawn with the style.
struct StyledSlider {
  // Fusion is named as the base so that the knob's size does not depend on the desktop's style.
  explicit StyledSlider(Qt::Orientation orientation = Qt::Horizontal)
      : style(new SliderClickStyle(QStyleFactory::create(QStringLiteral("Fusion")))),
        slider(orientation) {
    slider.setStyle(style.get());
    slider.setRange(0, 100);
    slider.setValue(50);
    if (orientation == Qt::Horizontal)
      slider.resize(200, 24);
    else
      slider.resize(24, 200);
    slider.show();
  }
  // QSlider's own initStyleOption is protected, so the option is filled by hand. The style needs
  // the range and position to place the handle.
  QRect knob() {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.upsideDown =
        slider.orientation() == Qt::Horizontal && slider.layoutDirection() == Qt::RightToLeft;
    return style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
  }
  void press(QPoint at) {
    QTest::mousePress(&slider, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
  }
  // QWidget::setStyle takes no ownership. Declared before the slider, the style is destroyed after
  // it.
  std::unique_ptr<SliderClickStyle> style;
  QSlider slider;
};

} // namespace

TEST(SliderClickStyleTest, APressOnTheTrackPutsTheKnobThere) {
  struct Case {
    const char* name;
    Qt::LayoutDirection direction;
    int x;
    int value;
  };
  const Case cases[] = {
      {"left of the track's start", Qt::LeftToRight, 1, 0},
      {"right of its end", Qt::LeftToRight, 198, 100},
      {"right to left: the left end is the maximum", Qt::RightToLeft, 1, 100},
      {"right to left: the right end is the minimum", Qt::RightToLeft, 198, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyledSlider s;
    s.slider.setLayoutDirection(c.direction);
    s.press({c.x, 12});
    EXPECT_EQ(s.slider.value(), c.value);
  }
  // Near the middle of the track, the value under the pointer.
  StyledSlider s;
  s.press({150, 12});
  // 150 of 200 points is 75 percent. The allowance is there because the knob's centre travels less
  // than the full width.
  EXPECT_NEAR(s.slider.value(), 75, 4);
}

TEST(SliderClickStyleTest, KnobsVerticalDisabledAndEmptySlidersKeepTheirOwnPress) {
  {
    SCOPED_TRACE("a press on the knob leaves the value");
    StyledSlider s;
    const QRect knob = s.knob();
    // Just inside the knob's left edge and off its centre, so centring the knob on the pointer
    // would change the value.
    s.press(QPoint(knob.left() + 1, knob.center().y()));
    EXPECT_EQ(s.slider.value(), 50);
  }
  {
    SCOPED_TRACE("vertical: a page step, no jump");
    StyledSlider s(Qt::Vertical);
    // Near the bottom, the minimum's end: a jump would give about 0, a page step of 10 gives 40.
    s.press({12, 198});
    EXPECT_EQ(s.slider.value(), 50 - s.slider.pageStep());
  }
  {
    SCOPED_TRACE("disabled");
    StyledSlider s;
    s.slider.setEnabled(false);
    s.press({1, 12});
    EXPECT_EQ(s.slider.value(), 50);
  }
  {
    SCOPED_TRACE("minimum not below maximum");
    StyledSlider s;
    s.slider.setRange(7, 7);
    s.press({198, 12});
    EXPECT_EQ(s.slider.value(), 7);
  }
  {
    SCOPED_TRACE("the base style's hint elsewhere");
    StyledSlider s;
    EXPECT_EQ(
        s.style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, &s.slider),
        s.style->baseStyle()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, &s.slider));
  }
}
