/*
 * Duplicates and deletes frames of a GIF layer and changes its delays through the timeline
 * controller of a real session, then checks the animation and the undo history. A frame in play
 * has an index of its own and the index of the source frame it shows; edited pixels and delays are
 * kept under the first, so a copy can have its own. Duplicating and deleting return futures that
 * must be waited for, while a change of delays takes effect at once. A refused command leaves both
 * the animation and the history as they were.
 */
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/UndoController.h"
#include "session/paint/PaintController.h"
#include "session/view/ViewportController.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "session/GIFFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

std::vector<std::pair<int, int>> orderOf(const GIFAnimation& animation) {
  std::vector<std::pair<int, int>> order;
  for (const GIFFrameReference& r : animation.visibleFrames())
    order.emplace_back(r.index, r.sourceIndex);
  return order;
}

} // namespace

TEST(GIFFrameCommandsTest, DuplicateInsertsACopyAfterTheFrameAndSelectsIt) {
  GIFAnimation animation = animationOf(5);
  const ImportedImage painted = eightBitAsset(2, 1, Qt::yellow);
  animation.framePixels[2] = painted;
  animation.timing.frameDelays[2] = 0.5;
  AnimatedSession open(animatedLayer(animation));
  EditorSession& session = open.session;
  int refreshes = 0;
  session.viewport().refreshCanvasPreview = [&] { ++refreshes; };
  const int revision = session.viewport().brushRevision();

  waitFor(session.gifTimelines().duplicateGIFFrame(2, open.id()));
  EXPECT_EQ(orderOf(open.animation()),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {5, 2}, {3, 3}, {4, 4}}));
  EXPECT_EQ(open.animation().selectedFrameIndex, 5);
  EXPECT_EQ(open.animation().framePixels.at(5).image, painted.image);
  EXPECT_EQ(open.animation().timing.frameDelays.at(5), 0.5);
  EXPECT_EQ(open.layer().asset->image, painted.image);
  EXPECT_EQ(session.gifTimelines().selectedFrameIndex(open.id()), 5);
  EXPECT_EQ(session.history().undoName(), "Duplicate GIF Frame");
  EXPECT_EQ(session.viewport().brushRevision(), revision + 1);
  EXPECT_EQ(refreshes, 2); // once for showing frame 2, once after the step

  // The next copy takes the next free index; undo restores the whole layer.
  waitFor(session.gifTimelines().duplicateGIFFrame(5, open.id()));
  // Copying frame 5 gives the order 0, 1, 2, 5, 6, 3, 4, so the new frame is at position 4.
  EXPECT_EQ(open.animation().visibleFrames()[4].index, 6);
  session.undoRedo().undo();
  session.undoRedo().undo();
  EXPECT_EQ(open.animation(), animation);
}

TEST(GIFFrameCommandsTest, DuplicateReusesTheIndicesOfDeletedCopies) {
  GIFAnimation animation = animationOf(5);
  // Copy 7 is in play while 5 and 6 are free: the next copy takes 5, the lowest free index, rather
  // than 8.
  animation.frameOrder =
      std::vector<GIFFrameReference>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 1}};
  AnimatedSession open(animatedLayer(animation));
  waitFor(open.session.gifTimelines().duplicateGIFFrame(4, open.id()));
  EXPECT_EQ(open.animation().visibleFrames()[5], (GIFFrameReference{5, 4}));
}

TEST(GIFFrameCommandsTest, DuplicateStopsAtTheFrameLimit) {
  // 4095 frames leave room for one more and record a step; 4096 are the limit, so the command is
  // refused and the history stays empty.
  for (int playing : {4095, 4096}) {
    SCOPED_TRACE(playing);
    GIFAnimation animation = animationOf(1);
    std::vector<GIFFrameReference> order{{0, 0}};
    for (int i = 1; i < playing; ++i)
      order.push_back({i, 0});
    animation.frameOrder = order;
    AnimatedSession open(animatedLayer(animation));
    waitFor(open.session.gifTimelines().duplicateGIFFrame(0, open.id()));
    EXPECT_EQ(open.animation().visibleFrames().size(), 4096u);
    EXPECT_EQ(open.session.history().past().size(), playing == 4095 ? 1 : 0);
  }
}

