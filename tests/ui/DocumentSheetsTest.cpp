/*
 * Drives the document dialogs directly, without menus or an editor window, and checks what they
 * show, refuse and answer. A test builds a sheet from start values and a callback made by Answers,
 * enters values through named child widgets or the sheet's own methods, then accepts or rejects
 * it. Sheets that need colours or tool settings share a real session over a temporary settings
 * file. An answered sheet queues its own deletion, so tests flush that queue before they end. The
 * default locale is process-wide, so tests that change it for formatted text set the C locale
 * again afterwards.
 */
#include "ui/CanvasSizeSheet.h"
#include "ui/DecimalField.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "ui/TrimSheet.h"

#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/tools/DialogColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// What a sheet answered, and how often.
template <typename Options> struct Answers {
  // Tells an unanswered sheet from a cancelled one, since both leave `last` empty.
  int calls = 0;
  std::optional<Options> last;

  typename SheetDialog<Options>::Finish finish() {
    // The callback captures this object, so it must outlive the sheet. Even a sheet destroyed
    // unanswered calls back.
    return [this](std::optional<Options> answer) {
      ++calls;
      last = std::move(answer);
    };
  }
};

// At the default of 72 pixels per inch, 720 pixels make 10 inches, which the print unit cases
// count on.
CanvasDocument sheetDocumentOf(int width, int height, double resolution = 72) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  document.resolution = resolution;
  return document;
}

/// Runs the deletions a closed sheet queued for itself.
void deleteClosedSheets() {
  // Deferred deletions are normally run by an event loop, and these tests do not run one. A null
  // receiver covers every object with such an event pending.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SessionFixture {
  // Declared before the session so that it is destroyed after it: the session's settings file lies
  // in this folder.
  QTemporaryDir dir;
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
};

ImageSizeSheetStart startOf(const CanvasDocument& document, const QString& unit = "Pixels") {
  ImageSizeSheetStart start;
  start.width = document.width;
  start.height = document.height;
  // lastResolution is what print units rescale from after the resolution was unusable, so it
  // starts out equal to the document's.
  start.resolution = start.lastResolution = document.resolution;
  start.unit = unit;
  start.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
  return start;
}

// A fixed locale keeps the expected grouping and decimal marks independent of the machine running
// the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);

/// The unit picker's index of each canvas unit.
enum UnitIndex { pixels, percent, inches, centimeters };

} // namespace

TEST(CanvasSizeSheetTest, SidesAreTypedInEveryUnitAndValidAfterRounding) {
  // `typed` goes into the width or the height, as `isWidth` says. `width` and `height` are the
  // draft expected afterwards, in pixels and not yet rounded.
  struct Case {
    const char* name;
    CanvasDocument document;
    UnitIndex unit;
    bool relative;
    bool locked;
    bool isWidth;
    double typed;
    double width, height;
    bool valid;
  };
  const CanvasDocument hd = sheetDocumentOf(1920, 1080);
  // Validity is judged on the rounded side: 30000.4 becomes 30000 and passes, 30000.5 becomes
  // 30001 and fails. The lock scales the other side, as in 3000 × 1080 / 1920 = 1687.5. Relative
  // entries are added to the original, so -50 percent of 1080 leaves 540. Print units go through
  // the resolution: 2.54 cm is one inch, or 300 pixels at 300 per inch.
  const Case cases[] = {
      {"0.4 px rounds to 0", hd, pixels, false, false, true, 0.4, 0.4, 1080, false},
      {"0.5 px rounds to 1", hd, pixels, false, false, true, 0.5, 0.5, 1080, true},
      {"30000.4 px", hd, pixels, false, false, true, 30000.4, 30000.4, 1080, true},
      {"30000.5 px", hd, pixels, false, false, true, 30000.5, 30000.5, 1080, false},
      {"locked width 3000", hd, pixels, false, true, true, 3000, 3000, 1687.5, true},
      {"locked height beyond the limit", sheetDocumentOf(1000, 3000), pixels, false, true, true,
       10000.2, 10000.2, 30000.6, false},
      {"locked height", hd, pixels, false, true, false, 540, 960, 540, true},
      {"50 % absolute", hd, percent, false, false, true, 50, 960, 1080, true},
      {"0 % relative keeps", hd, percent, true, false, true, 0, 1920, 1080, true},
      {"100 % relative doubles", hd, percent, true, false, true, 100, 3840, 1080, true},
      {"-50 % relative halves", hd, percent, true, false, false, -50, 1920, 540, true},
      {"relative pixels", hd, pixels, true, false, true, 100, 2020, 1080, true},
      {"-1920 px relative leaves nothing", hd, pixels, true, false, true, -1920, 0, 1080, false},
      {"10 inches at 72", hd, inches, false, false, true, 10, 720, 1080, true},
      {"2.54 cm at 300", sheetDocumentOf(1920, 1080, 300), centimeters, false, false, true, 2.54,
       300, 1080, true},
      {"not a number", hd, pixels, false, false, true, std::nan(""), std::nan(""), 1080, false},
  };
  SessionFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers<CanvasSizeOptions> answers;
    // Allocated with new because an accepted sheet deletes itself later, which an object on the
    // stack could not survive.
    auto* sheet = new CanvasSizeSheet(c.document, f.session, answers.finish());
    // The unit, the relative mode and the lock come first, because they decide how the typed
    // number is turned into pixels.
    sheet->findChild<QComboBox*>("units")->setCurrentIndex(c.unit);
    sheet->findChild<QCheckBox*>("relative")->setChecked(c.relative);
    sheet->findChild<QCheckBox*>("locked")->setChecked(c.locked);
    sheet->enterSide(c.typed, c.isWidth);
    // NaN equals nothing, not even itself, so the ordinary comparison would fail here.
    if (std::isnan(c.width))
      EXPECT_TRUE(std::isnan(sheet->draft().width));
    else
      EXPECT_DOUBLE_EQ(sheet->draft().width, c.width);
    EXPECT_DOUBLE_EQ(sheet->draft().height, c.height);
    EXPECT_EQ(sheet->draft().isValid(), c.valid);
    EXPECT_EQ(sheet->findChild<QPushButton*>("ok")->isEnabled(), c.valid);
    EXPECT_EQ(sheet->findChild<QLabel*>("summary")->property("warning").toBool(), !c.valid);
    // Called directly, past the OK button, to show that accept itself refuses an invalid size.
    sheet->accept();
    ASSERT_EQ(answers.calls, c.valid ? 1 : 0);
    if (c.valid) {
      // std::round takes halves away from zero, so a draft of 1687.5 is answered as 1688 and 0.5
      // as 1.
      EXPECT_EQ(answers.last->width, int(std::round(c.width)));
      EXPECT_EQ(answers.last->height, int(std::round(c.height)));
    }
    // Covers both outcomes: a refused sheet is still open, and an accepted one has only queued its
    // deletion, which this makes unnecessary. The refused one answers cancel now, after the count
    // was checked.
    delete sheet;
    deleteClosedSheets();
  }
}

