#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"

#include "session/GIFFixtures.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

/// Runs the event loop until `done` holds, sleeping until each next event
/// rather than for any time: work that never ends shows as a test that hangs.
template <typename Predicate> void settle(Predicate done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

/// An animation of `count` frames, each shown for `delay` seconds.
GIFAnimation uniformAnimation(int count, double delay) {
  GIFAnimation animation = animationOf(count);
  animation.timing.mode = GIFDelayMode::uniform;
  animation.timing.uniformDelay = delay;
  return animation;
}

/// The clock outlives the session that plays on it.
struct ManualClockHolder {
  ManualClock clock;
};

/// A session showing a three-frame animation of 0.1 s frames on a manual clock.
struct PlayingSession : ManualClockHolder, AnimatedSession {
  PlayingSession() : AnimatedSession(animatedLayer(uniformAnimation(3, 0.1))) {
    session.setClock(clock);
  }
  GIFTimelineController& timelines() { return session.gifTimelines(); }
  /// Advances the clock by `step`, then waits until a frame load it starts has
  /// finished and the playback, told so on a later turn of the event loop,
  /// sleeps on the clock again or has ended.
  void advance(std::chrono::nanoseconds step) {
    clock.advance(step);
    settle([&] {
      return !session.busyState().isLoadingGIFFrame() &&
             (clock.pendingCount() > 0 || !timelines().isPlaybackRunning());
    });
  }
};

} // namespace

TEST(GIFTimelinePlaybackTest, PlayingStepsThroughTheFramesAtTheirDelaysAndLoops) {
  PlayingSession s;
  s.timelines().toggleGIFPlayback(s.id());
  ASSERT_TRUE(s.timelines().isPlaybackRunning());
  EXPECT_EQ(s.shownFrame(), 0);

  s.advance(99ms);
  EXPECT_EQ(s.shownFrame(), 0) << "the first frame stays its full delay";
  const int expected[] = {1, 2, 0, 1};
  s.advance(1ms);
  for (int frame : expected) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(s.shownFrame(), frame);
    EXPECT_EQ(s.shownPixels(),
              gifPixelText(renderGIFFrame(s.animation(), frame, "A").image.image()));
    s.advance(100ms);
  }
  EXPECT_TRUE(s.timelines().isPlaybackRunning());
}

