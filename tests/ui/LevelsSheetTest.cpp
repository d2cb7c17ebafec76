// The Levels dialog: opened with Ctrl+L over the editor window, its handles, fields,
// eyedroppers, automatic levels, preview and every way it ends.
#include "ui/panels/LevelsSheet.h"
#include "canvas/CanvasView.h"
#include "model/adjustments/LevelsSettings.h"
#include "platform/WorkerPools.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "support/EditorWindowFixture.h"
#include "ui/floating/EditPanels.h"
#include "ui/menus/EditorMenus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace velmora {
namespace {

using namespace test;
using Field = LevelsSheet::Field;

// Drives the Levels dialog inside a real editor window, from Ctrl+L to each way of closing it. The
// window helper opens the dialog, waits for its histogram, and then types, drags or clicks as a
// user does. Results are read from the session's LevelsEdit, which the dialog and the controller
// share, and from the canvas and layer pixels. That edit exists only while the dialog is in use,
// so range() must not be called after it ends. The last test, and a table in the drag test, call
// the dialog's static functions directly with plain numbers.
class LevelsSheetTest : public WindowTest {};

/// The editor window on a 200 × 100 document whose layer "A" is white on
/// its left half and black on its right half.
struct LevelsWindow : EditorWindowFixture {
  LevelsWindow() : EditorWindowFixture(halves()) {}
  static CanvasDocument halves() {
    CanvasDocument document = whiteLayerDocument(200, 100);
    // This is a copy of the layer's image, so the painted pixels must be stored back in the layer
    // below.
    QImage pixels = document.layers[0].asset->image.image();
    for (int y = 0; y < 100; ++y)
      for (int x = 100; x < 200; ++x)
        pixels.setPixelColor(x, y, Qt::black);
    document.layers.edit(0).asset->image = PixelImage(pixels);
    return document;
  }
  // Waits for the histogram as well as for the dialog, since both must be there before automatic
  // levels or sampling are tried. The pointer stays null if no dialog appears, which is why the
  // callers assert it before using it.
  LevelsSheet* open() {
    key(Qt::Key_L, Qt::ControlModifier);
    LevelsSheet* sheet = nullptr;
    waitUntil([&] {
      sheet = window.findChild<LevelsSheet*>();
      return sheet && sheet->isVisible() && edit() && edit()->histogramReady;
    });
    return sheet;
  }
  // Null once the edit has been applied or cancelled; the tests use that as the sign that the
  // dialog has finished.
  std::shared_ptr<LevelsEdit> edit() const { return session().adjustmentEdits().levels(); }
  // Waits until no preview is running or queued and the project is not busy. A missing edit counts
  // as settled, so this also works after OK or Cancel.
  void settle() const {
    drainWorkerPools();
    waitUntil([&] {
      return !session().busyState().isProjectBusy() &&
             (!edit() || (!edit()->previewRunning && !edit()->pending));
    });
  }
  // Selecting the old text first makes the keys replace it instead of adding to it. Tab then
  // leaves the field, so the tests see the value as it stands after the entry is finished.
  void type(LevelsSheet& sheet, Field which, const QString& text) const {
    QLineEdit& field = sheet.field(which);
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Tab);
  }
  /// Drags handle `handle` of `strip` to `x` points along it.
  static void dragHandle(QWidget& strip, double from, double to) {
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(int(std::lround(from)), 10));
    // The move is built by hand so that it reports the left button as held, and so that its
    // position keeps fractions of a point; the press and release are rounded to whole pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(to, 10), strip.mapToGlobal(QPointF(to, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(int(std::lround(to)), 10));
  }
  // Reads the range of the channel now chosen, so its meaning changes when the channel does. There
  // must be an edit.
  LevelRange range() const {
    return edit()->settings.ranges[std::size_t(edit()->settings.channel)];
  }
};

TEST_F(LevelsSheetTest, ControlLOpensTheDialogAndOKAppliesOneStep) {
  LevelsWindow w;
  LevelsSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->window()->windowTitle(), "Levels");
  EXPECT_FALSE(sheet->loadingLabel().isVisible());
  EXPECT_TRUE(sheet->autoButton(LevelsAuto::contrast).isEnabled());
  EXPECT_EQ(sheet->caption().text(), "Original pixels · alpha-weighted histogram");
  EXPECT_EQ(sheet->field(Field::gamma).text(), QLocale().toString(1.0, 'f', 2));

  // Output white 128 maps level 255 to 128 and leaves 0 alone, so the white half turns to grey
  // 128, first in the preview and then in the layer.
  w.type(*sheet, Field::outputWhite, "128");
  EXPECT_EQ(w.range().outputWhite, 128);
  w.settle();
  EXPECT_FALSE(w.session()
                   .levelsAdjustment()
                   .previewFor(*w.session().document()->layer(idOf("A")))
                   .isNull());
  // The canvas shows the preview before anything is applied.
  waitUntil([&] {
    // The grabbed image is in device pixels, so the view point is scaled by the pixel ratio: at a
    // ratio of 2, view point (100, 60) is read at (200, 120).
    const QImage shown = w.canvas().grab().toImage();
    return QColor(shown.pixel(w.viewPoint({50, 50}) * shown.devicePixelRatio())) ==
           QColor(128, 128, 128);
  });
  const QImage shown = w.canvas().grab().toImage();
  const QPoint white = w.viewPoint({50, 50}) * shown.devicePixelRatio();
  EXPECT_EQ(QColor(shown.pixel(white)), QColor(128, 128, 128));
  QTest::mouseClick(&sheet->okButton(), Qt::LeftButton);
  w.settle();
  EXPECT_FALSE(w.edit());
  EXPECT_EQ(w.undoNames(), "Levels");
  EXPECT_EQ(w.pixels().pixelColor(10, 10), QColor(128, 128, 128));
  // The dialog may be deleted or merely hidden after OK; either passes.
  EXPECT_FALSE(w.window.findChild<LevelsSheet*>() &&
               w.window.findChild<LevelsSheet*>()->isVisible());
}

