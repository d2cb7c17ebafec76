/*
 * Checks how the animated layers of a project are merged into one list of export frames. Each
 * visible animated layer becomes a track whose delays are rounded to ticks of a hundredth of a
 * second; the frame starts of the tracks are then joined on one clock. An expected frame holds its
 * start, the tick at which the tracks are sampled, and its length in ticks. Timelines that show
 * nothing and schedules with too many frames must end in a GIFExportError with the matching case.
 */
#include "model/gif/GIFExportSchedule.h"

#include "model/gif/GIFExportError.h"
#include "platform/CancellationError.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <array>
#include <functional>
#include <limits>

using namespace velmora;

namespace {

using Frame = GIFExportSchedule::Frame;

GIFAnimation animation(const std::vector<double>& durations) {
  std::vector<GIFTimelineFrame> frames;
  for (std::size_t i = 0; i < durations.size(); ++i)
    frames.push_back({int(i), PixelImage(), durations[i]});
  GIFAnimation a;
  a.source = std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(frames), 4, 3);
  return a;
}

// A fresh id for each record keeps layers with the same name apart, because animations are looked
// up by id.
ProjectLayerRecord layer(const QString& name) {
  ProjectLayerRecord record;
  record.id = QUuid::createUuid();
  record.name = name;
  return record;
}

/// A project whose layers each animate with the given frame durations.
struct AnimatedProject {
  ProjectSnapshot snapshot;
  // These references point into this object's own snapshot, so changes made through them are seen
  // by make(). A copy would keep referring to the snapshot of the object it came from, which is
  // why copying is deleted.
  QList<ProjectLayerRecord>& records = snapshot.manifest.layers;
  QHash<QUuid, GIFAnimation>& animations = snapshot.animations;

  explicit AnimatedProject(const std::vector<std::vector<double>>& tracks) {
    for (const auto& durations : tracks) {
      records.append(layer("animated"));
      animations.insert(records.back().id, animation(durations));
    }
  }
  AnimatedProject(const AnimatedProject&) = delete;
  GIFExportSchedule make() const { return GIFExportSchedule::make(snapshot); }
};

// Takes start, sample tick and length; the last field is 100 in each frame the tests expect.
std::vector<Frame> frames(std::initializer_list<std::array<int, 3>> list) {
  std::vector<Frame> result;
  for (const auto& f : list)
    result.push_back({f[0], f[1], f[2], 100});
  return result;
}

} // namespace

