// Select ▸ Color Range through the session: opening, picking, the live selection, which
// results land, and how OK, Cancel and undo end it.
#include "model/selection/DocumentSelection.h"
#include "platform/WorkerPools.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// 9 × 2 pixels: three red, three green, three transparent in each row, so
/// that a click in the middle of a stripe picks its colour alone.
QImage stripes() {
  QImage image(9, 2, QImage::Format_RGBA8888_Premultiplied);
  // Gives every pixel a defined value and leaves columns 6 to 8 transparent, since the loops below
  // paint only columns 0 to 5.
  image.fill(Qt::transparent);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      image.setPixelColor(x, y, x < 3 ? QColor(Qt::red) : QColor(Qt::green));
  return image;
}

/// Layer "A" holding `stripes` at (0, 0).
ImageLayer stripesLayer() {
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 9, 2);
  const QImage image = stripes();
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QStringLiteral("A"), nullptr,
                              std::nullopt};
  return layer;
}

/// A session on a 9 × 2 canvas of `stripes` whose selection is the
/// top-left pixel, with the Color Range edit open.
struct RangeSession : LayerSession {
  // One pixel, which none of the picks in these tests yields. A check can therefore tell the
  // selection from before from a live one.
  const DocumentSelection before{rectPath(0, 0, 1, 1), true, 0};

  RangeSession() : LayerSession({stripesLayer()}, 9, 2) {
    select({"A"});
    // Committed before the edit opens, because the edit falls back to the selection it found when
    // it began.
    session.selection().commitSelection(before, "Select");
    open();
  }
  ColorRangeController& range() { return session.colorRangeSelection(); }
  // Null while no edit is open. Committing or cancelling ends the edit, so fetch the pointer again
  // instead of keeping it.
  ColorRangeEdit* edit() { return session.selectionEdits().colorRange().get(); }
  // Opening finishes only through the event loop, so this waits for the edit to appear. It is a
  // function of its own because the ASSERT macros cannot be used in a constructor.
  void open() {
    range().beginColorRange();
    ASSERT_TRUE(waitUntil([this] { return edit() != nullptr; }));
  }
  /// Runs until every requested preview has been worked out and handled.
  void settle() {
    // The workers have to finish first, as only then are their results queued for this thread.
    // Several rounds of events follow, since handling one event may post another.
    drainWorkerPools();
    for (int i = 0; i < 4; ++i)
      QCoreApplication::processEvents();
  }
  // Clicks in the middle of the upper row and waits for the result. Shift adds the colour and Alt
  // leaves it out.
  void click(double x, bool shift = false, bool alt = false) {
    range().sampleColorRange(shift, alt, {x, 0.5});
    settle();
  }
  // No selection and an empty one both give an empty box, so comparing with QRectF() covers
  // either.
  QRectF selectedBox() const {
    const std::optional<DocumentSelection>& selection = session.document()->selection;
    return selection ? selection->path.boundingRect() : QRectF();
  }
};

} // namespace

TEST(ColorRangeCommandsTest, OpeningFlattensTheDocumentAndChangesNothingYet) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 9, 2)}, 9, 2);
  ASSERT_TRUE(s.session.colorRangeSelection().canBeginColorRange());
  s.session.colorRangeSelection().beginColorRange();
  // The session is busy as soon as the call returns, before any event is handled, so nothing else
  // can start meanwhile.
  EXPECT_TRUE(s.session.busyState().isProjectBusy()) << "the picture is made on a worker";
  EXPECT_FALSE(s.session.selectionEdits().colorRange());
  ASSERT_TRUE(waitUntil([&] { return bool(s.session.selectionEdits().colorRange()); }));
  EXPECT_FALSE(s.session.busyState().isProjectBusy());
  const ColorRangeEdit& edit = *s.session.selectionEdits().colorRange();
  EXPECT_EQ(edit.image().size(), QSize(9, 2));
  EXPECT_EQ(edit.image().pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(edit.fuzziness(), 40);
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_FALSE(s.session.colorRangeSelection().canBeginColorRange()) << "one edit at a time";
  EXPECT_FALSE(s.session.canBeginEdit()) << "the open edit holds other edits back";
  EXPECT_EQ(s.undoNames(), "");
}

