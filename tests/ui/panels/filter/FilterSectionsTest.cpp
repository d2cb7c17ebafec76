// The sections of the filter dialog, one filter kind each, driven through the editor window:
// what a fresh edit shows, rows that come and go with the settings, typed values, slider
// steps, label drags, resets, pickers and check boxes, the vignette's colour and the
// black & white fields' range.
#include "ui/panels/filter/FilterSections.h"
#include "canvas/TransformOverlay.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/filter/FilterBottomBar.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterWindow.h"
#include "ui/raw/CameraRawSlider.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using namespace test;

using FilterSectionsTest = WindowTest;

/// The row labelled `label` shown now, else the first of that label.
FilterSliderRow* rowNamed(FilterSheet& sheet, const char* label) {
  // Labels repeat within a section, as with one Strength row for each rim light, so the first
  // hidden match is kept only until a shown one turns up.
  FilterSliderRow* hidden = nullptr;
  for (FilterSliderRow* row : sheet.rows())
    if (row->objectName() == QLatin1String(label)) {
      // Visibility is asked relative to the section, so the answer reflects what the section hides
      // and not whether its window is on the screen.
      if (row->isVisibleTo(&sheet.section()))
        return row;
      if (!hidden)
        hidden = row;
    }
  // A null answer always comes with a recorded failure that names the missing label.
  if (!hidden)
    ADD_FAILURE() << "no row " << label;
  return hidden;
}

/// Chooses option `option` of the menu row titled `title`, as a user would.
void choose(FilterSheet& sheet, const char* title, int option) {
  // Starts from the first row of that title that holds a combo box and lets a visible one replace
  // it, since a section can hold two menus or pickers under one title.
  QWidget* row = nullptr;
  for (QWidget* candidate : sheet.section().findChildren<QWidget*>(QString::fromUtf8(title)))
    if (candidate->findChild<QComboBox*>() && (!row || candidate->isVisibleTo(&sheet.section())))
      row = candidate;
  QComboBox* menu = row ? row->findChild<QComboBox*>() : nullptr;
  ASSERT_TRUE(menu) << title;
  // Looks the option up by its stored data, not by its place in the list. A missing option gives
  // -1, which the check below stops on; that check leaves this helper alone, and the calling test
  // goes on.
  const int index = menu->findData(option);
  ASSERT_GE(index, 0) << title << " " << option;
  // Selecting from code does not emit activated, which Qt keeps for a user's choice, so the signal
  // is sent by hand with the new index.
  menu->setCurrentIndex(index);
  emit menu->activated(index);
}

bool shows(FilterSheet& sheet, const QWidget& item) {
  return item.isVisibleTo(&sheet.section());
}

/// "Label=field text" of every row shown now, in order.
QStringList shownRows(FilterSheet& sheet) {
  // Gives entries such as "Angle=45" in row order. One list comparison thus checks which rows are
  // shown, their order and their formatted values.
  QStringList shown;
  for (FilterSliderRow* row : sheet.rows())
    if (shows(sheet, *row))
      shown << row->objectName() + '=' + row->field().text();
  return shown;
}

/// The instruction text of the section, if it has one, and whether it shows.
std::optional<bool> instructionShown(FilterSheet& sheet) {
  // Three answers are possible: no value when the section has no instruction at all, false when it
  // has one that is hidden, and true when it is shown.
  auto* text = sheet.section().findChild<QLabel*>(QStringLiteral("instruction"));
  if (!text)
    return std::nullopt;
  return shows(sheet, *text);
}

// The title is the object name of the row, and the picker sits inside it. A failed search is
// recorded and gives null, which callers must not follow.
SegmentedPicker* pickerNamed(FilterSheet& sheet, const char* title) {
  auto* row = sheet.section().findChild<QWidget*>(QString::fromUtf8(title));
  auto* picker = row ? row->findChild<SegmentedPicker*>() : nullptr;
  EXPECT_TRUE(picker) << title;
  return picker;
}

// Unlike the pickers, a check box carries its title as its own object name.
QCheckBox* boxNamed(FilterSheet& sheet, const char* title) {
  auto* box = sheet.section().findChild<QCheckBox*>(QString::fromUtf8(title));
  EXPECT_TRUE(box) << title;
  return box;
}

// Writes the number in the current locale, so 12.6 is typed with the decimal sign the tests expect
// the fields to use. Twelve significant digits keep values such as 0.123456 whole.
QString number(double value) {
  return QLocale().toString(value, 'g', 12);
}

/// Kinds whose sections are still to come: they show the default section.
constexpr FilterKind pendingKinds[] = {FilterKind::gaussianBlur};

TEST_F(FilterSectionsTest, EveryKindButGaussianBlurHasASectionOfItsOwn) {
  // Asking for no kind yields the default builder, the yardstick for the rest of the test:
  // Gaussian blur must share it, and a kind not listed as pending must differ from it.
  const FilterSectionBuilder fallback = filterSectionBuilder(std::nullopt);
  EXPECT_EQ(filterSectionBuilder(FilterKind::gaussianBlur), fallback);
  for (const FilterKind kind : allFilterKinds()) {
    if (kind == FilterKind::gaussianBlur ||
        std::find(std::begin(pendingKinds), std::end(pendingKinds), kind) != std::end(pendingKinds))
      continue;
    EXPECT_NE(filterSectionBuilder(kind), fallback) << title(kind).toStdString();
  }
}

// A fresh edit of each kind: the rows shown with their values, the
// instruction, and where a logarithmic knob stands.
// Return in an open pop-up menu chooses the item only and Escape only closes
// the menu: the dialog's chords must not apply or cancel the filter.
TEST_F(FilterSectionsTest, ReturnInAnOpenMenuChoosesWithoutApplying) {
  // Checks that keys pressed in an open menu stay there. Return would otherwise reach the dialog
  // and apply the filter, and Escape would cancel it.
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::dither);
  ASSERT_TRUE(sheet);
  QComboBox* menu = nullptr;
  for (QWidget* row : sheet->section().findChildren<QWidget*>(QStringLiteral("Style")))
    if (!menu)
      menu = row->findChild<QComboBox*>();
  ASSERT_TRUE(menu);
  // The keyboard goes to the active window's focused widget, so both are set before the menu
  // opens.
  sheet->window()->activateWindow();
  menu->setFocus();
  const int before = menu->currentIndex();
  menu->showPopup();
  // The menu may open and close with a delay, so each key waits until the list has reached the
  // expected state.
  ASSERT_TRUE(waitUntil([&] { return menu->view()->isVisible(); }));
  // The keys go to the pop-up's list, which has the keyboard while the menu is open. Down moves
  // off the current item, so Return has a real change to make.
  QTest::keyClick(menu->view(), Qt::Key_Down);
  QTest::keyClick(menu->view(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !menu->view()->isVisible(); }));
  QApplication::processEvents();
  EXPECT_NE(menu->currentIndex(), before);
  // An applied filter ends the edit, so the edit must still exist; the next check also catches an
  // apply that has begun but not finished.
  ASSERT_TRUE(w.edit()) << "the filter was applied";
  EXPECT_FALSE(w.edit()->committing) << "the filter was applied";

  // Escape closes the menu and leaves the filter open.
  menu->showPopup();
  ASSERT_TRUE(waitUntil([&] { return menu->view()->isVisible(); }));
  QTest::keyClick(menu->view(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !menu->view()->isVisible(); }));
  QApplication::processEvents();
  EXPECT_TRUE(w.edit()) << "the filter was cancelled";
}

