// The filter dialog driven through the editor window: every control of every section writes
// one field through the session, log rows, resets, the label column, Preview, the bottom bar,
// colour wells and the colour balance fields' range.
#include "ui/panels/filter/FilterSheet.h"
#include "canvas/CanvasView.h"
#include "platform/UserError.h"
#include "render/filters/SceneAnalysis.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "session/selection/SelectionController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "support/OneThreadGlobalPool.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/panels/filter/CurvesControls.h"
#include "ui/panels/filter/FilterBottomBar.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterSliderRow.h"
#include "ui/panels/filter/FilterWindow.h"
#include "ui/panels/filter/GradientMapControls.h"
#include "ui/raw/CameraRawSlider.h"
#include "vision/SubjectRemovalFailure.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace velmora {
namespace {

using namespace test;

using FilterSheetTest = WindowTest;

// Kinds whose sections consist of slider rows that the next test drives one by one. A kind added
// here must build at least one row, because that test stops on an empty rows() list.
constexpr FilterKind rowKinds[] = {FilterKind::gaussianBlur,   FilterKind::reduceNoise,
                                   FilterKind::tonalContrast,  FilterKind::sharpen,
                                   FilterKind::lensCorrection, FilterKind::bloomGlow,
                                   FilterKind::colorBalance};

// Slider, label scrub and number field of every row of every section: each
// writes one refresh whose settings differ from the pending ones in the
// row's field only, with the value the control stands for.
TEST_F(FilterSheetTest, EveryRowControlWritesItsOwnFieldOnce) {
  // The test multiplies kinds by rows by three controls. Each kind gets a window of its own, so
  // values written for one kind cannot reach the next, while the rows of one kind share a window
  // and build on each other's values.
  for (const FilterKind kind : rowKinds) {
    FilterWindow w;
    FilterSheet* sheet = w.open(kind);
    ASSERT_TRUE(sheet) << title(kind).toStdString();
    ASSERT_FALSE(sheet->rows().isEmpty());
    w.countAnnouncements();
    for (FilterSliderRow* row : sheet->rows()) {
      const FilterRowSpec& spec = row->spec();
      // Each act operates one control and returns the value the settings should then hold, worked
      // out apart from what the sheet stored. The lambdas capture row, spec and sheet by
      // reference, which holds because they run within the same turn of the row loop.
      const struct {
        const char* control;
        std::function<double()> act;
      } controls[] = {
          {"slider",
           [&] {
             // Rows with a track are clicked a quarter of the way along, and the value under that
             // pixel is rounded because such a click stores whole numbers. Rows without one have a
             // plain slider, which is set to a quarter of its steps and converted with the row's
             // own scale.
             if (CameraRawSlider* track = row->trackSlider()) {
               const int x = track->width() / 4;
               const double at = std::round(track->valueAt(x));
               QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(x, track->height() / 2));
               return at;
             }
             row->slider()->setValue(FilterSliderRow::sliderSteps / 4);
             return sliderValue(spec, FilterSliderRow::sliderSteps / 4);
           }},
          {"scrub",
           [&] {
             // The start value has to be read before the scrub changes it. A scrub of 7 moves the
             // value by 7 times the row's sensitivity, so from 50 with a sensitivity of 0.5 it
             // ends at 53.5, and the clamp covers rows whose value already sits near an end.
             const double from = sheet->setting(spec.field);
             scrub(row->label(), 7);
             return std::clamp(from + 7 * spec.sensitivity, spec.lower, spec.upper);
           }},
          {"field",
           [&] {
             // Three tenths of the way into the range plus 0.04 gives a number with hundredths: a
             // range of 0 to 100 yields 30.04. That tells the stored value, kept as typed, from
             // the field's text, which is rounded to the row's decimals. The number is written in
             // the current locale, as a user would type it.
             const QString typed =
                 QLocale().toString(spec.lower + (spec.upper - spec.lower) * 0.3 + 0.04, 'f', 2);
             type(*row, typed);
             // Parsed back from the typed text, since the two-decimal string may differ from the
             // double it was made from.
             return QLocale().toDouble(typed);
           }},
      };
      for (const auto& control : controls) {
        SCOPED_TRACE(title(kind).toStdString() + " / " + spec.label + " / " + control.control);
        const FilterSettings before = w.settings();
        w.announcements = 0;
        const double value = control.act();
        // The expectation is a full copy of the earlier settings with this row's field replaced.
        // Comparing whole settings therefore also catches a control that writes a neighbouring
        // field.
        FilterSettings expected = before;
        spec.field(expected) = value;
        // The cast is there only because the accessor takes a mutable reference; nothing is
        // written through it. Were the new value equal to the old one, the comparison below would
        // pass without any write having happened.
        EXPECT_NE(spec.field(const_cast<FilterSettings&>(before)), value) << "a new value";
        EXPECT_EQ(w.settings(), expected);
        EXPECT_EQ(w.announcements, 1);
        EXPECT_EQ(row->field().text(), FilterSliderRow::formatted(value, spec.decimals));
        w.settle();
      }
    }
  }
}

