// The develop panel's Calibration section through the editor window: the process picker, its note
// and the seven primary rows.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QComboBox>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawCalibrationSectionTest = WindowTest;

// Types a slider value, switches the process version and then resets the group through the
// session, checking the picker, note and stored settings after each change.
TEST_F(CameraRawCalibrationSectionTest, TheProcessNoteFollowsTheChosenVersionAndKeepsTheSliders) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  // The section starts collapsed in a new panel, so its header is clicked open before the controls
  // are used.
  QTest::mouseClick(&panel->sectionView(Section::calibration).disclosure(), Qt::LeftButton);
  QComboBox& process = panel->processPicker();
  ASSERT_EQ(process.count(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(process.itemText(i), QStringLiteral("Version %1").arg(i + 1));
  EXPECT_EQ(process.currentText(), "Version 6");
  EXPECT_EQ(panel->processNote().text(),
            "Current default. The calibration sliders below apply at full strength.");

  // Stored before the version changes, so that the check for 20 further down proves the switch
  // leaves the sliders alone.
  type(*panel->row("redHue"), "20");
  // Emitting activated stands in for a user's choice, since QComboBox does not send it for changes
  // made in code. The index counts from zero, so 3 is Version 4.
  emit process.activated(3);
  EXPECT_EQ(w.raw().calibration.process, CameraRawProcessVersion::version4);
  EXPECT_EQ(panel->processNote().text(),
            "The 2012 response. Calibration reaches most of the strength used by Version 6.");
  EXPECT_EQ(panel->processNote().toolTip(), panel->processNote().text());
  EXPECT_EQ(w.raw().calibration.redHue, 20);
  // The note follows the stored version whoever changes it.
  w.session().filters().resetCameraRawGroup(CameraRawGroup::calibration);
  // Index 5 is Version 6, the default that the reset brings back without the picker being touched.
  EXPECT_EQ(process.currentIndex(), 5);
  EXPECT_EQ(panel->processNote().text(),
            "Current default. The calibration sliders below apply at full strength.");
}

// Runs the same steps on all seven rows with Alt held and a clipping view already on. The view
// must survive each step, unlike with the tone rows, where a drag decides it afresh.
TEST_F(CameraRawCalibrationSectionTest, RowsWriteTheirPrimaryAndNeverTouchTheClippingView) {
  RawPanelWindow w;
  CameraRawControls* panel = w.open();
  ASSERT_TRUE(panel);
  QTest::mouseClick(&panel->sectionView(Section::calibration).disclosure(), Qt::LeftButton);
  AltKey alt(*panel);
  alt.held = true;
  // A view is set beforehand so that a row clearing it, or switching to highlights, would show up.
  w.edit()->cameraRawClipping = CameraRawClipping::shadows;
  const struct {
    const char* row;
    // A pointer to member ties each row name to the setting it must write, so a row wired to a
    // neighbouring primary fails.
    double CameraRawCalibrationSettings::*field;
    const char* label;
  } rows[] = {{"shadowTint", &CameraRawCalibrationSettings::shadowTint, "Tint"},
              {"redHue", &CameraRawCalibrationSettings::redHue, "Hue"},
              {"redSaturation", &CameraRawCalibrationSettings::redSaturation, "Saturation"},
              {"greenHue", &CameraRawCalibrationSettings::greenHue, "Hue"},
              {"greenSaturation", &CameraRawCalibrationSettings::greenSaturation, "Saturation"},
              {"blueHue", &CameraRawCalibrationSettings::blueHue, "Hue"},
              {"blueSaturation", &CameraRawCalibrationSettings::blueSaturation, "Saturation"}};
  QSet<QString> tips;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    CameraRawSliderRow& row = *panel->row(r.row);
    EXPECT_EQ(row.label().text(), r.label);
    tips.insert(row.label().toolTip());
    const auto value = [&] { return w.raw().calibration.*r.field; };
    // Halves round away from zero, so -37.5 is stored as -38.
    row.slider().onChange(-37.5);
    EXPECT_EQ(value(), -38);
    QTest::mouseDClick(&row.label(), Qt::LeftButton);
    EXPECT_EQ(value(), -38) << "a label double-click changes nothing";
    // The double-click has to land on the knob, whose place depends on the current value, so its
    // centre is asked for at this moment.
    QTest::mouseDClick(&row.slider(), Qt::LeftButton, {}, row.slider().knobCentre().toPoint());
    EXPECT_EQ(value(), 0);
    // Typed values are clamped to the row's range: 150 is stored and shown as 100.
    type(row, "150");
    EXPECT_EQ(value(), 100);
    EXPECT_EQ(row.field().text(), "100");
    EXPECT_EQ(w.edit()->cameraRawClipping, CameraRawClipping::shadows);
  }
  // Three rows are labelled Hue and three Saturation; a shared tooltip would collapse in the set
  // and leave fewer than seven.
  EXPECT_EQ(tips.size(), 7) << "the Hue and Saturation rows are told apart by their tooltips";
}

} // namespace
} // namespace velmora
