/*
 * Checks how the session works out the timeline state of an animated layer and which pixels that
 * state puts on show. Every test starts from an Animated session; changes to the animation go
 * through document edits, while frame selection goes through the timeline controller and is stored
 * there by layer ID. The two can therefore drift apart, and a stored state counts only as long as
 * it still fits the layer's animation. When it does not fit, or nothing was stored, the controller
 * derives a state from the animation itself. The later tests cover the frame list for playback and
 * for the strip, and the conditions that block frame editing.
 */
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Each call makes separate images, so two assets of the same colour can still be told apart by
// comparing their images. The thumbnail is the 4 × 4 image scaled to 2 × 2.
ImportedImage pixels(QColor color) {
  QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
  image.fill(color);
  return {PixelImage(image), PixelImage(image.scaled(2, 2)), "Frame", nullptr, std::nullopt};
}

// The bytes hold nothing but the GIF signature, so no frame can be decoded from them; tests that
// need a decoded frame put one into the stored state by hand. Delays grow with the index: frame 0
// lasts 0.1 s and frame 2 lasts 0.3 s, which lets a test tell from a duration which source frame
// it came from.
std::shared_ptr<const GIFSource> gifSource(int frameCount) {
  std::vector<GIFTimelineFrame> frames;
  for (int i = 0; i < frameCount; ++i)
    frames.push_back({i, pixels(Qt::gray).thumbnail, 0.1 * (i + 1)});
  return std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(frames), 4, 4);
}

/// A session whose active layer is animated with a four-frame GIF.
struct Animated {
  EditorSession session;
  QUuid layerID;

  explicit Animated(int frameCount = 4) {
    ImageLayer layer = makePixelLayer(pixels(Qt::red), 0, 0);
    layer.gifAnimation = GIFAnimation{};
    layer.gifAnimation->source = gifSource(frameCount);
    layerID = layer.id;
    session.setDocument(velmora::testing::documentOf({layer}, 4, 4));
    session.layerSelection().setActiveLayerID(layerID);
  }

  // Looks the layer up in the current document on every call, so a call after an edit reads the
  // edited layer. It dereferences without a check: the session must have a document that still
  // holds layerID.
  const ImageLayer& layer() const { return *session.document()->layer(layerID); }

  // Runs the change as a document edit and bypasses the timeline controller, which is how a stored
  // state can become stale. The layer must still have an animation, since the optional is
  // dereferenced unchecked.
  void changeAnimation(const std::function<void(GIFAnimation&)>& change) {
    session.editDocument("Frames", [&](CanvasDocument& d) {
      change(*d.layers.edit(d.indexOfLayer(layerID)).gifAnimation);
    });
  }
};

} // namespace

// With nothing stored, the state is computed from the layer on request, and reading it leaves the
// controller's map empty.
TEST(GIFTimelinesTest, DerivedStateFollowsTheLayer) {
  Animated a;
  a.changeAnimation([](GIFAnimation& g) { g.selectedFrameIndex = 2; });
  const auto state = a.session.gifTimelines().gifTimeline(a.layer());
  ASSERT_TRUE(state);
  // The state refers to the source weakly, so it has to be locked before comparing.
  EXPECT_EQ(state->source.lock(), a.layer().gifAnimation->source);
  EXPECT_EQ(state->selectedFrameIndex, 2);
  // Without a frame order, frame numbers and source frame numbers coincide, so both are 2 here.
  EXPECT_EQ(state->sourceFrameIndex, 2);
  EXPECT_EQ(state->displayedAsset->image, a.layer().asset->image);
  EXPECT_FALSE(state->isPlaying);
  EXPECT_TRUE(a.session.gifTimelines().gifTimelinesByLayerID().isEmpty()) << "derived, not stored";
  EXPECT_EQ(a.session.gifTimelines().selectedFrameIndex(a.layerID), 2);

  // This layer is not added to the document. Lookups that take the layer itself still answer for
  // it, while the lookup by ID has nothing to find.
  ImageLayer still = makePixelLayer(pixels(Qt::blue), 0, 0);
  EXPECT_FALSE(a.session.gifTimelines().gifTimeline(still));
  EXPECT_EQ(a.session.gifTimelines().displayedImage(still)->image, still.asset->image);
  EXPECT_FALSE(a.session.gifTimelines().selectedFrameIndex(still.id)) << "not in the document";
}

