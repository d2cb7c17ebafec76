/*
 * Tests transform commands on sessions built from small named layers: which edits a commit
 * refuses, how groups and masks follow, and which layers a selection makes transformable. An edit
 * names its own layer; for a group it also carries the starting box and the original placement of
 * each layer, and the commit maps these originals from the old box to the draft.
 */
#include "session/LayerSessionFixture.h"
#include "session/transform/TransformController.h"

using namespace velmora;
using namespace velmora::test;

TEST(TransformCommandsTest, InvalidDraftsAndMissingLayersCommitNothing) {
  struct Case {
    const char* name;
    TransformEdit edit;
  } cases[] = {
      {"zero width", transformOf("A", placement(0, 0, 0, 50))},
      {"far origin", transformOf("A", placement(1'000'001, 0, 10, 10))},
      {"missing layer", transformOf("ghost", placement(1, 1, 10, 10))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A")});
    s.select({"A"});
    s.session.transform().setTransformEdit(c.edit);
    s.session.transform().commitTransform();
    // A refused edit is dropped as well, not kept open for another try.
    EXPECT_FALSE(s.session.transform().transformEdit());
    EXPECT_EQ(s.layer("A").transform, placement(0, 0, 10, 10));
    EXPECT_TRUE(s.session.history().past().isEmpty());
  }
}

TEST(TransformCommandsTest, GroupScalesWithItsBox) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10),
                  pixelLayer("B", std::nullopt, 90, 0, 10, 10),
                  pixelLayer("C", std::nullopt, 40, 90, 20, 10)});
  s.select({"A", "B", "C"});
  TransformGroup group{placement(0, 0, 100, 100), {}};
  for (const char* name : {"A", "B", "C"})
    group.originals.insert(idOf(name), s.layer(name).transform);
  // An original whose layer is not in the document must be passed over without disturbing the
  // others.
  group.originals.insert(idOf("gone"), placement(0, 0, 5, 5));
  // From 100 × 100 at the origin to 200 × 50 at (100, 0): x is doubled and moved by 100, y is
  // halved. For C that gives x = 100 + 40 · 2 = 180, y = 90 / 2 = 45 and a size of 40 × 5.
  TransformEdit edit = transformOf("A", placement(100, 0, 200, 50));
  edit.group = group;
  s.session.transform().setTransformEdit(edit);
  s.session.transform().commitTransform();
  EXPECT_EQ(s.undoNames(), "Transform Layers");
  const auto expectPlaced = [&](const char* name, double x, double y, double w, double h) {
    SCOPED_TRACE(name);
    const LayerTransform& t = s.layer(name).transform;
    EXPECT_NEAR(t.origin.x(), x, 1e-9);
    EXPECT_NEAR(t.origin.y(), y, 1e-9);
    EXPECT_NEAR(t.size.width(), w, 1e-9);
    EXPECT_NEAR(t.size.height(), h, 1e-9);
  };
  expectPlaced("A", 100, 0, 20, 5);
  expectPlaced("B", 280, 0, 20, 5);
  expectPlaced("C", 180, 45, 40, 5);

  // A box that only moved moves every layer by the same offset.
  group.box = placement(100, 0, 200, 50);
  for (const char* name : {"A", "B", "C"})
    group.originals.insert(idOf(name), s.layer(name).transform);
  edit.draft = placement(103, 4, 200, 50);
  edit.group = group;
  s.session.transform().setTransformEdit(edit);
  s.session.transform().commitTransform();
  expectPlaced("A", 103, 4, 20, 5);
  expectPlaced("C", 183, 49, 40, 5);
}

TEST(TransformCommandsTest, MasksFollowTheLayer) {
  ImageLayer linked = pixelLayer("L");
  linked.mask = LayerMask{testMaskAsset(4, 4), true, std::nullopt, true};
  ImageLayer unlinked = pixelLayer("U");
  unlinked.mask = LayerMask{testMaskAsset(4, 4), true, std::nullopt, false};
  LayerSession s({linked, unlinked});
  s.select({"L"});
  s.session.transform().setTransformEdit(transformOf("L", placement(5, 0, 10, 10)));
  s.session.transform().commitTransform();
  // The linked mask still uses the layer's box, so it moves along without anything being stored.
  EXPECT_FALSE(s.layer("L").mask->placement);
  // L is still the selected layer; the id in the edit decides that U is the one moved.
  s.session.transform().setTransformEdit(transformOf("U", placement(5, 0, 10, 10)));
  s.session.transform().commitTransform();
  EXPECT_EQ(s.layer("U").mask->placement, placement(0, 0, 10, 10));
}

TEST(TransformCommandsTest, Targets) {
  const QUuid f = idOf("F");
  // Folder F holds one usable layer, T, next to a hidden one and one without pixels, both of which
  // must be left out of the targets.
  ImageLayer turned = pixelLayer("T", f, 0, 0, 100, 100);
  turned.transform.rotation = 45;
  ImageLayer noPixels = pixelLayer("N", f);
  noPixels.asset.reset();
  LayerSession s({folderLayer("F"), turned, hidden(pixelLayer("H", f)), noPixels,
                  pixelLayer("A", std::nullopt, 200, 10, 20, 30), pixelLayer("B")});

  s.select({"A"});
  // A single layer selected alone is not reported as a target, though a transform can begin on it.
  EXPECT_FALSE(s.session.transform().hasTransformTargets());
  EXPECT_TRUE(s.session.transform().transformTargets().isEmpty());
  EXPECT_FALSE(s.session.transform().transformTargetBounds());
  EXPECT_TRUE(s.session.transform().canBeginTransform());

  s.select({"F"});
  EXPECT_TRUE(s.session.transform().hasTransformTargets());
  EXPECT_EQ(namesOf(s.session.transform().transformTargets()), "T");

  s.select({"F", "A"}, "A");
  EXPECT_EQ(namesOf(s.session.transform().transformTargets()), "T A");
  const LayerTransform box = *s.session.transform().transformTargetBounds();
  // A 100 × 100 square turned by 45° about its centre (50, 50) reaches 50 · √2 ≈ 70.71 to each
  // side. The left edge is therefore at about -20.71; the right one comes from A, 200 + 20 = 220,
  // which makes the width about 240.71.
  const double half = 50 * std::sqrt(2.0);
  EXPECT_NEAR(box.origin.x(), 50 - half, 1e-9);
  EXPECT_NEAR(box.origin.y(), 50 - half, 1e-9);
  EXPECT_NEAR(box.size.width(), 220 - (50 - half), 1e-9);
  EXPECT_EQ(box.rotation, 0);
  EXPECT_TRUE(s.session.transform().canBeginTransform());

  // A hidden layer alone, or a folder with nothing transformable, cannot be transformed.
  s.select({"H"});
  EXPECT_FALSE(s.session.transform().canBeginTransform());
  s.select({"H", "N"});
  EXPECT_FALSE(s.session.transform().canBeginTransform());
  s.select({"A"});
  // An edit that is already open blocks a new one, even though A alone could be transformed.
  s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 10, 10)));
  EXPECT_FALSE(s.session.transform().canBeginTransform());
}