TEST(CanvasSizeSheetTest, ShowsTheSizesAndTheirMemoryInTheUsersLocale) {
  // Set before the sheet is built, so that its fields and labels take up this locale.
  QLocale::setDefault(english);
  SessionFixture f;
  // This sheet lives on the stack and so must never be accepted or rejected, since an answered
  // sheet deletes itself.
  CanvasSizeSheet sheet(sheetDocumentOf(1920, 1080), f.session, {});
  EXPECT_EQ(sheet.findChild<QLabel*>("current")->text(), "Current: 1920 × 1080 pixels");
  // 1920 × 1080 pixels of 4 bytes are 8,294,400 bytes, or 7.9 when a megabyte is 1024 × 1024
  // bytes.
  EXPECT_EQ(sheet.findChild<QLabel*>("currentMemory")->text(), "7.9 MB uncompressed RGBA canvas");
  EXPECT_EQ(sheet.findChild<QLabel*>("summary")->text(),
            "New: 1920 × 1080 pixels · 7.9 MB uncompressed");
  auto* width = sheet.findChild<QDoubleSpinBox*>("width");
  EXPECT_EQ(width->text(), "1,920");
  sheet.findChild<QComboBox*>("units")->setCurrentIndex(inches);
  // 1920 pixels at 72 per inch are 26.6667 inches, shown with three fraction digits at most.
  EXPECT_EQ(width->text(), "26.667");
  sheet.findChild<QComboBox*>("units")->setCurrentIndex(percent);
  EXPECT_EQ(width->text(), "100");
  sheet.findChild<QCheckBox*>("relative")->setChecked(true);
  // Relative mode shows the change from the original size, which is still nothing.
  EXPECT_EQ(width->text(), "0");
  EXPECT_EQ(sheet.draft().width, 1920) << "units and relative change only what is shown";
  // Percent and relative are still on, so this asks for 1920 plus 10,000 times 1920 pixels, far
  // beyond the limit.
  sheet.enterSide(1e6, true);
  EXPECT_EQ(sheet.findChild<QLabel*>("summary")->text(),
            "Final dimensions must be 1–30,000 pixels per side.");
  EXPECT_EQ(CanvasSizeSheet::memoryText(400), "400 bytes");
  QLocale::setDefault(QLocale::c());
}

TEST(CanvasSizeSheetTest, TheAnchorGridNamesAndMarksTheChosenPoint) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  // The nine anchors count row by row from the top left, so 4 is the centre and 8 the bottom
  // right.
  auto* sheet = new CanvasSizeSheet(sheetDocumentOf(100, 100), f.session, answers.finish());
  // Held on to so that the same button can be checked again once another anchor has taken the
  // selection from it.
  const auto* centre = sheet->findChild<QToolButton*>("anchor4");
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->toolTip(), "Center");
  EXPECT_EQ(centre->accessibleDescription(), "Selected");
  EXPECT_EQ(sheet->findChild<QLabel*>("anchorName")->text(), "Center");

  sheet->findChild<QToolButton*>("anchor8")->click();
  EXPECT_EQ(sheet->anchor(), 8);
  EXPECT_EQ(sheet->findChild<QLabel*>("anchorName")->text(), "Bottom right");
  EXPECT_EQ(sheet->findChild<QToolButton*>("anchor8")->accessibleDescription(), "Selected");
  // Only the chosen anchor carries the description, so the former choice must lose it.
  EXPECT_EQ(centre->accessibleDescription(), "");
  // Ties each button's object name to its place in anchorNames(), which keeps tooltips and
  // answered indexes in step.
  for (int index = 0; index < 9; ++index)
    EXPECT_EQ(sheet->findChild<QToolButton*>(QStringLiteral("anchor%1").arg(index))->toolTip(),
              CanvasSizeSheet::anchorNames()[std::size_t(index)]);
  sheet->findChild<QDoubleSpinBox*>("width")->setValue(200);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->anchor, 8);
  deleteClosedSheets();
}

