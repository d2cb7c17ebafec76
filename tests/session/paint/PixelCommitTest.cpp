/*
 * Checks how a painted raster becomes part of a layer: what a commit keeps, what it replaces and
 * when it is refused. An edit first captures the layer with editablePixels, which for an animated
 * layer carries the pixels of the frame on show. commitLayerPixels turns a raster and a placement
 * into a new layer value, and throws when the document would pass its pixel budget. storePixelEdit
 * takes the captured layer, drops the edit if that layer has since moved or gone, and otherwise
 * records one undo step. The frame on show is session state, so tests choose it through the
 * session and not in the document.
 */
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "session/GIFFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// An animated layer over eight 4 × 3 frames, placed at (10, 20) at 8 × 6.
ImageLayer animatedLayer() {
  GIFAnimation animation;
  // Source frames and asset agree at 4 × 3 pixels while the layer is placed at twice that size, so
  // frame pixels and document units give different numbers.
  animation.source = gifSourceOf(8, 4, 3);
  ImageLayer layer = pixelLayer("Animated", eightBitAsset(4, 3));
  layer.transform.origin = {10, 20};
  layer.transform.size = {8, 6};
  layer.gifAnimation = animation;
  return layer;
}

/// A session showing `layers`, the last one active.
struct Session {
  EditorSession session;
  explicit Session(LayerList layers) {
    // The document goes in first so that the active id names a layer it already holds. `layers`
    // must not be empty, because back() is read.
    session.setDocument(documentOf(layers));
    session.layerSelection().setActiveLayerID(layers.back().id);
  }
  const ImageLayer& layer(qsizetype i) const { return session.document()->layers[i]; }
};

/// A raster whose left half is red and right half blue.
ImportedImage halvesRaster(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::red);
  // Integer division gives the extra column of an odd width to blue. At width 10, columns 0–4 stay
  // red and 5–9 turn blue.
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x)
      image.setPixelColor(x, y, Qt::blue);
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.name = "Raster";
  return asset;
}

/// 1-bit images stand in for large layers: the budget reads only sizes.
ImageLayer sizedLayer(int w, int h) {
  ImageLayer layer = makeBlankLayer("Large", w, h);
  // At one bit a pixel the 49,999,994 × 4 layer used below takes about 25 MB, where four bytes a
  // pixel would take about 800 MB.
  layer.asset = ImportedImage{PixelImage(QImage(w, h, QImage::Format_Mono)), PixelImage(), "Large",
                              nullptr, std::nullopt};
  return layer;
}

} // namespace

TEST(PixelCommitTest, CommitIntoALayerWithoutAnimationBuildsAPixelLayer) {
  ImageLayer folder = folderLayer("Folder");
  ImageLayer text = childOf(pixelLayer("Title", eightBitAsset(4, 4)), folder);
  text.text = LayerText{{}, text.asset->image};
  // These settings are compared after the commit, so a commit that built a fresh layer instead of
  // changing the given one would be noticed.
  text.opacity = 0.5;
  text.isVisible = false;
  text.blendMode = LayerBlendMode::multiply;
  // No layer has this id; it only has to come through the commit unaltered.
  text.maskSourceID = QUuid::createUuid();
  text.effects = LayerEffects();
  ImageLayer shape = pixelLayer("Shape", eightBitAsset(4, 4));
  shape.shape = LayerShape{{}, shape.asset->image};
  Session open({folder, text, shape});
  EditorSession& session = open.session;

  // Without an animation there is no frame to swap in, so the capture equals the layer itself.
  EXPECT_EQ(session.pixelCommit().editablePixels(open.layer(1)), open.layer(1));
  // The raster is 6 × 5 and deep, unlike the 4 × 4 pixels of the text and shape layers, so size
  // and depth must both come from the raster.
  const ImportedImage raster = deepAsset(6, 5, QImage::Format_RGBA64_Premultiplied);
  LayerTransform placement;
  placement.origin = {3, 4};
  placement.size = {6, 5};
  LayerMask mask;
  mask.asset = eightBitAsset(6, 5, Qt::white);
  struct Case {
    const char* name;
    ImageLayer layer;
  } cases[] = {{"text", open.layer(1)}, {"shape", open.layer(2)}, {"folder", open.layer(0)}};
  // Each case holds its own copy of a layer, so no commit builds on the result of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageLayer result =
        session.pixelCommit().commitLayerPixels(c.layer, raster, placement, mask);
    EXPECT_EQ(result.id, c.layer.id);
    EXPECT_EQ(result.name, c.layer.name);
    EXPECT_EQ(result.isVisible, c.layer.isVisible);
    EXPECT_EQ(result.parentID, c.layer.parentID);
    EXPECT_EQ(result.opacity, c.layer.opacity);
    EXPECT_EQ(result.blendMode, c.layer.blendMode);
    EXPECT_EQ(result.maskSourceID, c.layer.maskSourceID);
    EXPECT_EQ(result.effects, c.layer.effects);
    ASSERT_TRUE(result.asset);
    EXPECT_EQ(result.asset->image, raster.image);
    // A pixel layer keeps the raster's deep image. A commit into an animation frame, tested below,
    // drops it.
    EXPECT_EQ(result.asset->deep, raster.deep);
    EXPECT_EQ(result.transform, placement);
    EXPECT_EQ(result.mask, mask);
    // Text, shape or folder data left behind would describe content that the raster has replaced.
    EXPECT_FALSE(result.isGroup || result.text || result.shape || result.adjustment ||
                 result.gifAnimation);
    EXPECT_EQ(result.kind(), LayerKind::pixel);
  }
}