// Check boxes, the Preview box, the curves' channel picker and the
// gradient map's Reverse: each writes once, its own field only.
TEST_F(FilterSheetTest, EveryToggleAndPickerWritesItsOwnFieldOnce) {
  // A case describes the same edit twice: act performs it on the sheet's control, change performs
  // it on a copy of the settings. The test passes when both arrive at equal settings.
  struct Case {
    const char* name;
    FilterKind kind;
    std::function<void(FilterSheet&)> act;
    std::function<void(FilterSettings&)> change;
  };
  // Builds an action that finds a check box by object name within the section and ticks it. The
  // fatal assertion returns from the inner lambda only, not from the test, so that lambda must
  // return void; after a missing box the comparisons further down still run and fail as well.
  const auto clickBox = [](const char* name) {
    return [name](FilterSheet& sheet) {
      QCheckBox* box = sheet.section().findChild<QCheckBox*>(QString::fromUtf8(name));
      ASSERT_TRUE(box) << name;
      tick(*box);
    };
  };
  const Case cases[] = {
      {"Preserve Transparency", FilterKind::gaussianBlur, clickBox("Preserve Transparency"),
       [](FilterSettings& s) { s.preserveTransparency = true; }},
      {"Preserve Luminosity", FilterKind::colorBalance, clickBox("Preserve Luminosity"),
       [](FilterSettings& s) { s.colorBalance.preserveLuminosity = false; }},
      {"Reverse", FilterKind::gradientMap,
       [](FilterSheet& sheet) {
         auto* controls = sheet.section().findChild<GradientMapControls*>();
         ASSERT_TRUE(controls);
         tick(controls->reverseToggle());
       },
       [](FilterSettings& s) { s.gradientMap.reversed = true; }},
      {"Channel", FilterKind::curves,
       [](FilterSheet& sheet) {
         auto* controls = sheet.section().findChild<CurvesControls*>();
         ASSERT_TRUE(controls);
         QComboBox& picker = controls->channelPicker();
         // Setting the index from code does not make a combo box emit activated, which Qt reserves
         // for a choice by the user. The signal is therefore emitted by hand, after the index is
         // in place. Index 2 has to come out as the green channel.
         picker.setCurrentIndex(2);
         emit picker.activated(2);
       },
       [](FilterSettings& s) { s.curves.channel = LevelsChannel::green; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    w.countAnnouncements();
    // Taken from the opened dialog rather than from default settings, so that whatever opening
    // itself fills in is part of the expectation.
    FilterSettings expected = w.settings();
    c.change(expected);
    c.act(*sheet);
    EXPECT_EQ(w.settings(), expected);
    EXPECT_EQ(w.announcements, 1);
    // The flag sits on the edit and not in the settings, so the comparison above would not notice
    // a write that replaced the edit and dropped it.
    EXPECT_TRUE(w.edit()->preview) << "the Preview flag stays";
  }
}

// The picker rows sections build: a two-way picker over a Bool field and one
// over an enumeration through a getter and setter.
TEST_F(FilterSheetTest, PickerRowsShowTheirFieldAndWriteTheChosenOption) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::gaussianBlur);
  ASSERT_TRUE(sheet);
  // The test adds these rows to an open blur sheet itself. This form binds the two options
  // directly to a bool: option 0, Uniform, stands for false and option 1, Gaussian, for true.
  SegmentedPicker* distribution = sheet->pickerRow(
      "Distribution", "Uniform", "Gaussian", [](FilterSettings& s) -> bool& { return s.gaussian; });
  // This form has no field to bind, so the getter and setter cast between option index and
  // enumerator. The options must be listed in the order of the enumeration's values, or a click
  // would store a different quality from the one it names.
  SegmentedPicker* quality = sheet->pickerRow(
      "Quality", {"Basic", "Advanced"},
      [sheet] { return int(sheet->settings().backgroundQuality); },
      [sheet](int option) { sheet->setBackgroundQuality(BackgroundQuality(option)); });
  EXPECT_EQ(distribution->group().checkedId(), 0);
  EXPECT_EQ(quality->group().checkedId(), 0);
  w.countAnnouncements();
  struct Case {
    const char* name;
    SegmentedPicker* picker;
    int option;
    std::function<void(FilterSettings&)> change;
  };
  // The order matters. Uniform is already checked when the sheet opens, so clicking it only
  // changes the field once the first case has chosen Gaussian. The Advanced case in between shows
  // that the two pickers do not disturb each other.
  for (const Case& c :
       {Case{"Gaussian", distribution, 1, [](FilterSettings& s) { s.gaussian = true; }},
        Case{"Advanced", quality, 1,
             [](FilterSettings& s) { s.backgroundQuality = BackgroundQuality::advanced; }},
        Case{"Uniform", distribution, 0, [](FilterSettings& s) { s.gaussian = false; }}}) {
    SCOPED_TRACE(c.name);
    w.announcements = 0;
    FilterSettings expected = w.settings();
    c.change(expected);
    QTest::mouseClick(c.picker->group().button(c.option), Qt::LeftButton);
    EXPECT_EQ(w.settings(), expected);
    EXPECT_EQ(w.announcements, 1);
    EXPECT_EQ(c.picker->group().checkedId(), c.option);
  }
}

// Moves sliders to their first, middle and last step and compares the stored values. On a
// logarithmic scale the middle step is the geometric mean of the ends: 0.1 to 250 gives 5, 0.1 to
// 20 gives 1.41 and is stored as 1.4, and 1 to 150 gives 12.2 and is stored as 12.
TEST_F(FilterSheetTest, LogarithmicSlidersWriteRoundedValuesFromEndToEnd) {
  struct Case {
    FilterKind kind;
    int row;
    int step;
    double expected;
  };
  constexpr int end = FilterSliderRow::sliderSteps;
  const Case cases[] = {
      {FilterKind::gaussianBlur, 0, 0, 0.1},    {FilterKind::gaussianBlur, 0, end / 2, 5},
      {FilterKind::gaussianBlur, 0, end, 250},  {FilterKind::sharpen, 1, 0, 0.1},
      {FilterKind::sharpen, 1, end / 2, 1.4},   {FilterKind::sharpen, 1, end, 20},
      {FilterKind::bloomGlow, 1, 0, 1},         {FilterKind::bloomGlow, 1, end / 2, 12},
      {FilterKind::bloomGlow, 1, end, 150},     {FilterKind::tonalContrast, 4, end / 2, 10},
      {FilterKind::tonalContrast, 4, end, 100},
  };
  // Every radius starts at 3, which no case expects. QSlider emits nothing when it is set to the
  // step it already has, so a case that started on its own target would never write.
  FilterSettings start;
  start.radius = 3;
  start.sharpenRadius = 3;
  start.bloomRadius = 3;
  start.tonalRadius = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString() + " step " + std::to_string(c.step));
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind, start);
    ASSERT_TRUE(sheet);
    FilterSliderRow& row = *sheet->rows().at(c.row);
    row.slider()->setValue(c.step);
    EXPECT_DOUBLE_EQ(sheet->setting(row.spec().field), c.expected);
    // After the write the knob has to stand where the rounded value belongs, which need not be the
    // step it was moved to: the middle step means about 1.41, the stored value is 1.4, and the
    // knob follows the latter.
    EXPECT_EQ(row.slider()->value(), row.sliderStep(c.expected)) << "the knob shows the value";
  }
  // A slider with tenths never writes a finer value; the field can.
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::sharpen);
  ASSERT_TRUE(sheet);
  FilterSliderRow& radius = *sheet->rows().at(1);
  // The uneven start and stride spread the samples over the whole slider and keep them off its
  // ends and middle, which the table above covers. A value that survives rounding to tenths
  // unchanged has no finer digits.
  for (int step = 137; step < FilterSliderRow::sliderSteps; step += 1311) {
    radius.slider()->setValue(step);
    const double stored = w.settings().sharpenRadius;
    EXPECT_DOUBLE_EQ(std::round(stored * 10) / 10, stored) << step;
  }
  type(radius, QLocale().toString(2.37, 'f', 2));
  EXPECT_DOUBLE_EQ(w.settings().sharpenRadius, 2.37) << "typing does not round";
  // The field shows one decimal while the setting keeps 2.37, so the displayed text cannot be
  // taken for the stored value.
  EXPECT_EQ(radius.field().text(), QLocale().toString(2.4, 'f', 1));
  type(radius, QStringLiteral("35"));
  EXPECT_DOUBLE_EQ(w.settings().sharpenRadius, 20) << "the session clamps";
  // The number beyond the range is replaced in the field by the clamped one. A whole value is
  // shown without a trailing zero, although the same row showed a tenth just before.
  EXPECT_EQ(radius.field().text(), QStringLiteral("20"));
}