TEST(CanvasSizeSheetTest, EachExtensionChoiceAnswersItsFill) {
  SessionFixture f;
  // The foreground colour is that of the brush. The settings are read, changed and written back so
  // that the other brush values stay as they were.
  BrushSettings brush = f.session.toolSettings().brushSettings();
  brush.red = 0.2;
  brush.green = 0.4;
  brush.blue = 0.6;
  f.session.toolSettings().setBrushSettings(brush);
  f.session.toolSettings().setBackgroundColor({0.9, 0.8, 0.7});
  struct Case {
    const char* choice;
    std::optional<CanvasExtensionColor> fill;
  };
  // Transparent answers no fill at all, which is distinct from black. Custom answers white here
  // because no colour has been picked yet.
  const Case cases[] = {
      {"Transparent", std::nullopt},
      {"Foreground", CanvasExtensionColor{0.2, 0.4, 0.6}},
      {"Background", CanvasExtensionColor{0.9, 0.8, 0.7}},
      {"Black", CanvasExtensionColor{0, 0, 0}},
      {"White", CanvasExtensionColor{1, 1, 1}},
      {"Custom", CanvasExtensionColor{1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Answers<CanvasSizeOptions> answers;
    auto* sheet = new CanvasSizeSheet(sheetDocumentOf(10, 10), f.session, answers.finish());
    auto* extension = sheet->findChild<QComboBox*>("extension");
    // The choice is looked up by its item data, so the test does not depend on the order of the
    // entries.
    extension->setCurrentIndex(extension->findData(c.choice));
    // The sheet itself is never shown, so isVisible() would be false for every choice.
    // isVisibleTo() tells whether the row would appear along with the sheet.
    EXPECT_EQ(sheet->findChild<QWidget*>("customRow")->isVisibleTo(sheet),
              QLatin1String(c.choice) == "Custom");
    sheet->accept();
    ASSERT_TRUE(answers.last);
    EXPECT_EQ(answers.last->fill, c.fill);
    deleteClosedSheets();
  }
}

TEST(CanvasSizeSheetTest, OKWhileTheCustomColourIsPickedUsesThePickersColour) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  QPointer sheet = new CanvasSizeSheet(sheetDocumentOf(10, 10), f.session, answers.finish());
  auto* extension = sheet->findChild<QComboBox*>("extension");
  extension->setCurrentIndex(extension->findData("Custom"));
  auto* swatch = sheet->findChild<DialogColorSwatch*>("extensionColor");
  ASSERT_TRUE(swatch);
  EXPECT_EQ(swatch->toolTip(), "Color for the added canvas");
  EXPECT_EQ(swatch->accessibleName(), "Extension Color");
  // Opens the session's colour picker for this swatch; picker() gives its state for as long as it
  // is open.
  swatch->click();
  ColorPickerState* picker = swatch->picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->target.windowTitle(), "Color Picker (Extension Color)");
  picker->setHsb(PickerHSB{}.fromRGB(0.2, 0.4, 0.6));
  EXPECT_EQ(sheet->customColor(), (PaletteColor{0.2, 0.4, 0.6})) << "follows the picker at once";
  // A second colour, different from the one just checked, shows that OK takes the picker's latest
  // value.
  picker->setHsb(PickerHSB{}.fromRGB(1, 0, 0));
  // OK is pressed with the picker still open, so the sheet has to finish the picking before it
  // answers.
  sheet->findChild<QPushButton*>("ok")->click();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->fill, (CanvasExtensionColor{1, 0, 0}));
  EXPECT_FALSE(f.session.colorPicking().colorPicker()) << "the picker closed with the sheet";
  deleteClosedSheets();
}

TEST(CanvasSizeSheetTest, CancellingThePickerRestoresTheColourItStartedFrom) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  auto* sheet = new CanvasSizeSheet(sheetDocumentOf(10, 10), f.session, answers.finish());
  auto* swatch = sheet->findChild<DialogColorSwatch*>("extensionColor");
  // Custom is not chosen, so the swatch's row is hidden. A click from code still works, as it
  // needs the button enabled but not visible.
  swatch->click();
  swatch->picker()->setHsb(PickerHSB{}.fromRGB(0, 0, 1));
  // The sheet already follows the picker here, so the cancel below has a change to undo.
  EXPECT_EQ(sheet->customColor(), (PaletteColor{0, 0, 1}));
  // False cancels the picking: the sheet goes back from blue to the white it had when the picker
  // opened.
  f.session.colorPicking().finishColorPicker(false);
  EXPECT_EQ(sheet->customColor(), (PaletteColor{1, 1, 1}));
  EXPECT_FALSE(swatch->picker());
  delete sheet;
  deleteClosedSheets();
}

TEST(CanvasSizeSheetTest, OKAtOnceAnswersTheDocumentSizeAtTheCentreWithoutFill) {
  QLocale::setDefault(QLocale::c());
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  // A QPointer turns null when its object is deleted, which lets the last check see that the sheet
  // is gone.
  QPointer sheet = new CanvasSizeSheet(sheetDocumentOf(1920, 1080), f.session, answers.finish());
  EXPECT_EQ(sheet->findChild<QDoubleSpinBox*>("width")->value(), 1920);
  sheet->accept();
  // Accepting an untouched sheet is still an answer, with the document's own size, and not a
  // cancel.
  ASSERT_EQ(answers.calls, 1);
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->width, 1920);
  EXPECT_EQ(answers.last->height, 1080);
  EXPECT_EQ(answers.last->anchor, 4);
  EXPECT_FALSE(answers.last->fill);
  // The sheet names an anchor and leaves the explicit offset unset.
  EXPECT_FALSE(answers.last->contentOffset);
  deleteClosedSheets();
  EXPECT_FALSE(sheet) << "a closed sheet deletes itself";
}