// Pins what a new edit of each listed kind shows. The row list is compared as a whole, so a row
// that is added, renamed or moved fails here as well as a changed default.
TEST_F(FilterSectionsTest, AFreshEditShowsTheDefaults) {
  // A knob's place as a fraction of its travel, for rows with a logarithmic scale. Distance runs
  // from 1 to 2000, so its default of 10 stands at ln 10 / ln 2000 = 0.3029. Gamma, from 0.01 to
  // 9.99, has 1 at ln 100 / ln 999 = 0.6668.
  struct Knob {
    const char* row;
    double fraction;
  };
  struct Case {
    FilterKind kind;
    QStringList rows;
    // No value means that the section has no instruction, which is a different result from one
    // that is hidden, as on the linear RGB split.
    std::optional<bool> instruction;
    std::optional<Knob> knob;
  };
  const Case cases[] = {
      {FilterKind::progressiveBlur, {"From=0", "To=20"}, true, std::nullopt},
      {FilterKind::motionBlur, {"Angle=0", "Distance=10"}, std::nullopt, Knob{"Distance", 0.3029}},
      {FilterKind::removeBackground, {}, std::nullopt, std::nullopt},
      {FilterKind::vignette,
       {"Amount=35", "Midpoint=50", "Roundness=100", "Feather=60", "Highlights=25"},
       std::nullopt,
       std::nullopt},
      {FilterKind::exposure,
       {"Exposure=0", "Offset=0", "Gamma=1"},
       std::nullopt,
       Knob{"Gamma", 0.6668}},
      {FilterKind::addNoise, {"Amount=10"}, std::nullopt, Knob{"Amount", 0.5552}},
      {FilterKind::blackWhite,
       {"Reds=40", "Yellows=60", "Greens=40", "Cyans=60", "Blues=20", "Magentas=80"},
       std::nullopt,
       std::nullopt},
      {FilterKind::rgbSplit, {"Distance=10", "Blur=0", "Angle=0"}, false, std::nullopt},
      {FilterKind::grain, {"Amount=25", "Size=1.5", "Roughness=50"}, std::nullopt, std::nullopt},
      {FilterKind::dither,
       {"Pixel Size=2", "Tones=2", "Diffusion=100", "Density=0", "Contrast=0"},
       std::nullopt,
       std::nullopt},
      {FilterKind::scanlines,
       {"Line Spacing=4", "Thickness=70", "Glow=0", "Dots=0", "Displace=0", "Smoothness=50",
        "Threshold=0", "Wobble=0", "Color Split=0", "Density=0", "Contrast=0", "Black Level=0"},
       std::nullopt,
       std::nullopt},
      {FilterKind::lensEffects,
       {"Amount=50", "Length=60", "Threshold=90", "Blue=80"},
       std::nullopt,
       std::nullopt},
      {FilterKind::volumetricLight,
       {"Haze=60", "Distance=30", "Depth Contrast=0", "Size=20", "Intensity=30", "Length=0",
        "Shafts=0"},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString());
    // A window for each kind, so one filter's edit cannot carry settings into the next.
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(shownRows(*sheet), c.rows);
    EXPECT_EQ(instructionShown(*sheet), c.instruction);
    if (c.knob) {
      const QSlider* slider = rowNamed(*sheet, c.knob->row)->slider();
      // Slider positions are whole steps, so the division is done in floating point and compared
      // with a small tolerance.
      EXPECT_NEAR(double(slider->value()) / FilterSliderRow::sliderSteps, c.knob->fraction, 1e-4);
    }
  }
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::progressiveBlur);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(pickerNamed(*sheet, "Shape")->group().checkedId(), 0) << "Linear";
  EXPECT_FALSE(boxNamed(*sheet, "Invert")->isChecked());
  EXPECT_EQ(boxNamed(*sheet, "Invert")->toolTip(),
            "Swap From and To: blur the start and sharpen toward the end");
}

// Rows that follow a flag or a choice come and go with it, keep their values
// while hidden, and the section is never built anew for it.
TEST_F(FilterSectionsTest, RowsShownByAChoiceComeAndGoKeepingTheirValues) {
  // One action and what must be shown after it. The steps of a case share one window, so each
  // begins with what the step before left behind.
  struct Step {
    const char* name;
    std::function<void(FilterSheet&)> act;
    QStringList rows;
    std::optional<bool> instruction;
  };
  struct Case {
    FilterKind kind;
    // Changes the settings before the filter opens, to give rows that are hidden at first a value
    // that can be recognised later.
    std::function<void(FilterSettings&)> start;
    std::vector<Step> steps;
  };
  // These three helpers return the gesture instead of performing it, so that the table can hold
  // it. They capture by value because the returned function outlives the call that made it.
  const auto pick = [](const char* title, int option) {
    return [=](FilterSheet& sheet) {
      QTest::mouseClick(pickerNamed(sheet, title)->group().button(option), Qt::LeftButton);
    };
  };
  const auto toggle = [](const char* title) {
    return [=](FilterSheet& sheet) { tick(*boxNamed(sheet, title)); };
  };
  const auto menu = [](const char* title, int option) {
    return [=](FilterSheet& sheet) { choose(sheet, title, option); };
  };
  // The rows that stay in place through the black & white steps; the tint's two rows are appended
  // to them when it is on.
  const QStringList weights = {"Reds=40",  "Yellows=60", "Greens=40",
                               "Cyans=60", "Blues=20",   "Magentas=80"};
  // The two rows that end the dither section under each of the styles tried here.
  const QStringList inks = {"Density=0", "Contrast=0"};
  const Case cases[] = {
      {FilterKind::dither,
       [](FilterSettings&) {},
       {{"Bayer 4 × 4", menu("Style", 3), QStringList{"Pixel Size=2", "Tones=2"} + inks, {}},
        {"Halftone Lines",
         menu("Style", 6),
         QStringList{"Pixel Size=2", "Cell Size=8", "Angle=45"} + inks,
         {}},
        {"Mac Patterns", menu("Style", 8), QStringList{"Pixel Size=2"} + inks, {}},
        {"ASCII", menu("Style", 9), QStringList{"Text Size=14"} + inks, {}},
        {"Atkinson",
         menu("Style", 0),
         QStringList{"Pixel Size=2", "Tones=2", "Diffusion=100"} + inks,
         {}}}},
      {FilterKind::lensEffects,
       [](FilterSettings&) {},
       {{"Starburst",
         menu("Effect", 1),
         {"Amount=50", "Length=12", "Threshold=90", "Angle=15"},
         {}},
        {"Prism",
         menu("Effect", 3),
         {"Amount=80", "Copies=5", "Offset=6", "Angle=180", "Blur=0", "Fringe=30"},
         {}},
        {"Bokeh", menu("Effect", 4), {"Size=2", "Brightness=50", "Ring=100"}, {}},
        {"Mist", menu("Effect", 2), {"Strength=50", "Size=30"}, {}},
        {"Anamorphic Flare",
         menu("Effect", 0),
         {"Amount=50", "Length=60", "Threshold=90", "Blue=80"},
         {}}}},
      {FilterKind::blackWhite,
       [](FilterSettings& s) {
         // Set while the tint is still off. When the rows appear they must read 200 and 70 and not
         // the defaults, and must read the same after another round of hiding.
         s.blackWhite.tintHue = 200;
         s.blackWhite.tintSaturation = 70;
       },
       {{"Tint on", toggle("Tint"), weights + QStringList{"Hue=200", "Saturation=70"}, {}},
        {"Tint off", toggle("Tint"), weights, {}},
        {"Tint on again", toggle("Tint"), weights + QStringList{"Hue=200", "Saturation=70"}, {}}}},
      {FilterKind::removeBackground,
       [](FilterSettings& s) { s.shiftEdge = -4; },
       {{"Advanced", pick("Quality", 1), {"Refine=12", "Contrast=25", "Shift Edge=-4"}, {}},
        {"Basic", pick("Quality", 0), {}, {}},
        {"Advanced again", pick("Quality", 1), {"Refine=12", "Contrast=25", "Shift Edge=-4"}, {}}}},
      {FilterKind::rgbSplit,
       [](FilterSettings& s) { s.rgbSplitAngle = 33; },
       {{"Radial", pick("Shape", 1), {"Distance=10", "Blur=0"}, true},
        {"Linear", pick("Shape", 0), {"Distance=10", "Blur=0", "Angle=33"}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString());
    FilterSettings start;
    c.start(start);
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind, start);
    ASSERT_TRUE(sheet);
    // The section and its rows are remembered before the first step. Comparing pointers afterwards
    // proves that rows were hidden and shown rather than built again, which would cost a field its
    // focus or a slider its drag.
    const QWidget* section = &sheet->section();
    const QList<FilterSliderRow*> rows = sheet->rows();
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.name);
      step.act(*sheet);
      EXPECT_EQ(shownRows(*sheet), step.rows);
      // A step without an expected instruction skips this check.
      if (step.instruction)
        EXPECT_EQ(instructionShown(*sheet), step.instruction);
      EXPECT_EQ(&sheet->section(), section) << "the same section";
      EXPECT_EQ(sheet->rows(), rows) << "the same rows";
      // The label column fits the rows shown.
      for (FilterSliderRow* row : rows)
        if (shows(*sheet, *row))
          EXPECT_LE(row->label().fontMetrics().horizontalAdvance(row->label().text()),
                    sheet->labelWidth());
    }
  }
}