// A frame lasts at least two ticks. Starts at 10 and 11 with the end at 20 cannot give a one-tick
// frame, so the frame at 10 lasts two ticks and the next starts at 12. With the end at 13, a start
// at 12 would leave one tick, so a single frame runs from 10 to 13 and samples tick 11, where both
// tracks have moved on.
TEST(GIFExportScheduleTest, MergesTracksOnACommonClock) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> tracks;
    std::vector<Frame> expected;
  };
  // The longest track sets the end: single frames of 10 and 11 ticks give one frame of 11. In the
  // last row 655.36 s is cut to 65,535 ticks, while the other track ends at 65,537, leaving two
  // ticks for the second frame.
  const Case cases[] = {
      {"three of 0.1 s against two of 0.15 s",
       {{0.1, 0.1, 0.1}, {0.15, 0.15}},
       frames({{0, 0, 10}, {10, 10, 5}, {15, 15, 5}, {20, 20, 10}})},
      {"one tick apart far from the end: a two-tick frame",
       {{0.1, 0.1}, {0.11, 0.09}},
       frames({{0, 0, 10}, {10, 10, 2}, {12, 12, 8}})},
      {"one tick apart near the end: the later state shows at once",
       {{0.1, 0.02}, {0.11, 0.02}},
       frames({{0, 0, 10}, {10, 11, 3}})},
      {"a shorter track holds its last frame",
       {{0.1, 0.1, 0.1, 0.1}, {0.05, 0.05}},
       frames({{0, 0, 5}, {5, 5, 5}, {10, 10, 10}, {20, 20, 10}, {30, 30, 10}})},
      {"one track", {{0.2, 0.03}}, frames({{0, 0, 20}, {20, 20, 3}})},
      {"single frames set no boundary", {{0.1}, {0.11}}, frames({{0, 0, 11}})},
      {"the longest delay", {{655.35, 0.02}, {655.36}}, frames({{0, 0, 65535}, {65535, 65535, 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GIFExportSchedule schedule = AnimatedProject(c.tracks).make();
    EXPECT_EQ(schedule.tracks.size(), c.tracks.size());
    EXPECT_EQ(schedule.frames, c.expected);
  }
}

TEST(GIFExportScheduleTest, DelaysAreTicksInSeconds) {
  const GIFExportSchedule schedule = AnimatedProject({{0.1, 0.1, 0.1}, {0.15, 0.15}}).make();
  EXPECT_EQ(GIFExportSchedule::delays(schedule.frames),
            (std::vector<double>{0.1, 0.05, 0.05, 0.1}));
}

// The hidden layer's 0.3 s has no influence: with no tracks left, the schedule is one frame of 10
// ticks.
TEST(GIFExportScheduleTest, AProjectWithoutAnimationIsOneStillFrame) {
  AnimatedProject project({{0.1, 0.2}});
  project.records.front().isVisible = false;
  project.records.append(layer("still"));
  const GIFExportSchedule schedule = project.make();
  EXPECT_TRUE(schedule.tracks.empty());
  EXPECT_EQ(schedule.frames, frames({{0, 0, 10}}));
}

TEST(GIFExportScheduleTest, FrameDelaysAreClampedToGIFHundredths) {
  struct Case {
    double seconds;
    int ticks;
  };
  const Case cases[] = {
      {0.005, 2},
      {0, 2},
      {-1, 2},
      {std::numeric_limits<double>::quiet_NaN(), 10},
      {std::numeric_limits<double>::infinity(), 10},
      {1000, 65535},
      {0.125, 13},
      {0.0349, 3},
      {0.1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(GIFExportSchedule::ticksOfDelay(c.seconds), c.ticks);
  }
}

TEST(GIFExportScheduleTest, TracksUseTheDelayThatApplies) {
  AnimatedProject project({{0.1, 0.2, 0.3}});
  GIFAnimation& perFrame = project.animations[project.records.front().id];
  perFrame.timing.frameDelays = {{1, 0.5}};
  // The override makes frame 1 last 50 ticks, so frame 2 starts at 10 + 50 = 60 and the track ends
  // at 60 + 30 = 90.
  EXPECT_EQ(project.make().tracks.front().starts, (std::vector<int>{0, 10, 60}));
  EXPECT_EQ(project.make().tracks.front().end, 90);

  perFrame.timing.mode = GIFDelayMode::uniform;
  perFrame.timing.uniformDelay = 0.04;
  // make() works from the current snapshot, so the change of mode applies without rebuilding the
  // project.
  EXPECT_EQ(project.make().tracks.front().starts, (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(project.make().tracks.front().end, 12);
}

// The second layer is itself visible but sits in a hidden folder, which is enough to leave it out.
TEST(GIFExportScheduleTest, OnlyVisibleLeafLayersWithAnAnimationTakePart) {
  AnimatedProject project({{0.1}, {0.1}, {0.1}});
  ProjectLayerRecord folder = layer("folder");
  folder.isGroup = true;
  folder.isVisible = false;
  project.records[1].parentID = folder.id;
  // Prepending moves the animated layers from positions 0, 1 and 2 to 1, 2 and 3, so the two
  // expected below are at 1 and 3. The parent has to be set before this line, while position 1 is
  // still the second animated layer.
  project.records.prepend(folder);
  project.records.append(layer("still"));
  const QList<ProjectLayerRecord> animated = GIFExportSchedule::animatedLayers(project.snapshot);
  ASSERT_EQ(animated.size(), 2);
  EXPECT_EQ(animated[0].id, project.records[1].id);
  EXPECT_EQ(animated[1].id, project.records[3].id);
}

// The frames start at 0, 10 and 20 and the track ends at 30. A start belongs to the new frame, so
// tick 10 already shows frame 1, and ticks past the end hold the last frame.
TEST(GIFExportScheduleTest, ShownFrameIsTheLastStartedAtTheSample) {
  const GIFExportSchedule schedule = AnimatedProject({{0.1, 0.1, 0.1}}).make();
  const GIFExportSchedule::Track& track = schedule.tracks.front();
  EXPECT_EQ(track.shownFrame(0), 0);
  EXPECT_EQ(track.shownFrame(9), 0);
  EXPECT_EQ(track.shownFrame(10), 1);
  EXPECT_EQ(track.shownFrame(25, 1), 2);
  EXPECT_EQ(track.shownFrame(400, 2), 2);
}

// The first and last rows are animations that GIFAnimation::isValid accepts, as its own tests
// show, but an export needs at least one frame to show from each animated layer.
TEST(GIFExportScheduleTest, BrokenTimelinesAreInvalid) {
  struct Case {
    const char* name;
    std::function<void(AnimatedProject&)> damage;
  };
  const Case cases[] = {
      {"no source", [](AnimatedProject& p) { p.animations.begin()->source.reset(); }},
      {"an order that shows no file frame",
       [](AnimatedProject& p) {
         p.animations.begin()->frameOrder = std::vector<GIFFrameReference>{{0, 7}};
       }},
      {"every frame deleted",
       [](AnimatedProject& p) {
         p.animations.begin()->deletedFrameIndices = {0, 1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatedProject project({{0.1, 0.1}});
    c.damage(project);
    // A plain try block, because the test must look at which case the error carries, not just that
    // one was thrown.
    try {
      project.make();
      ADD_FAILURE() << "no error";
    } catch (const GIFExportError& error) {
      EXPECT_EQ(error.errorCase(), GIFExportError::Case::invalidTimeline);
    }
  }
}

// The limit of 4,096 applies to each track and again to the merged list. Starts every 4 ticks
// coincide with starts every 2, so 2,048 and 4,096 frames merge into 4,096. In the last row both
// tracks are within the limit, but the second starts a frame at tick 8,192, just where the first
// ends, and that adds the 4,097th.
TEST(GIFExportScheduleTest, FrameCountsAreLimited) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> tracks;
    bool fits;
  };
  std::vector<double> many(4096, 0.02);
  std::vector<double> tooMany(4097, 0.02);
  const Case cases[] = {
      {"4,096 frames in a track", {many}, true},
      {"4,097 frames in a track", {tooMany}, false},
      {"4,096 merged frames", {std::vector<double>(2048, 0.04), many}, true},
      {"a 4,097th merged frame", {many, {81.92, 0.02}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatedProject project(c.tracks);
    if (c.fits) {
      EXPECT_EQ(project.make().frames.size(), 4096u);
      continue;
    }
    try {
      project.make();
      ADD_FAILURE() << "no error";
    } catch (const GIFExportError& error) {
      EXPECT_EQ(error.errorCase(), GIFExportError::Case::tooLarge);
    }
  }
}

// The stop is requested before the call, so even a project of two frames must look at the token
// and throw instead of returning a schedule.
TEST(GIFExportScheduleTest, StopsWhenCancelled) {
  std::stop_source stop;
  stop.request_stop();
  AnimatedProject project({{0.1, 0.1}});
  EXPECT_THROW(GIFExportSchedule::make(project.snapshot, stop.get_token()), CancellationError);
}

TEST(GIFExportScheduleTest, TooLargeMessageQuotesTheLimits) {
  // The message groups its digits by the default locale, so the locale is fixed here for "4,096"
  // to read the same on any machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(GIFExportError::tooLarge().message(),
            "Animation export supports up to 4,096 frames, 200 megapixels across all exported "
            "frames, and 512 MiB of encoded data. Reduce the export size or frame count.");
  EXPECT_EQ(GIFExportError::invalidTimeline().message(),
            "The selected animation timeline is missing or invalid.");
  EXPECT_FALSE(GIFExportError::tooLarge() == GIFExportError::invalidTimeline());
}
