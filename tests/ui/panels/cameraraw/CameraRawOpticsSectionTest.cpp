// The develop panel's Optics section through the editor window: the lens-profile toggle, rows,
// the ordered hue ranges and the defringe eyedropper.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "session/view/ViewportController.h"
#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QCheckBox>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawOpticsSectionTest = WindowTest;

// Opens the filter and expands the Optics section by its disclosure. Answers null when the panel
// did not appear, so tests check the pointer first; a section that stays closed is recorded as a
// failure without stopping the test.
CameraRawControls* openOptics(RawPanelWindow& w) {
  CameraRawControls* panel = w.open();
  if (!panel)
    return nullptr;
  QTest::mouseClick(&panel->sectionView(Section::optics).disclosure(), Qt::LeftButton);
  EXPECT_TRUE(panel->sectionView(Section::optics).bodyWidget().isVisible());
  return panel;
}

// The profile toggle decides both a setting and the visibility of its rows. Hiding the rows must
// not touch their values, so a user who switches the profile off and on again finds the same
// numbers.
TEST_F(CameraRawOpticsSectionTest, TheLensProfileToggleShowsItsRowsAndHidingThemKeepsTheirValues) {
  RawPanelWindow w;
  CameraRawControls* panel = openOptics(w);
  ASSERT_TRUE(panel);
  QCheckBox& profile = panel->lensProfileToggle();
  EXPECT_FALSE(panel->lensProfileEntries().isVisible());
  QTest::mouseClick(&profile, Qt::LeftButton);
  EXPECT_TRUE(w.raw().optics.enableLensProfile);
  EXPECT_TRUE(panel->lensProfileEntries().isVisible());
  // Both rows start at 100, the full correction, as soon as the profile is enabled.
  EXPECT_EQ(panel->row("profileDistortion")->field().text(), "100");
  EXPECT_EQ(panel->row("profileVignetting")->field().text(), "100");
  // Typed away from the default of 100, so that the 40 found after hiding the rows cannot come
  // from a reset.
  type(*panel->row("profileDistortion"), "40");
  QTest::mouseClick(&profile, Qt::LeftButton);
  EXPECT_FALSE(w.raw().optics.enableLensProfile);
  EXPECT_FALSE(panel->lensProfileEntries().isVisible());
  EXPECT_EQ(w.raw().optics.profileDistortion, 40);

  QTest::mouseClick(&panel->chromaticAberrationToggle(), Qt::LeftButton);
  EXPECT_TRUE(w.raw().optics.removeChromaticAberration);
  // Another writer's change shows in the toggle.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::optics);
  // The reset goes through the session and not the check box, so the box can be unchecked here
  // only by following the settings.
  EXPECT_FALSE(panel->chromaticAberrationToggle().isChecked());
}

// Two rules are checked: which rows round a slider's value before storing it, and that typed
// values stop at the row's limits. Alt is held from the start, so the clipping check inside the
// loop covers both ways of writing.
TEST_F(CameraRawOpticsSectionTest, BipolarRowsKeepFractionsOthersRoundAndKnobsReset) {
  RawPanelWindow w;
  CameraRawControls* panel = openOptics(w);
  ASSERT_TRUE(panel);
  AltKey alt(*panel);
  alt.held = true;
  enum Way { slider, typed };
  // Rows that run both ways from zero keep the slider's fraction, such as 12.37 for distortion,
  // while one-sided rows store whole numbers: 12.5 becomes 13 and 49.5 becomes 50. Typed values
  // are limited, so 150 ends at 100 and -150 at -100.
  const struct {
    const char* row;
    Way way;
    double input;
    double stored;
  } cases[] = {
      {"distortion", slider, 12.37, 12.37},
      {"purpleAmount", slider, 12.5, 13},
      {"opticsVignetteMidpoint", slider, 49.5, 50},
      {"opticsVignetteAmount", slider, -20.25, -20.25},
      {"opticsVignetteAmount", typed, 150, 100},
      {"opticsVignetteAmount", typed, -150, -100},
      {"opticsVignetteMidpoint", typed, 500, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.input));
    CameraRawSliderRow& row = *panel->row(c.row);
    if (c.way == slider)
      row.slider().onChange(c.input);
    else
      type(row, QString::number(c.input));
    // The fixture hands out the settings as const, so the row's field accessor is applied to a
    // local mutable copy.
    CameraRawSettings copy = w.raw();
    EXPECT_DOUBLE_EQ(row.spec().field(copy), c.stored);
    EXPECT_FALSE(w.edit()->cameraRawClipping) << "Alt changes nothing here";
  }

  // Enables the profile so that its two rows are shown before the loop below double-clicks in
  // them.
  QTest::mouseClick(&panel->lensProfileToggle(), Qt::LeftButton);
  const struct {
    const char* row;
    double reset;
  } resets[] = {
      {"profileDistortion", 100},    {"profileVignetting", 100}, {"distortion", 0},
      {"purpleAmount", 0},           {"greenAmount", 0},         {"opticsVignetteAmount", 0},
      {"opticsVignetteMidpoint", 50}};
  for (const auto& c : resets) {
    SCOPED_TRACE(c.row);
    CameraRawSliderRow& row = *panel->row(c.row);
    // 7 differs from each default in the table, so a reset that did not happen cannot pass as one
    // that did.
    type(row, "7");
    QTest::mouseDClick(&row.label(), Qt::LeftButton);
    CameraRawSettings copy = w.raw();
    EXPECT_DOUBLE_EQ(row.spec().field(copy), 7) << "a label double-click changes nothing";
    QTest::mouseDClick(&row.slider(), Qt::LeftButton, {}, row.slider().knobCentre().toPoint());
    // The copy is a snapshot and has to be taken again after the knob's double-click.
    copy = w.raw();
    EXPECT_DOUBLE_EQ(row.spec().field(copy), c.reset);
  }
}