// A typed value is written as typed; the session keeps it to its range and
// the field shows what was stored.
TEST_F(FilterSectionsTest, TypedValuesAreStoredWithinTheirRange) {
  // Stored and shown are separate because a value may keep a fraction that its field rounds away:
  // a Distance of 12.6 is stored as such and reads "13". Values beyond the range change in both
  // places, so 5000 becomes 2000.
  struct Case {
    FilterKind kind;
    const char* row;
    double typed;
    double stored;
    // Null stands for the row's own formatting of the stored value with no decimals. It is used
    // for 2.5, which lies halfway between two whole numbers.
    const char* shown;
  };
  const Case cases[] = {
      {FilterKind::progressiveBlur, "To", 300, 250, "250"},
      {FilterKind::progressiveBlur, "From", -5, 0, "0"},
      {FilterKind::motionBlur, "Angle", 120, 90, "90"},
      {FilterKind::motionBlur, "Angle", -200, -90, "-90"},
      {FilterKind::motionBlur, "Distance", 0, 1, "1"},
      {FilterKind::motionBlur, "Distance", 5000, 2000, "2000"},
      {FilterKind::motionBlur, "Distance", 12.6, 12.6, "13"},
      {FilterKind::vignette, "Roundness", -150, -100, "-100"},
      {FilterKind::vignette, "Feather", 120, 100, "100"},
      {FilterKind::exposure, "Gamma", 0, 0.01, "0.01"},
      {FilterKind::exposure, "Exposure", 25, 20, "20"},
      {FilterKind::exposure, "Offset", -0.7, -0.5, "-0.5"},
      {FilterKind::exposure, "Offset", 0.123456, 0.123456, "0.1235"},
      {FilterKind::addNoise, "Amount", 0, 0.1, "0.1"},
      {FilterKind::addNoise, "Amount", 500, 400, "400"},
      {FilterKind::rgbSplit, "Distance", 250, 200, "200"},
      {FilterKind::rgbSplit, "Blur", -10, 0, "0"},
      {FilterKind::rgbSplit, "Angle", 200, 180, "180"},
      {FilterKind::grain, "Size", 0.2, 0.5, "0.5"},
      {FilterKind::grain, "Amount", 150, 100, "100"},
      {FilterKind::grain, "Roughness", -3, 0, "0"},
      {FilterKind::blackWhite, "Reds", 12.6, 12.6, "13"},
      {FilterKind::blackWhite, "Reds", 350, 300, "300"},
      {FilterKind::blackWhite, "Blues", -250, -200, "-200"},
  };
  // The three refinement rows are shown in the Advanced quality alone, so these cases open with it
  // already chosen.
  FilterSettings advanced;
  advanced.backgroundQuality = BackgroundQuality::advanced;
  const Case advancedCases[] = {
      {FilterKind::removeBackground, "Refine", 55, 40, "40"},
      {FilterKind::removeBackground, "Contrast", -3, 0, "0"},
      {FilterKind::removeBackground, "Shift Edge", -12, -10, "-10"},
      {FilterKind::removeBackground, "Shift Edge", 2.5, 2.5, nullptr},
  };
  // Text Size, the halftone's Angle and the prism's Copies belong to one style or effect, so those
  // cases open with it set.
  FilterSettings ascii;
  ascii.dither.style = DitherStyle::ascii;
  FilterSettings halftone;
  halftone.dither.style = DitherStyle::lines;
  FilterSettings prism;
  prism.lens.effect = LensEffect::prism;
  // Counts are rounded when stored, unlike other values: Copies 3.6 becomes 4 and Tones 3.4
  // becomes 3, while an Angle of 12.4 keeps its fraction and is merely shown as 12.
  const std::pair<Case, FilterSettings> startedCases[] = {
      {{FilterKind::dither, "Text Size", 100, 64, "64"}, ascii},
      {{FilterKind::dither, "Tones", 3.4, 3, "3"}, {}},
      {{FilterKind::dither, "Angle", -120, -90, "-90"}, halftone},
      {{FilterKind::dither, "Angle", 12.4, 12.4, "12"}, halftone},
      {{FilterKind::lensEffects, "Amount", 150, 100, "100"}, {}},
      {{FilterKind::lensEffects, "Copies", 0, 1, "1"}, prism},
      {{FilterKind::lensEffects, "Copies", 3.6, 4, "4"}, prism},
      {{FilterKind::scanlines, "Line Spacing", 40, 32, "32"}, {}},
      {{FilterKind::scanlines, "Color Split", -3, 0, "0"}, {}},
      {{FilterKind::volumetricLight, "Haze", 250, 100, "100"}, {}},
      {{FilterKind::volumetricLight, "Shafts", 12.6, 12.6, "13"}, {}},
  };
  // Runs one case in a window of its own. A failed assertion here leaves the lambda and not the
  // test, so the remaining cases still run.
  const auto check = [](const Case& c, const FilterSettings& start) {
    SCOPED_TRACE(title(c.kind).toStdString() + " / " + c.row + " / " + std::to_string(c.typed));
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind, start);
    ASSERT_TRUE(sheet);
    FilterSliderRow* row = rowNamed(*sheet, c.row);
    ASSERT_TRUE(row);
    type(*row, number(c.typed));
    EXPECT_DOUBLE_EQ(sheet->setting(row->spec().field), c.stored);
    // The expected text is parsed and written again in the current locale, so the comparison does
    // not depend on the decimal sign.
    EXPECT_EQ(row->field().text(),
              c.shown ? QLocale().toString(QString::fromUtf8(c.shown).toDouble(), 'g', 12)
                      : FilterSliderRow::formatted(c.stored, 0));
    // Track rows, such as the black & white weights, have no plain slider, so the knob is compared
    // where there is one.
    if (QSlider* slider = row->slider())
      EXPECT_EQ(slider->value(), row->sliderStep(c.stored)) << "the knob shows it";
  };
  for (const Case& c : cases)
    check(c, {});
  for (const Case& c : advancedCases)
    check(c, advanced);
  for (const auto& [c, start] : startedCases)
    check(c, start);
}

// Slider steps write the row's rounded value: logarithmic middles and ends,
// tenths and whole numbers.
TEST_F(FilterSectionsTest, SlidersWriteTheRoundedValueOfTheirStep) {
  // A slider position and the value it must store after rounding to the row's own precision.
  struct Case {
    FilterKind kind;
    const char* row;
    int step;
    double expected;
  };
  constexpr int end = FilterSliderRow::sliderSteps;
  // The middle of a logarithmic row is the geometric mean of its ends: for Distance the root of 1
  // × 2000 is 44.7, stored as 45, and for Gamma the root of 0.01 × 9.99 is 0.316, stored as 0.32.
  // The linear rows fit a travel of 10000 steps: step 4937 of 0 to 250 is 123.425, stored as
  // 123.4.
  const Case cases[] = {
      {FilterKind::motionBlur, "Distance", end / 2, 45},
      {FilterKind::motionBlur, "Distance", 0, 1},
      {FilterKind::motionBlur, "Distance", end, 2000},
      {FilterKind::motionBlur, "Angle", 5033, 1},
      {FilterKind::exposure, "Gamma", end / 2, 0.32},
      {FilterKind::exposure, "Gamma", 0, 0.01},
      {FilterKind::exposure, "Gamma", end, 9.99},
      {FilterKind::exposure, "Offset", 6234, 0.1234},
      {FilterKind::exposure, "Exposure", 5123, 0.49},
      {FilterKind::addNoise, "Amount", end / 2, 6.3},
      {FilterKind::addNoise, "Amount", 0, 0.1},
      {FilterKind::addNoise, "Amount", end, 400},
      {FilterKind::grain, "Size", end / 2, 3.2},
      {FilterKind::grain, "Size", 0, 0.5},
      {FilterKind::grain, "Size", end, 20},
      {FilterKind::progressiveBlur, "From", 4937, 123.4},
      {FilterKind::rgbSplit, "Distance", 1870, 37},
      {FilterKind::vignette, "Roundness", 2222, -56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString() + " / " + c.row + " step " + std::to_string(c.step));
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    FilterSliderRow* row = rowNamed(*sheet, c.row);
    ASSERT_TRUE(row);
    // Setting the value from code emits the slider's change signal, so the row writes as it does
    // for a moved knob.
    row->slider()->setValue(c.step);
    EXPECT_NEAR(sheet->setting(row->spec().field), c.expected, 1e-9);
    EXPECT_EQ(row->field().text(), FilterSliderRow::formatted(c.expected, row->spec().decimals));
  }
  // A track row writes whole numbers only.
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::blackWhite);
  ASSERT_TRUE(sheet);
  // The black & white rows use the track slider in place of a plain one, so they are checked apart
  // from the table.
  CameraRawSlider* track = rowNamed(*sheet, "Cyans")->trackSlider();
  ASSERT_TRUE(track);
  // Samples the track every 23 points, starting just inside its left end.
  for (int x = 7; x < track->width(); x += 23) {
    // A click away from the knob glides it there; the next click waits until it rests.
    ASSERT_TRUE(waitUntil([&] { return !track->isTrackingValue(); }));
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(x, track->height() / 2));
    // The expected value is what the track itself gives for that x, rounded to a whole number, so
    // the check does not rely on the track's width.
    const double stored = w.settings().blackWhite.cyans;
    EXPECT_EQ(stored, std::round(track->valueAt(x))) << x;
  }
}