TEST(CanvasSizeSheetTest, ALockedWidthSetsTheRoundedHeightAndTheChosenFill) {
  struct Case {
    const char* extension;
    std::optional<CanvasExtensionColor> fill;
  };
  const Case cases[] = {
      {"Transparent", std::nullopt},
      {"Black", CanvasExtensionColor{0, 0, 0}},
      {"White", CanvasExtensionColor{1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    SessionFixture f;
    Answers<CanvasSizeOptions> answers;
    auto* sheet = new CanvasSizeSheet(sheetDocumentOf(1920, 1080), f.session, answers.finish());
    // The box is found by its visible label, so this also pins the wording the user reads.
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
      if (box->text() == "Lock original aspect ratio")
        box->setChecked(true);
    sheet->findChild<QDoubleSpinBox*>("width")->setValue(3000);
    // The draft keeps the exact half; rounding happens when the sheet answers.
    EXPECT_EQ(sheet->draft().height, 1687.5);
    auto* extension = sheet->findChild<QComboBox*>("extension");
    extension->setCurrentIndex(extension->findData(c.extension));
    sheet->accept();
    ASSERT_TRUE(answers.last);
    EXPECT_EQ(answers.last->width, 3000);
    EXPECT_EQ(answers.last->height, 1688) << "halves round away from zero";
    EXPECT_EQ(answers.last->fill, c.fill);
    deleteClosedSheets();
  }
}

TEST(CanvasSizeSheetTest, AnInvalidSizeKeepsTheSheetOpenUntilCancel) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  QPointer sheet = new CanvasSizeSheet(sheetDocumentOf(100, 100), f.session, answers.finish());
  // 0.4 pixels would round to 0, below the smallest side of 1.
  sheet->findChild<QDoubleSpinBox*>("width")->setValue(0.4);
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  // Accepting directly, past the disabled button, must neither answer nor close the sheet.
  sheet->accept();
  EXPECT_EQ(answers.calls, 0);
  sheet->reject();
  // The refused accept left no trace: cancelling is the first answer, and it carries no options.
  EXPECT_EQ(answers.calls, 1);
  EXPECT_FALSE(answers.last);
  deleteClosedSheets();
}

TEST(CanvasSizeSheetTest, ASheetDestroyedUnansweredAnswersCancelOnce) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  // The destructor gives the cancel that nobody else gave, so the code waiting for an answer gets
  // one even when the sheet is simply destroyed.
  delete new CanvasSizeSheet(sheetDocumentOf(10, 10), f.session, answers.finish());
  EXPECT_EQ(answers.calls, 1);
  EXPECT_FALSE(answers.last);
}

TEST(ImageSizeSheetTest, EntriesFollowTheLockTheUnitAndResample) {
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  Answers<ImageSizeOptions> answers;
  auto* sheet = new ImageSizeSheet(document, startOf(document), answers.finish());

  // The lock carries the halved width over to the height: 3000 × 2000 / 4000 = 1500.
  sheet->enterSide(2000, true);
  EXPECT_EQ(sheet->state().height, 1500);
  sheet->setUnit("Inches");
  // 2000 pixels at 72 per inch print 27.78 inches wide; at 144 that same print width takes 4000
  // pixels.
  sheet->enterResolution(144);
  EXPECT_EQ(sheet->state().width, 4000) << "the print size stays and the pixels follow";
  EXPECT_EQ(sheet->state().height, 3000);
  sheet->setUnit("Pixels");
  // In pixels the typed size is the pixel count itself, so the resolution changes alone.
  sheet->enterResolution(72);
  EXPECT_EQ(sheet->state().width, 4000);

  // Zero and negative entries must leave the last good width in place and not make the sheet
  // invalid.
  sheet->enterSide(0, true);
  sheet->enterSide(-5, true);
  EXPECT_EQ(sheet->state().width, 4000) << "entries that are not positive are ignored";

  // Without resampling the pixel count is fixed, so pixels cannot be the unit and the sheet moves
  // to inches.
  sheet->setResample(false);
  EXPECT_EQ(sheet->state().unit, "Inches");
  EXPECT_TRUE(sheet->state().locked);
  sheet->enterSide(10, true);
  // Spreading the unchanged 4000 pixels over 10 inches gives 400 per inch.
  EXPECT_EQ(sheet->state().resolution, 400);
  EXPECT_EQ(sheet->state().width, 4000);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(*answers.last, (ImageSizeOptions{4000, 3000, 400, LayerSampling::high}));
  deleteClosedSheets();
}

TEST(ImageSizeSheetTest, ValuesBeyondTheLimitsCannotBeAnswered) {
  struct Case {
    const char* name;
    double width, height, resolution;
    bool valid;
  };
  // The first case has two allowed sides but 300 million pixels, past the limit of 200 million.
  // The sides are judged after rounding, while a resolution of 9600.5 is already too high as
  // typed.
  const Case cases[] = {
      {"300 megapixels", 20000, 15000, 72, false},
      {"side rounding to 30001", 30000.5, 3000, 72, false},
      {"side rounding to 30000", 30000.4, 3000, 72, true},
      {"side rounding to 0", 0.4, 3000, 72, false},
      {"resolution 9600", 4000, 3000, 9600, true},
      {"resolution past 9600", 4000, 3000, 9600.5, false},
      {"resolution below 1", 4000, 3000, 0.5, false},
  };
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSizeSheetStart start = startOf(document);
    // The values go in through the start state with the lock off, so each case keeps exactly the
    // two sides it names.
    start.locked = false;
    start.width = c.width;
    start.height = c.height;
    start.resolution = start.lastResolution = c.resolution;
    Answers<ImageSizeOptions> answers;
    auto* sheet = new ImageSizeSheet(document, start, answers.finish());
    EXPECT_EQ(sheet->isValid(), c.valid);
    EXPECT_EQ(sheet->findChild<QPushButton*>("resize")->isEnabled(), c.valid);
    // The button and accept() must agree: an invalid sheet gives no answer through either.
    sheet->accept();
    EXPECT_EQ(answers.calls, c.valid ? 1 : 0);
    delete sheet;
    deleteClosedSheets();
  }
}

