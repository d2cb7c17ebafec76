// The develop panel's Color Mixer section through the editor window: the HSL rows, the Color page,
// picked colours with the "+" swatch, and the targeted adjustment.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "session/view/ViewportController.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"
#include "ui/panels/cameraraw/CameraRawSwatchButton.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using Tab = CameraRawMixerTab;
using CameraRawMixerSectionTest = WindowTest;

// Opens the filter from its menu through the fixture, then expands the Color Mixer section by
// clicking its disclosure as a user would. Answers null when the panel never appeared, so a test
// must check the pointer before using it. The visibility check merely records a failure and still
// hands the panel back.
CameraRawControls* openMixer(RawPanelWindow& w) {
  CameraRawControls* panel = w.open();
  if (!panel)
    return nullptr;
  QTest::mouseClick(&panel->sectionView(Section::colorMixer).disclosure(), Qt::LeftButton);
  EXPECT_TRUE(panel->sectionView(Section::colorMixer).bodyWidget().isVisible());
  QApplication::processEvents(); // lays the opened section out
  return panel;
}

// Clicks the segment whose button group id is `id`, so the picker's own signals carry the choice
// into the edit. The id must exist: QButtonGroup::button answers null for an unknown one.
void choose(SegmentedPicker& picker, int id) {
  QTest::mouseClick(picker.group().button(id), Qt::LeftButton);
  QApplication::processEvents(); // lays the page out
}

/// Clicks a check box on its box.
void tick(QCheckBox& box) {
  // A check box takes clicks on its indicator and label alone. The default click position is the
  // widget's centre, which can fall beyond the label when the layout stretches the box, so the
  // click goes 6 points in from the left at mid-height.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
}

// Replaces the field's text the way a user does: selecting everything first makes the keys
// overwrite the old value instead of joining it. The keys include no Return and the focus stays,
// so editingFinished is emitted by hand to commit the text.
void typeInto(QLineEdit& field, const QString& text) {
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, text);
  emit field.editingFinished();
}

// Asks the slider where its knob is at the moment of the click, so the gesture lands on the knob
// whatever value was set before.
void doubleClickKnob(CameraRawSlider& slider) {
  QTest::mouseDClick(&slider, Qt::LeftButton, {}, slider.knobCentre().toPoint());
}

// Walks one window through the HSL page, so the steps depend on their order: a later expected
// number starts from what an earlier step stored.
TEST_F(CameraRawMixerSectionTest, HSLRowsEditTheChosenComponentByScrubFieldAndKnob) {
  RawPanelWindow w;
  CameraRawControls* panel = openMixer(w);
  ASSERT_TRUE(panel);
  // A new edit: HSL, Hue, all zero, targeting off.
  EXPECT_TRUE(panel->mixerPage(CameraRawMixerPage::hsl).isVisible());
  EXPECT_FALSE(panel->mixerPage(CameraRawMixerPage::point).isVisible());
  // Button 0 is Hue, the component a new edit starts on; the tooltip checked below names the same
  // component.
  EXPECT_TRUE(panel->mixerComponentPicker().group().button(0)->isChecked());
  for (int family = 0; family < 8; ++family)
    EXPECT_EQ(panel->mixerBandField(family).text(), "0") << family;
  EXPECT_FALSE(panel->mixerTargetButton().property("targeting").toBool());
  EXPECT_EQ(panel->mixerBandLabel(3).toolTip(), "Hue of Greens.");

  // Switching the component rebinds the same eight rows, which the tooltip of row 3 shows by
  // changing from Hue to Saturation.
  choose(panel->mixerComponentPicker(), 1);
  EXPECT_EQ(w.edit()->cameraRawMixerTab, Tab::saturation);
  EXPECT_EQ(panel->mixerBandLabel(3).toolTip(), "Saturation of Greens.");
  // The scrub adds one unit per point to the typed value: 10 + 25 = 35. The next scrub of 200
  // would reach 235 and stops at the upper limit of 100.
  typeInto(panel->mixerBandField(3), "10");
  scrub(panel->mixerBandLabel(3), 25);
  EXPECT_EQ(w.raw().mixer.saturation[3], 35);
  scrub(panel->mixerBandLabel(3), 200);
  EXPECT_EQ(w.raw().mixer.saturation[3], 100);
  EXPECT_EQ(w.raw().mixer.hue[3], 0) << "only the chosen component";

  // A typed value beyond the range is limited before it is stored, and the field is rewritten to
  // the stored 100 rather than keeping 250.
  typeInto(panel->mixerBandField(0), "250");
  EXPECT_EQ(w.raw().mixer.saturation[0], 100);
  EXPECT_EQ(panel->mixerBandField(0).text(), "100");
  // A change made past the fields keeps its fraction in the settings, while the field shows a
  // whole number: 12.6 reads as 13.
  panel->changeCameraRaw([](CameraRawSettings& s) { s.mixer.saturation[1] = 12.6; });
  EXPECT_EQ(panel->mixerBandField(1).text(), "13");
  // Calls the slider's callback directly, which allows an exact fraction that a mouse position
  // could not promise.
  panel->mixerBandSlider(2).onChange(-33.3);
  EXPECT_DOUBLE_EQ(w.raw().mixer.saturation[2], -33.3) << "slider values are not rounded";
  doubleClickKnob(panel->mixerBandSlider(2));
  EXPECT_EQ(w.raw().mixer.saturation[2], 0);
  // Alt never shows a clipping view here.
  AltKey alt(*panel);
  // The panel asks the callback that AltKey installed for the held modifiers, so setting the flag
  // is enough and no key event is needed.
  alt.held = true;
  panel->mixerBandSlider(4).onChange(20);
  EXPECT_FALSE(w.edit()->cameraRawClipping);
}