// Dragging a label scrubs the value itself by the row's sensitivity, within
// the row's range.
TEST_F(FilterSectionsTest, LabelDragsScrubTheValueWithinTheRange) {
  // The drag's length in points and the value it must end on, counted from the row's default.
  struct Case {
    FilterKind kind;
    const char* row;
    int dx;
    double expected;
  };
  // The sensitivity differs by row. Exposure moves 0.01 per point, so 150 points give 1.5; Offset
  // moves 0.0001, giving 0.015; To moves 0.1, going from 20 to 23. Long drags stop at the limit:
  // Blues would reach -380 and ends at -200.
  const Case cases[] = {
      {FilterKind::exposure, "Exposure", 150, 1.5}, {FilterKind::exposure, "Offset", 150, 0.015},
      {FilterKind::exposure, "Gamma", 150, 2.5},    {FilterKind::addNoise, "Amount", 50, 15},
      {FilterKind::vignette, "Amount", 20, 55},     {FilterKind::vignette, "Amount", -100, 0},
      {FilterKind::rgbSplit, "Angle", -30, -30},    {FilterKind::rgbSplit, "Angle", 400, 180},
      {FilterKind::grain, "Size", 10, 2.5},         {FilterKind::grain, "Amount", -30, 0},
      {FilterKind::blackWhite, "Blues", 15, 35},    {FilterKind::blackWhite, "Blues", -400, -200},
      {FilterKind::motionBlur, "Distance", -40, 1}, {FilterKind::progressiveBlur, "To", 30, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString() + " / " + c.row + " by " + std::to_string(c.dx));
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    FilterSliderRow* row = rowNamed(*sheet, c.row);
    ASSERT_TRUE(row);
    // The drag works on the value directly and bypasses the slider's steps, so a logarithmic row
    // such as Gamma still changes evenly: 1 + 150 × 0.01 = 2.5.
    scrub(row->label(), c.dx);
    EXPECT_NEAR(sheet->setting(row->spec().field), c.expected, 1e-9);
  }
}

// A double-click on a track row's label or knob puts its default back and
// touches nothing else; on a plain row it does nothing.
TEST_F(FilterSectionsTest, DoubleClicksResetTrackRowsOnly) {
  FilterSettings start;
  // Greens and Reds start away from their default of 40, and so does Hue at 210, so a reset is
  // visible. The tint is on, which keeps the Hue row shown.
  start.blackWhite = {-20, 10, 150, 0, 0, 0, true, 210, 80};
  {
    FilterWindow w;
    FilterSheet* sheet = w.open(FilterKind::blackWhite, start);
    ASSERT_TRUE(sheet);
    // Collects the expected resets one after another, so each comparison also proves that the
    // other fields were left alone.
    BlackWhiteSettings expected = start.blackWhite;
    QTest::mouseDClick(&rowNamed(*sheet, "Greens")->label(), Qt::LeftButton);
    expected.greens = 40;
    EXPECT_EQ(w.settings().blackWhite, expected);
    QTest::mouseDClick(&rowNamed(*sheet, "Hue")->label(), Qt::LeftButton);
    expected.tintHue = 40;
    EXPECT_EQ(w.settings().blackWhite, expected);
    CameraRawSlider& knob = *rowNamed(*sheet, "Reds")->trackSlider();
    // Works out the knob's centre from its value: the range is 500 wide from -200, and the track
    // is inset by 6 points at each end. For Reds at -20 that is (−20 + 200) / 500 = 0.36 of the
    // inner width, plus 6.
    const int x = int(std::lround((knob.value() + 200) / 500 * (knob.width() - 12) + 6));
    QTest::mouseDClick(&knob, Qt::LeftButton, {}, QPoint(x, knob.height() / 2));
    expected.reds = 40;
    EXPECT_EQ(w.settings().blackWhite.reds, 40);
    EXPECT_EQ(w.settings().blackWhite.yellows, 10) << "the others keep their values";
    EXPECT_EQ(rowNamed(*sheet, "Hue")->trackSlider()->toolTip(), "Hue. Double-click to reset.");
    EXPECT_TRUE(rowNamed(*sheet, "Hue")->toolTip().isEmpty() ||
                rowNamed(*sheet, "Hue")->toolTip() == "Hue. Double-click to reset.");
  }
  struct Case {
    FilterKind kind;
    const char* row;
  };
  // Rows with a plain slider, linear and logarithmic, for which a double-click on the label must
  // be ignored.
  for (const Case& c :
       {Case{FilterKind::progressiveBlur, "From"}, Case{FilterKind::vignette, "Roundness"},
        Case{FilterKind::exposure, "Gamma"}, Case{FilterKind::addNoise, "Amount"},
        Case{FilterKind::grain, "Size"}, Case{FilterKind::rgbSplit, "Distance"}}) {
    SCOPED_TRACE(title(c.kind).toStdString() + " / " + c.row);
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    FilterSliderRow* row = rowNamed(*sheet, c.row);
    ASSERT_TRUE(row);
    // A third of the travel is not the default of any row listed, so an unwanted reset would
    // change the settings.
    row->slider()->setValue(FilterSliderRow::sliderSteps / 3);
    const FilterSettings before = w.settings();
    // Counting begins after the slider has written, so the double-click alone is measured; it must
    // not even announce an unchanged value.
    w.countAnnouncements();
    QTest::mouseDClick(&row->label(), Qt::LeftButton);
    EXPECT_EQ(w.settings(), before);
    EXPECT_EQ(w.announcements, 0);
  }
}