TEST(ImageSizeSheetTest, OpensWithTheDocumentsValuesAndShowsThemInTheUnit) {
  QLocale::setDefault(english);
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  ImageSizeSheet sheet(document, startOf(document), {});
  EXPECT_EQ(sheet.findChild<QLabel*>("current")->text(), "Current: 4000 × 3000 pixels");
  EXPECT_EQ(sheet.findChild<QLabel*>("result")->text(), "Result: 4000 × 3000 pixels");
  EXPECT_EQ(sheet.findChild<QDoubleSpinBox*>("width")->text(), "4,000");
  EXPECT_EQ(sheet.findChild<QDoubleSpinBox*>("resolution")->text(), "72");
  EXPECT_TRUE(sheet.findChild<QCheckBox*>("locked")->isChecked());
  EXPECT_TRUE(sheet.findChild<QCheckBox*>("resample")->isChecked());
  EXPECT_EQ(sheet.findChild<QComboBox*>("sampling")->currentText(), "High quality");

  sheet.setUnit("Percent");
  EXPECT_EQ(sheet.findChild<QDoubleSpinBox*>("width")->text(), "100");
  // Half of 4000 is 2000, and the lock, which is on from the start, brings the height to 1500.
  sheet.enterSide(50, true);
  EXPECT_EQ(sheet.state().width, 2000);
  EXPECT_EQ(sheet.state().height, 1500);
  sheet.setUnit("Inches");
  // The width of 2000 pixels at 72 per inch is 27.778 inches; changing the unit leaves the pixels
  // alone.
  EXPECT_EQ(sheet.findChild<QDoubleSpinBox*>("width")->text(), "27.778");

  // This many inches at 72 per inch are 20000 pixels, and the lock makes the height 15000. Each
  // side is allowed, but together they make 300 megapixels.
  sheet.enterSide(20000 / 72.0, true);
  EXPECT_EQ(sheet.findChild<QLabel*>("result")->text(),
            "Use 1–30,000 pixels per side, up to 200 megapixels, and 1–9,600 pixels/inch.");
  EXPECT_TRUE(sheet.findChild<QLabel*>("result")->property("warning").toBool());
  QLocale::setDefault(QLocale::c());
}

TEST(ImageSizeSheetTest, ResampleOffKeepsThePixelsAndListsOnlyPrintUnits) {
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  struct Case {
    const char* name;
    const char* unit;
    double typed;
    double resolution;
  };
  // The resolution is the pixel width over the print width in inches: 4000 / 10 = 400, and for 10
  // cm 4000 × 2.54 / 10 = 1016.
  const Case cases[] = {
      {"10 inches", "Inches", 10, 400},
      {"10 centimetres", "Centimeters", 10, 1016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers<ImageSizeOptions> answers;
    auto* sheet = new ImageSizeSheet(document, startOf(document), answers.finish());
    // The size is changed and the lock released first, so that switching resampling off has both
    // to undo.
    sheet->enterSide(2000, true);
    sheet->findChild<QCheckBox*>("locked")->setChecked(false);
    sheet->findChild<QCheckBox*>("resample")->setChecked(false);
    EXPECT_EQ(sheet->state().width, 4000) << "the document's own pixels come back";
    EXPECT_TRUE(sheet->state().locked);
    // The box is disabled as well as checked: with fixed pixels one resolution sets both print
    // sides, so they cannot be changed apart.
    EXPECT_FALSE(sheet->findChild<QCheckBox*>("locked")->isEnabled());
    auto* units = sheet->findChild<QComboBox*>("units");
    // Pixels and Percent leave the list, because both would ask for a different pixel count.
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->itemData(0).toString(), "Inches");
    EXPECT_EQ(units->itemData(1).toString(), "Centimeters");
    EXPECT_FALSE(sheet->findChild<QWidget*>("samplingRow")->isVisibleTo(sheet));
    EXPECT_EQ(sheet->findChild<QLabel*>("note")->text(),
              "Only print dimensions and resolution change. Pixels stay unchanged.");
    // The unit is set before the number, which is read in whatever unit is current.
    sheet->setUnit(c.unit);
    sheet->enterSide(c.typed, true);
    EXPECT_DOUBLE_EQ(sheet->state().resolution, c.resolution);
    sheet->findChild<QPushButton*>("resize")->click();
    ASSERT_TRUE(answers.last);
    EXPECT_EQ(answers.last->width, 4000);
    EXPECT_EQ(answers.last->height, 3000);
    EXPECT_DOUBLE_EQ(answers.last->resolution, c.resolution);
    deleteClosedSheets();
  }
}

TEST(ImageSizeSheetTest, TheSamplingAndTheLockReachTheAnswer) {
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  Answers<ImageSizeOptions> answers;
  auto* sheet = new ImageSizeSheet(document, startOf(document), answers.finish());
  sheet->enterSide(2000, true);
  sheet->findChild<QCheckBox*>("locked")->setChecked(false);
  // With the lock off the height moves alone, leaving 2000 × 1000, a proportion of 2 to 1.
  sheet->enterSide(1000, false);
  EXPECT_EQ(sheet->state().width, 2000);
  sheet->findChild<QCheckBox*>("locked")->setChecked(true);
  // The lock took up the 2 to 1 proportion when it was switched on again, so the height becomes
  // 2000. The document's 4 to 3 would have given 3000.
  sheet->enterSide(4000, true);
  EXPECT_EQ(sheet->state().height, 2000) << "the current proportion, not the document's";
  // The first entry is nearest sampling; the sheet opens on high quality.
  sheet->findChild<QComboBox*>("sampling")->setCurrentIndex(0);
  sheet->findChild<QPushButton*>("resize")->click();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(*answers.last, (ImageSizeOptions{4000, 2000, 72, LayerSampling::nearest}));
  deleteClosedSheets();
}

TEST(ImageSizeSheetTest, PrintUnitsWaitForAUsableResolution) {
  const CanvasDocument document = sheetDocumentOf(4000, 3000);
  auto* sheet = new ImageSizeSheet(document, startOf(document, "Inches"), {});
  // A resolution of 0 is kept, unlike a side of 0, and makes the sheet invalid. Inches cannot be
  // turned into pixels until it is replaced.
  sheet->enterResolution(0);
  EXPECT_FALSE(sheet->isValid());
  sheet->enterSide(10, true);
  EXPECT_EQ(sheet->state().width, 4000) << "ignored without a resolution";
  EXPECT_FALSE(sheet->findChild<QLabel*>("widthLabel")->isEnabled());
  // Dragging the label follows the same rule as typing: without a resolution it must not change
  // the width.
  EXPECT_EQ(sheet->sideScrub(true).sensitivity, 0);
  sheet->enterResolution(100);
  EXPECT_TRUE(sheet->findChild<QLabel*>("widthLabel")->isEnabled());
  // The step goes from 72, the last usable value, to 100 and gives about 5555.6 pixels. Scaling
  // from the 0 in between would have meant dividing by it.
  EXPECT_DOUBLE_EQ(sheet->state().width, 4000 * 100 / 72.0)
      << "rescaled from the last usable resolution";
  // 10 inches at 100 per inch are 1000 pixels, and the locked 4 to 3 proportion gives 750.
  sheet->enterSide(10, true);
  EXPECT_EQ(sheet->state().width, 1000);
  EXPECT_EQ(sheet->state().height, 750);
  delete sheet;
  deleteClosedSheets();
}