TEST(GIFTimelinesTest, SelectingAFrameStoresTheState) {
  Animated a;
  SignalCounter timelines(&a.session.gifTimelines(),
                          &GIFTimelineController::gifTimelinesByLayerIDChanged);
  a.changeAnimation([](GIFAnimation& g) {
    // Each pair is a frame number followed by the source frame it shows. Frame 4 stands second and
    // repeats source frame 1, so number, position and source index all differ for it.
    g.frameOrder = {{{0, 0}, {4, 1}, {1, 1}, {2, 2}, {3, 3}}};
  });
  // Taking the count also resets it, so signals caused by the edit are not charged to the
  // selection below.
  timelines.take();

  a.session.gifTimelines().selectTimelineFrame(4, a.layer());
  EXPECT_EQ(timelines.take(), 1);
  ASSERT_TRUE(a.session.gifTimelines().gifTimelinesByLayerID().contains(a.layerID));
  const GIFLayerTimelineState& stored = a.session.gifTimelines().gifTimelinesByLayerID()[a.layerID];
  EXPECT_EQ(stored.selectedFrameIndex, 4);
  // Frame 4 is resolved through the order to source frame 1; the number 4 would lie outside the
  // four source frames 0 to 3.
  EXPECT_EQ(stored.sourceFrameIndex, 1);
  EXPECT_EQ(a.session.gifTimelines().selectedFrameIndex(a.layerID), 4);

  // Frames the animation does not show change nothing.
  for (int frame : {9, -1}) {
    // 9 and -1 appear in no pair of the order. Such a request is dropped without a signal, and
    // frame 4 stays selected.
    a.session.gifTimelines().selectTimelineFrame(frame, a.layer());
    EXPECT_EQ(timelines.take(), 0);
    EXPECT_EQ(a.session.gifTimelines().selectedFrameIndex(a.layerID), 4);
  }
}

// Nothing is stored beforehand, so the empty map shows that a refused selection leaves no entry
// behind, not even one for the default frame.
TEST(GIFTimelinesTest, DeletedFrameCannotBeSelected) {
  Animated a;
  a.changeAnimation([](GIFAnimation& g) { g.deletedFrameIndices = {1}; });
  a.session.gifTimelines().selectTimelineFrame(1, a.layer());
  EXPECT_TRUE(a.session.gifTimelines().gifTimelinesByLayerID().isEmpty());
  // The source has frames 0 to 3, so 4 is the first number past the end.
  a.session.gifTimelines().selectTimelineFrame(4, a.layer());
  EXPECT_TRUE(a.session.gifTimelines().gifTimelinesByLayerID().isEmpty());
}

