// The develop panel of the Camera Raw Filter through the editor window: rows, the Alt-held
// clipping views, section headers, white balance, scopes and the panel's key watcher.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "canvas/CanvasView.h"
#include "platform/WorkerPools.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawScopeArea.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;

using CameraRawControlsTest = WindowTest;

// Puts values in by slider, label scrub and text field. Slider values are rounded to the row's
// step, the other two are kept as given, and all must end inside the row's range.
TEST_F(CameraRawControlsTest, RowsStoreSliderValuesRoundedAndScrubbedOrTypedOnesAsGiven) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  // Selects the input path for a case; the loop below turns it into a slider callback, a label
  // scrub or typed text.
  enum Way { slider, scrubbed, typed };
  const struct {
    const char* name;
    const char* row;
    Way way;
    double input;
    double stored;
    // The text can differ from the stored number: a typed texture of 12.4 stays 12.4 in the
    // settings but reads "12".
    QString shown;
  } cases[] = {
      {"exposure slider to hundredths", "exposure", slider, 1.2345, 1.23, "1.23"},
      {"contrast slider to whole", "contrast", slider, 12.5, 13, "13"},
      {"negative halves away from zero", "contrast", slider, -12.5, -13, "-13"},
      {"texture slider", "texture", slider, 37.6, 38, "38"},
      {"exposure scrub 250 points", "exposure", scrubbed, 250, 2.5, "2.5"},
      {"exposure scrub stops at the end", "exposure", scrubbed, 600, 5, "5"},
      {"typed exposure is clamped", "exposure", typed, 7, 5, "5"},
      {"typed highlights are clamped", "highlights", typed, 150, 100, "100"},
      {"typed texture is kept unrounded", "texture", typed, 12.4, 12.4, "12"},
      {"typed glow below its range", "glow", typed, -20, 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawSliderRow* row = panel->row(QString::fromUtf8(c.row));
    ASSERT_TRUE(row);
    // Starts every case from zero. A scrub adds to the current value, so 250 points give 2.5 at
    // 0.01 a point, and 600 points would give 6 but stop at 5.
    panel->resetSlider(row->spec().field, 0);
    if (c.way == slider)
      row->slider().onChange(c.input);
    else if (c.way == scrubbed)
      scrub(row->label(), int(c.input));
    else
      type(*row, QString::number(c.input));
    // A copy is taken because the field accessor wants settings it may modify, while the panel
    // window hands out a const reference.
    CameraRawSettings stored = w.raw();
    EXPECT_DOUBLE_EQ(row->spec().field(stored), c.stored);
    EXPECT_EQ(row->field().text(), c.shown);
    // The knob must sit at the clamped and rounded value that was stored, not at the raw input.
    EXPECT_DOUBLE_EQ(row->slider().value(), c.stored);
  }
  // Exposure shows up to two fraction digits, without trailing zeros.
  CameraRawSliderRow& exposure = *panel->row("exposure");
  // The name typed hides the enumerator of the same name inside this loop; here it is the number
  // entered.
  for (const auto& [typed, shown] :
       {std::pair{1.5, "1.5"}, {1.25, "1.25"}, {1.257, "1.26"}, {0.0, "0"}}) {
    type(exposure, QString::number(typed));
    EXPECT_EQ(exposure.field().text(), shown) << typed;
  }
}

// Double-clicks the label and then the knob of each row, and both must bring back that row's own
// default, which is not zero for grain size, roughness and the vignette's midpoint and feather.
TEST_F(CameraRawControlsTest, DoubleClicksResetEachRowToItsOwnValue) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  const struct {
    const char* row;
    double reset;
  } cases[] = {{"exposure", 0},        {"temperature", 0},       {"grainSize", 25},
               {"grainRoughness", 50}, {"vignetteMidpoint", 50}, {"vignetteFeather", 50},
               {"vignetteAmount", 0},  {"grainAmount", 0}};
  // Effects starts collapsed, and its grain and vignette rows have to be on screen to be clicked.
  panel->setExpanded(Section::effects, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    CameraRawSliderRow& row = *panel->row(c.row);
    // 3 is inside the range of all these rows and differs from each reset value, so a double-click
    // that did nothing would be noticed.
    type(row, "3");
    // The cast only satisfies the accessor's signature; the value is read and never written
    // through it.
    ASSERT_DOUBLE_EQ(row.spec().field(const_cast<CameraRawSettings&>(w.raw())), 3);
    QTest::mouseDClick(&row.label(), Qt::LeftButton);
    CameraRawSettings stored = w.raw();
    EXPECT_DOUBLE_EQ(row.spec().field(stored), c.reset);
    // The label has already reset the row, so the value is set again to give the knob something to
    // undo.
    type(row, "3");
    QTest::mouseDClick(&row.slider(), Qt::LeftButton, {}, row.slider().knobCentre().toPoint());
    stored = w.raw();
    EXPECT_DOUBLE_EQ(row.spec().field(stored), c.reset) << "knob";
  }
  // The two Amount rows write their own fields.
  type(*panel->row("vignetteAmount"), "-30");
  type(*panel->row("grainAmount"), "40");
  EXPECT_EQ(w.raw().vignetteAmount, -30);
  EXPECT_EQ(w.raw().grainAmount, 40);
}

