// The option bars in an editor window 1400 points wide: an arrow at a cut-off end of the bar's
// row brings the items beyond the window's edge in.
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"
#include "ui/tools/AlignButton.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

using OptionBarOverflowWindowTest = WindowTest;

/// The editor window, 1400 × 900, on a 400 × 300 white picture.
struct NarrowWindow : EditorWindowFixture {
  NarrowWindow() : EditorWindowFixture(whiteLayerDocument(400, 300)) {
    window.resize(1400, 900);
    QApplication::processEvents();
  }
  /// The visible scrolling row named `name`; null when none shows.
  QScrollArea* row(const char* name) const {
    for (QScrollArea* each : window.findChildren<QScrollArea*>(QString::fromLatin1(name)))
      if (each->isVisible())
        return each;
    return nullptr;
  }
};

/// The part of `area`'s width that no shown arrow covers, in its own points.
std::pair<int, int> spanBesideArrows(const QScrollArea& area) {
  int left = 0;
  int right = area.width();
  if (auto* arrow = area.findChild<QToolButton*>(QStringLiteral("overflowLeft"));
      arrow && arrow->isVisible())
    left = arrow->geometry().right() + 1;
  if (auto* arrow = area.findChild<QToolButton*>(QStringLiteral("overflowRight"));
      arrow && arrow->isVisible())
    right = arrow->geometry().left();
  return {left, right};
}

/// `item` shows whole in `area`, beside any arrow.
bool showsWholeBesideArrows(const QScrollArea& area, const QWidget& item) {
  const QRect at(item.mapTo(&area, QPoint(0, 0)), item.size());
  const auto [left, right] = spanBesideArrows(area);
  return at.left() >= left && at.right() < right;
}

} // namespace

// The wand's Feather button and the move tool's Align button lie beyond a
// 1400-point window's edge: the arrow on the cut-off end brings each in,
// and then an arrow shows on the other end.
TEST_F(OptionBarOverflowWindowTest, AnArrowAtTheCutOffEndBringsTheLastItemsIn) {
  struct Case {
    const char* name;
    NavigationTool tool;
    const char* row;
    std::function<QWidget*(const QScrollArea&)> last;
  };
  const Case cases[] = {
      {"the wand's Feather", NavigationTool::wand, "lassoItems",
       [](const QScrollArea& row) {
         return row.findChild<QPushButton*>(QStringLiteral("featherButton"));
       }},
      {"the move tool's Align", NavigationTool::move, "transformStrip",
       [](const QScrollArea& row) -> QWidget* { return row.findChild<AlignButton*>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NarrowWindow w;
    w.session().toolSettings().selectTool(c.tool);
    QApplication::processEvents();
    QScrollArea* row = w.row(c.row);
    ASSERT_TRUE(row);
    QWidget* last = c.last(*row);
    ASSERT_TRUE(last);
    ASSERT_FALSE(showsWholeBesideArrows(*row, *last)) << "cut off at 1400 points";
    auto* right = row->findChild<QToolButton*>(QStringLiteral("overflowRight"));
    auto* left = row->findChild<QToolButton*>(QStringLiteral("overflowLeft"));
    ASSERT_TRUE(right && left);
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(left->isVisible()) << "nothing is cut off on the left yet";
    for (int clicks = 0; clicks < 5 && right->isVisible(); ++clicks)
      QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_TRUE(showsWholeBesideArrows(*row, *last));
    EXPECT_FALSE(right->isVisible()) << "the row's end shows";
    EXPECT_TRUE(left->isVisible());
    for (int clicks = 0; clicks < 5 && left->isVisible(); ++clicks)
      QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(row->horizontalScrollBar()->value(), 0) << "back at the start";

    // A window wide enough for the whole row shows no arrow.
    w.window.resize(row->widget()->sizeHint().width() + 1400, 900);
    QApplication::processEvents();
    EXPECT_FALSE(right->isVisible());
    EXPECT_FALSE(left->isVisible());
  }
}