// Covers the two places where a double-click resets a track row, its label and its knob, and then
// the same gesture on a plain row, which must be ignored.
TEST_F(FilterSheetTest, TrackRowsResetOnLabelAndKnobOtherRowsDoNot) {
  FilterSettings start;
  // The shadow value is never touched. It is there to show that a reset clears its own row and
  // leaves the other set values standing.
  start.colorBalance.shadowCyanRed = 20;
  start.colorBalance.midCyanRed = 30;
  start.colorBalance.midMagentaGreen = -40;
  {
    FilterWindow w;
    FilterSheet* sheet = w.open(FilterKind::colorBalance, start);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 9);
    // Rows 3 and 4 are the midtones' Cyan / Red and Magenta / Green, the two fields given a value
    // above.
    FilterSliderRow& midCyanRed = *sheet->rows().at(3);
    EXPECT_EQ(midCyanRed.trackSlider()->toolTip(), "Cyan / Red. Double-click to reset.");
    QTest::mouseDClick(&midCyanRed.label(), Qt::LeftButton);
    FilterSettings expected = start;
    expected.colorBalance.midCyanRed = 0;
    EXPECT_EQ(w.settings().colorBalance, expected.colorBalance);

    CameraRawSlider& knob = *sheet->rows().at(4)->trackSlider();
    // The double-click has to land on the knob, so its position is worked out from the value: the
    // range of -100 to 100 is spread over the track's width, and -40 lies at (-40 + 100) / 200, or
    // three tenths of it.
    const int x = int(std::lround((knob.value() + 100) / 200 * knob.width()));
    QTest::mouseDClick(&knob, Qt::LeftButton, {}, QPoint(x, knob.height() / 2));
    expected.colorBalance.midMagentaGreen = 0;
    EXPECT_EQ(w.settings().colorBalance, expected.colorBalance) << "the others keep their values";
  }

  // A plain row has nothing to reset.
  FilterWindow plain;
  FilterSettings noise;
  noise.reduceNoiseColor = 70;
  FilterSheet* noiseSheet = plain.open(FilterKind::reduceNoise, noise);
  ASSERT_TRUE(noiseSheet);
  plain.countAnnouncements();
  QTest::mouseDClick(&noiseSheet->rows().at(2)->label(), Qt::LeftButton);
  EXPECT_EQ(plain.settings().reduceNoiseColor, 70);
  // An unchanged value alone would not rule out a write of the same number; the count shows that
  // nothing was written at all.
  EXPECT_EQ(plain.announcements, 0);
  // A plain row's tool tip explains the setting and, unlike a track row's, promises no reset.
  EXPECT_EQ(noiseSheet->rows().at(2)->toolTip(),
            "How much colored speckle is smoothed into the colors around it");
}

TEST_F(FilterSheetTest, TheLabelColumnIsAsWideAsTheWidestLabelAndAtLeastSixty) {
  struct Case {
    FilterKind kind;
    // The text of the section's longest label, or null where the labels all fit into the minimum
    // width.
    const char* widest;
  };
  for (const Case& c :
       {Case{FilterKind::bloomGlow, nullptr}, Case{FilterKind::reduceNoise, "Preserve Details"},
        Case{FilterKind::lensCorrection, "Remove Distortion"}}) {
    SCOPED_TRACE(title(c.kind).toStdString());
    FilterWindow w;
    FilterSheet* sheet = w.open(c.kind);
    ASSERT_TRUE(sheet);
    // The expected width is measured with the label's own font instead of being a fixed number, so
    // the test holds whatever font the platform supplies. For a null entry the minimum itself is
    // expected.
    int natural = FilterSheet::minimumLabelWidth;
    if (c.widest) {
      const QLabel& label = sheet->rows().front()->label();
      natural = label.fontMetrics().horizontalAdvance(QString::fromUtf8(c.widest));
      EXPECT_GT(natural, FilterSheet::minimumLabelWidth) << "a long label";
    }
    EXPECT_GE(sheet->labelWidth(), natural);
    // Leaves up to four pixels for rounding and padding. A column wider than that would take room
    // from the sliders without need.
    EXPECT_LE(sheet->labelWidth(), natural + 4);
    for (FilterSliderRow* row : sheet->rows())
      EXPECT_EQ(row->label().width(), sheet->labelWidth());
    // The dialog's width stays the same for these kinds; a wider label column is paid for inside
    // the row.
    EXPECT_EQ(sheet->width(), 380);
  }
}

