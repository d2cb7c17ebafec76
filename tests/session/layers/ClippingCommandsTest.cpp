/*
 * Checks clipping a layer to another one, which is stored as the source layer's id in the clipped
 * layer's maskSourceID. The tests reach the same link in three ways: toggleClipping for one layer,
 * setMaskSource for a chosen pair, and setClipping for the selection. Clipping looks down the
 * stack for a base, while releasing also frees clipped layers above. Links that would loop, run
 * too deep or use an unsuitable layer are refused without an undo step, and an open transform
 * blocks the commands.
 */
#include "model/adjustments/LayerAdjustment.h"
#include "session/LayerSessionFixture.h"
#include "session/layers/MaskController.h"
#include "session/transform/TransformController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Reads the link from the current document, so it can be called again after each command or undo.
std::optional<QUuid> sourceOf(const LayerSession& s, const char* name) {
  return s.layer(name).maskSourceID;
}

} // namespace

TEST(ClippingCommandsTest, ToggleClipsToTheBaseOfTheRunBeneath) {
  LayerSession s({pixelLayer("A"), clippedTo(pixelLayer("B"), "A"), pixelLayer("C")});
  MaskController& masks = s.session.masks();
  ASSERT_TRUE(masks.canToggleClipping(idOf("C")));
  masks.toggleClipping(idOf("C"));
  // The layer directly beneath is B, but B is clipped itself. C takes over B's source, so the
  // whole run shares one base and no chain is built.
  EXPECT_EQ(sourceOf(s, "C"), idOf("A"));
  EXPECT_EQ(s.undoNames(), "Create Clipping Mask");
}

TEST(ClippingCommandsTest, ReleasingTakesTheRunAbove) {
  LayerSession s({pixelLayer("A"), clippedTo(pixelLayer("B"), "A"), clippedTo(pixelLayer("C"), "A"),
                  clippedTo(pixelLayer("D"), "A"), pixelLayer("E"),
                  clippedTo(pixelLayer("G"), "A")});
  s.session.masks().toggleClipping(idOf("C"));
  EXPECT_EQ(sourceOf(s, "B"), idOf("A"));
  EXPECT_FALSE(sourceOf(s, "C"));
  // D sits above C in the same run, so it is released along with C, while B below C keeps its
  // link.
  EXPECT_FALSE(sourceOf(s, "D"));
  // The run stops at E, though G above it is clipped to A again.
  EXPECT_EQ(sourceOf(s, "G"), idOf("A"));
  EXPECT_EQ(s.undoNames(), "Release Clipping Mask");
  s.undo();
  // The release of C and D was one step, so a single undo is enough.
  EXPECT_EQ(sourceOf(s, "C"), idOf("A"));
}