TEST(TrimSheetTest, OKAtOnceAnswersTransparentPixelsOnAllSides) {
  Answers<TrimOptions> answers;
  auto* sheet = new TrimSheet(TrimOptions{}, answers.finish());
  sheet->findChild<QPushButton*>("ok")->click();
  ASSERT_TRUE(answers.last);
  // The expected options are written out in full, so the test also notices a change to the
  // defaults the sheet starts from.
  TrimOptions expected;
  expected.basedOn = TrimBasedOn::transparentPixels;
  expected.top = expected.bottom = expected.left = expected.right = true;
  expected.tolerance = 0;
  EXPECT_EQ(*answers.last, expected);
  deleteClosedSheets();
}

TEST(TrimSheetTest, AnswersTheChosenBackgroundAndSidesOnlyWithASide) {
  Answers<TrimOptions> answers;
  QPointer sheet = new TrimSheet(TrimOptions{}, answers.finish());
  // These are the object names of the four side boxes.
  const QStringList sides{"top", "bottom", "left", "right"};
  for (const QString& side : sides)
    sheet->findChild<QCheckBox*>(side)->setChecked(false);
  // With no side chosen there is nothing to trim, so the sheet cannot be accepted until one is
  // checked.
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  sheet->accept();
  EXPECT_EQ(answers.calls, 0);

  sheet->findChild<QCheckBox*>("left")->setChecked(true);
  // The radio buttons are told apart by their labels, so the wording of the choice is checked too.
  for (QRadioButton* choice : sheet->findChildren<QRadioButton*>())
    if (choice->text() == "Bottom Right Pixel Color")
      choice->setChecked(true);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  TrimOptions expected;
  expected.basedOn = TrimBasedOn::bottomRightPixelColor;
  expected.top = expected.bottom = expected.right = false;
  expected.left = true;
  EXPECT_EQ(*answers.last, expected);
  deleteClosedSheets();
}

TEST(GridSettingsSheetTest, PreviewsFollowTheRules) {
  SessionFixture f;
  // Keeps every preview in order, so the test can tell that none was sent as well as what the last
  // one held.
  std::vector<std::pair<LayoutGrid, GridAppearance>> previews;
  Answers<std::pair<LayoutGrid, GridAppearance>> answers;
  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::lightRed;
  appearance.customColor = {0.1, 0.2, 0.3};
  auto* sheet = new GridSettingsSheet(
      f.session,
      [&](const LayoutGrid& grid, const GridAppearance& shown) {
        previews.emplace_back(grid, shown);
      },
      answers.finish(), LayoutGrid{64, 8}, appearance);
  EXPECT_TRUE(previews.empty()) << "opening previews nothing";

  // 1 is below the smallest spacing of 2, yet the field takes it, so the sheet has to hold an
  // invalid grid without passing it on.
  sheet->findChild<QSpinBox*>("spacing")->setValue(1);
  EXPECT_TRUE(previews.empty()) << "an invalid grid is not previewed";
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  // A change of appearance previews even while the grid is invalid, with the grid clamped: spacing
  // 1 becomes 2, and 8 subdivisions become 2 because they may not outnumber the pixels.
  sheet->findChild<QComboBox*>("style")->setCurrentIndex(2);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].first, (LayoutGrid{2, 2})) << "the clamped grid";
  EXPECT_EQ(previews[0].second.style, GridAppearance::Style::dots);

  // This grey is not the preset's colour, so the preset turns into Custom and the grey becomes the
  // custom colour.
  sheet->takeSwatchColor({0.5, 0.5, 0.5});
  EXPECT_EQ(sheet->appearance().preset, GridAppearance::Preset::custom);
  // This is the colour of Light Red, the preset the change began from, so the sheet returns to it
  // and keeps the grey as its custom colour.
  sheet->takeSwatchColor({1.0, 0.4, 0.4});
  EXPECT_EQ(sheet->appearance().preset, GridAppearance::Preset::lightRed);
  EXPECT_EQ(sheet->appearance().customColor, (PaletteColor{0.5, 0.5, 0.5}));

  // The defaults replace the invalid spacing too, which makes the sheet acceptable again.
  sheet->restoreDefaults();
  EXPECT_EQ(previews.back().first, (LayoutGrid{64, 8}));
  EXPECT_EQ(previews.back().second.preset, GridAppearance::Preset::lightGray);
  EXPECT_EQ(previews.back().second.opacity, 45);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->first, (LayoutGrid{64, 8}));
  EXPECT_EQ(answers.last->second.customColor, (PaletteColor{0.5, 0.5, 0.5}));
  deleteClosedSheets();
}

TEST(DecimalFieldTest, ShowsOnlyTheFractionDigitsItNeeds) {
  struct Case {
    double value;
    const char* english;
    const char* german;
  };
  // Up to three fraction digits are shown and trailing zeros dropped: 1920 / 72 gives 26.667,
  // while 0.0004 rounds away to 0. German swaps the roles of comma and point.
  const Case cases[] = {
      {1920, "1,920", "1.920"}, {1920.0 / 72, "26.667", "26,667"},
      {2.5, "2.5", "2,5"},      {-50, "-50", "-50"},
      {0.0004, "0", "0"},       {30000.4, "30,000.4", "30.000,4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(DecimalField::text(c.value, QLocale(QLocale::English, QLocale::UnitedStates)),
              c.english);
    EXPECT_EQ(DecimalField::text(c.value, QLocale(QLocale::German, QLocale::Germany)), c.german);
  }
}

