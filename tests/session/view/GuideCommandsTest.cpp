/*
 * Drives guide dragging, hit testing and clearing through GuideController on a real session, then
 * reads the outcome from the document, the undo history and the transform controller's drag state.
 * A drag starts with beginNewGuide or grabGuide, follows moveGuideDrag and finishes with
 * endGuideDrag or cancelGuideDrag; a new guide is expected in the document only once the drag
 * ends. Each test builds its own session, so the tests can run in any order.
 */
#include "session/view/GuideController.h"

#include "model/document/GuideRange.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr auto vertical = CanvasGuide::Axis::vertical;
constexpr auto horizontal = CanvasGuide::Axis::horizontal;

/// A 1000 × 800 document shown at zoom 1 in a view of the same size, so
/// view points and document pixels coincide; snapping off unless a test
/// turns it on.
struct GuideSession : LayerSession {
  GuideSession() : LayerSession({pixelLayer("a", std::nullopt, 100, 100, 200, 100)}) {
    CanvasViewport viewport;
    viewport.viewSize = {1000, 800};
    viewport.zoom = 1;
    session.viewport().setViewport(viewport);
    session.toolSettings().setSnapEnabled(false);
  }
  GuideController& guides() { return GuideController::of(session); }
  // Needs an open document, since the pointer is dereferenced unchecked; after clearDocument the
  // tests ask session.document() instead.
  const QList<CanvasGuide>& documentGuides() const { return session.document()->guides; }
  // Replaces the whole list instead of appending. It edits a copy and hands it to setDocument, so
  // the setup adds no undo step; the cases below that expect an empty undo name rely on that.
  void addGuides(const QList<CanvasGuide>& guides) {
    CanvasDocument document = *session.document();
    document.guides = guides;
    session.setDocument(document);
  }
};

// The id comes from the name, so a guide built twice from the same arguments compares equal and
// expected lists can be written out in full.
CanvasGuide guide(const char* name, CanvasGuide::Axis axis, double position) {
  return {idOf(name), axis, position};
}

} // namespace

TEST(GuideCommandsTest, ANewGuideIsOneStepAndDroppedOverARulerLeavesNone) {
  GuideSession s;
  // The guides are hidden first, so the next check proves that starting a drag turns them on.
  s.session.toolSettings().setGuidesOn(false);
  s.guides().beginNewGuide(vertical, 120.37);
  EXPECT_TRUE(s.session.toolSettings().guidesOn()) << "dragging one out shows the guides";
  ASSERT_TRUE(s.session.transform().guideDrag());
  EXPECT_EQ(s.session.transform().displayedGuides().size(), 1) << "drawn before it is added";
  EXPECT_TRUE(s.documentGuides().isEmpty());
  // The position is absolute, not an offset from where the drag began: 120.37 is replaced by
  // 240.5.
  s.guides().moveGuideDrag(240.5);
  s.guides().endGuideDrag(false);
  ASSERT_EQ(s.documentGuides().size(), 1);
  EXPECT_EQ(s.documentGuides()[0].position, 240.5) << "unsnapped, fractional";
  EXPECT_EQ(s.undoNames(), "New Guide");
  s.undo();
  EXPECT_TRUE(s.documentGuides().isEmpty());

  // The undo above took back the only step, so canUndo stays false only if this discarded drag
  // records nothing.
  s.guides().beginNewGuide(horizontal, 50);
  s.guides().endGuideDrag(true);
  EXPECT_TRUE(s.documentGuides().isEmpty());
  EXPECT_FALSE(s.session.transform().guideDrag());
  EXPECT_FALSE(s.session.undoRedo().canUndo());
}

