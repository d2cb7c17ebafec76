// Image ▸ Hue/Saturation… driven through the editor window: the key, the panel's controls, the
// hue range spectrum, sampling and targeted drags on the canvas, and the ways the panel ends.
#include "canvas/CanvasView.h"
#include "platform/WorkerPools.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "ui/menus/EditorMenus.h"
#include "ui/panels/HueSaturationSheet.h"
#include "ui/panels/SpectrumEditor.h"
#include "ui/raw/CameraRawSlider.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using HueSaturationWindowTest = WindowTest;

/// A 200 × 100 layer "A": red on its left half, blue on its right.
CanvasDocument redBlueDocument() {
  QImage pixels(200, 100, QImage::Format_RGBA8888_Premultiplied);
  // The whole image starts blue and the loop then overwrites columns 0 to 99, so x = 100 is the
  // first blue column. Tests can sample (50, 50) for red and (150, 50) for blue and stay well away
  // from the border.
  pixels.fill(Qt::blue);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      pixels.setPixelColor(x, y, Qt::red);
  return pictureDocument(pixels);
}

// An editor window on the red and blue picture, with shortcuts to the running Hue/Saturation edit.
// The edit exists only between open() and the moment the panel is answered, so the helpers below
// differ in whether they may be called outside that span.
struct HueWindow : EditorWindowFixture {
  HueWindow() : EditorWindowFixture(redBlueDocument()) {
    // The starting revision counts as the saved one, so the document carries no unsaved change
    // until a test makes one.
    session().history().setSavedRevision(session().history().revision());
  }
  // Null when no edit is running, which is what open() and closed() poll for. The pointer is
  // borrowed from the controller, so fetch it again rather than keep it across a step that may end
  // the edit.
  HueSaturationEdit* edit() const { return session().adjustmentEdits().hueSaturation().get(); }
  // Dereferences edit() without a check, so call it only while the panel is open. It returns a
  // copy: a value read before a drag does not change with the drag.
  HueSaturationSettings settings() const { return edit()->settings; }
  // Lets background work finish before the events it may have posted are handled. Several rounds
  // of processEvents are run because handling one event can post another.
  void settle() const {
    drainWorkerPools();
    for (int i = 0; i < 6; ++i)
      QCoreApplication::processEvents();
  }
  /// Ctrl+U on the canvas, then the panel on screen.
  HueSaturationSheet* open() {
    key(Qt::Key_U, Qt::ControlModifier);
    HueSaturationSheet* found = nullptr;
    // The search is repeated on each poll because the sheet may not exist yet when the key press
    // returns. A visible sheet alone is not enough, as settings() also needs the edit.
    waitUntil([&] {
      found = window.findChild<HueSaturationSheet*>();
      return found && found->isVisible() && edit();
    });
    // An EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. Callers
    // therefore assert on the returned pointer themselves before using it.
    EXPECT_TRUE(found && edit());
    return found;
  }
  // The edit going away is only half of the end: the project can still be busy applying the
  // result, and pixels or history read before that would be too early.
  bool closed() const {
    return waitUntil([&] { return !edit() && !session().busyState().isProjectBusy(); });
  }
};

} // namespace