TEST(GIFTimelinePlaybackTest, ClearingThePlayingFlagEndsPlayback) {
  struct Case {
    const char* name;
    std::function<void(PlayingSession&)> stop;
  } cases[] = {
      {"play button", [](PlayingSession& s) { s.timelines().toggleGIFPlayback(s.id()); }},
      {"stop request", [](PlayingSession& s) { s.timelines().stopGIFPlayback(s.id()); }},
      {"edit of the layer",
       [](PlayingSession& s) { s.timelines().prepareGIFFrameForEditing(s.id()); }},
      {"reset", [](PlayingSession& s) { s.timelines().resetGIFTimelines(); }},
      {"document closed", [](PlayingSession& s) { s.session.setDocument(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingSession s;
    s.timelines().toggleGIFPlayback(s.id());
    ASSERT_TRUE(s.timelines().isPlaybackRunning());
    c.stop(s);
    EXPECT_FALSE(s.timelines().isPlaybackRunning());
    EXPECT_EQ(s.clock.pendingCount(), 0u);
    s.clock.advance(1s);
    EXPECT_FALSE(s.timelines().gifFrameSelectionRequestID) << "no frame load starts";
  }
}

TEST(GIFTimelinePlaybackTest, OnlyTheActiveAnimatedLayerPlays) {
  const ImageLayer other = pixelLayer("Other", eightBitAsset(2, 1));
  PlayingSession s;
  s.session.setDocument(documentOf({s.layer(), other}));
  s.session.layerSelection().setActiveLayerID(s.id());
  const QUuid animatedID = s.id();
  s.timelines().toggleGIFPlayback(animatedID);
  ASSERT_TRUE(s.timelines().isPlaybackRunning());

  // Another active layer: the playback ends and no frame of the animated
  // layer loads while it is not active.
  s.session.layerSelection().setActiveLayerID(other.id);
  EXPECT_FALSE(s.timelines().isPlaybackRunning());
  s.advance(250ms);
  EXPECT_EQ(s.session.gifTimelines().selectedFrameIndex(animatedID), 0);

  // Back on the animated layer, whose flag is still set: it plays again from
  // its selected frame.
  s.session.layerSelection().setActiveLayerID(animatedID);
  EXPECT_TRUE(s.timelines().isPlaybackRunning());
  s.advance(100ms);
  EXPECT_EQ(s.session.gifTimelines().selectedFrameIndex(animatedID), 1);
}

TEST(GIFTimelinePlaybackTest, ANewTimingRestartsPlaybackWithIt) {
  PlayingSession s;
  s.timelines().toggleGIFPlayback(s.id());
  s.advance(100ms);
  ASSERT_EQ(s.shownFrame(), 1);

  // The timing changes while the flag stays set (as undo or redo does).
  s.session.editDocument("Retime", [](CanvasDocument& document) {
    document.layers.edit(0).gifAnimation->timing.uniformDelay = 0.5;
  });
  ASSERT_TRUE(s.timelines().isPlaybackRunning());
  s.advance(400ms);
  EXPECT_EQ(s.shownFrame(), 1) << "the restarted playback shows its start frame 0.5 s";
  s.advance(100ms);
  EXPECT_EQ(s.shownFrame(), 2);
}

TEST(GIFTimelinePlaybackTest, ANewFrameListRestartsPlaybackWithIt) {
  PlayingSession s;
  s.timelines().toggleGIFPlayback(s.id());
  s.session.editDocument("Drop a frame", [](CanvasDocument& document) {
    document.layers.edit(0).gifAnimation->deletedFrameIndices.insert(1);
  });
  ASSERT_TRUE(s.timelines().isPlaybackRunning());
  s.advance(100ms);
  EXPECT_EQ(s.shownFrame(), 2) << "frame 1 is out of play";
  s.advance(100ms);
  EXPECT_EQ(s.shownFrame(), 0);

  // Down to one frame in play: nothing left to play.
  s.session.editDocument("Drop another", [](CanvasDocument& document) {
    document.layers.edit(0).gifAnimation->deletedFrameIndices.insert(2);
  });
  EXPECT_FALSE(s.timelines().isPlaybackRunning());
}

TEST(GIFTimelinePlaybackTest, TooFewFramesNeverPlay) {
  AnimatedSession s(animatedLayer(uniformAnimation(1, 0.1)));
  s.session.gifTimelines().toggleGIFPlayback(s.id());
  EXPECT_FALSE(s.session.gifTimelines().isPlaybackRunning());
}

// Frames shown by the playback reach the canvas through the timeline's
// change, drawn on the event loop's next turn; none forces a drawing of its
// own, which would paint the whole window at every frame. A frame chosen by
// hand while stopped still asks for one.
TEST(GIFTimelinePlaybackTest, PlayedFramesAreNotDrawnOneByOne) {
  PlayingSession s;
  int refreshes = 0;
  s.session.viewport().refreshCanvasPreview = [&] { ++refreshes; };
  int changes = 0;
  QObject::connect(&s.timelines(), &GIFTimelineController::gifTimelinesByLayerIDChanged,
                   [&] { ++changes; });
  s.timelines().toggleGIFPlayback(s.id());
  for (int step = 0; step < 4; ++step)
    s.advance(100ms);
  EXPECT_EQ(s.shownFrame(), 1);
  EXPECT_GE(changes, 4) << "each frame shown is a change of the timeline";
  EXPECT_EQ(refreshes, 0);

  s.timelines().stopGIFPlayback(s.id());
  waitFor(s.timelines().loadGIFFrame(2));
  EXPECT_EQ(s.shownFrame(), 2);
  EXPECT_EQ(refreshes, 1);
}

// While it plays, the frame after the one shown is rendered ahead: at its
// time it is shown at once, without a turn of the event loop, looping round
// too; a playback restarted by a change of timing renders afresh what it
// shows next rather than the frame rendered for the old one.
TEST(GIFTimelinePlaybackTest, TheNextFrameIsRenderedAheadAndShownAtItsTime) {
  PlayingSession s;
  const auto waitForFrameAhead = [&] {
    ASSERT_TRUE(waitUntil([&] { return s.timelines().isNextPlaybackFrameReady(); }));
  };
  EXPECT_FALSE(s.timelines().isNextPlaybackFrameReady());
  s.timelines().toggleGIFPlayback(s.id());
  s.advance(100ms);
  ASSERT_EQ(s.shownFrame(), 1);
  for (const int frame : {2, 0, 1}) {
    SCOPED_TRACE(frame);
    waitForFrameAhead();
    s.clock.advance(100ms);
    EXPECT_EQ(s.shownFrame(), frame) << "shown inside the clock's wake-up";
    EXPECT_EQ(s.shownPixels(),
              gifPixelText(renderGIFFrame(s.animation(), frame, "A").image.image()));
  }
  waitForFrameAhead();
  GIFFrameTiming slower = s.animation().timing;
  slower.uniformDelay = 0.2;
  s.timelines().changeGIFDelays(slower, s.id());
  EXPECT_FALSE(s.timelines().isNextPlaybackFrameReady());
}