TEST(ColorRangeCommandsTest, ClicksPickIncludeAndExcludeColoursAndTheSelectionFollowsLive) {
  RangeSession s;
  EXPECT_EQ(s.session.document()->selection, s.before) << "opening changes nothing";
  struct Step {
    const char* name;
    double x;
    bool shift;
    bool alt;
    QRectF selected;
  };
  // The steps share one edit and build on each other. After red and green are picked, Alt on red
  // leaves green, columns 3 to 5; Alt on green as well leaves nothing. The plain click then drops
  // all earlier choices. The canvas covers x from 0 up to 9, so a click at 9 is already outside.
  const Step steps[] = {
      {"a plain click picks red", 1.5, false, false, QRectF(0, 0, 3, 2)},
      {"Shift adds green", 4.5, true, false, QRectF(0, 0, 6, 2)},
      {"Alt leaves red out", 1.5, false, true, QRectF(3, 0, 3, 2)},
      {"Alt wins over Shift: every colour left out", 4.5, true, true, QRectF()},
      {"a plain click starts again", 4.5, false, false, QRectF(3, 0, 3, 2)},
      {"transparent pixels change nothing", 7.5, false, false, QRectF(3, 0, 3, 2)},
      {"off the canvas changes nothing", 9, false, false, QRectF(3, 0, 3, 2)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    s.click(step.x, step.shift, step.alt);
    EXPECT_EQ(s.selectedBox(), step.selected);
  }
  EXPECT_EQ(s.edit()->include().size(), 3u);
  // Red and green were both left out earlier; the later plain click cleared that list.
  EXPECT_TRUE(s.edit()->exclude().empty());
  EXPECT_EQ(s.undoNames(), "Select") << "the live selection records nothing";

  // With left-out colours only, nothing is picked: the selection from before shows.
  s.range().cancelColorRange();
  s.open();
  s.click(1.5, false, true);
  EXPECT_EQ(s.session.document()->selection, s.before);
  EXPECT_TRUE(s.edit()->include().empty());
  EXPECT_TRUE(s.edit()->preview().isNull());
}

TEST(ColorRangeCommandsTest, FuzzinessInvertAndModesShapeTheLiveSelection) {
  RangeSession s;
  s.edit()->setSampleMode(HueSampleMode::add);
  s.click(1.5);
  s.click(4.5);
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 6, 2)) << "the Add mode adds without Shift";
  s.edit()->setInvert(true);
  // Setting a value on the edit does not work out a new selection; it has to be requested.
  s.range().updateColorRangePreview();
  s.settle();
  EXPECT_EQ(s.selectedBox(), QRectF(6, 0, 3, 2)) << "inverted: the transparent pixels";
  ASSERT_FALSE(s.edit()->preview().isNull());
  // The 9 × 2 picture is enlarged to a width of 584, and 584 × 2 / 9 = 129.8 is cut down to 129.
  // Each column is about 65 pixels wide, so x = 583 shows the transparent last column, selected
  // and white, and x = 0 shows red, unselected and black.
  EXPECT_EQ(s.edit()->preview().size(), QSize(584, 129));
  EXPECT_EQ(qGray(s.edit()->preview().pixel(583, 0)), 255);
  EXPECT_EQ(qGray(s.edit()->preview().pixel(0, 0)), 0);
}

