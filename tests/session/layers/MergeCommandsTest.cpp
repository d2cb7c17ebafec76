/*
 * Checks merging: the plan that a selection leads to, and the single layer that carrying out the
 * plan leaves behind. mergePlan picks the action, the layers and the anchor; mergeLayers then
 * closes an open transform, draws the chosen layers, trims the result and records one undo step.
 * Small canvases with solid colours keep the expected pixels easy to work out by hand, in 8-bit
 * and 16-bit form. When the result is unsound or cannot be drawn, the document and the history
 * must stay as they were.
 */
#include "session/layers/MergeController.h"

#include "model/layers/LayerHierarchy.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/composite/DocumentComposite.h"
#include "session/LayerSessionFixture.h"
#include "session/core/SessionComposite.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds an asset whose two images are the same solid picture. Tests for 16-bit content set `deep`
// on it afterwards.
ImportedImage solidAsset(int w, int h, Pixel8 color) {
  const QImage pixels = eightBitImage(w, h, [&](int, int) { return color; });
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"), nullptr, std::nullopt};
}

// Replaces the fixture's asset with one of w × h pixels, so that one layer pixel covers one canvas
// pixel and nothing is resampled. The sizes are cut to int, so pass whole numbers.
ImageLayer solid(const char* name, Pixel8 color, double x, double y, double w, double h,
                 std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = pixelLayer(name, parent, x, y, w, h);
  layer.asset = solidAsset(int(w), int(h), color);
  return layer;
}

/// The one layer named `name` after a merge: the merged layer takes the plan's name.
const ImageLayer* named(const LayerSession& s, const char* name) {
  for (const ImageLayer& layer : s.session.document()->layers)
    if (layer.name == QString::fromUtf8(name))
      return &layer;
  return nullptr;
}

/// Lowers the pixels one adjusted composite pass may draw for the life of the scope.
struct LoweredPassLimit {
  explicit LoweredPassLimit(std::int64_t pixels) {
    setAdjustedCompositePixelLimitForTesting(pixels);
  }
  ~LoweredPassLimit() { setAdjustedCompositePixelLimitForTesting(std::nullopt); }
  // A copy would lift the limit when it is destroyed, while the first scope still relies on it.
  LoweredPassLimit(const LoweredPassLimit&) = delete;
  LoweredPassLimit& operator=(const LoweredPassLimit&) = delete;
};

} // namespace