// Each case stores a selection of frame 3 and then changes one part of the animation so that the
// stored state no longer fits. The controller must then answer with a derived state instead of the
// stored one.
TEST(GIFTimelinesTest, StaleStoredStateIsIgnored) {
  struct Case {
    const char* name;
    std::function<void(GIFAnimation&)> change;
  } cases[] = {
      {"frame no longer in the order",
       [](GIFAnimation& g) {
         g.frameOrder = {{{0, 0}, {1, 1}, {2, 2}}};
       }},
      {"frame deleted", [](GIFAnimation& g) { g.deletedFrameIndices = {3}; }},
      {"source replaced", [](GIFAnimation& g) { g.source = gifSource(4); }},
      {"geometry changed",
       [](GIFAnimation& g) {
         // The source and the frame numbers stay as they were, so geometry alone is enough to
         // discard the stored state.
         g.geometry = GIFFrameGeometry{8, 8, 1, 0, 0, 1, 0, 0, LayerSampling::high};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Animated a;
    a.session.gifTimelines().selectTimelineFrame(3, a.layer());
    // Proves that the selection took hold; without this, the later check for frame 0 would also
    // pass if nothing had been stored.
    ASSERT_EQ(a.session.gifTimelines().selectedFrameIndex(a.layerID), 3);
    a.changeAnimation(c.change);
    const auto state = a.session.gifTimelines().gifTimeline(a.layer());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->selectedFrameIndex, 0) << "the animation's own selected frame";
    EXPECT_EQ(state->displayedAsset->image, a.layer().asset->image);
    EXPECT_FALSE(state->isPlaying);
  }
}

// Walks down the order of preference: edited pixels of the selected frame, then the decoded frame
// in the stored state, then the layer's own asset.
TEST(GIFTimelinesTest, DisplayedImagePrefersEditedPixels) {
  Animated a;
  const ImportedImage decoded = pixels(Qt::green);
  const ImportedImage edited = pixels(Qt::yellow);
  a.session.gifTimelines().selectTimelineFrame(2, a.layer());
  // Works on a copy of the map, which is set back as a whole. The copy keeps the selection of
  // frame 2 and is used again further down.
  QHash<QUuid, GIFLayerTimelineState> timelines = a.session.gifTimelines().gifTimelinesByLayerID();
  timelines[a.layerID].displayedAsset = decoded;
  a.session.gifTimelines().setGifTimelinesByLayerID(timelines);
  EXPECT_EQ(a.session.gifTimelines().displayedImage(a.layer())->image, decoded.image);

  // Edited pixels are keyed by frame number, and 2 is the selected frame. The stored state still
  // holds the green decoded frame, yet yellow wins.
  a.changeAnimation([&](GIFAnimation& g) { g.framePixels[2] = edited; });
  EXPECT_EQ(a.session.gifTimelines().displayedImage(a.layer())->image, edited.image);

  // Without a decoded frame the layer's own pixels show.
  timelines[a.layerID].displayedAsset.reset();
  a.session.gifTimelines().setGifTimelinesByLayerID(timelines);
  // The edit has to go as well, or its yellow pixels would still come before the layer's red ones.
  a.changeAnimation([&](GIFAnimation& g) { g.framePixels.clear(); });
  EXPECT_EQ(a.session.gifTimelines().displayedImage(a.layer())->image, a.layer().asset->image);
}

TEST(GIFTimelinesTest, MaskAloneImageCarriesTheDisplayedFrame) {
  Animated a;
  const ImportedImage decoded = pixels(Qt::green);
  a.session.editDocument("Add Mask", [&](CanvasDocument& d) {
    d.layers.edit(0).mask = LayerMask{pixels(Qt::white), true, std::nullopt, true};
  });
  a.session.gifTimelines().selectTimelineFrame(1, a.layer());
  QHash<QUuid, GIFLayerTimelineState> timelines = a.session.gifTimelines().gifTimelinesByLayerID();
  timelines[a.layerID].displayedAsset = decoded;
  a.session.gifTimelines().setGifTimelinesByLayerID(timelines);
  a.session.layerSelection().setMaskSelected(true);
  a.session.layerSelection().setViewsMaskAlone(true);

  // The result is a layer value with the displayed frame as its asset and the mask unchanged. The
  // decoded frame is green and the layer's own pixels are red, so the check below can tell them
  // apart.
  const std::optional<ImageLayer> shown = a.session.pixelCommit().maskAloneImage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->asset->image, decoded.image);
  EXPECT_EQ(shown->mask, a.layer().mask);
}