// Each case presses Alt, drags the knob, checks the view during the drag, then lets go of the
// mouse and of Alt in that order. Rows with no view of their own must switch off one that is
// already showing.
TEST_F(CameraRawControlsTest, AltHeldWhileDraggingShowsTheClippingViewTheRowAsksFor) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  AltKey alt(*panel);
  const struct {
    const char* row;
    // An empty value means the row has no clipping view, so the shadows view set before the drag
    // must be gone during it.
    std::optional<CameraRawClipping> shown;
  } cases[] = {{"exposure", CameraRawClipping::highlights},
               {"highlights", CameraRawClipping::highlights},
               {"whites", CameraRawClipping::highlights},
               {"shadows", CameraRawClipping::shadows},
               {"blacks", CameraRawClipping::shadows},
               {"contrast", std::nullopt},
               {"temperature", std::nullopt},
               {"clarity", std::nullopt}};
  panel->setExpanded(Section::effects, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    CameraRawSliderRow& row = *panel->row(c.row);
    // A view left on from before: the row's first value decides afresh.
    w.edit()->cameraRawClipping = CameraRawClipping::shadows;
    alt.press(row.slider());
    // The button stays down until releaseKnob, so the checks that follow see the state in the
    // middle of a drag.
    dragKnob(row, 20);
    EXPECT_EQ(w.edit()->cameraRawClipping, c.shown);
    EXPECT_NE(row.spec().field(const_cast<CameraRawSettings&>(w.raw())), 0) << "the drag writes";
    releaseKnob(row);
    alt.release(row.slider());
    // Ending the drag is not what this relies on: the view has to be off once Alt has been
    // released as well.
    EXPECT_FALSE(w.edit()->cameraRawClipping);
  }
  // Without Alt a clipping row shows nothing.
  dragKnob(*panel->row("shadows"), -20);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  releaseKnob(*panel->row("shadows"));
  // A scrub never asks for a view, Alt held or not.
  CameraRawSliderRow& shadows = *panel->row("shadows");
  alt.press(shadows.label());
  scrub(shadows.label(), 10);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  alt.release(shadows.label());
}

// Follows one clipping view through the ways it can end: Alt released during the drag, the
// application losing focus, and a reset. Render counts show that ending it costs one preview and
// that a release with nothing to end costs none.
TEST_F(CameraRawControlsTest, ReleasingAltMidDragClearsTheViewOnceAndAResetClearsIt) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  AltKey alt(*panel);
  CameraRawSliderRow& highlights = *panel->row("highlights");
  CameraRawSlider& slider = highlights.slider();
  alt.press(slider);
  dragKnob(highlights, 20);
  ASSERT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
  // Lets the previews caused by the drag finish before counting; otherwise a late one would be
  // taken for the effect of releasing Alt.
  w.settle();
  const int before = w.renders;
  alt.release(slider);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  w.settle();
  EXPECT_EQ(w.renders, before + 1) << "one new preview without the view";
  // This second release finds no view on, so it must not start a render.
  alt.release(slider);
  w.settle();
  EXPECT_EQ(w.renders, before + 1) << "nothing on a release with no view on";
  // The drag goes on without Alt: the view stays off; with Alt again it returns.
  const QPoint at = slider.knobCentre().toPoint();
  QTest::mouseMove(&slider, at + QPoint(5, 0));
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  alt.press(slider);
  QTest::mouseMove(&slider, at + QPoint(10, 0));
  EXPECT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
  releaseKnob(highlights);
  alt.release(slider);

  // The sharpening mask ends with Alt as well.
  w.edit()->cameraRawSharpenMask = true;
  alt.release(slider);
  EXPECT_FALSE(w.edit()->cameraRawSharpenMask);

  // A release elsewhere is never seen: leaving the application ends the views too.
  w.edit()->cameraRawClipping = CameraRawClipping::shadows;
  // Sent straight to the application object, so no real change of focus is needed and the handler
  // has run when sendEvent returns.
  QEvent away(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &away);
  EXPECT_FALSE(w.edit()->cameraRawClipping);

  // A double-click reset clears the view even with Alt held.
  alt.press(slider);
  dragKnob(highlights, -30);
  releaseKnob(highlights);
  // The view outlasts the mouse release because Alt is still down, which leaves something for the
  // double-click to clear.
  ASSERT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
  // The Alt modifier travels with the click itself, so the reset has to clear the view although
  // the event says Alt is held.
  QTest::mouseDClick(&highlights.label(), Qt::LeftButton, Qt::AltModifier);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
  EXPECT_EQ(w.raw().highlights, 0);
  alt.release(slider);
}