TEST(GIFFrameCommandsTest, DuplicateThatWouldOverfillMemoryChangesNothing) {
  setPhysicalMemoryBytesForTesting(3'200'000'000ull); // 200,000,000 pixels
  // An edited frame of 100,010,000 pixels (1-bit: only its size counts) can
  // be held once, not twice.
  GIFAnimation animation = animationOf(3);
  // Holding it twice takes 200,020,000 pixels, just above the 200,000,000 set here. At one bit per
  // pixel the image needs only about 12.5 MB of real memory.
  animation.framePixels[0] = ImportedImage{PixelImage(QImage(10000, 10001, QImage::Format_Mono)),
                                           PixelImage(), "Large", nullptr, std::nullopt};
  AnimatedSession open(animatedLayer(animation));
  waitFor(open.session.gifTimelines().duplicateGIFFrame(0, open.id()));
  EXPECT_EQ(open.session.paint().brushError(), ProjectError::tooLarge().message());
  EXPECT_TRUE(open.session.history().past().isEmpty());
  EXPECT_EQ(open.animation(), animation);
  // The override outlives the test unless it is cleared. The checks above are EXPECTs, which go on
  // after a failure; an ASSERT there could return early and leave it set for later tests.
  setPhysicalMemoryBytesForTesting(std::nullopt);
}

TEST(GIFFrameCommandsTest, DeleteSelectsARemainingFrame) {
  struct Case {
    const char* name;
    int selected;
    std::set<int> deleted;
    // The next remaining frame is chosen, or the nearest one before when none follows: of the
    // frames 0 to 4, deleting 3 shows 4, deleting 4 shows 3, and deleting 3 and 4 shows 2.
    // Deleting a frame that is not selected leaves the selection alone.
    int shown;
    const char* undoName;
  } cases[] = {
      {"selected frame", 3, {3}, 4, "Delete GIF Frame"},
      {"selected last frame", 4, {4}, 3, "Delete GIF Frame"},
      {"selected and the frames after it", 3, {3, 4}, 2, "Delete GIF Frames"},
      {"another frame", 1, {3}, 1, "Delete GIF Frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFAnimation animation = animationOf(5, c.selected);
    animation.framePixels[3] = eightBitAsset(2, 1, Qt::yellow);
    animation.timing.frameDelays[3] = 0.3;
    AnimatedSession open(animatedLayer(animation));
    waitFor(open.session.gifTimelines().deleteGIFFrames(c.deleted, open.id()));
    EXPECT_EQ(open.session.history().undoName(), c.undoName);
    EXPECT_EQ(open.animation().selectedFrameIndex, c.shown);
    EXPECT_EQ(open.session.gifTimelines().selectedFrameIndex(open.id()), c.shown);
    EXPECT_EQ(open.animation().deletedFrameIndices, c.deleted);
    // Frame 3 was given pixels and a delay above; both must go with the frame, and stay when only
    // frame 4 is deleted.
    const bool keepsThree = !c.deleted.count(3);
    EXPECT_EQ(open.animation().framePixels.count(3) > 0, keepsThree);
    EXPECT_EQ(open.animation().timing.frameDelays.count(3) > 0, keepsThree);
    EXPECT_EQ(open.layer().asset->image,
              open.session.gifTimelines().displayedImage(open.layer())->image);
  }
}

TEST(GIFFrameCommandsTest, DeleteRemovesCopiesFromAnExplicitOrder) {
  GIFAnimation animation = animationOf(3);
  animation.frameOrder = std::vector<GIFFrameReference>{{0, 0}, {3, 0}, {1, 1}, {2, 2}};
  AnimatedSession open(animatedLayer(animation));
  // Frame 3 is a copy and exists only as an entry of the order, so removing that entry is enough.
  // Frame 1 comes from the source and is also recorded as deleted.
  waitFor(open.session.gifTimelines().deleteGIFFrames({3, 1}, open.id()));
  EXPECT_EQ(orderOf(open.animation()), (std::vector<std::pair<int, int>>{{0, 0}, {2, 2}}));
  EXPECT_EQ(open.animation().deletedFrameIndices, std::set<int>{1});
}

TEST(GIFFrameCommandsTest, RefusedDeletesChangeNothing) {
  struct Case {
    const char* name;
    // An empty set has nothing to remove, the full set would leave no frame to show, and 7 is no
    // index of these three frames.
    std::set<int> deleted;
  } cases[] = {{"nothing", {}}, {"every frame", {0, 1, 2}}, {"not in play", {7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatedSession open(animatedLayer(animationOf(3)));
    const GIFAnimation before = open.animation();
    waitFor(open.session.gifTimelines().deleteGIFFrames(c.deleted, open.id()));
    EXPECT_EQ(open.animation(), before);
    EXPECT_TRUE(open.session.history().past().isEmpty());
  }
}

TEST(GIFFrameCommandsTest, RefusedDeleteKeepsPlaying) {
  // The layer says it shows a deleted frame, so a delete finds no selected
  // frame in play and is refused before it stops playback.
  ImageLayer layer = animatedLayer(animationOf(4));
  layer.gifAnimation->selectedFrameIndex = 3;
  layer.gifAnimation->deletedFrameIndices = {3};
  const GIFAnimation animation = *layer.gifAnimation;
  AnimatedSession open(layer);
  EditorSession& session = open.session;
  session.gifTimelines().toggleGIFPlayback(open.id());
  // Without a running playback the check after the delete would prove nothing, so a failure here
  // ends the test. Three of the four frames are in play, enough to play.
  ASSERT_TRUE(session.gifTimelines().gifTimelinesByLayerID().value(open.id()).isPlaying);
  waitFor(session.gifTimelines().deleteGIFFrames({0}, open.id()));
  EXPECT_TRUE(session.gifTimelines().gifTimelinesByLayerID().value(open.id()).isPlaying);
  EXPECT_EQ(open.animation(), animation);
}

TEST(GIFFrameCommandsTest, FrameCommandsWaitForNoLoadAndTheRightLayer) {
  AnimatedSession open(animatedLayer(animationOf(4)));
  EditorSession& session = open.session;
  QFuture<void> load = session.gifTimelines().loadGIFFrame(2);
  waitFor(session.gifTimelines().duplicateGIFFrame(1, open.id()));
  waitFor(session.gifTimelines().deleteGIFFrames({1}, open.id()));
  waitFor(load);
  // The load is over by now, so only the unknown layer id can cause this refusal.
  waitFor(session.gifTimelines().duplicateGIFFrame(1, QUuid::createUuid()));
  EXPECT_TRUE(session.history().past().isEmpty());
}

TEST(GIFFrameCommandsTest, ChangeDelaysRecordsOneStepForAValidNewTiming) {
  AnimatedSession open(animatedLayer(animationOf(3)));
  EditorSession& session = open.session;
  GIFFrameTiming timing;
  timing.mode = GIFDelayMode::uniform;
  timing.uniformDelay = 0.25;
  timing.frameDelays = {{1, 0.5}};
  // This timing and the next each depart from the valid one in a single point, so a refusal can be
  // traced to the short delay of 0.01 or to frame 9, which a three-frame animation does not have.
  GIFFrameTiming tooShort = timing;
  tooShort.uniformDelay = 0.01;
  GIFFrameTiming unknownFrame = timing;
  unknownFrame.frameDelays[9] = 0.5;
  // The third entry is the timing already in use, refused because it changes nothing.
  for (const GIFFrameTiming& refused : {tooShort, unknownFrame, open.animation().timing})
    session.gifTimelines().changeGIFDelays(refused, open.id());
  EXPECT_TRUE(session.history().past().isEmpty());

  session.gifTimelines().changeGIFDelays(timing, open.id());
  EXPECT_EQ(open.animation().timing, timing);
  EXPECT_EQ(session.history().undoName(), "Change GIF Delays");
  session.gifTimelines().changeGIFDelays(timing, open.id());
  EXPECT_EQ(session.history().past().size(), 1);
}

TEST(GIFFrameCommandsTest, ChangeDelaysStopsPlayback) {
  AnimatedSession open(animatedLayer(animationOf(3)));
  EditorSession& session = open.session;
  session.gifTimelines().toggleGIFPlayback(open.id());
  ASSERT_TRUE(session.gifTimelines().gifTimeline(open.layer())->isPlaying);
  GIFFrameTiming timing = open.animation().timing;
  timing.uniformDelay = 0.3;
  // A change through this command clears the playing flag, unlike a timing edited straight into
  // the document, after which playback restarts with the flag still set.
  session.gifTimelines().changeGIFDelays(timing, open.id());
  EXPECT_FALSE(session.gifTimelines().gifTimeline(open.layer())->isPlaying);
}