// One selected layer merges with its nearest sibling below, one selected folder merges with its
// members, and several selected layers merge with each other. Siblings share a parent: in the list
// A, C, X, F the layer right below X is C, but C belongs to F, so X merges onto A. If that sibling
// is a folder, or there is none, no plan is made.
TEST(MergeCommandsTest, PlansFollowTheSelection) {
  const QUuid f = idOf("F");
  struct Case {
    const char* name;
    LayerList layers;
    std::initializer_list<const char*> selected;
    const char* active;
    const char* action; // none: no plan
    // Listed from the bottom up whatever the order of selection. A folder's members are included
    // even if only the folder is selected.
    QList<QUuid> ids;
    // The topmost selected layer, not the active one: with A and C selected and A active it is C.
    // Members that were pulled in do not count, so A and F give F although C stands above it.
    const char* anchor;
  };
  const Case cases[] = {
      {"merge down onto the layer below",
       {pixelLayer("A"), pixelLayer("B")},
       {"B"},
       "B",
       "Merge Down",
       {idOf("A"), idOf("B")},
       "B"},
      {"the bottom layer has nothing below",
       {pixelLayer("A"), pixelLayer("B")},
       {"A"},
       "A",
       nullptr,
       {},
       nullptr},
      {"merge down skips other folders' members",
       {pixelLayer("A"), pixelLayer("C", f), pixelLayer("X"), folderLayer("F")},
       {"X"},
       "X",
       "Merge Down",
       {idOf("A"), idOf("X")},
       "X"},
      {"a folder below stops merge down",
       {pixelLayer("A"), folderLayer("F"), pixelLayer("C", f), pixelLayer("X")},
       {"X"},
       "X",
       nullptr,
       {},
       nullptr},
      {"the lowest member of a folder",
       {folderLayer("F"), pixelLayer("C", f)},
       {"C"},
       "C",
       nullptr,
       {},
       nullptr},
      {"merge group takes the folder and its members",
       {pixelLayer("A"), folderLayer("F"), pixelLayer("C", f), pixelLayer("D", f)},
       {"F"},
       "F",
       "Merge Group",
       {idOf("F"), idOf("C"), idOf("D")},
       "F"},
      {"a folder of folders only has nothing to merge",
       {folderLayer("F"), folderLayer("G", f)},
       {"F"},
       "F",
       nullptr,
       {},
       nullptr},
      {"merge layers anchors at the topmost selected layer",
       {pixelLayer("A"), pixelLayer("B"), pixelLayer("C")},
       {"A", "C"},
       "A",
       "Merge Layers",
       {idOf("A"), idOf("C")},
       "C"},
      {"merge layers takes a selected folder's members",
       {pixelLayer("A"), folderLayer("F"), pixelLayer("C", f)},
       {"A", "F"},
       "A",
       "Merge Layers",
       {idOf("A"), idOf("F"), idOf("C")},
       "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(c.layers);
    s.select(c.selected, c.active);
    const std::optional<MergePlan> plan = s.session.merge().mergePlan();
    if (!c.action) {
      EXPECT_FALSE(plan);
      // The menu still needs a title without a plan, and it falls back to "Merge Down".
      EXPECT_EQ(s.session.merge().mergeCommandTitle(), "Merge Down");
      continue;
    }
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->action, c.action);
    EXPECT_EQ(s.session.merge().mergeCommandTitle(), c.action);
    EXPECT_EQ(plan->ids, c.ids);
    EXPECT_EQ(plan->anchor, idOf(c.anchor));
  }
}

// Only the plan is refused here. mergeLayers itself first commits the open transform and then
// finds a plan, as MergeCommitsAnOpenTransformFirst shows.
TEST(MergeCommandsTest, NoPlanWhileATransformIsOpen) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"B"});
  s.session.transform().setTransformEdit(transformOf("B", placement(1, 1, 10, 10)));
  EXPECT_FALSE(s.session.merge().mergePlan());
}

TEST(MergeCommandsTest, MergeDownIsOneStepThatUndoes) {
  ImageLayer top = solid("Top", {0, 0, 255, 255}, 2, 0, 2, 2);
  top.opacity = 0.5;
  LayerSession s({solid("Bottom", {255, 0, 0, 255}, 0, 0, 2, 2), top}, 4, 4);
  s.select({"Top"});
  const CanvasDocument before = *s.session.document();
  s.session.merge().mergeLayers();
  ASSERT_EQ(s.layers().size(), 1);
  const ImageLayer merged = s.layers().first();
  // Merging down keeps the lower layer's name, although the plan's anchor is the upper layer.
  EXPECT_EQ(merged.name, "Bottom");
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), merged.id);
  // Trimmed to the 4 × 2 rows that show.
  EXPECT_EQ(merged.transform, placement(0, 0, 4, 2));
  const QImage& pixels = merged.asset->image.image();
  EXPECT_EQ(pixel8(pixels, 0, 0), (Pixel8{255, 0, 0, 255}));
  // Blue at opacity 0.5 over nothing: 255 × 0.5 rounds to 128 in alpha, and the blue is stored
  // multiplied by that alpha, so it is 128 too.
  EXPECT_EQ(pixel8(pixels, 3, 1), (Pixel8{0, 0, 128, 128}));
  EXPECT_EQ(s.undoNames(), "Merge Down");
  s.undo();
  EXPECT_EQ(*s.session.document(), before);
}

TEST(MergeCommandsTest, MergeCommitsAnOpenTransformFirst) {
  LayerSession s(
      {solid("A", {255, 0, 0, 255}, 0, 0, 2, 2), solid("B", {0, 255, 0, 255}, 0, 0, 2, 2)}, 4, 4);
  s.select({"B"});
  s.session.transform().setTransformEdit(transformOf("B", placement(2, 2, 2, 2)));
  s.session.merge().mergeLayers();
  EXPECT_EQ(s.undoNames(), "Transform Layer, Merge Down");
  ASSERT_EQ(s.layers().size(), 1);
  // The size shows which placement was drawn. With B at (2, 2) the two squares span 4 × 4; at its
  // old place they would cover just 2 × 2.
  EXPECT_EQ(s.layers().first().transform, placement(0, 0, 4, 4));
}