TEST_F(FilterSheetTest, WithPreviewOffValuesChangeButTheCanvasStaysUnfiltered) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::bloomGlow);
  ASSERT_TRUE(sheet);
  // A preview must exist before the box is unticked, otherwise its absence afterwards would prove
  // nothing.
  ASSERT_TRUE(w.edit()->preparedPreview);
  tick(sheet->previewToggle());
  EXPECT_FALSE(w.edit()->preview);
  EXPECT_FALSE(w.edit()->preparedPreview) << "the canvas shows the layer as it is";
  // The slider is moved while Preview is off, and the wait that follows gives a preview the chance
  // to appear if the write wrongly started one.
  sheet->rows().at(0)->slider()->setValue(FilterSliderRow::sliderSteps);
  w.settle();
  EXPECT_EQ(w.settings().bloomAmount, 100);
  EXPECT_FALSE(w.edit()->preview) << "a write keeps the Preview flag";
  EXPECT_FALSE(w.edit()->preparedPreview);
  EXPECT_FALSE(sheet->previewToggle().isChecked());

  tick(sheet->previewToggle());
  w.settle();
  EXPECT_TRUE(w.edit()->preview);
  // Ticking the box again must render with the amount written in the meantime, 100, and not bring
  // back the preview made before it was switched off. The assertion comes first because the next
  // line dereferences the optional.
  ASSERT_TRUE(w.edit()->preparedSettings);
  EXPECT_EQ(*w.edit()->preparedSettings, w.settings()) << "the latest values are shown";
}

TEST_F(FilterSheetTest, TwoQuickWritesToDifferentFieldsBothSurvive) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::tonalContrast);
  ASSERT_TRUE(sheet);
  // Nothing is waited for between the two writes. The second has to build on settings that already
  // contain the first; from an older copy it would put the shadows back and lose the -100.
  sheet->rows().at(1)->slider()->setValue(0);
  type(*sheet->rows().at(2), QStringLiteral("-12"));
  EXPECT_EQ(w.settings().tonalShadows, -100);
  EXPECT_EQ(w.settings().tonalMidtones, -12);
}

// Holds an apply half way to look at the sheet in that state, then lets it go and checks that it
// still finishes normally.
TEST_F(FilterSheetTest, WhileCommittingNothingReactsAndTheStatusSaysApplying) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::sharpen);
  ASSERT_TRUE(sheet);
  // The hold has to be in place before the click, since the click starts the apply. Without it the
  // apply could be over before the committing state is looked at.
  w.holdCommits = true;
  w.commitStarted = true;
  QTest::mouseClick(&sheet->bottomBar().okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return w.edit() && w.edit()->committing; }));
  EXPECT_FALSE(sheet->isEnabled());
  EXPECT_EQ(sheet->bottomBar().statusText(), "Applying…");
  const FilterSettings before = w.settings();
  tick(sheet->previewToggle());
  // A scrub this long would change the amount if the disabled sheet still took input.
  scrub(sheet->rows().at(0)->label(), 30);
  EXPECT_EQ(w.settings(), before);
  w.holdCommits = false;
  w.released.release();
  // The edit disappears once the apply is through. Only then is the undo entry looked at, which
  // shows that the input during the hold neither cancelled nor repeated the apply.
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
  EXPECT_EQ(w.undoNames(), "Sharpen");
}

TEST_F(FilterSheetTest, WhileApplyingTheBarsButtonsShowTheirWholeTitles) {
  FilterWindow w;
  // RGB Split is used because its bar has the additional Split to Layers button, which leaves less
  // room beside the status text.
  FilterSheet* sheet = w.open(FilterKind::rgbSplit);
  ASSERT_TRUE(sheet);
  w.holdCommits = true;
  w.commitStarted = true;
  QTest::mouseClick(&sheet->bottomBar().okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return w.edit() && w.edit()->committing; }));
  // Lets the layout react to the new status text before any width is measured.
  QApplication::processEvents();
  EXPECT_EQ(sheet->bottomBar().statusText(), "Applying…");
  for (QPushButton* button : sheet->bottomBar().findChildren<QPushButton*>()) {
    // Buttons the bar hides for this kind are not laid out, so their widths say nothing.
    if (!button->isVisibleTo(sheet))
      continue;
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_GE(button->width(), button->sizeHint().width()) << "squeezed";
  }
  w.holdCommits = false;
  w.released.release();
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
}

// Return in a number field applies what it holds and the bar says so, as
// OK does: the value's preview and the apply run on the filters' pool, so
// the dialog paints "Applying…" while they run, even with the single global
// thread of a one-CPU process, which Qt's raster engine splits its fills over.
TEST_F(FilterSheetTest, ReturnInANumberFieldAppliesAndShowsItIsApplying) {
  // Declared before the window so that it is destroyed after it, and the one-thread limit covers
  // the window's whole life.
  const OneThreadGlobalPool oneCPU;
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::rgbSplit);
  ASSERT_TRUE(sheet);
  FilterSliderRow& row = *sheet->rows().at(0);
  // Written with the row's own number of decimals, so the value can be compared exactly after it
  // is read back from the text.
  const QString typed = QLocale().toString(row.spec().lower + 3, 'f', row.spec().decimals);
  w.holdCommits = true;
  w.commitStarted = true;
  // Lets the held renders go if the paint below never returns.
  QSemaphore painted;
  std::atomic<bool> forced{false};
  std::thread watchdog([&] {
    // The paint gets 30 seconds. If it has not returned by then, the thread drops the hold and
    // releases permits, so the blocked paint can go on and the test fails through the flag instead
    // of hanging.
    if (!painted.tryAcquire(1, 30000)) {
      forced = true;
      w.holdCommits = false;
      w.released.release(8);
    }
  });

  // With the old text selected, the typed digits replace it rather than being added to it.
  row.field().setFocus();
  row.field().selectAll();
  QTest::keyClicks(&row.field(), typed);
  QTest::keyClick(&row.field(), Qt::Key_Return);
  // Asserted without any waiting: by the time the key press returns, the value has been written
  // and the apply has begun.
  ASSERT_TRUE(w.edit() && w.edit()->committing) << "Return applies";
  EXPECT_EQ(row.spec().field(w.edit()->settings), QLocale().toDouble(typed));
  FilterBottomBar& bar = sheet->bottomBar();
  auto* spinner = bar.findChild<QWidget*>(QStringLiteral("filterSpinner"));
  ASSERT_TRUE(spinner);
  // Both paints have to return while the apply is still held. If the held work sat on the only
  // global thread, raster fills split over that pool would wait for it and nothing would be
  // painted until the watchdog stepped in.
  const QImage shown = sheet->window()->grab().toImage();
  const QImage window = paintSplitOverTheGlobalPool();
  painted.release();
  watchdog.join();
  // Read after the join, when the watchdog can no longer change it.
  EXPECT_FALSE(forced) << "the dialog waited for the apply to paint";
  EXPECT_FALSE(shown.isNull() || window.isNull());
  EXPECT_EQ(bar.statusText(), "Applying…");
  EXPECT_TRUE(spinner->isVisible());
  EXPECT_EQ(spinner->toolTip(), "Applying…");

  w.holdCommits = false;
  // Return writes the typed value as well as applying it, so a preview and the apply may both be
  // held; hence two permits where the tests above release one.
  w.released.release(2);
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
  EXPECT_EQ(w.undoNames(), "RGB Split");
}

