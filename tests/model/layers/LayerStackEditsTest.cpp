/*
 * Checks the planning functions behind grouping, ungrouping and moving layers. A plan leaves the
 * given list alone and returns a new one, or an empty result when the edit is refused. Results are
 * compared as text from treeOf, which shows array order, parent and clipping link together, so one
 * string covers everything an edit may disturb. The refusal tests build lists right at the size
 * and depth limits and check the nearest accepted case where there is one.
 */
#include "model/layers/LayerStackEdits.h"

#include "model/layers/LayerOrder.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::test;

/// Each layer as "name" or "name/parentName", in array order.
static std::string treeOf(const LayerList& layers) {
  // A member C of folder G clipped to B is written "C/G→B". A parent that is not in the list shows
  // as "?", while a link to a missing layer adds nothing.
  QStringList parts;
  for (const ImageLayer& layer : layers) {
    QString part = layer.name;
    if (layer.parentID) {
      QString parent = "?";
      for (const ImageLayer& other : layers)
        if (other.id == *layer.parentID)
          parent = other.name;
      part += "/" + parent;
    }
    if (layer.maskSourceID)
      for (const ImageLayer& other : layers)
        if (other.id == *layer.maskSourceID)
          part += "→" + other.name;
    parts.append(part);
  }
  return parts.join(' ').toStdString();
}

TEST(LayerStackEditsTest, Group) {
  const QUuid f = idOf("F");
  // The new folder takes the place of the topmost selected layer, or of the folder around it when
  // the selection spans levels. Grouping T with A from inside F puts "Folder 1" right above F. The
  // selected layers go to the end of the array in drawing order, which is enough because their
  // parent id decides where they are shown. A member selected together with its own folder stays
  // in that folder, and with nothing selected the new folder goes on top.
  struct Case {
    const char* name;
    LayerList layers;
    QSet<QUuid> selected;
    const char* expected;
    std::optional<QUuid> commonParent;
  } cases[] = {
      {"siblings with one between",
       {pixelLayer("X"), pixelLayer("Y"), pixelLayer("A"), pixelLayer("C"), pixelLayer("D"),
        pixelLayer("B")},
       idSetOf({"A", "B"}),
       "X Y C D Folder 1 A/Folder 1 B/Folder 1",
       std::nullopt},
      {"a layer from a folder and a lower top-level layer",
       {pixelLayer("T"), folderLayer("F"), pixelLayer("A", f), pixelLayer("U")},
       idSetOf({"T", "A"}),
       "F Folder 1 U T/Folder 1 A/Folder 1",
       std::nullopt},
      {"a layer from a folder and a higher top-level layer",
       {folderLayer("F"), pixelLayer("A", f), pixelLayer("U"), pixelLayer("T")},
       idSetOf({"T", "A"}),
       "F U Folder 1 A/Folder 1 T/Folder 1",
       std::nullopt},
      {"a folder and its own member",
       {pixelLayer("X"), folderLayer("F"), pixelLayer("A", f)},
       idSetOf({"F", "A"}),
       "X Folder 1 A/F F/Folder 1",
       std::nullopt},
      {"inside a folder",
       {folderLayer("F"), pixelLayer("A", f), pixelLayer("B", f)},
       idSetOf({"A", "B"}),
       "F Folder 1/F A/Folder 1 B/Folder 1",
       f},
      {"nothing selected", {pixelLayer("A"), pixelLayer("B")}, {}, "A B Folder 1", std::nullopt},
      {"unknown ids are dropped",
       {pixelLayer("A"), pixelLayer("B")},
       idSetOf({"A", "ghost"}),
       "Folder 1 B A/Folder 1",
       std::nullopt},
      {"drawing order kept",
       {pixelLayer("B"), pixelLayer("A")},
       idSetOf({"A", "B"}),
       "Folder 1 B/Folder 1 A/Folder 1",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = planGroupLayers(testDocument(c.layers), c.selected);
    // Has to be an assertion, since the plan is dereferenced right after it.
    ASSERT_TRUE(plan);
    EXPECT_EQ(treeOf(plan->layers), c.expected);
    EXPECT_EQ(plan->commonParent, c.commonParent);
  }
}

TEST(LayerStackEditsTest, NewFolderValues) {
  // Folder 1 and Folder 3 are taken, so the first free number is 2, not the count plus one.
  LayerList layers{pixelLayer("Folder 1"), pixelLayer("Folder 3")};
  const auto plan = planGroupLayers(testDocument(layers, 640, 480), {});
  ASSERT_TRUE(plan);
  // With nothing selected the new folder is appended, so it is the last layer.
  const ImageLayer& folder = plan->layers.last();
  EXPECT_EQ(folder.id, plan->folderID);
  EXPECT_EQ(folder.name, "Folder 2");
  EXPECT_TRUE(folder.isGroup);
  EXPECT_TRUE(folder.isVisible);
  EXPECT_FALSE(folder.asset || folder.parentID || folder.mask || folder.maskSourceID ||
               folder.effects || folder.adjustment);
  EXPECT_EQ(folder.opacity, 1);
  EXPECT_EQ(folder.blendMode, LayerBlendMode::normal);
  // A folder has no pixels of its own and takes the canvas rectangle, here 640 by 480.
  EXPECT_EQ(folder.transform, placement(0, 0, 640, 480));
}

TEST(LayerStackEditsTest, GroupRefusals) {
  LayerList many;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "L" + std::to_string(i);
    many.append(pixelLayer(name.c_str()));
  }
  // The new folder counts towards the limit of 10,000 layers. A full list is refused, and with one
  // layer removed 9,999 + 1 just fits.
  EXPECT_FALSE(planGroupLayers(testDocument(many), {}));
  many.removeLast();
  EXPECT_TRUE(planGroupLayers(testDocument(many), {}));

  // Two layers at depth 64 under a folder at depth 63: the new folder would
  // have 64 ancestors.
  LayerList deep;
  std::optional<QUuid> parent;
  // F0 is at depth 0 and F63 at depth 63, which makes A and B members at depth 64.
  for (int i = 0; i < 64; ++i) {
    const std::string name = "F" + std::to_string(i);
    deep.append(folderLayer(name.c_str(), parent));
    parent = deep.last().id;
  }
  deep.append(pixelLayer("A", parent));
  deep.append(pixelLayer("B", parent));
  EXPECT_FALSE(planGroupLayers(testDocument(deep), idSetOf({"A", "B"})));

  // A layer whose parent is missing is never drawn; grouping it must not
  // drop it from the document (the malformed array is refused instead).
  const LayerList orphaned{pixelLayer("A"), pixelLayer("O", idOf("missing"))};
  EXPECT_FALSE(planGroupLayers(testDocument(orphaned), idSetOf({"A", "O"})));
}