// Every picker and check box of the sections writes its one field once,
// leaving radii, points and values of the other rows as they were.
TEST_F(FilterSectionsTest, PickersAndCheckBoxesWriteTheirOwnFieldOnce) {
  // Pairs a gesture with the single change it should make to the settings.
  struct Case {
    const char* name;
    FilterKind kind;
    std::function<void(FilterSheet&)> act;
    std::function<void(FilterSettings&)> change;
  };
  const auto pick = [](const char* title, int option) {
    return [=](FilterSheet& sheet) {
      QTest::mouseClick(pickerNamed(sheet, title)->group().button(option), Qt::LeftButton);
    };
  };
  const auto toggle = [](const char* title) {
    return [=](FilterSheet& sheet) { tick(*boxNamed(sheet, title)); };
  };
  const Case cases[] = {
      {"Shape Radial", FilterKind::progressiveBlur, pick("Shape", 1),
       [](FilterSettings& s) { s.progressiveRadial = true; }},
      {"Invert", FilterKind::progressiveBlur, toggle("Invert"),
       [](FilterSettings& s) { s.progressiveInverted = true; }},
      {"Split Radial", FilterKind::rgbSplit, pick("Shape", 1),
       [](FilterSettings& s) { s.rgbSplitRadial = true; }},
      {"Gaussian", FilterKind::addNoise, pick("Distribution", 1),
       [](FilterSettings& s) { s.gaussian = true; }},
      {"Monochromatic", FilterKind::addNoise, toggle("Monochromatic"),
       [](FilterSettings& s) { s.monochromatic = true; }},
      {"Advanced", FilterKind::removeBackground, pick("Quality", 1),
       [](FilterSettings& s) { s.backgroundQuality = BackgroundQuality::advanced; }},
      {"Tint", FilterKind::blackWhite, toggle("Tint"),
       [](FilterSettings& s) { s.blackWhite.tint = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    w.countAnnouncements();
    // Taken from the open edit and not from default settings, because opening can fill in values
    // such as the progressive blur's points. Comparing whole settings then shows a write to a
    // wrong field too.
    FilterSettings expected = w.settings();
    c.change(expected);
    c.act(*sheet);
    EXPECT_EQ(w.settings(), expected);
    // One announcement per gesture: a control that wrote twice would end with the right settings
    // and still fail here.
    EXPECT_EQ(w.announcements, 1);
  }
  {
    // Back to the first option writes false again, the points kept.
    FilterWindow w;
    FilterSheet* sheet = w.open(FilterKind::progressiveBlur);
    ASSERT_TRUE(sheet);
    const FilterSettings start = w.settings();
    // The points must exist before the comparison below, or two missing points would count as
    // kept.
    ASSERT_TRUE(start.progressiveStart && start.progressiveEnd) << "placed when the edit opens";
    pick("Shape", 1)(*sheet);
    pick("Shape", 0)(*sheet);
    EXPECT_EQ(w.settings(), start);
  }
  // The picker stands alone on Remove Background: its title is hidden.
  FilterWindow w;
  FilterSheet* removal = w.open(FilterKind::removeBackground);
  ASSERT_TRUE(removal);
  SegmentedPicker* quality = pickerNamed(*removal, "Quality");
  ASSERT_TRUE(quality);
  // The title label is hidden on this section, but the picker keeps the word as its accessible
  // name, so it can still be announced.
  EXPECT_FALSE(shows(*removal, *quality->parentWidget()->findChild<QLabel*>("pickerTitle")));
  EXPECT_TRUE(shows(*removal, *quality));
  EXPECT_EQ(quality->accessibleName(), "Quality");
}

// The black & white fields hold a typed value to the row's range and refuse
// a number that is not finite, so the preview and the apply never fail.
TEST_F(FilterSectionsTest, BlackAndWhiteFieldsKeepToTheirRangeAndApply) {
  // The tint is switched on beforehand so that the Hue and Saturation rows are shown and can be
  // typed into.
  FilterSettings start;
  start.blackWhite.tint = true;
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::blackWhite, start);
  ASSERT_TRUE(sheet);
  struct Case {
    const char* row;
    QString typed;
    double stored;
  };
  // The entries share one window and their order matters. "nan" is expected to leave 300 because
  // the entry before it stored 300, and "inf" leaves the -200 stored just before it. A number
  // outside the range is limited, but one that is not finite is ignored.
  const Case cases[] = {
      {"Reds", QStringLiteral("350"), 300},       {"Reds", QStringLiteral("nan"), 300},
      {"Yellows", QStringLiteral("-250"), -200},  {"Yellows", QStringLiteral("inf"), -200},
      {"Hue", QStringLiteral("400"), 360},        {"Hue", QStringLiteral("-5"), 0},
      {"Saturation", QStringLiteral("101"), 100}, {"Greens", number(12.6), 12.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.typed.toStdString());
    FilterSliderRow* row = rowNamed(*sheet, c.row);
    ASSERT_TRUE(row);
    type(*row, c.typed);
    EXPECT_DOUBLE_EQ(sheet->setting(row->spec().field), c.stored);
    EXPECT_EQ(row->field().text(), FilterSliderRow::formatted(c.stored, 0));
  }
  // Puts Reds at its limit through an excessive value once more, then lets the preview finish, so
  // an error from rendering would be present when it is checked.
  type(*rowNamed(*sheet, "Reds"), QStringLiteral("350"));
  w.settle();
  EXPECT_FALSE(w.edit()->previewError);
  QTest::mouseClick(&sheet->bottomBar().okButton(), Qt::LeftButton);
  // The apply finishes later than the click; the edit disappearing is the sign that it is done.
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
  EXPECT_EQ(w.undoNames(), "Black & White");
  // The settings outlive the edit in the controller, and they hold the limited 300 rather than the
  // typed 350.
  EXPECT_EQ(w.edits().filterSettings().blackWhite.reds, 300);
}

// The weights' tracks run dark to light in their hue, Hue's is a plain bar,
// and Saturation's follows the hue chosen above it.
TEST_F(FilterSectionsTest, BlackAndWhiteTracksShowTheirHues) {
  FilterSettings start;
  start.blackWhite.tint = true;
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::blackWhite, start);
  ASSERT_TRUE(sheet);
  // The six weights sit 60 degrees apart on the colour wheel, beginning with red at 0.
  const std::pair<const char*, double> hues[] = {{"Reds", 0},     {"Yellows", 60},
                                                 {"Greens", 120}, {"Cyans", 180},
                                                 {"Blues", 240},  {"Magentas", 300}};
  for (const auto& [row, hue] : hues) {
    CameraRawSlider* track = rowNamed(*sheet, row)->trackSlider();
    ASSERT_TRUE(track) << row;
    EXPECT_EQ(track->track(), CameraRawSlider::Track::luminance) << row;
    EXPECT_EQ(track->trackHue(), hue) << row;
    EXPECT_EQ(track->toolTip(), QString(row) + ". Double-click to reset.");
  }
  EXPECT_EQ(rowNamed(*sheet, "Hue")->trackSlider()->track(), CameraRawSlider::Track::plain);
  CameraRawSlider* saturation = rowNamed(*sheet, "Saturation")->trackSlider();
  EXPECT_EQ(saturation->track(), CameraRawSlider::Track::saturation);
  // 40 is the default hue; the settings at the top of the test switched the tint on and left its
  // hue alone.
  EXPECT_EQ(saturation->trackHue(), 40);
  // Typing a hue must recolour the saturation track at once, since that track is drawn from a
  // setting that belongs to another row.
  type(*rowNamed(*sheet, "Hue"), QStringLiteral("200"));
  EXPECT_EQ(saturation->trackHue(), 200);
  EXPECT_FALSE(boxNamed(*sheet, "Tint")->toolTip().isEmpty());
  // The fields line up, "°" or "%" after them.
  QApplication::processEvents();
  // Measures a field's left edge in the section's coordinates, because positions inside different
  // rows cannot be compared directly.
  const auto fieldX = [&](const char* row) {
    return rowNamed(*sheet, row)->field().mapTo(&sheet->section(), QPoint()).x();
  };
  EXPECT_EQ(fieldX("Hue"), fieldX("Reds"));
  EXPECT_EQ(fieldX("Saturation"), fieldX("Reds"));
}

// The vignette's colour line: a 95-point text, then the well that opens the
// picker on the vignette colour, unless a picker is open already.
TEST_F(FilterSectionsTest, TheVignetteWellShowsTheColourAndOpensThePicker) {
  FilterSettings start;
  // A colour unlike a plain black or white, so the well can show it only by reading the settings.
  start.vignetteColor = {0.2, 0.4, 0.6};
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::vignette, start);
  ASSERT_TRUE(sheet);
  auto* text = sheet->section().findChild<QLabel*>(QStringLiteral("colorText"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->width(), 95);
  // The colour line has a width of its own and does not follow the label column of the slider
  // rows.
  EXPECT_NE(sheet->labelWidth(), 95);
  auto* well = sheet->section().findChild<FilterColorWell*>();
  ASSERT_TRUE(well);
  EXPECT_EQ(well->color(), start.vignetteColor);
  EXPECT_EQ(well->toolTip(), "Choose the vignette color");
  // The text beside the well is not a reset handle: a double-click there must leave the colour
  // unchanged.
  QTest::mouseDClick(text, Qt::LeftButton);
  EXPECT_EQ(w.settings().vignetteColor, start.vignetteColor);

  ColorPickerController& picking = w.session().colorPicking();
  // Opens a picker for something else first. The well must neither replace it nor take over its
  // target.
  picking.openPaletteColorPicker(false);
  ASSERT_TRUE(picking.colorPicker());
  // Holding the shared pointer keeps that state alive, so a new picker could not reuse its address
  // and be mistaken for it.
  const std::shared_ptr<ColorPickerState> other = picking.colorPicker();
  QTest::mouseClick(well, Qt::LeftButton);
  EXPECT_EQ(picking.colorPicker(), other) << "a picker open already stays";
  // Closes the first picker without applying it, which clears the way for the well to open its
  // own.
  picking.finishColorPicker(false);
  ASSERT_FALSE(picking.colorPicker());

  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_TRUE(picking.colorPicker());
  EXPECT_EQ(picking.colorPicker()->target, ColorPickerTarget::vignette());
  // The picker remembers the colour it started from, and here that must be the vignette's.
  EXPECT_EQ(picking.colorPicker()->original, start.vignetteColor);
}