// Either end of a hue range may be dragged past the other; the stored pair is then put back in
// order instead of the move being refused.
TEST_F(CameraRawOpticsSectionTest, HueRangesStayOrderedAndTheirKnobsReset) {
  RawPanelWindow w;
  CameraRawControls* panel = openOptics(w);
  ASSERT_TRUE(panel);
  // Reads both ends anew at each call, so a comparison sees the latest write.
  const auto purple = [&] {
    return std::pair{w.raw().optics.purpleHueLow, w.raw().optics.purpleHueHigh};
  };
  // The purple range starts at 270 to 310. Moving the low end to 320 passes the high end, so the
  // two change places and 310 to 320 is stored.
  CameraRawSlider& purpleLow = panel->hueRangeSlider(0, false);
  purpleLow.onChange(320);
  EXPECT_EQ(purple(), (std::pair{310.0, 320.0}));
  EXPECT_DOUBLE_EQ(purpleLow.value(), 310) << "the slider shows what was stored";

  w.session().filters().resetCameraRawGroup(CameraRawGroup::optics);
  // A drag reports many values in a row, and each is combined with the pair stored last: 311 gives
  // 310 to 311, 315 gives 311 to 315, and 320 gives 315 to 320.
  for (double reported : {311.0, 315.0, 320.0})
    purpleLow.onChange(reported);
  EXPECT_EQ(purple(), (std::pair{315.0, 320.0}));
  // The same swap from the other side: 200.4 is rounded to 200 and lies below 315, so it becomes
  // the low end.
  panel->hueRangeSlider(0, true).onChange(200.4);
  EXPECT_EQ(purple(), (std::pair{200.0, 315.0}));

  const struct {
    int range;
    bool high;
    double reset;
  } resets[] = {{0, false, 270}, {0, true, 310}, {1, false, 60}, {1, true, 120}};
  // The group is reset for each entry, because a swap or a moved end left by the last one would
  // change the pair the next starts from.
  for (const auto& c : resets) {
    SCOPED_TRACE(c.reset);
    w.session().filters().resetCameraRawGroup(CameraRawGroup::optics);
    CameraRawSlider& slider = panel->hueRangeSlider(c.range, c.high);
    slider.onChange(c.high ? 200 : 100); // inside the other end, so it stays ordered
    QTest::mouseDClick(&slider, Qt::LeftButton, {}, slider.knobCentre().toPoint());
    const CameraRawOpticsSettings& o = w.raw().optics;
    // Range 0 is the purple one and range 1 the green one; the flag picks the end.
    const double stored = c.range == 0 ? (c.high ? o.purpleHueHigh : o.purpleHueLow)
                                       : (c.high ? o.greenHueHigh : o.greenHueLow);
    EXPECT_EQ(stored, c.reset);
  }
}

// The eyedropper is a mode, not a single shot: sampling the picture leaves it armed, and it ends
// when its button is clicked again. Both clicks on the button must advance the brush revision by
// one.
TEST_F(CameraRawOpticsSectionTest, TheDefringeEyedropperTogglesAndAClickOnTheLayerKeepsItOn) {
  RawPanelWindow w;
  CameraRawControls* panel = openOptics(w);
  ASSERT_TRUE(panel);
  CameraRawSymbolButton& eyedropper = panel->defringeEyedropper();
  ViewportController& viewport = w.session().viewport();
  const int revision = viewport.brushRevision();
  QTest::mouseClick(&eyedropper, Qt::LeftButton);
  EXPECT_TRUE(w.edit()->samplesDefringe);
  EXPECT_TRUE(panel->defringeHint().isVisible());
  EXPECT_EQ(viewport.brushRevision(), revision + 1);

  // The warm picture is nearer the green range: it is set around the hue, with amount 50.
  w.drag(QPointF(60, 40), QPointF(60, 40));
  w.settle();
  EXPECT_TRUE(w.edit()->samplesDefringe);
  EXPECT_TRUE(panel->defringeHint().isVisible());
  EXPECT_EQ(w.raw().optics.greenAmount, 50);
  EXPECT_EQ(panel->row("greenAmount")->field().text(), "50");

  // Read again after sampling, so that the last check measures the second button click alone.
  const int sampled = viewport.brushRevision();
  QTest::mouseClick(&eyedropper, Qt::LeftButton);
  EXPECT_FALSE(w.edit()->samplesDefringe);
  EXPECT_FALSE(panel->defringeHint().isVisible());
  EXPECT_EQ(viewport.brushRevision(), sampled + 1);
}

} // namespace
} // namespace velmora