TEST(MergeCommandsTest, MergeGroupKeepsFolderMaskAndOpacityAsPixels) {
  ImageLayer folder = folderLayer("F");
  folder.opacity = 0.5;
  folder.transform = placement(0, 0, 2, 2);
  // The folder's mask hides its right column.
  QImage grey(2, 2, QImage::Format_Grayscale8);
  // Black everywhere, then white in column 0 of both rows. Rows are reached through scanLine
  // because QImage pads each one to a multiple of four bytes.
  grey.fill(0);
  grey.scanLine(0)[0] = 255;
  grey.scanLine(1)[0] = 255;
  LayerMask mask;
  mask.asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                std::nullopt};
  folder.mask = mask;
  const QUuid f = idOf("F");
  LayerSession s({pixelLayer("Below", std::nullopt, 0, 0, 1, 1), folder,
                  solid("C", {255, 0, 0, 255}, 0, 0, 2, 2, f)},
                 4, 4);
  s.select({"F"});
  s.session.merge().mergeLayers();
  EXPECT_EQ(s.undoNames(), "Merge Group");
  ASSERT_EQ(s.layers().size(), 2);
  const ImageLayer merged = s.layers()[1];
  EXPECT_EQ(merged.name, "F");
  EXPECT_FALSE(merged.isGroup);
  // The folder's 0.5 is already in the pixels, where red becomes 128 with alpha 128. Keeping it on
  // the layer too would fade the result twice.
  EXPECT_EQ(merged.opacity, 1);
  // The masked right column is empty and gets trimmed away, which leaves 1 × 2 of the 2 × 2
  // folder.
  EXPECT_EQ(merged.transform, placement(0, 0, 1, 2));
  EXPECT_EQ(pixel8(merged.asset->image.image(), 0, 1), (Pixel8{128, 0, 0, 128}));
}

// Clipped takes its shape from B, which the merge removes. The link must follow to the merged
// layer, or it would name a layer that is no longer in the list and the hierarchy would be
// invalid.
TEST(MergeCommandsTest, LinksToMergedLayersMoveToTheNewLayer) {
  LayerSession s({solid("A", {255, 0, 0, 255}, 0, 0, 2, 2),
                  solid("B", {0, 255, 0, 255}, 0, 0, 2, 2),
                  clippedTo(pixelLayer("Clipped", std::nullopt, 0, 0, 2, 2), "B")},
                 4, 4);
  s.select({"B"});
  s.session.merge().mergeLayers();
  ASSERT_EQ(s.layers().size(), 2);
  EXPECT_EQ(s.layers()[1].maskSourceID, s.layers()[0].id);
  EXPECT_TRUE(isValidLayerHierarchy(s.layers()));
}

// The result stands in C's place, so A's pixels rise above Keep, which was not selected and lay
// between the two.
TEST(MergeCommandsTest, MergeLayersStandsWhereTheTopmostSelectedLayerStood) {
  LayerSession s({solid("A", {255, 0, 0, 255}, 0, 0, 1, 1), pixelLayer("Keep"),
                  solid("C", {0, 0, 255, 255}, 1, 1, 1, 1), pixelLayer("Top")},
                 4, 4);
  s.select({"A", "C"}, "C");
  s.session.merge().mergeLayers();
  EXPECT_EQ(namesOf(s.layers()), "Keep C Top");
  EXPECT_EQ(s.undoNames(), "Merge Layers");
  // A covers (0, 0) and C covers (1, 1), so the trimmed result is the 2 × 2 box around both.
  EXPECT_EQ(named(s, "C")->transform, placement(0, 0, 2, 2));
}