// For every section, applies settings that have no effect alone, then one that does, and watches
// the eye switch and reset button appear, act and disappear. The default expansion of a new panel
// is checked afterwards.
TEST_F(CameraRawControlsTest, HeadersShowTheSwitchAndResetExactlyWhileTheirGroupIsAdjusted) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  const struct {
    Section section;
    void (*adjust)(CameraRawSettings&);
    // Changes values that leave the picture alone without their main control: a grain size of 70
    // means nothing while the grain amount is 0. They must not make the header buttons appear.
    void (*neutral)(CameraRawSettings&);
  } cases[] = {
      {Section::light, [](CameraRawSettings& s) { s.exposure = 0.5; }, [](CameraRawSettings&) {}},
      {Section::color, [](CameraRawSettings& s) { s.temperature = 10; },
       [](CameraRawSettings& s) { s.whiteBalance = CameraRawWhiteBalance::automatic; }},
      {Section::effects, [](CameraRawSettings& s) { s.grainAmount = 10; },
       [](CameraRawSettings& s) {
         s.glowStyle = CameraRawGlowStyle::halation;
         s.grainSize = 70;
       }},
      {Section::colorGrading, [](CameraRawSettings& s) { s.grading.shadows.saturation = 10; },
       [](CameraRawSettings& s) { s.grading.blending = 20; }},
      {Section::curve, [](CameraRawSettings& s) { s.curve.darks = 10; },
       [](CameraRawSettings& s) { s.curve.darkSplit = 40; }},
      {Section::colorMixer, [](CameraRawSettings& s) { s.mixer.hue[2] = 10; },
       [](CameraRawSettings&) {}},
      {Section::detail, [](CameraRawSettings& s) { s.detail.sharpenAmount = 10; },
       [](CameraRawSettings& s) { s.detail.sharpenRadius = 30; }},
      {Section::optics, [](CameraRawSettings& s) { s.optics.enableLensProfile = true; },
       [](CameraRawSettings& s) { s.optics.purpleHueLow = 250; }},
      {Section::geometry, [](CameraRawSettings& s) { s.geometry.rotate = 5; },
       [](CameraRawSettings& s) { s.geometry.constrainCrop = true; }},
      {Section::calibration, [](CameraRawSettings& s) { s.calibration.redHue = 10; },
       [](CameraRawSettings& s) { s.calibration.process = CameraRawProcessVersion::version2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CameraRawControls::title(c.section));
    CameraRawSectionView& view = panel->sectionView(c.section);
    const CameraRawGroup group = CameraRawControls::group(c.section);
    // The neutral change comes first, while the group is still at its defaults; after the
    // adjustment the buttons would be visible anyway.
    panel->changeCameraRaw(c.neutral);
    EXPECT_FALSE(view.previewSwitch().isVisible()) << "neutral values alone";
    EXPECT_FALSE(view.resetButton().isVisible());
    panel->changeCameraRaw(c.adjust);
    EXPECT_TRUE(view.previewSwitch().isVisible());
    EXPECT_TRUE(view.resetButton().isVisible());
    EXPECT_EQ(view.previewSwitch().symbol(), "eye");
    EXPECT_EQ(view.previewSwitch().toolTip(),
              QStringLiteral("Hide %1 in the preview").arg(CameraRawControls::title(c.section)));
    // Hides the group in the preview without altering its settings, which is why the button stays
    // and merely changes its symbol.
    QTest::mouseClick(&view.previewSwitch(), Qt::LeftButton);
    EXPECT_FALSE(w.edit()->showsCameraRawGroup(group));
    EXPECT_EQ(view.previewSwitch().symbol(), "eye.slash");
    // A hidden group stays hidden while it is changed.
    panel->changeCameraRaw(c.adjust);
    EXPECT_FALSE(w.edit()->showsCameraRawGroup(group));
    // Reset does two things: it returns the group to an unadjusted state and shows it again.
    // Without the second, the group would stay hidden with no switch left to bring it back.
    QTest::mouseClick(&view.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(w.edit()->showsCameraRawGroup(group));
    EXPECT_FALSE(CameraRawControls::isAdjusted(group, w.raw()));
    EXPECT_FALSE(view.previewSwitch().isVisible());
    EXPECT_FALSE(view.resetButton().isVisible());
  }
  // A new panel: Light, Color and Color Grading expanded, in the sections' order.
  for (Section section : CameraRawControls::sections)
    EXPECT_EQ(panel->isExpanded(section), section == Section::light || section == Section::color ||
                                              section == Section::colorGrading);
  EXPECT_TRUE(panel->sectionView(Section::light).bodyWidget().isVisible());
  EXPECT_FALSE(panel->sectionView(Section::effects).bodyWidget().isVisible());
  // The disclosure toggles, so one click opens the collapsed Effects section and the same click
  // closes Light, which starts open.
  QTest::mouseClick(&panel->sectionView(Section::effects).disclosure(), Qt::LeftButton);
  EXPECT_TRUE(panel->sectionView(Section::effects).bodyWidget().isVisible());
  QTest::mouseClick(&panel->sectionView(Section::light).disclosure(), Qt::LeftButton);
  EXPECT_FALSE(panel->sectionView(Section::light).bodyWidget().isVisible());
}

// Plays the white balance picker, the sliders and the background estimate against each other. The
// rule is that a manual change of temperature or tint moves the mode to Custom, and an estimate
// still under way must then not overwrite it.
TEST_F(CameraRawControlsTest, TemperatureAndTintSwitchToCustomAndALateAutoEstimateIsDropped) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  QComboBox& mode = panel->whiteBalancePicker();

  // Auto: the picker shows it at once, the estimate follows and Auto stays.
  emit mode.activated(1);
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::automatic);
  EXPECT_EQ(mode.currentText(), "Auto");
  // The temperature is still 0 until the estimate lands, so the test polls for a change while
  // events are processed.
  ASSERT_TRUE(waitUntil([&] { return w.raw().temperature != 0; }));
  EXPECT_LT(w.raw().temperature, 0) << "a warm picture is cooled";
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::automatic);
  // Remembered to show that going back to Custom keeps the numbers and changes just the mode.
  const double estimated = w.raw().temperature;

  // Vibrance leaves the mode alone; Custom keeps the estimate.
  panel->row("vibrance")->slider().onChange(20);
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::automatic);
  emit mode.activated(0);
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::custom);
  EXPECT_EQ(w.raw().temperature, estimated);

  // Auto again, then Temperature at once: the estimate arriving later is dropped.
  emit mode.activated(1);
  // Called before events are processed again, so the estimate requested on the line above has not
  // yet been applied.
  panel->row("temperature")->slider().onChange(30);
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::custom);
  EXPECT_EQ(mode.currentText(), "Custom");
  // Both steps are needed: draining lets the background job finish, and settling lets its result
  // reach the session. Without them the check for 30 could pass simply because the estimate was
  // not there yet.
  drainWorkerPools();
  w.settle();
  EXPECT_EQ(w.raw().temperature, 30);

  // Double-clicking Tint's label writes 0 and Custom even when it was 0.
  emit mode.activated(1);
  // The reset must count as a manual change even if the value does not move; a shortcut for equal
  // values would leave the mode on Auto.
  QTest::mouseDClick(&panel->row("tint")->label(), Qt::LeftButton);
  EXPECT_EQ(w.raw().whiteBalance, CameraRawWhiteBalance::custom);
  drainWorkerPools();
  w.settle();

  // The eyedropper: armed shows the hint, each press redraws the canvas pointer.
  const int revision = w.session().viewport().brushRevision();
  QTest::mouseClick(&panel->whiteBalanceEyedropper(), Qt::LeftButton);
  EXPECT_TRUE(w.edit()->samplesWhiteBalance);
  EXPECT_TRUE(panel->eyedropperHint().isVisible());
  // At least one step is asked for, not exactly one, so further redraws of the pointer do no harm.
  EXPECT_GE(w.session().viewport().brushRevision(), revision + 1);
  QTest::mouseClick(&panel->whiteBalanceEyedropper(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->samplesWhiteBalance);
  EXPECT_FALSE(panel->eyedropperHint().isVisible());
}

