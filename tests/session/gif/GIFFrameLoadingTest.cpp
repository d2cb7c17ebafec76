/*
 * Loads chosen GIF frames and checks what is shown, and what ends or discards a load. Loading sets
 * the busy flag and a request id before it returns; the frame appears once the load is done, and
 * only if no later request or change of the layer came between. The shown frame is kept in a
 * timeline by layer id, apart from the document, so looking at frames adds no undo step. A
 * superseded or abandoned load still finishes its future, so the tests can wait for it before
 * checking that its result was dropped.
 */
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/import/ImportController.h"
#include "session/view/ViewportController.h"

#include "session/GIFFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

TEST(GIFFrameLoadingTest, ShowsTheChosenFrameWithoutAnUndoStep) {
  AnimatedSession open(animatedLayer(animationOf(5)));
  EditorSession& session = open.session;
  int refreshes = 0;
  session.viewport().refreshCanvasPreview = [&] { ++refreshes; };
  QFuture<void> load = session.gifTimelines().loadGIFFrame(2);
  // Checked before the event loop runs again, so the flag and the request id must be set by the
  // call itself: code that asks right after it already sees the load.
  EXPECT_TRUE(session.busyState().isLoadingGIFFrame());
  EXPECT_TRUE(session.gifTimelines().gifFrameSelectionRequestID);
  waitFor(load);
  EXPECT_FALSE(session.busyState().isLoadingGIFFrame());
  EXPECT_FALSE(session.gifTimelines().gifFrameSelectionRequestID);
  EXPECT_EQ(open.shownFrame(), 2);
  EXPECT_EQ(session.gifTimelines().gifTimelinesByLayerID().value(open.layer().id).sourceFrameIndex,
            2);
  EXPECT_EQ(open.shownPixels(), "BB");
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(session.history().past().isEmpty());
  // The document still selects frame 0; the choice lives in the timeline alone, which is why there
  // is nothing to undo.
  EXPECT_EQ(open.layer().gifAnimation->selectedFrameIndex, 0);
}

TEST(GIFFrameLoadingTest, ChoosingTheShownFrameDoesNothing) {
  AnimatedSession open(animatedLayer(animationOf(5)));
  QFuture<void> load = open.session.gifTimelines().loadGIFFrame(0);
  EXPECT_TRUE(load.isFinished());
  EXPECT_FALSE(open.session.busyState().isLoadingGIFFrame());
  EXPECT_FALSE(open.session.gifTimelines().gifFrameSelectionRequestID);
  EXPECT_TRUE(open.session.gifTimelines().gifTimelinesByLayerID().isEmpty());
}

TEST(GIFFrameLoadingTest, ALaterChoiceSupersedesARunningLoad) {
  AnimatedSession open(animatedLayer(animationOf(6)));
  std::vector<int> shown;
  QObject::connect(&open.session.gifTimelines(),
                   &GIFTimelineController::gifTimelinesByLayerIDChanged,
                   [&] { shown.push_back(open.shownFrame()); });
  // The second load begins before the first is waited for, so 4 is superseded while it runs.
  // `shown` records each change of the timelines, so frame 4 would be noticed even if it appeared
  // only briefly.
  QFuture<void> four = open.session.gifTimelines().loadGIFFrame(4);
  QFuture<void> five = open.session.gifTimelines().loadGIFFrame(5);
  waitFor(four);
  waitFor(five);
  EXPECT_FALSE(open.session.busyState().isLoadingGIFFrame());
  EXPECT_EQ(shown, std::vector<int>{5});
  EXPECT_EQ(open.shownPixels(), "GG");
}

TEST(GIFFrameLoadingTest, AnEditAbandonsTheLoadAndStopsPlayback) {
  AnimatedSession open(animatedLayer(animationOf(6)));
  EditorSession& session = open.session;
  session.gifTimelines().toggleGIFPlayback(open.layer().id);
  ASSERT_TRUE(session.gifTimelines().gifTimeline(open.layer())->isPlaying);
  QFuture<void> load = session.gifTimelines().loadGIFFrame(5);
  // Ends the load and the playback at once, before the event loop turns. The future still finishes
  // later, and frame 5 must then not replace frame 0, which is about to be edited.
  session.gifTimelines().prepareGIFFrameForEditing(open.layer().id);
  EXPECT_FALSE(session.busyState().isLoadingGIFFrame());
  EXPECT_FALSE(session.gifTimelines().gifFrameSelectionRequestID);
  EXPECT_FALSE(session.gifTimelines().gifTimeline(open.layer())->isPlaying);
  waitFor(load);
  EXPECT_EQ(open.shownFrame(), 0);
  EXPECT_EQ(open.shownPixels(), "RR");
}

