/*
 * Checks how the number fields of the canvas size, image size and grid sheets change by dragging
 * their labels and by arrow keys. Two tables compare the scrub settings a sheet computes (value
 * per point, lower and upper bound, step) with figures worked out from the document. The other
 * tests send mouse and key events to real sheets and read the draft, state, appearance or spin box
 * afterwards. Drags go straight to the label and work on a sheet not yet shown, while key presses
 * need the sheet shown and active first.
 */
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// At the default 72 pixels per inch, one pixel is 1/72 inch, which the inch cases rely on.
CanvasDocument numberFieldsDocumentOf(int width, int height, double resolution = 72) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  document.resolution = resolution;
  return document;
}

// The folder is declared before the session, so it exists when the settings path is built and is
// removed only after the session is gone.
struct NumberFieldsFixture {
  QTemporaryDir dir;
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
};

// Resample and the lock are not set here: a test that depends on particular values sets them on
// the returned start, as the table test does.
ImageSizeSheetStart startOf(const CanvasDocument& document, const QString& unit = "Pixels") {
  ImageSizeSheetStart start;
  start.width = document.width;
  start.height = document.height;
  start.resolution = start.lastResolution = document.resolution;
  start.unit = unit;
  start.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
  return start;
}

/// Drags `label` sideways by `dx` points from its left edge, in whole points.
void drag(QWidget& label, int dx) {
  const QPointF from(2, 2);
  // Local and global positions differ by a fixed 300 points, so both report the same distance
  // dragged. sendEvent delivers at once, so the result can be read as soon as the drag returns.
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, at + QPointF(300, 300), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&label, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPointF(dx, 0), Qt::LeftButton);
  // Qt reports the buttons still held after the event, so a release of the only button carries
  // none.
  send(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::NoButton);
}

/// Focuses `field` in its shown, active sheet and presses `key`.
void pressIn(QWidget& field, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The key goes to whichever widget holds the focus, not to the field directly. The sheet must
  // therefore be active already, which is why showSheetActive comes before the first press.
  field.setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(QApplication::focusWidget(), &press);
}

// Focus only reaches a field in an active window, and activation may take several turns of the
// event loop. A failed wait ends this helper only, not the test that called it.
void showSheetActive(QWidget& sheet) {
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  ASSERT_TRUE(waitUntil([&] { return sheet.isActiveWindow(); }));
}

} // namespace