TEST(GuideCommandsTest, MovingAndDeletingAGuide) {
  struct Case {
    const char* name;
    double to;
    bool removing;
    bool cancel;
    QList<CanvasGuide> after;
    // An empty string means the drag must leave no undo step.
    const char* undo;
  } cases[] = {
      {"released where it began", 300, false, false, {guide("g", vertical, 300)}, ""},
      {"moved one pixel", 301, false, false, {guide("g", vertical, 301)}, "Move Guide"},
      {"dropped over a ruler", 500, true, false, {}, "Delete Guide"},
      {"Escape", 500, false, true, {guide("g", vertical, 300)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuideSession s;
    s.addGuides({guide("g", vertical, 300)});
    // The grab is 3 points off the guide, near enough to catch it. That offset is not carried
    // along: a move to 301 puts the guide at 301, not 298.
    ASSERT_TRUE(s.guides().grabGuide({303, 10}));
    s.guides().moveGuideDrag(c.to);
    if (c.cancel)
      s.guides().cancelGuideDrag();
    else
      s.guides().endGuideDrag(c.removing);
    EXPECT_EQ(s.documentGuides(), c.after);
    EXPECT_EQ(s.undoNames(), c.undo);
    // Tests the first character, which is the terminator for an empty name, so undo runs only
    // where a step is expected. It must bring the guide back at 300 after a move and after a
    // deletion.
    if (*c.undo) {
      s.undo();
      EXPECT_EQ(s.documentGuides(), QList<CanvasGuide>{guide("g", vertical, 300)});
    }
  }
}

TEST(GuideCommandsTest, HitTestingAGuide) {
  GuideSession s;
  // The vertical guides are 10 apart, so x = 105 is 5 from both and list order decides. At y = 400
  // the horizontal guide is 350 away and cannot interfere.
  s.addGuides(
      {guide("first", vertical, 100), guide("second", vertical, 110), guide("h", horizontal, 50)});
  struct Case {
    const char* name;
    QPointF at;
    const char* expected;
  } cases[] = {
      {"a tie takes the earlier", {105, 400}, "first"},
      {"the nearer", {108, 400}, "second"},
      {"exactly 5 points away", {115, 400}, "second"},
      {"just past 5 points", {115.01, 400}, nullptr},
      {"a horizontal guide by y", {600, 53}, "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CanvasGuide> hit = s.guides().guideAt(c.at, 5);
    // Both sides become optional ids, so a miss compares as nullopt and one expectation covers
    // hits and misses.
    EXPECT_EQ(hit ? std::optional(hit->id) : std::nullopt,
              c.expected ? std::optional(idOf(c.expected)) : std::nullopt);
  }
  // The point (105, 400) was a hit in the first case, so a miss here can only come from the lock.
  s.session.toolSettings().setLocksGuides(true);
  EXPECT_FALSE(s.guides().guideAt({105, 400}, 5)) << "locked guides cannot be hit";
  EXPECT_FALSE(s.guides().grabGuide({105, 400}));
  s.guides().beginNewGuide(vertical, 10);
  EXPECT_FALSE(s.session.transform().guideDrag()) << "nor dragged out";
  // The lock is released before the extras are hidden, so the last check depends on the extras
  // alone.
  s.session.toolSettings().setLocksGuides(false);
  s.session.setShowsExtras(false);
  EXPECT_FALSE(s.guides().guideAt({105, 400}, 5)) << "hidden with the extras";
}

TEST(GuideCommandsTest, ClearGuidesIsOneStepAndIgnoresTheLock) {
  GuideSession s;
  s.guides().clearGuides();
  EXPECT_FALSE(s.session.undoRedo().canUndo()) << "nothing to clear";
  s.addGuides({guide("a", vertical, 1), guide("b", horizontal, 2)});
  s.session.toolSettings().setLocksGuides(true);
  s.guides().clearGuides();
  EXPECT_TRUE(s.documentGuides().isEmpty());
  EXPECT_EQ(s.undoNames(), "Clear Guides");
  // One undo has to bring back both guides, which shows they were cleared in a single step.
  s.undo();
  EXPECT_EQ(s.documentGuides().size(), 2);
}

TEST(GuideCommandsTest, TheThousandAndFirstGuideIsRefused) {
  GuideSession s;
  QList<CanvasGuide> many;
  // Fills the document exactly to the limit, at positions 0, 1, 2 and so on; the ids only need to
  // differ.
  for (int i = 0; i < guideCountLimit; ++i)
    many.append({QUuid::createUuid(), vertical, double(i)});
  s.addGuides(many);
  int beeps = 0;
  // The callback is replaced by a counter, so the refusal can be checked without a sound.
  s.guides().beep = [&] { ++beeps; };
  s.guides().beginNewGuide(horizontal, 10);
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(s.session.transform().guideDrag());
  EXPECT_EQ(s.documentGuides().size(), guideCountLimit);
  // Moving one of them is still fine.
  ASSERT_TRUE(s.guides().grabGuide({500, 10}));
  // The limit holds back new guides, not moves, and -5 shows that a guide may be dragged to the
  // left of the canvas.
  s.guides().moveGuideDrag(-5);
  s.guides().endGuideDrag(false);
  EXPECT_EQ(s.undoNames(), "Move Guide");
}

TEST(GuideCommandsTest, AGuideStaysWithinTheStoredRange) {
  GuideSession s;
  // Starts far beyond the permitted range; the stored position must be the limit itself, not a
  // refused guide.
  s.guides().beginNewGuide(vertical, 5e6);
  s.guides().endGuideDrag(false);
  ASSERT_EQ(s.documentGuides().size(), 1);
  EXPECT_EQ(s.documentGuides()[0].position, guidePositionLimit);
}

TEST(GuideCommandsTest, ReplacingTheDocumentDropsTheDrag) {
  GuideSession s;
  s.guides().beginNewGuide(vertical, 10);
  s.session.imports().newCanvas(300, 200, true, std::nullopt, 72);
  EXPECT_FALSE(s.session.transform().guideDrag()) << "a new canvas";
  // Ending a drag that is already gone must do nothing, or the guide from the old canvas would
  // land in the new one.
  s.guides().endGuideDrag(false);
  EXPECT_TRUE(s.documentGuides().isEmpty());

  s.guides().beginNewGuide(vertical, 10);
  s.session.projectSnapshots().clearDocument();
  EXPECT_FALSE(s.session.transform().guideDrag());
  s.guides().endGuideDrag(false);
  // No document is left, so documentGuides() cannot be used here.
  EXPECT_FALSE(s.session.document());
  EXPECT_FALSE(s.session.undoRedo().canUndo());
}

TEST(GuideCommandsTest, NoGuideStartsWhileTheProjectIsBusy) {
  GuideSession s;
  s.session.busyState().setProjectBusy(true);
  EXPECT_FALSE(s.guides().canEditGuides());
  s.guides().beginNewGuide(vertical, 10);
  EXPECT_FALSE(s.session.transform().guideDrag());
  // Clears the flag again so the session is idle when it is destroyed.
  s.session.busyState().setProjectBusy(false);
}
