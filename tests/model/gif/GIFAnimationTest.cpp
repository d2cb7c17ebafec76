/*
 * Checks the stored state of an animated layer: its file frames, deletions, play order, delays,
 * frame geometry and edited frames. A frame reference pairs an index, the frame's identity in the
 * timeline, with a source index, the file frame it shows. Deletions and the optional order decide
 * which references play, the timeline turns them into frames, and the timing then replaces their
 * durations. Validity is a separate question from reading: several tests read animations that
 * isValid would refuse. The helpers at the top build small sources in memory, so no GIF is decoded
 * here.
 */
#include "model/gif/GIFAnimation.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "platform/JsonCoding.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

// Each call makes a new image object, even for the same colour; the equality test relies on that.
static PixelImage pixels(QColor color) {
  QImage image(2, 2, QImage::Format_RGBA8888_Premultiplied);
  image.fill(color);
  return PixelImage(image);
}

/// A source of `durations.size()` frames of 4 × 3 pixels, each with its own thumbnail.
static std::shared_ptr<const GIFSource> source(std::vector<double> durations) {
  std::vector<GIFTimelineFrame> frames;
  for (std::size_t i = 0; i < durations.size(); ++i)
    frames.push_back({static_cast<int>(i), pixels(Qt::blue), durations[i]});
  return std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(frames), 4, 3);
}

// Frames last 0.1 s each and nothing is deleted, reordered or edited, so a test changes only what
// it is about.
static GIFAnimation animation(int frameCount) {
  GIFAnimation a;
  a.source = source(std::vector<double>(frameCount, 0.1));
  return a;
}

static std::vector<int> indices(const std::vector<GIFTimelineFrame>& frames) {
  std::vector<int> result;
  for (const auto& frame : frames)
    result.push_back(frame.index);
  return result;
}