// Pixel sides run from 1 to 30000. With the lock on 3000 × 1000, a width below 3 would push the
// height under 1, so the width starts at 3; the height stops at 10000, where the width reaches
// 30000. For a width of 200, one pixel is 0.5 percent and 30000 pixels are 15000 percent.
TEST(CanvasSizeSheetTest, SideLabelsScrubOnePixelPerPointWithinTheLimits) {
  NumberFieldsFixture f;
  struct Case {
    const char* name;
    CanvasDocument document;
    bool locked;
    int unit;
    bool isWidth;
    NumericScrub::Settings expected;
  } cases[] = {
      {"pixels, unlocked", numberFieldsDocumentOf(3000, 1000), false, 0, true, {1, 1, 30000, 1.0}},
      {"locked width", numberFieldsDocumentOf(3000, 1000), true, 0, true, {1, 3, 30000, 1.0}},
      {"locked height", numberFieldsDocumentOf(3000, 1000), true, 0, false, {1, 1, 10000, 1.0}},
      {"percent", numberFieldsDocumentOf(200, 100), false, 1, true, {0.5, 0.5, 15000, 1.0}},
      {"inches at 72 per inch",
       numberFieldsDocumentOf(1920, 1080),
       false,
       2,
       true,
       {1.0 / 72, 1.0 / 72, 30000.0 / 72, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasSizeSheet sheet(c.document, f.session, {});
    sheet.findChild<QComboBox*>("units")->setCurrentIndex(c.unit);
    // The lock is found as the second check box among the sheet's children, so a new one created
    // ahead of it would shift this index.
    sheet.findChildren<QCheckBox*>().at(1)->setChecked(c.locked);
    const NumericScrub::Settings scrub = sheet.sideScrub(c.isWidth);
    EXPECT_DOUBLE_EQ(scrub.sensitivity, c.expected.sensitivity);
    EXPECT_DOUBLE_EQ(scrub.lower, c.expected.lower);
    EXPECT_DOUBLE_EQ(scrub.upper, c.expected.upper);
    EXPECT_EQ(scrub.step, c.expected.step);
  }
}

TEST(CanvasSizeSheetTest, DraggingTheWidthLabelAndArrowKeysChangeTheWidth) {
  NumberFieldsFixture f;
  CanvasSizeSheet sheet(numberFieldsDocumentOf(1920, 1080), f.session, {});
  auto* label = sheet.findChild<QLabel*>("widthLabel");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->cursor().shape(), Qt::SizeHorCursor);
  drag(*label, 30);
  EXPECT_EQ(sheet.draft().width, 1950);
  drag(*label, -40000);
  EXPECT_EQ(sheet.draft().width, 1) << "held at one pixel";

  showSheetActive(sheet);
  auto* width = sheet.findChild<QDoubleSpinBox*>("width");
  // The drag left the width at 1, so Shift+Up, a step of ten, gives 11 and a plain Down gives 10.
  pressIn(*width, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(sheet.draft().width, 11);
  pressIn(*width, Qt::Key_Down);
  EXPECT_EQ(sheet.draft().width, 10);
  EXPECT_EQ(width->value(), 10);
}

// The 20000 × 10000 document already holds 200,000,000 pixels, the area limit. Unlocked, the width
// may reach 200,000,000 / 10000 = 20000; locked at 2:1, the square root gives 20000 too, and the
// lower bound is 2 so that the height stays at 1. With resample off the pixels are fixed and only
// the resolution moves: 20000 / 9600 inches at the highest, 20000 inches at 1 per inch.
// Centimeters multiply these by 2.54.
TEST(ImageSizeSheetTest, SideScrubsFollowResampleLockAndUnit) {
  struct Case {
    const char* name;
    QString unit;
    bool resample, locked, isWidth;
    double resolution;
    NumericScrub::Settings expected;
  } cases[] = {
      {"pixels, free: the area bounds it", "Pixels", true, false, true, 72, {1, 1, 20000, 1.0}},
      {"pixels, locked, area bound",
       "Pixels",
       true,
       true,
       true,
       72,
       {1, 2, std::sqrt(20000.0 * 200'000'000 / 10000), 1.0}},
      {"pixels, locked height", "Pixels", true, true, false, 72, {1, 1, 10000, 1.0}},
      {"percent", "Percent", true, false, true, 72, {0.005, 0.005, 100, 1.0}},
      {"inches, resample off", "Inches", false, true, true, 72, {0.01, 20000.0 / 9600, 20000, 1.0}},
      {"centimeters, resample off",
       "Centimeters",
       false,
       true,
       true,
       72,
       {0.0254, 20000 * 2.54 / 9600, 20000 * 2.54, 1.0}},
      {"inches without a resolution", "Inches", true, true, true, 0, {0, 0, 0, 1.0}},
  };
  const CanvasDocument document = numberFieldsDocumentOf(20000, 10000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSizeSheetStart start = startOf(document, c.unit);
    start.resample = c.resample;
    start.locked = c.locked;
    // Both resolutions take the case's value, so in the zero case neither can convert pixels to
    // inches: the scrub has no range and the label is disabled.
    start.resolution = start.lastResolution = c.resolution;
    ImageSizeSheet sheet(document, start, {});
    const NumericScrub::Settings scrub = sheet.sideScrub(c.isWidth);
    EXPECT_NEAR(scrub.sensitivity, c.expected.sensitivity, 1e-12);
    EXPECT_NEAR(scrub.lower, c.expected.lower, 1e-9);
    EXPECT_NEAR(scrub.upper, c.expected.upper, 1e-9);
    EXPECT_EQ(scrub.step, c.expected.step);
    EXPECT_EQ(sheet.findChild<QLabel*>("widthLabel")->isEnabled(), c.resolution > 0);
  }
}

TEST(ImageSizeSheetTest, ScrubbedAndSteppedValuesTakeTheEntryRules) {
  const CanvasDocument document = numberFieldsDocumentOf(400, 200);
  ImageSizeSheet sheet(document, startOf(document), {});
  drag(*sheet.findChild<QLabel*>("widthLabel"), 100);
  EXPECT_EQ(sheet.state().width, 500);
  EXPECT_EQ(sheet.state().height, 250) << "locked: the height follows";
  // 72 + 28 gives 100; the next drag would reach 20100 and is held at 9600.
  drag(*sheet.findChild<QLabel*>("resolutionLabel"), 28);
  EXPECT_EQ(sheet.state().resolution, 100);
  drag(*sheet.findChild<QLabel*>("resolutionLabel"), 20000);
  EXPECT_EQ(sheet.state().resolution, 9600);

  showSheetActive(sheet);
  // Keys continue from the dragged values: 250 + 1 for the height, then 9600 - 10 for the
  // resolution.
  pressIn(*sheet.findChild<QDoubleSpinBox*>("height"), Qt::Key_Up);
  EXPECT_EQ(sheet.state().height, 251);
  pressIn(*sheet.findChild<QDoubleSpinBox*>("resolution"), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(sheet.state().resolution, 9590);
}

TEST(GridSettingsSheetTest, LabelsScrubWholeNumbersAndOpacitySteps) {
  NumberFieldsFixture f;
  GridAppearance appearance;
  appearance.opacity = 50;
  GridSettingsSheet sheet(
      f.session, [](const LayoutGrid&, const GridAppearance&) {}, {}, LayoutGrid{64, 8},
      appearance);
  // Opacity moves by half a unit per point, so 5 points add 2.5 to 50. Subdivisions move by 0.2
  // per point: 12 points add 2.4 to 8, which rounds to 10, and 1000 points would add 200 but stop
  // at 64. Spacing moves by one per point.
  drag(*sheet.findChild<QLabel*>("opacityLabel"), 5);
  EXPECT_EQ(sheet.appearance().opacity, 53) << "52.5 rounds away from zero";
  drag(*sheet.findChild<QLabel*>("opacityLabel"), -500);
  EXPECT_EQ(sheet.appearance().opacity, 1);
  drag(*sheet.findChild<QLabel*>("spacingLabel"), 10);
  EXPECT_EQ(sheet.findChild<QSpinBox*>("spacing")->value(), 74);
  drag(*sheet.findChild<QLabel*>("subdivisionsLabel"), 12);
  EXPECT_EQ(sheet.findChild<QSpinBox*>("subdivisions")->value(), 10) << "8 + 2.4";
  drag(*sheet.findChild<QLabel*>("subdivisionsLabel"), 1000);
  EXPECT_EQ(sheet.findChild<QSpinBox*>("subdivisions")->value(), 64);

  showSheetActive(sheet);
  auto* opacity = sheet.findChild<QSpinBox*>("opacity");
  pressIn(*opacity, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(sheet.appearance().opacity, 11);
  pressIn(*opacity, Qt::Key_Down, Qt::ShiftModifier);
  // Shift+Down has already brought 11 back to 1, so this further Down has nowhere to go.
  pressIn(*opacity, Qt::Key_Down);
  EXPECT_EQ(sheet.appearance().opacity, 1) << "held within 1 … 100";
}