TEST(GIFTimelinesTest, ActiveFramesShowDelaysAndEditedThumbnails) {
  Animated a(3);
  const ImportedImage edited = pixels(Qt::yellow);
  a.changeAnimation([&](GIFAnimation& g) {
    // The source has frames 0 to 2; frame 3 is an extra one that shows source frame 0 a second
    // time. The list must follow this order and not the frame numbers.
    g.frameOrder = {{{2, 2}, {0, 0}, {3, 0}, {1, 1}}};
    g.timing.frameDelays = {{3, 0.5}};
    g.framePixels[3] = edited;
  });
  const std::vector<GIFTimelineFrame> frames = a.session.gifTimelines().activeGIFFrames();
  ASSERT_EQ(frames.size(), 4u);
  const std::vector<int> indices{frames[0].index, frames[1].index, frames[2].index,
                                 frames[3].index};
  EXPECT_EQ(indices, (std::vector<int>{2, 0, 3, 1}));
  // Position 0 holds frame 2, which has no delay of its own and so takes the source's 0.1 × 3.
  EXPECT_DOUBLE_EQ(frames[0].duration, 0.3);
  // Position 2 holds frame 3, whose own delay of 0.5 replaces the 0.1 of source frame 0.
  EXPECT_DOUBLE_EQ(frames[2].duration, 0.5);
  EXPECT_EQ(frames[2].thumbnail, edited.thumbnail);
  // Frames 0 and 3 share source frame 0, but the edit belongs to frame 3, so frame 0 keeps the
  // source thumbnail.
  EXPECT_EQ(frames[1].thumbnail, a.layer().gifAnimation->source->frames()[0].thumbnail);
  EXPECT_EQ(a.session.gifTimelines().activeAnimatedLayerID(), a.layerID);
}

// The strip shows the stored thumbnails while nothing turns the layer, turned
// ones once the canvas turns, the same objects on every call until something
// changes again; what plays keeps the stored thumbnails.
TEST(GIFTimelinesTest, StripThumbnailsTurnWithTheCanvasAndStayTheSameObjects) {
  Animated a(3);
  GIFTimelineController& timelines = a.session.gifTimelines();
  const auto thumbnails = [](const std::vector<GIFTimelineFrame>& frames) {
    std::vector<PixelImage> shown;
    for (const GIFTimelineFrame& frame : frames)
      shown.push_back(frame.thumbnail);
    return shown;
  };
  const std::vector<PixelImage> stored = thumbnails(timelines.activeGIFFrames());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(thumbnails(timelines.activeGIFStripFrames()), stored);

  a.session.transform().rotateCanvas90(true);
  const std::vector<PixelImage> turned = thumbnails(timelines.activeGIFStripFrames());
  ASSERT_EQ(turned.size(), 3u);
  // The thumbnails are square and of one colour, so a quarter turn leaves their content the same.
  // The difference seen here is one of identity, not of pixels.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NE(turned[i], stored[i]) << i;
  EXPECT_EQ(thumbnails(timelines.activeGIFStripFrames()), turned) << "made once";
  EXPECT_EQ(thumbnails(timelines.activeGIFFrames()), stored) << "what plays is not turned twice";

  a.session.transform().rotateCanvas90(false);
  EXPECT_EQ(thumbnails(timelines.activeGIFStripFrames()), stored) << "turned back";
}

TEST(GIFTimelinesTest, AnimationWithoutFramesIsNotActiveAnimation) {
  // The animation and its source exist; just the frame list is empty, and that is enough for the
  // layer not to count as animated.
  Animated a(0);
  EXPECT_FALSE(a.session.gifTimelines().activeAnimatedLayerID());
  EXPECT_TRUE(a.session.gifTimelines().activeGIFFrames().empty());
}

TEST(GIFTimelinesTest, FrameEditingGate) {
  Animated a;
  EXPECT_TRUE(a.session.gifTimelines().canEditGIFFrames());
  a.session.busyState().setLoadingGIFFrame(true);
  EXPECT_FALSE(a.session.gifTimelines().canEditGIFFrames());
  // Each blocker is lifted before the next is set, so every refusal has a single cause.
  a.session.busyState().setLoadingGIFFrame(false);
  a.session.transform().setTransformEdit(TransformEdit{.layerID = a.layerID});
  EXPECT_FALSE(a.session.gifTimelines().canEditGIFFrames());
  a.session.transform().setTransformEdit(std::nullopt);
  a.session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  EXPECT_FALSE(a.session.gifTimelines().canEditGIFFrames());
}