TEST(DecimalFieldTest, RoundsToFewerFractionDigitsWhenAsked) {
  struct Case {
    double value;
    const char* text;
  };
  // The last argument lowers the digits to two: 64 / 3 becomes 21.33. It is an upper bound, so 2.5
  // gains no trailing zero.
  const Case cases[] = {{64.0 / 8, "8"}, {64.0 / 3, "21.33"}, {2.5, "2.5"}, {1234.567, "1,234.57"}};
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalField::text(c.value, english, 2), c.text);
  }
}

namespace {

/// A grid sheet that records its previews.
struct GridFixture {
  SessionFixture f;
  std::vector<std::pair<LayoutGrid, GridAppearance>> previews;
  Answers<std::pair<LayoutGrid, GridAppearance>> answers;
  // Owned by the fixture. A test whose sheet was answered and has queued its own deletion may set
  // this to null.
  GridSettingsSheet* sheet;

  explicit GridFixture(LayoutGrid grid = {64, 8}, GridAppearance appearance = {}) {
    sheet = new GridSettingsSheet(
        f.session,
        [this](const LayoutGrid& shownGrid, const GridAppearance& shown) {
          previews.emplace_back(shownGrid, shown);
        },
        answers.finish(), grid, appearance);
  }
  ~GridFixture() {
    // The members are still alive while this body runs, so a sheet that answers cancel on its
    // destruction can still record it.
    delete sheet;
    // Also deletes a sheet that queued itself after the test had cleared the pointer.
    deleteClosedSheets();
  }
  template <typename T> T* child(const char* name) const { return sheet->findChild<T*>(name); }
};

} // namespace

TEST(GridSettingsSheetTest, TheExplanationStatesTheSubdivisionOrTheLimits) {
  QLocale::setDefault(english);
  struct Case {
    int spacing, subdivisions;
    const char* text;
  };
  // The cases and the check below share this one pointer, which also marks a case as invalid.
  const char* const limits = "Use gridlines every 2–4,096 pixels and 1–64 subdivisions, no more "
                             "than the pixels between gridlines.";
  // The distance is spacing over subdivisions, with two fraction digits at most: 100 / 3 is 33.33.
  // The last case keeps both numbers within their own ranges but asks for 5 subdivisions in 4
  // pixels.
  const Case cases[] = {
      {64, 8, "A subdivision every 8 pixels."},
      {100, 3, "A subdivision every 33.33 pixels."},
      {10, 4, "A subdivision every 2.5 pixels."},
      {4096, 1, "A subdivision every 4,096 pixels."},
      {2, 2, "A subdivision every 1 pixels."},
      {1, 1, limits},
      {4097, 1, limits},
      {64, 0, limits},
      {64, 65, limits},
      {4, 5, limits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Five cases share the text about the limits, so the spacing is added to help tell them apart
    // in a failure.
    SCOPED_TRACE(c.spacing);
    GridFixture g({c.spacing, c.subdivisions});
    // Compares addresses, not characters. That works because the invalid cases hold the very
    // pointer `limits`.
    const bool valid = c.text != limits;
    EXPECT_EQ(g.child<QLabel>("explanation")->text(), c.text);
    EXPECT_EQ(g.child<QLabel>("explanation")->property("warning").toBool(), !valid);
    EXPECT_EQ(g.child<QPushButton>("ok")->isEnabled(), valid);
    g.sheet->accept();
    EXPECT_EQ(g.answers.calls, valid ? 1 : 0);
  }
  QLocale::setDefault(QLocale::c());
}

TEST(GridSettingsSheetTest, OpacityIsHeldWithinOneToAHundred) {
  struct Case {
    const char* name;
    std::function<void(GridFixture&)> act;
    int opacity;
  };
  // Values outside the range are pulled to the nearest end, 150 to 100 and 0 to 1, where an
  // invalid spacing is kept and reported.
  const Case cases[] = {
      {"150 typed", [](GridFixture& g) { g.child<QSpinBox>("opacity")->setValue(150); }, 100},
      {"0 typed", [](GridFixture& g) { g.child<QSpinBox>("opacity")->setValue(0); }, 1},
      {"70 typed", [](GridFixture& g) { g.child<QSpinBox>("opacity")->setValue(70); }, 70},
      {"the slider", [](GridFixture& g) { g.child<QSlider>("opacitySlider")->setValue(30); }, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture g;
    c.act(g);
    EXPECT_EQ(g.sheet->appearance().opacity, c.opacity);
    // The spin box and the slider show one value, so a change made in either must appear in both.
    EXPECT_EQ(g.child<QSpinBox>("opacity")->value(), c.opacity);
    EXPECT_EQ(g.child<QSlider>("opacitySlider")->value(), c.opacity);
    ASSERT_FALSE(g.previews.empty());
    EXPECT_EQ(g.previews.back().second.opacity, c.opacity);
  }
}

TEST(GridSettingsSheetTest, TheSwatchTurnsThePresetCustomAndBack) {
  using Preset = GridAppearance::Preset;
  struct Case {
    const char* name;
    Preset start;
    /// What opening the picker does: the preset after it, and whether the
    /// grid previewed.
    Preset afterOpening;
  };
  // The picker hands over its colour at once, rounded to 1/255: presets
  // whose values are no such multiple become custom as soon as it opens.
  const Case cases[] = {
      {"Light Gray", Preset::lightGray, Preset::custom},
      {"Light Blue", Preset::lightBlue, Preset::custom},
      {"Green", Preset::green, Preset::custom},
      {"Light Red", Preset::lightRed, Preset::lightRed},
      {"Yellow", Preset::yellow, Preset::yellow},
      {"Black", Preset::black, Preset::black},
  };
  // A fresh fixture for each preset, so the preview count starts at zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridAppearance appearance;
    appearance.preset = c.start;
    GridFixture g({64, 8}, appearance);
    auto* swatch = g.child<DialogColorSwatch>("gridColor");
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->toolTip(), "Choose a custom grid color");
    // Opening the picker is itself the action under test; no colour is chosen in it.
    swatch->click();
    ASSERT_TRUE(swatch->picker());
    EXPECT_EQ(swatch->picker()->target.windowTitle(), "Color Picker (Grid Color)");
    // Light Red stays because its parts are exact multiples of 1/255: 0.4 is 102/255 and comes
    // back unchanged.
    EXPECT_EQ(g.sheet->appearance().preset, c.afterOpening);
    // A colour equal to the current one sends no preview, while the turn to Custom sends exactly
    // one.
    EXPECT_EQ(g.previews.size(), c.afterOpening == c.start ? 0u : 1u);
    // Closes the picker before the fixture deletes the sheet that holds its swatch.
    swatch->finishPicker(true);
  }
}