TEST(PixelCommitTest, AnimatedLayersAreEditedThroughTheShownFrame) {
  ImageLayer layer = animatedLayer();
  const ImportedImage edited = eightBitAsset(4, 3, Qt::green);
  // Frame 7 has an image separate from the layer's asset, so the view below shows which of the two
  // was used.
  layer.gifAnimation->framePixels[7] = edited;
  Session open({layer});
  EditorSession& session = open.session;
  // This changes the session and leaves the document alone, as the comparison with `layer` below
  // confirms. The captured view reports frame 7 while the stored selectedFrameIndex stays as it
  // was.
  session.gifTimelines().selectTimelineFrame(7, open.layer(0));

  const ImageLayer view = session.pixelCommit().editablePixels(open.layer(0));
  EXPECT_EQ(view.asset->image, edited.image);
  EXPECT_EQ(view.gifAnimation->selectedFrameIndex, 7);
  EXPECT_EQ(view.transform, layer.transform);
  EXPECT_EQ(open.layer(0), layer);

  // A raster of the frame size at the layer's placement is stored as it is,
  // without its deep image; the layer's own pixels stay.
  const ImportedImage raster = deepAsset(4, 3, QImage::Format_RGBA64_Premultiplied, Qt::blue);
  const ImageLayer committed =
      session.pixelCommit().commitLayerPixels(open.layer(0), raster, layer.transform, std::nullopt);
  const ImportedImage& frame = committed.gifAnimation->framePixels.at(7);
  EXPECT_EQ(frame.image, raster.image);
  EXPECT_EQ(frame.name, raster.name);
  EXPECT_FALSE(frame.deep);
  EXPECT_EQ(committed.asset->image, layer.asset->image);
  // The commit goes to frame 7 without writing that choice into the layer.
  EXPECT_EQ(committed.gifAnimation->selectedFrameIndex, layer.gifAnimation->selectedFrameIndex);
  EXPECT_EQ(committed.transform, layer.transform);
}