TEST(ClippingCommandsTest, RefusedLinks) {
  // An adjustment layer in place of a pixel layer: its asset is removed, so it has no pixels to
  // clip to.
  ImageLayer adjustment = pixelLayer("Adj");
  adjustment.asset.reset();
  adjustment.adjustment = LayerAdjustment{};
  struct Case {
    const char* name;
    const char* source;
    const char* target;
  };
  // In the loop case A would take B as its source while B already takes A.
  const Case cases[] = {
      {"onto itself", "A", "A"}, {"onto a folder", "F", "A"},
      {"a folder", "A", "F"},    {"onto an adjustment layer", "Adj", "A"},
      {"a loop", "B", "A"},      {"a missing source", "Nobody", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(
        {pixelLayer("A"), clippedTo(pixelLayer("B"), "A"), folderLayer("F"), adjustment});
    EXPECT_FALSE(s.session.masks().canSetMaskSource(idOf(c.source), idOf(c.target)));
    // The query and the setter are called with the same pair, since the setter has to refuse by
    // itself even if a caller did not ask first.
    EXPECT_FALSE(s.session.masks().setMaskSource(idOf(c.source), idOf(c.target)));
    EXPECT_EQ(s.undoNames(), "");
  }
}

TEST(ClippingCommandsTest, SettingALinkInPlaceAnswersTrueWithoutAStep) {
  LayerSession s({pixelLayer("A"), clippedTo(pixelLayer("B"), "A")});
  // B already has A as its source, so the answer reports that the link stands, not that something
  // changed.
  EXPECT_TRUE(s.session.masks().setMaskSource(idOf("A"), idOf("B")));
  EXPECT_EQ(s.undoNames(), "");
}

TEST(ClippingCommandsTest, ChainsLongerThanTheLimitAreRefused) {
  // L1 … L255 each take the one below as source: 255 links from L255 down to L0.
  LayerList layers{pixelLayer("L0")};
  for (int i = 1; i <= 255; ++i) {
    const std::string name = "L" + std::to_string(i);
    const std::string below = "L" + std::to_string(i - 1);
    layers.append(clippedTo(pixelLayer(name.c_str()), below.c_str()));
  }
  layers.append(pixelLayer("Top"));
  LayerSession s(layers);
  // L254 is 254 links above L0, so Top would make 255, which is still allowed. From L255 it would
  // be 256.
  EXPECT_TRUE(s.session.masks().canSetMaskSource(idOf("L254"), idOf("Top")));
  EXPECT_FALSE(s.session.masks().canSetMaskSource(idOf("L255"), idOf("Top")));
}

TEST(ClippingCommandsTest, MenuCommandOnTheSelection) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> selected;
    bool enabled;
    const char* title;
  };
  // The release is offered only if all selected layers are clipped; a mix is offered clipping. A
  // has nothing beneath it, and one such layer disables the command for the whole selection.
  const Case cases[] = {
      {"two unclipped above a base", {"B", "C"}, true, "Create Clipping Mask"},
      {"mixed clipped and unclipped", {"C", "D"}, true, "Create Clipping Mask"},
      {"all clipped", {"D"}, true, "Release Clipping Mask"},
      {"the lowest layer", {"A", "B"}, false, "Create Clipping Mask"},
      {"a folder", {"F"}, false, "Create Clipping Mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C"),
                    clippedTo(pixelLayer("D"), "A"), folderLayer("F")});
    s.select(c.selected);
    MaskController& masks = s.session.masks();
    EXPECT_EQ(masks.canToggleClippingMask(), c.enabled);
    EXPECT_EQ(masks.clippingCommandTitle(), c.title);
  }

  LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
  s.select({"B", "C"});
  s.session.masks().setClipping();
  EXPECT_EQ(sourceOf(s, "B"), idOf("A"));
  // C is clipped to A and not to B, although B lies directly beneath and is clipped by the same
  // command.
  EXPECT_EQ(sourceOf(s, "C"), idOf("A"));
  EXPECT_EQ(s.undoNames(), "Create Clipping Mask");
  EXPECT_TRUE(s.session.masks().selectionIsClipped());
  // The same call now releases, because both selected layers are clipped. The list of names below
  // shows the two steps in order.
  s.session.masks().setClipping();
  EXPECT_FALSE(sourceOf(s, "B"));
  EXPECT_FALSE(sourceOf(s, "C"));
  EXPECT_EQ(s.undoNames(), "Create Clipping Mask, Release Clipping Mask");
}

TEST(ClippingCommandsTest, TheActiveLayerCountsAsATarget) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.session.layerSelection().setActiveLayerID(idOf("B"));
  // Leaves the active layer as the one possible target.
  s.session.layerSelection().setSelectedLayerIDs({});
  EXPECT_EQ(s.session.masks().clippingTargetIDs(), idSetOf({"B"}));
  s.session.masks().setClipping();
  EXPECT_EQ(sourceOf(s, "B"), idOf("A"));
}

TEST(ClippingCommandsTest, RefusedWhileATransformRuns) {
  LayerSession s({pixelLayer("A"), pixelLayer("B")});
  s.select({"B"});
  s.session.transform().setTransformEdit(transformOf("B", placement(0, 0, 10, 10)));
  EXPECT_FALSE(s.session.masks().canToggleClipping(idOf("B")));
  s.session.masks().toggleClipping(idOf("B"));
  // The transform still runs here, so the command on the selection is refused as well as the one
  // on the layer.
  s.session.masks().setClipping();
  EXPECT_FALSE(sourceOf(s, "B"));
}