TEST(GridSettingsSheetTest, PickingThePresetsOwnColourAgainReturnsToIt) {
  using Preset = GridAppearance::Preset;
  GridAppearance appearance;
  appearance.preset = Preset::lightRed;
  appearance.customColor = {0.1, 0.2, 0.3};
  GridFixture g({64, 8}, appearance);
  // This is the colour of the Yellow preset, but the sheet does not jump to it; a picked colour is
  // matched only with the preset the picking began from.
  g.sheet->takeSwatchColor({1, 1, 0});
  // A second custom colour must not overwrite the remembered starting preset.
  g.sheet->takeSwatchColor({0.5, 0.5, 0.5});
  EXPECT_EQ(g.sheet->appearance().preset, Preset::custom);
  EXPECT_EQ(g.sheet->appearance().customColor, (PaletteColor{0.5, 0.5, 0.5}));
  EXPECT_EQ(g.child<QComboBox>("color")->currentText(), "Custom");
  g.sheet->takeSwatchColor({1.0, 0.4, 0.4});
  EXPECT_EQ(g.sheet->appearance().preset, Preset::lightRed) << "recorded when Custom began";
  EXPECT_EQ(g.child<QComboBox>("color")->currentText(), "Light Red");

  // A preset chosen from the menu forgets where the custom colour began.
  g.sheet->takeSwatchColor({0.5, 0.5, 0.5});
  g.child<QComboBox>("color")->setCurrentIndex(int(Preset::green));
  // Custom brings back the grey picked earlier, but this time with no preset to return to.
  g.child<QComboBox>("color")->setCurrentIndex(int(Preset::custom));
  EXPECT_EQ(g.child<DialogColorSwatch>("gridColor")->color(), (PaletteColor{0.5, 0.5, 0.5}));
  // The same colour that led back to Light Red above is now a custom colour like any other.
  g.sheet->takeSwatchColor({1.0, 0.4, 0.4});
  EXPECT_EQ(g.sheet->appearance().preset, Preset::custom);

  // The same colour again changes nothing.
  GridAppearance yellow;
  yellow.preset = Preset::yellow;
  GridFixture h({64, 8}, yellow);
  // This is already the preset's colour, so neither the appearance nor the preview list may
  // change.
  h.sheet->takeSwatchColor({1, 1, 0});
  EXPECT_EQ(h.sheet->appearance(), yellow);
  EXPECT_TRUE(h.previews.empty());
}

TEST(GridSettingsSheetTest, RestoreDefaultsKeepsTheCustomColourAndPreviews) {
  // Every value differs from its default, so each one that is restored shows.
  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::custom;
  appearance.customColor = {0.1, 0.2, 0.3};
  appearance.style = GridAppearance::Style::dots;
  appearance.opacity = 90;
  GridFixture g({100, 3}, appearance);
  g.child<QPushButton>("restoreDefaults")->click();
  ASSERT_FALSE(g.previews.empty());
  EXPECT_EQ(g.previews.back().first, (LayoutGrid{64, 8}));
  // The custom colour is the one value carried over, so a user's own colour survives the reset.
  GridAppearance expected;
  expected.preset = GridAppearance::Preset::lightGray;
  expected.customColor = {0.1, 0.2, 0.3};
  expected.style = GridAppearance::Style::lines;
  expected.opacity = 45;
  EXPECT_EQ(g.previews.back().second, expected);
  // The fields must follow the restored values, or the dialog would show one grid and answer
  // another.
  EXPECT_EQ(g.child<QSpinBox>("spacing")->value(), 64);
  EXPECT_EQ(g.child<QSpinBox>("subdivisions")->value(), 8);
  EXPECT_EQ(g.child<QComboBox>("style")->currentText(), "Lines");
}

TEST(GridSettingsSheetTest, AnsweringWhileThePickerIsOpenKeepsItsColour) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "OK" : "Cancel");
    GridFixture g;
    auto* swatch = g.child<DialogColorSwatch>("gridColor");
    swatch->click();
    swatch->picker()->setHsb(PickerHSB{}.fromRGB(0, 0, 1));
    // Both buttons are pressed with the picker still open, and both must close it.
    g.child<QPushButton>(confirm ? "ok" : "cancel")->click();
    EXPECT_FALSE(swatch->picker());
    // Holds for Cancel as well: the last preview still shows blue, so the sheet sends none with
    // the old values. The empty answer is what reports the cancel.
    EXPECT_EQ(g.previews.back().second.customColor, (PaletteColor{0, 0, 1}));
    ASSERT_EQ(g.answers.calls, 1);
    EXPECT_EQ(g.answers.last.has_value(), confirm);
    if (confirm)
      EXPECT_EQ(g.answers.last->second.preset, GridAppearance::Preset::custom);
    // The answered sheet has queued its own deletion. With the pointer cleared, the fixture's
    // delete does nothing and the flush after it removes the sheet.
    g.sheet = nullptr;
  }
}