// While RGB Split's preview is being made the bar shows it is working
// beside "Split to Layers": the status text gives way, never a button; the
// spinner alone then says it, the text as its tool tip.
TEST_F(FilterSheetTest, WhileThePreviewIsWorkingTheBarsButtonsShowTheirWholeTitles) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::rgbSplit);
  ASSERT_TRUE(sheet);
  w.settle();
  FilterBottomBar& bar = sheet->bottomBar();
  // The state is set by hand on a settled edit, so it lasts as long as the test needs it. Nobody
  // announces the change, which is why the bar is refreshed directly and the layout activated
  // before anything is measured.
  w.edit()->preparing = true;
  bar.refresh();
  sheet->window()->layout()->activate();
  QApplication::processEvents();
  ASSERT_EQ(bar.statusText(), "Working…");
  auto* spinner = bar.findChild<QWidget*>(QStringLiteral("filterSpinner"));
  ASSERT_TRUE(spinner && spinner->isVisible());
  EXPECT_EQ(spinner->toolTip(), "Working…");
  ASSERT_TRUE(bar.splitButton().isVisible());
  for (QPushButton* button : bar.findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(sheet))
      continue;
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_GE(button->width(), button->sizeHint().width()) << "squeezed";
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
  }
  // Side by side, none over another or past the bar; a status text shown
  // is whole.
  EXPECT_LT(bar.splitButton().geometry().right(), spinner->geometry().left());
  EXPECT_LT(spinner->geometry().right(), bar.okButton().geometry().left());
  EXPECT_LE(bar.okButton().geometry().right(), bar.width());
  // The status label may be hidden for lack of room, in which case the spinner's tool tip carries
  // the text. If it is shown, it must not be cut off.
  if (bar.statusLabel().isVisible())
    EXPECT_GE(bar.statusLabel().width(), bar.statusLabel().sizeHint().width());
  // Takes back the flag set by hand, as no running preview would ever clear it.
  w.edit()->preparing = false;
  bar.refresh();
}

// Remove Background's preview takes a while from the moment its dialog
// opens: the dialog's bar shows it is working and OK waits, and the sign
// goes when the preview is made, when it fails and when the dialog is
// cancelled meanwhile. The preview runs on the filters' own pool: the
// dialog paints while it runs, even with the single global thread of a
// one-CPU process, which Qt's raster engine splits its fills over.
TEST_F(FilterSheetTest, RemoveBackgroundShowsItIsWorkingUntilItsPreviewEnds) {
  const OneThreadGlobalPool oneCPU;
  enum class End { made, failed, cancelled };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"made", End::made}, {"failed", End::failed}, {"cancelled", End::cancelled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the window, which waits for the preview's worker as it goes.
    QSemaphore gate;
    FilterWindow w;
    const bool fails = c.end == End::failed;
    w.session().filters().renderer = [&gate, fails](const FilterJob& job) {
      // Bounded, so that a paint waiting for this thread fails the test.
      EXPECT_TRUE(gate.tryAcquire(1, 30000)) << "the dialog waited for the preview";
      if (fails)
        throw UserError(QStringLiteral("No subject was found"));
      return job.image;
    };
    w.session().filters().beginFilter(FilterKind::removeBackground);
    FilterSheet* sheet = nullptr;
    // The filter is begun through the controller, so the sheet has to be found: the loop looks for
    // a visible top-level window with the panel's object name and takes the sheet inside it.
    ASSERT_TRUE(waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
          sheet = top->findChild<FilterSheet*>();
      return sheet != nullptr;
    }));
    FilterBottomBar& bar = sheet->bottomBar();
    auto* spinner = bar.findChild<QWidget*>(QStringLiteral("filterSpinner"));
    ASSERT_TRUE(spinner);
    QApplication::processEvents();
    ASSERT_TRUE(w.edit() && w.edit()->preparing);
    EXPECT_TRUE(bar.statusLabel().isVisible());
    EXPECT_EQ(bar.statusLabel().text(), "Working…");
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(bar.okButton().isEnabled()) << "nothing to apply yet";

    // The click comes while the renderer is still held at the gate, so the dialog is really
    // cancelled in the middle of its work.
    if (c.end == End::cancelled)
      QTest::mouseClick(&bar.cancelButton(), Qt::LeftButton);
    // Released in every case, the cancelled one included, since the worker would otherwise sit out
    // its 30 seconds and the window would wait for it.
    gate.release();
    // Either outcome ends the wait: a cancelled edit is gone altogether, while a made or failed
    // one remains and stops preparing.
    ASSERT_TRUE(waitUntil([&] { return !w.edit() || !w.edit()->preparing; }));
    QApplication::processEvents();
    if (c.end == End::cancelled) {
      EXPECT_FALSE(w.edit());
      EXPECT_FALSE(sheet->window()->isVisible());
      continue;
    }
    EXPECT_FALSE(bar.statusLabel().isVisible());
    EXPECT_FALSE(spinner->isVisible());
    // A failed preview leaves OK disabled and shows the error label in place of the working sign,
    // so both checks turn on the same flag.
    EXPECT_EQ(bar.okButton().isEnabled(), !fails);
    EXPECT_EQ(sheet->previewErrorLabel().isVisible(), fails);
  }
}