// Without an order, any deletions are valid. An order must not be empty and must list each kept
// file frame under its own index. Indices are unique and run from 0 to 8191, and a source index
// must name a frame in the file. An index below the file's frame count must show that same frame
// and must not be deleted; higher indices are duplicates and may show any file frame, even a
// deleted one.
TEST(GIFAnimationTest, Validity) {
  using Order = std::optional<std::vector<GIFFrameReference>>;
  // With three file frames and frame 1 deleted, {0, 0}, {5, 2} fails: frame 2 is kept, and its
  // duplicate 5 does not stand in for it. Order(std::in_place) is an order that exists but is
  // empty, unlike std::nullopt, which means file order.
  struct Case {
    const char* name;
    std::set<int> deleted;
    Order order;
    bool valid;
  } cases[] = {
      {"no order", {}, std::nullopt, true},
      {"no order, everything deleted", {0, 1, 2}, std::nullopt, true},
      {"empty order", {}, Order(std::in_place), false},
      {"file order", {}, Order({{0, 0}, {1, 1}, {2, 2}}), true},
      {"reordered", {}, Order({{2, 2}, {0, 0}, {1, 1}}), true},
      {"kept frame missing", {1}, Order({{0, 0}, {5, 2}}), false},
      {"duplicate of a deleted frame", {1}, Order({{0, 0}, {2, 2}, {3, 1}}), true},
      {"deleted frame as itself", {1}, Order({{0, 0}, {1, 1}, {2, 2}}), false},
      {"index 8191", {}, Order({{0, 0}, {1, 1}, {2, 2}, {8191, 0}}), true},
      {"index 8192", {}, Order({{0, 0}, {1, 1}, {2, 2}, {8192, 0}}), false},
      {"negative index", {}, Order({{0, 0}, {1, 1}, {2, 2}, {-1, 0}}), false},
      {"repeated index", {}, Order({{0, 0}, {1, 1}, {2, 2}, {3, 0}, {3, 1}}), false},
      {"repeated file frame", {}, Order({{0, 0}, {1, 1}, {2, 2}, {1, 1}}), false},
      {"negative source", {}, Order({{0, 0}, {1, 1}, {2, 2}, {3, -1}}), false},
      {"source past the file", {}, Order({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), false},
      {"file frame shows another", {}, Order({{0, 0}, {1, 2}, {2, 2}}), false},
      {"out-of-range deletions ignored", {-4, 7}, Order({{0, 0}, {1, 1}, {2, 2}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFAnimation a = animation(3);
    a.deletedFrameIndices = c.deleted;
    a.frameOrder = c.order;
    EXPECT_EQ(a.isValid(), c.valid);
  }
}

// Indices 0 to 4095 fill the order to 4,096 entries. The next one, 4096, is still a legal index
// below 8192, so it is the length that makes the order invalid.
TEST(GIFAnimationTest, OrderLengthLimit) {
  GIFAnimation a = animation(1);
  a.frameOrder.emplace();
  a.frameOrder->push_back({0, 0});
  for (int i = 1; i < 4096; ++i)
    a.frameOrder->push_back({i, 0});
  EXPECT_TRUE(a.isValid());
  a.frameOrder->push_back({4096, 0});
  EXPECT_FALSE(a.isValid());
}

// A null source acts as a file of zero frames. That is valid on its own, but no order can be: the
// reference {0, 0} already points past the end, and the timeline drops it.
TEST(GIFAnimationTest, MissingSourceHasNoFrames) {
  GIFAnimation a;
  EXPECT_EQ(a.fileFrameCount(), 0);
  EXPECT_TRUE(a.visibleFrames().empty());
  EXPECT_FALSE(a.sourceFrameIndex(0));
  EXPECT_TRUE(a.isValid());
  a.frameOrder = {{{0, 0}}};
  EXPECT_FALSE(a.isValid());
  EXPECT_TRUE(a.timelineFrames().empty());
}

// Without an order, an index maps to itself if it is in the file and not deleted. With an order,
// only the order is searched: index 2 gives nothing when the order lacks it, though file frame 2
// is kept.
TEST(GIFAnimationTest, SourceFrameIndex) {
  struct Case {
    const char* name;
    std::optional<std::vector<GIFFrameReference>> order;
    int frameIndex;
    std::optional<int> expected;
  } cases[] = {
      {"kept file frame", std::nullopt, 2, 2},
      {"deleted file frame", std::nullopt, 1, std::nullopt},
      {"negative", std::nullopt, -1, std::nullopt},
      {"frame count", std::nullopt, 3, std::nullopt},
      {"through the order", {{{0, 0}, {7, 2}}}, 7, 2},
      {"first reference wins", {{{7, 2}, {7, 0}}}, 7, 2},
      {"not in the order", {{{0, 0}, {7, 2}}}, 2, std::nullopt},
      {"order is not range-checked", {{{9, 40}}}, 9, 40},
  };
  // Frame 1 is deleted in each row. The result for {9, 40} shows that callers get the stored
  // source index as it is, and must check it against the frame count before using it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFAnimation a = animation(3);
    a.deletedFrameIndices = {1};
    a.frameOrder = c.order;
    EXPECT_EQ(a.sourceFrameIndex(c.frameIndex), c.expected);
  }
}

// With no order, the file frames play in sequence without the deleted ones.
TEST(GIFAnimationTest, FramesInPlayOrder) {
  GIFAnimation a;
  a.source = source({0.1, 0.2, 0.3});
  a.deletedFrameIndices = {1};
  EXPECT_EQ(a.visibleFrames(), (std::vector<GIFFrameReference>{{0, 0}, {2, 2}}));
  EXPECT_EQ(indices(a.timelineFrames()), (std::vector<int>{0, 2}));

  // An explicit order is taken as stored; references outside the file are
  // skipped by the timeline, and a duplicate carries its source's frame.
  a.frameOrder = {{{2, 2}, {9, 7}, {0, 0}, {3, 1}}};
  // {9, 7} is still listed here although the file has three frames; only timelineFrames leaves it
  // out.
  EXPECT_EQ(a.visibleFrames(), *a.frameOrder);
  const auto frames = a.timelineFrames();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(indices(frames), (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(frames[0].duration, 0.3);
  // Frame 3 shows deleted file frame 1, so it takes that frame's 0.2 s and its thumbnail while
  // keeping its own index 3.
  EXPECT_EQ(frames[2].duration, 0.2);
  EXPECT_EQ(frames[2].thumbnail, a.source->frames()[1].thumbnail);
}

// Overrides belong to the timeline index, not to the source. Frames 1 and 3 both show file frame
// 1, yet get 0.01 s and 2 s. The override for 40 matches no frame and has no effect.
TEST(GIFAnimationTest, EffectiveDelays) {
  GIFAnimation a;
  a.source = source({0.1, 0.2, 0.3});
  a.frameOrder = {{{0, 0}, {1, 1}, {2, 2}, {3, 1}}};
  a.timing.uniformDelay = 0.5;
  a.timing.frameDelays = {{1, 0.01}, {3, 2.0}, {40, 9.0}};

  auto durations = [&] {
    std::vector<double> result;
    for (const auto& frame : a.effectiveDelays())
      result.push_back(frame.duration);
    return result;
  };
  // Per-frame: overrides by frame index, unclamped, else the file's own.
  EXPECT_EQ(durations(), (std::vector<double>{0.1, 0.01, 0.3, 2.0}));
  // The overrides stay stored but are passed over in this mode: each frame gets 0.5 s, and indices
  // and order do not change.
  a.timing.mode = GIFDelayMode::uniform;
  EXPECT_EQ(durations(), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(indices(a.effectiveDelays()), (std::vector<int>{0, 1, 2, 3}));
}

// Delays run from 0.02 to 655.35 s, both ends included; 655.35 s is 65,535 hundredths, the most a
// GIF's 16-bit delay field can hold. The uniform delay is checked even in per-frame mode, where it
// is not used. Timing does not know the file, so an override for frame 5 needs no such frame to
// exist.
TEST(GIFAnimationTest, TimingValidity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    GIFDelayMode mode;
    double uniform;
    std::map<int, double> overrides;
    bool valid;
  } cases[] = {
      {"defaults", GIFDelayMode::perFrame, 0.1, {}, true},
      {"uniform below the floor in per-frame mode", GIFDelayMode::perFrame, 0.01, {}, false},
      {"lowest delay", GIFDelayMode::uniform, 0.02, {}, true},
      {"highest delay", GIFDelayMode::uniform, 655.35, {}, true},
      {"past the highest delay", GIFDelayMode::uniform, 655.36, {}, false},
      {"nan uniform", GIFDelayMode::uniform, nan, {}, false},
      {"override in range", GIFDelayMode::uniform, 0.1, {{5, 655.35}}, true},
      {"override too short", GIFDelayMode::perFrame, 0.1, {{0, 0.019}}, false},
      {"infinite override", GIFDelayMode::perFrame, 0.1, {{0, inf}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFFrameTiming timing{c.mode, c.uniform, c.overrides};
    EXPECT_EQ(timing.isValid(), c.valid);
  }

  // Overrides have a count limit of their own: 4,096 entries pass and one more fails, though each
  // delay is in range.
  GIFFrameTiming many;
  for (int i = 0; i < 4096; ++i)
    many.frameDelays[i] = 0.1;
  EXPECT_TRUE(many.isValid());
  many.frameDelays[4096] = 0.1;
  EXPECT_FALSE(many.isValid());
}

// The most frequent duration wins, not the average: 0.3, 0.2, 0.2, 0.5 averages 0.325 but gives
// 0.2. When 0.1 and 0.05 occur once each, the result is (0.1 + 0.05) / 2 = 0.075. An empty list
// falls back to 0.1.
TEST(GIFAnimationTest, DefaultUniformDelay) {
  struct Case {
    const char* name;
    std::vector<double> durations;
    double expected;
  } cases[] = {
      {"no frames", {}, 0.1},
      {"one most common", {0.1, 0.1, 0.05}, 0.1},
      {"tie takes the mean", {0.1, 0.05}, 0.075},
      {"single frame", {0.7}, 0.7},
      {"most common later", {0.3, 0.2, 0.2, 0.5}, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GIFTimelineFrame> frames;
    for (double d : c.durations)
      frames.push_back({0, {}, d});
    EXPECT_DOUBLE_EQ(GIFFrameTiming::defaultUniformDelay(frames), c.expected);
  }
}

// Reading a title back needs an exact match, including case, and the enumerator's own name is not
// accepted. An unknown title gives an empty result instead of a default.
TEST(GIFAnimationTest, DelayModeTitles) {
  EXPECT_EQ(gifDelayModeTitle(GIFDelayMode::perFrame), "Frame delay");
  EXPECT_EQ(gifDelayModeTitle(GIFDelayMode::uniform), "Same for all");
  EXPECT_EQ(gifDelayModeFromTitle("Same for all"), GIFDelayMode::uniform);
  EXPECT_EQ(gifDelayModeFromTitle("Frame delay"), GIFDelayMode::perFrame);
  EXPECT_FALSE(gifDelayModeFromTitle("uniform"));
  EXPECT_FALSE(gifDelayModeFromTitle("same for all"));
}

// The defaults form the identity transform, so a call spells out only the coefficients it tests.
static GIFFrameGeometry geometry(int w, int h, double a = 1, double b = 0, double c = 0,
                                 double d = 1, double tx = 0, double ty = 0) {
  return {w, h, a, b, c, d, tx, ty, LayerSampling::high};
}

// The size limits match those of an export raster, and 20,000 × 10,000 sits exactly on the pixel
// limit. Coefficients and offsets must be finite and within ±1,000,000. The transform must also be
// invertible: swapped axes give a determinant of 0 × 0 − 1 × 1 = −1 and pass, while 1e-8 on both
// axes gives 1e-16, too close to zero.
TEST(GIFAnimationTest, GeometryValidity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    GIFFrameGeometry g;
    bool valid;
  } cases[] = {
      {"identity", geometry(4, 3), true},
      {"largest side", geometry(30000, 1), true},
      {"side too large", geometry(30001, 1), false},
      {"zero side", geometry(0, 10), false},
      {"most pixels", geometry(20000, 10000), true},
      {"too many pixels", geometry(30000, 6667), false},
      {"swapped axes", geometry(4, 3, 0, 1, 1, 0), true},
      {"zero scale", geometry(4, 3, 0, 0, 0, 1), false},
      {"nearly singular", geometry(4, 3, 1e-8, 0, 0, 1e-8), false},
      {"coefficient at limit", geometry(4, 3, 1, 0, 0, 1, 1'000'000, -1'000'000), true},
      {"coefficient past limit", geometry(4, 3, 1'000'001, 0, 0, 1), false},
      {"nan offset", geometry(4, 3, 1, 0, 0, 1, nan, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.g.isValid(), c.valid);
  }
}

// The key names and the sampling title are the stored format, so changing either would break
// reading of saved data.
TEST(GIFAnimationTest, GeometryStoredForm) {
  GIFFrameGeometry g = geometry(640, 480, 0.5, 0.25, -0.25, 0.5, 0.1, -0.2);
  g.sampling = LayerSampling::nearest;
  const QJsonObject json = g.toJson();
  EXPECT_EQ(json.keys(),
            (QStringList{"a", "b", "c", "d", "height", "sampling", "tx", "ty", "width"}));
  EXPECT_EQ(json["sampling"].toString(), "Nearest");
  // Going through JSON text, not just the object, also checks that fractions such as 0.1 come back
  // exactly, as the == below requires.
  const auto roundTrip = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
  EXPECT_EQ(GIFFrameGeometry::fromJson(roundTrip), g);

  // Sampling is the one key tested here that may be absent, and it then reads as high. If present,
  // it must be a known title; the broken rows below throw for anything else.
  QJsonObject withoutSampling = json;
  withoutSampling.remove("sampling");
  EXPECT_EQ(GIFFrameGeometry::fromJson(withoutSampling).sampling, LayerSampling::high);

  struct Case {
    const char* name;
    const char* key;
    QJsonValue value;
  } broken[] = {
      {"missing width", "width", QJsonValue::Undefined},
      {"fractional height", "height", 2.5},
      {"string coefficient", "a", "1"},
      {"missing ty", "ty", QJsonValue::Undefined},
      {"unknown sampling", "sampling", "Bicubic"},
      {"sampling not a string", "sampling", 1},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    QJsonObject bad = json;
    // An undefined value in the table means the key is taken out. Each row starts from a fresh
    // copy of the good object, so it has a single fault.
    if (c.value.isUndefined())
      bad.remove(c.key);
    else
      bad[c.key] = c.value;
    EXPECT_THROW(GIFFrameGeometry::fromJson(bad), DecodingError);
  }
}

// JSON numbers are doubles, so the reader must refuse those that are not whole or do not fit an
// int, such as 1.5 and 1e12. Strings and booleans are not converted to numbers.
TEST(GIFAnimationTest, FrameReferenceStoredForm) {
  const GIFFrameReference reference{4096, 2};
  EXPECT_EQ(reference.toJson(), (QJsonObject{{"index", 4096}, {"sourceIndex", 2}}));
  EXPECT_EQ(GIFFrameReference::fromJson(reference.toJson()), reference);
  struct Case {
    const char* name;
    QJsonObject json;
  } broken[] = {
      {"missing source", {{"index", 1}}},
      {"fraction", {{"index", 1.5}, {"sourceIndex", 0}}},
      {"beyond int", {{"index", 1e12}, {"sourceIndex", 0}}},
      {"string", {{"index", "1"}, {"sourceIndex", 0}}},
      {"boolean", {{"index", 1}, {"sourceIndex", true}}},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(GIFFrameReference::fromJson(c.json), DecodingError);
  }
}

// Images are compared by object, not by pixel content, so an edit that paints identical pixels
// still counts as a change. Each step starts again from b = a, which keeps the differences apart.
TEST(GIFAnimationTest, EqualityComparesEditedFramesByImage) {
  GIFAnimation a = animation(2);
  const PixelImage red = pixels(Qt::red);
  a.framePixels[1] = ImportedImage{red, red, "Frame", nullptr, std::nullopt};
  GIFAnimation b = a;
  EXPECT_EQ(a, b);

  // Same pixels, different image object.
  b.framePixels[1].image = pixels(Qt::red);
  EXPECT_NE(a, b);

  // Only the 8-bit image of an edited frame counts.
  b = a;
  b.framePixels[1].name = "Other";
  b.framePixels[1].thumbnail = pixels(Qt::green);
  EXPECT_EQ(a, b);

  // Sources compare by identity.
  b = a;
  // The new source has the same bytes, size and durations as the one in a, so only the pointer
  // differs.
  b.source = source({0.1, 0.1});
  EXPECT_NE(a, b);
}

// The expected value is computed from the pixel budget at run time, since that budget follows the
// machine's memory. A budget of 200,000,000 pixels gives 800,000,000 bytes.
TEST(GIFAnimationTest, SourceByteBudget) {
  EXPECT_EQ(gifSourceByteBudget(), 4 * documentPixelBudget());
}