// Chooses styles through the pickers with a clipping view on, then resets the group from the
// session and expects both pickers to follow.
TEST_F(CameraRawControlsTest, StylePickersWriteTheirStyleAndLeaveTheClippingView) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  w.edit()->cameraRawClipping = CameraRawClipping::highlights;
  // Index 2 of this picker is halation; in the vignette picker below the same index is paint
  // overlay.
  emit panel->glowStylePicker().activated(2);
  emit panel->vignetteStylePicker().activated(2);
  EXPECT_EQ(w.raw().glowStyle, CameraRawGlowStyle::halation);
  EXPECT_EQ(w.raw().vignetteStyle, CameraRawVignetteStyle::paintOverlay);
  EXPECT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::highlights);
  w.session().filters().resetCameraRawGroup(CameraRawGroup::effects);
  EXPECT_EQ(panel->glowStylePicker().currentIndex(), 0);
  EXPECT_EQ(panel->vignetteStylePicker().currentIndex(), 0);
}

// Checks which actions cost a new preview: switching the highlight warning changes the rendered
// picture and does, switching between histogram and vectorscope redraws the same data and does
// not.
TEST_F(CameraRawControlsTest, TheScopeAreaFollowsTheEditAndItsSwitchesRenderAgain) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  CameraRawScopeArea& area = panel->scopeArea();
  // The scope must exist already, or the comparison on the next line could pass with two empty
  // values.
  ASSERT_TRUE(w.edit()->cameraRawScope);
  EXPECT_EQ(area.scope(), w.edit()->cameraRawScope);
  EXPECT_EQ(area.readout().text(), QString::fromUtf8("R —   G —   B —"));

  // The readout follows the colour under the pointer.
  w.session().filters().updateCameraRawReadout(QPointF(60, 40));
  ASSERT_TRUE(w.edit()->cameraRawReadout.has_value());
  EXPECT_EQ(area.readout().text(), "R 200   G 150   B 100");

  // The highlight switch flips its flag and renders again; so does the shadow switch.
  w.settle();
  // Counted after settling, so the difference below belongs to the click alone.
  const int before = w.renders;
  QTest::mouseClick(&area.highlightSwitch(), Qt::LeftButton);
  EXPECT_TRUE(w.edit()->showsHighlightClipping);
  // The shadow switch is left off and serves as the reference: the inks differ while highlight is
  // on and match again once it is off.
  EXPECT_NE(area.highlightSwitch().ink(), area.shadowSwitch().ink());
  w.settle();
  EXPECT_EQ(w.renders, before + 1);
  QTest::mouseClick(&area.highlightSwitch(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->showsHighlightClipping);
  EXPECT_EQ(area.highlightSwitch().ink(), area.shadowSwitch().ink());
  EXPECT_EQ(area.highlightSwitch().toolTip(), "Show clipped highlights in red on the preview.");

  // The mode changes from the context menu without a new preview.
  w.settle();
  const int rendered = w.renders;
  area.vectorscopeItem().trigger();
  EXPECT_EQ(w.edit()->cameraRawScopeMode, CameraRawScopeMode::vectorscope);
  EXPECT_EQ(area.surface().accessibleName(), "Vectorscope");
  area.histogramItem().trigger();
  EXPECT_EQ(area.surface().accessibleName(), "RGB histogram");
  // Gives a wrongly requested preview time to run, as the count would otherwise be compared too
  // early.
  w.settle();
  EXPECT_EQ(w.renders, rendered);
  EXPECT_EQ(area.scope(), w.edit()->cameraRawScope) << "the data stays";
}