TEST_F(FilterSheetTest, OKStaysUnderThePointerWhenTheDitherStyleChangesTheRows) {
  // The panel opens beside the canvas with room above it, not where an
  // earlier dialog left it: at the screen's top it can only grow downwards.
  FloatingPanelController::rememberedPanelPositions().clear();
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::dither);
  ASSERT_TRUE(sheet);
  QWidget* panel = sheet->window();
  // The sheet must sit inside a floating panel, as it is the panel that changes its height and has
  // to move to keep the button in place.
  ASSERT_NE(panel, sheet);
  QPushButton& ok = sheet->bottomBar().okButton();
  auto* style = sheet->findChild<QWidget*>(QStringLiteral("Style"))->findChild<QComboBox*>();
  ASSERT_TRUE(style);
  // Character art, back to the first style, then down the list to the
  // halftones: the styles have rows of their own.
  QSet<int> heights{panel->height()};
  // End jumps to the last style and Home back to the first, which makes for the largest jumps; the
  // five Down presses then go through the following styles one at a time.
  const Qt::Key keys[] = {Qt::Key_End,  Qt::Key_Home, Qt::Key_Down, Qt::Key_Down,
                          Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};
  for (const Qt::Key key : keys) {
    SCOPED_TRACE(style->currentText().toStdString());
    // Measured in screen coordinates. Within the panel the button does move when rows come and go,
    // and the panel has to make up for it.
    const QPoint before = ok.mapToGlobal(ok.rect().center());
    style->setFocus();
    QTest::keyClick(style, key);
    w.settle();
    // The refit runs on a later turn of the event loop.
    waitUntil([&] { return panel->size() == panel->layout()->sizeHint(); });
    QApplication::processEvents();
    heights.insert(panel->height());
    EXPECT_EQ(ok.mapToGlobal(ok.rect().center()), before);
  }
  // Guards the test itself. If every style gave the same height, the button would stay put without
  // anything having been compensated.
  EXPECT_GT(heights.size(), 1) << "no style changed the dialog's height";
}

