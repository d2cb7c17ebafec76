/*
 * Checks the links by which a layer is clipped to another one, its mask source. Validation accepts
 * or refuses a whole list, clippingBaseBelow finds the layer a new link would point to,
 * repairMaskSourceLinks clears links that no longer fit the order, and joinClippingGroup links a
 * layer placed inside an existing run. The last two change the list in place, so the tables copy
 * each list first and compare the result as text. Neighbours are counted among siblings in one
 * folder, not by array position.
 */
#include "model/layers/MaskSourceLinks.h"

#include "model/layers/LayerHierarchy.h"
#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace velmora;
using namespace velmora::test;

// Reports a refused list as false, and fails the test if the ProjectError carries a case other
// than invalid.
static bool linksValid(const LayerList& layers) {
  try {
    validateLayerRecords(layerRecords(layers));
    return true;
  } catch (const ProjectError& error) {
    EXPECT_EQ(error.errorCase(), ProjectError::Case::invalid);
    return false;
  }
}

/// `links` + 1 layers, each clipped to the one before it.
static LayerList linkChain(int links) {
  LayerList layers;
  for (int i = 0; i <= links; ++i) {
    const std::string name = "L" + std::to_string(i);
    layers.append(pixelLayer(name.c_str()));
    // L0 has no source and ends the chain, so linkChain(255) has 256 layers and its last one is
    // L255.
    if (i > 0)
      layers.editLast().maskSourceID = layers[i - 1].id;
  }
  return layers;
}

/// Each layer's name followed by "→source" when it has a link.
static std::string linksOf(const LayerList& layers) {
  QStringList parts;
  for (const ImageLayer& layer : layers) {
    QString part = layer.name;
    // An unset link equals no id, so unlinked layers print as their name alone. So does a layer
    // whose source is not in the list.
    for (const ImageLayer& other : layers)
      if (layer.maskSourceID == other.id)
        part += "→" + other.name;
    parts.append(part);
  }
  return parts.join(' ').toStdString();
}

TEST(MaskSourceLinksTest, Validation) {
  ImageLayer adjustment = pixelLayer("Adj");
  // A default-made adjustment is enough: having one at all rules the layer out as a source.
  adjustment.adjustment = LayerAdjustment{};
  // A chain may hold 255 links and not 256. A source in another folder passes here, although the
  // repair further down clears such a link.
  struct Case {
    const char* name;
    LayerList layers;
    bool valid;
  } cases[] = {
      {"no links", {pixelLayer("A"), pixelLayer("B")}, true},
      {"repeated id without links", {pixelLayer("A"), pixelLayer("A")}, false},
      {"linked to itself", {clippedTo(pixelLayer("A"), "A")}, false},
      {"linked to each other",
       {clippedTo(pixelLayer("A"), "B"), clippedTo(pixelLayer("B"), "A")},
       false},
      {"255 links", linkChain(255), true},
      {"256 links", linkChain(256), false},
      {"missing source", {clippedTo(pixelLayer("A"), "missing")}, false},
      {"folder with a link", {pixelLayer("A"), clippedTo(folderLayer("F"), "A")}, false},
      {"link to a folder", {folderLayer("F"), clippedTo(pixelLayer("A"), "F")}, false},
      {"link to an adjustment layer", {adjustment, clippedTo(pixelLayer("A"), "Adj")}, false},
      {"source in another folder",
       {folderLayer("F"), pixelLayer("A", idOf("F")), clippedTo(pixelLayer("B"), "A")},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linksValid(c.layers), c.valid);
    EXPECT_EQ(areValidMaskSourceLinks(c.layers), c.valid);
  }
}