TEST_F(LevelsSheetTest, TypedValuesAreClamped) {
  LevelsWindow w;
  LevelsSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  struct Case {
    Field field;
    const char* typed;
    LevelRange expected;
  };
  // The cases share one dialog and run in order, so the black of 254 from the first stays in the
  // next two. Black may reach at most white − 1, so 300 becomes 254; gamma is held between 0.1 and
  // 9.99.
  const Case cases[] = {
      {Field::inputBlack, "300", {254, 1, 255, 0, 255}},
      {Field::gamma, "0", {254, 0.1, 255, 0, 255}},
      {Field::gamma, "20", {254, 9.99, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w.type(*sheet, c.field, QString::fromLatin1(c.typed));
    EXPECT_EQ(w.range(), c.expected);
  }
  // The field shows the value in force, not the 300 that was typed.
  EXPECT_EQ(sheet->field(Field::inputBlack).text(), "254");
}

TEST_F(LevelsSheetTest, HandleDragsFollowThePointerWithinTheirLimits) {
  LevelsWindow w;
  LevelsSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  QWidget& input = sheet->inputStrip();
  QWidget& output = sheet->outputStrip();
  const double width = input.width();
  // The black handle dragged far right stops at white − 1.
  LevelsWindow::dragHandle(input, 0, width + 40);
  EXPECT_EQ(w.range().black, 254);
  // Back to neutral settings, so that the next drag starts with the midtone handle in the middle
  // and not squeezed against white.
  w.session().levelsAdjustment().updateLevels(LevelsSettings{}, true);
  // The midtone handle at the middle gives gamma 1; far left 9.9658, far right 0.1.
  LevelsWindow::dragHandle(input, width / 2, width / 2);
  // The tolerance allows for the middle of the strip falling between whole pixels.
  EXPECT_NEAR(w.range().gamma, 1, 0.02);
  LevelsWindow::dragHandle(input, width / 2, -5);
  // The value is log 0.001 / log 0.5, so the drag ends a little below the 9.99 that typing allows.
  EXPECT_NEAR(w.range().gamma, 9.965784284662087, 1e-9);
  w.session().levelsAdjustment().updateLevels(LevelsSettings{}, true);
  LevelsWindow::dragHandle(input, width / 2, width + 5);
  EXPECT_DOUBLE_EQ(w.range().gamma, 0.1);
  // The output black handle may pass the output white one.
  LevelsWindow::dragHandle(output, output.width(), output.width() * 0.5);
  // The white handle is now near the middle, about 128, and black goes to nine tenths, about 230,
  // which leaves the output range reversed.
  LevelsWindow::dragHandle(output, 0, output.width() * 0.9);
  EXPECT_GT(w.range().outputBlack, w.range().outputWhite);

  struct Case {
    const char* name;
    LevelRange range;
    bool input;
    int handle;
    double x;
    LevelRange expected;
  };
  // The strip is 255 points wide here, so one point is one level and x = 51 gives output white 51.
  // Input white dragged to −10 stops at black + 1, which is 21 for a black of 20. A position that
  // is not a number leaves the range as it was.
  const Case cases[] = {
      {"white far left", {20, 1, 255, 0, 255}, true, 2, -10, {20, 1, 21, 0, 255}},
      {"output white", {}, false, 1, 51, {0, 1, 255, 0, 51}},
      {"not a number", {}, true, 0, std::nan(""), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LevelsSheet::movedHandle(c.range, c.input, c.handle, c.x, 255), c.expected);
  }
}

TEST_F(LevelsSheetTest, EyedroppersArmAndSampleTheLayer) {
  LevelsWindow w;
  LevelsSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  const int revision = w.session().viewport().brushRevision();
  QTest::mouseClick(&sheet->eyedropper(LevelsSample::black), Qt::LeftButton);
  EXPECT_EQ(w.edit()->sampleMode, LevelsSample::black);
  EXPECT_TRUE(sheet->hint().isVisible());
  EXPECT_TRUE(sheet->hint().text().contains("set black."));
  QTest::mouseClick(&sheet->eyedropper(LevelsSample::gray), Qt::LeftButton);
  EXPECT_EQ(w.edit()->sampleMode, LevelsSample::gray);
  // A second click on the armed eyedropper puts it away, while a click on another one switches to
  // it.
  QTest::mouseClick(&sheet->eyedropper(LevelsSample::gray), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->sampleMode);
  EXPECT_FALSE(sheet->hint().isVisible());
  // Arming black, switching to gray and disarming are three changes, and the brush revision rises
  // by one for each.
  EXPECT_EQ(w.session().viewport().brushRevision() - revision, 3);

  // The white eyedropper on the white half sets white 255 (no change); on a
  // grey picture it would move. Reset disarms and goes back to neutral.
  QTest::mouseClick(&sheet->eyedropper(LevelsSample::black), Qt::LeftButton);
  // The point (150, 50) is in the black half, so the sample is 0 and black stays at 0. The next
  // click samples 255, which is held to 254, one below white.
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({150, 50}));
  EXPECT_EQ(w.edit()->settings.ranges[1].black, 0);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({50, 50}));
  EXPECT_EQ(w.edit()->settings.ranges[1].black, 254);
  EXPECT_EQ(w.edit()->sampleMode, LevelsSample::black) << "the eyedropper stays armed";
  QTest::mouseClick(&sheet->resetButton(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->sampleMode);
  EXPECT_EQ(w.edit()->settings, LevelsSettings{});
}

TEST_F(LevelsSheetTest, AutoSwitchesToRGBAndPreviewFollowsItsToggle) {
  LevelsWindow w;
  LevelsSheet* sheet = w.open();
  ASSERT_TRUE(sheet);
  sheet->channelPicker().setCurrentIndex(1);
  // Setting the index from code does not emit activated, which QComboBox keeps for choices made by
  // the user, so the test emits it itself.
  emit sheet->channelPicker().activated(1);
  EXPECT_EQ(w.edit()->settings.channel, LevelsChannel::red);
  QTest::mouseClick(&sheet->autoButton(LevelsAuto::contrast), Qt::LeftButton);
  EXPECT_EQ(w.edit()->settings.channel, LevelsChannel::rgb);
  EXPECT_EQ(sheet->channelPicker().currentIndex(), 0);

  QTest::mouseClick(&sheet->previewToggle(), Qt::LeftButton);
  EXPECT_FALSE(w.edit()->preview);
  // Alt+P on the canvas turns it on again.
  w.canvas().setFocus();
  QTest::keyClick(&w.canvas(), Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(w.edit()->preview);
  EXPECT_TRUE(sheet->previewToggle().isChecked());
}

TEST_F(LevelsSheetTest, EveryWayOutCancels) {
  struct Case {
    const char* name;
    std::function<void(LevelsWindow&, LevelsSheet&)> leave;
  };
  const Case cases[] = {
      {"Cancel",
       [](LevelsWindow&, LevelsSheet& sheet) {
         QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
       }},
      {"Escape on the canvas",
       [](LevelsWindow& w, LevelsSheet&) {
         w.canvas().setFocus();
         QTest::keyClick(&w.canvas(), Qt::Key_Escape);
       }},
      {"closing the panel", [](LevelsWindow&, LevelsSheet& sheet) { sheet.window()->close(); }},
      {"OK with neutral settings",
       [](LevelsWindow&, LevelsSheet& sheet) {
         QTest::mouseClick(&sheet.okButton(), Qt::LeftButton);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, because leaving the dialog ends the edit.
    LevelsWindow w;
    LevelsSheet* sheet = w.open();
    ASSERT_TRUE(sheet);
    // The other cases first set output white to 10, so that there is something to discard: had it
    // been applied, the white pixel read below would be a dark grey. OK without a change must
    // likewise leave no undo step.
    if (std::string(c.name) != "OK with neutral settings")
      w.session().levelsAdjustment().updateLevels(
          [] {
            LevelsSettings s;
            s.ranges[0].outputWhite = 10;
            return s;
          }(),
          true);
    c.leave(w, *sheet);
    w.settle();
    EXPECT_FALSE(w.edit());
    EXPECT_EQ(w.undoNames(), "");
    EXPECT_EQ(w.pixels().pixelColor(10, 10), QColor(Qt::white));
  }
}

TEST_F(LevelsSheetTest, HistogramPathScalesToTheDisplayCeiling) {
  std::vector<double> bins(256, 1.0);
  bins[128] = 1000;
  const QPainterPath path = LevelsSheet::histogramPath(bins, QSizeF(256, 100));
  EXPECT_DOUBLE_EQ(path.boundingRect().top(), 0) << "the spike is cut at the top";
  EXPECT_NEAR(path.boundingRect().height(), 100, 1e-9);
  // With nothing in any bin there is no peak to scale to, and the path is empty.
  EXPECT_TRUE(
      LevelsSheet::histogramPath(std::vector<double>(256, 0.0), QSizeF(256, 100)).isEmpty());
  // A single filled bin at the very edge, with no neighbour on its left, still reaches the full
  // height.
  std::vector<double> edge(256, 0.0);
  edge[0] = 5;
  EXPECT_NEAR(LevelsSheet::histogramPath(edge, QSizeF(256, 100)).boundingRect().height(), 100,
              1e-9);
}

} // namespace
} // namespace velmora