// Goes through each way of leaving the dialog, with the undo entry telling the result: a name
// means the filter was applied, an empty string that nothing was changed.
TEST_F(FilterSheetTest, TheWayOutOfTheDialog) {
  struct Case {
    const char* name;
    std::function<void(FilterSheet&)> leave;
    const char* undo;
  };
  const Case cases[] = {
      {"OK", [](FilterSheet& s) { QTest::mouseClick(&s.bottomBar().okButton(), Qt::LeftButton); },
       "Bloom / Glow"},
      {"Return", [](FilterSheet& s) { QTest::keyClick(&s.bottomBar().okButton(), Qt::Key_Return); },
       "Bloom / Glow"},
      {"Return while typing",
       [](FilterSheet& s) {
         // The typed number is still only text in the field when Return arrives, so that key must
         // first take the value over and then apply.
         QLineEdit& field = s.rows().at(0)->field();
         field.selectAll();
         QTest::keyClicks(&field, QStringLiteral("77"));
         QTest::keyClick(&field, Qt::Key_Return);
       },
       "Bloom / Glow"},
      {"Cancel",
       [](FilterSheet& s) { QTest::mouseClick(&s.bottomBar().cancelButton(), Qt::LeftButton); },
       ""},
      {"Escape", [](FilterSheet& s) { QTest::keyClick(&s.bottomBar().okButton(), Qt::Key_Escape); },
       ""},
      {"the panel's close button", [](FilterSheet& s) { s.window()->close(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    FilterSheet* sheet = w.open(FilterKind::bloomGlow);
    ASSERT_TRUE(sheet);
    c.leave(*sheet);
    ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
    EXPECT_EQ(w.undoNames(), c.undo);
    // The edit is gone by now, so the value is read from the settings the edit controller keeps
    // after a dialog closes.
    if (std::string(c.name) == "Return while typing")
      EXPECT_EQ(w.edits().filterSettings().bloomAmount, 77) << "the typed value counts";
  }
}

// Checks that the blur dialog offers neither extra button, then uses the one RGB Split has.
TEST_F(FilterSheetTest, SplitToLayersShowsForRGBSplitAndSplitsAfterCancelling) {
  FilterWindow w;
  FilterSheet* blur = w.open(FilterKind::gaussianBlur);
  ASSERT_TRUE(blur);
  EXPECT_FALSE(blur->bottomBar().splitButton().isVisibleTo(blur));
  EXPECT_FALSE(blur->bottomBar().extractDepthButton().isVisibleTo(blur));
  blur->bottomBar().cancelButton().click();
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));

  FilterSheet* split = w.open(FilterKind::rgbSplit);
  ASSERT_TRUE(split);
  QPushButton& button = split->bottomBar().splitButton();
  ASSERT_TRUE(button.isVisibleTo(split));
  QTest::mouseClick(&button, Qt::LeftButton);
  // The edit is already gone when the click returns. The single undo entry below shows that the
  // split was made without the filter being applied first.
  EXPECT_FALSE(w.edit());
  EXPECT_EQ(w.undoNames(), "Split Channels");
}

// The bar's rules over hand-made edits of the kinds whose preview waits for
// a subject or a depth map.
TEST_F(FilterSheetTest, TheBottomBarFollowsTheEditsProgress) {
  // The first group of fields sets the edit's state, the last three say what the bar should make
  // of it. Depth is the only input that belongs to the edit controller and not to the edit.
  struct Case {
    const char* name;
    FilterKind kind;
    bool preparing;
    bool depth;
    bool error;
    const char* status;
    bool okEnabled;
    bool extractShown;
  };
  // Volumetric light can do nothing before it has both depth and subject, so OK and Extract Depth
  // wait for them. Rim light names what it is waiting for but can be applied meanwhile. Remove
  // Background needs a finished preview, so running and failed both block OK. Sharpen prepares
  // without a word.
  const Case cases[] = {
      {"volumetric light loading depth", FilterKind::volumetricLight, false, true, false,
       "Getting depth…", false, true},
      {"volumetric light finding its subject", FilterKind::volumetricLight, true, false, false,
       "Finding the subject…", false, true},
      {"volumetric light ready", FilterKind::volumetricLight, false, false, false, "", true, true},
      {"rim light preparing", FilterKind::rimLight, true, false, false, "Finding the subject…",
       true, false},
      {"remove background working", FilterKind::removeBackground, true, false, false, "Working…",
       false, false},
      {"remove background failed", FilterKind::removeBackground, false, false, true, "", false,
       false},
      {"sharpen preparing", FilterKind::sharpen, true, false, false, "", true, false},
      {"rgb split preparing", FilterKind::rgbSplit, true, false, false, "Working…", true, false},
      {"rgb split ready", FilterKind::rgbSplit, false, false, false, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    // The edit is put together by hand, so no preview runs that could change the state under test.
    // It and the depth flag have to be in place before the sheet is built, as the sheet is
    // constructed from the session's current edit.
    auto edit = std::make_shared<FilterEdit>();
    edit->kind = c.kind;
    edit->preparing = c.preparing;
    if (c.error)
      edit->previewError = QStringLiteral("The preview failed");
    w.edits().setPreparingDepth(c.depth);
    w.edits().setFilterEdit(edit);
    // This sheet is never shown in a window, so the checks below ask whether a part would be
    // visible relative to the sheet; plain visibility would be false throughout.
    FilterSheet sheet(w.session());
    FilterBottomBar& bar = sheet.bottomBar();
    EXPECT_EQ(bar.statusText(), QString::fromUtf8(c.status));
    EXPECT_EQ(bar.statusLabel().isVisibleTo(&sheet), *c.status != 0);
    EXPECT_EQ(bar.okButton().isEnabled(), c.okEnabled);
    EXPECT_EQ(bar.extractDepthButton().isVisibleTo(&sheet), c.extractShown);
    // Where Extract Depth is offered, it is enabled under the same conditions as OK.
    if (c.extractShown)
      EXPECT_EQ(bar.extractDepthButton().isEnabled(), c.okEnabled);
    EXPECT_EQ(sheet.previewErrorLabel().isVisibleTo(&sheet), c.error);
    EXPECT_EQ(sheet.width(), FilterSheet::widthFor(c.kind));
    w.edits().setFilterEdit(nullptr);
  }
}

TEST_F(FilterSheetTest, ExtractDepthClosesVolumetricLightAndAddsTheDepthLayer) {
  // Replaces the process-wide scene analysis for the length of the test. Being declared before the
  // window, it is destroyed after it, and the destructor restores the analysis even when an
  // assertion ends the test early.
  struct FakeDepth {
    FakeDepth() {
      SceneAnalysis analysis;
      analysis.prepareDepth = [] { return QtFuture::makeReadyFuture(true); };
      // No subject is ever found here. The button must be usable all the same, because extracting
      // depth needs only the depth map.
      analysis.subjectMask = [](const PixelImage&) -> QImage {
        throw SubjectRemovalFailure::noSubject();
      };
      analysis.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
      analysis.depthMap = [](const PixelImage&) -> std::optional<DepthMap> {
        DepthMap map;
        map.width = 2;
        map.height = 2;
        // Two by two values running from 0 to 1, one for each pixel of the map.
        map.values = {0.f, 0.3f, 0.6f, 1.f};
        return map;
      };
      installSceneAnalysis(analysis);
    }
    ~FakeDepth() { resetSceneAnalysis(); }
  } depth;
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::volumetricLight);
  ASSERT_TRUE(sheet);
  QPushButton& extract = sheet->bottomBar().extractDepthButton();
  ASSERT_TRUE(extract.isVisibleTo(sheet));
  ASSERT_TRUE(extract.isEnabled());
  QTest::mouseClick(&extract, Qt::LeftButton);
  EXPECT_FALSE(w.edit()) << "the filter closes unapplied";
  // The extraction finishes after the click has returned, so the test waits for a second layer to
  // join the one the document started with.
  ASSERT_TRUE(waitUntil([&] { return w.session().document()->layers.size() == 2; }));
  EXPECT_EQ(w.session().document()->layers[1].name, QStringLiteral("Depth"));
  EXPECT_EQ(w.undoNames(), "Extract Depth");
}

TEST_F(FilterSheetTest, AGradientMapWellFollowsThePickerAndItsCancelRestoresTheColour) {
  for (const bool apply : {true, false}) {
    SCOPED_TRACE(apply ? "OK" : "Cancel");
    FilterWindow w;
    FilterSettings start;
    FilterSheet* sheet = w.open(FilterKind::gradientMap, start);
    ASSERT_TRUE(sheet);
    auto* controls = sheet->section().findChild<GradientMapControls*>();
    ASSERT_TRUE(controls);
    const GradientMapSettings opened = w.settings().gradientMap;
    w.countAnnouncements();
    QTest::mouseClick(&controls->highlightsWell(), Qt::LeftButton);
    ColorPickerController& picking = w.session().colorPicking();
    ASSERT_TRUE(picking.colorPicker());
    EXPECT_EQ(w.settings().gradientMap, opened) << "opening writes nothing";
    EXPECT_EQ(w.announcements, 0);

    // The target must still be the highlights' well clicked first, which gradientMap(true) stands
    // for.
    QTest::mouseClick(&controls->shadowsWell(), Qt::LeftButton);
    EXPECT_EQ(picking.colorPicker()->target, ColorPickerTarget::gradientMap(true))
        << "a second well does nothing while a picker is open";

    const PaletteColor orange{1, 0.5, 0.1};
    // Moving the picker directly replaces a drag in its window; the well's field has to follow
    // without a confirmation.
    picking.colorPicker()->setHsb(PickerHSB{}.fromRGB(orange));
    GradientMapSettings expected = opened;
    // The expected colour is read from the picker and not taken from orange, because rounding
    // shifts it. Half of 255 is 127.5, which no 8-bit step hits, so green ends up at 127/255 or
    // 128/255, within the tolerance of 1/255 used below.
    expected.highlights = picking.colorPicker()->pickedColor();
    EXPECT_EQ(expected.highlights, expected.highlights.roundedToEightBits());
    EXPECT_NEAR(expected.highlights.green, 0.5, 1.0 / 255);
    EXPECT_EQ(w.settings().gradientMap, expected) << "the picked colour, on the 8-bit grid";
    EXPECT_EQ(w.announcements, 1);
    EXPECT_EQ(controls->highlightsWell().color(), expected.highlights);
    EXPECT_EQ(controls->shadowsWell().color(), opened.shadows);

    picking.finishColorPicker(apply);
    EXPECT_FALSE(picking.colorPicker());
    // OK keeps the colour already written live, while Cancel has to write the opening colour back,
    // and the well has to show the same in both cases.
    EXPECT_EQ(w.settings().gradientMap, apply ? expected : opened);
    EXPECT_EQ(controls->highlightsWell().color(), apply ? expected.highlights : opened.highlights);
  }
}

// A well as a section places it, on the vignette's colour: every colour the
// picker moves to is written live, and the picker's Cancel puts the colour
// the well had back.
TEST_F(FilterSheetTest, AWellOpensThePickerOnItsColourAndFollowsIt) {
  FilterWindow w;
  FilterSettings start;
  start.vignetteColor = {0.2, 0.4, 0.6};
  FilterSheet* sheet = w.open(FilterKind::vignette, start);
  ASSERT_TRUE(sheet);
  ColorPickerController& picking = w.session().colorPicking();
  // The well is given a getter for the colour it shows and an action for a click. It does not
  // write the setting itself; the picker does that through the session.
  FilterColorWell* well = sheet->colorWell(
      "Choose the vignette color", [](const FilterSettings& s) { return s.vignetteColor; },
      [&picking] { picking.openVignetteColorPicker(); });
  sheet->sectionColumn().addWidget(well);
  EXPECT_EQ(well->color(), start.vignetteColor);
  EXPECT_EQ(well->size(), QSize(24, 24));
  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_TRUE(picking.colorPicker());
  // This remembered colour is what Cancel returns to.
  EXPECT_EQ(picking.colorPicker()->original, start.vignetteColor);
  // Two moves, so that following only the first one would be noticed, and so that Cancel has to go
  // back past both to the colour from before the picker opened.
  for (const PaletteColor& moved : {PaletteColor{1, 0, 0}, PaletteColor{0.3, 0.9, 0.1}}) {
    picking.colorPicker()->setHsb(PickerHSB{}.fromRGB(moved));
    EXPECT_EQ(w.settings().vignetteColor, picking.colorPicker()->pickedColor());
    EXPECT_EQ(well->color(), w.settings().vignetteColor);
  }
  picking.finishColorPicker(false);
  EXPECT_EQ(w.settings().vignetteColor, start.vignetteColor);
  EXPECT_EQ(well->color(), start.vignetteColor);
}

// barEnds needs no window. Reversing swaps the ends of the drawn bar only; the stored shadows and
// highlights stay as they are.
TEST_F(FilterSheetTest, AReversedGradientRunsFromHighlightsToShadows) {
  GradientMapSettings map;
  map.shadows = {0.1, 0.2, 0.3};
  map.highlights = {0.9, 0.8, 0.7};
  EXPECT_EQ(GradientMapControls::barEnds(map), std::pair(map.shadows, map.highlights));
  map.reversed = true;
  EXPECT_EQ(GradientMapControls::barEnds(map), std::pair(map.highlights, map.shadows));
}

// Typed colour balance values beyond ±100 used to be stored as typed, which
// every preview and the apply then refused.
TEST_F(FilterSheetTest, TypedColourBalanceValuesKeepToTheirRangeAndApply) {
  struct Case {
    const char* typed;
    double stored;
  };
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::colorBalance);
  ASSERT_TRUE(sheet);
  FilterSliderRow& row = *sheet->rows().at(3);
  for (const Case& c : {Case{"150", 100}, Case{"-250", -100}, Case{"12.6", 12.6}}) {
    SCOPED_TRACE(c.typed);
    type(row, QLocale().toString(QString::fromUtf8(c.typed).toDouble()));
    EXPECT_DOUBLE_EQ(w.settings().colorBalance.midCyanRed, c.stored);
  }
  // The last case stored 12.6, but this row displays whole numbers, so the field reads 13 while
  // the setting keeps its fraction.
  EXPECT_EQ(row.field().text(), "13");
  // An excessive value is typed once more so that the preview and the apply below both run on a
  // clamped one.
  type(row, QStringLiteral("150"));
  w.settle();
  EXPECT_FALSE(w.edit()->previewError);
  QTest::mouseClick(&sheet->bottomBar().okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !w.edit(); }));
  EXPECT_EQ(w.undoNames(), "Color Balance");
  EXPECT_EQ(w.edits().filterSettings().colorBalance.midCyanRed, 100);
}

TEST_F(FilterSheetTest, TheSelectionNoteShowsOnlyWithASelection) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::gaussianBlur);
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->selectionNote().isVisibleTo(sheet));
  // The first dialog is closed before the selection is made, and the note is then checked on a
  // newly opened sheet.
  sheet->bottomBar().cancelButton().click();
  QPainterPath path;
  path.addRect(QRectF(4, 4, 20, 20));
  w.session().selection().commitSelection(DocumentSelection{path, false, 0},
                                          QStringLiteral("Select"));
  sheet = w.open(FilterKind::gaussianBlur);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->selectionNote().isVisibleTo(sheet));
  EXPECT_EQ(sheet->selectionNote().text(), "Limited to the selection");
}

// The blur section consists of a single Radius row.
TEST_F(FilterSheetTest, GaussianBlurShowsTheDefaultSection) {
  FilterWindow w;
  FilterSheet* sheet = w.open(FilterKind::gaussianBlur);
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->rows().size(), 1);
  EXPECT_EQ(sheet->rows().front()->label().text(), "Radius");
}

} // namespace
} // namespace velmora