/// The pixels `paintScope` draws for `scope` on a 392 × 110 surface.
QImage painted(const std::optional<CameraRawScope>& scope, CameraRawScopeMode mode) {
  QImage image(392, 110, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so without this fill two drawings of the same scope could
  // compare as different.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  CameraRawScopeArea::paintScope(painter, scope, mode, image.size());
  return image;
}

// Tests the scope drawing through static functions, without a window: first empty data, then
// histograms with outliers, then a full vectorscope wheel and the readout text.
TEST(CameraRawScopeDrawing, EmptyScopesDrawNothingASpikeIsCutAndTheWholeWheelShows) {
  const QSizeF size(392, 110);
  const CameraRawScope zero;
  EXPECT_FALSE(CameraRawScopeArea::histogramPaths(zero, size));
  EXPECT_TRUE(CameraRawScopeArea::vectorscopeCells(zero, size).empty());
  // The picture for no scope at all is the reference; a scope full of zeros must look the same in
  // both modes.
  const QImage ground = painted(std::nullopt, CameraRawScopeMode::histogram);
  EXPECT_EQ(painted(zero, CameraRawScopeMode::histogram), ground);
  EXPECT_EQ(painted(zero, CameraRawScopeMode::vectorscope), ground);

  // One spike among even bins: cut at the top edge, the rest keeps its height.
  CameraRawScope spiked;
  for (std::size_t i = 0; i < 256; ++i)
    spiked.red[i] = spiked.green[i] = spiked.blue[i] = 10;
  // One bin is far above the rest. Scaling to the highest bin would flatten the others to nothing,
  // so the ceiling follows the 95th percentile instead.
  spiked.green[128] = 1e6;
  const auto paths = CameraRawScopeArea::histogramPaths(spiked, size);
  ASSERT_TRUE(paths);
  EXPECT_EQ((*paths)[1].boundingRect().top(), 0);
  // The even bins have 10 against a ceiling of 4 × 10 = 40, a quarter of the 110 points, so their
  // top lies at about 82.5 and well above the limit of 90.
  EXPECT_LT((*paths)[0].boundingRect().top(), 110 - 20) << "the even bins stay visible";
  EXPECT_EQ((*paths)[0].boundingRect(), QRectF(0, (*paths)[0].boundingRect().top(), 392,
                                               110 - (*paths)[0].boundingRect().top()));

  // As drawn: five bins well above the rest reach the top edge and are cut
  // there; the others (a quarter of the ceiling, 4 × the 95th percentile)
  // fill a quarter of the height.
  CameraRawScope plateau;
  for (std::size_t i = 0; i < 256; ++i)
    plateau.red[i] = 10;
  // Five of 256 bins are under 5 percent, so the 95th percentile stays 10 and the ceiling 40. At
  // 392 / 256, about 1.5 pixels a bin, they form a block nearly 8 pixels wide around x = 196,
  // which the pixel test below can hit.
  for (std::size_t i = 126; i <= 130; ++i)
    plateau.red[i] = 1e6;
  const QImage drawn = CameraRawScopeArea::histogramImage(plateau, QSize(392, 110));
  ASSERT_FALSE(drawn.isNull());
  EXPECT_GT(qAlpha(drawn.pixel(196, 0)), 0) << "the plateau is cut at the top";
  // The outline of the low bins runs at 110 - 27.5 = 82.5, so row 80 is above it and empty while
  // row 84 is inside the fill. The alpha there is 0.55 × 255, about 140.
  EXPECT_EQ(qAlpha(drawn.pixel(20, 80)), 0);
  EXPECT_EQ(qAlpha(drawn.pixel(20, 84)), 140) << "0.55 opacity below the outline";
  EXPECT_EQ(qAlpha(drawn.pixel(20, 109)), 140);
  EXPECT_TRUE(CameraRawScopeArea::histogramImage(zero, QSize(392, 110)).isNull());

  // A ring of cells at the wheel's radius, and the centre: all inside the surface.
  CameraRawScope wheel;
  for (int degree = 0; degree < 360; ++degree) {
    const double a = degree * M_PI / 180;
    // Maps the circle onto a 64 × 64 grid: at 0 degrees (0.48 + 0.5) × 64 = 62.72 gives column 62,
    // at 180 degrees 0.02 × 64 = 1.28 gives column 1.
    const int column = std::clamp(int((std::cos(a) * 0.48 + 0.5) * 64), 0, 63);
    const int row = std::clamp(int((std::sin(a) * 0.48 + 0.5) * 64), 0, 63);
    // Cells are stored row by row. Neighbouring degrees often fall into the same cell, which is
    // why the test asks for more than 100 cells and not 360.
    wheel.vectorscope[std::size_t(row * 64 + column)] = 1;
  }
  // Eight times the weight of a ring cell makes the centre the strongest one, which the opacity
  // check below depends on.
  wheel.vectorscope[32 * 64 + 32] = 8;
  const std::vector<CameraRawScopeArea::Cell> cells =
      CameraRawScopeArea::vectorscopeCells(wheel, size);
  ASSERT_GT(cells.size(), 100u);
  const QRectF inside = QRectF(QPointF(0, 0), size);
  // Both start at the opposite edge, so the first cell replaces them and the loop ends with the
  // real extent.
  double top = 110;
  double bottom = 0;
  for (const auto& cell : cells) {
    EXPECT_TRUE(inside.contains(cell.rect)) << cell.rect.x() << "," << cell.rect.y();
    top = std::min(top, cell.rect.top());
    bottom = std::max(bottom, cell.rect.bottom());
  }
  EXPECT_LT(top, 10) << "the wheel reaches near the top";
  EXPECT_GT(bottom, 100) << "and near the bottom";
  // Dereferencing the result is valid because the count check above has already ruled out an empty
  // list.
  const auto strongest =
      std::max_element(cells.begin(), cells.end(),
                       [](const auto& a, const auto& b) { return a.opacity < b.opacity; });
  EXPECT_EQ(strongest->opacity, 1);
  // Cell 32 of 64 begins at the middle, so its own centre lies half a cell to the side; the
  // tolerance of 2 covers that.
  EXPECT_NEAR(strongest->rect.center().x(), 196, 2) << "the centre cell sits mid-surface";

  EXPECT_EQ(CameraRawScopeArea::readoutText(std::array{0, 128, 255}), "R 0   G 128   B 255");
}

// Counts installed key watchers while the panel's window is hidden and shown. Each show must add
// one and each hide take it away, or handlers would pile up and react several times to one key.
TEST_F(CameraRawControlsTest, ShowHideShowLeavesOneKeyWatcherAndClosingRemovesIt) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  EXPECT_EQ(CameraRawControls::installedMonitors(), 1);
  QWidget* window = panel->window();
  window->hide();
  EXPECT_EQ(CameraRawControls::installedMonitors(), 0);
  window->show();
  window->hide();
  window->show();
  EXPECT_EQ(CameraRawControls::installedMonitors(), 1);
  // Ending the edit closes the panel, which may take some turns of the event loop. The wait reads
  // the static count and not the panel pointer, so it does not depend on the panel still existing.
  w.session().adjustmentEdits().cancelFilterEdit();
  ASSERT_TRUE(waitUntil([] { return CameraRawControls::installedMonitors() == 0; }));
}