TEST(LayerStackEditsTest, Ungroup) {
  const QUuid f = idOf("F"), g = idOf("G"), outer = idOf("Outer");
  // Children take the folder's place in the array and its parent, and childIDs lists them in array
  // order even when one lies below the folder. Links are then checked against the new neighbours.
  // In "B C→B D" the link from C to B holds, but D pointed at C, which is itself clipped to B, so
  // D's link is cleared.
  struct Case {
    const char* name;
    LayerList layers;
    const char* folder;
    const char* expected;
    QList<QUuid> children;
  } cases[] = {
      {"folder and layer take the folder's place",
       {pixelLayer("X"), pixelLayer("L", f), folderLayer("F"), folderLayer("G", f), pixelLayer("Y"),
        pixelLayer("C", g)},
       "F",
       "X L G Y C/G",
       {idOf("L"), idOf("G")}},
      {"inside another folder",
       {folderLayer("Outer"), folderLayer("F", outer), pixelLayer("A", f)},
       "F",
       "Outer A/Outer",
       {idOf("A")}},
      {"empty folder", {pixelLayer("X"), folderLayer("F")}, "F", "X", {}},
      {"links are kept only to the new clipping base",
       {pixelLayer("B"), folderLayer("F"), clippedTo(pixelLayer("C", f), "B"),
        clippedTo(pixelLayer("D", f), "C")},
       "F",
       "B C→B D",
       {idOf("C"), idOf("D")}},
      {"a link to the new base below survives",
       {pixelLayer("B"), clippedTo(pixelLayer("E"), "B"), folderLayer("F"),
        clippedTo(pixelLayer("C", f), "B")},
       "F",
       "B E→B C→B",
       {idOf("C")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = planUngroupLayers(c.layers, idOf(c.folder));
    ASSERT_TRUE(plan);
    EXPECT_EQ(treeOf(plan->layers), c.expected);
    EXPECT_EQ(plan->childIDs, c.children);
  }
  // A layer that is no folder and an id that is not in the list are both refused.
  EXPECT_FALSE(planUngroupLayers({pixelLayer("A")}, idOf("A")));
  EXPECT_FALSE(planUngroupLayers({pixelLayer("A")}, idOf("missing")));
}

TEST(LayerStackEditsTest, Move) {
  const QUuid f = idOf("F"), p = idOf("P"), q = idOf("Q");
  const LayerList base{pixelLayer("A"), folderLayer("F"), pixelLayer("B", f), pixelLayer("C")};
  // An empty target means the top level. With an anchor the layer goes directly above it, and the
  // anchor must be another layer in the target folder. Without one it goes to the top, or to the
  // bottom when atBottom is set. Moving a folder moves one array item: in "A B/F C F" B keeps its
  // position and follows F through its parent id. A link is adjusted to the new place, so X
  // dropped between B and C→B gets a link to B, and X moved above D loses the one it had.
  struct Case {
    const char* name;
    LayerList layers;
    const char* layer;
    std::optional<QUuid> target;
    std::optional<QUuid> anchor;
    bool atBottom;
    const char* expected; // nullptr: refused
  } cases[] = {
      {"into a folder at its top", base, "A", f, {}, false, "F B/F C A/F"},
      {"into a folder at its bottom", base, "C", f, {}, true, "C/F A F B/F"},
      {"to the very bottom", base, "C", {}, {}, true, "C A F B/F"},
      {"above an anchor", base, "C", {}, idOf("A"), false, "A C F B/F"},
      {"a folder carries its subtree", base, "F", {}, idOf("C"), false, "A B/F C F"},
      {"into itself", base, "F", f, {}, false, nullptr},
      {"into a pixel layer", base, "C", idOf("A"), {}, false, nullptr},
      {"into its own descendant",
       {folderLayer("F"), folderLayer("G", f), pixelLayer("X")},
       "F",
       idOf("G"),
       {},
       false,
       nullptr},
      {"anchor is the layer", base, "C", {}, idOf("C"), false, nullptr},
      {"anchor in another folder", base, "C", {}, idOf("B"), false, nullptr},
      {"missing anchor", base, "C", {}, idOf("ghost"), false, nullptr},
      {"missing layer", base, "ghost", {}, {}, false, nullptr},
      {"missing target folder", base, "C", idOf("ghost"), {}, false, nullptr},
      {"out of a folder above it",
       {folderLayer("Q"), folderLayer("P", q), pixelLayer("L", p), pixelLayer("M", q)},
       "L",
       q,
       p,
       false,
       "Q P/Q L/Q M/Q"},
      {"between a base and its clipped layer",
       {pixelLayer("B"), clippedTo(pixelLayer("C"), "B"), pixelLayer("X")},
       "X",
       {},
       idOf("B"),
       false,
       "B X→B C→B"},
      {"to the top drops a link that is not its base",
       {pixelLayer("B"), clippedTo(pixelLayer("X"), "B"), pixelLayer("D")},
       "X",
       {},
       {},
       false,
       "B D X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto moved = planMoveLayer(c.layers, idOf(c.layer), c.target, c.anchor, c.atBottom);
    // For a refused move the result must be empty, and there is nothing to dereference below.
    if (!c.expected) {
      EXPECT_FALSE(moved);
      continue;
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(treeOf(*moved), c.expected);
  }
}

TEST(LayerStackEditsTest, MovingADeepSubtreeIntoADeepFolderIsRefused) {
  // A folder at depth 60 and, at the top level, a folder holding 10 levels.
  LayerList layers;
  std::optional<QUuid> parent;
  for (int i = 0; i < 61; ++i) {
    const std::string name = "D" + std::to_string(i);
    layers.append(folderLayer(name.c_str(), parent));
    parent = layers.last().id;
  }
  // Kept before `parent` is reset for the second chain. It is the id of D60, which has 60
  // ancestors.
  const QUuid deepFolder = *parent;
  parent.reset();
  for (int i = 0; i < 10; ++i) {
    const std::string name = "S" + std::to_string(i);
    layers.append(folderLayer(name.c_str(), parent));
    parent = layers.last().id;
  }
  // Inside D60 the folder S0 would have 61 ancestors and S9, nine levels further in, 70. That is
  // over the 63 a folder may have. Moving S7 takes along just S8 and S9, which end up with 62 and
  // 63.
  EXPECT_FALSE(planMoveLayer(layers, idOf("S0"), deepFolder, {}, false));
  EXPECT_TRUE(planMoveLayer(layers, idOf("S7"), deepFolder, {}, false));
}