// Trimming would leave no pixels at all, so the result keeps the full canvas size instead. It is
// visible although both sources were hidden.
TEST(MergeCommandsTest, NothingVisibleGivesATransparentCanvasLayer) {
  LayerSession s({hidden(pixelLayer("A")), hidden(pixelLayer("B"))}, 4, 3);
  s.select({"B"});
  s.session.merge().mergeLayers();
  ASSERT_EQ(s.layers().size(), 1);
  EXPECT_EQ(s.layers().first().transform, placement(0, 0, 4, 3));
  EXPECT_TRUE(s.layers().first().isVisible);
}

TEST(MergeCommandsTest, AdjustedMergeOfACanvasBeyondOnePassIsDrawnInBands) {
  // The canvas holds more pixels than one pass with an adjustment layer may
  // draw: the merge draws it in bands instead of writing an empty layer.
  const LoweredPassLimit limit(10);
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "8-bit");
    ImageLayer red = solid("Red", {255, 0, 0, 255}, 0, 0, 4, 3);
    if (deep)
      red.asset->deep = PixelImage(sixteenBitImage(4, 3, [](int, int) {
        return Pixel16{0xffff, 0, 0, 0xffff};
      }));
    ImageLayer invert = makeBlankLayer(QStringLiteral("Invert"), 4, 4);
    // makeBlankLayer knows nothing of the fixture's ids, so the id is set by hand to let select
    // find the layer by name.
    invert.id = idOf("Invert");
    invert.adjustment.emplace();
    invert.adjustment->kind = AdjustmentKind::invert;
    LayerSession s({red, invert}, 4, 4);
    s.select({"Invert"});
    s.session.merge().mergeLayers();
    ASSERT_EQ(s.layers().size(), 1);
    const ImageLayer merged = s.layers().first();
    // Inverting leaves transparent pixels transparent, so row 3, where Red has nothing, is
    // trimmed.
    EXPECT_EQ(merged.transform, placement(0, 0, 4, 3));
    const QImage& pixels = merged.asset->image.image();
    EXPECT_EQ(pixel8(pixels, 0, 0), (Pixel8{0, 255, 255, 255}));
    // A rectangle holding both (0, 0) and (3, 2) has at least 12 pixels, over the limit of 10, so
    // the two checks look at different bands.
    EXPECT_EQ(pixel8(pixels, 3, 2), (Pixel8{0, 255, 255, 255}));
    // Drawing in bands must neither lose the 16-bit pixels nor add them to an 8-bit merge.
    EXPECT_EQ(merged.asset->deep.has_value(), deep);
  }
}

TEST(MergeCommandsTest, MergingKeepsSixteenBitPixelsDeep) {
  ImageLayer deep = solid("Deep", {18, 0, 0, 255}, 0, 0, 2, 1);
  const QImage sixteen = sixteenBitImage(2, 1, [](int x, int) {
    // The two red values differ by a single 16-bit step. In 8 bits both become 18, which widens
    // back to 18 × 257 = 0x1212, so a merge that passed through 8 bits would lose the difference
    // and miss both values.
    return Pixel16{std::uint16_t(0x1234 + x), 0x0101, 0, 0xffff};
  });
  deep.asset->deep = PixelImage(sixteen);
  LayerSession s({solid("Below", {0, 255, 0, 255}, 0, 0, 2, 1), deep}, 2, 1);
  s.select({"Deep"});
  s.session.merge().mergeLayers();
  ASSERT_EQ(s.layers().size(), 1);
  const ImportedImage asset = *s.layers().first().asset;
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(pixel16(asset.deep->image(), 0, 0), (Pixel16{0x1234, 0x0101, 0, 0xffff}));
  EXPECT_EQ(pixel16(asset.deep->image(), 1, 0), (Pixel16{0x1235, 0x0101, 0, 0xffff}));
}