TEST_F(HueSaturationWindowTest, ColorizeAndResetInstallWholeSettings) {
  HueWindow w;
  HueSaturationSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  // The enum value doubles as the picker's index, so the order of the entries must match the order
  // of ColorRange.
  sheet->rangePicker().setCurrentIndex(int(ColorRange::cyans));
  EXPECT_EQ(w.settings().range, ColorRange::cyans);
  EXPECT_EQ(sheet->slider(HueSaturationSheet::hueRow).trackHue(), 180);
  EXPECT_EQ(sheet->slider(HueSaturationSheet::saturationRow).track(),
            CameraRawSlider::Track::saturation);
  EXPECT_TRUE(sheet->sampleButton(HueSampleMode::add).isVisible());
  EXPECT_TRUE(sheet->spectrum().isVisible());

  // Colorize swaps in a complete set of settings, so the choice of Cyans made above does not
  // survive it. The controls that work on a single colour range are hidden, while the range picker
  // stays in view but disabled.
  QTest::mouseClick(&sheet->colorizeToggle(), Qt::LeftButton);
  EXPECT_EQ(w.settings(), HueSaturationSettings::colorizeDefault());
  EXPECT_FALSE(sheet->rangePicker().isEnabled());
  EXPECT_FALSE(sheet->sampleButton(HueSampleMode::replace).isVisible());
  EXPECT_FALSE(sheet->targetButton().isVisible());
  EXPECT_FALSE(sheet->spectrum().isVisible());
  EXPECT_FALSE(sheet->invertToggle().isVisible());
  // Colorize also changes the scales: hue runs up to 360 and saturation starts at 0 instead of
  // allowing negative values.
  EXPECT_EQ(sheet->slider(HueSaturationSheet::hueRow).maximum(), 360);
  EXPECT_EQ(sheet->slider(HueSaturationSheet::saturationRow).minimum(), 0);
  EXPECT_EQ(sheet->field(HueSaturationSheet::saturationRow).text(), "25");

  // Reset and a double click on the label keep Colorize's 25.
  sheet->writeRow(HueSaturationSheet::saturationRow, 70);
  // Saturation is moved to 70 before each of the two ways back, so that reading 25 afterwards
  // proves the reset did it.
  QTest::mouseDClick(&sheet->rowLabel(HueSaturationSheet::saturationRow), Qt::LeftButton);
  EXPECT_EQ(w.settings().saturation(), 25);
  sheet->writeRow(HueSaturationSheet::saturationRow, 70);
  QTest::mouseClick(&sheet->resetButton(), Qt::LeftButton);
  EXPECT_EQ(w.settings(), HueSaturationSettings::colorizeDefault());

  // Leaving Colorize gives neutral settings, not the ones in force before it. The saturation track
  // shows this: it was the saturation kind under Cyans and is the chroma kind now.
  QTest::mouseClick(&sheet->colorizeToggle(), Qt::LeftButton);
  EXPECT_EQ(w.settings(), HueSaturationSettings::neutral());
  EXPECT_TRUE(sheet->rangePicker().isEnabled());
  EXPECT_EQ(sheet->slider(HueSaturationSheet::saturationRow).track(),
            CameraRawSlider::Track::chroma);
  QTest::mouseClick(&sheet->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(w.closed());
}

TEST_F(HueSaturationWindowTest, SlidersStoreWholeNumbersAndAFieldAppliesOnReturn) {
  HueWindow w;
  HueSaturationSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  // Sliders report fractions, and the stored value is the nearest whole number with halves going
  // away from zero: 12.5 becomes 13 and -12.5 becomes -13, while 40.4 drops to 40 and 179.6 rises
  // to 180.
  struct Case {
    HueSaturationSheet::Row row;
    double moved, stored;
  } cases[] = {{HueSaturationSheet::saturationRow, 12.5, 13},
               {HueSaturationSheet::saturationRow, -12.5, -13},
               {HueSaturationSheet::lightnessRow, 40.4, 40},
               {HueSaturationSheet::hueRow, 179.6, 180}};
  for (const Case& c : cases) {
    // The callback is called directly, since a mouse drag could only reach values that fall on a
    // pixel.
    sheet->slider(c.row).onChange(c.moved);
    const HueSaturationSettings s = w.settings();
    EXPECT_EQ(c.row == HueSaturationSheet::hueRow          ? s.hue()
              : c.row == HueSaturationSheet::saturationRow ? s.saturation()
                                                           : s.lightness(),
              c.stored)
        << c.moved;
  }
  CameraRawSlider& lightness = sheet->slider(HueSaturationSheet::lightnessRow);
  // The click has to land on the knob, whose place depends on the value, so its centre is asked
  // for now that lightness is 40. Only lightness is reset; the saturation of -13 stays for the
  // pixel check at the end.
  QTest::mouseDClick(&lightness, Qt::LeftButton, {}, lightness.knobCentre().toPoint());
  EXPECT_EQ(w.settings().lightness(), 0) << "a double click on the knob resets";

  // Hue still holds 180 from the last case. Setting it to 0 makes sure the 180 seen in the result
  // comes from the typed text.
  sheet->slider(HueSaturationSheet::hueRow).onChange(0);
  QLineEdit& hue = sheet->field(HueSaturationSheet::hueRow);
  hue.setFocus();
  hue.selectAll();
  QTest::keyClicks(&hue, "250");
  // Return in a field does two things: it applies the typed number and then accepts the panel, so
  // no click on OK is needed before closed().
  QTest::keyClick(&hue, Qt::Key_Return);
  EXPECT_TRUE(w.closed());
  EXPECT_EQ(w.undoNames(), "Hue/Saturation");
  // Hue +180 (250 held to 180) with saturation −13 on red: a muted cyan.
  const QColor left = w.pixels().pixelColor(10, 10);
  EXPECT_LT(left.red(), left.green());
  EXPECT_EQ(left.green(), left.blue());
}

TEST_F(HueSaturationWindowTest, SpectrumDragsMoveOneEdgeAndStopWhereTheBandWouldBreak) {
  HueWindow w;
  HueSaturationSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  sheet->rangePicker().setCurrentIndex(int(ColorRange::reds));
  QWidget& row = sheet->spectrum().markerRow();
  const double width = row.width();
  // Maps a hue to a point on the marker row, with 0 to 360 spread evenly over its width; 345 lies
  // at about 0.958 of it. Rounding to whole pixels loses a little, hence the tolerance of one
  // degree below.
  const auto at = [&](double hue) { return QPoint(int(std::lround(hue / 360 * width)), 6); };
  EXPECT_EQ(sheet->spectrum().readoutLabel().text(), "315°   345°   15°   45°");
  // The handle closest on the hue circle wins. From 350, the edge at 345 is 5 degrees away and the
  // one at 15 is 25 away; from 5, they are 20 and 10 away.
  EXPECT_EQ(SpectrumEditor::nearestHandle(HueBand::builtIn(ColorRange::reds), 350),
            HueBandEdge::rangeStart);
  EXPECT_EQ(SpectrumEditor::nearestHandle(HueBand::builtIn(ColorRange::reds), 5),
            HueBandEdge::rangeEnd);

  // rangeStart dragged from 345 through 0 to 10, then on past rangeEnd (refused).
  QTest::mousePress(&row, Qt::LeftButton, {}, at(345));
  QTest::mouseMove(&row, at(359));
  // On the row this is a jump from the right end to the left, but on the circle 359 and 10 are
  // only 11 degrees apart. The edges still follow one another as 315, 10, 15, 45, so the move is
  // accepted.
  QTest::mouseMove(&row, at(10));
  const double reached = w.settings().band(ColorRange::reds).rangeStart;
  EXPECT_NEAR(reached, 10, 1);
  // At 30 the start would lie past the range end at 15 and break the order of the edges. The last
  // accepted value is kept, so the comparison is exact here.
  QTest::mouseMove(&row, at(30));
  EXPECT_EQ(w.settings().band(ColorRange::reds).rangeStart, reached) << "refused";
  QTest::mouseRelease(&row, Qt::LeftButton, {}, at(30));
  EXPECT_FALSE(sheet->spectrum().dragging());
  EXPECT_TRUE(w.settings().bands.contains(ColorRange::reds));

  // A drag beyond the right end puts falloffEnd of Magentas at 0.
  sheet->rangePicker().setCurrentIndex(int(ColorRange::magentas));
  QTest::mousePress(&row, Qt::LeftButton, {}, at(345));
  // A pointer 40 pixels past the end counts as the end itself. That is hue 360, which is stored as
  // 0.
  QTest::mouseMove(&row, QPoint(int(width) + 40, 6));
  QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(int(width) + 40, 6));
  EXPECT_EQ(w.settings().band(ColorRange::magentas), (HueBand{255, 285, 315, 0}));
  QTest::mouseClick(&sheet->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(w.closed());
  // Cancel discards both band changes and leaves no undo step.
  EXPECT_EQ(w.undoNames(), "");
}

// Runs each way of leaving the panel against the same prepared edit and checks that the edit, the
// canvas tool and the sheet all end, with a history step only where the change is accepted.
TEST_F(HueSaturationWindowTest, EveryWayOutOfTheDialogAnswersIt) {
  struct Case {
    const char* name;
    std::function<void(HueWindow&, HueSaturationSheet&)> leave;
    bool applies;
  };
  const Case cases[] = {
      {"Escape on the canvas",
       [](HueWindow& w, HueSaturationSheet&) {
         w.canvas().setFocus();
         QTest::keyClick(&w.canvas(), Qt::Key_Escape);
       },
       false},
      {"Return on the canvas",
       [](HueWindow& w, HueSaturationSheet&) {
         w.canvas().setFocus();
         QTest::keyClick(&w.canvas(), Qt::Key_Return);
       },
       true},
      {"Cancel",
       [](HueWindow&, HueSaturationSheet& sheet) {
         QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
       },
       false},
      {"OK",
       [](HueWindow&, HueSaturationSheet& sheet) {
         QTest::mouseClick(&sheet.okButton(), Qt::LeftButton);
       },
       true},
      {"the panel's close button",
       [](HueWindow&, HueSaturationSheet& sheet) { sheet.window()->close(); }, false},
      {"closing the tab",
       [](HueWindow& w, HueSaturationSheet&) {
         w.workspace.closeTab(w.workspace.selectedTab().id());
       },
       false},
      {"closing the window",
       [](HueWindow& w, HueSaturationSheet&) { w.workspace.confirmCloseAll({}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HueWindow w;
    HueSaturationSheet* sheet = w.open();
    ASSERT_TRUE(sheet);
    // Targeting is switched on and the hue changed so that every exit has a canvas tool to end and
    // a real change to apply or discard.
    QTest::mouseClick(&sheet->targetButton(), Qt::LeftButton);
    sheet->writeRow(HueSaturationSheet::hueRow, 90);
    w.settle();
    // The tab is held, so that its session can be read once it is closed.
    const std::shared_ptr<ProjectTab> tab = w.workspace.tabs().front();
    EditorSession& session = tab->session();
    c.leave(w, *sheet);
    // The session is read through the held tab because some exits close the tab. Waiting is needed
    // since applying the change may outlast the call that started it.
    EXPECT_TRUE(waitUntil([&] {
      return !session.adjustmentEdits().hueSaturation() && !session.busyState().isProjectBusy();
    }));
    EXPECT_FALSE(session.toolSettings().hueTargeting());
    EXPECT_EQ(session.history().past().size(), c.applies ? 1u : 0u);
    // The sheet may be deleted or merely hidden, and either counts as gone.
    EXPECT_TRUE(waitUntil([&] {
      const HueSaturationSheet* shown = w.window.findChild<HueSaturationSheet*>();
      return !shown || !shown->isVisible();
    }));
  }
}

TEST_F(HueSaturationWindowTest, CanvasSamplingAndTargetedDrags) {
  HueWindow w;
  HueSaturationSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  // Sampling: Reds centred on the blue half.
  sheet->rangePicker().setCurrentIndex(int(ColorRange::reds));
  QTest::mouseClick(&sheet->sampleButton(HueSampleMode::replace), Qt::LeftButton);
  EXPECT_EQ(w.session().toolSettings().hueSampleMode(), HueSampleMode::replace);
  // Blue has hue 240. Replace keeps the widths of the band and moves its centre there: 240 ± 15
  // gives 225 and 255, and 240 ± 45 gives 195 and 285.
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({150, 50}));
  EXPECT_EQ(w.settings().band(ColorRange::reds), (HueBand{195, 225, 255, 285}));

  // Targeting takes over from sampling; a press on red picks Reds, a drag
  // of 100 points right raises its saturation by 50, with Ctrl its hue.
  QTest::mouseClick(&sheet->targetButton(), Qt::LeftButton);
  EXPECT_FALSE(w.session().toolSettings().hueSampleMode());
  EXPECT_TRUE(w.session().toolSettings().hueTargeting());
  // Reds still covers 195 to 285 from the sampling, which leaves out hue 0. Reset restores the
  // bands so that a press on red can pick Reds again, and starting from Master shows that the
  // press made the switch.
  sheet->rangePicker().setCurrentIndex(int(ColorRange::master));
  QTest::mouseClick(&sheet->resetButton(), Qt::LeftButton);
  const QPoint press = w.viewPoint({50, 50});
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, press);
  EXPECT_EQ(w.settings().range, ColorRange::reds);
  EXPECT_EQ(sheet->rangePicker().currentIndex(), int(ColorRange::reds));
  QTest::mouseMove(&w.canvas(), press + QPoint(100, 0));
  EXPECT_EQ(w.settings().adjustments.at(ColorRange::reds).saturation, 50);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, press + QPoint(100, 0));
  EXPECT_FALSE(w.session().adjustmentEdits().hueTargetDrag);

  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, press);
  // Built by hand because QTest::mouseMove takes no modifiers, and Ctrl is what turns the drag
  // from saturation to hue. The left button is given as held, as it would be in the middle of a
  // drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(-40, 0)),
                   w.canvas().mapToGlobal(QPointF(press + QPoint(-40, 0))), Qt::NoButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(&w.canvas(), &move);
  // Half a unit per point again: -40 points give -20. The new drag adds to the stored adjustment,
  // so the 50 from the first one remains.
  EXPECT_EQ(w.settings().adjustments.at(ColorRange::reds).hue, -20);
  EXPECT_EQ(w.settings().adjustments.at(ColorRange::reds).saturation, 50);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, press + QPoint(-40, 0));

  w.settle();
  ASSERT_TRUE(w.edit()->preparedPreview) << "the preview follows";
  // The canvas shows it in place of the layer: red turned 20 degrees towards magenta.
  ASSERT_TRUE(waitUntil([&] {
    // Pure red turned to hue 340 is about 255, 0, 85. The limits leave room for rounding and still
    // reject the untouched red, whose blue is 0.
    const QColor shown = w.canvas().grab().toImage().pixelColor(w.viewPoint({50, 50}));
    return shown.blue() > 40 && shown.red() > 200;
  }));
  QTest::mouseClick(&sheet->okButton(), Qt::LeftButton);
  EXPECT_TRUE(w.closed());
  EXPECT_FALSE(w.session().toolSettings().hueTargeting()) << "the canvas tools end with the edit";
  EXPECT_EQ(w.undoNames(), "Hue/Saturation");
}