TEST(PixelCommitTest, RastersOfAnotherSizeOrPlacementAreRedrawnIntoTheFrame) {
  ImageLayer layer = animatedLayer();
  GIFFrameGeometry geometry;
  // The geometry makes frames 100 × 80 pixels in place of the source's 4 × 3. The layer is 8 units
  // wide, so one unit is 12.5 frame pixels.
  geometry.width = 100;
  geometry.height = 80;
  geometry.sampling = LayerSampling::nearest;
  layer.gifAnimation->geometry = geometry;
  Session open({layer});
  EditorSession& session = open.session;
  const ImageLayer& current = open.layer(0);

  LayerTransform resampled = layer.transform;
  resampled.sampling = LayerSampling::nearest;
  LayerTransform halfOutside = layer.transform;
  // 4 units are 50 frame pixels, so frame columns 0–49 stay empty and columns 50–99 receive the
  // raster's red columns 0–49. The blue half falls past the right edge.
  halfOutside.origin.rx() += 4; // half the layer's width to the right
  struct Case {
    const char* name;
    ImportedImage raster;
    LayerTransform placement;
    // Expected at frame pixels (10, 40), (60, 40) and (99, 79). Each column of the 10 × 10 raster
    // becomes 10 frame columns, so these read raster columns 1, 6 and 9: red, blue, blue.
    QRgb left, middle, right;
  } cases[] = {
      {"another size is stretched", halvesRaster(10, 10), layer.transform, qRgb(255, 0, 0),
       qRgb(0, 0, 255), qRgb(0, 0, 255)},
      {"another sampling is redrawn", halvesRaster(100, 80), resampled, qRgb(255, 0, 0),
       qRgb(0, 0, 255), qRgb(0, 0, 255)},
      {"half outside is cut off", halvesRaster(100, 80), halfOutside, 0, qRgb(255, 0, 0),
       qRgb(255, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageLayer committed =
        session.pixelCommit().commitLayerPixels(current, c.raster, c.placement, std::nullopt);
    const ImportedImage& frame =
        committed.gifAnimation->framePixels.at(layer.gifAnimation->selectedFrameIndex);
    // The second raster already has the frame's size and the layer's origin and extent. The
    // different sampling alone is enough to have it redrawn.
    EXPECT_NE(frame.image, c.raster.image);
    EXPECT_EQ(frame.image.image().size(), QSize(100, 80));
    EXPECT_EQ(frame.image.format(), QImage::Format_RGBA8888_Premultiplied);
    // A redrawn frame is named after the layer, while a raster stored as it is keeps its own name.
    EXPECT_EQ(frame.name, layer.name);
    EXPECT_LE(std::max(frame.thumbnail.width(), frame.thumbnail.height()), 96);
    EXPECT_FALSE(frame.deep || frame.raster);
    EXPECT_EQ(frame.image.image().pixel(10, 40), c.left);
    EXPECT_EQ(frame.image.image().pixel(60, 40), c.middle);
    EXPECT_EQ(frame.image.image().pixel(99, 79), c.right);
  }
}

TEST(PixelCommitTest, FrameCommitsStayWithinThePixelBudget) {
  // The budget works out at 16 bytes of memory a pixel: 3,200,000,000 / 16 = 200,000,000.
  setPhysicalMemoryBytesForTesting(3'200'000'000ull); // 200,000,000 pixels
  ImageLayer layer = animatedLayer();                 // frames of 4 × 3 = 12 pixels
  // The old edited frame is replaced, so its pixels do not count.
  layer.gifAnimation->framePixels[0] = ImportedImage{
      PixelImage(QImage(5000, 5000, QImage::Format_Mono)), PixelImage(), "Old", nullptr, {}};
  // 12 (the layer's own image) + 199,999,976 = the budget less one frame.
  const ImageLayer filler = sizedLayer(49'999'994, 4);
  const ImageLayer fillerAndOne = sizedLayer(1, 1);
  for (bool overBudget : {false, true}) {
    SCOPED_TRACE(overBudget ? "one pixel over" : "exactly within");
    // The animated layer has to stay last, since it is made active and read from the back; the
    // extra pixel is therefore put in front.
    LayerList layers{filler, layer};
    if (overBudget)
      layers.prepend(fillerAndOne);
    Session open(layers);
    const ImageLayer& current = open.session.document()->layers.back();
    const ImportedImage raster = eightBitAsset(4, 3, Qt::blue);
    if (!overBudget) {
      EXPECT_EQ(open.session.pixelCommit()
                    .commitLayerPixels(current, raster, current.transform, std::nullopt)
                    .gifAnimation->framePixels.at(0)
                    .image,
                raster.image);
      continue;
    }
    try {
      open.session.pixelCommit().commitLayerPixels(current, raster, current.transform,
                                                   std::nullopt);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "the commit should fail";
    } catch (const ProjectError& error) {
      EXPECT_EQ(error.errorCase(), ProjectError::Case::tooLarge);
      // Only the ending is compared, so the number of megapixels is left open.
      EXPECT_TRUE(error.message().endsWith("-megapixel document limit."));
    }
    // Over the same budget, storePixelEdit returns false instead of throwing, adds no step and
    // leaves the message in brushError.
    EXPECT_FALSE(open.session.pixelCommit().storePixelEdit(
        open.session.pixelCommit().editablePixels(current), raster, current.transform, std::nullopt,
        "Brush Stroke"));
    EXPECT_TRUE(open.session.history().past().isEmpty());
    EXPECT_EQ(open.session.paint().brushError(), ProjectError::tooLarge().message());
  }
  // The override is not tied to a scope. Left in place, it would shrink the budget for tests that
  // run later in the same process.
  setPhysicalMemoryBytesForTesting(std::nullopt);
}

TEST(PixelCommitTest, IsLayerUnchangedLooksAtPlacementPixelsAndShownFrame) {
  const ImageLayer plain = pixelLayer("Plain", eightBitAsset(4, 4));
  const ImageLayer animated = animatedLayer();
  using Change = std::function<void(EditorSession&, ImageLayer&)>;
  struct Case {
    const char* name;
    ImageLayer layer;
    // Gets the session and a copy of the layer that is written back afterwards. Selecting another
    // frame touches only the session, so that case proves the check also asks which frame is on
    // show.
    Change change;
    bool unchanged;
  } cases[] = {
      {"nothing", plain, [](EditorSession&, ImageLayer&) {}, true},
      {"opacity, name, visibility", plain,
       [](EditorSession&, ImageLayer& l) {
         // None of these alters pixels or placement, so an edit captured earlier still fits the
         // layer.
         l.opacity = 0.3;
         l.name = "Renamed";
         l.isVisible = false;
       },
       true},
      {"moved", plain, [](EditorSession&, ImageLayer& l) { l.transform.origin.rx() += 1; }, false},
      {"sampling", plain,
       [](EditorSession&, ImageLayer& l) { l.transform.sampling = LayerSampling::smooth; }, false},
      {"repainted", plain, [](EditorSession&, ImageLayer& l) { l.asset = eightBitAsset(4, 4); },
       false},
      {"animated, nothing", animated, [](EditorSession&, ImageLayer&) {}, true},
      {"another frame selected", animated,
       [](EditorSession& s, ImageLayer& l) { s.gifTimelines().selectTimelineFrame(3, l); }, false},
      {"frame repainted", animated,
       [](EditorSession&, ImageLayer& l) { l.gifAnimation->framePixels[0] = eightBitAsset(4, 3); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session open({c.layer});
    EditorSession& session = open.session;
    const ImageLayer captured = session.pixelCommit().editablePixels(open.layer(0));
    ImageLayer changed = open.layer(0);
    c.change(session, changed);
    // Runs even when the copy is unaltered, so a document edit by itself must not count as a
    // change to the layer.
    session.editDocument("Change", [&](CanvasDocument& d) { d.layers.edit(0) = changed; });
    // In the "repainted" case the new asset comes from the same call as the old one, so a newly
    // made image counts as a change even when built alike.
    EXPECT_EQ(session.pixelCommit().isLayerUnchanged(open.layer(0), captured), c.unchanged);
  }
}

TEST(PixelCommitTest, StaleEditsAreDroppedWithoutAStep) {
  const ImageLayer layer = pixelLayer("Layer", eightBitAsset(4, 4));
  const ImportedImage raster = eightBitAsset(4, 4, Qt::blue);
  struct Case {
    const char* name;
    // Runs after the layer is captured and before the raster is stored.
    std::function<void(EditorSession&)> meanwhile;
    bool stored;
  } cases[] = {
      {"unchanged", [](EditorSession&) {}, true},
      {"layer deleted",
       [](EditorSession& s) {
         s.editDocument("Delete", [](CanvasDocument& d) { d.layers.clear(); });
       },
       false},
      {"layer moved",
       [](EditorSession& s) {
         s.editDocument("Move", [](CanvasDocument& d) {
           d.layers.edit(0).transform.origin = {5, 5};
         });
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session open({layer});
    EditorSession& session = open.session;
    const ImageLayer captured = session.pixelCommit().editablePixels(open.layer(0));
    c.meanwhile(session);
    // Counted after `meanwhile`, whose own edit adds a step. A stored raster then adds one more, a
    // dropped one none.
    const qsizetype steps = session.history().past().size();
    EXPECT_EQ(session.pixelCommit().storePixelEdit(captured, raster, layer.transform, std::nullopt,
                                                   "Brush Stroke"),
              c.stored);
    EXPECT_EQ(session.history().past().size(), steps + (c.stored ? 1 : 0));
    // The guard also keeps layer(0) from being read in the delete case, where the list is empty.
    if (c.stored) {
      EXPECT_EQ(session.history().undoName(), "Brush Stroke");
      EXPECT_EQ(open.layer(0).asset->image, raster.image);
    }
    // A stale edit is dropped silently, unlike one over the budget, which reports its message.
    EXPECT_FALSE(session.paint().brushError());
  }
}