TEST(MergeCommandsTest, DeepMergeKeepsItsDepthInEveryBlendMode) {
  // Linear burn over white gives the source back: the deep values survive
  // where an 8-bit detour would round them to multiples of 257.
  ImageLayer deep = solid("Deep", {18, 0, 0, 255}, 0, 0, 1, 1);
  deep.blendMode = LayerBlendMode::linearBurn;
  deep.asset->deep = PixelImage(sixteenBitImage(1, 1, [](int, int) {
    return Pixel16{0x1234, 0x0101, 0x4321, 0xffff};
  }));
  LayerSession s({solid("White", {255, 255, 255, 255}, 0, 0, 1, 1), deep}, 1, 1);
  s.select({"Deep"});
  s.session.merge().mergeLayers();
  ASSERT_EQ(s.layers().size(), 1);
  const ImportedImage asset = *s.layers().first().asset;
  ASSERT_TRUE(asset.deep);
  const Pixel16 p = pixel16(asset.deep->image(), 0, 0);
  // One step is left for rounding in the blend. An 8-bit detour would turn 0x1234 into 0x1212,
  // which is 34 steps away, so the tolerance cannot hide it.
  EXPECT_NEAR(p[0], 0x1234, 1);
  EXPECT_NEAR(p[2], 0x4321, 1);
}

// The list is checked as a whole: merging B onto A never touches Orphan, yet its missing parent is
// enough to reject the result.
TEST(MergeCommandsTest, UnsoundResultBeepsAndChangesNothing) {
  // A layer whose folder is missing makes the new list fail validation.
  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("Orphan", idOf("Missing"))});
  s.select({"B"});
  int beeps = 0;
  // Replaces the session's beep with a counter, so the test can tell one signal from none or
  // several.
  s.session.merge().beep = [&] { ++beeps; };
  const CanvasDocument before = *s.session.document();
  s.session.merge().mergeLayers();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(*s.session.document(), before);
  EXPECT_EQ(s.undoNames(), "");
}

// Blend mode previews and open transforms are not in the document yet, so compositeDisplay lays
// them over it. Layers without such an override, like A here, fall back to their own stored
// values.
TEST(MergeCommandsTest, SessionDisplayReachesTheComposite) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"B"});
  EXPECT_TRUE(compositeDisplay(s.session).transforms.isEmpty());
  s.session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, idOf("B"));
  s.session.transform().setTransformEdit(transformOf("B", placement(5, 5, 10, 10)));
  // The display is gathered afresh after the two edits; the check above it shows that it holds no
  // transforms before them.
  const CompositeDisplay display = compositeDisplay(s.session);
  EXPECT_EQ(display.transformOf(s.layer("B")), placement(5, 5, 10, 10));
  EXPECT_EQ(display.transformOf(s.layer("A")), s.layer("A").transform);
  EXPECT_EQ(display.blendModeOf(s.layer("B")), LayerBlendMode::multiply);
  EXPECT_EQ(display.blendModeOf(s.layer("A")), LayerBlendMode::normal);
}

TEST(MergeCommandsTest, AMergeWhoseLayersCannotBeDrawnChangesNothingAndSaysSo) {
  // The failure switch is global. Tying it to a scope turns the kernels back on before the
  // assertions run, and on every way out.
  struct FailingKernels {
    FailingKernels() { failAdjustmentsForTesting(true); }
    ~FailingKernels() { failAdjustmentsForTesting(false); }
  };
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "8-bit");
    ImageLayer red = solid("Red", {255, 0, 0, 255}, 0, 0, 4, 3);
    if (deep)
      red.asset->deep = PixelImage(sixteenBitImage(4, 3, [](int, int) {
        return Pixel16{0xffff, 0, 0, 0xffff};
      }));
    ImageLayer invert = makeBlankLayer(QStringLiteral("Invert"), 4, 4);
    invert.id = idOf("Invert");
    invert.adjustment.emplace();
    invert.adjustment->kind = AdjustmentKind::invert;
    LayerSession s({red, invert}, 4, 4);
    s.select({"Invert"});
    const CanvasDocument before = *s.session.document();
    {
      const FailingKernels failing;
      s.session.merge().mergeLayers();
    }
    EXPECT_EQ(*s.session.document(), before) << "no transparent layer recorded";
    EXPECT_EQ(s.undoNames(), "");
    // An unsound list only beeps, but a merge that cannot be drawn leaves a message. It must be
    // present before the next line dereferences it.
    ASSERT_TRUE(s.session.paint().brushError());
    EXPECT_EQ(*s.session.paint().brushError(),
              "The canvas could not be rendered. Try a smaller canvas.");
  }
}