// Covers the page that turns the mixer round: one family is chosen and its hue, saturation and
// luminance are shown together, instead of one component for eight families.
TEST_F(CameraRawMixerSectionTest, TheColorPageEditsTheChosenFamilysThreeComponents) {
  RawPanelWindow w;
  CameraRawControls* panel = openMixer(w);
  ASSERT_TRUE(panel);
  // Three different values, one of them negative, so a slider bound to the wrong component would
  // show a wrong number.
  panel->changeCameraRaw([](CameraRawSettings& s) {
    s.mixer.hue[4] = 11;
    s.mixer.saturation[4] = -22;
    s.mixer.luminance[4] = 33;
  });
  choose(panel->mixerPagePicker(), 1);
  EXPECT_TRUE(panel->mixerPage(CameraRawMixerPage::color).isVisible());
  EXPECT_FALSE(panel->mixerPage(CameraRawMixerPage::hsl).isVisible());
  QTest::mouseClick(&panel->familySwatch(4), Qt::LeftButton);
  EXPECT_EQ(w.edit()->cameraRawMixerSwatch, 4);
  // Selection is exclusive: of the eight swatches, just the clicked one may report itself
  // selected.
  for (int family = 0; family < 8; ++family)
    EXPECT_EQ(panel->familySwatch(family).isSelected(), family == 4) << family;
  EXPECT_EQ(panel->familySlider(Tab::hue).value(), 11);
  EXPECT_EQ(panel->familySlider(Tab::saturation).value(), -22);
  EXPECT_EQ(panel->familySlider(Tab::luminance).value(), 33);
  panel->familySlider(Tab::luminance).onChange(40);
  EXPECT_EQ(w.raw().mixer.luminance[4], 40);
  doubleClickKnob(panel->familySlider(Tab::hue));
  EXPECT_EQ(w.raw().mixer.hue[4], 0);
  // The page survives closing and opening the section.
  panel->setExpanded(Section::colorMixer, false);
  panel->setExpanded(Section::colorMixer, true);
  EXPECT_TRUE(panel->mixerPage(CameraRawMixerPage::color).isVisible());
}

