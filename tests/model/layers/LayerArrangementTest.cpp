/*
 * Checks how a selection of layers becomes units that move as one, and how those units are
 * aligned, distributed and shifted. arrangeUnits turns a layer list and a set of ids into units,
 * each with its members and a box. alignmentOffset and distributionOffsets work on plain
 * rectangles and give offsets, and movedArrangeUnits takes one offset per unit and returns the
 * changed layer list, masks included. The tests follow that path but feed each step its own
 * hand-made input, so a failure points at one step.
 */
#include "model/layers/LayerArrangement.h"

#include "model/layers/LayerAlignment.h"
#include "model/layers/LayerDistribution.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// Writes each unit as its member names in brackets, so grouping, member order and unit order are
// all compared in one string. No units give an empty string.
static std::string unitsOf(const QList<ArrangeUnit>& units) {
  QStringList parts;
  for (const ArrangeUnit& unit : units) {
    QStringList names;
    for (const ImageLayer& member : unit.members)
      names.append(member.name);
    parts.append("[" + names.join(' ') + "]");
  }
  return parts.join(' ').toStdString();
}

TEST(LayerArrangementTest, Titles) {
  EXPECT_EQ(layerAlignmentRawValue(LayerAlignment::left), "Left Edges");
  EXPECT_EQ(layerAlignmentRawValue(LayerAlignment::bottom), "Bottom Edges");
  EXPECT_EQ(layerDistributionRawValue(LayerDistribution::horizontalSpacing), "Horizontal Spacing");
  for (LayerAlignment a : allLayerAlignments)
    EXPECT_EQ(layerAlignmentFromRawValue(layerAlignmentRawValue(a)), a);
  for (LayerDistribution d : allLayerDistributions)
    EXPECT_EQ(layerDistributionFromRawValue(layerDistributionRawValue(d)), d);
  // Parsing takes the exact title only: the enumerator's own name and a title with a trailing
  // space are both refused.
  EXPECT_FALSE(layerAlignmentFromRawValue("left"));
  EXPECT_FALSE(layerAlignmentFromRawValue("Left Edges "));
  EXPECT_FALSE(layerDistributionFromRawValue("Horizontal Centers ").has_value());
  EXPECT_EQ(layerDistributionFromRawValue("Vertical Centers"), LayerDistribution::verticalCenters);
}

TEST(LayerArrangementTest, Units) {
  const QUuid f = idOf("F"), g = idOf("G");
  ImageLayer adjustment = pixelLayer("Adj");
  adjustment.asset.reset();
  // G sits inside F, so C belongs to F only through G. X comes after D, E and the adjustment yet
  // has F as its parent, which shows that membership follows the parent id and not the position in
  // the list.
  const LayerList layers{
      pixelLayer("A"),     folderLayer("F"),   pixelLayer("B", f), hidden(pixelLayer("H", f)),
      folderLayer("G", f), pixelLayer("C", g), pixelLayer("D"),    hidden(pixelLayer("E")),
      adjustment,          pixelLayer("X", f)};
  struct Case {
    const char* name;
    QSet<QUuid> selected;
    const char* expected;
  } cases[] = {
      {"one layer", idSetOf({"A"}), "[A]"},
      {"folder and its member make one unit", idSetOf({"F", "B"}), "[B C X]"},
      {"inner folder joins the outer selected folder", idSetOf({"G", "F", "D"}), "[B C X] [D]"},
      {"inner folder alone", idSetOf({"G", "A"}), "[A] [C]"},
      {"hidden, folder-less and pixel-less layers never move", idSetOf({"E", "Adj", "H"}), ""},
      {"units in the order of their first members", idSetOf({"D", "C", "A"}), "[A] [C] [D]"},
      {"nothing", {}, ""},
  };
  // Selecting F and B gives [B C X]: B is not counted a second time, C is reached through G, and
  // hidden H is left out. H also yields nothing when it is selected itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unitsOf(arrangeUnits(layers, c.selected)), c.expected);
  }
}