TEST(MaskSourceLinksTest, ValidationCountsLinksThroughRecordsCheckedBefore) {
  // Takes its list by value and swaps from both ends. Top first, a layer comes before its source,
  // so the count must not depend on the order in which the records are read.
  const auto reversed = [](LayerList layers) {
    for (qsizetype i = 0, j = layers.size() - 1; i < j; ++i, --j)
      layers.swapItemsAt(i, j);
    return layers;
  };
  // L255 already has 255 links below it, so Top makes 256 and the list must be refused.
  LayerList longBranch = linkChain(255);
  longBranch.append(clippedTo(pixelLayer("Top"), "L255"));
  // Side joins at L100 and has 1 + 100 = 101 links below it. The list holds 201 links, but the
  // longest path is 200, so it is valid.
  LayerList twoBranches = linkChain(200);
  twoBranches.append(clippedTo(pixelLayer("Side"), "L100"));
  struct Case {
    const char* name;
    LayerList layers;
    bool valid;
  } cases[] = {
      {"255 links, top first", reversed(linkChain(255)), true},
      {"256 links, top first", reversed(linkChain(256)), false},
      {"one more link above a full chain", longBranch, false},
      {"one more link above a full chain, top first", reversed(longBranch), false},
      {"a branch joining a chain", twoBranches, true},
      {"a loop above a sound chain",
       {pixelLayer("R"), clippedTo(pixelLayer("A"), "R"), clippedTo(pixelLayer("B"), "C"),
        clippedTo(pixelLayer("C"), "B")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linksValid(c.layers), c.valid);
    EXPECT_EQ(areValidMaskSourceLinks(c.layers), c.valid);
  }
}

TEST(MaskSourceLinksTest, ClippingBaseBelow) {
  // The indices in the table refer to this list, from A at 0 to G at 6. C at 2 lies above B, which
  // is clipped to A, so its base is A and not B. D at 4 follows F in the array, but F is its
  // parent and not a sibling, so D has no base. G at 6 has F as the sibling below it, and a folder
  // is no base.
  const LayerList layers{
      pixelLayer("A"),  clippedTo(pixelLayer("B"), "A"), pixelLayer("C"),
      folderLayer("F"), pixelLayer("D", idOf("F")),      pixelLayer("E", idOf("F")),
      pixelLayer("G")};
  struct Case {
    const char* name;
    qsizetype index;
    std::optional<QUuid> base;
  } cases[] = {
      {"the lowest layer", 0, std::nullopt},
      {"above an unclipped layer", 1, idOf("A")},
      {"above a clipped layer: its source", 2, idOf("A")},
      {"the lowest in a folder", 4, std::nullopt},
      {"a sibling in the folder", 5, idOf("D")},
      {"above a folder", 6, std::nullopt},
      {"out of range", 7, std::nullopt},
      {"negative", -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clippingBaseBelow(layers, c.index), c.base);
  }
}

TEST(MaskSourceLinksTest, RepairKeepsOnlyLinksToTheClippingBase) {
  const QUuid f = idOf("F");
  // A link survives when it points to the base directly below in the same folder, looking past
  // layers clipped to that base. E is unclipped and becomes the base for F2, whose link to B is
  // therefore cleared. In the case with X inside F, the sibling below C is the folder F, so C
  // loses its link too. The last case needs the repair to work from the bottom up: C is cleared
  // first, which makes it a proper base for D.
  struct Case {
    const char* name;
    LayerList layers;
    const char* expected;
  } cases[] = {
      {"run of two",
       {pixelLayer("B"), clippedTo(pixelLayer("C"), "B"), clippedTo(pixelLayer("D"), "B")},
       "B C→B D→B"},
      {"folder breaks the run",
       {pixelLayer("B"), folderLayer("F"), clippedTo(pixelLayer("C"), "B")},
       "B F C"},
      {"new base in between",
       {pixelLayer("B"), clippedTo(pixelLayer("C"), "B"), pixelLayer("E"),
        clippedTo(pixelLayer("F2"), "B")},
       "B C→B E F2"},
      {"base in another folder",
       {pixelLayer("B"), folderLayer("F"), clippedTo(pixelLayer("C", f), "B")},
       "B F C"},
      {"members of another folder do not break the run",
       {pixelLayer("B"), folderLayer("F"), pixelLayer("X", f), clippedTo(pixelLayer("C"), "B")},
       "B F X C"},
      {"cleared link becomes the base",
       {clippedTo(pixelLayer("C"), "missing"), clippedTo(pixelLayer("D"), "C")},
       "C D→C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerList layers = c.layers;
    repairMaskSourceLinks(layers);
    EXPECT_EQ(linksOf(layers), c.expected);
  }
}

TEST(MaskSourceLinksTest, RepairOnlyTouchesLinks) {
  LayerList layers{pixelLayer("B"), folderLayer("F"), clippedTo(pixelLayer("C"), "B")};
  layers.edit(2).opacity = 0.3;
  LayerList expected = layers;
  // The cleared link is the one difference allowed, so the opacity of 0.3 set above must survive
  // the repair.
  expected.edit(2).maskSourceID.reset();
  repairMaskSourceLinks(layers);
  EXPECT_EQ(layers, expected);
}

TEST(MaskSourceLinksTest, JoinClippingGroup) {
  // The moved layer joins when the sibling above is clipped to the same base that the sibling
  // below is, or belongs to. An old link is replaced, as with X→Q between C→B and D→B. With A
  // below and C→B above, the base below is A and not B, so nothing changes.
  struct Case {
    const char* name;
    LayerList layers;
    const char* moved;
    const char* expected;
  } cases[] = {
      {"between base and clipped layer",
       {pixelLayer("B"), pixelLayer("X"), clippedTo(pixelLayer("C"), "B")},
       "X",
       "B X→B C→B"},
      {"between two clipped layers",
       {pixelLayer("B"), clippedTo(pixelLayer("C"), "B"), clippedTo(pixelLayer("X"), "Q"),
        clippedTo(pixelLayer("D"), "B")},
       "X",
       "B C→B X→B D→B"},
      {"at the bottom",
       {pixelLayer("X"), pixelLayer("B"), clippedTo(pixelLayer("C"), "B")},
       "X",
       "X B C→B"},
      {"at the top",
       {pixelLayer("B"), clippedTo(pixelLayer("C"), "B"), pixelLayer("X")},
       "X",
       "B C→B X"},
      {"above is not clipped", {pixelLayer("B"), pixelLayer("X"), pixelLayer("C")}, "X", "B X C"},
      {"above is clipped to the moved layer",
       {pixelLayer("B"), pixelLayer("X"), clippedTo(pixelLayer("C"), "X")},
       "X",
       "B X C→X"},
      {"below belongs to another run",
       {pixelLayer("A"), pixelLayer("X"), clippedTo(pixelLayer("C"), "B"), pixelLayer("B")},
       "X",
       "A X C→B B"},
      {"a folder never joins",
       {pixelLayer("B"), folderLayer("X"), clippedTo(pixelLayer("C"), "B")},
       "X",
       "B X C→B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerList layers = c.layers;
    joinClippingGroup(idOf(c.moved), layers);
    EXPECT_EQ(linksOf(layers), c.expected);
  }
}

TEST(MaskSourceLinksTest, JoinLooksAtSiblingsOnly) {
  // X sits between B and C→B among the top level although members of F lie
  // between them in the array.
  const QUuid f = idOf("F");
  // Without the members of F the siblings are B, F, X and C.
  LayerList layers{pixelLayer("B"), folderLayer("F"),   pixelLayer("Y", f),
                   pixelLayer("X"), pixelLayer("Z", f), clippedTo(pixelLayer("C"), "B")};
  // F is a sibling between B and X, so X's sibling below is F, not B.
  joinClippingGroup(idOf("X"), layers);
  // C above X is clipped to B, but the folder F directly below X offers no base.
  EXPECT_FALSE(layers[3].maskSourceID);

  // Puts F at the bottom, so B becomes the sibling below X. F and B merely trade places, which
  // keeps X at index 3 for the check below.
  layers.move(1, 0);
  joinClippingGroup(idOf("X"), layers);
  EXPECT_EQ(layers[3].maskSourceID, idOf("B"));
}
