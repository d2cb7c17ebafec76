/*
 * Checks the mapping between a document and its minimap. The document is scaled to fit the box and
 * centred, and clicks are mapped back the same way and held within the document.
 */
#include "render/composite/NavigatorGeometry.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(NavigatorGeometryTest, FitScaleRectAndClickTable) {
  const QSizeF box(200, 200);
  struct Case {
    const char* name;
    QSizeF document;
    double scale;
    QRectF fitted;
  };
  // 2000 × 1000 fits by width at 0.1, so its 100 rows leave 50 above and below.
  const Case cases[] = {
      {"wide document", {2000, 1000}, 0.1, {0, 50, 200, 100}},
      {"tall document", {500, 1000}, 0.2, {50, 0, 100, 200}},
      {"zero width", {0, 1000}, 0, {}},
      {"zero height", {1000, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(minimapScale(c.document, box), c.scale);
    EXPECT_EQ(minimapFittedRect(c.document, box), c.fitted);
  }
  // x is 1000 * 0.1 and y is 50 + 500 * 0.1.
  EXPECT_EQ(minimapRect(QRectF(1000, 500, 200, 100), {2000, 1000}, box), QRectF(100, 100, 20, 10));
  EXPECT_EQ(minimapScale({2000, 1000}, {0, 200}), 0);
}

TEST(NavigatorGeometryTest, ClicksBecomeDocumentPointsWithinTheDocument) {
  const QSizeF box(200, 200);
  struct Case {
    const char* name;
    QSizeF document;
    QPointF click;
    QPointF expected;
  };
  // The click at y = 300 gives (300 - 50) / 0.1 = 2500, which is held to 1000.
  const Case cases[] = {
      {"inside", {2000, 1000}, {100, 100}, {1000, 500}},
      {"clamped at both ends", {2000, 1000}, {-5, 300}, {0, 1000}},
      {"beyond the right edge", {2000, 1000}, {250, 40}, {2000, 0}},
      {"zero width", {0, 1000}, {100, 100}, {0, 0}},
      {"empty box", {2000, 1000}, {100, 100}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty box is chosen by the case's name, so renaming that case would silently test the
    // full box.
    const QSizeF b = QString(c.name) == "empty box" ? QSizeF(0, 0) : box;
    EXPECT_EQ(minimapDocumentPoint(c.click, c.document, b), c.expected);
  }
}