// Follows the list of picked colours from empty to full and back to empty. The edit's point index
// says which colour the rows edit, and an index equal to the list's size means that the next click
// on the picture appends.
TEST_F(CameraRawMixerSectionTest, PickedColoursAreSelectedEditedAndThePlusSwatchAppendsTheNext) {
  RawPanelWindow w;
  CameraRawControls* panel = openMixer(w);
  ASSERT_TRUE(panel);
  choose(panel->mixerPagePicker(), 2);
  // No picked colour: the eyedropper alone.
  EXPECT_TRUE(panel->pointColorEyedropper().isVisible());
  // The swatch can be asked for while the list is empty; it exists already and is merely hidden
  // until a colour takes its place.
  EXPECT_FALSE(panel->pointSwatch(0).isVisible());
  EXPECT_FALSE(panel->addPointSwatch().isVisible());
  EXPECT_FALSE(panel->pointColorRows().isVisible());

  // Arm the eyedropper and click the picture: the first colour.
  QTest::mouseClick(&panel->pointColorEyedropper(), Qt::LeftButton);
  ASSERT_TRUE(w.edit()->samplesPointColor);
  // A drag whose start and end are the same point stands for a click on the picture. Settling lets
  // the edit finish its pending work before the list is read.
  w.drag(QPointF(30, 30), QPointF(30, 30));
  w.settle();
  ASSERT_EQ(w.raw().mixer.points.size(), 1u);
  EXPECT_TRUE(panel->pointColorRows().isVisible());
  EXPECT_TRUE(panel->pointSwatch(0).isSelected());
  // A second click re-samples it; "+" then a click appends a second colour.
  w.drag(QPointF(40, 30), QPointF(40, 30));
  w.settle();
  EXPECT_EQ(w.raw().mixer.points.size(), 1u);
  ASSERT_TRUE(panel->addPointSwatch().isVisible());
  QTest::mouseClick(&panel->addPointSwatch(), Qt::LeftButton);
  // The list holds one colour at index 0, so index 1 lies just past its end. That is what selects
  // the "+" swatch and hides the rows; the click below appends the colour, and the same index then
  // names it.
  EXPECT_EQ(w.edit()->cameraRawPointIndex, 1);
  EXPECT_TRUE(panel->addPointSwatch().isSelected());
  EXPECT_FALSE(panel->pointColorRows().isVisible()) << "nothing selected to edit yet";
  w.drag(QPointF(50, 30), QPointF(50, 30));
  w.settle();
  ASSERT_EQ(w.raw().mixer.points.size(), 2u);
  EXPECT_EQ(w.edit()->cameraRawPointIndex, 1);
  EXPECT_TRUE(panel->pointSwatch(1).isSelected());

  // The rows edit the selected colour; the knobs reset to a new colour's values.
  panel->pointSlider(0).onChange(25);
  // The first colour's shift is checked as well, because a write to the wrong index would
  // otherwise go unseen.
  EXPECT_EQ(w.raw().mixer.points[1].hueShift, 25);
  EXPECT_EQ(w.raw().mixer.points[0].hueShift, 0);
  // Each entry moves one row away from its default and expects a double-click on the knob to bring
  // the default back. Row 3, for instance, goes to a hue range of 90 and returns to 30. The member
  // pointer says which field the row must write.
  const struct {
    int row;
    double moved;
    double reset;
    double CameraRawPointColor::*field;
  } resets[] = {{3, 90, 30, &CameraRawPointColor::hueRange},
                {4, 0.8, 0.4, &CameraRawPointColor::saturationRange},
                {5, 0.2, 0.4, &CameraRawPointColor::luminanceRange},
                {1, 50, 0, &CameraRawPointColor::saturationShift}};
  for (const auto& c : resets) {
    SCOPED_TRACE(c.row);
    panel->pointSlider(c.row).onChange(c.moved);
    EXPECT_DOUBLE_EQ(w.raw().mixer.points[1].*c.field, c.moved);
    doubleClickKnob(panel->pointSlider(c.row));
    EXPECT_DOUBLE_EQ(w.raw().mixer.points[1].*c.field, c.reset);
  }
  tick(panel->visualizeRangeToggle());
  EXPECT_TRUE(w.raw().mixer.points[1].visualize);

  // Selecting the first swatch shows its values.
  QTest::mouseClick(&panel->pointSwatch(0), Qt::LeftButton);
  EXPECT_EQ(w.edit()->cameraRawPointIndex, 0);
  // The second colour was shifted by 25 and has its range visualized, the first was left alone; 0
  // and an unchecked box therefore prove that the rows now read the first colour.
  EXPECT_EQ(panel->pointSlider(0).value(), 0);
  EXPECT_FALSE(panel->visualizeRangeToggle().isChecked());

  // At eight colours "+" is gone.
  panel->changeCameraRaw([](CameraRawSettings& s) { s.mixer.points.resize(8); });
  // Index 7 is the eighth and last colour, the point at which the list is full.
  EXPECT_TRUE(panel->pointSwatch(7).isVisible());
  EXPECT_FALSE(panel->addPointSwatch().isVisible());
  // The section's reset empties the list and selects 0.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::mixer);
  EXPECT_FALSE(panel->pointSwatch(0).isVisible());
  EXPECT_FALSE(panel->pointColorRows().isVisible());
}

// Targeting on the picture belongs to one tool at a time: turning the mixer's on ends the curve's,
// and turning it off again does not bring the curve's back.
TEST_F(CameraRawMixerSectionTest, TheTargetedAdjustmentEndsTheCurvesAndTogglesItself) {
  RawPanelWindow w;
  CameraRawControls* panel = openMixer(w);
  ASSERT_TRUE(panel);
  QPushButton& target = panel->mixerTargetButton();
  // Set straight on the edit, so that the first click has a running curve targeting to end.
  w.edit()->targetsCameraRawCurve = true;
  QTest::mouseClick(&target, Qt::LeftButton);
  EXPECT_TRUE(w.edit()->targetsCameraRawMixer);
  EXPECT_FALSE(w.edit()->targetsCameraRawCurve);
  EXPECT_TRUE(target.property("targeting").toBool());
  QTest::mouseClick(&target, Qt::LeftButton);
  EXPECT_FALSE(w.edit()->targetsCameraRawMixer);
  EXPECT_FALSE(w.edit()->targetsCameraRawCurve);
  EXPECT_FALSE(target.property("targeting").toBool());
  // The eyedropper advances the canvas's brush revision each time.
  const int revision = w.session().viewport().brushRevision();
  // The count is compared with the one read just before this click, so earlier steps in the window
  // cannot affect the result.
  QTest::mouseClick(&panel->pointColorEyedropper(), Qt::LeftButton);
  EXPECT_EQ(w.session().viewport().brushRevision(), revision + 1);
}

} // namespace
} // namespace velmora
