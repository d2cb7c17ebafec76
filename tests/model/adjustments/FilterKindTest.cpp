/*
 * Checks the list of filter kinds: its length, its first and last entries, a few exact titles, and
 * that no two kinds share a title.
 */
#include "model/adjustments/FilterKind.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;

TEST(FilterKindTest, KindsListInOrderWithDistinctTitles) {
  const auto& kinds = allFilterKinds();
  ASSERT_EQ(kinds.size(), 25u);
  EXPECT_EQ(kinds.front(), FilterKind::gaussianBlur);
  EXPECT_EQ(kinds.back(), FilterKind::colorBalance);
  // A set drops duplicates, so 25 entries prove 25 distinct titles.
  std::set<QString> titles;
  for (FilterKind kind : kinds)
    titles.insert(title(kind));
  EXPECT_EQ(titles.size(), 25u);
  EXPECT_EQ(title(FilterKind::bloomGlow), "Bloom / Glow");
  EXPECT_EQ(title(FilterKind::cameraRaw), "Camera Raw Filter");
  EXPECT_EQ(title(FilterKind::blackWhite), "Black & White");
}