// With Preview off, every kind of write of the new sections keeps it off.
TEST_F(FilterSectionsTest, PreviewStaysOffThroughWrites) {
  // One write for each way a section changes the settings: a picker, a check box, a slider, a
  // label drag and a typed value.
  struct Case {
    FilterKind kind;
    std::function<void(FilterSheet&)> write;
  };
  const Case cases[] = {
      {FilterKind::rgbSplit,
       [](FilterSheet& sheet) {
         QTest::mouseClick(pickerNamed(sheet, "Shape")->group().button(1), Qt::LeftButton);
       }},
      {FilterKind::blackWhite, [](FilterSheet& sheet) { tick(*boxNamed(sheet, "Tint")); }},
      {FilterKind::exposure,
       [](FilterSheet& sheet) { rowNamed(sheet, "Gamma")->slider()->setValue(100); }},
      {FilterKind::grain, [](FilterSheet& sheet) { scrub(rowNamed(sheet, "Amount")->label(), 9); }},
      {FilterKind::motionBlur,
       [](FilterSheet& sheet) { type(*rowNamed(sheet, "Angle"), QStringLiteral("12")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString());
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    tick(sheet->previewToggle());
    ASSERT_FALSE(w.edit()->preview);
    // Taken after Preview was switched off, so the later difference comes from the write alone.
    const FilterSettings before = w.settings();
    c.write(*sheet);
    // Waits for pending work, so that a preview wrongly started by the write would have arrived
    // before the checks.
    w.settle();
    EXPECT_NE(w.settings(), before) << "written";
    EXPECT_FALSE(w.edit()->preview);
    EXPECT_FALSE(w.edit()->preparedPreview);
    EXPECT_FALSE(sheet->previewToggle().isChecked());
  }
}

// What the instructions say is what the canvas does: a drag away from the
// handles draws a new progressive line, a drag from a handle moves it; a
// click or drag sets the radial RGB split's centre, and the linear split's
// centre stays.
TEST_F(FilterSectionsTest, TheCanvasPlacesTheLineAndTheCentre) {
  {
    FilterWindow w;
    FilterSheet* sheet = w.open(FilterKind::progressiveBlur);
    ASSERT_TRUE(sheet);
    // The drag starts away from the handles placed on opening, so it draws a new line: its start
    // and end become the two points. The expected points are converted by the fixture's `at`.
    w.drag({6, 6}, {50, 30});
    EXPECT_EQ(w.settings().progressiveStart, w.at({6, 6}));
    EXPECT_EQ(w.settings().progressiveEnd, w.at({50, 30}));
    // Begins on the end handle just placed and must carry that handle alone.
    w.drag({50, 30}, {40, 44});
    EXPECT_EQ(w.settings().progressiveStart, w.at({6, 6})) << "the end handle moved alone";
    EXPECT_EQ(w.settings().progressiveEnd, w.at({40, 44}));
    // The same for the other handle, while the end stays where the last drag left it.
    w.drag({6, 6}, {12, 20});
    EXPECT_EQ(w.settings().progressiveStart, w.at({12, 20}));
    EXPECT_EQ(w.settings().progressiveEnd, w.at({40, 44}));
    EXPECT_EQ(w.settings().progressiveFrom, 0) << "the radii stay";
    EXPECT_EQ(w.settings().progressiveTo, 20);
    EXPECT_EQ(w.pixels().pixel(6, 6), QColor(Qt::white).rgba()) << "no tool painted";
    // The overlay draws the line's handles where the points are.
    TransformOverlay& overlay = w.canvas().transformOverlay();
    // Maps the stored points as the overlay does, so the check holds at whatever zoom and scroll
    // the window opened with.
    const QTransform toView = *overlay.documentToViewTransform();
    const auto handles = overlay.progressiveHandlesInView();
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->first, toView.map(*w.settings().progressiveStart));
    EXPECT_EQ(handles->second, toView.map(*w.settings().progressiveEnd));
    EXPECT_FALSE(overlay.rgbSplitCenterInView());
    // The grabbed image is in device pixels, so the handle's position is multiplied by the pixel
    // ratio before pixels are read.
    const QImage frame = overlay.grab().toImage();
    const double ratio = frame.devicePixelRatio();
    const QPoint start = (handles->first * ratio).toPoint();
    // Counts pixels that are not fully transparent in a 17 × 17 square round the handle. Asking
    // for more than 20 of them shows that something is drawn there without fixing its exact look;
    // positions outside the image are skipped.
    int marked = 0;
    for (int y = -8; y <= 8; ++y)
      for (int x = -8; x <= 8; ++x)
        if (QRect(QPoint(), frame.size()).contains(start + QPoint(x, y)) &&
            qAlpha(frame.pixel(start + QPoint(x, y))) > 0)
          ++marked;
    EXPECT_GT(marked, 20) << "the start handle is drawn";
  }
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::rgbSplit);
  ASSERT_TRUE(sheet);
  // The centre the edit had on opening, the reference for the steps that must not move it.
  const std::optional<QPointF> placed = w.settings().rgbSplitCenter;
  w.drag({10, 10}, {20, 12});
  EXPECT_EQ(w.settings().rgbSplitCenter, placed) << "the linear split keeps its centre";
  QTest::mouseClick(pickerNamed(*sheet, "Shape")->group().button(1), Qt::LeftButton);
  EXPECT_EQ(w.settings().rgbSplitCenter, placed) << "switching the shape keeps it";
  w.drag({10, 10}, {20, 12});
  // The centre ends where the drag ends, not where it began.
  EXPECT_EQ(w.settings().rgbSplitCenter, w.at({20, 12}));
  // Switching to Linear and back must hide the centre without forgetting it, as happens with the
  // rows that a choice hides.
  QTest::mouseClick(pickerNamed(*sheet, "Shape")->group().button(0), Qt::LeftButton);
  QTest::mouseClick(pickerNamed(*sheet, "Shape")->group().button(1), Qt::LeftButton);
  EXPECT_EQ(w.settings().rgbSplitCenter, w.at({20, 12})) << "through Linear and back";
  TransformOverlay& overlay = w.canvas().transformOverlay();
  EXPECT_EQ(overlay.rgbSplitCenterInView(),
            overlay.documentToViewTransform()->map(*w.settings().rgbSplitCenter));
  QTest::mouseClick(pickerNamed(*sheet, "Shape")->group().button(0), Qt::LeftButton);
  EXPECT_FALSE(overlay.rgbSplitCenterInView()) << "no centre drawn for the linear split";
}

// The dither's characters field keeps 64 characters as a reader counts them,
// never half of one, keeps the caret, and an empty text is stored empty.
TEST_F(FilterSectionsTest, TheCharactersFieldKeepsSixtyFourCharacters) {
  FilterSettings start;
  // The characters field belongs to the ASCII style, so the filter opens with it.
  start.dither.style = DitherStyle::ascii;
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::dither, start);
  ASSERT_TRUE(sheet);
  auto* field = sheet->section().findChild<QLineEdit*>(QStringLiteral("charactersField"));
  ASSERT_TRUE(field);
  EXPECT_TRUE(shows(*sheet, *field));
  EXPECT_EQ(field->text(), " .:-=+*#%@");
  struct Case {
    const char* name;
    QString typed;
    QString stored;
  };
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
  // Six characters over the limit, all alike, so just the length can differ.
  const QString seventy = QString(70, 'x');
  // In the second entry 63 letters and the emoji make 64 characters but 65 UTF-16 units; cutting
  // by units would split the emoji. In the third, 64 emoji take up 128 units and must still be
  // kept.
  const Case cases[] = {
      {"a 70-character paste", seventy, QString(64, 'x')},
      {"an emoji across position 64", QString(63, 'a') + emoji + "bc", QString(63, 'a') + emoji},
      {"emoji all along", emoji.repeated(70), emoji.repeated(64)},
      {"cleared", QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setFocus();
    field->selectAll();
    field->insert(c.typed); // as a paste: one edit of the whole text
    EXPECT_EQ(w.settings().dither.characters, c.stored);
    EXPECT_EQ(field->text(), c.stored);
    // Shortening the text must not leave the caret beyond its end.
    EXPECT_LE(field->cursorPosition(), int(c.stored.size()));
  }
  // Typing in the middle keeps the caret after the typed character.
  field->setText("abcdef");
  // Setting the text from code does not emit textEdited, so it is sent by hand to bring the
  // settings in line before the key is typed.
  emit field->textEdited(field->text());
  // With the caret at 3, "Z" goes between "c" and "d" and the caret moves to 4. Writing the text
  // back with a plain setText would send the caret to the end.
  field->setCursorPosition(3);
  QTest::keyClicks(field, "Z");
  EXPECT_EQ(w.settings().dither.characters, "abcZdef");
  EXPECT_EQ(field->cursorPosition(), 4);
}

