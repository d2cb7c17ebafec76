/*
 * Checks where grid lines fall along one side of a canvas. The step is spacing / subdivisions, and
 * its multiples up to the length are rounded to whole pixels. gridLinesBetween must give for a
 * window just what filtering the full list gives, so a partial view shows the same lines.
 */
#include "model/transform/GridLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

TEST(GridLinesTest, LinesAlongASide) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each line is rounded on its own, not the step: with 10 / 3 the lines at 3.33 and 6.67 become 3
  // and 7, and no error builds up before 10. Length 0 still has its line at 0, while a negative
  // length has none.
  struct Case {
    const char* name;
    int spacing, subdivisions;
    double length;
    QList<double> expected;
  } cases[] = {
      {"minor lines to 96 on a side of 100",
       64,
       8,
       100,
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96}},
      {"the far edge on a multiple of the step",
       64,
       8,
       96,
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96}},
      {"thirds rounded, far edge kept", 10, 3, 10, {0, 3, 7, 10}},
      {"halves round away from zero", 5, 2, 5, {0, 3, 5}},
      {"length 0", 64, 8, 0, {0}},
      {"negative length", 64, 8, -1, {}},
      {"not a number", 64, 8, nan, {}},
      {"no subdivisions", 64, 0, 100, {}},
      {"no spacing", 0, 1, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridLines(c.spacing, c.subdivisions, c.length), c.expected);
  }
}

TEST(GridLinesTest, ARunawayCountGivesNoLines) {
  // One line a pixel over the widest canvas is fine; a side beyond any
  // canvas at the finest step would be tens of millions of values.
  EXPECT_EQ(gridLines(2, 2, 30000).size(), 30001);
  // Too many lines give an empty list, not a shortened one.
  EXPECT_TRUE(gridLines(1, 64, 1e9).isEmpty());
  EXPECT_TRUE(gridLines(64, 8, std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(GridLinesTest, LinesWithinAWindowAreThoseOfTheWholeSide) {
  struct Case {
    const char* name;
    int spacing, subdivisions;
    double length, from, to;
  } cases[] = {
      {"thirds", 10, 3, 100, 12.5, 41},         {"the far edge", 64, 8, 96, 90, 200},
      {"before the canvas", 64, 8, 96, -50, 5}, {"a whole large side", 7, 5, 30000, -1, 30001},
      {"an empty window", 64, 8, 96, 30, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<double> expected;
    // Both ends of the window count, and they are compared with the rounded lines: 13.33 is listed
    // as 13 and lies within 12.5 … 41.
    for (const double line : gridLines(c.spacing, c.subdivisions, c.length))
      if (line >= c.from && line <= c.to)
        expected.append(line);
    EXPECT_EQ(gridLinesBetween(c.spacing, c.subdivisions, c.length, c.from, c.to), expected);
  }
  EXPECT_TRUE(gridLinesBetween(64, 8, 96, 50, 10).isEmpty()) << "no range";
}