// The window's panel is never opened, so the session has no filter edit and this separate panel
// has nowhere to write. Its setters must be harmless and its controls must show the defaults.
TEST_F(CameraRawControlsTest, WithoutAnEditThePanelShowsDefaultsAndDropsWrites) {
  RawPanelWindow w;
  CameraRawControls panel(w.session());
  panel.show();
  EXPECT_EQ(panel.row("grainSize")->field().text(), "25");
  // A write that was kept would show as 2 in the exposure field; the check below expects 0.
  panel.setSlider(panel.row("exposure")->spec().field, CameraRawClipping::highlights, 2);
  panel.showsSection(CameraRawGroup::light);
  panel.setWhiteBalance(CameraRawWhiteBalance::automatic);
  EXPECT_EQ(panel.row("exposure")->field().text(), "0");
  EXPECT_EQ(panel.whiteBalancePicker().currentText(), "Custom");
  for (Section section : CameraRawControls::sections)
    EXPECT_FALSE(panel.sectionView(section).resetButton().isVisible());
  const int revision = w.session().viewport().brushRevision();
  // The pointer is redrawn even with no edit to arm, hence exactly one step of the revision, but
  // the hint must stay hidden.
  panel.toggleWhiteBalanceSampling();
  EXPECT_EQ(w.session().viewport().brushRevision(), revision + 1);
  EXPECT_FALSE(panel.eyedropperHint().isVisible());
}

} // namespace
} // namespace velmora