// Two Colors shows the wells, which open the picker on their colour and
// follow it; the other colour modes hide them and keep the colours.
TEST_F(FilterSectionsTest, TheDitherAndScanlinesWellsFollowTheColourMode) {
  // Dither and scanlines have the same pair of wells and the same picker target, but each stores
  // its colours in its own settings, so the steps run for both.
  for (const FilterKind kind : {FilterKind::dither, FilterKind::scanlines}) {
    SCOPED_TRACE(title(kind).toStdString());
    FilterWindow w;
    FilterSheet* sheet = w.open(kind);
    ASSERT_TRUE(sheet);
    auto* wells = sheet->section().findChild<QWidget*>(QStringLiteral("colorWells"));
    ASSERT_TRUE(wells);
    EXPECT_FALSE(shows(*sheet, *wells));
    // Option 1 is Two Colors, the mode that uses the wells; option 2, chosen further down, hides
    // them again.
    choose(*sheet, "Colors", 1);
    EXPECT_TRUE(shows(*sheet, *wells));
    auto* light = wells->findChild<FilterColorWell*>(QStringLiteral("lightWell"));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->color(), (PaletteColor{1, 1, 1}));
    ColorPickerController& picking = w.session().colorPicking();
    QTest::mouseClick(light, Qt::LeftButton);
    ASSERT_TRUE(picking.colorPicker());
    // The flag in the target stands for the light colour of the pair.
    EXPECT_EQ(picking.colorPicker()->target, ColorPickerTarget::dither(true));
    // Changes the picker's state as dragging in it would, then finishes with true, which keeps the
    // colour.
    picking.colorPicker()->setHsb(PickerHSB{}.fromRGB(PaletteColor{1, 0, 0}));
    picking.finishColorPicker(true);
    const FilterSettings s = w.settings();
    const PaletteColor stored = kind == FilterKind::dither ? s.dither.light : s.scanlines.light;
    EXPECT_EQ(stored, (PaletteColor{1, 0, 0}));
    EXPECT_EQ(light->color(), stored);
    choose(*sheet, "Colors", 2);
    EXPECT_FALSE(shows(*sheet, *wells));
    // Read again after the mode changed: hiding the wells must leave the chosen red in place.
    const FilterSettings after = w.settings();
    EXPECT_EQ(kind == FilterKind::dither ? after.dither.light : after.scanlines.light, stored);
  }
  // The dither's other items: Pixel Shape over 1 pixel and not for ASCII,
  // Light on Dark for the styles without tones.
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::dither);
  ASSERT_TRUE(sheet);
  QWidget* shape = sheet->section().findChild<QWidget*>(QStringLiteral("Pixel Shape"));
  QCheckBox* lightOnDark = boxNamed(*sheet, "Light on Dark");
  ASSERT_TRUE(shape && lightOnDark);
  EXPECT_TRUE(shows(*sheet, *shape));
  EXPECT_FALSE(shows(*sheet, *lightOnDark));
  // At a size of 1 a pixel has no room for a shape, so the choice is hidden until the size grows
  // again.
  type(*rowNamed(*sheet, "Pixel Size"), QStringLiteral("1"));
  EXPECT_FALSE(shows(*sheet, *shape));
  // This part of the travel rounds to a size of 2, the smallest at which the shape is shown.
  rowNamed(*sheet, "Pixel Size")->slider()->setValue(FilterSliderRow::sliderSteps / 31);
  EXPECT_EQ(w.settings().dither.pixelSize, 2);
  EXPECT_TRUE(shows(*sheet, *shape));
  // Halftone Lines has no Tones row and so offers Light on Dark, which is checked by default.
  choose(*sheet, "Style", 6);
  EXPECT_TRUE(shows(*sheet, *lightOnDark));
  EXPECT_TRUE(lightOnDark->isChecked());
  choose(*sheet, "Style", 9);
  EXPECT_FALSE(shows(*sheet, *shape)) << "not for character art";
  EXPECT_TRUE(shows(*sheet, *lightOnDark));
}

// The lens effects share one threshold; each picker writes its own field.
TEST_F(FilterSectionsTest, LensEffectsShareTheThresholdAndPickTheirOptions) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::lensEffects);
  ASSERT_TRUE(sheet);
  // Counting starts after the window has opened, so the effect's choice must account for exactly
  // one announcement.
  w.countAnnouncements();
  FilterSettings expected = w.settings();
  choose(*sheet, "Effect", 1);
  expected.lens.effect = LensEffect::starburst;
  EXPECT_EQ(w.settings(), expected) << "only the effect";
  EXPECT_EQ(w.announcements, 1);
  // Typed under Starburst and read under the Anamorphic Flare below: the two effects show the same
  // stored threshold.
  type(*rowNamed(*sheet, "Threshold"), QStringLiteral("70"));
  choose(*sheet, "Effect", 0);
  EXPECT_EQ(rowNamed(*sheet, "Threshold")->field().text(), "70");
  choose(*sheet, "Effect", 1);
  SegmentedPicker* points = pickerNamed(*sheet, "Points");
  ASSERT_TRUE(points);
  EXPECT_EQ(points->group().buttons().size(), 5);
  // The ids are positions in the picker and not numbers of points: id 1 stands for 6, and id 3,
  // clicked next, stores 12.
  EXPECT_EQ(points->group().checkedId(), 1) << "6";
  QTest::mouseClick(points->group().button(3), Qt::LeftButton);
  EXPECT_EQ(w.settings().lens.starPoints, 12);
  choose(*sheet, "Effect", 3);
  QTest::mouseClick(pickerNamed(*sheet, "Direction")->group().button(1), Qt::LeftButton);
  EXPECT_TRUE(w.settings().lens.prismBothWays);
  choose(*sheet, "Effect", 4);
  choose(*sheet, "Shape", 3);
  EXPECT_EQ(w.settings().lens.bokehShape, BokehShape::catsEye);
  // A step that falls on no round value, so the tenths found afterwards must come from rounding.
  // Multiplying by 10, rounding and dividing again leaves a number unchanged if it already is in
  // tenths.
  rowNamed(*sheet, "Size")->slider()->setValue(4567);
  const double size = w.settings().lens.bokehRadius;
  EXPECT_DOUBLE_EQ(std::round(size * 10) / 10, size) << "tenths";
  // After trips through the other effects the shared threshold is still the one typed.
  EXPECT_EQ(w.settings().lens.threshold, 70);
}

// The volumetric light: its colour well, and the canvas moves the light
// without changing a row.
TEST_F(FilterSectionsTest, TheVolumetricLightMovesOnTheCanvasAndPicksItsColour) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::volumetricLight);
  ASSERT_TRUE(sheet);
  // This section asks for a fixed panel width of its own.
  EXPECT_EQ(sheet->width(), 440);
  auto* well = sheet->section().findChild<FilterColorWell*>();
  ASSERT_TRUE(well);
  EXPECT_EQ(well->color(), (PaletteColor{1.0, 0.86, 0.68}));
  EXPECT_TRUE(boxNamed(*sheet, "Keep Subject Clear")->isChecked());
  // The rows before the drag, to be compared with the rows after it: the light's place is shown on
  // the canvas and has no row.
  const QStringList rows = shownRows(*sheet);
  w.drag({10, 10}, {30, 20});
  EXPECT_EQ(w.settings().volumetric.center, w.at({30, 20}));
  EXPECT_EQ(shownRows(*sheet), rows);
  // The overlay must draw the light at the stored centre, mapped through the same transform as the
  // picture.
  EXPECT_EQ(w.canvas().transformOverlay().volumetricLightInView(),
            w.canvas().transformOverlay().documentToViewTransform()->map(
                *w.settings().volumetric.center));
  ColorPickerController& picking = w.session().colorPicking();
  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_TRUE(picking.colorPicker());
  EXPECT_EQ(picking.colorPicker()->target, ColorPickerTarget::volumetricLight());
  // Closing without applying must leave the light's colour as it was.
  picking.finishColorPicker(false);
  EXPECT_EQ(w.settings().volumetric.color, (PaletteColor{1.0, 0.86, 0.68}));
}