TEST(GIFFrameLoadingTest, ResultsForAChangedLayerAreDropped) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&, const ImageLayer&)> meanwhile;
  } cases[] = {
      {"layer deleted",
       [](EditorSession& s, const ImageLayer&) {
         s.editDocument("Delete", [](CanvasDocument& d) { d.layers.clear(); });
       }},
      {"animation removed",
       [](EditorSession& s, const ImageLayer&) {
         s.editDocument("Flatten",
                        [](CanvasDocument& d) { d.layers.edit(0).gifAnimation.reset(); });
       }},
      {"source replaced",
       [](EditorSession& s, const ImageLayer&) {
         // The new animation has four frames too, so frame 3 exists in it as well: the result must
         // be dropped because it was read from the earlier source, not because its index is
         // missing.
         const ImageLayer other = animatedLayer(animationOf(4));
         s.editDocument("Replace", [&](CanvasDocument& d) {
           d.layers.edit(0).gifAnimation = other.gifAnimation;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatedSession open(animatedLayer(animationOf(4)));
    const ImageLayer layer = open.layer();
    QFuture<void> load = open.session.gifTimelines().loadGIFFrame(3);
    c.meanwhile(open.session, layer);
    waitFor(load);
    EXPECT_FALSE(open.session.busyState().isLoadingGIFFrame());
    // `value` gives a default timeline for an unknown id, so this holds both when there is no
    // entry and when the entry has no loaded image.
    EXPECT_FALSE(
        open.session.gifTimelines().gifTimelinesByLayerID().value(layer.id).displayedAsset);
  }
}

TEST(GIFFrameLoadingTest, UnreadableFramesAreReportedUnlessSuperseded) {
  ImageLayer layer = pixelLayer("Broken", eightBitAsset(2, 1));
  GIFAnimation animation;
  animation.source = std::make_shared<GIFSource>(
      QByteArray("GIF89a damaged"),
      std::vector<GIFTimelineFrame>{
          {0, PixelImage(), 0.1}, {1, PixelImage(), 0.1}, {2, PixelImage(), 0.1}},
      2, 1);
  // Frame 2 counts as shown, so choosing 0 starts a real load instead of being skipped.
  animation.selectedFrameIndex = 2;
  layer.gifAnimation = animation;

  AnimatedSession open(layer);
  waitFor(open.session.gifTimelines().loadGIFFrame(0));
  EXPECT_EQ(open.session.imports().importError(),
            QString::fromUtf8("Couldn’t read GIF frame 1: The image could not be read. It may be "
                              "damaged or unavailable."));
  EXPECT_EQ(open.shownFrame(), 2);

  open.session.imports().setImportError(std::nullopt);
  QStringList reported;
  QObject::connect(&open.session.imports(), &ImportController::importErrorChanged, [&] {
    // A cleared error is not a report, so only messages are recorded. Their first 25 characters
    // end with the frame number, counted from 1: the superseded load of index 1 would read "frame
    // 2", the latest one of index 0 reads "frame 1".
    if (open.session.imports().importError())
      reported << open.session.imports().importError()->left(25);
  });
  QFuture<void> superseded = open.session.gifTimelines().loadGIFFrame(1);
  QFuture<void> latest = open.session.gifTimelines().loadGIFFrame(0);
  waitFor(superseded);
  waitFor(latest);
  EXPECT_EQ(reported, QStringList{QString::fromUtf8("Couldn’t read GIF frame 1")});
}

TEST(GIFFrameLoadingTest, PlaybackNeedsTwoFramesInPlay) {
  struct Case {
    const char* name;
    int frames;
    bool plays;
  } cases[] = {{"one frame", 1, false}, {"two frames", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatedSession open(animatedLayer(animationOf(c.frames)));
    open.session.gifTimelines().toggleGIFPlayback(open.layer().id);
    EXPECT_EQ(open.session.gifTimelines().gifTimeline(open.layer())->isPlaying, c.plays);
    open.session.gifTimelines().stopGIFPlayback(open.layer().id);
    EXPECT_FALSE(open.session.gifTimelines().gifTimeline(open.layer())->isPlaying);
  }
}

TEST(GIFFrameLoadingTest, ProjectAccessWaitsForTheLoad) {
  AnimatedSession open(animatedLayer(animationOf(4)));
  QFuture<void> load = open.session.gifTimelines().loadGIFFrame(3);
  bool resumed = false;
  open.session.busyState().waitForProjectAccess([&] { resumed = true; });
  EXPECT_FALSE(resumed);
  waitFor(load);
  // The waiting callback may run on a later turn of the event loop than the one that ends the
  // load, so one more pass is made before looking.
  QCoreApplication::processEvents();
  EXPECT_TRUE(resumed);
}

TEST(GIFFrameLoadingTest, ResetForgetsEveryTimelineAndEndsTheLoad) {
  AnimatedSession open(animatedLayer(animationOf(4)));
  waitFor(open.session.gifTimelines().loadGIFFrame(2));
  // The finished load of frame 2 leaves an entry to forget, and this one is still running when the
  // reset comes. Its late result must not bring an entry back, so frame 0, the document's
  // selection, shows again.
  QFuture<void> load = open.session.gifTimelines().loadGIFFrame(3);
  open.session.gifTimelines().resetGIFTimelines();
  EXPECT_TRUE(open.session.gifTimelines().gifTimelinesByLayerID().isEmpty());
  EXPECT_FALSE(open.session.busyState().isLoadingGIFFrame());
  EXPECT_FALSE(open.session.gifTimelines().gifFrameSelectionRequestID);
  waitFor(load);
  EXPECT_EQ(open.shownFrame(), 0);
}