TEST(ColorRangeCommandsTest, OnlyTheNewestRequestLands) {
  RangeSession s;
  // Sent without settling, so this request is still open when the next one is made below.
  s.range().sampleColorRange(false, false, {1.5, 0.5});
  s.edit()->setFuzziness(0);
  s.edit()->setInvert(true);
  s.range().updateColorRangePreview();
  int applied = 0;
  // Connected after both requests but before events are handled, so no result can slip past the
  // counter.
  QObject::connect(&s.range(), &ColorRangeController::colorRangeResultApplied, [&] { ++applied; });
  s.settle();
  EXPECT_EQ(applied, 1) << "the older request's result is dropped";
  // Red picked and inverted gives columns 3 to 8. The older request alone would have given columns
  // 0 to 2.
  EXPECT_EQ(s.selectedBox(), QRectF(3, 0, 6, 2));

  // A result that arrives after the edit closed, or for another edit, is void.
  s.range().sampleColorRange(false, false, {4.5, 0.5});
  // Closes the edit while the green pick is still being worked out. The old result can then arrive
  // during open() or settle(), when a new edit is already there, and must not count for it.
  s.range().cancelColorRange();
  s.open();
  s.settle();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(s.session.document()->selection, s.before);
}

TEST(ColorRangeCommandsTest, OKKeepsTheLiveSelectionAsOneStepThatUndoes) {
  struct Case {
    const char* name;
    std::vector<double> clicks;
    const char* undoNames;
    bool keepsBefore;
  };
  // What is recorded depends on the result: a selection becomes "Color Range", an empty result
  // from picked colours becomes "Deselect", and without a pick there is no step at all.
  const Case cases[] = {
      {"a picked colour", {1.5}, "Select, Color Range", false},
      {"nothing picked: nothing recorded", {}, "Select", true},
      {"colours that select nothing: Deselect", {1.5, 1.5}, "Select, Deselect", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeSession s;
    // The second click leaves the first one's colour out.
    for (std::size_t i = 0; i < c.clicks.size(); ++i)
      s.click(c.clicks[i], false, i > 0);
    // A copy, so that it still holds the live selection after the commit.
    const std::optional<DocumentSelection> live = s.session.document()->selection;
    s.range().commitColorRange();
    EXPECT_FALSE(s.edit());
    EXPECT_EQ(s.undoNames(), c.undoNames);
    if (c.keepsBefore) {
      EXPECT_EQ(s.session.document()->selection, s.before);
      // Nothing was recorded, so an undo here would take back the fixture's own "Select".
      continue;
    }
    EXPECT_EQ(s.session.document()->selection, live);
    s.undo();
    EXPECT_EQ(s.session.document()->selection, s.before) << "undo brings the selection back";
  }
}

TEST(ColorRangeCommandsTest, CancelPutsTheSelectionFromBeforeBack) {
  RangeSession s;
  s.click(1.5);
  s.click(4.5, true);
  // Makes sure that the live selection really differs before Cancel has to restore it.
  ASSERT_EQ(s.selectedBox(), QRectF(0, 0, 6, 2));
  s.range().cancelColorRange();
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(s.session.document()->selection, s.before);
  EXPECT_EQ(s.undoNames(), "Select");
  EXPECT_TRUE(s.session.canBeginEdit());
}

TEST(ColorRangeCommandsTest, OpeningIsRefusedWhereAnEditMayNotBegin) {
  LayerSession s({pixelLayer("A")}, 10, 10);
  s.session.busyState().setProjectBusy(true);
  EXPECT_FALSE(s.session.colorRangeSelection().canBeginColorRange());
  // Called in spite of the refusal above, to show that beginColorRange() checks for itself.
  s.session.colorRangeSelection().beginColorRange();
  s.session.busyState().setProjectBusy(false);
  // Gives work started by mistake the time to finish and deliver its edit; without this the check
  // below could pass too early.
  drainWorkerPools();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.session.selectionEdits().colorRange());

  EditorSession empty;
  EXPECT_FALSE(empty.colorRangeSelection().canBeginColorRange());
  empty.colorRangeSelection().beginColorRange();
  // Without a document the call returns before it marks the session busy.
  EXPECT_FALSE(empty.busyState().isProjectBusy());
}
