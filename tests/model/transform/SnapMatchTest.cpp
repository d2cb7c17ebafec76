/*
 * Checks closestSnapDelta with a table of candidate and target positions: it returns the nearest
 * target and the distance to it, a pair exactly at the tolerance still counts, and no pair within
 * reach gives nothing.
 */
#include "model/transform/SnapMatch.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(SnapMatchTest, ClosestSnap) {
  struct Case {
    const char* name;
    QList<double> candidates, targets;
    double tolerance;
    std::optional<SnapMatch> expected;
  } cases[] = {
      {"tie keeps the first", {10}, {14, 6}, 5, SnapMatch{14, 4}},
      {"closer later target", {10}, {14, 12}, 5, SnapMatch{12, 2}},
      {"closer later candidate", {0, 10}, {13}, 5, SnapMatch{13, 3}},
      {"at the tolerance", {10}, {15}, 5, SnapMatch{15, 5}},
      {"out of reach", {10}, {16, 3}, 5, std::nullopt},
      {"no candidates", {}, {1}, 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closestSnapDelta(c.candidates, c.targets, c.tolerance), c.expected);
  }
}
