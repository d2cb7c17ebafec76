// The develop panel's Detail section through the editor window: rows, the dependent noise pairs
// and the Alt-held sharpening mask.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QGraphicsOpacityEffect>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawDetailSectionTest = WindowTest;

// Returns null when the window gives no panel, so callers assert on the result before using it.
// The single click on the disclosure has to leave the body visible. If it does not, the failure is
// recorded here but the panel is still returned.
CameraRawControls* openDetail(RawPanelWindow& w) {
  CameraRawControls* panel = w.open();
  if (!panel)
    return nullptr;
  QTest::mouseClick(&panel->sectionView(Section::detail).disclosure(), Qt::LeftButton);
  EXPECT_TRUE(panel->sectionView(Section::detail).bodyWidget().isVisible());
  return panel;
}

// Reads a row's value through the row's own spec, so the tables below can name a row by its id
// without knowing which setting lies behind it. The accessor works on a local copy, which keeps
// the check away from the live edit.
double stored(RawPanelWindow& w, CameraRawSliderRow& row) {
  CameraRawSettings copy = w.raw();
  return row.spec().field(copy);
}

TEST_F(CameraRawDetailSectionTest, RowsRoundSliderValuesClampTypedOnesAndResetOnTheKnobOnly) {
  RawPanelWindow w;
  CameraRawControls* panel = openDetail(w);
  ASSERT_TRUE(panel);
  // The three ways a value gets in follow different rules. The slider rounds to whole numbers
  // (37.5 gives 38, 37.49 gives 37), typing keeps the fraction, and both typing and scrubbing stop
  // at the row's limits.
  enum Way { slider, typed, scrubbed };
  const struct {
    const char* row;
    Way way;
    double input;
    double stored;
    QString shown;
  } cases[] = {
      {"sharpenAmount", slider, 37.5, 38, "38"},    {"sharpenAmount", slider, 37.49, 37, "37"},
      {"sharpenAmount", typed, 37.5, 37.5, "38"},   {"sharpenAmount", typed, 200, 150, "150"},
      {"sharpenRadius", typed, -5, 0, "0"},         {"noiseLuminance", typed, -5, 0, "0"},
      {"sharpenAmount", scrubbed, 200, 150, "150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.input));
    CameraRawSliderRow& row = *panel->row(c.row);
    // Starts each case from zero. The scrub is relative and comes after a case that left the
    // amount at 150, so without this it would begin at the limit and pass without moving.
    type(row, "0");
    // Calling onChange directly hands the slider path an exact fraction, which a drag in pixels
    // could not promise.
    if (c.way == slider)
      row.slider().onChange(c.input);
    else if (c.way == typed)
      type(row, QString::number(c.input));
    else
      scrub(row.label(), int(c.input));
    // The stored value and the text are compared separately because they may differ: a typed 37.5
    // is stored as 37.5 but shown as 38.
    EXPECT_DOUBLE_EQ(stored(w, row), c.stored);
    EXPECT_EQ(row.field().text(), c.shown);
  }

  // Luminance and Color on, so their pairs take clicks.
  type(*panel->row("noiseLuminance"), "20");
  type(*panel->row("noiseColor"), "20");
  const struct {
    const char* row;
    double reset;
  } resets[] = {{"sharpenAmount", 0},         {"sharpenRadius", 10},
                {"sharpenDetail", 25},        {"sharpenMasking", 0},
                {"noiseLuminanceDetail", 50}, {"noiseLuminanceContrast", 0},
                {"noiseColorDetail", 50},     {"noiseColorSmoothness", 50}};
  for (const auto& c : resets) {
    SCOPED_TRACE(c.row);
    CameraRawSliderRow& row = *panel->row(c.row);
    // 3 is none of the reset values in the table, so neither a reset that did nothing nor an
    // unwanted one can go unnoticed.
    type(row, "3");
    QTest::mouseDClick(&row.label(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(stored(w, row), 3) << "a label double-click changes nothing";
    // The knob moves with the value, so its centre is asked for after the 3 is stored.
    QTest::mouseDClick(&row.slider(), Qt::LeftButton, {}, row.slider().knobCentre().toPoint());
    EXPECT_DOUBLE_EQ(stored(w, row), c.reset);
  }
}

TEST_F(CameraRawDetailSectionTest, NoisePairsAreFadedAndDisabledUntilTheirAmountIsAboveZero) {
  RawPanelWindow w;
  CameraRawControls* panel = openDetail(w);
  ASSERT_TRUE(panel);
  const struct {
    const char* amount;
    QWidget* pair;
    const char* dependent;
  } pairs[] = {{"noiseLuminance", &panel->luminanceNoisePair(), "noiseLuminanceContrast"},
               {"noiseColor", &panel->colorNoisePair(), "noiseColorDetail"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.amount);
    // Looks the effect up on each call, so the same check serves before and after the amount
    // changes.
    const auto opacity = [&] {
      return qobject_cast<QGraphicsOpacityEffect*>(p.pair->graphicsEffect())->opacity();
    };
    CameraRawSliderRow& dependent = *panel->row(p.dependent);
    const double before = stored(w, dependent);
    EXPECT_FALSE(p.pair->isEnabled());
    // Qt disables child widgets together with their parent, so disabling the pair is enough to
    // stop its sliders and fields.
    EXPECT_FALSE(dependent.slider().isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 0.45);
    // A press on the disabled knob changes nothing.
    QTest::mouseDClick(&dependent.slider(), Qt::LeftButton, {},
                       dependent.slider().knobCentre().toPoint());
    EXPECT_DOUBLE_EQ(stored(w, dependent), before);

    // 0.4 would round to 0 as a whole number, so this shows that the pair follows the stored
    // amount and not a rounded one.
    type(*panel->row(p.amount), "0.4");
    EXPECT_TRUE(p.pair->isEnabled());
    EXPECT_TRUE(dependent.field().isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    // Stored while the pair is on, so that the last check can tell a kept value from a default
    // one.
    type(dependent, "30");
    EXPECT_DOUBLE_EQ(stored(w, dependent), 30);

    type(*panel->row(p.amount), "0");
    EXPECT_FALSE(p.pair->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 0.45);
    EXPECT_DOUBLE_EQ(stored(w, dependent), 30) << "its value stays";
  }
}

TEST_F(CameraRawDetailSectionTest, TheSharpeningMaskFollowsAltOnMaskingChangesOnly) {
  RawPanelWindow w;
  CameraRawControls* panel = openDetail(w);
  ASSERT_TRUE(panel);
  AltKey alt(*panel);
  CameraRawSliderRow& masking = *panel->row("sharpenMasking");
  CameraRawSliderRow& amount = *panel->row("sharpenAmount");

  // Alt alone shows nothing; the next Masking change shows the mask.
  alt.press(masking.slider());
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  dragKnob(masking, 30);
  EXPECT_TRUE(w.edit()->cameraRawSharpenMask);
  EXPECT_GT(w.raw().detail.sharpenMasking, 0);
  EXPECT_FALSE(w.edit()->cameraRawClipping) << "no clipping view from this section";
  // Releasing Alt ends it; the next change follows Alt again.
  alt.release(masking.slider());
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  dragKnob(masking, 10);
  releaseKnob(masking);
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  // Only the key state changes here, with no press sent. The mask still has to appear, because the
  // Masking write itself looks at whether Alt is down.
  alt.held = true;
  masking.slider().onChange(40);
  EXPECT_TRUE(w.edit()->cameraRawSharpenMask);
  // The flag on the edit changes with the write, but the rendered mask is known only once the
  // preview has run, hence the settle before reading it.
  w.settle();
  EXPECT_TRUE(w.renderedSharpenMask) << "the preview of that write renders the mask";

  // A change of another row ends it, even with Alt held, and never shows it.
  amount.slider().onChange(20);
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  w.settle();
  EXPECT_FALSE(w.renderedSharpenMask);
  // Alt is still held from above, so it is the choice of row, not the key, that keeps the mask off
  // here.
  for (const char* other : {"sharpenAmount", "sharpenRadius", "noiseLuminance"}) {
    panel->row(other)->slider().onChange(50);
    EXPECT_FALSE(w.edit()->cameraRawSharpenMask) << other;
  }
  // The Masking row's own reset, typed value and scrub end it too.
  masking.slider().onChange(45);
  // Turns the mask on again before the reset. Without it the next check would pass on a mask that
  // was already off.
  ASSERT_TRUE(w.edit()->cameraRawSharpenMask);
  QTest::mouseDClick(&masking.slider(), Qt::LeftButton, {},
                     masking.slider().knobCentre().toPoint());
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  EXPECT_EQ(w.raw().detail.sharpenMasking, 0);
  masking.slider().onChange(45);
  type(masking, "12");
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);
  EXPECT_EQ(w.raw().detail.sharpenMasking, 12);

  // A clipping view shown by a Light row is left alone by detail writes.
  panel->row("exposure")->slider().onChange(1);
  // With Alt still down, the exposure change brings up the highlights view, which the detail write
  // below must leave as it is.
  ASSERT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
  // The same kind of write ended the sharpening mask earlier, so the two views have to be cleared
  // independently.
  amount.slider().onChange(30);
  EXPECT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
}

} // namespace
} // namespace velmora