/// The titles of the rim lights' blocks, in order.
QStringList lightTitles(FilterSheet& sheet) {
  // Reads the heading inside each light's header block, in the order findChildren meets the
  // headers. A header without a heading is passed over.
  QStringList titles;
  for (QWidget* header : sheet.section().findChildren<QWidget*>(QStringLiteral("lightHeader")))
    if (auto* title = header->findChild<QLabel*>(QStringLiteral("heading")))
      titles << title->text();
  return titles;
}

// Three rim lights are taller than the screen below the panel: the section
// scrolls, and Cancel and OK stay on the screen.
TEST_F(FilterSectionsTest, ATallSectionScrollsAndKeepsTheBottomBarOnTheScreen) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::rimLight);
  ASSERT_TRUE(sheet);
  // Brings the lights from one to three. The button is looked up anew on each pass, because adding
  // a light changes the blocks around it.
  for (int i = 0; i < 2; ++i) {
    auto* add = sheet->section().findChild<QPushButton*>(QStringLiteral("addLight"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    QApplication::processEvents();
  }
  ASSERT_EQ(w.settings().rimLight.lights.size(), 3u);
  auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("filterSectionScroll"));
  ASSERT_TRUE(scroll);
  // The part of the screen left free by docks and bars, which is the room the panel may use.
  const QRect screen = sheet->window()->screen()->availableGeometry();
  const QPushButton& ok = sheet->bottomBar().okButton();
  EXPECT_TRUE(waitUntil([&] {
    // QRect::bottom is the last row inside the rectangle, one less than top plus height, while the
    // button's height points just past it; the added 1 evens this out.
    return ok.mapToGlobal(QPoint(0, ok.height())).y() <= screen.bottom() + 1;
  })) << "OK runs below the screen";
  // The view being shorter than what the section asks for means that the section scrolls instead
  // of having been squeezed.
  EXPECT_LT(scroll->height(), sheet->section().sizeHint().height()) << "the section scrolls";
  // Nothing sits under the scroll bar: each light's remove button is whole in the view.
  for (QToolButton* remove :
       sheet->section().findChildren<QToolButton*>(QStringLiteral("removeLight"))) {
    // Maps the button's right edge into the viewport, whose width already leaves out the scroll
    // bar.
    const QPoint right = remove->mapTo(scroll->viewport(), QPoint(remove->width(), 0));
    EXPECT_LE(right.x(), scroll->viewport()->width());
  }
}

// Rim lights come and go: each block edits its own light by identity, the
// titles number the blocks, Add Light hides at three and Remove shows from
// two; a picker open on a light applies before the lights move.
TEST_F(FilterSectionsTest, RimLightsAreAddedAndRemovedKeepingTheirOwnValues) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::rimLight);
  ASSERT_TRUE(sheet);
  // Add and remove buttons come and go with the lights, so these helpers search again at each use
  // instead of keeping pointers. A null from the first means that there is no Add Light button.
  const auto add = [&]() -> QPushButton* {
    return sheet->section().findChild<QPushButton*>(QStringLiteral("addLight"));
  };
  const auto removes = [&] {
    return sheet->section().findChildren<QToolButton*>(QStringLiteral("removeLight"));
  };
  EXPECT_EQ(shownRows(*sheet),
            (QStringList{"Glow=10", "Angle=135", "Strength=50", "Width=30", "Choke=0"}));
  EXPECT_EQ(lightTitles(*sheet), QStringList{"Light 1"});
  EXPECT_TRUE(removes().isEmpty());
  ASSERT_TRUE(add());
  // The rows are Glow, then Angle, Strength, Width and Choke of the first light, so index 3 is its
  // Width.
  type(*sheet->rows().at(3), QStringLiteral("44")); // Light 1's Width
  const int oneLight = sheet->window()->height();
  QTest::mouseClick(add(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(waitUntil([&] { return sheet->window()->height() > oneLight + 100; }))
      << "the panel grows for the new block";
  EXPECT_EQ(lightTitles(*sheet), (QStringList{"Light 1", "Light 2"}));
  ASSERT_EQ(w.settings().rimLight.lights.size(), 2);
  // A new light takes over values such as the width of 44 from the light before it, but has an
  // angle and colour of its own, so that it lights another side.
  const RimLight second = w.settings().rimLight.lights[1];
  EXPECT_EQ(second.angle, -45);
  EXPECT_EQ(second.color, (PaletteColor{0.7, 0.84, 1.0}));
  EXPECT_EQ(second.width, 44);
  EXPECT_EQ(removes().size(), 2);
  QTest::mouseClick(add(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(w.settings().rimLight.lights.size(), 3);
  EXPECT_EQ(w.settings().rimLight.lights[2].angle, 135);
  EXPECT_EQ(w.settings().rimLight.lights[2].color, (PaletteColor{1, 1, 1}));
  EXPECT_FALSE(add()) << "three at most";

  // A row edits its own light; one of a light that is gone writes nothing.
  FilterSliderRow* secondStrength = sheet->rows().at(6);
  // With Glow at 0 and four rows to a light, the second light's rows are 5 to 8 and its Strength
  // is 6. The name is checked so that a changed order fails here and not as a puzzling value
  // later.
  ASSERT_EQ(secondStrength->objectName(), "Strength");
  type(*secondStrength, QStringLiteral("70"));
  EXPECT_EQ(w.settings().rimLight.lights[1].strength, 70);
  EXPECT_EQ(w.settings().rimLight.lights[0].strength, 50);
  // Kept on purpose beyond the life of its light, for the write at the end of the test.
  const DoubleField secondsAngle = sheet->rows().at(5)->spec().field;

  // The picker on Light 2, then Light 1 removed: the colour lands on the
  // former Light 2, now Light 1.
  auto* wells = &sheet->section();
  // Three blocks give three wells of the same name; index 1 is the second light's.
  QList<FilterColorWell*> lightWells =
      wells->findChildren<FilterColorWell*>(QStringLiteral("lightWell"));
  ASSERT_EQ(lightWells.size(), 3);
  QTest::mouseClick(lightWells[1], Qt::LeftButton);
  ColorPickerController& picking = w.session().colorPicking();
  ASSERT_TRUE(picking.colorPicker());
  EXPECT_EQ(picking.colorPicker()->target, ColorPickerTarget::rimLight(1));
  // Sets green in the open picker without finishing it. The removal that follows has to finish it
  // first, because the target names the light by index and the indexes are about to shift.
  picking.colorPicker()->setHsb(PickerHSB{}.fromRGB(PaletteColor{0, 1, 0}));
  QApplication::processEvents();
  ASSERT_EQ(removes().size(), 3);
  // The picker's window has the pointer's attention: the button is pressed
  // as its accessible action would.
  removes().at(0)->click();
  QApplication::processEvents();
  EXPECT_FALSE(picking.colorPicker()) << "finished";
  ASSERT_EQ(w.settings().rimLight.lights.size(), 2);
  // The id shows that the light now in front is the former second one, and its colour and strength
  // show that its values moved with it.
  EXPECT_EQ(w.settings().rimLight.lights[0].id, second.id);
  EXPECT_EQ(w.settings().rimLight.lights[0].color, (PaletteColor{0, 1, 0}));
  EXPECT_EQ(w.settings().rimLight.lights[0].strength, 70);
  EXPECT_EQ(lightTitles(*sheet), (QStringList{"Light 1", "Light 2"}));
  EXPECT_TRUE(add()) << "Add Light is back";

  // Remove the former Light 2, then write through a row kept from before.
  const FilterSettings before = [&] {
    // Removes the light whose Angle accessor was kept, leaving one, and takes the settings right
    // after that as the reference.
    QTest::mouseClick(removes().at(0), Qt::LeftButton);
    QApplication::processEvents();
    return w.settings();
  }();
  ASSERT_EQ(before.rimLight.lights.size(), 1);
  w.countAnnouncements();
  // The kept accessor finds its light by identity and not by position, so the write must not land
  // on the light that now stands first.
  sheet->setSetting(secondsAngle, 10);
  EXPECT_EQ(w.settings(), before) << "a write for a removed light is dropped";
  EXPECT_EQ(w.announcements, 0);
  EXPECT_TRUE(removes().isEmpty()) << "the last light cannot be removed";
}

} // namespace
} // namespace velmora