TEST(LayerArrangementTest, UnitBoxesUseRotatedPlacements) {
  ImageLayer turned = pixelLayer("T", std::nullopt, 0, 0, 100, 100);
  turned.transform.rotation = 45;
  turned.transform.flipX = true;
  const QRectF bounds = turned.placementBounds();
  // Half the diagonal of a 100 × 100 square is about 70.71, so turning it by 45° about its centre
  // (50, 50) makes the bounds run from about -20.71 to 120.71. The mirror leaves them unchanged.
  const double half = 50 * std::sqrt(2.0);
  EXPECT_NEAR(bounds.left(), 50 - half, 1e-9);
  EXPECT_NEAR(bounds.right(), 50 + half, 1e-9);
  EXPECT_NEAR(bounds.top(), 50 - half, 1e-9);

  const LayerList layers{turned, pixelLayer("B", std::nullopt, 200, 10, 20, 30)};
  const QList<ArrangeUnit> units = arrangeUnits(layers, idSetOf({"T", "B"}));
  ASSERT_EQ(units.size(), 2);
  EXPECT_EQ(units[1].box, QRectF(200, 10, 20, 30));
}

TEST(LayerArrangementTest, AlignmentOffsets) {
  // The box spans x 10 to 40 and y 20 to 60. Its right edge needs 100 - 40 = 60, its horizontal
  // centre 50 - 25 = 25 and its bottom edge 80 - 60 = 20. The vertical centres are both at 40
  // already, hence the zero offset.
  const QRectF reference(0, 0, 100, 80);
  const QRectF box(10, 20, 30, 40);
  struct Case {
    LayerAlignment alignment;
    QPointF offset;
  } cases[] = {
      {LayerAlignment::left, {-10, 0}},         {LayerAlignment::horizontalCenter, {25, 0}},
      {LayerAlignment::right, {60, 0}},         {LayerAlignment::top, {0, -20}},
      {LayerAlignment::verticalCenter, {0, 0}}, {LayerAlignment::bottom, {0, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(layerAlignmentRawValue(c.alignment).toStdString());
    EXPECT_EQ(alignmentOffset(c.alignment, reference, box), c.offset);
  }
}

// Offsets come back in the order of the input boxes, although the spreading goes by position. In
// the first case the centres are 5, 105 and 25: the outer two stay, and the third box moves by 30
// to the midpoint 55. With overlapping boxes the span is 90 and the widths add up to 120, so each
// of the two gaps is -15, and the middle box starts at 40 - 15 = 25, a move of 5.
TEST(LayerArrangementTest, DistributionOffsets) {
  struct Case {
    const char* name;
    QList<QRectF> boxes;
    LayerDistribution distribution;
    QList<QPointF> offsets;
  } cases[] = {
      {"centres",
       {{0, 0, 10, 10}, {100, 0, 10, 10}, {20, 0, 10, 10}},
       LayerDistribution::horizontalCenters,
       {{0, 0}, {0, 0}, {30, 0}}},
      {"centres already even",
       {{0, 0, 10, 10}, {50, 0, 10, 10}, {100, 0, 10, 10}},
       LayerDistribution::horizontalCenters,
       {{0, 0}, {0, 0}, {0, 0}}},
      {"vertical centres of different heights",
       {{0, 0, 10, 10}, {0, 10, 10, 60}, {0, 90, 10, 20}},
       LayerDistribution::verticalCenters,
       {{0, 0}, {0, 12.5}, {0, 0}}},
      {"spacing",
       {{0, 0, 10, 10}, {15, 0, 30, 10}, {90, 0, 10, 10}},
       LayerDistribution::horizontalSpacing,
       {{0, 0}, {20, 0}, {0, 0}}},
      {"negative gap when the boxes overlap",
       {{0, 0, 40, 10}, {20, 0, 40, 10}, {50, 0, 40, 10}},
       LayerDistribution::horizontalSpacing,
       {{0, 0}, {5, 0}, {0, 0}}},
      {"vertical spacing",
       {{0, 0, 10, 10}, {0, 50, 10, 10}, {0, 30, 10, 40}},
       LayerDistribution::verticalSpacing,
       {{0, 0}, {0, 0}, {0, -20}}},
      {"equal centres keep their order",
       {{40, 0, 10, 10}, {0, 0, 10, 10}, {40, 0, 10, 10}, {100, 0, 10, 10}},
       LayerDistribution::horizontalCenters,
       {{-6.6666666666666643, 0}, {0, 0}, {26.666666666666671, 0}, {0, 0}}},
      {"two boxes",
       {{0, 0, 10, 10}, {50, 0, 10, 10}},
       LayerDistribution::horizontalCenters,
       {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QPointF> offsets = distributionOffsets(c.boxes, c.distribution);
    // The loop below indexes both lists, so a differing count has to stop the test here.
    ASSERT_EQ(offsets.size(), c.offsets.size());
    for (qsizetype i = 0; i < offsets.size(); ++i) {
      // A tolerance is needed because some steps are thirds: centres spread from 5 to 105 over
      // four boxes lie 33.33… apart.
      EXPECT_NEAR(offsets[i].x(), c.offsets[i].x(), 1e-9) << i;
      EXPECT_NEAR(offsets[i].y(), c.offsets[i].y(), 1e-9) << i;
    }
  }
}

TEST(LayerArrangementTest, MovingUnitsRoundsPerUnit) {
  const LayerList layers{pixelLayer("A", std::nullopt, 10.4, 0), pixelLayer("B"), pixelLayer("C"),
                         pixelLayer("D")};
  const QList<ArrangeUnit> units = arrangeUnits(layers, idSetOf({"A", "B", "C", "D"}));
  ASSERT_EQ(units.size(), 4);
  // The offset is rounded, not the resulting position: A starts at 10.4 and moves by -10, which
  // keeps its fraction and leaves it at 0.4. Halves round away from zero, so (0.5, -0.5) becomes
  // (1, -1), while 0.49 becomes no move.
  const auto moved = movedArrangeUnits(layers, units, {{-10.4, 0}, {0.5, -0.5}, {0.49, 0}, {7, 0}});
  ASSERT_TRUE(moved);
  EXPECT_NEAR((*moved)[0].transform.origin.x(), 0.4, 1e-9);
  EXPECT_EQ((*moved)[1].transform.origin, QPointF(1, -1));
  EXPECT_EQ((*moved)[2].transform.origin, QPointF(0, 0));
  EXPECT_EQ((*moved)[3].transform.origin, QPointF(7, 0));
  EXPECT_EQ((*moved)[3].transform.size, layers[3].transform.size);

  // None of these lists gives a result. They hold two, one and no offsets for four units; the
  // first would also round to no movement at all, and the second contains a NaN.
  EXPECT_FALSE(movedArrangeUnits(layers, units, {{0.4, -0.4}, {0, 0}}));
  EXPECT_FALSE(movedArrangeUnits(layers, units, {{std::nan(""), 0}}));
  EXPECT_FALSE(movedArrangeUnits(layers, units, {}));
}

// The layer moves 5 to the right in every case. A linked mask with its own placement goes along,
// from x 2 to 7, and one without a placement needs no change. An unlinked mask without a placement
// has the layer's old one written down, or it would move with the layer. A placement equal to the
// layer's new one is dropped as redundant, and a 1 × 1 mask keeps none.
TEST(LayerArrangementTest, MasksFollowTheirLayer) {
  const LayerTransform layerPlace = placement(0, 0, 10, 10);
  const LayerTransform own = placement(2, 2, 5, 5);
  const LayerTransform moved = placement(5, 0, 10, 10);
  struct Case {
    const char* name;
    LayerMask mask;
    std::optional<LayerTransform> expected;
  } cases[] = {
      {"linked without placement", {testMaskAsset(4, 4), true, std::nullopt, true}, std::nullopt},
      {"linked with placement", {testMaskAsset(4, 4), true, own, true}, placement(7, 2, 5, 5)},
      {"unlinked without placement stays on the canvas",
       {testMaskAsset(4, 4), true, std::nullopt, false},
       layerPlace},
      {"unlinked with placement keeps it", {testMaskAsset(4, 4), true, own, false}, own},
      {"unlinked placement equal to the new layer placement",
       {testMaskAsset(4, 4), true, moved, false},
       std::nullopt},
      {"1 × 1 mask", {testMaskAsset(1, 1), true, own, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = pixelLayer("A");
    layer.mask = c.mask;
    const auto result = movedArrangeUnits({layer}, arrangeUnits({layer}, idSetOf({"A"})), {{5, 0}});
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[0].transform, moved);
    EXPECT_EQ((*result)[0].mask->placement, c.expected);
  }
}
